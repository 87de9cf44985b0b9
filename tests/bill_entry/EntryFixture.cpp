/*
 * Builds each bill-entry test's world and lets a test drive the screen as a clerk would. The
 * constructor creates a fresh database in a temporary folder owned by the fixture, adds the goods
 * and print-template rows, runs the case's own SQL, and starts a coordinator over that database.
 * open() or openAs() then places a bill screen in a 900 x 600 host control. clickCell, type, key
 * and enter send real mouse and key events to the grid or its open cell editor. enter also works
 * any lookup list that comes up while the screen waits in its own event loop. scalar and exec read
 * and change the same database file the coordinator uses. The destructor closes the screen before
 * the host context and the coordinator go away.
 */
#include "EntryFixture.h"

#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "DefaultBillTemplate.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "ReportHex.h"
#include "ScreenFactory.h"
#include "UnitDreamClass.h"
#include "UnitThBsdInput.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {
// Extra goods, barcodes, stock and business-control rows written after the base rows of
// HostTestDb::create. In tbsptm, f_dwbl is 12 for barcode 6905 and 1 for the others. The opening
// update sets f_xh to 0 on three existing barcodes, and only 6905 is inserted with f_xh 1. A
// case's extraSql runs later, so it can change any of these rows.
const char *const kEntryRows = R"SQL(
update tbsptm set f_xh=0 where f_sptm in ('6901','6903','6904');
insert into tbspda (f_spbm,f_sphh,f_spmc,f_ggxh,f_jldw,f_sccsbm,f_xsdj,f_sl,f_xxsl,f_jb,f_mj,f_spcd,f_xskz)
values ('010104','ZJ-04','纸巾','100抽','包','C01',12,13,13,3,1,'杭州',0),
       ('010105','LJ-05','零价','','个','C01',0,13,0,3,1,'',0),
       ('010106','SZ-06','散装','','斤','C01',2,13,0,3,1,'',1);
insert into tbsptm (f_spbm,f_sptm,f_zmbm,f_dwbl,f_jldw,f_xh,f_zjdw,f_ggxh)
values ('010104','6905','',12,'箱',1,1,''),('010104','6908','',1,'包',0,0,''),
       ('010105','6909','',1,'个',0,1,''),('010106','6907','',1,'斤',0,1,'');
insert into tbcwsp values ('RQC','','010104','ZJ-04','纸巾',100),('RQC','','010105','LJ-05','零价',5),
                          ('RQC','','010106','SZ-06','散装',50),('RQC','','0201','YS1','牙刷',8);
update tblsdkz set f_bmbm='01' where f_bmlx=1;
insert into tblsdkz values (1,'01','010104','0001'),(1,'01','010105','0001'),
                           (1,'01','010106','0001'),(1,'01','0201','0001');
)SQL";
} // namespace

// Each step needs the one before it. The configuration file goes first, the rows need the created
// database, extraSql needs the rows, and the coordinator is built last so that it opens the
// finished database.
EntryFixture::EntryFixture(const QString &extraSql, const QString &dialect)
{
    // Every case starts from the defaults of a missing configuration file.
    QFile::remove(QDir(HostProgramFolder()).filePath(kIniFileName));
    QString error;
    // Any failure to build the database ends the whole test run, since no case could run on a
    // half-built fixture.
    if (!HostTestDb::create(dbPath(), &error))
        qFatal("fixture: %s", qPrintable(error));
    exec(QString::fromUtf8(kEntryRows));
    // Every tbreport row gets the default bill template, hex-encoded as f_reportinfo stores it. A
    // case can then spoil it through extraSql, as the print-problem tests do.
    exec(QStringLiteral("update tbreport set f_reportinfo='%1'")
                 .arg(encodeHexReport(DefaultBillTemplate())));
    if (!extraSql.isEmpty())
        exec(extraSql);
    // The dialect only changes what the coordinator reports as its database type; the database is
    // the same SQLite file. m_iface is the same object, seen through the interface that OpenScreen
    // takes.
    m_coord = new HostCoordinator(HostTestDb::settings(dbPath(), dialect));
    m_iface = m_coord;
    // The screen's parent sits at the origin and fills the host window, so the layout tests see
    // the full 900 x 600.
    m_parent = new QWidget(&m_app);
    m_app.resize(900, 600);
    m_parent->setGeometry(0, 0, 900, 600);
    m_app.show();
    // Makes the host window active, so that key clicks and focus changes reach the screen's
    // widgets.
    QApplication::setActiveWindow(&m_app);
}

// Deletes the screen while the host context and coordinator it was opened with still exist, then
// resets the shared host context for the next case.
EntryFixture::~EntryFixture()
{
    // m_screen is a QPointer, so it is null when the screen has already closed and deleted itself,
    // for example after Exit.
    if (m_screen)
        delete m_screen.data();
    HostContext::reset();
    // The coordinator was made with new and is freed through its own release() call, not through
    // delete.
    m_coord->release();
}

TfrmWhThBsdInput *EntryFixture::open()
{
    return openAs<TfrmWhThBsdInput>();
}

TfrmWhThBsdInput *EntryFixture::screen() const
{
    // Null when nothing is open or when openAs opened another form type.
    return qobject_cast<TfrmWhThBsdInput *>(m_screen.data());
}

TAdvColumnGrid *EntryFixture::grid() const
{
    // Needs an open bill screen, because form() is null otherwise.
    return form()->sgdInput;
}

void EntryFixture::clickCell(int col, int row)
{
    QWidget *viewport = grid()->view()->viewport();
    const QRect r = grid()->cellRect(col, row);
    // The cell rectangle is in grid coordinates; the click is mapped into the viewport, because
    // the view takes its mouse events there.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewport->mapFrom(grid(), r.center()));
}

void EntryFixture::type(const QString &text)
{
    // Keys go to the cell editor while one is open and to the grid otherwise, which is where a
    // clerk's keystrokes would land.
    QWidget *target = grid()->editorOpen() ? static_cast<QWidget *>(grid()->editor()) : grid();
    QTest::keyClicks(target, text);
}

void EntryFixture::key(Qt::Key k, Qt::KeyboardModifiers mods)
{
    QWidget *target = grid()->editorOpen() ? static_cast<QWidget *>(grid()->editor()) : grid();
    QTest::keyClick(target, k, mods);
}

void EntryFixture::enter(const std::function<void(QWidget *)> &onList)
{
    // The screen waits inside its own event loop while the list is up: a timer works the
    // list from there.
    QPointer<QTimer> poll = new QTimer;
    // Captured by value into a mutable lambda, so the count lives inside the lambda and grows once
    // per tick.
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, onList, ticks]() mutable {
        TBillForm *form = qobject_cast<TBillForm *>(m_screen.data());
        TDreamClass *engine = form ? form->LookupEngine.get() : nullptr;
        // The engine is looked up on every tick, because the list only exists once the screen has
        // opened its lookup after Enter.
        if (engine && engine->ListShown()) {
            poll->stop();
            poll->deleteLater();
            // Without a callback the list is dismissed with Escape, so a list that comes up
            // unexpectedly never blocks the test.
            if (onList)
                onList(engine->ListView.data());
            else
                QTest::keyClick(engine->ListView.data(), Qt::Key_Escape);
        } else if (++ticks > 2000) {
            poll->deleteLater();
        }
    });
    // The timer must run before the key is sent, because key() does not return while the screen's
    // event loop holds the list open.
    poll->start(1);
    key(Qt::Key_Return);
    // When no list came up, Enter returns with the timer still live. The QPointer tells whether
    // the lambda already deleted it.
    if (poll && poll->isActive()) {
        poll->stop();
        poll->deleteLater();
    }
}

void EntryFixture::exec(const QString &sql) const
{
    QString error;
    // A failing statement ends the run, as in the constructor, instead of letting a case go on
    // with rows it did not get.
    if (!HostTestDb::exec(dbPath(), sql, &error))
        qFatal("fixture sql: %s", qPrintable(error));
}

QVariant EntryFixture::scalar(const QString &sql) const
{
    // Reads one value through HostTestDb on the same file the coordinator writes, so a test can
    // check what a save stored.
    return HostTestDb::scalar(dbPath(), sql);
}
