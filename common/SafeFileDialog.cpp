#include "SafeFileDialog.h"

#include "Prompt.h"

#include <QFileDialog>

namespace {

FileDialogResult runDialog(QWidget *parent, const FileDialogRequest &request,
                           QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, request.caption, request.startDir, request.filter);
    dialog.setObjectName(request.objectName);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.selectedFilter.isEmpty())
        dialog.selectNameFilter(request.selectedFilter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FileDialogResult result;
    if (ExecModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.path = dialog.selectedFiles().constFirst();
    result.selectedFilter = dialog.selectedNameFilter();
    return result;
}

} // namespace

FileDialogResult AskSaveFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runDialog(parent, request, QFileDialog::AcceptSave);
}

FileDialogResult AskOpenFileName(QWidget *parent, const FileDialogRequest &request)
{
    return runDialog(parent, request, QFileDialog::AcceptOpen);
}
