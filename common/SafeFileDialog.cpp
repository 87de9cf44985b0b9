#include "SafeFileDialog.h"

#include "PathGuard.h"
#include "Prompt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// Types and icons from the file's name only. Qt's own provider guesses a file's type from
// its contents: it opens and closes every file it lists, and closing a descriptor of the
// SQLite database (or its -wal or -shm) drops every lock this process holds on it.
class NameOnlyIconProvider final : public QFileIconProvider
{
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return icon(info.isRoot() ? Drive : Folder);
        const QIcon themed = QIcon::fromTheme(mimeType(info).iconName());
        return themed.isNull() ? icon(File) : themed;
    }

    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info); // folders and drives: no contents read
        const QMimeType mime = mimeType(info);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    QMimeType mimeType(const QFileInfo &info) const
    {
        return m_mime.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_mime;
};

// Exports never write over a database or its journal files: replacing them behind SQLite's
// back loses every bill, whatever the user answered to "replace?".
bool isDatabaseFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    static const QStringList companions = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                           QStringLiteral("-journal")};
    static const QStringList suffixes = {QStringLiteral("db"), QStringLiteral("db3"),
                                         QStringLiteral("sqlite"), QStringLiteral("sqlite3")};
    for (const QString &c : companions) {
        if (name.endsWith(c))
            return true;
    }
    return suffixes.contains(QFileInfo(name).suffix());
}

bool hasWildcard(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// A name typed with * or ? is a pattern, as in the file dialogs users know from Windows:
// it narrows the listing and the dialog stays open, instead of closing on a file literally
// named "*".
class PatternFileDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text().trimmed() : QString();
        if (hasWildcard(QFileInfo(typed).fileName())) {
            if (auto *model = findChild<QFileSystemModel *>()) {
                model->setNameFilterDisables(false);
                model->setNameFilters(typed.split(u' ', Qt::SkipEmptyParts));
            }
            edit->clear();
            return;
        }
        QFileDialog::accept();
    }
};

FileDialogResult runDialog(QWidget *parent, const FileDialogRequest &request,
                           QFileDialog::AcceptMode mode)
{
    NameOnlyIconProvider icons; // outlives the dialog, which does not own it
    const QString startDir = request.startDir.isEmpty() ? DefaultExportDir() : request.startDir;
    PatternFileDialog dialog(parent, request.caption, startDir, request.filter);
    dialog.setObjectName(request.objectName);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    FileDialogResult result;
    if (ExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    const QString path = dialog.selectedFiles().constFirst();
    if (mode == QFileDialog::AcceptSave && hasWildcard(QFileInfo(path).fileName())) {
        ShowMessageBox(parent, QStringLiteral("文件名 %1 无效: 不能含有 * 或 ?。").arg(path),
                       QStringLiteral("错误"), MsgIcon::Error);
        return result;
    }
    if (mode == QFileDialog::AcceptSave && isDatabaseFile(path)) {
        ShowMessageBox(parent, QStringLiteral("不能写入数据库文件: %1").arg(path),
                       QStringLiteral("错误"), MsgIcon::Error);
        return result;
    }
    if (RefuseUnusablePath(parent, path))
        return result;
    result.path = path;
    result.selectedFilter = dialog.selectedNameFilter();
    return result;
}

} // namespace

QString DefaultExportDir()
{
    const QString env = qEnvironmentVariable("WHTHBSD_EXPORT_DIR");
    if (!env.isEmpty() && QFileInfo(env).isDir())
        return QDir(env).absolutePath();
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

bool RefuseUnusablePath(QWidget *owner, const QString &path)
{
    const QString why = PathGuard::refusal(path);
    if (why.isEmpty())
        return false;
    ShowMessageBox(owner, why, QStringLiteral("错误"), MsgIcon::Error);
    return true;
}

FileDialogResult AskSaveFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runDialog(parent, request, QFileDialog::AcceptSave);
}

FileDialogResult AskOpenFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runDialog(parent, request, QFileDialog::AcceptOpen);
}
