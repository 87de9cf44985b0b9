#pragma once
// The screen "退货报损单确认".

#include "UnitBaseForm.h"

class TLabel;

class TfrmWhThBsdQr : public TFrmBase
{
    Q_OBJECT
public:
    explicit TfrmWhThBsdQr(QWidget *owner);

protected:
    void FormCreate() override;
    void PanelMainResize() override;

private:
    TLabel *lblTitle = nullptr;
};
