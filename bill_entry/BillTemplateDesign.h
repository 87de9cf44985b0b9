#pragma once
// The bill preview's design button: opens the report designer on the template in use, with
// the bill on show as its live preview, and stores what the user saves in the host's
// template store (service 35), for operators who hold the right to.

#include <QString>
#include <QVariant>

class QWidget;
class TBillForm;
class TReportEngine;

namespace BillTemplateDesign {
/// The host's service that stores a report template: element 0 the report name
/// ("退货报损单"), element 1 the template name, element 2 the definition as hexadecimal
/// text, element 3 the operator's code. Answers the template name stored.
inline constexpr int ServiceSaveTemplate = 35;
/// The right (host rights table) to store report templates.
inline const QString kRightSaveTemplate = QStringLiteral("9010");
/// Shown when the operator lacks the right; the designer then opens without saving.
inline const QString kNoRightText =
        QStringLiteral("您没有保存报表模板的权限，可以在设计器中修改和预览，但不能保存。");

/// Service 35's parameter array.
QVariant saveParams(const QString &templateName, const QByteArray &definition,
                    const QString &userCode);

/// Opens the designer over preview on the template named templateName of the form's
/// templates. printing is the engine the preview prints with: the live preview uses its
/// data, and after a save the preview shows the stored template.
void Design(TBillForm *form, QWidget *preview, TReportEngine &printing,
            const QString &templateName);

/// Fetches the form's report templates again and lists them in cmbprint, selecting select
/// (letter case ignored) when it is there; false when the host refused (its messages shown).
bool ReloadTemplates(TBillForm *form, const QString &select);
} // namespace BillTemplateDesign
