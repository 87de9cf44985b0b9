#pragma once
// The column chooser of the bill screens' column grid.

#include "UnitChooserForm.h"

class TAdvColumnGrid;
class TShape;

/// Lists the grid's columns whose tag is 0 as ticked (visible) or not; "确  定(&O)" shows
/// the ticked ones and hides the others (result 6), "取  消(&C)" and closing apply nothing.
/// The grid fills it with FormShow() and shows it through the prompt seam (ChooseColumns).
class TFrmChooseFields : public TChooserForm
{
    Q_OBJECT
public:
    explicit TFrmChooseFields(TAdvColumnGrid *grid);

    /// Fills the list from the grid and applies the dialog theme.
    void FormShow();
    void btnokClick() override;

    TAdvColumnGrid *Grid;
    TShape *Shape;
};
