#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
bool qtTextsTranslated()
{
    // The Cancel of every standard button box: a translation of Qt has it.
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
}
} // namespace

bool LoadQtTranslations()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (qtTextsTranslated())
        return true;
    // A plain QTranslator owned by the application: nothing of this library's code stays
    // behind in it if the library is unloaded first.
    auto *qt = new QTranslator(app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return qtTextsTranslated();
}
