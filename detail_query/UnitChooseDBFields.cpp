/*
 * Fills a checklist with the grid's columns whose tag is 0, ticked when visible, each item holding
 * its grid column index under kColumnRole. The OK handler then writes the ticks back as column
 * visibility, so FormShow must have filled the list first.
 */
#include "UnitChooseDBFields.h"

#include "AdvDBEh.h"
#include "ColorRef.h"
#include "FlatDialog.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "VclControls.h"

#include <QListWidgetItem>

TFrmChooseDBFields::TFrmChooseDBFields(TAdvCustomDBGridEh *grid)
    : TChooserForm(grid, QStringLiteral("FrmChooseDBFields"), QStringLiteral("kelShape"))
    , Grid(grid)
    , kelShape(line())
{
    ApplyDialogTheme(this);
}

void TFrmChooseDBFields::FormShow()
{
    ltvChoose->clear();
    if (!Grid)
        return;
    for (int i = 0; i < Grid->columnsCount(); ++i) {
        const TColumnEh &c = Grid->Columns(i);
        // Tagged columns never appear, so the OK handler leaves their visibility untouched.
        if (c.tag != 0)
            continue;
        QString caption = c.title;
        // A multi-line heading is shown on one list line, with "|" marking each break.
        caption.replace(QLatin1Char('\n'), QLatin1Char('|'));
        auto *item = new QListWidgetItem(caption, ltvChoose);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        // The index is stored because skipped columns shift positions. If grid column 1 is tagged,
        // list item 1 is grid column 2.
        item->setData(kColumnRole, i);
    }
}

void TFrmChooseDBFields::btnokClick()
{
    try {
        int ticked = 0;
        for (int i = 0; i < ltvChoose->count(); ++i)
            ticked += ltvChoose->item(i)->checkState() == Qt::Checked ? 1 : 0;
        // With 2 frozen columns, 2 ticks are refused and 3 are accepted. The chooser stays open on
        // refusal.
        if (Grid && ticked <= Grid->FrozenCols()) {
            ShowMessageBox(this, QStringLiteral("所选列数必须大于固定列数!"),
                           QStringLiteral("警告"), MsgIcon::Warning);
            return;
        }
        if (Grid) {
            for (int i = 0; i < ltvChoose->count(); ++i) {
                const QListWidgetItem *item = ltvChoose->item(i);
                const int col = item->data(kColumnRole).toInt();
                // Only indices still inside the grid are applied.
                if (col >= 0 && col < Grid->columnsCount())
                    Grid->setColumnVisible(col, item->checkState() == Qt::Checked);
            }
        }
    } catch (const std::exception &e) {
        ShowMessageBox(this, errorText(e), QStringLiteral("错误"), MsgIcon::Error);
    }
    // This is reached after a caught exception too, so an error still closes the chooser with Yes.
    done(ModalResult::Yes);
}
