#include "UnitThBsdInput.h"

#include "VclControls.h"

TfrmWhThBsdInput::TfrmWhThBsdInput(QWidget *owner)
    : TFrmBase(owner)
{
    setWindowTitle(QStringLiteral("退货报损单录入"));
    lblTitle = new TLabel(QStringLiteral("退货报损单录入"), PanelMain, QStringLiteral("lblTitle"));
    lblTitle->setFont(moduleFont(32, true));
    lblTitle->adjustSize();
}

void TfrmWhThBsdInput::FormCreate()
{
    TFrmBase::FormCreate();
}

void TfrmWhThBsdInput::PanelMainResize()
{
    lblTitle->move((PanelMain->width() - lblTitle->width()) / 2, 38);
}
