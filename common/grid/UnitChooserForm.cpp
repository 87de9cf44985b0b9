/*
 * Builds the fixed-size chooser dialog shared by the column choosers: the list, a one-pixel green
 * line and four buttons in a row. Select all and select none only change the ticks, cancel ends
 * the dialog with ModalResult::Cancel, and OK calls the subclass's btnokClick. addOptionBox grows
 * the form downward for each extra check box.
 */
#include "UnitChooserForm.h"

#include "ColorRef.h"
#include "ModuleFont.h"
#include "Prompt.h"
#include "VclFlatControls.h"
#include "VclPanels.h"

#include <QCheckBox>
#include <QListWidgetItem>

TChooserForm::TChooserForm(QWidget *parent, const QString &name, const QString &shapeName)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(QStringLiteral("选择项目"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(312, 204);
    setFont(moduleFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(ColorRef::DesignColour));
    setPalette(pal);
    setAutoFillBackground(true);

    ltvChoose = new TListView(this, QStringLiteral("ltvChoose"));
    ltvChoose->setGeometry(0, 0, 312, 169);
    ltvChoose->setFrameShape(QFrame::NoFrame);
    ltvChoose->setViewMode(QListView::ListMode);

    m_line = new TShape(this, shapeName);
    m_line->setGeometry(0, 170, 312, 1);
    m_line->setPenColour(ColorRef::Green);

    const auto makeButton = [this](const QString &caption, const QString &buttonName, int left) {
        auto *b = new TFlatButton(caption, this, buttonName);
        b->setGeometry(left, 177, 72, 22);
        b->setBorderColour(ColorRef::Green);
        return b;
    };
    btnAll = makeButton(QStringLiteral("全  选(&A)"), QStringLiteral("btnAll"), 4);
    btnno = makeButton(QStringLiteral("全不选(&N)"), QStringLiteral("btnno"), 80);
    btnok = makeButton(QStringLiteral("确  定(&O)"), QStringLiteral("btnok"), 156);
    btncancel = makeButton(QStringLiteral("取  消(&C)"), QStringLiteral("btncancel"), 232);
    btncancel->setTag(ModalResult::Cancel);

    connect(btnAll, &QPushButton::clicked, this, &TChooserForm::btnAllClick);
    connect(btnno, &QPushButton::clicked, this, &TChooserForm::btnnoClick);
    // btnokClick is pure virtual, so the click runs the subclass's override.
    connect(btnok, &QPushButton::clicked, this, [this] { btnokClick(); });
    connect(btncancel, &QPushButton::clicked, this, [this] { done(ModalResult::Cancel); });
}

QCheckBox *TChooserForm::addOptionBox(const QString &caption, const QString &name)
{
    constexpr int kRow = 24;
    const int top = m_line->y() + 4;
    // Each box adds 24 pixels: the form grows from 204 to 228, and the buttons move from y 177 to
    // 201.
    setFixedSize(width(), height() + kRow);
    for (TFlatButton *b : {btnAll, btnno, btnok, btncancel})
        b->move(b->x(), b->y() + kRow);
    auto *box = new QCheckBox(caption, this);
    box->setObjectName(name);
    // The check-box count includes the new box, so with the line at 170 the first box sits at 174,
    // the second at 198, and so on.
    box->setGeometry(8, top + (findChildren<QCheckBox *>().size() - 1) * kRow, width() - 16,
                     kRow - 2);
    return box;
}

void TChooserForm::tickAll(bool on)
{
    for (int i = 0; i < ltvChoose->count(); ++i)
        ltvChoose->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
