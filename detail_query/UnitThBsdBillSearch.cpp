#include "UnitThBsdBillSearch.h"

#include "VclControls.h"

TFrmWhThBsdBillSearch::TFrmWhThBsdBillSearch(QWidget *owner)
    : TFrmBase(owner)
{
    setWindowTitle(QStringLiteral("退货报损单明细查询"));
    lblTitle = new TLabel(QStringLiteral("退货报损单明细查询"), PanelMain, QStringLiteral("lblTitle"));
    lblTitle->setFont(moduleFont(32, true));
    lblTitle->adjustSize();
}

void TFrmWhThBsdBillSearch::FormCreate()
{
    // This screen keeps the module without an owner window.
}

void TFrmWhThBsdBillSearch::PanelMainResize()
{
    lblTitle->move((PanelMain->width() - lblTitle->width()) / 2, 38);
}
