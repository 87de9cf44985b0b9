#pragma once
// The column chooser of the detail query's data grid.

#include "UnitChooserForm.h"

class TAdvCustomDBGridEh;
class TShape;

/// Lists the grid's columns whose Tag is 0, ticked when visible. "确  定(&O)" needs more
/// ticked columns than the grid has frozen ones ("所选列数必须大于固定列数!", the chooser
/// stays open); then it shows the ticked columns, hides the others and ends with 6.
/// "取  消(&C)" and closing apply nothing. The grid fills it with FormShow() and shows it
/// through the prompt seam (ChooseColumns).
class TFrmChooseDBFields : public TChooserForm
{
    Q_OBJECT
public:
    /// Applies the dialog theme; throws ModuleError for a bad theme colour.
    explicit TFrmChooseDBFields(TAdvCustomDBGridEh *grid);

    /// Fills the list from the grid.
    void FormShow();
    void btnokClick() override;

    TAdvCustomDBGridEh *Grid;
    TShape *kelShape;
};
