#pragma once
// The screen "退货报损单录入".

#include "UnitBaseForm.h"

class TLabel;

class TfrmWhThBsdInput : public TFrmBase
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdInput(QWidget *owner);

protected:
    void FormCreate() override;
    void PanelMainResize() override;

private:
    TLabel *lblTitle = nullptr;
};
