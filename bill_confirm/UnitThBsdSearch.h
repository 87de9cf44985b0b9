#pragma once
// The screen "退货报损单查询".

#include "UnitBaseForm.h"

class TLabel;

class TfrmWhThBsdSearch : public TFrmBase
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdSearch(QWidget *owner);

protected:
    void FormCreate() override;
    void PanelMainResize() override;

private:
    TLabel *lblTitle = nullptr;
};
