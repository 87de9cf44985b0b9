// The report template reader: a definition read writes out to one that reads back equal, and
// the engine loads, lays out and draws it.

#include "FuzzSupport.h"
#include "ReportEngine.h"
#include "ReportTemplate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

// The offscreen platform is set before the application is made so drawing needs no display; the
// application is never deleted.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<ReportTemplate> t = ReportTemplate::fromJson(bytes, &error);
    if (!t) {
        fuzz::check(!error.isEmpty(), "a refused definition without a reason");
        return 0;
    }
    // The JSON written from what was read must read back and write out again to the same bytes:
    // the check compares JSON, not the two objects.
    const QByteArray json = t->toJson();
    QString againError;
    const std::optional<ReportTemplate> again = ReportTemplate::fromJson(json, &againError);
    fuzz::check(again.has_value(), "a definition read writes out to one that does not read",
                againError, QString::fromUtf8(json));
    fuzz::check(again->toJson() == json, "a definition written and read back differs",
                QString::fromUtf8(json), QString::fromUtf8(again->toJson()));

    TReportEngine engine;
    // The engine is given the original input, not the rewritten JSON, so it must accept whatever
    // the template reader accepts.
    fuzz::check(engine.loadFromBytes(bytes), "engine refuses a definition the reader accepts",
                engine.errorText());
    // BillNo is set before prepare; a prepare that fails is not checked, and then nothing is
    // drawn.
    engine.setVariable(QStringLiteral("BillNo"), QStringLiteral("TH0001"));
    if (engine.prepare()) {
        QImage image(120, 160, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // At most three pages are drawn.
        for (int p = 0; p < qMin(engine.pageCount(), 3); ++p)
            engine.paintPage(painter, p, QRectF(0, 0, 120, 160));
    }
    return 0;
}
