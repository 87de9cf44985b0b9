/*
 * A fixed-size dialog that lists a grid's columns with tick boxes and writes the ticks back as the
 * columns' visibility. The constructor lays out a list, a one-pixel green rule and four buttons at
 * fixed pixel positions. FormShow must run before the dialog is shown, because only it fills the
 * list. Each item stores its grid column index, so the OK handler can map ticks back even though
 * some columns are left out of the list. OK closes with ModalResult::Yes after updating the grid,
 * and Cancel closes with ModalResult::Cancel and leaves the grid untouched.
 */
#include "UnitChooseFields.h"

#include "ColorRef.h"
#include "ColumnGrid.h"
#include "FlatDialog.h"
#include "Prompt.h"
#include "VclControls.h"

#include <QListWidgetItem>

namespace {
// Each item remembers its grid column here (the original kept it as the image index).
constexpr int kColumnRole = Qt::UserRole;
} // namespace

// The dialog is parented to the grid it edits, and Grid may be null. In that case the list stays
// empty and OK changes nothing.
TFrmChooseFields::TFrmChooseFields(TAdvColumnGrid *grid)
    : QDialog(grid)
    , Grid(grid)
{
    setObjectName(QStringLiteral("FrmChooseFields"));
    setWindowTitle(QStringLiteral("选择项目"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The layout is fixed in pixels: the list runs from 0 to 168, the rule sits at 170, and the
    // buttons fill 177 to 198 inside the 204-pixel height.
    setFixedSize(312, 204);
    setFont(moduleFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(ColorRef::DesignColour));
    setPalette(pal);
    setAutoFillBackground(true);

    ltvChoose = new TListView(this, QStringLiteral("ltvChoose"));
    ltvChoose->setGeometry(0, 0, 312, 169);
    ltvChoose->setFrameShape(QFrame::NoFrame);
    ltvChoose->setViewMode(QListView::ListMode);

    Shape = new TShape(this, QStringLiteral("Shape"));
    Shape->setGeometry(0, 170, 312, 1);
    Shape->setPenColour(ColorRef::Green);

    // The buttons are 72 wide at lefts 4, 80, 156 and 232, a step of 76 that leaves 4-pixel gaps.
    // The last one ends at 304 of the 312-pixel width.
    const auto makeButton = [this](const QString &caption, const QString &name, int left) {
        auto *b = new TFlatButton(caption, this, name);
        b->setGeometry(left, 177, 72, 22);
        b->setBorderColour(ColorRef::Green);
        return b;
    };
    btnAll = makeButton(QStringLiteral("全  选(&A)"), QStringLiteral("btnAll"), 4);
    btnno = makeButton(QStringLiteral("全不选(&N)"), QStringLiteral("btnno"), 80);
    btnok = makeButton(QStringLiteral("确  定(&O)"), QStringLiteral("btnok"), 156);
    btncancel = makeButton(QStringLiteral("取  消(&C)"), QStringLiteral("btncancel"), 232);
    btncancel->setTag(ModalResult::Cancel);

    connect(btnAll, &QPushButton::clicked, this, &TFrmChooseFields::btnAllClick);
    connect(btnno, &QPushButton::clicked, this, &TFrmChooseFields::btnnoClick);
    connect(btnok, &QPushButton::clicked, this, &TFrmChooseFields::btnokClick);
    // Cancel closes the dialog directly and never reads the list, so unticked changes are simply
    // dropped.
    connect(btncancel, &QPushButton::clicked, this, [this] { done(ModalResult::Cancel); });
}

void TFrmChooseFields::FormShow()
{
    // Clearing first means a second call rebuilds the list rather than appending duplicates.
    ltvChoose->clear();
    if (Grid) {
        for (int i = 0; i < Grid->columnCount(); ++i) {
            const TGridColumn &c = Grid->Columns(i);
            // Columns with a nonzero tag never appear, so OK can never change their visibility.
            if (c.tag() != 0)
                continue;
            QString caption = StripHeaderMarkup(c.header());
            // Each fixed row below the header can add a "|part". For example, header "金额" with
            // "本月" in fixed row 1 gives the caption "金额|本月". A cell that repeats the header text,
            // after trimming, is skipped.
            for (int r = 1; r < Grid->fixedRows(); ++r) {
                // A blank fixed cell under the header adds nothing (not even the "|").
                const QString text = Grid->Cells(i, r);
                if (!text.trimmed().isEmpty() && text.trimmed() != c.header().trimmed())
                    caption += QLatin1Char('|') + text;
            }
            auto *item = new QListWidgetItem(caption, ltvChoose);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // The tick starts from the column's current visibility, so pressing OK without changes
            // leaves the grid as it was.
            item->setCheckState(c.visible() ? Qt::Checked : Qt::Unchecked);
            // The index is stored per item because skipped columns make list rows and grid columns
            // differ. For example, list row 2 may be grid column 5.
            item->setData(kColumnRole, i);
        }
    }
    ApplyDialogTheme(this);
}

void TFrmChooseFields::tickAll(bool on)
{
    for (int i = 0; i < ltvChoose->count(); ++i)
        ltvChoose->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TFrmChooseFields::btnAllClick()
{
    tickAll(true);
}

void TFrmChooseFields::btnnoClick()
{
    tickAll(false);
}

void TFrmChooseFields::btnokClick()
{
    if (Grid) {
        for (int i = 0; i < ltvChoose->count(); ++i) {
            const QListWidgetItem *item = ltvChoose->item(i);
            const int col = item->data(kColumnRole).toInt();
            // The range check covers a grid whose column count dropped after FormShow built the
            // list.
            if (col >= 0 && col < Grid->columnCount())
                Grid->Columns(col).setVisible(item->checkState() == Qt::Checked);
        }
    }
    // The dialog answers Yes even when Grid is null and nothing was written.
    done(ModalResult::Yes);
}
