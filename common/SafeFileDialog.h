#pragma once
// Every file dialog of the module and the reference host goes through here, so that one
// place decides how a folder is listed (the dialog must never open the files it lists:
// doing so next to the SQLite database drops the process's locks on it) and where it
// starts. The dialog runs through the prompt seam, so tests answer it.

#include <QString>

class QWidget;

struct FileDialogRequest
{
    QString caption;
    QString filter;        ///< "PDF 文件 (*.pdf);;..." as QFileDialog takes it
    QString defaultSuffix; ///< added when the typed name has none (without the dot)
    QString selectedFilter;
    QString startDir; ///< empty: the export folder (DefaultExportDir())
    QString objectName = QStringLiteral("ExportFileDialog");
};

struct FileDialogResult
{
    QString path; ///< empty when cancelled
    QString selectedFilter;
};

/// Where file dialogs start when the caller names no folder: $WHTHBSD_EXPORT_DIR when it is
/// a folder, else the user's documents folder, else the home folder. Never the working
/// folder or the last one visited, which may be the database's.
QString DefaultExportDir();

/// Shows why path must not be opened (see PathGuard) and answers true; false when it may be.
/// Callers that open a path other than the one the dialog answered (with a suffix added,
/// one file per page) check each before they open it.
bool RefuseUnusablePath(QWidget *owner, const QString &path);

/// The dialogs answer an empty path when cancelled, and after a message when the chosen
/// path is refused: a name with * or ?, a file the process uses (PathGuard), or, to save,
/// a database's name.
FileDialogResult AskSaveFileName(QWidget *parent, const FileDialogRequest &request);
FileDialogResult AskOpenFileName(QWidget *parent, const FileDialogRequest &request);
