#include "UnitThBsdSearch.h"

#include "VclControls.h"

TfrmWhThBsdSearch::TfrmWhThBsdSearch(QWidget *owner)
    : TFrmBase(owner)
{
    setWindowTitle(QStringLiteral("退货报损单查询"));
    lblTitle = new TLabel(QStringLiteral("退货报损单查询"), PanelMain, QStringLiteral("lblTitle"));
    lblTitle->setFont(moduleFont(32, true));
    lblTitle->adjustSize();
}

void TfrmWhThBsdSearch::FormCreate()
{
    TFrmBase::FormCreate();
}

void TfrmWhThBsdSearch::PanelMainResize()
{
    lblTitle->move((PanelMain->width() - lblTitle->width()) / 2, 38);
}
