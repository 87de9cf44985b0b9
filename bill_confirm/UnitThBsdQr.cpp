#include "UnitThBsdQr.h"

#include "VclControls.h"

TfrmWhThBsdQr::TfrmWhThBsdQr(QWidget *owner)
    : TFrmBase(owner)
{
    setWindowTitle(QStringLiteral("退货报损单确认"));
    lblTitle = new TLabel(QStringLiteral("退货报损单确认"), PanelMain, QStringLiteral("lblTitle"));
    lblTitle->setFont(moduleFont(32, true));
    lblTitle->adjustSize();
}

void TfrmWhThBsdQr::FormCreate()
{
    TFrmBase::FormCreate();
}

void TfrmWhThBsdQr::PanelMainResize()
{
    lblTitle->move((PanelMain->width() - lblTitle->width()) / 2, 38);
}
