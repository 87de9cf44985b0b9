// The entry screen typed as a clerk types it, on the reference host's coordinator.

#include "ColumnGrid.h"
#include "ColumnGridModel.h"
#include "CommonRoutines.h"
#include "EntryFixture.h"
#include "FakeCoordinator.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostMessages.h"
#include "HostTestDb.h"
#include "UnitDreamClass.h"
#include "UnitThBsdInput.h"

#include "ColorRef.h"
#include "TestPrinter.h"
#include <QDateTime>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <utility>

namespace {
// Takes whichever row the list has current when it opens.
void pickFirstRow(QWidget *list)
{
    QTest::keyClick(list, Qt::Key_Return);
}

/// Forwards to the real coordinator but fails, throws or talks nonsense at one call.
class FaultyCoordinator : public ICoorDisp
{
public:
    // Fail answers false with a message, Throw raises a C++ exception, and Garbage gives answers
    // of the wrong types.
    enum class Fault { Fail, Throw, Garbage };
    FaultyCoordinator(ICoorDisp *inner, int dispId, Fault fault)
        : m_inner(inner)
        , m_dispId(dispId)
        , m_fault(fault)
    {
    }
    // Reference counting does nothing, because each test keeps these wrappers on its stack.
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // Every call except the chosen dispatch id goes through to the real coordinator unchanged.
        if (dispId != m_dispId)
            return m_inner->invoke(dispId, args);
        switch (m_fault) {
        case Fault::Fail:
            // The last argument carries the host's messages as a list. The screen shows this text,
            // as the save-failure rows expect.
            args.last() = QVariantList{QStringLiteral("主机拒绝了请求")};
            return false;
        case Fault::Throw:
            throw std::runtime_error("connection lost");
        case Fault::Garbage:
            // A string where a list and a bool are expected; the save tests expect the screen's
            // unknown-error text for it.
            args.last() = QStringLiteral("???");
            return QStringLiteral("yes");
        }
        return false;
    }

private:
    ICoorDisp *m_inner;
    int m_dispId;
    Fault m_fault;
};

/// Forwards every call to the real coordinator and keeps the statements sent.
class RecordingCoordinator : public ICoorDisp
{
public:
    explicit RecordingCoordinator(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // Only statements that read data are kept; their first argument is the SQL text.
        if ((dispId == DispId::OpenDataPacket || dispId == DispId::OpenRecordset) &&
            !args.isEmpty())
            sql << args.first().toString();
        return m_inner->invoke(dispId, args);
    }
    QStringList sql;

private:
    ICoorDisp *m_inner;
};

/// The real host behind a line that can lose the answer of a service call after the host has
/// done it; its clock moves one second per request so that every attempt gets its own time.
class LosingCoordinator : public ICoorDisp
{
public:
    // None passes the answer through, Fail reports a timeout after the host has acted, and Throw
    // raises after the host has acted.
    enum class Loss { None, Fail, Throw };
    explicit LosingCoordinator(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        if (dispId == DispId::GetServerDateTime) {
            // The date-time call never reaches the host. Unless timeAnswer is set, the answer is
            // the fixture's clock moved on by one second per call, so the first save is stamped
            // 102030 and the second 102031.
            args[0] = timeAnswer.isNull() ? QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30))
                                                    .addSecs(timeCalls)
                                                    .toString(QStringLiteral("yyyyMMddhhmmss"))
                                          : timeAnswer;
            ++timeCalls;
            return true;
        }
        if (dispId != DispId::CallService)
            return m_inner->invoke(dispId, args);
        // Counted before forwarding, so a call whose answer is lost still counts.
        ++serviceCalls;
        // The real host runs the call first, so the bill is stored even when its answer is then
        // lost.
        const QVariant done = m_inner->invoke(dispId, args);
        // The loss applies to one call only; std::exchange resets it, so the next save goes
        // through.
        const Loss loss = std::exchange(loseNext, Loss::None);
        if (loss == Loss::Fail) {
            // The third argument is the message list of the service call.
            args[2] = QVariantList{QStringLiteral("等待主机应答超时")};
            return false;
        }
        if (loss == Loss::Throw)
            throw std::runtime_error("connection lost");
        return done;
    }

    Loss loseNext = Loss::None;
    /// When set, the date-time answer instead of the moving clock.
    QString timeAnswer;
    int timeCalls = 0;
    int serviceCalls = 0;

private:
    ICoorDisp *m_inner;
};

/// The real host, whose successful service calls come back with notes beside the answer, as
/// a save its standby server has not confirmed does.
class NotingCoordinator : public ICoorDisp
{
public:
    NotingCoordinator(ICoorDisp *inner, QStringList notes)
        : m_inner(inner)
        , m_notes(std::move(notes))
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        const QVariant done = m_inner->invoke(dispId, args);
        // Notes replace the messages only on a successful service call; failures and other calls
        // keep what the host said.
        if (dispId == DispId::CallService && done.toBool())
            args[2] = QVariant(m_notes);
        return done;
    }

private:
    ICoorDisp *m_inner;
    QStringList m_notes;
};

/// Another clerk ("002" 李四) stores a one-line bill under number through a coordinator of
/// their own on the same database file, signed on there.
void otherClerkSaves(const QString &dbPath, const QString &number)
{
    // A second coordinator on the same database file, signed on as operator "002".
    HostSettings settings = HostTestDb::settings(dbPath);
    settings.operatorCode = QStringLiteral("002");
    auto *b = new HostCoordinator(settings);
    DataPacket p = HostTestDb::entryPacket();
    // One line of goods 010104, quantity 7, with the maker fields set to the other clerk before
    // sending.
    HostTestDb::addEntryLine(p, number, QStringLiteral("010104"), 7);
    p.records[0][p.fieldIndex(QStringLiteral("f_zdrbm"))] = QStringLiteral("002");
    p.records[0][p.fieldIndex(QStringLiteral("f_zdrmc"))] = QStringLiteral("李四");
    QVariant answer;
    QString messages;
    // Service 32 takes the date, the packet and the time of saving, the same three parts that
    // BillData::saveParams puts in its array.
    const bool ok = HostTestDb::callService(
            b, 32, {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("101500")}, &answer,
            &messages);
    b->release();
    // An empty answer means the host stored the bill; anything else fails the calling test and
    // shows the host's messages.
    QVERIFY2(ok && answer.toString().isEmpty(), qPrintable(messages));
}

/// Keeps a picture of the screen when WHTHBSD_SNAPSHOT_DIR names a folder, for a person to
/// look at.
void snapshot(QWidget *screen, const QString &name)
{
    const QString dir = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
    // Grabs the whole host window, not only the screen, so the picture shows what the clerk sees.
    if (!dir.isEmpty())
        screen->window()->grab().save(QDir(dir).filePath(name));
}

QStringList lineCodes(const TfrmWhThBsdInput *s)
{
    QStringList codes;
    // The goods codes of the screen's lines in order, for comparing a whole bill in one check.
    for (int i = 0; i < s->Lines.Count(); ++i)
        codes << s->Lines.Items(i).f_spbm;
    return codes;
}

/// Types text as a keyboard with an input method would, one key event per character, so
/// that characters beyond Latin-1 ("３", "٣") reach the grid as typed.
void typeUnicode(EntryFixture &f, const QString &text)
{
    for (QChar c : text) {
        // The target is chosen for each character, because the first one may open the cell editor.
        QWidget *target = f.grid()->editorOpen() ? static_cast<QWidget *>(f.grid()->editor())
                                                 : static_cast<QWidget *>(f.grid());
        // Key_unknown with the character as text makes the grid rely on the text alone, as it must
        // for characters that have no Qt key code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

/// Commits text through the input method into the open cell editor.
void commitText(EntryFixture &f, const QString &text)
{
    QInputMethodEvent ev;
    // A commit string without a preedit, as an input method sends after a conversion.
    ev.setCommitString(text);
    QCoreApplication::sendEvent(f.grid()->editor(), &ev);
}

/// Picks the row of the list whose first column is code.
void pickCode(QWidget *list, const QString &code)
{
    // When the list is not a tree, no row is chosen and Enter takes the current one.
    auto *tree = qobject_cast<QTreeWidget *>(list);
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == code) {
            tree->setCurrentItem(tree->topLevelItem(i));
            tree->topLevelItem(i)->setSelected(true);
        }
    }
    QTest::keyClick(list, Qt::Key_Return);
}
} // namespace

class TestBillEntry : public QObject
{
    Q_OBJECT

private:
    /// Types one line on the new-line row: goods code, quantity in the loose cell.
    static void typeLine(EntryFixture &f, const QString &code, const QString &loose)
    {
        // Row 0 is the header, so the first empty row after the lines is Count() + 1.
        TfrmWhThBsdInput *s = f.screen();
        const int row = s->Lines.Count() + 1;
        f.clickCell(0, row);
        f.type(code);
        // After the pick the cursor sits on the line's first quantity cell, so loose lands there
        // only for goods with ratio 1; the tests with packs of 12 press Enter first to reach the
        // loose cell.
        f.enter(pickFirstRow);
        f.type(loose);
    }

private Q_SLOTS:
    void typesSavesAndPrintsABill()
    {
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        TestPrinter printer;
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        TAdvColumnGrid *g = f.grid();
        QVERIFY(!s->closeAtShow());
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401150001"));
        QCOMPARE(s->edtZdrq->text(), QStringLiteral("2024-01-15"));
        QCOMPARE(s->edtzdr->text(), QStringLiteral("张三"));
        QCOMPARE(s->cmbprint->count(), 1);
        // The box is ticked by default, and then a prefix of several goods drops no list.
        s->CheckBDream->setChecked(false); // list several matches instead of none

        // A code prefix drops the list; Enter takes the first row.
        f.clickCell(0, 1);
        f.type(QStringLiteral("0101"));
        QStringList listed;
        f.enter([&](QWidget *list) {
            snapshot(s, QStringLiteral("entry-list.png"));
            auto *tree = qobject_cast<QTreeWidget *>(list);
            for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
                listed << tree->topLevelItem(i)->text(0);
            pickFirstRow(list);
        });
        // Only 010101 is named in the fixture's notes, so at least three rows shows that the
        // prefix lists several goods.
        QVERIFY2(listed.size() >= 3, qPrintable(listed.join(',')));
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010101")});
        QCOMPARE(g->Cells(3, 1), QStringLiteral("可乐"));
        // Column 7 is the loose quantity; after that Enter moves on to column 11, the reason code.
        QCOMPARE(g->col(), 7); // ratio 1: the whole-pack cell does not open
        f.type(QStringLiteral("3"));
        f.enter();
        QCOMPARE(g->col(), 11);

        // A reason picked from its list, then Down to the next line.
        f.type(QStringLiteral("0"));
        f.enter(pickFirstRow);
        QCOMPARE(g->Cells(11, 1), QStringLiteral("01"));
        QCOMPARE(g->Cells(13, 1), QStringLiteral("破损"));
        // After the reason pick the cursor rests on column 13, the reason's text.
        QCOMPARE(g->col(), 13);
        f.key(Qt::Key_Down);
        QCOMPARE(g->row(), 2);

        // A barcode completes at once; the reason is carried over; whole packs of 12.
        f.clickCell(2, 2);
        f.type(QStringLiteral("6905"));
        f.enter();
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010101"), QStringLiteral("010104")}));
        // The new line takes the reason picked on the line before it.
        QCOMPARE(g->Cells(11, 2), QStringLiteral("01"));
        QCOMPARE(g->col(), 5);
        f.type(QStringLiteral("2"));
        f.enter();
        QCOMPARE(g->col(), 7);
        f.type(QStringLiteral("30"));
        f.enter();
        // 2 packs of 12 plus 30 loose units make 54, which is shown again as 4 packs and 6 loose.
        QCOMPARE(g->Cells(5, 2), QStringLiteral("4.00"));
        QCOMPARE(g->Cells(7, 2), QStringLiteral("6.00"));
        // The box shows the current line's total, 54, not the bill's 57.
        QCOMPARE(s->edthjsl_->text(), QStringLiteral("54.00"));

        snapshot(s, QStringLiteral("entry-typed.png"));
        // Yes answers the print question the save asks, so the bill goes to the test printer.
        f.prompts().answer(ModalResult::Yes);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("提问"));
        QCOMPARE(f.prompts().unscriptedCount(), 0);

        // The screen is ready for the next bill; the number stays.
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(g->Cells(0, 1), QString());
        // The cleared grid is back to 32 rows.
        QCOMPARE(g->rowCount(), 32);
        // The number field is not cleared after the save.
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401150001"));

        // The host stored it, every value right.
        const QString zb =
                QStringLiteral("select %1 from tb202401_thbsdzb where f_djh='202401150001'");
        QCOMPARE(f.scalar(zb.arg("f_zdrq")).toString(), QStringLiteral("20240115"));
        QCOMPARE(f.scalar(zb.arg("f_zdrbm")).toString(), QStringLiteral("001"));
        QCOMPARE(f.scalar(zb.arg("f_zdrmc")).toString(), QStringLiteral("张三"));
        QCOMPARE(f.scalar(zb.arg("f_zt")).toString(), QStringLiteral("0"));
        // The time of saving is the last six digits of the host's date-time answer.
        QCOMPARE(f.scalar(zb.arg("f_bssj")).toString(), QStringLiteral("102030"));
        const QString cb = QStringLiteral(
                "select %1 from tb202401_thbsdcb where f_djh='202401150001' and f_dnxh=%2");
        QCOMPARE(f.scalar(cb.arg("f_spbm").arg(0)).toString(), QStringLiteral("010101"));
        QCOMPARE(f.scalar(cb.arg("f_bssl").arg(0)).toDouble(), 3.0);
        QCOMPARE(f.scalar(cb.arg("f_dwbl").arg(0)).toDouble(), 1.0);
        QCOMPARE(f.scalar(cb.arg("f_yybm").arg(0)).toString(), QStringLiteral("01"));
        QCOMPARE(f.scalar(cb.arg("f_yynl").arg(0)).toString(), QStringLiteral("破损"));
        QCOMPARE(f.scalar(cb.arg("f_ycwbm").arg(0)).toString(), QStringLiteral("RQC"));
        QCOMPARE(f.scalar(cb.arg("f_mbcwbm").arg(0)).toString(), QStringLiteral("RDA"));
        QCOMPARE(f.scalar(cb.arg("f_spbm").arg(1)).toString(), QStringLiteral("010104"));
        QCOMPARE(f.scalar(cb.arg("f_bssl").arg(1)).toDouble(), 54.0);
        QCOMPARE(f.scalar(cb.arg("f_dwbl").arg(1)).toDouble(), 12.0);
        QCOMPARE(f.scalar(cb.arg("f_jldw").arg(1)).toString(), QStringLiteral("箱"));
        QCOMPARE(f.scalar(cb.arg("f_bzjldw").arg(1)).toString(), QStringLiteral("包"));
        QCOMPARE(f.scalar(cb.arg("f_sptm").arg(1)).toString(), QStringLiteral("6905"));
        QCOMPARE(f.scalar(cb.arg("f_yybm").arg(1)).toString(), QStringLiteral("01"));
        // The goods' tax of 13 is stored as a percentage.
        QCOMPARE(f.scalar(cb.arg("f_sl").arg(1)).toDouble(), 13.0);

        // The printed bill, as the printer queue took it.
        const QString pdf = printer.printed();
        QVERIFY(!pdf.isEmpty());
        // The PDF from the printer queue is turned into text, and each expected value must appear
        // in it.
        const QString text = TestPrinter::text(pdf);
        for (const char *expected : {"202401150001", "2024-01-15", "可乐", "纸巾"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    // An operator whose name is longer than the bill's eight bytes could not save any bill
    // on the server ("value too long for type character varying(8)").
    void longMakerNameIsCutToEightBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        // Latin letters are one byte each, so eight are kept.
        QTest::newRow("9 letters") << "Zhang San"
                                   << "Zhang Sa";
        QTest::newRow("20 letters") << "Zhang San Feng Wu Da"
                                    << "Zhang Sa";
        QTest::newRow("7 Chinese characters") << "欧阳诸葛亮司马"
                                              << "欧阳诸葛";
        // "A" plus three Chinese characters is 7 bytes; a fourth would make 9, so it is left out
        // rather than cut in half.
        QTest::newRow("Chinese cut on a whole character") << "A欧阳诸葛亮"
                                                          << "A欧阳诸";
    }
    void longMakerNameIsCutToEightBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        // The operator's name is changed in the database before the screen reads it at open.
        EntryFixture f(
                QStringLiteral("update tbzyda set f_zymc='%1' where f_zybm='001'").arg(name));
        TfrmWhThBsdInput *s = f.open();
        QCOMPARE(s->edtzdr->text(), name);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        // No to the print question; only the stored name matters here.
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        QCOMPARE(f.scalar("select f_zdrmc from tb202401_thbsdzb where f_djh='202401150001'")
                         .toString(),
                 stored);
    }

    // Each refusal shows its text and leaves the bill as it was.
    void goodsPickRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // Picking goods that already have a line is refused.
        QTest::newRow("already recorded") << "010101"
                                          << "该商品已经记录，不允许重复录入!";
        QTest::newRow("state forbids") << "010102"
                                       << "该商品不能调出方退货调拨！";
        QTest::newRow("no retail price") << "010105"
                                         << "金额控制类商品，不允许录入!";
        QTest::newRow("bundle") << "0201"
                                << "该商品为捆绑商品，不允许操作!";
    }
    void goodsPickRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // One accepted line comes first, so the duplicate row has goods to collide with.
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid()->row(), 2);
        f.clickCell(0, 2);
        f.type(code);
        f.enter(pickFirstRow);
        QCOMPARE(f.prompts().texts(), QStringList{message});
        // Each pick refusal appears as a warning, not an error.
        QCOMPARE(f.prompts().last().caption, QStringLiteral("警告"));
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010101")});
        QCOMPARE(f.grid()->Cells(0, 2), QString()); // the new-line row is emptied again
        QCOMPARE(f.grid()->Cells(3, 2), QString());
    }

    // Goods on a line replaced by typing another article number into it.
    void replaceGoodsOnALineByArticleNumber()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.clickCell(1, 1);
        // Selecting all makes the typed article number replace the old text instead of adding to
        // it.
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("ZJ-04"));
        f.enter(pickFirstRow);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010104")});
        QCOMPARE(f.grid()->Cells(3, 1), QStringLiteral("纸巾"));
        // The line takes the new goods' ratio of 12, not the 1 of the goods it replaced.
        QCOMPARE(s->Lines.Items(0).f_dwbl, 12.0);
    }

    // Picking goods that are on another line must not leave the line's cells showing them.
    void duplicatePickOnALineRowRestoresItsCells()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("1"));
        f.clickCell(0, 2);
        // End moves the editor's cursor; the select-all that follows is what makes the typed text
        // replace the code.
        f.key(Qt::Key_End, Qt::NoModifier);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("010101"));
        f.enter(pickFirstRow);
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010101"), QStringLiteral("010104")}));
        // The refused pick puts the line's own goods back into its cells.
        QCOMPARE(f.grid()->Cells(0, 2), QStringLiteral("010104"));
        QCOMPARE(f.grid()->Cells(3, 2), QStringLiteral("纸巾"));
    }

    void lineCheckRefusals_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("loose");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("message");
        // In the fixture database the limit is 100000, so 100001 is one over it.
        QTest::newRow("over the limit") << "010104"
                                        << "100001"
                                        << "警告"
                                        << "报损数量不能大于100000!";
        // 010101 has a stock of 10 at RQC, so 12 is short and the message shows the stock at two
        // decimals.
        QTest::newRow("short stock") << "010101"
                                     << "12"
                                     << "错误"
                                     << "商品(010101)报损数量超过了当前库存,当前库存为10.00";
        // 010106 takes whole numbers only.
        QTest::newRow("whole numbers only") << "010106"
                                            << "3.5"
                                            << "警告"
                                            << "合计数量不能为小数，请重新输入";
        // A blank loose cell makes a total of zero.
        QTest::newRow("zero") << "010101"
                              << ""
                              << "警告"
                              << "报损数量不能为零!";
        QTest::newRow("negative") << "010101"
                                  << "-2"
                                  << "警告"
                                  << "不允许报损数量为负!";
        // Two points make the text unreadable as a number, which is an error.
        QTest::newRow("not a number") << "010101"
                                      << "1.2.3"
                                      << "错误"
                                      << "录入的数据有误!";
    }
    void lineCheckRefusals()
    {
        QFETCH(QString, code);
        QFETCH(QString, loose);
        QFETCH(QString, caption);
        QFETCH(QString, message);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, code, loose);
        // Leaving the line with Down runs the line check.
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(f.prompts().last().caption, caption);
        // Row 1 is the line itself, so a refusal keeps the cursor from moving.
        QCOMPARE(f.grid()->row(), 1); // the cursor stays on the line
        QCOMPARE(s->Lines.Count(), 1);
        QCOMPARE(s->Lines.Items(0).f_spbm, code);
    }

    // The line check asks the host again: a stock query it refuses, or a state changed since
    // the pick, keeps the cursor on the line.
    void lineCheckAsksTheHostAgain()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        // Failing OpenDataPacket makes the line check's stock query fail, since that query reads
        // data through it.
        FaultyCoordinator faulty(f.coordinator(), DispId::OpenDataPacket,
                                 FaultyCoordinator::Fault::Fail);
        // The faulty coordinator is in place only for the key press, then the real one comes back.
        HostContext::Coordinator = CoorDisp(&faulty);
        f.key(Qt::Key_Down);
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("主机拒绝了请求")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(f.grid()->row(), 1);

        // Changing the line's business-control row in the database shows the check asks the host
        // again instead of trusting the earlier pick.
        f.exec(QStringLiteral("update tblsdkz set f_jyztbm='0002' where f_spbm='010101'"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts().last(), QStringLiteral("该商品不能调出方退货调拨！"));
        QCOMPARE(f.grid()->row(), 1);
        // The goods-state refusal puts the cursor on the goods code.
        QCOMPARE(f.grid()->col(), 0);
        QCOMPARE(s->Lines.Count(), 1);
    }

    // After the bill is stored, a template problem shows its message and the screen still
    // goes on to the next bill: a second Save must not store the same bill again.
    void printProblemsAfterTheSave_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name") << "update tbreport set f_reportname='  '"
                                    << "未选择报表模板！";
        // A definition that cannot be read as a report.
        QTest::newRow("unreadable definition") << "update tbreport set f_reportinfo='7B22'"
                                               << "报表定义无法读取";
    }
    void printProblemsAfterTheSave()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        EntryFixture f(sql);
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.prompts().answer(ModalResult::Yes);
        s->btnSaveBill->click();
        // The print question plus the error about the template.
        QCOMPARE(f.prompts().count(), 2);
        QVERIFY2(f.prompts().texts().last().startsWith(message),
                 qPrintable(f.prompts().texts().last()));
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(f.grid()->Cells(0, 1), QString());
        // With no lines a second Save does nothing and asks nothing.
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='202401150001'")
                         .toInt(),
                 1);
        // The base rows hold three bills, as saveRefusals shows, so four means this one was stored
        // once.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb").toInt(), 4);
    }

    void thePassingBoundaryOfTheChecks()
    {
        // The stock of 010101 is raised past the limit, precision set to 3, and the stock of
        // 010106 set to 10 for the second line.
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=200000 where f_spbm='010101';"
                                      "update tbSysMsg set f_Csz='3' where f_Csmc='sljd';"
                                      "update tbcwsp set f_sl=10 where f_spbm='010106';"));
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("100000")); // exactly the limit
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010106"), QStringLiteral("3.004")); // within 0.005
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(s->Lines.Items(0).f_bssl, 100000.0);
        // The total is kept as typed, at three decimals; the whole-number check's tolerance does
        // not round it to 3.
        QCOMPARE(s->Lines.Items(1).f_bssl, 3.004);
        QCOMPARE(s->Lines.Items(1).f_kcsl, 10.0); // the stock, not the typed total
        // The cell shows three decimals, matching the precision set for this case.
        QCOMPARE(f.grid()->Cells(7, 2), QStringLiteral("3.004"));
    }

    void typingRules()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        f.clickCell(7, 1);
        // A quantity typed on a row without goods is not taken.
        f.type(QStringLiteral("5")); // no goods on the row yet
        QCOMPARE(f.grid()->Cells(7, 1), QString());
        typeLine(f, QStringLiteral("010104"), QString());
        QCOMPARE(f.grid()->col(), 5);
        // The letter is dropped while typing, so only the digits reach the cell.
        f.type(QStringLiteral("1a2"));
        QCOMPARE(f.grid()->Cells(5, 1), QStringLiteral("12"));
        QCOMPARE(s->Lines.Count(), 1);
    }

    void saveRefusals()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // With no lines Save returns without a prompt.
        s->btnSaveBill->click(); // no lines: nothing at all
        QCOMPARE(f.prompts().count(), 0);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        s->edtZdrq->clear();
        s->btnSaveBill->click();
        s->edtZdrq->setText(QStringLiteral("2024-01-15"));
        s->edtdjh->clear();
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), (QStringList{QStringLiteral("报损日期不能为空!"),
                                                   QStringLiteral("单据号不能为空!")}));
        QCOMPARE(s->Lines.Count(), 1);
        // Still the three bills of the base rows, so neither refused save reached the host.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb").toInt(), 3);
    }

    // A host call of the save that fails, throws or answers nonsense keeps every line.
    void saveFailuresKeepTheBill_data()
    {
        QTest::addColumn<int>("dispId");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        using F = FaultyCoordinator::Fault;
        // When the date-time call fails, its message comes after the screen's own text, joined
        // with CRLF.
        QTest::newRow("time fails") << DispId::GetServerDateTime << int(F::Fail)
                                    << "取系统当前时间时出错!\r\n主机拒绝了请求";
        // A thrown exception's text is shown as it is.
        QTest::newRow("time throws")
                << DispId::GetServerDateTime << int(F::Throw) << "connection lost";
        // An answer of the wrong type gives the unknown-error text under the date-time message.
        QTest::newRow("time garbage") << DispId::GetServerDateTime << int(F::Garbage)
                                      << "取系统当前时间时出错!\r\n未知错误！";
        QTest::newRow("save fails") << DispId::CallService << int(F::Fail) << "主机拒绝了请求";
        QTest::newRow("save throws") << DispId::CallService << int(F::Throw) << "connection lost";
        QTest::newRow("save garbage") << DispId::CallService << int(F::Garbage) << "未知错误！";
    }
    void saveFailuresKeepTheBill()
    {
        QFETCH(int, dispId);
        QFETCH(int, fault);
        QFETCH(QString, message);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        // The data column holds the fault as an int, and this casts it back to the enum.
        FaultyCoordinator faulty(f.coordinator(), dispId, FaultyCoordinator::Fault(fault));
        HostContext::Coordinator = CoorDisp(&faulty);
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010101"), QStringLiteral("010104")}));
        // 5 typed after a box pick fills the whole-pack cell, as the test's note says.
        QCOMPARE(f.grid()->Cells(5, 2), QStringLiteral("5.00")); // whole packs of 12
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb").toInt(), 3);

        // The same bill saves once the host answers again.
        f.prompts().answer(ModalResult::No);
        // The same bill is sent again through the real coordinator and stored with its two lines.
        s->btnSaveBill->click();
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='202401150001'")
                         .toInt(),
                 2);
    }

    // The host stored the bill but its standby server has not confirmed it: the clerk reads
    // the host's words as a warning, and the screen goes on as after any save.
    void unconfirmedSaveWarnsAndGoesOn()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        const QStringList notes{QStringLiteral("单据 202401150001 已保存"),
                                QStringLiteral("已保存在数据库服务器上,但备用服务器没有确认收到;"
                                               "服务器如在此时切换,这次保存可能丢失,请稍后核对")};
        NotingCoordinator line(f.coordinator(), notes);
        HostContext::Coordinator = CoorDisp(&line);
        // Answers are given in order: OK for the warning, No for the print question.
        f.prompts().answer(ModalResult::OK);
        f.prompts().answer(ModalResult::No); // no printing
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        // The host's notes become one warning, joined with CRLF, shown before the print question.
        QCOMPARE(f.prompts().texts(), (QStringList{notes.join(QStringLiteral("\r\n")),
                                                   QStringLiteral("是否打印该单据？")}));
        QCOMPARE(f.prompts().requests().first().caption, QStringLiteral("警告"));
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='202401150001'")
                         .toInt(),
                 1);
    }

    // The host stores the bill but its answer is lost; saving the unchanged bill again
    // answers the stored bill's number instead of storing it twice.
    void resentSaveStoresTheBillOnce_data()
    {
        QTest::addColumn<int>("loss");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("numberTaken");
        QTest::addColumn<QString>("stored");
        using L = LosingCoordinator::Loss;
        QTest::newRow("answer fails")
                << int(L::Fail) << "等待主机应答超时" << false << "202401150001";
        QTest::newRow("call throws")
                << int(L::Throw) << "connection lost" << false << "202401150001";
        // Another clerk stores under the shown number first, so the resent bill must land under
        // the next number, ending 0002.
        QTest::newRow("answer fails, number taken")
                << int(L::Fail) << "等待主机应答超时" << true << "202401150002";
        QTest::newRow("call throws, number taken")
                << int(L::Throw) << "connection lost" << true << "202401150002";
    }
    void resentSaveStoresTheBillOnce()
    {
        QFETCH(int, loss);
        QFETCH(QString, message);
        QFETCH(bool, numberTaken);
        QFETCH(QString, stored);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // This must run after the screen has drawn its number, so that the other bill takes that
        // same number.
        if (numberTaken)
            otherClerkSaves(f.dbPath(), s->edtdjh->text());
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        LosingCoordinator line(f.coordinator());
        HostContext::Coordinator = CoorDisp(&line);
        // Only the first service call loses its answer; the resend goes through.
        line.loseNext = LosingCoordinator::Loss(loss);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010101"), QStringLiteral("010104")}));
        // After a lost answer the screen keeps the number it showed.
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401150001"));
        const QString mine = QStringLiteral("select count(*) from tb202401_thbsdzb where "
                                            "f_zdrq='20240115' and f_zdrbm='001'");
        QCOMPARE(f.scalar(mine).toInt(), 1); // stored, though the screen cannot know

        f.prompts().answer(ModalResult::No);
        // The unchanged bill is sent again, still through the losing coordinator, whose clock has
        // moved on.
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(f.prompts().last().text, QStringLiteral("是否打印该单据？"));
        snapshot(s, QStringLiteral("entry-resent.png"));
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(s->edtdjh->text(), stored);
        QCOMPARE(f.scalar(mine).toInt(), 1);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='" + stored + "'")
                         .toInt(),
                 2);
        // The stored bill carries the first attempt's time even though the clock gave another on
        // the resend.
        QCOMPARE(f.scalar("select f_bssj from tb202401_thbsdzb where f_djh='" + stored + "'")
                         .toString(),
                 QStringLiteral("102030"));
        // A single date-time call across both saves: the resend took no new time.
        QCOMPARE(line.timeCalls, 1); // the resend kept the first attempt's time
        // Both service calls reached the host; the second answered with the stored bill rather
        // than storing it twice.
        QCOMPARE(line.serviceCalls, 2);
        if (numberTaken)
            QCOMPARE(f.scalar("select f_zdrbm from tb202401_thbsdzb where f_djh='202401150001'")
                             .toString(),
                     QStringLiteral("002"));
    }

    // A bill changed after a lost answer is another bill, stored beside the first.
    void changedBillAfterALostAnswerIsStoredAsNew()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        LosingCoordinator line(f.coordinator());
        HostContext::Coordinator = CoorDisp(&line);
        // The first save is stored but its answer is lost; the second save adds a line, so the
        // packet differs.
        line.loseNext = LosingCoordinator::Loss::Fail;
        s->btnSaveBill->click();
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), (QStringList{QStringLiteral("等待主机应答超时"),
                                                   QStringLiteral("是否打印该单据？")}));
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401150002"));
        // The changed bill asks for a time of its own, so the clock was read twice.
        QCOMPARE(line.timeCalls, 2);
        const QString lines =
                QStringLiteral("select count(*) from tb202401_thbsdcb where f_djh='%1'");
        QCOMPARE(f.scalar(lines.arg("202401150001")).toInt(), 1);
        QCOMPARE(f.scalar(lines.arg("202401150002")).toInt(), 2);
        // The second attempt's time, one second after the first.
        QCOMPARE(f.scalar("select f_bssj from tb202401_thbsdzb where f_djh='202401150002'")
                         .toString(),
                 QStringLiteral("102031"));
    }

    // A date-time answer that is not 14 digits stops the save before anything is sent;
    // another clerk's bill under the number on show stays as it is.
    void shortDateTimeAnswerSendsNothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("ten characters") << "2024011510";
        QTest::newRow("date only") << "20240115";
        QTest::newRow("empty") << "";
        QTest::newRow("not digits") << "2024-01-15 102";
    }
    void shortDateTimeAnswerSendsNothing()
    {
        QFETCH(QString, answer);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        otherClerkSaves(f.dbPath(), s->edtdjh->text());
        typeLine(f, QStringLiteral("010101"), QStringLiteral("2"));
        LosingCoordinator line(f.coordinator());
        // A null string would mean the moving clock, so an empty row is turned into a non-null
        // empty string to make the empty answer reach the screen.
        line.timeAnswer = answer.isNull() ? QStringLiteral("") : answer;
        HostContext::Coordinator = CoorDisp(&line);
        s->btnSaveBill->click();
        const QString theirs =
                QStringLiteral("select %1 from tb202401_thbsdcb where f_djh='202401150001'");
        QCOMPARE(f.scalar(theirs.arg("count(*)")).toInt(), 1);
        QCOMPARE(f.scalar(theirs.arg("f_spbm")).toString(), QStringLiteral("010104"));
        QCOMPARE(f.scalar(theirs.arg("f_bssl")).toDouble(), 7.0);
        QCOMPARE(f.scalar("select f_zdrbm from tb202401_thbsdzb where f_djh='202401150001'")
                         .toString(),
                 QStringLiteral("002"));
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("取系统当前时间时出错!")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        // The save stops before the service call.
        QCOMPARE(line.serviceCalls, 0);
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010101")});

        // With a proper answer the bill is stored beside theirs.
        line.timeAnswer.clear();
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(s->Lines.Count(), 0);
        // The other clerk took ...0001, so this bill gets the next number.
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401150002"));
        QCOMPARE(f.scalar(theirs.arg("f_spbm")).toString(), QStringLiteral("010104"));
        QCOMPARE(f.scalar("select f_spbm from tb202401_thbsdcb where f_djh='202401150002'")
                         .toString(),
                 QStringLiteral("010101"));
    }

    void insertAndDelete()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("1"));
        f.clickCell(0, 1);
        s->btnInsert->click();
        QVERIFY(s->InsertPending);
        QCOMPARE(s->Lines.Count(), 3);
        QCOMPARE(f.grid()->Cells(0, 2), QStringLiteral("010101"));
        // While the insert waits, ValidateLine refuses nothing.
        QVERIFY(!s->ValidateLine(1)); // nothing is checked while the insert waits
        f.type(QStringLiteral("010106"));
        f.enter(pickFirstRow);
        QVERIFY(!s->InsertPending);
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010106"), QStringLiteral("010101"),
                                            QStringLiteral("010104")}));
        f.clickCell(0, 2);
        // The new 010106 line has no quantity, so moving away is refused as zero.
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("报损数量不能为零!")});
        // Nothing is typed; this only goes through the cell the refusal left open.
        f.type(QString()); // the cursor went to the quantity
        f.clickCell(7, 1);
        f.type(QStringLiteral("1"));
        f.clickCell(0, 2);
        // Delete removes the line under the cursor, 010101 on row 2.
        s->btnDelete->click();
        QCOMPARE(lineCodes(s), (QStringList{QStringLiteral("010106"), QStringLiteral("010104")}));
        QCOMPARE(f.grid()->Cells(0, 2), QStringLiteral("010104"));
    }

    // Down on the last line before the footer adds a row and stays; the next Down enters it.
    void downOnTheLastRowBeforeTheFooter()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // Three rows leave room for only one line between the header and the footer.
        f.grid()->setRowCount(3); // header, one line row, footer
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid()->rowCount(), 4);
        QCOMPARE(f.grid()->row(), 1);
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid()->row(), 2);
        QCOMPARE(s->Lines.Count(), 1);
        // Column 7's footer is the sum of the loose quantities.
        QCOMPARE(f.grid()->footerSum(7), 1.0);
    }

    // The unit columns: the pack beside the whole packs, the standard unit beside the loose
    // units; a line in the standard unit shows it once, where its quantities are typed. So
    // right after the pick, and when the line is shown again.
    void unitColumnsOfALine_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("packUnit");
        QTest::addColumn<QString>("looseUnit");
        // Barcode 6905 is a box of 12, so both unit columns show.
        QTest::newRow("box of 12") << 2 << "6905"
                                   << "箱"
                                   << "包";
        QTest::newRow("the goods' own unit") << 0 << "010106"
                                             << ""
                                             << "斤";
        // Picked by goods code, 010101 is in its own unit, shown once in the loose unit column.
        QTest::newRow("by goods code") << 0 << "010101"
                                       << ""
                                       << "瓶";
    }
    void unitColumnsOfALine()
    {
        QFETCH(int, column);
        QFETCH(QString, code);
        QFETCH(QString, packUnit);
        QFETCH(QString, looseUnit);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        TAdvColumnGrid *g = f.grid();
        f.clickCell(column, 1);
        f.type(code);
        f.enter(pickFirstRow);
        QCOMPARE(s->Lines.Count(), 1);
        // Column 4 is the pack unit and column 6 the loose unit.
        QCOMPARE(g->Cells(4, 1), packUnit);
        QCOMPARE(g->Cells(6, 1), looseUnit);

        f.type(QStringLiteral("1"));
        f.key(Qt::Key_Down);
        QCOMPARE(g->row(), 2);
        // Clearing the cells and coming back shows that the units are written again when the line
        // is shown.
        g->setCell(4, 1, QString());
        g->setCell(6, 1, QString());
        f.clickCell(0, 1);
        QCOMPARE(g->Cells(4, 1), packUnit);
        QCOMPARE(g->Cells(6, 1), looseUnit);
    }

    // The stock box shows the goods' stock at RQC as soon as they are picked, and the new
    // goods' stock when a line's goods are replaced.
    void stockShowsAtThePick()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        f.clickCell(0, 1);
        f.type(QStringLiteral("010104"));
        f.enter(pickFirstRow);
        // 010104 has a stock of 100 at RQC.
        QCOMPARE(s->EdtKcl_->text(), QStringLiteral("100.00"));
        f.type(QStringLiteral("1"));
        f.clickCell(0, 1);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("010106"));
        f.enter(pickFirstRow);
        QCOMPARE(s->Lines.Items(0).f_spbm, QStringLiteral("010106"));
        // Replacing the goods reads their stock, 50 for 010106.
        QCOMPARE(s->EdtKcl_->text(), QStringLiteral("50.00"));
        QCOMPARE(f.prompts().texts(), QStringList());
    }

    // A code that finds nothing, or a prefix of several goods while 商品完全联想 is ticked:
    // no box, the reason in the status line, the typed text kept and selected.
    void unfoundCodeIsSaidAndKept_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("unknown code") << 0 << "9999"
                                      << "9999：无此商品编码";
        QTest::newRow("unknown barcode") << 2 << "1234567"
                                         << "1234567：无此商品条码";
        QTest::newRow("unknown article number") << 1 << "XX-99"
                                                << "XX-99：无此商品货号";
        QTest::newRow("several goods") << 0 << "0101"
                                       << "0101：有多个商品符合，请输入完整，或取消“商品完全联想”";
    }
    void unfoundCodeIsSaidAndKept()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, status);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // The status line is hidden until a lookup fails.
        QVERIFY(s->CheckBDream->isChecked());
        QVERIFY(!s->lblStatus->isVisible());
        f.clickCell(column, 1);
        f.type(text);
        f.enter(pickFirstRow);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(s->Lines.Count(), 0);
        QVERIFY(s->lblStatus->isVisible());
        QCOMPARE(s->lblStatus->text(), status);
        QCOMPARE(f.grid()->col(), column);
        QCOMPARE(f.grid()->Cells(column, 1), text);
        // The typed text is left selected so the next typing replaces it.
        QCOMPARE(f.grid()->editor()->selectedText(), text);

        // Typed anew, the text replaces the old; the goods found, the message goes.
        f.type(QStringLiteral("010104"));
        // Only in the goods-code column is 010104 looked up again here.
        if (column == 0) {
            f.enter(pickFirstRow);
            QCOMPARE(s->Lines.Count(), 1);
            QVERIFY(!s->lblStatus->isVisible());
        }
    }

    // Whether 商品完全联想 is ticked is kept with the screen's options.
    void fullAssociationIsRemembered()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        QVERIFY(s->CheckBDream->isChecked());
        s->CheckBDream->click();
        QString v;
        // The tick is written as "0" under the AllDream key at once, not only when the screen
        // closes.
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("AllDream"), v,
                    QString(), QString());
        QCOMPARE(v, QStringLiteral("0"));
        s->btnExit->click();
        // Exit closes the screen later, so the check waits for the QPointer to clear.
        QTRY_VERIFY(!f.screenAlive());
        s = f.open();
        QVERIFY(!s->CheckBDream->isChecked());
        // Unticked, a prefix of several goods drops the list again; the message of the
        // lookup before goes with it.
        f.clickCell(0, 1);
        f.type(QStringLiteral("9999"));
        // A code that finds nothing shows the status line first.
        f.enter(pickFirstRow);
        QVERIFY(s->lblStatus->isVisible());
        f.type(QStringLiteral("0101"));
        bool listed = false;
        f.enter([&listed](QWidget *list) {
            listed = true;
            QTest::keyClick(list, Qt::Key_Escape);
        });
        QVERIFY(listed);
        // The list came up, and the earlier lookup's status line went with it.
        QVERIFY(!s->lblStatus->isVisible());
        // Ticking the box again shows the reopened screen reads the stored value both ways.
        s->CheckBDream->click();
        s->btnExit->click();
        QTRY_VERIFY(!f.screenAlive());
        QVERIFY(f.open()->CheckBDream->isChecked());
    }

    // Down from the last line's reason goes where the clerk can type: the new-line row's
    // first cell.
    void downFromTheReasonOfTheLastLine()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        // Column 13 is the reason's text, the last cell of the line.
        f.clickCell(13, 1);
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid()->row(), 2);
        QCOMPARE(f.grid()->col(), 0);
        // The new-line row's code cell opens its editor, so typing goes straight in.
        QVERIFY(f.grid()->editorOpen());
        f.type(QStringLiteral("6905"));
        QCOMPARE(f.grid()->Cells(0, 2), QStringLiteral("6905"));
        // From a goods column the cursor keeps its column.
        f.key(Qt::Key_Escape);
        f.grid()->setCell(0, 2, QString());
        f.clickCell(2, 1);
        f.key(Qt::Key_Down);
        QCOMPARE(f.grid()->row(), 2);
        // From the barcode column Down keeps column 2.
        QCOMPARE(f.grid()->col(), 2);
        QCOMPARE(s->Lines.Count(), 1);
    }

    // The making date is read-only and looks it.
    void makingDateLooksReadOnly()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        QVERIFY(s->edtZdrq->isReadOnly());
        QCOMPARE(s->edtZdrq->focusPolicy(), Qt::NoFocus);
        // The background uses the button face colour, as read-only boxes do.
        QCOMPARE(s->edtZdrq->colour(), ColorRef::BtnFace);
        QCOMPARE(s->edtZdrq->text(), QStringLiteral("2024-01-15"));
    }

    // 原因必填, off by default: on, a save refuses a line without a reason and names it.
    void reasonRequired()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        QVERIFY(!s->reasonRequired());
        // The options dialog is worked from the callback: the box is ticked and OK pressed, and
        // the dialog's own result is answered.
        f.prompts().answerWith([](const PromptRequest &r) {
            auto *box = r.dialog->findChild<QCheckBox *>(QStringLiteral("chkReasonRequired"));
            if (box)
                box->setChecked(true);
            r.dialog->findChild<QPushButton *>(QStringLiteral("btnok"))->click();
            return PromptAnswer{r.dialog->result()};
        });
        s->btnYy->click();
        QVERIFY(s->reasonRequired());
        QString v;
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("ReasonRequired"),
                    v, QString(), QString());
        // The option is written as "1" under the ReasonRequired key.
        QCOMPARE(v, QStringLiteral("1"));
        f.prompts().clear();

        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        s->PickedReason = {QStringLiteral("01"), QStringLiteral("PS"), QStringLiteral("破损")};
        typeLine(f, QStringLiteral("010104"), QStringLiteral("1"));
        const QString bills = QStringLiteral("select count(*) from tb202401_thbsdzb");
        const int before = f.scalar(bills).toInt();
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("第1行没有填写原因")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("警告"));
        QCOMPARE(f.grid()->row(), 1);
        QCOMPARE(f.grid()->col(), 11);
        QCOMPARE(f.scalar(bills).toInt(), before);
        QCOMPARE(s->Lines.Count(), 2);

        // The lines are not saved: leaving asks, and 放弃 closes.
        f.prompts().answerWith([](const PromptRequest &r) {
            r.dialog->findChild<QPushButton *>(QStringLiteral("btnDiscard"))->click();
            return PromptAnswer{r.dialog->result()};
        });
        s->btnExit->click();
        QTRY_VERIFY(!f.screenAlive());
        QVERIFY(f.open()->reasonRequired());
    }

    // The host's resize message lays the screen out in whole grid rows above the details.
    void layoutFollowsTheHostsSize()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        // The host sends the height first, then the width: 500 and 749 become a 749 x 500 panel.
        HostMessageEvent resize(HostMessage::Resize, 500, 749);
        QCoreApplication::sendEvent(s, &resize);
        QCOMPARE(s->PanelMain->size(), QSize(749, 500));
        QCOMPARE(s->PnlInput->height(), 430);
        // 16 rows of 19 pixels make 304, and the grid ends where the details panel starts.
        QCOMPARE(f.grid()->height(), 304); // 16 rows of 19
        QCOMPARE(f.grid()->y() + f.grid()->height(), s->PanelB->y());
        // The title is centred across the width.
        QCOMPARE(s->lblTitle->x(), (749 - s->lblTitle->width()) / 2);
    }

    void templateChoiceIsRemembered_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        // Text and negative numbers select the first template.
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("negative") << "-3" << 0;
        // An index past the single template selects nothing, and -1 is stored on close.
        QTest::newRow("beyond the list") << "7" << -1;
    }
    void templateChoiceIsRemembered()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        EntryFixture f;
        WriteIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("PrintTemplate"),
                     QString(), stored);
        TfrmWhThBsdInput *s = f.open();
        QCOMPARE(s->cmbprint->currentIndex(), selected);
        const int codeWidth = f.grid()->Columns(0).width();
        // Closing writes the options, including the template index and the grid's column layout.
        s->close();
        QString v;
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("PrintTemplate"),
                    v, QString(), QString());
        QCOMPARE(v, QString::number(selected));
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("商品编码"), v,
                    QString(), QString());
        // The code column is stored as "1," followed by its width as the screen laid it out.
        QCOMPARE(v, QStringLiteral("1,%1").arg(codeWidth)); // the grid's layout is kept too
    }

    // Halves of the typed value go away from zero, on the decimal the clerk typed: the
    // binary 2.67499... of 2.675 must not show or store 2.67.
    void halvesRoundAwayFromZero_data()
    {
        QTest::addColumn<QString>("precision");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("footer"); // the grid's sums show two decimals
        const auto row = [](const char *name, const char *precision, const char *typed,
                            const char *shown, double stored, const char *footer) {
            QTest::newRow(name) << QString::fromLatin1(precision) << QString::fromLatin1(typed)
                                << QString::fromLatin1(shown) << stored
                                << QString::fromLatin1(footer);
        };
        row("2.675 at 2", "2", "2.675", "2.68", 2.68, "2.68");
        row("1.005 at 2", "2", "1.005", "1.01", 1.01, "1.01");
        row("1.015 at 2", "2", "1.015", "1.02", 1.02, "1.02");
        // At precision 3 the cell shows 1.001 while the footer, at two decimals, shows 1.00.
        row("1.0005 at 3", "3", "1.0005", "1.001", 1.001, "1.00");
        row("2.5 at 0", "0", "2.5", "3", 3.0, "3.00");
        row("0.35 at 1", "1", "0.35", "0.4", 0.4, "0.40");
        row("below the half", "2", "2.6749", "2.67", 2.67, "2.67");
        // The cell keeps 2.675 at three decimals; the footer rounds that same half up to 2.68.
        row("2.675 at 3, the sum at 2", "3", "2.675", "2.675", 2.675, "2.68");
    }
    void halvesRoundAwayFromZero()
    {
        QFETCH(QString, precision);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, stored);
        QFETCH(QString, footer);
        // The sljd row sets the number of decimals the screen rounds to.
        EntryFixture f(QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='sljd'")
                               .arg(precision));
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), typed);
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(f.grid()->Cells(7, 1), shown);
        QCOMPARE(s->Lines.Items(0).f_bssl, stored);
        QCOMPARE(f.grid()->model()->footerText(7), footer);
        f.clickCell(7, 1);
        // Clicking the line back shows the rounded total in the total box.
        QCOMPARE(s->edthjsl_->text(), shown);

        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.scalar("select f_bssl from tb202401_thbsdcb where f_djh='202401150001'")
                         .toDouble(),
                 stored);
    }

    // Totals far beyond the usual are split and stored exactly once the host's limit allows
    // them: no pack is added, no loose unit lost.
    void largeTotalsSplitAndSaveExactly_data()
    {
        QTest::addColumn<QString>("precision");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("loose");
        QTest::addColumn<QString>("wholeShown");
        QTest::addColumn<QString>("looseShown");
        QTest::addColumn<double>("total");
        // 1200000011 in packs of 12 is 100000000 packs with 11 left over.
        QTest::newRow("1200000011 at 2") << "2"
                                         << ""
                                         << "1200000011"
                                         << "100000000.00"
                                         << "11.00" << 1200000011.0;
        // 1200011.999 is 100000 packs of 12, which is 1200000, with 11.999 left over.
        QTest::newRow("1200011.999 at 3") << "3"
                                          << ""
                                          << "1200011.999"
                                          << "100000.000"
                                          << "11.999" << 1200011.999;
        // 99999999 packs of 12 are 1199999988, and 11.999 more make 1199999999.999.
        QTest::newRow("packs and loose at 3") << "3"
                                              << "99999999"
                                              << "11.999"
                                              << "99999999.000"
                                              << "11.999" << 1199999999.999;
        // 1199999999.99 is 99999999 packs with 11.99 left, one hundredth short of another pack.
        QTest::newRow("one short of a pack at 2") << "2"
                                                  << ""
                                                  << "1199999999.99"
                                                  << "99999999.00"
                                                  << "11.99" << 1199999999.99;
    }
    void largeTotalsSplitAndSaveExactly()
    {
        QFETCH(QString, precision);
        QFETCH(QString, whole);
        QFETCH(QString, loose);
        QFETCH(QString, wholeShown);
        QFETCH(QString, looseShown);
        QFETCH(double, total);
        // The psxzsl row raises the limit and the stock is raised far above the totals, so neither
        // check refuses these lines.
        EntryFixture f(QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='sljd';"
                                      "update tbSysMsg set f_Csz='2000000000' where "
                                      "f_Csmc='psxzsl';"
                                      "update tbcwsp set f_sl=1e10 where f_spbm='010104';")
                               .arg(precision));
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010104"), whole); // ratio 12: the cursor is on the packs
        f.enter();
        // Enter moves from the whole-pack cell to the loose cell, column 7.
        QCOMPARE(f.grid()->col(), 7);
        f.type(loose);
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(f.grid()->Cells(5, 1), wholeShown);
        QCOMPARE(f.grid()->Cells(7, 1), looseShown);
        QCOMPARE(s->Lines.Items(0).f_bssl, total);
        // Leaving the line again changes nothing.
        f.clickCell(7, 1);
        f.clickCell(5, 1);
        QCOMPARE(f.grid()->Cells(5, 1), wholeShown);
        QCOMPARE(f.grid()->Cells(7, 1), looseShown);

        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        const double saved =
                f.scalar("select f_bssl from tb202401_thbsdcb where f_djh='202401150001'")
                        .toDouble();
        // The stored double is compared as text at three decimals, the finest precision these rows
        // use.
        QCOMPARE(QString::number(saved, 'f', 3), QString::number(total, 'f', 3));
    }

    // A tool button pressed while a lookup list waits for its pick: the list closes, the
    // pick lands nowhere, and the button then acts on the line it was pressed on.
    void buttonWhileAGoodsListIsOpen()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        s->CheckBDream->setChecked(false);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        f.key(Qt::Key_Down);
        f.clickCell(0, 1);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("0101"));
        bool listStayed = false;
        f.enter([&](QWidget *list) {
            // Delete pressed while the list waits for a pick.
            s->btnDelete->click();
            listStayed = list->isVisible();
            if (listStayed)
                pickCode(list, QStringLiteral("010106"));
        });
        // The list closed before the callback went on, so no pick was made.
        QVERIFY(!listStayed);
        QCOMPARE(f.prompts().texts(), QStringList());
        // The delete acted on row 1, where the typing was, removing 010101.
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010104")});
        QCOMPARE(f.grid()->Cells(0, 1), QStringLiteral("010104"));
        QCOMPARE(f.grid()->Cells(5, 1), QStringLiteral("5.00"));
        QCOMPARE(s->Lines.Items(0).f_dwbl, 12.0);
        // The grid's Enter advance is back on after the interrupted lookup.
        QVERIFY(f.grid()->enterAdvance());
    }

    void buttonWhileAReasonListIsOpen()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        f.key(Qt::Key_Down);
        // Column 11 is the reason code; "0" drops the reason list.
        f.clickCell(11, 1);
        f.type(QStringLiteral("0"));
        bool listStayed = false;
        f.enter([&](QWidget *list) {
            s->btnDelete->click();
            listStayed = list->isVisible();
            if (listStayed)
                pickCode(list, QStringLiteral("02"));
        });
        QVERIFY(!listStayed);
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010104")});
        // 010104 never had a reason: none may land on it.
        QCOMPARE(f.grid()->Cells(11, 1), QString());
        QCOMPARE(f.grid()->Cells(13, 1), QString());
        QVERIFY(s->ValidateLine(1));
        QCOMPARE(s->Lines.Items(0).f_zyyybm, QString());
    }

    // Save pressed while the goods list is open stores the bill once, without the goods the
    // list was offering.
    void saveWhileAGoodsListIsOpen()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        s->CheckBDream->setChecked(false);
        typeLine(f, QStringLiteral("010104"), QStringLiteral("5"));
        f.key(Qt::Key_Down);
        f.clickCell(0, 2);
        f.type(QStringLiteral("0101"));
        f.prompts().answer(ModalResult::No);
        f.enter([&](QWidget *list) {
            // Save during the list stores the bill; the No answers the print question.
            s->btnSaveBill->click();
            if (list->isVisible())
                pickCode(list, QStringLiteral("010106"));
        });
        QCOMPARE(s->Lines.Count(), 0);
        // Only 010104 was stored, so the goods the list offered were not added.
        QCOMPARE(f.scalar("select group_concat(f_spbm) from tb202401_thbsdcb where "
                          "f_djh='202401150001'")
                         .toString(),
                 QStringLiteral("010104"));
    }

    // Exit pressed while the goods list is open closes the screen once the pick has ended.
    void exitWhileAGoodsListIsOpen()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        s->CheckBDream->setChecked(false);
        f.clickCell(0, 1);
        f.type(QStringLiteral("0101"));
        bool listStayed = false;
        f.enter([&](QWidget *list) {
            s->btnExit->click();
            listStayed = list->isVisible();
            if (listStayed)
                pickCode(list, QStringLiteral("010106"));
        });
        QVERIFY(!listStayed);
        // The screen closes only after the list is gone, so the check waits for it.
        QTRY_VERIFY(!f.screenAlive());
    }

    // A lookup that stops early (no current month) must not hand back the goods picked the
    // time before.
    void failedMonthLookupAddsNothing()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        // A first pick leaves goods behind that the later, failing lookup must not reuse.
        s->btnDelete->click();
        QCOMPARE(s->Lines.Count(), 0);
        // With the current month's row removed, the lookup stops with the month message.
        f.exec(QStringLiteral("delete from tbSysMsg where f_Csmc='dqny'"));
        f.clickCell(0, 1);
        f.type(QStringLiteral("0104"));
        f.enter(pickFirstRow);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("没有可利用的系统当前年月！")});
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(f.grid()->Cells(0, 1), QString());
        QCOMPARE(f.grid()->Cells(3, 1), QString());
    }

    // One typo, one message; the cursor stays in the cell that holds it.
    void oneTypoOneMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        // Each typo is typed into the quantity cell the cursor reaches first: the loose cell for
        // 010101, the whole-pack cell for the box of 12.
        QTest::newRow("1..5 loose") << "010101" << 7 << "1..5";
        QTest::newRow("- loose") << "010101" << 7 << "-";
        QTest::newRow("1-2 loose") << "010101" << 7 << "1-2";
        QTest::newRow("1..5 packs") << "010104" << 5 << "1..5";
    }
    void oneTypoOneMessage()
    {
        QFETCH(QString, code);
        QFETCH(int, column);
        QFETCH(QString, typed);
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, code, QString());
        QCOMPARE(f.grid()->col(), column);
        f.type(typed);
        f.enter();
        const QStringList one{QStringLiteral("录入的数据有误!")};
        QCOMPARE(f.prompts().texts(), one);
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(f.grid()->row(), 1);
        QCOMPARE(f.grid()->col(), column);
        QCOMPARE(f.grid()->Cells(column, 1), typed);
        // Each later try to leave the cell shows the message once more.
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(f.grid()->col(), column);
        // Tab is held back the same way as Down.
        f.key(Qt::Key_Tab);
        QCOMPARE(f.prompts().count(), 3);
        QCOMPARE(f.grid()->col(), column);
        QCOMPARE(s->Lines.Count(), 1);
    }

    // Full-width forms typed in a quantity cell become ASCII; other characters are refused.
    void quantityCellsTakeOnlyTheirCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cell");
        QTest::newRow("full-width digits") << "１２"
                                           << "12";
        QTest::newRow("full-width point") << "１．５"
                                          << "1.5";
        QTest::newRow("full-width minus") << "－２"
                                          << "-2";
        QTest::newRow("Arabic-Indic digit") << "٣"
                                            << "";
        QTest::newRow("Devanagari digit") << "३"
                                          << "";
        // The ideographic full stop is not taken as a point and is dropped, so "1。5" becomes 15.
        QTest::newRow("ideographic stop") << "1。5"
                                          << "15";
        QTest::newRow("ASCII") << "2.5"
                               << "2.5";
    }
    void quantityCellsTakeOnlyTheirCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cell);
        // Both ways of typing are checked, each on a fresh fixture and screen.
        for (bool inputMethod : {false, true}) {
            EntryFixture f;
            f.open();
            typeLine(f, QStringLiteral("010101"), QString());
            QCOMPARE(f.grid()->col(), 7);
            if (inputMethod)
                commitText(f, typed);
            else
                typeUnicode(f, typed);
            QCOMPARE(f.grid()->editor()->text(), cell);
            QCOMPARE(f.grid()->Cells(7, 1), cell);
        }
    }

    // A full-width number typed and left is taken as the number, without a message.
    void fullWidthNumberIsTaken()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QString());
        typeUnicode(f, QStringLiteral("３"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList());
        // The full-width 3 is read as 3 and shown at two decimals.
        QCOMPARE(f.grid()->Cells(7, 1), QStringLiteral("3.00"));
        QCOMPARE(s->Lines.Items(0).f_bssl, 3.0);
    }

    // A reason lookup whose query throws gives the grid its Enter advance back.
    void enterAdvancesAfterAFailedReasonLookup()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("1"));
        f.clickCell(11, 1);
        f.type(QStringLiteral("0"));
        FaultyCoordinator faulty(f.coordinator(), DispId::OpenDataPacket,
                                 FaultyCoordinator::Fault::Throw);
        HostContext::Coordinator = CoorDisp(&faulty);
        // The lookup engine holds a coordinator of its own, so both are swapped for the query to
        // throw.
        s->LookupEngine->Coordinator = CoorDisp(&faulty);
        f.enter();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        s->LookupEngine->Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("connection lost")});
        // The failed lookup gave the Enter advance back.
        QVERIFY(f.grid()->enterAdvance());
        // An unchanged goods cell lets Enter advance one cell.
        f.clickCell(0, 1);
        f.key(Qt::Key_Return);
        // Enter on an unchanged goods cell moves one column on instead of looking the goods up
        // again.
        QCOMPARE(f.grid()->col(), 1);
    }

    // On Oracle '' is null, so a comparison with '' never holds there: the statements the
    // screen sends in ORACLE mode must have none, and still find the goods and their stock.
    void oracleStatementsHaveNoEmptyComparison()
    {
        EntryFixture f(QString(), QStringLiteral("ORACLE"));
        TfrmWhThBsdInput *s = f.open();
        // The dialect given to the fixture is what the lookup engine sees.
        QCOMPARE(s->LookupEngine->DatabaseType, QStringLiteral("ORACLE"));
        RecordingCoordinator recorder(f.coordinator());
        HostContext::Coordinator = CoorDisp(&recorder);
        s->LookupEngine->Coordinator = CoorDisp(&recorder);
        s->CheckBDream->setChecked(false);
        f.clickCell(0, 1);
        f.type(QStringLiteral("0101"));
        f.enter([](QWidget *list) { pickCode(list, QStringLiteral("010104")); });
        QCOMPARE(lineCodes(s), QStringList{QStringLiteral("010104")});
        // 010104 comes in packs of 12, so Enter moves to the loose cell before 30 is typed.
        f.enter();
        f.type(QStringLiteral("30"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("20"));
        f.key(Qt::Key_Down);
        HostContext::Coordinator = CoorDisp(f.coordinator());
        s->LookupEngine->Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(),
                 QStringList{QStringLiteral("商品(010101)报损数量超过了当前库存,当前库存为10.00")});
        // The stock of 010104, 100, was found in ORACLE mode.
        QCOMPARE(s->Lines.Items(0).f_kcsl, 100.0);
        QVERIFY(recorder.sql.size() > 4);
        // This matches '' right after =, <>, != or like, or right before one of them. The
        // lookarounds skip a doubled quote: "f_x=''" matches, but the '' inside 'a''b' does not.
        static const QRegularExpression emptyComparison(
                QStringLiteral(R"re((=|<>|!=|\blike)\s*''(?!')|(?<!')''\s*(=|<>|!=))re"),
                QRegularExpression::CaseInsensitiveOption);
        for (const QString &sql : std::as_const(recorder.sql))
            QVERIFY2(!emptyComparison.match(sql).hasMatch(), qPrintable(sql));
    }

    // The printed bill: every quantity stands next to its own (standard) unit, with the
    // packing beside it, and the total row adds no different units into one number.
    void printedBillPairsQuantitiesWithTheirUnits()
    {
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        TestPrinter printer;
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=100 where f_spbm='010101'"));
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010104"), QStringLiteral("3")); // 3 boxes of 12
        f.enter();
        f.type(QStringLiteral("3")); // and 3 packets
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("10"));
        f.key(Qt::Key_Down);
        typeLine(f, QStringLiteral("010106"), QStringLiteral("4"));
        f.key(Qt::Key_Down);
        QCOMPARE(f.prompts().texts(), QStringList());
        // 3 boxes of 12 plus 3 packets make 39.
        QCOMPARE(s->Lines.Items(0).f_bssl, 39.0);
        f.prompts().answer(ModalResult::Yes);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});

        const QString pdf = printer.printed();
        QVERIFY(!pdf.isEmpty());
        const QStringList lines = TestPrinter::text(pdf, {QStringLiteral("-layout")}).split(u'\n');
        const auto lineWith = [&](const QString &needle) {
            for (const QString &l : lines)
                if (l.contains(needle))
                    return l.simplified();
            return QString();
        };
        const QString box = lineWith(QStringLiteral("纸巾"));
        QVERIFY2(box.contains(QStringLiteral("12包/箱")), qPrintable(box));
        QVERIFY2(box.contains(QStringLiteral("39.00 包")), qPrintable(box));
        const QString cola = lineWith(QStringLiteral("可乐"));
        QVERIFY2(cola.contains(QStringLiteral("10.00 瓶")), qPrintable(cola));
        const QString loose = lineWith(QStringLiteral("散装"));
        QVERIFY2(loose.contains(QStringLiteral("4.00 斤")), qPrintable(loose));
        // Spaces are removed so the total row can be matched no matter how the layout spaced it.
        const QString total = lineWith(QStringLiteral("合")).remove(u' ');
        QVERIFY2(total.contains(QStringLiteral("共3行")), qPrintable(total));
        // Each total stands with its own unit: 39 packets, 10 bottles, 4 jin.
        QVERIFY2(total.contains(QStringLiteral("39.00包10.00瓶4.00斤")), qPrintable(total));
        // 53 would be 39 + 10 + 4 added across different units.
        QVERIFY2(!total.contains(QStringLiteral("53.00")), qPrintable(total));
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty() &&
            !qEnvironmentVariableIsEmpty("WHTHBSD_SNAPSHOT_DIR"))
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                               pdf,
                               QDir(qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR"))
                                       .filePath(QStringLiteral("printed-bill"))});
    }

    void creationFailsWhenTheMonthIsNotCarriedForward()
    {
        // An open month before the fixture's clock means the month was not carried forward, and
        // the screen refuses to open.
        EntryFixture f(QStringLiteral("update tbSysMsg set f_Csz='202312' where f_Csmc='dqny'"));
        TfrmWhThBsdInput *s = f.open();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("系统尚未结转,请进行结转处理")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("提示"));
        // The screen marks itself to close at show.
        QVERIFY(s->closeAtShow());
        QVERIFY(s->edtdjh->text().isEmpty()); // no number was drawn
        // The screen closes by itself, and the check waits for that.
        QTRY_VERIFY(f.screen() == nullptr);
    }
};

QTEST_MAIN(TestBillEntry)
#include "tst_billentry.moc"
