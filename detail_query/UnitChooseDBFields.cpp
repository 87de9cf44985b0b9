#include "UnitChooseDBFields.h"

#include "AdvDBEh.h"
#include "ColorRef.h"
#include "FlatDialog.h"
#include "ModuleError.h"
#include "Prompt.h"
#include "VclControls.h"

#include <QListWidgetItem>

namespace {
// Each item remembers its grid column here (the original kept it as the image index).
constexpr int kColumnRole = Qt::UserRole;
} // namespace

TFrmChooseDBFields::TFrmChooseDBFields(TAdvCustomDBGridEh *grid)
    : QDialog(grid)
    , Grid(grid)
{
    setObjectName(QStringLiteral("FrmChooseDBFields"));
    setWindowTitle(QStringLiteral("选择项目"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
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

    kelShape = new TShape(this, QStringLiteral("kelShape"));
    kelShape->setGeometry(0, 170, 312, 1);
    kelShape->setPenColour(ColorRef::Green);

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

    connect(btnAll, &QPushButton::clicked, this, &TFrmChooseDBFields::btnAllClick);
    connect(btnno, &QPushButton::clicked, this, &TFrmChooseDBFields::btnnoClick);
    connect(btnok, &QPushButton::clicked, this, &TFrmChooseDBFields::btnokClick);
    connect(btncancel, &QPushButton::clicked, this, [this] { done(ModalResult::Cancel); });

    ApplyDialogTheme(this);
}

void TFrmChooseDBFields::FormShow()
{
    ltvChoose->clear();
    if (!Grid)
        return;
    for (int i = 0; i < Grid->columnsCount(); ++i) {
        const TColumnEh &c = Grid->Columns(i);
        if (c.tag != 0)
            continue;
        QString caption = c.title;
        caption.replace(QLatin1Char('\n'), QLatin1Char('|'));
        auto *item = new QListWidgetItem(caption, ltvChoose);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        item->setData(kColumnRole, i);
    }
}

void TFrmChooseDBFields::tickAll(bool on)
{
    for (int i = 0; i < ltvChoose->count(); ++i)
        ltvChoose->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TFrmChooseDBFields::btnAllClick()
{
    tickAll(true);
}

void TFrmChooseDBFields::btnnoClick()
{
    tickAll(false);
}

void TFrmChooseDBFields::btnokClick()
{
    try {
        int ticked = 0;
        for (int i = 0; i < ltvChoose->count(); ++i)
            ticked += ltvChoose->item(i)->checkState() == Qt::Checked ? 1 : 0;
        if (Grid && ticked <= Grid->FrozenCols()) {
            ShowMessageBox(this, QStringLiteral("所选列数必须大于固定列数!"),
                           QStringLiteral("警告"), MsgIcon::Warning);
            return;
        }
        if (Grid) {
            for (int i = 0; i < ltvChoose->count(); ++i) {
                const QListWidgetItem *item = ltvChoose->item(i);
                const int col = item->data(kColumnRole).toInt();
                if (col >= 0 && col < Grid->columnsCount())
                    Grid->setColumnVisible(col, item->checkState() == Qt::Checked);
            }
        }
    } catch (const std::exception &e) {
        ShowMessageBox(this, errorText(e), QStringLiteral("错误"), MsgIcon::Error);
    }
    done(ModalResult::Yes);
}
