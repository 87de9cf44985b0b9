// The pop-up list of the lookups, driven with real key and mouse events: no match, one
// final match, several rows (Enter, Escape, double click, focus loss, Enter without a
// selection), drill-down through the goods tree, placement inside the panel, the stock
// column, and typed quotes, percent signs and Chinese in every mode and dialect.

#include "LookupFixture.h"
#include "ScriptedPrompter.h"

#include "ColorRef.h"
#include "UnitDreamClass.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <stdexcept>

namespace {

// What the entry grid passes: the grid as both focus controls, white, default size.
struct Screen
{
    // Builds an 800x400 window with a panel filling it, a 5x13 grid over its top 300 pixels and a
    // line edit below the grid. It shows the window and waits until the window is active, so that
    // focus changes and key clicks reach the widgets. The last step puts focus on the grid, which
    // every case treats as the place focus returns to after a lookup.
    Screen()
    {
        window.resize(800, 400);
        panel = new QWidget(&window);
        panel->setObjectName(QStringLiteral("PnlInput"));
        panel->setGeometry(0, 0, 800, 400);
        grid = new QTableWidget(5, 13, panel);
        grid->setGeometry(0, 0, 800, 300);
        other = new QLineEdit(panel);
        other->setGeometry(0, 350, 200, 20);
        window.show();
        // A failed wait only warns, so a window that never activates shows up later as failed
        // focus checks, not here.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        grid->setFocus();
    }
    // The window owns panel, grid and line edit through Qt's parent chain, so destroying a Screen
    // destroys all of them, and any list parented to the panel with them; listSurvivesItsPanel
    // relies on this.
    QWidget window;
    QWidget *panel = nullptr;
    QTableWidget *grid = nullptr;
    QLineEdit *other = nullptr;
};

// Reads column 0 of each row in display order, so comparing the result checks both which rows are
// listed and their order; an empty list gives an empty QStringList.
QStringList captions(DreamListView *lv)
{
    QStringList out;
    for (int i = 0; i < lv->rowCount(); ++i)
        out << lv->row(i)->text(0);
    return out;
}

/// Passes every call on to the reference host's coordinator, counting the stock statements,
/// and breaks OpenRecordsets the way a host may: it lacks the call, throws, answers garbage,
/// refuses it whole, or one statement in it fails.
class Relay final : public ICoorDisp
{
public:
    // None forwards the batch untouched; Lacks answers false without calling the host; Throws
    // raises std::runtime_error; NotAList, TooFew and NumberForPacket let the host answer and then
    // damage args[1]; Refuses writes one message into args[1] and answers false; OneFails rewrites
    // one statement before forwarding.
    enum Fault { None, Lacks, Throws, NotAList, TooFew, NumberForPacket, Refuses, OneFails };

    Relay(ICoorDisp *host, Fault fault, const QString &failingCode)
        : m_host(host)
        , m_fault(fault)
        , m_failingCode(failingCode)
    {
    }
    void addRef() override {}
    void release() override {}
    // Every dispatch id except OpenRecordsets goes straight to the host, after OpenDataPacket
    // calls carrying a stock statement have been counted. batches is raised before the fault is
    // applied, so even Lacks and Throws count as one batch; that is why stockColumnInOneCall
    // expects exactly one batch in every row.
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // QList::value gives a null QVariant when args is empty, so an argument-less call reads as
        // an empty string and is not counted.
        if (dispId == DispId::OpenDataPacket && isStock(args.value(0).toString()))
            ++stockAlone;
        if (dispId != DispId::OpenRecordsets)
            return m_host->invoke(dispId, args);
        ++batches;
        switch (m_fault) {
        case Lacks:
            // Nothing is written to args here, so the answer slot stays exactly as the caller
            // passed it.
            return false;
        case Throws:
            throw std::runtime_error("no such method");
        case Refuses:
            // Assigning args[1] needs at least two arguments in the call; the batch call is
            // expected to carry the statements in slot 0 and an answer slot in slot 1.
            args[1] = QVariantList{QStringLiteral("数据库没有打开")};
            return false;
        case OneFails: {
            // The failing goods item's statement names a table that does not exist.
            QVariantList statements = args.at(0).toList();
            // A statement belongs to the failing item when it holds its code in single quotes,
            // e.g. '010101'. Swapping the table suffix makes only that statement fail at the host
            // while the others still run.
            for (QVariant &sql : statements) {
                if (sql.toString().contains(QLatin1Char('\'') + m_failingCode + QLatin1Char('\'')))
                    sql = sql.toString().replace(QStringLiteral("_ckslyhj"),
                                                 QStringLiteral("_nothing"));
            }
            // The rewritten copy must be written back into args[0], since statements is a copy
            // taken from the QVariant.
            args[0] = statements;
            return m_host->invoke(dispId, args);
        }
        default:
            break;
        }
        // For None, NotAList, TooFew and NumberForPacket the host runs the real batch first; only
        // its answers are altered afterwards, while the host's return value is passed back
        // unchanged.
        const QVariant answer = m_host->invoke(dispId, args);
        QVariantList answers = args.at(1).toList();
        if (m_fault == NotAList)
            args[1] = answers.value(0);
        if (m_fault == TooFew)
            args[1] = answers.mid(1);
        if (m_fault == NumberForPacket) {
            // Indexing answers[1] needs at least two answers; the three-row lookups in the stock
            // cases supply three.
            answers[1] = 42;
            args[1] = answers;
        }
        return answer;
    }

    // A stock statement is recognised by the same table suffix that the OneFails rewrite replaces.
    static bool isStock(const QString &sql) { return sql.contains(QLatin1String("_ckslyhj")); }

    int batches = 0;    ///< OpenRecordsets calls
    int stockAlone = 0; ///< stock statements asked one at a time

private:
    // Not owned: addRef and release do nothing, so the test itself must keep the host and this
    // relay alive while the engine uses them.
    ICoorDisp *m_host;
    Fault m_fault;
    QString m_failingCode;
};

} // namespace

class TestLookupList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One fixture serves every case, so a case that changes its data restores it right after the
    // lookup, as the stock cases do, or builds its own fixture, as refusals does.
    void initTestCase() { m_fixture = std::make_unique<LookupFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }
    // Each case gets a fresh prompter, screen and engine, the engine on the shared fixture's
    // coordinator and owned by the window, so focus, Level and the list never carry over from an
    // earlier case.
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompter>();
        m_screen = std::make_unique<Screen>();
        m_engine = std::make_unique<TDreamClass>(m_fixture->coordinator(), &m_screen->window);
    }
    // The engine goes first because it may call the relay until it is destroyed, then the relay,
    // then the screen. The prompter's texts are read before it is reset; cases that expect a
    // message create and check their own ScriptedPrompter.
    void cleanup()
    {
        m_engine.reset();
        m_relay.reset();
        m_screen.reset();
        // Nothing may have been reported beyond what a case asked for itself.
        const QStringList shown = m_prompts->texts();
        m_prompts.reset();
        // Any message shown through the shared prompter fails the case here, after the case body
        // has finished.
        QCOMPARE(shown, QStringList());
    }

    void noMatchShowsNothing_data();
    void noMatchShowsNothing();
    void oneFinalMatchCompletesWithoutList_data();
    void oneFinalMatchCompletesWithoutList();
    void severalRows_data();
    void severalRows();
    void enterWithoutSelectionWritesNothing();
    void drillDownToNextLevelAndSingleGoods();
    void drillDownThroughSingleClassRow();
    void drillDownToEmptyLevelKeepsListOpen();
    void escapeAfterDrillDownStartsOverAtLevelZero();
    void placement_data();
    void placement();
    void stockColumnOrdersHighestFirst();
    void stockColumnPlacesClassRowsAndNegativeStocks();
    void stockColumnInOneCall_data();
    void stockColumnInOneCall();
    void fullAssociationShowsNoList_data();
    void fullAssociationShowsNoList();
    void emptySearchText_data();
    void emptySearchText();
    void refusals_data();
    void refusals();
    void reasons_data();
    void reasons();
    void typedTextInEveryModeAndDialect_data();
    void typedTextInEveryModeAndDialect();
    void waitForListEndsWhenListHides();
    void waitForListEndsWhenEngineGoes();
    void listSurvivesItsPanel();

private:
    // Opens a goods lookup at (10,40) in the panel with height and width 0, which the placement
    // case shows gives the default size; the grid serves as both focus controls, and the chosen
    // goods is written into result.
    void goods(int mode, const QString &text, TGoodsInfo &result, const QString &extra = QString())
    {
        m_engine->ShowGoodsList(mode, m_screen->panel, 10, 40, 0, 0, ColorRef::White, result, text,
                                m_screen->grid, m_screen->grid, QString(), extra, false);
    }
    // Can be null once the list widget has been destroyed, as listSurvivesItsPanel checks.
    DreamListView *list() const { return m_engine->ListView.data(); }
    // Sends a press and release to the list widget itself, so a list must be shown.
    void key(int k) { QTest::keyClick(list(), Qt::Key(k)); }

    std::unique_ptr<LookupFixture> m_fixture;
    std::unique_ptr<ScriptedPrompter> m_prompts;
    std::unique_ptr<Screen> m_screen;
    std::unique_ptr<TDreamClass> m_engine;
    std::unique_ptr<Relay> m_relay; ///< outlives m_engine where a case uses one
};

// One text per mode that matches no goods row.
void TestLookupList::noMatchShowsNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::newRow("code") << 0 << QStringLiteral("77");
    QTest::newRow("name") << 1 << QStringLiteral("不存在");
    QTest::newRow("article") << 2 << QStringLiteral("ZZ");
    QTest::newRow("barcode") << 3 << QStringLiteral("123");
}

void TestLookupList::noMatchShowsNothing()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    // The result starts non-empty so the case can see that a lookup with no match clears it rather
    // than leaving it alone.
    TGoodsInfo g;
    g.Code = QStringLiteral("old");
    goods(mode, text, g);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QString());
    QCOMPARE(m_engine->Level, 0);
    // The kind recorded for a goods lookup reads "goodscw", even when nothing is listed.
    QCOMPARE(m_engine->Kind, QStringLiteral("goodscw"));
}

// Each row gives the text typed, the code expected in the result and the barcode written with it.
void TestLookupList::oneFinalMatchCompletesWithoutList_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("barcode");
    QTest::newRow("code prefix of a leaf") << 0 << QStringLiteral("010102")
                                           << QStringLiteral("010102") << QStringLiteral("6901002");
    QTest::newRow("name fragment")
            << 1 << QStringLiteral("可") << QStringLiteral("010101") << QStringLiteral("6901001");
    // Taken although KL-0011 also begins with it.
    QTest::newRow("exact article number") << 2 << QStringLiteral("KL-001")
                                          << QStringLiteral("010101") << QStringLiteral("6901001");
    // The barcode written is the largest base pack's, not the one typed.
    QTest::newRow("barcode prefix")
            << 3 << QStringLiteral("6903") << QStringLiteral("020101") << QStringLiteral("6903001");
}

void TestLookupList::oneFinalMatchCompletesWithoutList()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, barcode);
    // Focus is moved away first, so the final check proves the lookup itself returned focus to the
    // grid passed as focus control.
    m_screen->other->setFocus();
    TGoodsInfo g;
    goods(mode, text, g);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, code);
    QCOMPARE(g.Barcode, barcode);
    QCOMPARE(m_engine->Level, 0);
    QVERIFY(m_screen->grid->hasFocus());
}

// Each action is a space-separated sequence of steps; an empty chosen code means nothing may be
// written.
void TestLookupList::severalRows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("Enter on row 0") << QStringLiteral("enter") << QStringLiteral("010101");
    QTest::newRow("Down, Enter") << QStringLiteral("down enter") << QStringLiteral("010102");
    QTest::newRow("Space does nothing of its own")
            << QStringLiteral("space enter") << QStringLiteral("010101");
    QTest::newRow("double click row 1") << QStringLiteral("dclick") << QStringLiteral("010102");
    QTest::newRow("Escape") << QStringLiteral("escape") << QString();
    QTest::newRow("focus loss") << QStringLiteral("leave") << QString();
}

// "KL" in article mode matches two goods, 010101 and 010102, so a list opens with focus and with
// row 0 already selected.
void TestLookupList::severalRows()
{
    QFETCH(QString, action);
    QFETCH(QString, chosen);
    TGoodsInfo g;
    goods(2, QStringLiteral("KL"), g);
    QVERIFY(m_engine->ListShown());
    QVERIFY(list()->hasFocus());
    QCOMPARE(captions(list()), (QStringList{QStringLiteral("010101"), QStringLiteral("010102")}));
    QCOMPARE(list()->columnCount(), 6);
    QCOMPARE(list()->row(0)->text(1), QStringLiteral("KL-001"));
    QCOMPARE(list()->row(0)->text(4), QStringLiteral("3.50"));
    QCOMPARE(list()->row(0)->text(5), QStringLiteral("可口可乐公司"));
    QCOMPARE(list()->selectedRow(), list()->row(0));

    // Steps run in order; e.g. "down enter" moves the selection from row 0 to row 1 and confirms
    // it, giving 010102.
    for (const QString &step : action.split(QLatin1Char(' '))) {
        if (step == QLatin1String("enter"))
            key(Qt::Key_Return);
        else if (step == QLatin1String("down"))
            key(Qt::Key_Down);
        else if (step == QLatin1String("space"))
            key(Qt::Key_Space);
        else if (step == QLatin1String("escape"))
            key(Qt::Key_Escape);
        else if (step == QLatin1String("leave"))
            m_screen->other->setFocus();
        else if (step == QLatin1String("dclick"))
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                               list()->visualItemRect(list()->row(1)).center());
    }
    // Every outcome closes the list, returns Level to 0 and leaves SelectionDone false.
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, chosen);
    QCOMPARE(m_engine->Level, 0);
    QCOMPARE(m_engine->SelectionDone, false);
    // After focus loss the focus was sent to the line edit on purpose, so only the other actions
    // expect it back on the grid.
    if (action != QLatin1String("leave"))
        QVERIFY(m_screen->grid->hasFocus());
    // The name is checked only when a row was chosen; it must match the chosen code's row.
    if (!chosen.isEmpty())
        QCOMPARE(g.Name, chosen == QLatin1String("010101") ? QStringLiteral("可乐")
                                                           : QStringLiteral("雪碧"));
}

void TestLookupList::enterWithoutSelectionWritesNothing()
{
    TGoodsInfo g;
    goods(2, QStringLiteral("KL"), g);
    // The list opens with row 0 selected, so the selection has to be cleared before Enter.
    QVERIFY(m_engine->ListShown());
    // Ctrl+click on the selected row clears the selection, as a mouse user would.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list()->visualItemRect(list()->row(0)).center());
    // Enter with no selected row must close the list, write nothing and still return focus to the
    // grid.
    QCOMPARE(list()->selectedRow(), nullptr);
    key(Qt::Key_Return);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QString());
    QVERIFY(m_screen->grid->hasFocus());
}

// Code "0" at level 0 lists the three top classes and sets Level to 1; Enter on class 01 replaces
// the rows with its children, Level becomes 2 and SearchText the class code. Enter on 0102, which
// holds one goods item, completes it at once and resets Level to 0.
void TestLookupList::drillDownToNextLevelAndSingleGoods()
{
    TGoodsInfo g;
    goods(0, QStringLiteral("0"), g);
    QVERIFY(m_engine->ListShown());
    QCOMPARE(m_engine->Level, 1);
    QCOMPARE(captions(list()),
             (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}));
    QCOMPARE(list()->row(0)->text(3), QStringLiteral("0.00")); // a class row has no price

    // The result stays empty while drilling down; only a goods item is ever written into it.
    key(Qt::Key_Return); // 01 is a class: its children replace it
    QVERIFY(m_engine->ListShown());
    QVERIFY(list()->hasFocus());
    QCOMPARE(m_engine->Level, 2);
    QCOMPARE(m_engine->SearchText, QStringLiteral("01"));
    QCOMPARE(captions(list()), (QStringList{QStringLiteral("0101"), QStringLiteral("0102")}));
    QCOMPARE(list()->selectedRow(), list()->row(0));
    QCOMPARE(g.Code, QString());

    key(Qt::Key_Down);
    key(Qt::Key_Return); // 0102 holds a single goods item: completed at once
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QStringLiteral("010201"));
    QCOMPARE(g.Name, QStringLiteral("O'Brien薯片"));
    QCOMPARE(m_engine->Level, 0);
    QVERIFY(m_screen->grid->hasFocus());
}

// Class 02 holds only class 0201, and that single class row is still listed rather than drilled
// into; Enter on it completes 020101, the one goods item under it.
void TestLookupList::drillDownThroughSingleClassRow()
{
    TGoodsInfo g;
    goods(0, QStringLiteral("0"), g);
    key(Qt::Key_Down);
    key(Qt::Key_Return); // 02 holds one class row, which is listed
    QVERIFY(m_engine->ListShown());
    QCOMPARE(captions(list()), QStringList{QStringLiteral("0201")});
    key(Qt::Key_Return);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QStringLiteral("020101"));
}

// Typing 03 lists its class row alone; Enter drills into a level with no rows, yet the list stays
// open and empty until the next Enter, which finds no selection and closes it with an empty
// result.
void TestLookupList::drillDownToEmptyLevelKeepsListOpen()
{
    TGoodsInfo g;
    goods(0, QStringLiteral("03"), g); // one class row alone is listed
    QVERIFY(m_engine->ListShown());
    QCOMPARE(captions(list()), QStringList{QStringLiteral("03")});
    key(Qt::Key_Return);
    QVERIFY(m_engine->ListShown());
    QCOMPARE(list()->rowCount(), 0);
    key(Qt::Key_Return); // nothing selected: leaves the list
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QString());
}

// Escape during a drill-down resets Level to 0, so the next lookup of "0" starts again at the top
// with Level 1 and the same three rows.
void TestLookupList::escapeAfterDrillDownStartsOverAtLevelZero()
{
    TGoodsInfo g;
    goods(0, QStringLiteral("0"), g);
    key(Qt::Key_Return);
    QCOMPARE(m_engine->Level, 2);
    key(Qt::Key_Escape);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QString());
    QCOMPARE(m_engine->Level, 0);
    QVERIFY(m_screen->grid->hasFocus());

    goods(0, QStringLiteral("0"), g);
    QCOMPARE(m_engine->Level, 1);
    QCOMPARE(list()->rowCount(), 3);
}

// height and width 0 ask for the default size; pushedX and pushedY say whether the list is
// expected flush against the panel's right or bottom edge instead of at the given point.
void TestLookupList::placement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QPoint>("given");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("pushedX");
    QTest::addColumn<bool>("pushedY");
    QTest::newRow("goods under the cell")
            << "goods" << QSize(800, 400) << QPoint(10, 40) << 0 << 0 << false << false;
    QTest::newRow("goods near the right edge")
            << "goods" << QSize(800, 400) << QPoint(700, 40) << 0 << 0 << true << false;
    QTest::newRow("goods near the bottom")
            << "goods" << QSize(800, 400) << QPoint(10, 300) << 0 << 0 << false << true;
    QTest::newRow("reason near both edges")
            << "reason" << QSize(800, 400) << QPoint(780, 390) << 0 << 0 << true << true;
    // A 200x100 panel is smaller than the default list, so the list is pushed past both edges.
    QTest::newRow("list larger than the panel")
            << "goods" << QSize(200, 100) << QPoint(10, 20) << 0 << 0 << true << true;
    QTest::newRow("caller's size")
            << "reason" << QSize(800, 400) << QPoint(10, 40) << 300 << 600 << false << false;
}

// Expected width is the given width or else 94 units for goods and 40 for reasons; height is the
// given one or else 150. E.g. at (700,40) the case expects the default goods width to pass the
// 800-pixel panel, so x becomes 800 minus that width while y stays 40.
void TestLookupList::placement()
{
    QFETCH(QString, kind);
    QFETCH(QSize, panel);
    QFETCH(QPoint, given);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(bool, pushedX);
    QFETCH(bool, pushedY);
    // The list is parented to the panel, so the panel's size is the one placement is checked
    // against.
    m_screen->panel->resize(panel);
    TGoodsInfo g;
    TReasonInfo r;
    if (kind == QLatin1String("goods"))
        m_engine->ShowGoodsList(1, m_screen->panel, given.x(), given.y(), height, width,
                                ColorRef::White, g, QStringLiteral("料"), m_screen->grid,
                                m_screen->grid, QString(), QString(), false);
    else
        m_engine->ShowReasonList(0, m_screen->panel, given.x(), given.y(), height, width,
                                 ColorRef::White, r, QStringLiteral("0"), m_screen->grid,
                                 m_screen->grid);
    QVERIFY(m_engine->ListShown());
    DreamListView *lv = list();
    QCOMPARE(lv->parentWidget(), m_screen->panel);
    const int u = lv->unit();
    const int w = width ? width : (kind == QLatin1String("goods") ? 94 : 40) * u;
    const int h = height ? height : 150;
    QCOMPARE(lv->size(), QSize(w, h));
    QCOMPARE(lv->x(), pushedX ? panel.width() - w : given.x());
    QCOMPARE(lv->y(), pushedY ? panel.height() - h : given.y());
    // When the list is wider than the panel, x = panel width − w is negative: the list keeps its
    // size and starts left of the panel.
    if (panel.width() < w)
        QVERIFY(lv->x() < 0);
}

// With lxckkc set to '1' a stock column replaces column 5, the list widens to 104 units and rows
// are sorted by stock, highest first. Stocks 5, 10, 5 in code order give 010102, 010101, 010103:
// equal stocks keep code order. The setting is restored right after the lookup because the fixture
// is shared.
void TestLookupList::stockColumnOrdersHighestFirst()
{
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='1' where f_Csmc='lxckkc'"));
    TGoodsInfo g;
    goods(0, QStringLiteral("01010"), g); // stocks 5, 10, 5 in code order
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='0' where f_Csmc='lxckkc'"));
    QVERIFY(m_engine->ListShown());
    QCOMPARE(list()->columnCount(), 6);
    QCOMPARE(list()->headerItem()->text(5), QStringLiteral("库存数量"));
    QCOMPARE(list()->width(), 104 * list()->unit());
    QCOMPARE(captions(list()), (QStringList{QStringLiteral("010102"), QStringLiteral("010101"),
                                            QStringLiteral("010103")}));
    QCOMPARE(list()->row(0)->text(5), QStringLiteral("10.00"));
    QCOMPARE(list()->row(2)->text(5), QStringLiteral("5.00"));
    key(Qt::Key_Escape);

    // A month without a stock table: every stock reads 0 and the list is still built.
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='1' where f_Csmc='lxckkc';"
                                   "update tbSysMsg set f_Csz='202402' where f_Csmc='dqny'"));
    goods(0, QStringLiteral("01010"), g);
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='0' where f_Csmc='lxckkc';"
                                   "update tbSysMsg set f_Csz='202401' where f_Csmc='dqny'"));
    // With every stock reading 0 all rows tie, so they stay in code order.
    QVERIFY(m_engine->ListShown());
    QCOMPARE(captions(list()), (QStringList{QStringLiteral("010101"), QStringLiteral("010102"),
                                            QStringLiteral("010103")}));
    QCOMPARE(list()->row(1)->text(5), QStringLiteral("0.00"));
}

// A class row goes after the rows listed before it and a goods item before the first row of
// lower stock, so a class row after a negative stock stays out of stock order.
void TestLookupList::stockColumnPlacesClassRowsAndNegativeStocks()
{
    // Adds goods 0401 to 0406 with 0402 as a class row, their stock rows, and switches the stock
    // column on; all of it is removed right after the lookup. By the rule above: [0401]; class →
    // [0401,0402]; 0403 before 0401 → [0403,0401,0402]; 0404 first; 0405 before 0403; 0406 before
    // 0403, giving the expected order.
    m_fixture->exec(QStringLiteral(
            "insert into tbspda(f_spbm,f_sphh,f_spmc,f_jb,f_mj,f_xsdj,f_sccsbm,f_ggxh) values"
            "('0401','','甲',2,1,1,'',''),('0402','','乙类',2,0,0,'',''),"
            "('0403','','丙',2,1,1,'',''),('0404','','丁',2,1,1,'',''),"
            "('0405','','戊',2,1,1,'',''),('0406','','己',2,1,1,'','');"
            "insert into tb202401_ckslyhj(f_ckbm,f_spbm,f_qcsl,f_jhsl,f_xssl) values"
            "('01','0401',0,0,2),('01','0403',0,0,1),('01','0404',3,0,0),('01','0405',3,0,0);"
            "update tbSysMsg set f_Csz='1' where f_Csmc='lxckkc'"));
    TGoodsInfo g;
    goods(0, QStringLiteral("04"), g); // stocks -2, class, -1, 3, 3, 0 in code order
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='0' where f_Csmc='lxckkc';"
                                   "delete from tb202401_ckslyhj where f_spbm like '04%';"
                                   "delete from tbspda where f_spbm like '04%'"));
    QVERIFY(m_engine->ListShown());
    QStringList shown;
    for (int i = 0; i < list()->rowCount(); ++i)
        shown << list()->row(i)->text(0) + u' ' + list()->row(i)->text(5);
    // The class row shows 0.00 in the stock column.
    QCOMPARE(shown, (QStringList{"0404 3.00", "0405 3.00", "0406 0.00", "0403 -1.00", "0401 -2.00",
                                 "0402 0.00"}));
    // After sorting, the first row shown is both current and selected, so Enter would take it.
    QCOMPARE(list()->currentItem(), list()->row(0));
    QVERIFY(list()->row(0)->isSelected());
    key(Qt::Key_Escape);
}

// Every row looks up "01010", whose three goods hold stocks 5, 10, 5.
void TestLookupList::stockColumnInOneCall_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("failing");  ///< the goods item whose statement fails
    QTest::addColumn<QStringList>("rows"); ///< codes with their stock, as listed
    QTest::addColumn<int>("alone");        ///< stock statements asked one at a time

    const QStringList right{QStringLiteral("010102 10.00"), QStringLiteral("010101 5.00"),
                            QStringLiteral("010103 5.00")};
    // Without a fault, every dialect answers the whole batch at once, so no stock statement is
    // sent row by row.
    for (const char *dialect : {"SQLSERVER", "DB2", "ORACLE"})
        QTest::addRow("one call, %s", dialect) << dialect << int(Relay::None) << "" << right << 0;
    // A host without the call, or one whose answer cannot be used: one statement per row.
    QTest::newRow("host lacks the call") << "SQLSERVER" << int(Relay::Lacks) << "" << right << 3;
    QTest::newRow("host throws") << "SQLSERVER" << int(Relay::Throws) << "" << right << 3;
    QTest::newRow("answer not a list") << "SQLSERVER" << int(Relay::NotAList) << "" << right << 3;
    QTest::newRow("an answer short") << "SQLSERVER" << int(Relay::TooFew) << "" << right << 3;
    QTest::newRow("a number for a packet")
            << "SQLSERVER" << int(Relay::NumberForPacket) << "" << right << 3;
    // The call refused whole: every stock reads 0, in the query's order, asked no further.
    QTest::newRow("call refused") << "SQLSERVER" << int(Relay::Refuses) << ""
                                  << QStringList{QStringLiteral("010101 0.00"),
                                                 QStringLiteral("010102 0.00"),
                                                 QStringLiteral("010103 0.00")}
                                  << 0;
    // One statement fails: its row alone reads 0; those after it still answer.
    QTest::newRow("first statement fails")
            << "SQLSERVER" << int(Relay::OneFails) << "010101"
            << QStringList{QStringLiteral("010102 10.00"), QStringLiteral("010103 5.00"),
                           QStringLiteral("010101 0.00")}
            << 0;
    QTest::newRow("middle statement fails")
            << "ORACLE" << int(Relay::OneFails) << "010102"
            << QStringList{QStringLiteral("010101 5.00"), QStringLiteral("010103 5.00"),
                           QStringLiteral("010102 0.00")}
            << 0;
}

// The stock column asks for every row's stock in one call, and shows what asking row by row
// showed, whatever the host makes of that call.
void TestLookupList::stockColumnInOneCall()
{
    QFETCH(QString, dialect);
    QFETCH(int, fault);
    QFETCH(QString, failing);
    QFETCH(QStringList, rows);
    QFETCH(int, alone);
    m_engine.reset();
    m_relay =
            std::make_unique<Relay>(m_fixture->coordinator(dialect), Relay::Fault(fault), failing);
    m_engine = std::make_unique<TDreamClass>(m_relay.get(), &m_screen->window);

    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='1' where f_Csmc='lxckkc'"));
    TGoodsInfo g;
    goods(0, QStringLiteral("01010"), g);
    m_fixture->exec(QStringLiteral("update tbSysMsg set f_Csz='0' where f_Csmc='lxckkc'"));
    QVERIFY(m_engine->ListShown());
    QStringList shown;
    for (int i = 0; i < list()->rowCount(); ++i)
        shown << list()->row(i)->text(0) + u' ' + list()->row(i)->text(5);
    QCOMPARE(shown, rows);
    QCOMPARE(m_relay->batches, 1);
    QCOMPARE(m_relay->stockAlone, alone);
    key(Qt::Key_Escape);
}

// With FullAssociation set, no list ever opens: several matches or a single class row leave the
// result empty, while a single goods item is completed.
void TestLookupList::fullAssociationShowsNoList_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("several names") << 1 << QStringLiteral("料") << QString();
    QTest::newRow("one class row") << 0 << QStringLiteral("03") << QString();
    QTest::newRow("one goods item") << 1 << QStringLiteral("雪碧") << QStringLiteral("010102");
}

void TestLookupList::fullAssociationShowsNoList()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, code);
    m_engine->FullAssociation = true;
    TGoodsInfo g;
    goods(mode, text, g);
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, code);
    QCOMPARE(m_engine->Level, 0);
}

// -1 marks a mode expected to show no list; only the name mode lists, and then every goods row of
// the fixture, 11 rows.
void TestLookupList::emptySearchText_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("rows");
    QTest::newRow("code") << 0 << -1;
    QTest::newRow("name lists every goods row") << 1 << 11;
    QTest::newRow("article") << 2 << -1;
    QTest::newRow("barcode") << 3 << -1;
}

void TestLookupList::emptySearchText()
{
    QFETCH(int, mode);
    QFETCH(int, rows);
    TGoodsInfo g;
    goods(mode, QString(), g);
    QCOMPARE(m_engine->ListShown(), rows >= 0);
    if (rows >= 0)
        QCOMPARE(list()->rowCount(), rows);
    QCOMPARE(g.Code, QString());
}

// Each row gives SQL run on a private fixture before the lookup, the mode, the typed text and the
// one message expected; mode 4 lies outside modes 0 to 3.
void TestLookupList::refusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each ends with an empty result: the goods of an earlier lookup are never handed back.
    QTest::newRow("no current month") << "delete from tbSysMsg where f_Csmc='dqny'" << 1 << "可"
                                      << "没有可利用的系统当前年月！";
    QTest::newRow("unknown mode") << "" << 4 << "01"
                                  << "没有可利用的商品联想方式！";
    QTest::newRow("smallest level 0")
            << "insert into tbspda(f_spbm,f_spmc,f_jb,f_mj) values('99','零级',0,0)" << 0 << "99"
            << "按编码联想时，取最小级别是为0！";
}

// A private fixture, engine and prompter keep the setup's changes and the expected message away
// from the shared ones, which cleanup checks for silence.
void TestLookupList::refusals()
{
    QFETCH(QString, setup);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, message);
    LookupFixture fixture; // changed data stays with this case
    if (!setup.isEmpty())
        fixture.exec(setup);
    TDreamClass engine(fixture.coordinator(), &m_screen->window);
    ScriptedPrompter prompts;
    TGoodsInfo g;
    g.Code = QStringLiteral("old");
    engine.ShowGoodsList(mode, m_screen->panel, 10, 40, 0, 0, ColorRef::White, g, text,
                         m_screen->grid, m_screen->grid, QString(), QString(), false);
    QVERIFY(!engine.ListShown());
    // Exactly one message, with the error caption and icon, owned by the window passed to the
    // engine.
    QCOMPARE(prompts.texts(), QStringList{message});
    QCOMPARE(prompts.last().caption, QStringLiteral("错误"));
    QCOMPARE(prompts.last().icon, MsgIcon::Error);
    QCOMPARE(prompts.last().owner, &m_screen->window);
    QCOMPARE(g.Code, QString());
    QCOMPARE(engine.Level, 0);
}

// listed holds the codes sorted, because the rows come back in no fixed order; chosen is the code,
// mnemonic and text expected in the result, all empty for none.
void TestLookupList::reasons_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed"); // empty: no list
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("chosen"); // code, mnemonic, text
    const QStringList all{"0001", "0002", "0102", "0201"};
    QTest::newRow("several, Down Enter")
            << 0 << "0" << all << "down enter" << QStringList{"0002", "GQ", "过期"};
    QTest::newRow("empty text lists all") << 0 << "" << all << "escape" << QStringList{"", "", ""};
    // A single match, found here by a mnemonic holding a quote, completes without a list.
    QTest::newRow("one by mnemonic with a quote")
            << 1 << "O'" << QStringList{} << "" << QStringList{"0201", "O'K", "O'K原因"};
    QTest::newRow("9000 and above never offered")
            << 0 << "9" << QStringList{} << "" << QStringList{"", "", ""};
    QTest::newRow("mnemonic case as the database compares")
            << 1 << "gq" << QStringList{} << "" << QStringList{"0002", "GQ", "过期"};
}

// The result starts as "old" so each case shows whether it was overwritten or cleared; an Escape
// or no match must leave all three fields empty.
void TestLookupList::reasons()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QString, keys);
    QFETCH(QStringList, chosen);
    TReasonInfo r;
    r.Code = QStringLiteral("old");
    m_engine->ShowReasonList(mode, m_screen->panel, 300, 40, 0, 0, ColorRef::White, r, text,
                             m_screen->grid, m_screen->grid);
    QCOMPARE(m_engine->Kind, QStringLiteral("reason"));
    QCOMPARE(m_engine->ListShown(), !listed.isEmpty());
    if (!listed.isEmpty()) {
        QStringList got = captions(list());
        got.sort(); // no ordering is asked of the database
        QCOMPARE(got, listed);
        QCOMPARE(list()->width(), 40 * list()->unit());
        QCOMPARE(list()->headerItem()->text(1), QStringLiteral("助记符"));
        // Rows in query order: pick by caption.
        if (keys == QLatin1String("down enter")) {
            // Row order is not fixed, so the current row is set to 0001 by caption before Down is
            // pressed; the case expects 0002 to follow it.
            list()->setCurrentItem(list()->findItems(QStringLiteral("0001"), Qt::MatchExactly)[0]);
            key(Qt::Key_Down);
            QCOMPARE(list()->selectedRow()->text(0), QStringLiteral("0002"));
            key(Qt::Key_Return);
        } else {
            key(Qt::Key_Escape);
        }
        QVERIFY(!m_engine->ListShown());
    }
    QCOMPARE((QStringList{r.Code, r.Mnemonic, r.Text}), chosen);
    // Focus returns to the grid in every case, including those where no list opened.
    QVERIFY(m_screen->grid->hasFocus());
}

// The thirteen cases are added once per dialect, 39 rows in all; each types a quote, a percent
// sign or Chinese text into one mode.
void TestLookupList::typedTextInEveryModeAndDialect_data()
{
    QTest::addColumn<QString>("dialect");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code"); // the goods completed, or "" for none
    QTest::addColumn<int>("listed");   // rows of the list, 0 for none
    struct Case
    {
        const char *name;
        int mode;
        const char *text;
        const char *code;
        int listed;
    };
    const Case cases[] = {
            {"code quote", 0, "0'", "", 0},
            {"code percent", 0, "%", "", 3}, // % stays a wildcard: the top level
            {"code chinese", 0, "饮料", "", 0},
            {"name quote", 1, "O'Brien", "010201", 0},
            {"name quotes only", 1, "''", "", 0},
            {"name percent", 1, "50%", "020101", 0},
            {"name chinese", 1, "薯片", "010201", 0},
            {"article quote", 2, "O'B-1", "010201", 0},
            {"article percent", 2, "50%X", "020101", 0},
            {"article chinese", 2, "可乐", "", 0},
            {"barcode quote", 3, "69'", "", 0},
            {"barcode percent", 3, "%001", "", 3},
            {"barcode chinese", 3, "条码", "", 0},
    };
    for (const char *dialect : {"SQLSERVER", "DB2", "ORACLE"})
        for (const Case &c : cases)
            QTest::addRow("%s %s", c.name, dialect)
                    << QString::fromLatin1(dialect) << c.mode << QString::fromUtf8(c.text)
                    << QString::fromUtf8(c.code) << c.listed;
}

// A private engine built on the dialect's coordinator must report that dialect; any exception
// thrown by the lookup becomes a failure with its text, and no message may be shown.
void TestLookupList::typedTextInEveryModeAndDialect()
{
    QFETCH(QString, dialect);
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(int, listed);
    TDreamClass engine(m_fixture->coordinator(dialect), &m_screen->window);
    QCOMPARE(engine.DatabaseType, dialect);
    ScriptedPrompter prompts;
    TGoodsInfo g;
    // An SQL error would propagate out of the lookup.
    try {
        engine.ShowGoodsList(mode, m_screen->panel, 10, 40, 0, 0, ColorRef::White, g, text,
                             m_screen->grid, m_screen->grid, QString(), QString(), false);
    } catch (const std::exception &e) {
        QFAIL(qPrintable(errorText(e)));
    }
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(g.Code, code);
    QCOMPARE(engine.ListShown(), listed > 0);
    if (listed > 0)
        QCOMPARE(engine.ListView->rowCount(), listed);
}

// The Return is queued, so it runs only once WaitForList spins the event loop; it takes row 0,
// 010101, and hiding the list ends the wait. A second call with nothing shown must return at once,
// or the case would hang.
void TestLookupList::waitForListEndsWhenListHides()
{
    TGoodsInfo g;
    goods(2, QStringLiteral("KL"), g);
    QVERIFY(m_engine->ListShown());
    // The key arrives while the screen waits, as the user's key would.
    QMetaObject::invokeMethod(
            list(), [this] { QTest::keyClick(list(), Qt::Key_Return); }, Qt::QueuedConnection);
    m_engine->WaitForList();
    QVERIFY(!m_engine->ListShown());
    QCOMPARE(g.Code, QStringLiteral("010101"));
    m_engine->WaitForList(); // nothing shown: returns at once
}

// The queued reset destroys the engine while its own WaitForList is still running; the raw pointer
// is taken first because m_engine is emptied. The case expects the wait to return once the engine
// is gone.
void TestLookupList::waitForListEndsWhenEngineGoes()
{
    TGoodsInfo g;
    goods(2, QStringLiteral("KL"), g);
    QVERIFY(m_engine->ListShown());
    TDreamClass *engine = m_engine.get();
    QMetaObject::invokeMethod(
            m_screen->panel, [this] { m_engine.reset(); }, Qt::QueuedConnection);
    engine->WaitForList();
    QVERIFY(!m_engine);
}

// Escape closes the list, then destroying the screen destroys the panel and the list widget with
// it, leaving ListView empty; the next lookup must build a new list parented to the new panel.
void TestLookupList::listSurvivesItsPanel()
{
    TGoodsInfo g;
    goods(2, QStringLiteral("KL"), g);
    QVERIFY(m_engine->ListShown());
    key(Qt::Key_Escape);
    m_screen.reset(); // the panel takes the list with it
    QVERIFY(!m_engine->ListView);
    m_screen = std::make_unique<Screen>();
    goods(2, QStringLiteral("KL"), g);
    QVERIFY(m_engine->ListShown());
    QCOMPARE(list()->parentWidget(), m_screen->panel);
}

// QTEST_MAIN creates the application and runs the private slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLookupList)
#include "tst_lookup_list.moc"
