#pragma once
// The screen "退货报损单明细查询".

#include "UnitBaseForm.h"

class TLabel;

class TFrmWhThBsdBillSearch : public TFrmBase
{
    Q_OBJECT
public:
    explicit TFrmWhThBsdBillSearch(QWidget *owner);

protected:
    void FormCreate() override;
    void PanelMainResize() override;

private:
    TLabel *lblTitle = nullptr;
};
