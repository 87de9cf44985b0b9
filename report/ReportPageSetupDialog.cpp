/*
 * A modal dialog edits a ReportPageSetup's paper, orientation and four margins. The constructor
 * matches the setup's size, taken without regard to orientation, against a table of portrait paper
 * sizes. When nothing matches, it adds a custom entry, and each combo entry carries its portrait
 * size as item data. Orientation comes from whether width exceeds height. setup() reads the
 * widgets back, swapping width and height for landscape. ask runs the dialog through ExecModal and
 * returns nothing unless it was accepted.
 */
#include "ReportPageSetupDialog.h"

#include "Prompt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Sizes are in millimetres with the short side as width. The combo's item data and setup() rely on
// this portrait order.
struct Paper
{
    const char *name;
    double width; // mm, portrait
    double height;
};
// The combo lists the papers in this order, before any custom entry.
constexpr Paper kPapers[] = {
        {"A4", 210, 297}, {"A3", 297, 420},         {"A5", 148, 210},
        {"B5", 176, 250}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

// Margins are limited to 0–100 mm at one decimal. QDoubleSpinBox clamps an out-of-range setup
// value into that range when it is shown.
QDoubleSpinBox *marginBox(const QString &name, double value, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, 100);
    box->setDecimals(1);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}
} // namespace

ReportPageSetupDialog::ReportPageSetupDialog(const ReportPageSetup &setup, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportPageSetup"));
    setWindowTitle(QStringLiteral("页面设置"));
    // Short and long sides are compared so that a landscape setup still matches its portrait paper
    // in the table.
    const double shortSide = qMin(setup.width, setup.height);
    const double longSide = qMax(setup.width, setup.height);
    cmbPaper = new QComboBox(this);
    cmbPaper->setObjectName(QStringLiteral("cmbPaper"));
    int current = -1;
    for (const Paper &p : kPapers) {
        // A tolerance of under 1 mm on each side lets rounded sizes match. For example, 216 × 279
        // mm still selects Letter at 215.9 × 279.4 mm.
        if (qAbs(p.width - shortSide) < 1 && qAbs(p.height - longSide) < 1)
            current = cmbPaper->count();
        cmbPaper->addItem(QStringLiteral("%1 (%2 × %3 mm)")
                                  .arg(QString::fromLatin1(p.name))
                                  .arg(p.width)
                                  .arg(p.height),
                          QSizeF(p.width, p.height));
    }
    // No listed paper matched, so the report's own size is appended as the last entry, stored
    // portrait like the others.
    if (current < 0) {
        m_custom = QSizeF(shortSide, longSide);
        current = cmbPaper->count();
        cmbPaper->addItem(QStringLiteral("自定义 (%1 × %2 mm)").arg(shortSide).arg(longSide),
                          m_custom);
    }
    cmbPaper->setCurrentIndex(current);
    rbPortrait = new QRadioButton(QStringLiteral("纵向"), this);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    rbLandscape = new QRadioButton(QStringLiteral("横向"), this);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    (setup.width > setup.height ? rbLandscape : rbPortrait)->setChecked(true);
    auto *orientation = new QHBoxLayout;
    orientation->addWidget(rbPortrait);
    orientation->addWidget(rbLandscape);
    orientation->addStretch();
    spnLeft = marginBox(QStringLiteral("spnLeft"), setup.marginLeft, this);
    spnTop = marginBox(QStringLiteral("spnTop"), setup.marginTop, this);
    spnRight = marginBox(QStringLiteral("spnRight"), setup.marginRight, this);
    spnBottom = marginBox(QStringLiteral("spnBottom"), setup.marginBottom, this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("纸张:"), cmbPaper);
    form->addRow(QStringLiteral("方向:"), orientation);
    form->addRow(QStringLiteral("左边距:"), spnLeft);
    form->addRow(QStringLiteral("上边距:"), spnTop);
    form->addRow(QStringLiteral("右边距:"), spnRight);
    form->addRow(QStringLiteral("下边距:"), spnBottom);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ReportPageSetup ReportPageSetupDialog::setup() const
{
    // The item data is the portrait size, so landscape is produced by swapping it below.
    const QSizeF paper = cmbPaper->currentData().toSizeF();
    ReportPageSetup s;
    const bool landscape = rbLandscape->isChecked();
    s.width = landscape ? paper.height() : paper.width();
    s.height = landscape ? paper.width() : paper.height();
    s.marginLeft = spnLeft->value();
    s.marginTop = spnTop->value();
    s.marginRight = spnRight->value();
    s.marginBottom = spnBottom->value();
    return s;
}

std::optional<ReportPageSetup> ReportPageSetupDialog::ask(QWidget *parent,
                                                          const ReportPageSetup &setup)
{
    ReportPageSetupDialog dialog(setup, parent);
    // Any result other than Accepted, such as closing or cancelling, leaves the caller's setup
    // untouched.
    if (ExecModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.setup();
}
