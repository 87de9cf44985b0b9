/*
 * Builds the parameters of the template-save service and drives the preview's design button.
 * Design runs design under guarded. design loads the chosen template's hex definition from
 * CdsTemplate and opens the designer on the print dataset's fields and the bill's variables. A
 * save goes through service 35, then ReloadTemplates refreshes the combo and the stored definition
 * is loaded into the preview's engine. ReloadTemplates also refreshes the list without a design
 * session.
 */
#include "BillTemplateDesign.h"

#include "BillData.h"
#include "CommonRoutines.h"
#include "HostContext.h"
#include "Prompt.h"
#include "ReportDesigner.h"
#include "ReportEngine.h"
#include "ReportHex.h"
#include "UnitBillForm.h"

#include "ReportPreviewDialog.h"

namespace BillTemplateDesign {

QVariant saveParams(const QString &templateName, const QByteArray &definition,
                    const QString &userCode)
{
    // Elements in service order: report name, template name, the definition as hex text, then the
    // operator's code.
    return QVariantList{BillData::kReportName, templateName, encodeHexReport(definition), userCode};
}

bool ReloadTemplates(TBillForm *form, const QString &select)
{
    QVariant templates;
    if (!HostContext::Coordinator.GetReportTemplates(BillData::kReportName, templates)) {
        QString shown;
        ShowHostError(form, templates, QString(), shown);
        return false;
    }
    form->CdsTemplate.loadFromVariant(templates);
    // An empty select keeps the current selection. findText answers -1 for a missing name, which
    // clears the selection.
    const QString current = select.isEmpty() ? form->cmbprint->currentText() : select;
    form->cmbprint->clear();
    for (form->CdsTemplate.first(); !form->CdsTemplate.eof(); form->CdsTemplate.next())
        form->cmbprint->addItem(form->CdsTemplate.fieldText(QStringLiteral("f_reportname")));
    form->cmbprint->setCurrentIndex(form->cmbprint->findText(current, Qt::MatchFixedString));
    return true;
}

namespace {
void design(TBillForm *form, QWidget *preview, TReportEngine &printing, const QString &templateName)
{
    QByteArray bytes;
    // When no template of that name is found, bytes stays empty.
    if (form->CdsTemplate.locate(QStringLiteral("f_reportname"), templateName, true))
        bytes = decodeHexReport(form->CdsTemplate.fieldText(QStringLiteral("f_reportinfo")));
    // The names already listed go to the designer together with the template's own name.
    QStringList names;
    for (int i = 0; i < form->cmbprint->count(); ++i)
        names << form->cmbprint->itemText(i);

    // Asked before saving is offered: without the right the designer still shows and
    // previews, but stores nothing.
    const bool mayStore =
            HostContext::Coordinator.HasRight(HostContext::UserCode, kRightSaveTemplate);
    if (!mayStore)
        ShowMessageBox(preview, kNoRightText, QStringLiteral("提示"), MsgIcon::Information);

    ReportDesigner designer(preview);
    QStringList fields;
    for (const FieldDef &f : form->cdsPrint.fields())
        fields << f.name;
    designer.setDataFields(QStringLiteral("Cdsprint"), fields);
    designer.setCaptions(BillData::printCaptions());
    designer.setVariables({QStringLiteral("djh"), QStringLiteral("zdrq"), QStringLiteral("zdrbm"),
                           QStringLiteral("zdrmc"), QStringLiteral("qrrq"), QStringLiteral("qrrbm"),
                           QStringLiteral("qrrmc"), QStringLiteral("numformat"),
                           QStringLiteral("hjhs"), QStringLiteral("hjsl")});
    designer.setTemplateName(templateName);
    designer.setExistingNames(names);
    designer.openDefinition(bytes, QStringLiteral("Cdsprint"));
    designer.setLiveEngine(printing);
    if (!mayStore)
        designer.setSaveRefusal(kNoRightText);

    QByteArray stored;
    // Captures by reference. stored keeps only a definition the host accepted, and a refusal
    // leaves it as it was. The combo is then reloaded with the saved name selected.
    designer.setSaveHandler([&](const QString &name, const QByteArray &definition) {
        QVariant params = saveParams(name, definition, HostContext::UserCode);
        QVariant messages;
        if (!HostContext::Coordinator.CallService(ServiceSaveTemplate, params, messages)) {
            QString shown;
            ShowHostError(&designer, messages, QStringLiteral("报表模板未能保存："), shown);
            return false;
        }
        stored = definition;
        ReloadTemplates(form, name);
        return true;
    });
    ExecModal(&designer);

    // Runs only when a save succeeded during this session and the engine loaded what was stored.
    if (!stored.isEmpty() && printing.loadFromBytes(stored)) {
        // The preview behind shows the template as stored.
        if (printing.hasBand(QStringLiteral("MasterData")))
            printing.setBandLinesPerPage(QStringLiteral("MasterData"), 0);
        // Only a preview that is a ReportPreviewDialog refreshes; other widgets are left alone.
        if (printing.prepare())
            if (auto *view = qobject_cast<ReportPreviewDialog *>(preview))
                view->refresh();
    }
}
} // namespace

void Design(TBillForm *form, QWidget *preview, TReportEngine &printing, const QString &templateName)
{
    guarded(preview, [&] { design(form, preview, printing, templateName); });
}

} // namespace BillTemplateDesign
