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
    QString startDir; ///< empty: the export folder
    QString objectName = QStringLiteral("ExportFileDialog");
};

struct FileDialogResult
{
    QString path; ///< empty when cancelled
    QString selectedFilter;
};

FileDialogResult AskSaveFileName(QWidget *parent, const FileDialogRequest &request);
FileDialogResult AskOpenFileName(QWidget *parent, const FileDialogRequest &request);
