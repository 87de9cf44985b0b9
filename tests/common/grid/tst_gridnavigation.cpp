/*
 * Drives MoveToEditableColumn and MoveToFirstWritableColumn on a freshly built bill grid and
 * checks where the cursor lands, whether the editor opens and whether rows are appended. init
 * rebuilds the grid before every test and installs a can-edit hook that reads the pack ratio of
 * each row from m_ratio. It then shows the grid and waits for it to be exposed, because moves are
 * expected to do nothing on a grid that is not on screen. Tests make columns read-only or replace
 * hooks before calling a move, and that setup lasts only until the next init.
 */
#include "GridFixture.h"
#include "GridNavigation.h"

#include <QMap>
#include <QtTest>

#include <memory>

// The entry screen's can-edit rule in small: columns 4 and 6 never take typing, column 5
// only on lines whose pack ratio is greater than 1.
class TestGridNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test row. The hook captures this, so it sees entries put into m_ratio later
    // in the test. Rows missing from m_ratio read as ratio 1.0, which refuses column 5 on them.
    void init()
    {
        m_grid = std::make_unique<TAdvColumnGrid>();
        setUpBillGrid(*m_grid);
        m_ratio.clear();
        m_grid->setCanEditHook([this](int col, int row, bool def) {
            if (col == 4 || col == 6)
                return false;
            if (col == 5)
                return m_ratio.value(row, 1.0) > 1.0;
            // Every other column keeps the grid's own answer, so columns a test makes read-only
            // are refused through def.
            return def;
        });
        m_grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        // A known starting cell. Tests that depend on the position set their own cell afterwards.
        QVERIFY(m_grid->setCurrentCell(0, 1));
    }
    void cleanup() { m_grid.reset(); }

    void movesToTheFirstColumnThatTakesTheCursor_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("toCol");
        // On row 3 with ratio 1, column 5 is refused and column 6 is always refused, so 7 is the
        // first column that takes typing.
        QTest::newRow("ratio 1 skips column 5") << 1.0 << 5 << 7;
        QTest::newRow("ratio 12 stops at column 5") << 12.0 << 5 << 5;
        QTest::newRow("from 4 on ratio 12") << 12.0 << 4 << 5;
        // From 8, the first column that takes the cursor is 11, so 8 to 10 are expected to be
        // passed over.
        QTest::newRow("over the hidden read-only columns") << 1.0 << 8 << 11;
        QTest::newRow("start itself") << 1.0 << 2 << 2;
        QTest::newRow("last column") << 1.0 << 13 << 13;
    }
    // The cursor starts on column 4 of row 3, which the hook refuses. The move must stay on row 3
    // and leave the editor open, and rowCount of 32 shows that no row was appended.
    void movesToTheFirstColumnThatTakesTheCursor()
    {
        QFETCH(double, ratio);
        QFETCH(int, start);
        m_ratio.insert(3, ratio);
        QVERIFY(m_grid->setCurrentCell(4, 3));
        MoveToEditableColumn(*m_grid, start);
        QTEST(m_grid->col(), "toCol");
        QCOMPARE(m_grid->row(), 3);
        QVERIFY(m_grid->editorOpen());
        QCOMPARE(m_grid->rowCount(), 32);
    }

    // Each case must leave the cursor on (2, 30): a start equal to the column count, a start past
    // it, and a grid that is hidden.
    void doesNothing_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("shown");
        QTest::newRow("start 14 on 14 columns") << 14 << true;
        QTest::newRow("start far beyond") << 99 << true;
        QTest::newRow("not on screen") << 5 << false;
    }
    void doesNothing()
    {
        QFETCH(int, start);
        QFETCH(bool, shown);
        if (!shown)
            m_grid->hide();
        QVERIFY(m_grid->setCurrentCell(2, 30));
        int asked = 0;
        // Counts every cell the move tries to select. A pass needs asked to stay 0, so none of
        // these cases may even try a cell.
        m_grid->setSelectCellHook([&](int, int) {
            ++asked;
            return true;
        });
        MoveToEditableColumn(*m_grid, start);
        QCOMPARE(m_grid->col(), 2);
        QCOMPARE(m_grid->row(), 30);
        QCOMPARE(m_grid->rowCount(), 32);
        QCOMPARE(asked, 0);
    }

    // Columns 8 to 10 are already read-only and 11 to 13 are made so here, which leaves nothing at
    // or right of 8 on row 30, the last data row. The expected result is a new row 31, the footer
    // pushed from 31 to 32, and the cursor on column 0 of the new row. The typed 4 stays in row
    // 30, and the footer of column 7 shows it with two decimals.
    void lastRowAppendsARowAboveTheFooter()
    {
        for (int c = 11; c <= 13; ++c)
            m_grid->Columns(c).setReadOnly(true);
        m_grid->setCell(7, 30, QStringLiteral("4"));
        QVERIFY(m_grid->setCurrentCell(7, 30));
        MoveToEditableColumn(*m_grid, 8);
        QCOMPARE(m_grid->rowCount(), 33);
        QCOMPARE(m_grid->row(), 31);
        QCOMPARE(m_grid->col(), 0);
        QVERIFY(m_grid->editorOpen());
        QCOMPARE(m_grid->footerRow(), 32);
        QCOMPARE(m_grid->Cells(7, 30), QStringLiteral("4"));
        QCOMPARE(m_grid->Cells(7, 31), QString());
        QCOMPARE(m_grid->Cells(7, m_grid->footerRow()), QStringLiteral("4.00"));
    }

    // Three calls on row 5. Start 13 stays on 13. Once 13 is read-only, start 12 stops on 12. Once
    // 12 is read-only too, nothing at or right of 12 is left, so the cursor wraps to column 0 of
    // row 6.
    void exhaustedRowMovesToTheNextRow()
    {
        QVERIFY(m_grid->setCurrentCell(13, 5));
        MoveToEditableColumn(*m_grid, 13);
        QCOMPARE(m_grid->col(), 13);
        m_grid->Columns(13).setReadOnly(true);
        MoveToEditableColumn(*m_grid, 12);
        QCOMPARE(m_grid->col(), 12);
        m_grid->Columns(12).setReadOnly(true);
        MoveToEditableColumn(*m_grid, 12);
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(0, 6));
        QCOMPARE(m_grid->rowCount(), 32); // not the last row: nothing appended
    }

    // Row 30 is the last data row, so row 31 is appended. Column 0 is read-only, so the first
    // writable column of the new row is 1.
    void firstWritableColumnOfTheNextRowSkipsReadOnly()
    {
        m_grid->Columns(0).setReadOnly(true);
        m_grid->Columns(12).setReadOnly(true);
        m_grid->Columns(13).setReadOnly(true);
        QVERIFY(m_grid->setCurrentCell(11, 30));
        MoveToEditableColumn(*m_grid, 12);
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(1, 31));
    }

    // The hook refuses every cell, so the cursor is expected to stay on (3, 30) and no row is
    // appended, even though row 30 is the last data row.
    void rowWithoutAnyColumnKeepsTheCursor()
    {
        m_grid->setCanEditHook([](int, int, bool) { return false; });
        QVERIFY(m_grid->setCurrentCell(3, 30));
        MoveToEditableColumn(*m_grid, 5);
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(3, 30));
        QCOMPARE(m_grid->rowCount(), 32);
    }

    // The hook accepts every cell, so the columns recorded on row 2 show each attempt in order,
    // not only the cell the move ends on.
    void everyVisitGoesThroughSelectCell()
    {
        QVERIFY(m_grid->setCurrentCell(3, 2));
        QList<int> visited;
        m_grid->setSelectCellHook([&](int c, int r) {
            if (r == 2)
                visited.append(c);
            return true;
        });
        MoveToEditableColumn(*m_grid, 5);
        // Column 0 is tried first (it takes the cursor), then start 5, 6 and 7.
        QCOMPARE(visited, (QList<int>{0, 5, 6, 7}));
        QCOMPARE(m_grid->col(), 7);
    }

    // The hook refuses any cell off row 4, so the step to row 5 fails. The cursor stays on column
    // 0 of row 4, which the move visits first.
    void refusedRowMoveLeavesTheCursorOnItsRow()
    {
        for (int c = 11; c <= 13; ++c)
            m_grid->Columns(c).setReadOnly(true);
        QVERIFY(m_grid->setCurrentCell(7, 4));
        m_grid->setSelectCellHook([](int, int r) { return r == 4; });
        MoveToEditableColumn(*m_grid, 8);
        QCOMPARE(qMakePair(m_grid->col(), m_grid->row()), qMakePair(0, 4));
    }

    // Column 1 is writable, so a cursor already there does not move.
    void firstWritableColumn()
    {
        m_grid->Columns(2).setReadOnly(true);
        m_grid->Columns(3).setReadOnly(true);
        QVERIFY(m_grid->setCurrentCell(1, 2));
        MoveToFirstWritableColumn(*m_grid);
        QCOMPARE(m_grid->col(), 1);
        // A read-only cell can hold the cursor; the first writable column is right of it.
        QVERIFY(m_grid->setCurrentCell(2, 2));
        MoveToFirstWritableColumn(*m_grid);
        QCOMPARE(m_grid->col(), 4);
    }

private:
    // Rebuilt in init and destroyed in cleanup, so no test sees cells, hooks or read-only flags
    // left by another.
    std::unique_ptr<TAdvColumnGrid> m_grid;
    // Pack ratio by row index, read by the can-edit hook. It is cleared in init, so rows not set
    // by the current test count as ratio 1.
    QMap<int, double> m_ratio;
};

QTEST_MAIN(TestGridNavigation)
#include "tst_gridnavigation.moc"
