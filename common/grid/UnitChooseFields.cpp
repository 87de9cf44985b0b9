/*
 * Fills a checkable list with the grid's tag-0 columns and applies the ticks to column visibility.
 * Each item's caption is the stripped header plus the non-blank fixed-row texts below it, and each
 * item carries its column number. OK sets each listed column's visibility from its tick and ends
 * the dialog with ModalResult::Yes.
 */
#include "UnitChooseFields.h"

#include "ColorRef.h"
#include "ColumnGrid.h"
#include "FlatDialog.h"
#include "Prompt.h"
#include "VclPanels.h"

#include <QListWidgetItem>

TFrmChooseFields::TFrmChooseFields(TAdvColumnGrid *grid)
    : TChooserForm(grid, QStringLiteral("FrmChooseFields"), QStringLiteral("Shape"))
    , Grid(grid)
    , Shape(line())
{
}

void TFrmChooseFields::FormShow()
{
    ltvChoose->clear();
    if (Grid) {
        for (int i = 0; i < Grid->columnCount(); ++i) {
            const TGridColumn &c = Grid->Columns(i);
            if (c.tag() != 0)
                continue;
            QString caption = StripHeaderMarkup(c.header());
            for (int r = 1; r < Grid->fixedRows(); ++r) {
                // A blank fixed cell under the header adds nothing (not even the "|").
                const QString text = Grid->Cells(i, r);
                // A fixed cell repeating the header text is skipped too.
                if (!text.trimmed().isEmpty() && text.trimmed() != c.header().trimmed())
                    caption += QLatin1Char('|') + text;
            }
            auto *item = new QListWidgetItem(caption, ltvChoose);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(c.visible() ? Qt::Checked : Qt::Unchecked);
            // The stored column number keeps the mapping right even though tag-nonzero columns are
            // left out of the list.
            item->setData(kColumnRole, i);
        }
    }
    ApplyDialogTheme(this);
}

void TFrmChooseFields::btnokClick()
{
    if (Grid) {
        for (int i = 0; i < ltvChoose->count(); ++i) {
            const QListWidgetItem *item = ltvChoose->item(i);
            const int col = item->data(kColumnRole).toInt();
            if (col >= 0 && col < Grid->columnCount())
                Grid->Columns(col).setVisible(item->checkState() == Qt::Checked);
        }
    }
    done(ModalResult::Yes);
}
