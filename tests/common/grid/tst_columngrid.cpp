/*
 * Qt Test suite that drives a TAdvColumnGrid, built by setUpBillGrid under a KeySink parent,
 * through real key presses, mouse clicks and screen grabs. It checks the grid's layout, editing,
 * navigation, the hooks, colours, and saving and loading column layouts through an INI file.
 * init() builds a fresh parent, grid and model tester before every test function and leaves the
 * cursor on column 0, row 1. cleanup() tears them down and deletes the INI file, so no test sees
 * another's state. Cells are addressed as (column, row): row 0 is the header and footerRow() is
 * the last grid row. footerTotalNeverCutOff calls ColumnGridFooter::fitText directly, without a
 * grid.
 */
#include "ColorRef.h"
#include "ColumnGridFooter.h"
#include "ColumnGridModel.h"
#include "CommonRoutines.h"
#include "GridFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {
// Full path of kIniFileName inside the directory named by the configuration environment variable;
// cleanup deletes the file at this path after each test.
QString iniPath()
{
    return QDir(qEnvironmentVariable("QUILMAR_CONFIG_DIR")).filePath(kIniFileName);
}

// Reads one key from the layout INI file. saveWritesEveryColumn treats a "<missing>" result as an
// absent key, so an absent key can be told apart from an empty value.
QString readIni(const QString &section, const QString &key)
{
    QString value;
    ReadIniText(kIniFileName, section, key, value, QString(), QStringLiteral("<missing>"));
    return value;
}

// A parent that records the keys the grid hands up to it.
class KeySink : public QWidget
{
public:
    // Key codes of every press that reaches this widget, in arrival order; escapeGoesToTheParent
    // compares the whole list.
    QList<int> keys;

protected:
    // The base handler is not called, so the event stays accepted here and goes no further up.
    void keyPressEvent(QKeyEvent *e) override { keys.append(e->key()); }
};
} // namespace

class TestColumnGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Declared here and defined after the class, like any other data-driven Qt Test pair.
    void footerTotalNeverCutOff_data();
    void footerTotalNeverCutOff();
    // Qt Test runs this before every test function, so each test starts from the same designed
    // grid.
    void init()
    {
        m_parent = std::make_unique<KeySink>();
        // m_grid is never deleted directly; cleanup releases only m_parent, the widget it was
        // created under.
        m_grid = new TAdvColumnGrid(m_parent.get(), QStringLiteral("sgdInput"));
        // The tester checks the grid's model on every change it signals, and in QtTest mode any
        // inconsistency fails the running test.
        m_tester = std::make_unique<QAbstractItemModelTester>(
                m_grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        setUpBillGrid(*m_grid);
        // Geometry, cellRect, grab() and mouse clicks need a shown, exposed window; without this
        // the rectangles and pixels would not be the real ones.
        m_parent->resize(820, 420);
        m_parent->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_parent.get()));
        // Row 0 is the header, so row 1 is the first cell the cursor can take.
        QVERIFY(m_grid->setCurrentCell(0, 1));
    }
    void cleanup()
    {
        // The tester goes first, so it is not left watching a model that is destroyed along with
        // the parent's widgets.
        m_tester.reset();
        m_parent.reset();
        // Without this, a layout saved by one test would be loaded by the next test's
        // LoadColumnLayout.
        QFile::remove(iniPath());
    }

    // Pins what setUpBillGrid builds: 32 grid rows (header, 30 line rows, footer at 31), 14
    // columns, column 9 hidden and column 3 width 64.
    void designState()
    {
        QCOMPARE(m_grid->rowCount(), 32);
        QCOMPARE(m_grid->columnCount(), 14);
        QCOMPARE(m_grid->footerRow(), 31);
        QCOMPARE(m_grid->defaultRowHeight(), 19);
        QCOMPARE(m_grid->view()->rowHeight(0), 19);
        QCOMPARE(m_grid->floatFormat(), QStringLiteral("%.2f"));
        QCOMPARE(m_grid->Cells(3, 0), QStringLiteral("商品名称"));
        QVERIFY(m_grid->view()->isColumnHidden(9));
        QCOMPARE(m_grid->view()->columnWidth(3), 64);
        // Header and footer frame the rows: the footer strip sits under the table.
        const QRect header = m_grid->cellRect(0, 0);
        const QRect first = m_grid->cellRect(0, 1);
        const QRect footer = m_grid->cellRect(0, m_grid->footerRow());
        QCOMPARE(header.height(), 19);
        // QRect::bottom() is inclusive, so +1 means the first line row starts on the pixel right
        // under the header.
        QCOMPARE(first.top(), header.bottom() + 1);
        QCOMPARE(footer.left(), first.left());
        QCOMPARE(footer.width(), first.width());
        // The footer strip lies at or below the table view's bottom edge, outside the area that
        // scrolls.
        QVERIFY(footer.top() >= m_grid->view()->geometry().bottom());
    }

    // With 400 rows, jumping to row 398 scrolls the view; row 1 goes out of sight while the footer
    // keeps the same rectangle.
    void footerStaysWhileRowsScroll()
    {
        m_grid->setRowCount(400);
        // Captured after setRowCount, so footerRow() is already the footer of the 400-row grid.
        const QRect before = m_grid->cellRect(5, m_grid->footerRow());
        QVERIFY(m_grid->setCurrentCell(5, 398));
        // A scrolled-out row may report an empty rectangle or one above the top, so either is
        // accepted.
        QVERIFY(m_grid->cellRect(5, 1).isEmpty() || m_grid->cellRect(5, 1).bottom() < 0);
        QCOMPARE(m_grid->cellRect(5, m_grid->footerRow()), before);
        QVERIFY(!m_grid->cellRect(5, 398).isEmpty());
    }

    // Column 5 is a sum column: typing "12.5" writes the cell and the footer shows the total in
    // the grid's "%.2f" format as "12.50".
    void typingWritesTheCellAndTheFooter()
    {
        QList<QPair<int, int>> changed;
        // The hook receives (column, row) for each changed cell; only the last call is checked.
        m_grid->setCellsChangedHook([&](int c, int r) { changed.append({c, r}); });
        QVERIFY(m_grid->setCurrentCell(5, 2));
        QVERIFY(m_grid->editorOpen());
        // Keys go to the grid widget itself and still reach the open editor.
        QTest::keyClicks(m_grid, QStringLiteral("12.5"));
        QCOMPARE(m_grid->Cells(5, 2), QStringLiteral("12.5"));
        QCOMPARE(m_grid->Cells(5, m_grid->footerRow()), QStringLiteral("12.50"));
        QCOMPARE(changed.last(), qMakePair(5, 2));
        QTest::keyClick(m_grid, Qt::Key_Backspace);
        QCOMPARE(m_grid->Cells(5, 2), QStringLiteral("12."));
        // After Backspace the cell reads "12.", which still counts as 12 in the footer sum.
        QCOMPARE(m_grid->footerSum(5), 12.0);
    }

    // Typing "new" replaces "old" instead of appending to it, which shows the text is selected
    // when the cell is entered.
    void enteringACellSelectsItsText()
    {
        m_grid->setCell(1, 1, QStringLiteral("old"));
        QVERIFY(m_grid->setCurrentCell(1, 1));
        QCOMPARE(m_grid->editor()->text(), QStringLiteral("old"));
        QTest::keyClicks(m_grid, QStringLiteral("new"));
        QCOMPARE(m_grid->Cells(1, 1), QStringLiteral("new"));
    }

    // setCell on the current cell updates the open editor at once, down to an empty text.
    void cellsWrittenByCodeShowInTheEditor()
    {
        QVERIFY(m_grid->setCurrentCell(0, 1));
        m_grid->setCell(0, 1, QStringLiteral("0001"));
        QCOMPARE(m_grid->editor()->text(), QStringLiteral("0001"));
        m_grid->setCell(0, 1, QString());
        QCOMPARE(m_grid->editor()->text(), QString());
    }

    // hookAnswer -1 installs no hook, 0 refuses and 1 allows; expectedDefault is the def argument
    // the hook must be given, which is false exactly when the column is read-only. In the last row
    // the hook opens an editor on a read-only column.
    void canEditDecidesTheEditor_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("hookAnswer"); // -1: no hook
        QTest::addColumn<bool>("expectedDefault");
        QTest::addColumn<bool>("open");
        QTest::newRow("no hook, writable") << 3 << false << -1 << true << true;
        QTest::newRow("no hook, read-only") << 3 << true << -1 << false << false;
        QTest::newRow("hook refuses") << 4 << false << 0 << true << false;
        QTest::newRow("hook allows") << 4 << false << 1 << true << true;
        QTest::newRow("hook overrides read-only") << 6 << true << 1 << false << true;
    }
    void canEditDecidesTheEditor()
    {
        QFETCH(int, col);
        QFETCH(bool, readOnly);
        QFETCH(int, hookAnswer);
        QFETCH(bool, expectedDefault);
        m_grid->Columns(col).setReadOnly(readOnly);
        QList<bool> defaults;
        if (hookAnswer >= 0) {
            // Only calls for the tested cell are recorded, so calls for other cells do not land in
            // defaults; other columns get def back unchanged.
            m_grid->setCanEditHook([&](int c, int r, bool def) {
                if (c == col && r == 2)
                    defaults.append(def);
                return c == col ? hookAnswer == 1 : def;
            });
        }
        QVERIFY(m_grid->setCurrentCell(col, 2));
        QTEST(m_grid->editorOpen(), "open");
        // The editor widget is visible exactly when the grid reports it open.
        QCOMPARE(m_grid->editor()->isVisible(), m_grid->editorOpen());
        // The hook is asked once for (col, 2) and is given the read-only default.
        if (hookAnswer >= 0)
            QCOMPARE(defaults, QList<bool>{expectedDefault});
        // Typing into a refused cell changes nothing.
        QTest::keyClicks(m_grid, QStringLiteral("7"));
        // With no editor open, the typed "7" is not written and the cell stays empty.
        QCOMPARE(m_grid->Cells(col, 2), m_grid->editorOpen() ? QStringLiteral("7") : QString());
    }

    // Return moves to the next visible column of the same row: 3 goes to 4, 7 jumps over the
    // hidden columns to 11, and 13, the last column, wraps to column 0 of the next row. With
    // advance off the cursor stays.
    void enterAdvance_data()
    {
        QTest::addColumn<bool>("advance");
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("toRow");
        QTest::newRow("on") << true << 3 << 4 << 1;
        QTest::newRow("on, over hidden columns") << true << 7 << 11 << 1;
        QTest::newRow("on, row end to next row") << true << 13 << 0 << 2;
        QTest::newRow("off") << false << 3 << 3 << 1;
    }
    void enterAdvance()
    {
        QFETCH(bool, advance);
        QFETCH(int, fromCol);
        m_grid->setEnterAdvance(advance);
        QVERIFY(m_grid->setCurrentCell(fromCol, 1));
        QTest::keyClick(m_grid, Qt::Key_Return);
        QTEST(m_grid->col(), "toCol");
        QTEST(m_grid->row(), "toRow");
    }

    // On the last column of the last line row, Enter neither moves the cursor nor appends a row;
    // rowCount stays 32.
    void enterOnTheLastCellStays()
    {
        QVERIFY(m_grid->setCurrentCell(13, m_grid->lastLineRow()));
        QTest::keyClick(m_grid, Qt::Key_Enter);
        QCOMPARE(m_grid->col(), 13);
        QCOMPARE(m_grid->row(), m_grid->lastLineRow());
        QCOMPARE(m_grid->rowCount(), 32);
    }

    // The hook gets the key by reference, and setting it to 0 consumes it. Return is consumed, so
    // there is no advance; 'a' is consumed, so only "b" is written; Down passes and moves a row.
    // seen shows every key reached the hook once, in order, character keys included.
    void keyDownSeesAndConsumesKeys()
    {
        QList<int> seen;
        m_grid->setKeyDownHook([&](int &key, Qt::KeyboardModifiers) {
            seen.append(key);
            if (key == Qt::Key_Return || key == Qt::Key_A)
                key = 0;
        });
        QVERIFY(m_grid->setCurrentCell(0, 1));
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(m_grid->col(), 0); // consumed: no advance
        QTest::keyClicks(m_grid, QStringLiteral("ab"));
        QCOMPARE(m_grid->Cells(0, 1), QStringLiteral("b"));
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_grid->row(), 2);
        QCOMPARE(seen, (QList<int>{Qt::Key_Return, Qt::Key_A, Qt::Key_B, Qt::Key_Down}));
    }

    // Keys sent straight to the editor or to the view go through the same hook: 'x', 'y' and Tab
    // make 3 calls, Tab moves to column 2, and Down on the view makes the 4th call.
    void keysTypedInTheEditorTakeTheSameWay()
    {
        int calls = 0;
        m_grid->setKeyDownHook([&](int &, Qt::KeyboardModifiers) { ++calls; });
        QVERIFY(m_grid->setCurrentCell(1, 1));
        QTest::keyClicks(m_grid->editor(), QStringLiteral("xy"));
        QTest::keyClick(m_grid->editor(), Qt::Key_Tab);
        QCOMPARE(m_grid->Cells(1, 1), QStringLiteral("xy"));
        QCOMPARE(m_grid->col(), 2);
        QCOMPARE(calls, 3);
        QTest::keyClick(m_grid->view(), Qt::Key_Down);
        QCOMPARE(m_grid->row(), 2);
        QCOMPARE(calls, 4);
    }

    // The hook gets each character by reference; setting it to a null QChar drops it. Backspace
    // arrives as '\b' and Return as '\r', so letting digits, '.' and '\b' through turns "1a2.5"
    // into "12.5" with Backspace still working.
    void keyPressRefusesCharacters()
    {
        QString offered;
        m_grid->setKeyPressHook([&](QChar &ch) {
            offered += ch;
            if (!(ch.isDigit() || ch == u'.' || ch == u'\b'))
                ch = QChar();
        });
        QVERIFY(m_grid->setCurrentCell(7, 1));
        QTest::keyClicks(m_grid, QStringLiteral("1a2.5"));
        QCOMPARE(m_grid->Cells(7, 1), QStringLiteral("12.5"));
        QTest::keyClick(m_grid, Qt::Key_Backspace);
        QCOMPARE(m_grid->Cells(7, 1), QStringLiteral("12."));
        // Enter is offered too, and refusing it stops the advance.
        QTest::keyClick(m_grid, Qt::Key_Return);
        QCOMPARE(m_grid->col(), 7);
        // Every offered character is recorded, refused ones included, in the order typed.
        QCOMPARE(offered, QStringLiteral("1a2.5\b\r"));
    }

    // The character the hook leaves behind is the one written, so "ab" becomes "AB".
    void keyPressMayReplaceACharacter()
    {
        m_grid->setKeyPressHook([](QChar &ch) { ch = ch.toUpper(); });
        QVERIFY(m_grid->setCurrentCell(2, 1));
        QTest::keyClicks(m_grid, QStringLiteral("ab"));
        QCOMPARE(m_grid->Cells(2, 1), QStringLiteral("AB"));
    }

    // The cell holds "abc"; caret is where the editor's caret stands before the key. toCaret -1
    // leaves the caret unchecked because the cursor has left the cell. With walk off, arrows only
    // move the caret, even at either end. With walk on, Right at the end goes to column 4 and Left
    // at the start to column 2.
    void cursorWalk_data()
    {
        QTest::addColumn<bool>("walk");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("toCaret");
        QTest::newRow("off, Right at end") << false << int(Qt::Key_Right) << 3 << 3 << 3;
        QTest::newRow("off, Left at start") << false << int(Qt::Key_Left) << 0 << 3 << 0;
        QTest::newRow("off, Left inside") << false << int(Qt::Key_Left) << 2 << 3 << 1;
        QTest::newRow("on, Right at end") << true << int(Qt::Key_Right) << 3 << 4 << -1;
        QTest::newRow("on, Left at start") << true << int(Qt::Key_Left) << 0 << 2 << -1;
        QTest::newRow("on, Right inside") << true << int(Qt::Key_Right) << 1 << 3 << 2;
        QTest::newRow("on, Left inside") << true << int(Qt::Key_Left) << 2 << 3 << 1;
    }
    void cursorWalk()
    {
        QFETCH(bool, walk);
        QFETCH(int, key);
        QFETCH(int, caret);
        QFETCH(int, toCaret);
        m_grid->setCell(3, 1, QStringLiteral("abc"));
        QVERIFY(m_grid->setCurrentCell(3, 1));
        // Set after entering the cell, and the caret is placed after that, overriding the
        // selection made on entry.
        m_grid->setCursorWalk(walk);
        m_grid->editor()->setCursorPosition(caret);
        QTest::keyClick(m_grid, Qt::Key(key));
        QTEST(m_grid->col(), "toCol");
        QCOMPARE(m_grid->row(), 1);
        if (toCaret >= 0)
            QCOMPARE(m_grid->editor()->cursorPosition(), toCaret);
        // Arrows never change the text, whichever way the cursor goes.
        QCOMPARE(m_grid->Cells(3, 1), QStringLiteral("abc"));
    }

    // Column 4 opens no editor, so Right and Left move straight to the neighbouring cells without
    // any caret to walk.
    void arrowsMoveWhereNoEditorOpens()
    {
        m_grid->setCanEditHook([](int c, int, bool def) { return c == 4 ? false : def; });
        QVERIFY(m_grid->setCurrentCell(4, 1));
        QVERIFY(!m_grid->editorOpen());
        QTest::keyClick(m_grid, Qt::Key_Right);
        QCOMPARE(m_grid->col(), 5);
        QVERIFY(m_grid->setCurrentCell(4, 1));
        QTest::keyClick(m_grid, Qt::Key_Left);
        QCOMPARE(m_grid->col(), 3);
    }

    // Rows 1 to 30 are line rows, so Up on 1, Down on 30 and the page keys stop there. Home and
    // End go to columns 0 and 13; with Ctrl they go to the first and last line row and keep the
    // column. Tab and Backtab wrap across the row ends.
    void navigationKeys_data()
    {
        QTest::addColumn<int>("fromCol");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("toRow");
        // Modifiers are kept as int in the table and cast back to Qt::KeyboardModifiers when the
        // key is sent.
        const int none = Qt::NoModifier;
        QTest::newRow("Down") << 2 << 1 << int(Qt::Key_Down) << none << 2 << 2;
        QTest::newRow("Up at the top") << 2 << 1 << int(Qt::Key_Up) << none << 2 << 1;
        QTest::newRow("Down on the last row") << 2 << 30 << int(Qt::Key_Down) << none << 2 << 30;
        QTest::newRow("Home") << 5 << 3 << int(Qt::Key_Home) << none << 0 << 3;
        QTest::newRow("End") << 5 << 3 << int(Qt::Key_End) << none << 13 << 3;
        QTest::newRow("Ctrl+End") << 5 << 3 << int(Qt::Key_End) << int(Qt::ControlModifier) << 5
                                  << 30;
        QTest::newRow("Ctrl+Home")
                << 5 << 3 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 5 << 1;
        QTest::newRow("Tab over hidden") << 7 << 3 << int(Qt::Key_Tab) << none << 11 << 3;
        QTest::newRow("Tab at row end") << 13 << 3 << int(Qt::Key_Tab) << none << 0 << 4;
        QTest::newRow("Backtab at row start") << 0 << 3 << int(Qt::Key_Backtab) << none << 13 << 2;
        QTest::newRow("PageDown stops at the last row")
                << 1 << 25 << int(Qt::Key_PageDown) << none << 1 << 30;
        QTest::newRow("PageUp stops at the first row")
                << 1 << 4 << int(Qt::Key_PageUp) << none << 1 << 1;
    }
    void navigationKeys()
    {
        QFETCH(int, fromCol);
        QFETCH(int, fromRow);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(m_grid->setCurrentCell(fromCol, fromRow));
        QTest::keyClick(m_grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(m_grid->col(), "toCol");
        QTEST(m_grid->row(), "toRow");
    }

    // The hook is asked before every move and returning false leaves the cursor where it was.
    // asked traces it: (1,2) allowed, (1,3) Down refused, (4,3) refused by call, (4,3) refused by
    // click, (2,2) allowed by Tab.
    void selectCellIsAskedAndMayRefuse()
    {
        QList<QPair<int, int>> asked;
        m_grid->setSelectCellHook([&](int c, int r) {
            asked.append({c, r});
            return r != 3;
        });
        QVERIFY(m_grid->setCurrentCell(1, 2));
        QTest::keyClick(m_grid, Qt::Key_Down);
        QCOMPARE(m_grid->row(), 2);
        QVERIFY(!m_grid->setCurrentCell(4, 3));
        const QRect target = m_grid->cellRect(4, 3);
        // cellRect is in grid coordinates, so the click point is mapped into the viewport that
        // receives the mouse event.
        QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {},
                          m_grid->view()->viewport()->mapFrom(m_grid, target.center()));
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(1, 2));
        QTest::keyClick(m_grid, Qt::Key_Tab);
        QCOMPARE(m_grid->col(), 2);
        QCOMPARE(asked, (QList<QPair<int, int>>{{1, 2}, {1, 3}, {4, 3}, {4, 3}, {2, 2}}));
        // Hidden columns, the header and the footer are refused without asking.
        asked.clear();
        QVERIFY(!m_grid->setCurrentCell(9, 2));
        QVERIFY(!m_grid->setCurrentCell(2, 0));
        QVERIFY(!m_grid->setCurrentCell(2, m_grid->footerRow()));
        QVERIFY(asked.isEmpty());
    }

    // The hook may move the cursor itself and then refuse: the outer call returns false but the
    // cursor ends where the hook put it.
    void selectCellMayMoveTheCursorItself()
    {
        // As the entry screen does with rows beyond the new-line row.
        m_grid->setSelectCellHook([this](int c, int r) {
            if (r > 3) {
                // This inner call asks the hook again with row 3, which it allows, so the nesting
                // goes only one level deep.
                m_grid->setCurrentCell(0, 3);
                return false;
            }
            Q_UNUSED(c);
            return true;
        });
        QVERIFY(!m_grid->setCurrentCell(5, 9));
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(0, 3));
    }

    // A click moves the cursor to the clicked cell and opens the editor over it; the editor's
    // geometry, in viewport coordinates, contains the click point.
    void mouseClickMovesTheCursor()
    {
        const QRect target = m_grid->cellRect(3, 4);
        QTest::mouseClick(m_grid->view()->viewport(), Qt::LeftButton, {},
                          m_grid->view()->viewport()->mapFrom(m_grid, target.center()));
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(3, 4));
        QVERIFY(m_grid->editorOpen());
        QVERIFY(m_grid->editor()->geometry().contains(
                m_grid->view()->viewport()->mapFrom(m_grid, target.center())));
    }

    // Escape typed in the editor and F3 sent to the grid are both handed up to the KeySink parent,
    // in that order.
    void escapeGoesToTheParent()
    {
        QVERIFY(m_grid->setCurrentCell(0, 1));
        QTest::keyClick(m_grid->editor(), Qt::Key_Escape);
        QTest::keyClick(m_grid, Qt::Key_F3);
        QCOMPARE(m_parent->keys, (QList<int>{Qt::Key_Escape, Qt::Key_F3}));
    }

    // Rows 1 to 5 hold their own numbers, so shifts can be read off the texts.
    void rowsComeAndGoUnderTheCursor()
    {
        for (int r = 1; r <= 5; ++r)
            m_grid->setCell(0, r, QString::number(r));
        QVERIFY(m_grid->setCurrentCell(0, 3));
        m_grid->insertRow(3); // the cursor now stands on the inserted, empty row
        QCOMPARE(m_grid->row(), 3);
        QCOMPARE(m_grid->editor()->text(), QString());
        QCOMPARE(m_grid->Cells(0, 4), QStringLiteral("3"));
        QCOMPARE(m_grid->rowCount(), 33);
        m_grid->removeRow(3);
        // Removing the inserted row brings "3" back under the cursor, and the editor shows it.
        QCOMPARE(m_grid->editor()->text(), QStringLiteral("3"));
        QVERIFY(m_grid->setCurrentCell(0, 30));
        // 10 rows leave the header, line rows 1 to 8 and the footer at 9; the cursor on row 30 is
        // pulled back to 8, the last line row.
        m_grid->setRowCount(10);
        QCOMPARE(m_grid->row(), 8);
        QCOMPARE(m_grid->footerRow(), 9);
    }

    // Colours are plain integers turned into QColor by ColorRef::toQColor. The grab samples the
    // footer centre, and points 3 pixels inside rows 2 and 3 to stay clear of the grid lines. Row
    // 2 shows its row colour; row 3 has none and shows the grid colour.
    void colourRowAndThemeColours()
    {
        m_grid->ColourRow(2, 15528176);
        QCOMPARE(m_grid->rowColour(2), 15528176);
        m_grid->setColour(ColorRef::DesignColour);
        m_grid->setFixedColour(12349763);
        m_grid->setFixedFontColour(ColorRef::Black);
        m_grid->setGridLineColour(12349763);
        m_grid->setFooterColour(65535);
        QCOMPARE(m_grid->footerColour(), 65535);
        QCOMPARE(m_grid->gridLineColour(), 12349763);
        const QImage shot = m_grid->grab().toImage();
        const QPoint footerCell = m_grid->cellRect(0, m_grid->footerRow()).center();
        QCOMPARE(QColor(shot.pixel(footerCell)), ColorRef::toQColor(65535));
        const QPoint line2 = m_grid->cellRect(1, 2).topLeft() + QPoint(3, 3);
        QCOMPARE(QColor(shot.pixel(line2)), ColorRef::toQColor(15528176));
        const QPoint line3 = m_grid->cellRect(1, 3).topLeft() + QPoint(3, 3);
        QCOMPARE(QColor(shot.pixel(line3)), ColorRef::toQColor(ColorRef::DesignColour));
    }

    // value is written as "visible,width" under the column's header key; an empty value writes no
    // key. Traced: "0,120" hides with 120; "1,0" shows and keeps 64; "1" with no comma hides with
    // width 1; a missing key acts as "1,0"; a width that is not a number is kept. Column 9, hidden
    // from the start, stays hidden even with "1,80".
    void loadLayout_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("value"); // empty: no key
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("width");
        QTest::newRow("0,120 hides and sets 120") << 3 << "0,120" << false << 120;
        QTest::newRow("1,0 shows keeping the width") << 3 << "1,0" << true << 64;
        QTest::newRow("1 hides, width 1") << 3 << "1" << false << 1;
        QTest::newRow("1,90 shows with 90") << 3 << "1,90" << true << 90;
        QTest::newRow("missing key reads 1,0") << 3 << "" << true << 64;
        QTest::newRow("width not a number is kept") << 3 << "1,wide" << true << 64;
        QTest::newRow("hidden from start stays hidden") << 9 << "1,80" << false << 0;
    }
    void loadLayout()
    {
        QFETCH(int, col);
        QFETCH(QString, value);
        const QString section = QStringLiteral("WhThBsdInput");
        if (!value.isEmpty())
            WriteIniText(kIniFileName, section, billHeaders().at(col), QString(), value);
        if (value.isEmpty())
            m_grid->Columns(col).setVisible(false); // the missing key must show it again
        m_grid->LoadColumnLayout(kIniFileName, section);
        QTEST(m_grid->Columns(col).visible(), "visible");
        QTEST(m_grid->Columns(col).width(), "width");
        // The column state and the view agree; widths are compared only for visible columns.
        QCOMPARE(m_grid->view()->isColumnHidden(col), !m_grid->Columns(col).visible());
        if (m_grid->Columns(col).visible())
            QCOMPARE(m_grid->view()->columnWidth(col), m_grid->Columns(col).width());
    }

    // Saving writes one "visible,width" key per column. Markup in a header is left out of its key,
    // a hidden column keeps its width, and column 3 is written with the 100 pixels set through the
    // header view, not the designed 64.
    void saveWritesEveryColumn()
    {
        const QString section = QStringLiteral("WhThBsdInput");
        m_grid->Columns(0).setHeader(QStringLiteral("<font color=\"red\">商品编码</font>"));
        m_grid->Columns(2).setVisible(false);
        m_grid->view()->horizontalHeader()->resizeSection(3, 100); // dragged by the user
        m_grid->SaveColumnLayout(kIniFileName, section);
        QCOMPARE(readIni(section, QStringLiteral("商品编码")), QStringLiteral("1,64"));
        QCOMPARE(readIni(section, QStringLiteral("商品条码")), QStringLiteral("0,64"));
        QCOMPARE(readIni(section, QStringLiteral("商品名称")), QStringLiteral("1,100"));
        QCOMPARE(readIni(section, QStringLiteral("原储位编码")), QStringLiteral("0,0"));
        // Every header from billHeaders() must have a key, hidden columns included.
        for (const QString &key : billHeaders())
            QVERIFY2(readIni(section, key) != QStringLiteral("<missing>"), qPrintable(key));

        // Read back into a fresh grid, the layout is the same.
        TAdvColumnGrid other;
        // The second grid is never shown; it gets the same column 0 header so the keys it looks up
        // match the ones written.
        setUpBillGrid(other);
        other.Columns(0).setHeader(m_grid->Columns(0).header());
        other.LoadColumnLayout(kIniFileName, section);
        for (int c = 0; c < 14; ++c) {
            QCOMPARE(other.Columns(c).visible(), m_grid->Columns(c).visible());
            QCOMPARE(other.Columns(c).width(), m_grid->Columns(c).width());
        }
    }

    // Hiding the current column moves the cursor right to column 4 on the same row.
    void hidingTheCurrentColumnMovesTheCursor()
    {
        QVERIFY(m_grid->setCurrentCell(3, 2));
        m_grid->Columns(3).setVisible(false);
        QCOMPARE(m_grid->col(), 4);
        QCOMPARE(m_grid->row(), 2);
    }

private:
    // Owns the parent widget; cleanup resets it after the tester.
    std::unique_ptr<KeySink> m_parent;
    // Raw pointer into the widget tree under m_parent; set afresh by each init().
    TAdvColumnGrid *m_grid = nullptr;
    // Watches m_grid's model for the length of one test.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// width 0 tells the test to use 4 pixels less than the text takes at 10 pt; sameSize says the text
// must be drawn at the given font unchanged.
void TestColumnGrid::footerTotalNeverCutOff_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("sameSize"); // fits as it is
    QTest::newRow("fits") << QStringLiteral("12.50") << 200 << true;
    QTest::newRow("a little too wide") << QStringLiteral("1270612590.56") << 0 << false;
    QTest::newRow("far too wide") << QStringLiteral("1270612590.56") << 12 << false;
}

// A total wider than its column is drawn whole in a smaller font, or as ###; drawn cut off at
// its left, 1270612590.56 would read as 270612590.56.
void TestColumnGrid::footerTotalNeverCutOff()
{
    QFETCH(QString, total);
    QFETCH(int, width);
    QFETCH(bool, sameSize);
    QFont font;
    font.setPointSizeF(10);
    if (width == 0) // just under what the text takes
        width = QFontMetrics(font).horizontalAdvance(total) - 4;
    QFont used;
    // fitText returns the text to draw and reports through used the font it chose.
    const QString shown = ColumnGridFooter::fitText(font, total, width, &used);
    // Only the whole text or "###" may be drawn, never a part of it.
    QVERIFY(shown == total || shown == QLatin1String("###"));
    if (shown == total) {
        // A whole text must fit in the width at the font used, and that font equals the given one
        // only when the text fitted as it was.
        QVERIFY(QFontMetrics(used).horizontalAdvance(shown) <= width);
        QCOMPARE(used == font, sameSize);
    }
    // 12 pixels is too narrow for the long total at any size tried, so it must come out as "###".
    if (width == 12)
        QCOMPARE(shown, QStringLiteral("###"));
}

// QTEST_MAIN creates the application that the widget tests need; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestColumnGrid)
#include "tst_columngrid.moc"
