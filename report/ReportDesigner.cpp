/*
 * A report-template designer dialog built around a ReportDesignModel. It has a toolbar, a list of
 * fields and variables with a live preview, a scrollable canvas and a property panel. Toolbar
 * actions, the list and the property widgets all change the template through the model's edit
 * methods, so every change is one undo step. The model's changed signal re-fits the zoom in the
 * two fit modes and refreshes the properties, the preview and the title. The selected item's
 * properties come from a static table of getters and setters, and refreshProperties blocks signals
 * so that showing a value is never taken as an edit. Saving goes through a save handler and marks
 * the undo stack clean; closing asks to save while it is not clean.
 */
#include "ReportDesigner.h"

#include "FlatDialog.h"
#include "Prompt.h"
#include "ReportDesignCanvas.h"
#include "SafeFileDialog.h"
#include "WindowFit.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>
#include <vector>

namespace {
// Item data roles in the field list. The placeholder role holds the text a new text item gets. The
// kind role tells a field (1) from a variable (2), so fields can go to the master data band first.
constexpr int kPlaceholderRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2; // 1 field, 2 variable

// A paper the page group offers. Its position in kPapers is also its index in the paper combo, and
// the one entry after the last paper stands for a custom size.
struct Paper
{
    const char *name;
    QPageSize::PageSizeId id;
};
constexpr Paper kPapers[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                             {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                             {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

// A millimetre spin box. Keyboard tracking is off, so valueChanged fires only when typing is
// finished (Enter or leaving the box), and a typed value becomes one undo step rather than one
// step per key.
QDoubleSpinBox *millimetres(const QString &name, double max = 1000)
{
    auto *s = new QDoubleSpinBox;
    s->setObjectName(name);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setKeyboardTracking(false);
    return s;
}

// The template used at start and when a definition fails to load: 15 mm side margins, 12 mm top
// and bottom margins, and a 20 mm page header, a 7 mm master data band bound to dataset, and an 8
// mm page footer.
ReportTemplate emptyPage(const QString &dataset)
{
    ReportTemplate t;
    t.page.marginLeft = t.page.marginRight = 15;
    t.page.marginTop = t.page.marginBottom = 12;
    ReportBand header;
    header.type = ReportBandType::PageHeader;
    header.name = ReportTemplate::bandTypeName(header.type);
    header.height = 20;
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.name = ReportTemplate::bandTypeName(data.type);
    data.height = 7;
    data.dataset = dataset;
    ReportBand footer;
    footer.type = ReportBandType::PageFooter;
    footer.name = ReportTemplate::bandTypeName(footer.type);
    footer.height = 8;
    t.bands << header << data << footer;
    return t;
}
} // namespace

ReportDesigner::ReportDesigner(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    fitToScreen(this, QSize(1440, 900));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    buildToolBar(layout);

    m_canvas = new ReportDesignCanvas(&m_model);
    m_canvasArea = new QScrollArea;
    m_canvasArea->setObjectName(QStringLiteral("scrCanvas"));
    m_canvasArea->setWidget(m_canvas);
    m_canvasArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_canvasArea->setBackgroundRole(QPalette::Dark);
    // Resizes of the viewport reach eventFilter, which re-fits the zoom while a fit mode (whole
    // page or page width) is chosen.
    m_canvasArea->viewport()->installEventFilter(this);

    auto *split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("splDesigner"));
    split->addWidget(buildFieldPanel());
    split->addWidget(m_canvasArea);
    split->addWidget(buildPropertyPanel());
    split->setStretchFactor(1, 1);
    split->setSizes({270, 840, 320});
    layout->addWidget(split, 1);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    // Only zoom indices 0 and 1 depend on the page size, so only they are worked out again when
    // the template changes, for example after a paper or margin edit. The fixed percentages stay
    // as they are.
    connect(&m_model, &ReportDesignModel::changed, this, [this] {
        if (m_zoom->currentIndex() <= 1)
            applyZoom();
        refreshProperties();
        refreshLivePreview();
        refreshTitle();
    });
    connect(&m_model, &ReportDesignModel::selectionChanged, this,
            &ReportDesigner::refreshProperties);
    // The title's trailing asterisk follows whether the undo stack is at its clean (saved) index.
    connect(m_model.undoStack(), &QUndoStack::cleanChanged, this, &ReportDesigner::refreshTitle);
    // This comes after the connects above, so any signal the model sends for the first template
    // reaches the panels and the title.
    m_model.setTemplate(emptyPage(QStringLiteral("Cdsprint")));
    m_canvas->setFocus();
}

void ReportDesigner::buildToolBar(QVBoxLayout *layout)
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("tbDesigner"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addEditActions(bar);
    bar->addSeparator();
    addItemActions(bar);
    bar->addSeparator();
    bar->addWidget(buildBandButton());
    bar->addSeparator();
    addGridControls(bar);
    bar->addSeparator();
    m_zoom = new QComboBox;
    m_zoom->setObjectName(QStringLiteral("cmbZoom"));
    m_zoom->addItems({QStringLiteral("整页"), QStringLiteral("页宽"), QStringLiteral("100%"),
                      QStringLiteral("150%"), QStringLiteral("200%")});
    // The combo starts at index 0 (whole page); each later choice recomputes the canvas zoom.
    connect(m_zoom, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyZoom);
    bar->addWidget(m_zoom);
    layout->addWidget(bar);
}

// Creates a toolbar action and also adds it to the dialog itself, so its window-wide shortcut
// works whichever child has focus. An empty key sequence leaves the action without a shortcut.
QAction *ReportDesigner::addToolAction(QToolBar *bar, const char *name, const QString &text,
                                       const QKeySequence &key)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(a);
    bar->addAction(a);
    return a;
}

// Saving, undo and redo.
void ReportDesigner::addEditActions(QToolBar *bar)
{
    // The lambdas drop the bool that save and saveAs return; a failure has already been reported
    // by then.
    m_actSave = addToolAction(bar, "actSave", QStringLiteral("保存"), QKeySequence::Save);
    connect(m_actSave, &QAction::triggered, this, [this] { save(); });
    m_actSaveAs = addToolAction(bar, "actSaveAs", QStringLiteral("另存为"),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(m_actSaveAs, &QAction::triggered, this, [this] { saveAs(); });
    bar->addSeparator();
    m_actUndo = addToolAction(bar, "actUndo", QStringLiteral("撤销"), QKeySequence::Undo);
    m_actRedo = addToolAction(bar, "actRedo", QStringLiteral("重做"),
                              QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(m_actUndo, &QAction::triggered, m_model.undoStack(), &QUndoStack::undo);
    connect(m_actRedo, &QAction::triggered, m_model.undoStack(), &QUndoStack::redo);
    // Undo and redo are enabled only while the stack has a step in that direction. They start
    // disabled because a fresh stack has nothing to undo.
    connect(m_model.undoStack(), &QUndoStack::canUndoChanged, m_actUndo, &QAction::setEnabled);
    connect(m_model.undoStack(), &QUndoStack::canRedoChanged, m_actRedo, &QAction::setEnabled);
    m_actUndo->setEnabled(false);
    m_actRedo->setEnabled(false);
}

// New texts, lines, boxes and pictures, and removing the selection; the page keeps the keys.
void ReportDesigner::addItemActions(QToolBar *bar)
{
    // Wraps an edit so focus goes back to the canvas after the toolbar button is clicked. The
    // arrow keys then nudge or resize the new or remaining selection straight away.
    const auto onCanvas = [this](const std::function<void()> &edit) {
        return [this, edit] {
            edit();
            m_canvas->setFocus();
        };
    };
    connect(addToolAction(bar, "actAddText", QStringLiteral("文本")), &QAction::triggered, this,
            onCanvas([this] { m_model.addText(targetBand(false), QStringLiteral("文本")); }));
    connect(addToolAction(bar, "actAddLine", QStringLiteral("线条")), &QAction::triggered, this,
            onCanvas([this] { addShape(ReportItem::Kind::Line); }));
    connect(addToolAction(bar, "actAddRect", QStringLiteral("方框")), &QAction::triggered, this,
            onCanvas([this] { addShape(ReportItem::Kind::Rect); }));
    connect(addToolAction(bar, "actAddPicture", QStringLiteral("图片")), &QAction::triggered, this,
            onCanvas([this] { addShape(ReportItem::Kind::Image); }));
    connect(addToolAction(bar, "actDelete", QStringLiteral("删除")), &QAction::triggered, this,
            onCanvas([this] { m_model.removeSelected(); }));
}

// Builds a default line, box or picture at the band's left edge and hands it to the model, which
// adds it to the target band as one undo step and selects it.
void ReportDesigner::addShape(ReportItem::Kind kind)
{
    // A box or picture as high as the band allows, up to 10 or 15 mm.
    const auto height = [this](double most) {
        // Uses the selected band's height, or the cap when no band is selected, and never goes
        // below 2 mm. Examples: a 7 mm band with a 10 mm cap gives 7; a 1 mm band gives 2.
        return qMax(2.0, qMin(most, m_model.currentBand() ? m_model.currentBand()->height : most));
    };
    ReportItem it;
    it.kind = kind;
    switch (kind) {
    case ReportItem::Kind::Line:
        // A 40 mm horizontal line, 1 mm below the band's top.
        it.line = QLineF(0, 1, 40, 1);
        m_model.addItem(targetBand(false), it, QStringLiteral("添加线条"));
        break;
    case ReportItem::Kind::Rect:
        it.rect = QRectF(0, 0, 40, height(10.0));
        m_model.addItem(targetBand(false), it, QStringLiteral("添加方框"));
        break;
    case ReportItem::Kind::Image:
        it.rect = QRectF(0, 0, 20, height(15.0));
        // addItem selects the new item, so addPicture finds it as the current image item and asks
        // for a file. If that is cancelled, the item stays without a picture.
        if (m_model.addItem(targetBand(false), it, QStringLiteral("添加图片")))
            addPicture();
        break;
    // Text items are not made here; they come through addText.
    case ReportItem::Kind::Text:
        break;
    }
}

// The menu of bands to add, each offered while the report lacks it.
QToolButton *ReportDesigner::buildBandButton()
{
    auto *bands = new QToolButton;
    bands->setObjectName(QStringLiteral("btnAddBand"));
    bands->setText(QStringLiteral("添加带区"));
    // InstantPopup opens the menu on a plain click, since the button has no action of its own.
    bands->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(bands);
    for (ReportBandType type :
         {ReportBandType::ReportTitle, ReportBandType::PageHeader, ReportBandType::ColumnHeader,
          ReportBandType::MasterData, ReportBandType::ColumnFooter, ReportBandType::ReportSummary,
          ReportBandType::PageFooter}) {
        const QString name = ReportTemplate::bandTypeName(type);
        QAction *a = menu->addAction(ReportTemplate::bandCaption(type));
        // The band type's name is stored so aboutToShow can look the band up in the template by
        // name.
        a->setData(name);
        a->setObjectName(QStringLiteral("actAddBand") + name);
        connect(a, &QAction::triggered, this, [this, type] {
            // New bands bind to the designer's dataset, or to the default dataset name when none
            // has been set.
            m_model.addBand(type, m_dataset.isEmpty() ? QStringLiteral("Cdsprint") : m_dataset);
        });
    }
    // Re-checked each time the menu opens, so an entry is enabled only while the template lacks
    // that band, even after undo or redo.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *a : menu->actions())
            a->setEnabled(m_model.reportTemplate().bandIndex(a->data().toString()) < 0);
    });
    bands->setMenu(menu);
    return bands;
}

void ReportDesigner::addGridControls(QToolBar *bar)
{
    auto *snap = new QCheckBox(QStringLiteral("对齐网格"));
    snap->setObjectName(QStringLiteral("chkSnap"));
    // Starts checked and from the model's grid size, to match the model's defaults. The grid spin
    // allows 0.5 to 10 mm.
    snap->setChecked(true);
    connect(snap, &QCheckBox::toggled, this, [this](bool on) { m_model.setSnapToGrid(on); });
    bar->addWidget(snap);
    auto *grid = new QDoubleSpinBox;
    grid->setObjectName(QStringLiteral("spnGrid"));
    grid->setRange(0.5, 10);
    grid->setSingleStep(0.5);
    grid->setDecimals(1);
    grid->setSuffix(QStringLiteral(" mm"));
    grid->setValue(m_model.gridSize());
    connect(grid, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { m_model.setGridSize(v); });
    bar->addWidget(grid);
}

QWidget *ReportDesigner::buildFieldPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlFields"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QLabel(QStringLiteral("字段与变量（回车或双击添加）"));
    v->addWidget(caption);
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("lstFields"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(true);
    // itemActivated fires on Enter or on the platform's activation click, which matches the
    // caption's promise.
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { addFromList(item); });
    v->addWidget(m_list, 3);
    auto *addButton = new QPushButton(QStringLiteral("添加到带区"));
    addButton->setObjectName(QStringLiteral("btnAddField"));
    // With no current row this passes nullptr, and addFromList then does nothing.
    connect(addButton, &QPushButton::clicked, this, [this] { addFromList(m_list->currentItem()); });
    v->addWidget(addButton);
    v->addWidget(new QLabel(QStringLiteral("预览（当前单据）")));
    m_livePreview = new QLabel;
    m_livePreview->setObjectName(QStringLiteral("lblLivePreview"));
    m_livePreview->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_livePreview->setMinimumSize(240, 340);
    m_livePreview->setWordWrap(true);
    // Resizes of the preview label rescale the preview image through eventFilter.
    m_livePreview->installEventFilter(this);
    v->addWidget(m_livePreview, 4);
    // Fills the list with only the built-in variables; m_list must already exist at this point.
    setVariables({});
    return panel;
}

namespace {
// The widget a property of the selected item is edited in.
enum class PropertyWidget { Line, EditableCombo, Combo, Spin, Check };

// A spin box's range, precision and step. millimetres adds the " mm" suffix; the defaults suit box
// edges.
struct SpinRange
{
    double min = 0;
    double max = 1000;
    int decimals = 1;
    double step = 0.5;
    bool millimetres = true;
};

// One property of the selected item: where it sits in the panel, how the item shows in its
// widget and how an edit there changes the item.
struct ItemProperty
{
    using Getter = std::function<QVariant(const ReportItem &)>;
    using Setter = std::function<void(ReportItem &, const QVariant &)>;

    const char *name;      ///< the widget's object name
    PropertyWidget widget; ///< Line, Combo...
    QString row;           ///< the form row; neighbours with one row share its line
    QString undo;          ///< what the edit is called in the undo list
    QString caption;       ///< a check box's text
    QStringList choices;   ///< a combo box's entries
    // Used only by Spin widgets.
    SpinRange spin;
    bool textOnly = true; ///< only text items have it
    // Called for every property on every refresh while an item is selected, so each table entry
    // needs one.
    Getter get;
    /// Null for the item's box (boxEdge 0..3: left, top, width, height), which is set whole.
    Setter set;
    // -1 for properties that are not a side of the item's box.
    int boxEdge = -1;

    // Builder steps qualified for rvalues: each is chained on the temporary that property() or
    // check() returns, sets one member and moves the whole entry out.
    ItemProperty read(Getter g) &&
    {
        get = std::move(g);
        return std::move(*this);
    }
    ItemProperty write(Setter s) &&
    {
        set = std::move(s);
        return std::move(*this);
    }
    ItemProperty offering(const QStringList &entries) &&
    {
        choices = entries;
        return std::move(*this);
    }
    ItemProperty ranging(const SpinRange &range) &&
    {
        spin = range;
        return std::move(*this);
    }
    ItemProperty forEveryItem() &&
    {
        textOnly = false;
        return std::move(*this);
    }
};

// The undo text is the row label; the property starts as text-only with no reader, writer or box
// edge. The aggregate initialiser follows the member order of ItemProperty.
ItemProperty property(const char *name, PropertyWidget widget, const QString &row)
{
    return {name, widget, row, row, {}, {}, {}, true, {}, {}, -1};
}

// A check box with its own caption and undo text. Its row label may be shared with neighbours, as
// the frame sides do.
ItemProperty check(const char *name, const QString &row, const QString &caption,
                   const QString &undo)
{
    return {name, PropertyWidget::Check, row, undo, caption, {}, {}, true, {}, {}, -1};
}

// The order matches the alignment combos' entries, so a combo index selects a flag directly.
constexpr Qt::Alignment kHorizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
constexpr Qt::Alignment kVertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};

// Maps an alignment to an index in kHorizontal. AlignHCenter is tested before AlignRight, and an
// alignment with neither flag counts as left. Example: AlignRight | AlignVCenter gives 2.
int horizontalIndex(Qt::Alignment a)
{
    return a & Qt::AlignHCenter ? 1 : a & Qt::AlignRight ? 2 : 0;
}

// An alignment with neither AlignTop nor AlignBottom counts as centred (1). Example: AlignLeft
// alone gives 1.
int verticalIndex(Qt::Alignment a)
{
    return a & Qt::AlignTop ? 0 : a & Qt::AlignBottom ? 2 : 1;
}

// A side of the item's box; typed values are set together through the model's box.
ItemProperty boxEdge(const char *name, const QString &row, int edge)
{
    // Shown for every item kind. There is no setter, so makePropertyWidget's commit goes to
    // applyGeometry, which reads all four edge spins and sets the box in one step.
    ItemProperty p =
            property(name, PropertyWidget::Spin, row)
                    .forEveryItem()
                    .read([edge](const ReportItem &it) {
                        const QRectF box = ReportDesignModel::itemBox(it);
                        const double edges[] = {box.x(), box.y(), box.width(), box.height()};
                        return QVariant(edges[edge]);
                    });
    p.boxEdge = edge;
    return p;
}

// All four frame sides share one row label and one undo text, so they sit on one line of the form.
ItemProperty frameSide(const char *name, const QString &caption, int side)
{
    return check(name, QStringLiteral("边框"), caption, QStringLiteral("边框"))
            .read([side](const ReportItem &it) { return QVariant(bool(it.frame & side)); })
            .write([side](ReportItem &it, const QVariant &v) {
                // Sets or clears only this side's bit and keeps the other sides.
                it.frame = v.toBool() ? (it.frame | side) : (it.frame & ~side);
            });
}

using Item = const ReportItem &;
using Value = const QVariant &;

// The text, its box and its font.
QList<ItemProperty> textAndFontProperties()
{
    using W = PropertyWidget;
    // The position pair and the size pair each share a row, and the three style checks share one
    // row, so each group shows on a single form line.
    return {
            property("edtText", W::Line, QStringLiteral("文字"))
                    .read([](Item it) { return QVariant(it.text); })
                    .write([](ReportItem &it, Value v) { it.text = v.toString(); }),
            boxEdge("spnX", QStringLiteral("左, 上"), 0),
            boxEdge("spnY", QStringLiteral("左, 上"), 1),
            boxEdge("spnWidth", QStringLiteral("宽, 高"), 2),
            boxEdge("spnHeight", QStringLiteral("宽, 高"), 3),
            property("cmbFontFamily", W::EditableCombo, QStringLiteral("字体"))
                    .offering({QStringLiteral("宋体"), QStringLiteral("黑体"),
                               QStringLiteral("楷体"), QStringLiteral("仿宋"),
                               QStringLiteral("Arial"), QStringLiteral("Times New Roman")})
                    .read([](Item it) { return QVariant(it.font.family); })
                    .write([](ReportItem &it, Value v) {
                        // A cleared name leaves the font as it is.
                        if (!v.toString().isEmpty())
                            it.font.family = v.toString();
                    }),
            property("spnFontSize", W::Spin, QStringLiteral("字号"))
                    .ranging({4, 72, 1, 0.5, false})
                    .read([](Item it) { return QVariant(it.font.size); })
                    .write([](ReportItem &it, Value v) { it.font.size = v.toDouble(); }),
            check("chkBold", QStringLiteral("字形"), QStringLiteral("粗体"), QStringLiteral("粗体"))
                    .read([](Item it) { return QVariant(it.font.bold); })
                    .write([](ReportItem &it, Value v) { it.font.bold = v.toBool(); }),
            check("chkItalic", QStringLiteral("字形"), QStringLiteral("斜体"),
                  QStringLiteral("斜体"))
                    .read([](Item it) { return QVariant(it.font.italic); })
                    .write([](ReportItem &it, Value v) { it.font.italic = v.toBool(); }),
            check("chkUnderline", QStringLiteral("字形"), QStringLiteral("下划线"),
                  QStringLiteral("下划线"))
                    .read([](Item it) { return QVariant(it.font.underline); })
                    .write([](ReportItem &it, Value v) { it.font.underline = v.toBool(); }),
    };
}

// Alignment, frame, pen, wrapping and number format.
QList<ItemProperty> layoutProperties()
{
    using W = PropertyWidget;
    return {
            property("cmbAlign", W::Combo, QStringLiteral("对齐"))
                    .offering({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")})
                    .read([](Item it) { return QVariant(horizontalIndex(it.align)); })
                    .write([](ReportItem &it, Value v) {
                        // Replaces only the horizontal part and keeps the current vertical one.
                        // qBound turns an index outside 0..2, such as -1 from an empty combo, into
                        // a valid one.
                        it.align = kHorizontal[qBound(0, v.toInt(), 2)] |
                                   kVertical[verticalIndex(it.align)];
                    }),
            property("cmbVAlign", W::Combo, QStringLiteral("对齐"))
                    .offering({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")})
                    .read([](Item it) { return QVariant(verticalIndex(it.align)); })
                    .write([](ReportItem &it, Value v) {
                        it.align = kHorizontal[horizontalIndex(it.align)] |
                                   kVertical[qBound(0, v.toInt(), 2)];
                    }),
            frameSide("chkFrameLeft", QStringLiteral("左"), FrameLeft),
            frameSide("chkFrameTop", QStringLiteral("上"), FrameTop),
            frameSide("chkFrameRight", QStringLiteral("右"), FrameRight),
            frameSide("chkFrameBottom", QStringLiteral("下"), FrameBottom),
            property("spnLineWidth", W::Spin, QStringLiteral("线宽"))
                    .forEveryItem()
                    .ranging({0, 5, 2, 0.1, true})
                    .read([](Item it) { return QVariant(it.lineWidth); })
                    .write([](ReportItem &it, Value v) { it.lineWidth = v.toDouble(); }),
            check("chkWordWrap", QString(), QStringLiteral("自动换行"), QStringLiteral("自动换行"))
                    .read([](Item it) { return QVariant(it.wordWrap); })
                    .write([](ReportItem &it, Value v) { it.wordWrap = v.toBool(); }),
            property("cmbFormat", W::EditableCombo, QStringLiteral("数字格式"))
                    .offering({QString(), QStringLiteral("[numformat]"), QStringLiteral("0"),
                               QStringLiteral("0.00"), QStringLiteral("0.##"),
                               QStringLiteral("#,##0.00")})
                    .read([](Item it) { return QVariant(it.format); })
                    .write([](ReportItem &it, Value v) { it.format = v.toString(); }),
    };
}

// The object group of the property panel, top to bottom.
const QList<ItemProperty> &itemProperties()
{
    // Built once, on first use. The index of a property here is also the index of its widget in
    // m_itemWidgets, and commit, applyGeometry and refreshProperties all rely on that.
    static const QList<ItemProperty> properties = textAndFontProperties() + layoutProperties();
    return properties;
}

// The static_casts rely on w having been made by makePropertyWidget for the same kind. An editable
// combo's text is trimmed, so a name made only of spaces reads as empty.
QVariant widgetValue(const QWidget *w, PropertyWidget kind)
{
    switch (kind) {
    case PropertyWidget::Line:
        return static_cast<const QLineEdit *>(w)->text();
    case PropertyWidget::EditableCombo:
        return static_cast<const QComboBox *>(w)->currentText().trimmed();
    case PropertyWidget::Combo:
        return static_cast<const QComboBox *>(w)->currentIndex();
    case PropertyWidget::Spin:
        return static_cast<const QDoubleSpinBox *>(w)->value();
    case PropertyWidget::Check:
        return static_cast<const QCheckBox *>(w)->isChecked();
    }
    return {};
}

// Puts a value into a widget of the given kind. An editable combo shows the text even when it is
// not one of its entries.
void showValue(QWidget *w, PropertyWidget kind, const QVariant &v)
{
    switch (kind) {
    case PropertyWidget::Line:
        static_cast<QLineEdit *>(w)->setText(v.toString());
        break;
    case PropertyWidget::EditableCombo:
        static_cast<QComboBox *>(w)->setCurrentText(v.toString());
        break;
    case PropertyWidget::Combo:
        static_cast<QComboBox *>(w)->setCurrentIndex(v.toInt());
        break;
    case PropertyWidget::Spin:
        static_cast<QDoubleSpinBox *>(w)->setValue(v.toDouble());
        break;
    case PropertyWidget::Check:
        static_cast<QCheckBox *>(w)->setChecked(v.toBool());
        break;
    }
}
} // namespace

QWidget *ReportDesigner::makePropertyWidget(int index)
{
    const ItemProperty &p = itemProperties().at(index);
    // Typed texts count when finished, not at every key.
    auto commit = [this, index] {
        const ItemProperty &edited = itemProperties().at(index);
        if (!edited.set) {
            applyGeometry();
            return;
        }
        const QVariant v = widgetValue(m_itemWidgets.at(index), edited.widget);
        editItem(edited.undo, [&edited, v](ReportItem &it) { edited.set(it, v); });
    };
    QWidget *w = nullptr;
    switch (p.widget) {
    case PropertyWidget::Line: {
        auto *line = new QLineEdit;
        // editingFinished fires on Enter or when focus leaves the line, so a typed text is one
        // undo step.
        connect(line, &QLineEdit::editingFinished, this, commit);
        w = line;
        break;
    }
    case PropertyWidget::EditableCombo:
    case PropertyWidget::Combo: {
        auto *combo = new QComboBox;
        combo->setEditable(p.widget == PropertyWidget::EditableCombo);
        combo->addItems(p.choices);
        if (combo->isEditable()) {
            // Picking an entry fires textActivated, and typed text fires editingFinished. Both can
            // fire for the same change; the model's edit then changes nothing, returns false and
            // adds no undo step.
            connect(combo, &QComboBox::textActivated, this, commit);
            connect(combo->lineEdit(), &QLineEdit::editingFinished, this, commit);
        } else {
            // A fixed combo commits on each index change.
            connect(combo, &QComboBox::currentIndexChanged, this, commit);
        }
        w = combo;
        break;
    }
    case PropertyWidget::Spin: {
        auto *spin = new QDoubleSpinBox;
        spin->setRange(p.spin.min, p.spin.max);
        spin->setDecimals(p.spin.decimals);
        spin->setSingleStep(p.spin.step);
        if (p.spin.millimetres)
            spin->setSuffix(QStringLiteral(" mm"));
        // Without keyboard tracking, valueChanged waits for the typed value to be finished.
        spin->setKeyboardTracking(false);
        connect(spin, &QDoubleSpinBox::valueChanged, this, commit);
        w = spin;
        break;
    }
    case PropertyWidget::Check: {
        auto *check = new QCheckBox(p.caption);
        connect(check, &QCheckBox::toggled, this, commit);
        w = check;
        break;
    }
    }
    w->setObjectName(QLatin1String(p.name));
    return w;
}

QWidget *ReportDesigner::buildPropertyPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlProperties"));
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 0, 4, 0);
    v->addWidget(buildItemGroup());
    v->addWidget(buildBandGroup());
    v->addWidget(buildPageGroup());
    v->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scrProperties"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's hinted width plus 20 px leaves room for the vertical scroll bar, since the
    // horizontal one is turned off.
    scroll->setMinimumWidth(panel->sizeHint().width() + 20);
    return scroll;
}

// The selected item's properties, one widget each, and its picture.
QGroupBox *ReportDesigner::buildItemGroup()
{
    m_itemBox = new QGroupBox(QStringLiteral("对象"));
    m_itemBox->setObjectName(QStringLiteral("grpItem"));
    auto *f = new QFormLayout(m_itemBox);
    // Labels and fields stay side by side, so the shared rows line up.
    f->setRowWrapPolicy(QFormLayout::DontWrapRows);
    const QList<ItemProperty> &properties = itemProperties();
    for (int i = 0; i < properties.size(); ++i)
        m_itemWidgets << makePropertyWidget(i);
    // Properties next to each other with one row label share a line of the form.
    for (int first = 0; first < properties.size();) {
        int end = first + 1;
        while (end < properties.size() && !properties.at(first).row.isEmpty() &&
               properties.at(end).row == properties.at(first).row)
            ++end;
        if (end - first == 1) {
            f->addRow(properties.at(first).row, m_itemWidgets.at(first));
        } else {
            auto *line = new QHBoxLayout;
            for (int i = first; i < end; ++i)
                line->addWidget(m_itemWidgets.at(i));
            f->addRow(properties.at(first).row, line);
        }
        first = end;
    }
    // refreshProperties enables this button only while an image item is selected.
    m_picture = new QPushButton(QStringLiteral("选择图片..."));
    m_picture->setObjectName(QStringLiteral("btnPicture"));
    connect(m_picture, &QPushButton::clicked, this, &ReportDesigner::addPicture);
    f->addRow(QStringLiteral("图片"), m_picture);
    return m_itemBox;
}

QGroupBox *ReportDesigner::buildBandGroup()
{
    m_bandBox = new QGroupBox(QStringLiteral("带区"));
    m_bandBox->setObjectName(QStringLiteral("grpBand"));
    auto *bf = new QFormLayout(m_bandBox);
    m_bandName = new QLabel;
    m_bandName->setObjectName(QStringLiteral("lblBandName"));
    bf->addRow(QStringLiteral("名称"), m_bandName);
    // Up to 500 mm. When no band is selected the band group is disabled, so this never edits band
    // -1 from the panel.
    m_bandHeight = millimetres(QStringLiteral("spnBandHeight"), 500);
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { m_model.setBandHeight(m_model.selectedBand(), v); });
    bf->addRow(QStringLiteral("高度"), m_bandHeight);
    m_bandVisible = new QCheckBox(QStringLiteral("打印"));
    m_bandVisible->setObjectName(QStringLiteral("chkBandVisible"));
    // Copies the template, changes the one band's flag and passes the whole template to change,
    // with the current selection, so undo brings back both the flag and the selection.
    connect(m_bandVisible, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_model.currentBand())
            return;
        ReportTemplate t = m_model.reportTemplate();
        t.bands[m_model.selectedBand()].visible = on;
        m_model.change(t, QStringLiteral("带区打印"), m_model.selectedBand(),
                       m_model.selectedItem());
    });
    bf->addRow(QString(), m_bandVisible);
    return m_bandBox;
}

// Paper, orientation and margins.
QGroupBox *ReportDesigner::buildPageGroup()
{
    auto *pageBox = new QGroupBox(QStringLiteral("页面"));
    pageBox->setObjectName(QStringLiteral("grpPage"));
    auto *pf = new QFormLayout(pageBox);
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("cmbPaper"));
    for (const Paper &p : kPapers)
        m_paper->addItem(QLatin1String(p.name));
    // The entry past the last paper, shown when the page matches no paper. Choosing it keeps the
    // current size in applyPage.
    m_paper->addItem(QStringLiteral("自定义"));
    pf->addRow(QStringLiteral("纸张"), m_paper);
    m_orientation = new QComboBox;
    m_orientation->setObjectName(QStringLiteral("cmbOrientation"));
    m_orientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    pf->addRow(QStringLiteral("方向"), m_orientation);
    // The order is left, top, right, bottom, the same as m_margin's indices. The form pairs 0 with
    // 2 (left and right) and 1 with 3 (top and bottom).
    static const char *const marginNames[] = {"spnMarginLeft", "spnMarginTop", "spnMarginRight",
                                              "spnMarginBottom"};
    for (int i = 0; i < 4; ++i) {
        m_margin[i] = millimetres(QLatin1String(marginNames[i]), 100);
        connect(m_margin[i], &QDoubleSpinBox::valueChanged, this, &ReportDesigner::applyPage);
    }
    auto *m1 = new QHBoxLayout;
    m1->addWidget(m_margin[0]);
    m1->addWidget(m_margin[2]);
    pf->addRow(QStringLiteral("左右边距"), m1);
    auto *m2 = new QHBoxLayout;
    m2->addWidget(m_margin[1]);
    m2->addWidget(m_margin[3]);
    pf->addRow(QStringLiteral("上下边距"), m2);
    // Connected only after the combos are filled: adding the first entry to an empty combo sends
    // currentIndexChanged, which would otherwise call applyPage in the middle of building.
    connect(m_paper, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyPage);
    connect(m_orientation, &QComboBox::currentIndexChanged, this, &ReportDesigner::applyPage);
    return pageBox;
}

// Loads a JSON definition. On success it clears any earlier load error and shows no status. On
// failure it keeps the error for setSaveRefusal, falls back to an empty page for dataset, shows
// the error in red and in a message box over the parent, or over the dialog when it has no parent.
// m_dataset is set first so later band additions use it.
bool ReportDesigner::openDefinition(const QByteArray &bytes, const QString &dataset)
{
    m_dataset = dataset;
    QString error;
    std::optional<ReportTemplate> t = ReportTemplate::fromJson(bytes, &error);
    if (t) {
        m_loadError.clear();
        m_model.setTemplate(*t);
        setStatus(QString(), false);
        return true;
    }
    m_loadError = error;
    m_model.setTemplate(emptyPage(dataset));
    setStatus(error, true);
    ShowMessageBox(parentWidget() ? parentWidget() : this, error, QStringLiteral("错误"),
                   MsgIcon::Error);
    return false;
}

void ReportDesigner::setTemplateName(const QString &name)
{
    m_name = name;
    refreshTitle();
}

// Rebuilds the list with the new fields and keeps the current variables.
void ReportDesigner::setDataFields(const QString &dataset, const QStringList &fields)
{
    m_dataset = dataset;
    m_fields = fields;
    setVariables(m_variables);
}

// The canvas and the list both show captions, so both are updated.
void ReportDesigner::setCaptions(const QHash<QString, QString> &captions)
{
    m_captions = captions;
    m_canvas->setCaptions(captions);
    setVariables(m_variables);
}

// A name as the list shows it: "Caption (name)", or just the name when the caption equals it. The
// caption comes from the lowercased name, or else from the canvas's text for "[name]" with the
// brackets cut off. Example: Amount with caption Total due gives "Total due (Amount)".
QString ReportDesigner::listed(const QString &name) const
{
    // The page shows the same names (ReportDesignCanvas::shownText).
    QString caption = m_captions.value(name.toLower());
    if (caption.isEmpty())
        caption = m_canvas->shownText(u'[' + name + u']').mid(1).chopped(1);
    return caption == name ? name : QStringLiteral("%1 (%2)").arg(caption, name);
}

// Clears and rebuilds the whole list. Group rows are only enabled, not selectable, and carry no
// placeholder, so addFromList ignores them.
void ReportDesigner::setVariables(const QStringList &names)
{
    m_variables = names;
    m_list->clear();
    auto group = [this](const QString &title) {
        auto *g = new QTreeWidgetItem(m_list, {title});
        g->setFlags(Qt::ItemIsEnabled);
        g->setExpanded(true);
        return g;
    };
    if (!m_fields.isEmpty()) {
        QTreeWidgetItem *g = group(QStringLiteral("数据集 %1").arg(m_dataset));
        for (const QString &field : std::as_const(m_fields)) {
            auto *it = new QTreeWidgetItem(g, {listed(field)});
            // A field's placeholder has the form [dataset."field"].
            it->setData(0, kPlaceholderRole, QStringLiteral("[%1.\"%2\"]").arg(m_dataset, field));
            it->setData(0, kKindRole, 1);
        }
        g->setExpanded(true);
    }
    QTreeWidgetItem *vars = group(QStringLiteral("变量"));
    QStringList all = names;
    // The built-in variables always follow the given names.
    all << QStringLiteral("Page#") << QStringLiteral("TotalPages") << QStringLiteral("Line#");
    for (const QString &name : std::as_const(all)) {
        auto *it = new QTreeWidgetItem(vars, {listed(name)});
        it->setData(0, kPlaceholderRole, QStringLiteral("[%1]").arg(name));
        it->setData(0, kKindRole, 2);
    }
    vars->setExpanded(true);
}

// Keeps the engine as a copy; each preview works on a fresh copy, so loading the template never
// changes the stored one.
void ReportDesigner::setLiveEngine(const TReportEngine &engine)
{
    m_live = engine;
    m_hasLive = true;
    refreshLivePreview();
}

// A non-empty reason disables both save actions, explains why in their tooltips and shows it in
// the status line, after any load error. The line is red only when there is a load error. An empty
// reason enables the actions again but leaves the status line as it is.
void ReportDesigner::setSaveRefusal(const QString &why)
{
    m_refusal = why;
    m_actSave->setEnabled(why.isEmpty());
    m_actSaveAs->setEnabled(why.isEmpty());
    m_actSave->setToolTip(why);
    m_actSaveAs->setToolTip(why);
    if (!why.isEmpty())
        setStatus(m_loadError.isEmpty() ? why : m_loadError + QLatin1Char('\n') + why,
                  !m_loadError.isEmpty());
}

// Picks the band a new item goes to: the selected band first; for a field the master data band;
// then the report title, then the page header; otherwise the first band, or -1 when there are no
// bands. Example: with nothing selected, a field added to emptyPage's template goes to band 1.
int ReportDesigner::targetBand(bool field) const
{
    const ReportTemplate &t = m_model.reportTemplate();
    if (m_model.selectedBand() >= 0)
        return m_model.selectedBand();
    if (field) {
        const int data = t.bandIndex(ReportBandType::MasterData);
        if (data >= 0)
            return data;
    }
    for (ReportBandType type : {ReportBandType::ReportTitle, ReportBandType::PageHeader})
        if (t.bandIndex(type) >= 0)
            return t.bandIndex(type);
    return t.bands.isEmpty() ? -1 : 0;
}

// Adds the row's placeholder as a text item. It does nothing for no row or for a group row.
void ReportDesigner::addFromList(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString text = item->data(0, kPlaceholderRole).toString();
    if (text.isEmpty())
        return;
    m_model.addText(targetBand(item->data(0, kKindRole).toInt() == 1), text);
}

// Works only while an image item is selected. A cancelled dialog changes nothing, and an
// unreadable file gets an error box and no edit.
void ReportDesigner::addPicture()
{
    const ReportItem *it = m_model.currentItem();
    if (!it || it->kind != ReportItem::Kind::Image)
        return;
    FileDialogRequest request;
    request.caption = QStringLiteral("选择图片");
    request.filter = QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)");
    request.objectName = QStringLiteral("PictureFileDialog");
    const QString path = AskOpenFileName(this, request).path;
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull()) {
        ShowMessageBox(this, QStringLiteral("无法读取图片 %1").arg(path), QStringLiteral("错误"),
                       MsgIcon::Error);
        return;
    }
    // Stored as PNG, whatever it came as, so every reader can draw it.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The whole PNG goes into the item in one undo step.
    editItem(QStringLiteral("图片"), [png](ReportItem &item) { item.image = png; });
}

void ReportDesigner::editItem(const QString &what, const std::function<void(ReportItem &)> &edit)
{
    m_model.editSelected(edit, what);
}

// Reads all four box spins and sets the item's box as one edit; with no item selected it does
// nothing.
void ReportDesigner::applyGeometry()
{
    if (!m_model.currentItem())
        return;
    // Typed values stand as typed: the grid is for the mouse and the arrow keys.
    const bool snap = m_model.snapToGrid();
    // Snapping is turned off just for this call and then set back as it was.
    m_model.setSnapToGrid(false);
    double edges[4] = {};
    const QList<ItemProperty> &properties = itemProperties();
    // Each edge spin fills its slot by boxEdge; the table has all four, so no slot stays at its 0
    // default.
    for (int i = 0; i < properties.size(); ++i)
        if (properties.at(i).boxEdge >= 0)
            edges[properties.at(i).boxEdge] =
                    widgetValue(m_itemWidgets.at(i), PropertyWidget::Spin).toDouble();
    m_model.setItemBox(m_model.selectedBand(), m_model.selectedItem(),
                       QRectF(edges[0], edges[1], edges[2], edges[3]));
    m_model.setSnapToGrid(snap);
}

// Starts from the current page, so choosing the custom entry, whose index is outside kPapers,
// keeps the present size and changes only orientation and margins.
void ReportDesigner::applyPage()
{
    ReportPageSetup p = m_model.reportTemplate().page;
    const int paper = m_paper->currentIndex();
    if (paper >= 0 && paper < int(std::size(kPapers))) {
        // QPageSize gives the paper in millimetres, portrait.
        const QSizeF mm = QPageSize(kPapers[paper].id).size(QPageSize::Millimeter);
        p.width = mm.width();
        p.height = mm.height();
    }
    const bool landscape = m_orientation->currentIndex() == 1;
    // Swaps when the orientation disagrees with the shape. Example: A4 at 210 by 297 with
    // landscape chosen becomes 297 by 210.
    if (landscape != (p.width > p.height))
        std::swap(p.width, p.height);
    p.marginLeft = m_margin[0]->value();
    p.marginTop = m_margin[1]->value();
    p.marginRight = m_margin[2]->value();
    p.marginBottom = m_margin[3]->value();
    // When the model refuses the page, refreshProperties puts the widgets back to the page the
    // model still holds.
    if (!m_model.setPage(p))
        refreshProperties(); // no printable area left: show the page as it is
}

void ReportDesigner::refreshProperties()
{
    // Showing the values is no edit.
    std::vector<QSignalBlocker> blockers;
    // The line edit inside an editable combo is blocked too, because commit is connected to it as
    // well.
    for (QWidget *w : std::as_const(m_itemWidgets)) {
        blockers.emplace_back(w);
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            blockers.emplace_back(combo->lineEdit());
    }
    // The band and page widgets are blocked as well; each blocker unblocks its object when the
    // vector goes out of scope at the end.
    for (QObject *o :
         std::initializer_list<QObject *>{m_bandHeight, m_bandVisible, m_paper, m_orientation,
                                          m_margin[0], m_margin[1], m_margin[2], m_margin[3]})
        blockers.emplace_back(o);

    const ReportItem *it = m_model.currentItem();
    // With no item the whole object group is disabled.
    m_itemBox->setEnabled(it != nullptr);
    const bool isText = it && it->kind == ReportItem::Kind::Text;
    const QList<ItemProperty> &properties = itemProperties();
    for (int i = 0; i < properties.size(); ++i) {
        const ItemProperty &p = properties.at(i);
        // Text-only properties are enabled only for text items; the others follow the group.
        if (p.textOnly)
            m_itemWidgets.at(i)->setEnabled(isText);
        if (it)
            showValue(m_itemWidgets.at(i), p.widget, p.get(*it));
        else if (p.widget == PropertyWidget::Line)
            static_cast<QLineEdit *>(m_itemWidgets.at(i))->clear();
    }
    m_picture->setEnabled(it && it->kind == ReportItem::Kind::Image);
    const ReportBand *band = m_model.currentBand();
    m_bandBox->setEnabled(band != nullptr);
    m_bandName->setText(band ? band->name : QString());
    m_bandHeight->setValue(band ? band->height : 0);
    m_bandVisible->setChecked(band ? band->visible : false);

    const ReportPageSetup &p = m_model.reportTemplate().page;
    // Starts at the custom entry. A paper matches within 0.5 mm in either orientation, and the
    // last match wins. Example: 297 by 210 matches A4.
    int paper = int(std::size(kPapers));
    for (int i = 0; i < int(std::size(kPapers)); ++i) {
        const QSizeF mm = QPageSize(kPapers[i].id).size(QPageSize::Millimeter);
        if ((qAbs(mm.width() - p.width) < 0.5 && qAbs(mm.height() - p.height) < 0.5) ||
            (qAbs(mm.width() - p.height) < 0.5 && qAbs(mm.height() - p.width) < 0.5))
            paper = i;
    }
    m_paper->setCurrentIndex(paper);
    // The orientation comes from the page's shape, so a square page shows as portrait.
    m_orientation->setCurrentIndex(p.width > p.height ? 1 : 0);
    m_margin[0]->setValue(p.marginLeft);
    m_margin[1]->setValue(p.marginTop);
    m_margin[2]->setValue(p.marginRight);
    m_margin[3]->setValue(p.marginBottom);
}

// Renders the first page of the current template with a copy of the live engine. A failed prepare
// clears the image and shows the engine's error text in place of a picture. Without an engine it
// shows a note.
void ReportDesigner::refreshLivePreview()
{
    if (!m_hasLive) {
        m_livePreview->setText(QStringLiteral("没有可预览的数据"));
        return;
    }
    TReportEngine engine = m_live;
    engine.loadTemplate(m_model.reportTemplate());
    if (engine.hasBand(QStringLiteral("MasterData")))
        engine.setBandLinesPerPage(QStringLiteral("MasterData"), 0);
    if (!engine.prepare()) {
        m_liveImage = QImage();
        m_liveError = engine.errorText();
        m_livePreview->setPixmap(QPixmap());
        m_livePreview->setText(m_liveError);
        return;
    }
    m_liveError.clear();
    m_liveImage = engine.renderPage(0, 96);
    showLivePreview();
}

// Fits the page image inside the label minus 4 px, keeping the aspect ratio and using at least 40
// by 40 px. It is called again on every resize of the label.
void ReportDesigner::showLivePreview()
{
    if (m_liveImage.isNull())
        return;
    // The whole page, as large as the panel allows.
    const QSize room = m_livePreview->contentsRect().size() - QSize(4, 4);
    m_livePreview->setPixmap(QPixmap::fromImage(m_liveImage.scaled(
            room.expandedTo(QSize(40, 40)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Zoom is in pixels per millimetre. 96 / 25.4, about 3.78, is 100% at 96 pixels per inch. The
// gutter is the canvas width beyond the page at the current zoom, so the fit modes leave room for
// it. Example: viewport 840 px, gutter 40 px, page 210 mm gives a page-width zoom of 800 / 210,
// about 3.81. Whole page takes the smaller of the width and height fits.
void ReportDesigner::applyZoom()
{
    const QSizeF page(m_model.reportTemplate().page.width, m_model.reportTemplate().page.height);
    const QSize room = m_canvasArea->viewport()->size();
    const double gutter = m_canvas->sizeHint().width() - page.width() * m_canvas->zoom();
    double zoom = 96 / 25.4;
    switch (m_zoom->currentIndex()) {
    case 0:
        zoom = qMin((room.width() - gutter) / page.width(),
                    (room.height() -
                     (m_canvas->sizeHint().height() - page.height() * m_canvas->zoom())) /
                            page.height());
        break;
    case 1:
        zoom = (room.width() - gutter) / page.width();
        break;
    case 3:
        zoom *= 1.5;
        break;
    case 4:
        zoom *= 2;
        break;
    default:
        break;
    }
    // Kept at 1 pixel per millimetre or more, so a tiny viewport never gives a zero or negative
    // zoom.
    m_canvas->setZoom(qMax(1.0, zoom));
}

// Handles resizes of the two watched widgets and always passes the event on.
bool ReportDesigner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_livePreview)
            showLivePreview();
        else if (watched == m_canvasArea->viewport() && m_zoom->currentIndex() <= 1)
            applyZoom();
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::refreshTitle()
{
    QString title = QStringLiteral("报表设计 - %1")
                            .arg(m_name.isEmpty() ? QStringLiteral("(未命名)") : m_name);
    if (!m_model.undoStack()->isClean())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// Hides the line when the text is empty; a fault shows in red.
void ReportDesigner::setStatus(const QString &text, bool fault)
{
    m_status->setText(text);
    m_status->setStyleSheet(fault ? QStringLiteral("color: #c00000;") : QString());
    m_status->setVisible(!text.isEmpty());
}

// Saves under name through the save handler. A refusal or a missing or failing handler returns
// false and changes nothing. On success it remembers the name, adds it to the known names once
// (ignoring case), marks the undo stack clean and reports in the status line.
bool ReportDesigner::store(const QString &name)
{
    if (!m_refusal.isEmpty()) {
        ShowMessageBox(this, m_refusal, QStringLiteral("提示"), MsgIcon::Information);
        return false;
    }
    if (!m_saveHandler || !m_saveHandler(name, definition()))
        return false;
    m_name = name;
    if (!m_existing.contains(name, Qt::CaseInsensitive))
        m_existing << name;
    m_saved = true;
    m_model.undoStack()->setClean();
    setStatus(QStringLiteral("报表模板 %1 已保存。").arg(name), false);
    refreshTitle();
    return true;
}

// With no name yet, it asks for one through saveAs.
bool ReportDesigner::save()
{
    if (m_name.trimmed().isEmpty())
        return saveAs();
    return store(m_name);
}

// Asks for a name, prefilled with the current one and trimmed. A cancelled or empty name returns
// false. Replacing asks first only when the name differs from the current one, ignoring case, and
// already exists.
bool ReportDesigner::saveAs()
{
    if (!m_refusal.isEmpty()) {
        ShowMessageBox(this, m_refusal, QStringLiteral("提示"), MsgIcon::Information);
        return false;
    }
    QString name;
    if (!FlatInputBox(QStringLiteral("另存为"), QStringLiteral("报表模板名称："), m_name, name))
        return false;
    name = name.trimmed();
    if (name.isEmpty())
        return false;
    if (name.compare(m_name, Qt::CaseInsensitive) != 0 &&
        m_existing.contains(name, Qt::CaseInsensitive) &&
        ShowMessageBox(this, QStringLiteral("报表模板 %1 已经存在，是否替换？").arg(name),
                       QStringLiteral("提问"), MsgIcon::Question, mbYes | mbNo) != ModalResult::Yes)
        return false;
    return store(name);
}

// Every close, accept or reject comes here. It asks only when saving is possible and there are
// unsaved changes. Cancel, or a Yes whose save fails, keeps the dialog open; No closes it and
// drops the changes.
void ReportDesigner::done(int result)
{
    if (m_refusal.isEmpty() && m_saveHandler && !m_model.undoStack()->isClean()) {
        const int answer =
                ShowMessageBox(this, QStringLiteral("报表模板已修改，是否保存？"),
                               QStringLiteral("提问"), MsgIcon::Question, mbYes | mbNo | mbCancel);
        if (answer == ModalResult::Cancel || (answer == ModalResult::Yes && !save()))
            return;
    }
    QDialog::done(result);
}
