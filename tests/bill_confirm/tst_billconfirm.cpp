// Stepping through saved bills, loading, confirming and browsing them, on the reference
// host's coordinator over the fixture database (bills 202401050001 unconfirmed,
// 202401050002 confirmed by 李四, 202401100001 unconfirmed; 202312280001 confirmed).

#include "BillData.h"
#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "EntryFixture.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostMessages.h"
#include "HostTestDb.h"
#include "UnitThBsdInput.h"
#include "UnitThBsdQr.h"
#include "UnitThBsdSearch.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {
/// The real host, but every answer to a bill-number request (service 31) replaced.
class BillNumberAnswer : public ICoorDisp
{
public:
    // The wrapper lives on the test's stack and is installed as HostContext::Coordinator only
    // around one click, so addRef and release do nothing.
    BillNumberAnswer(ICoorDisp *inner, QVariant answer)
        : m_inner(inner)
        , m_answer(std::move(answer))
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // The real call runs first and only then is args[1] overwritten, so the host does its work
        // but the screen reads the planted answer.
        const QVariant done = m_inner->invoke(dispId, args);
        if (dispId == DispId::CallService && args.value(0).toInt() == BillData::ServiceBillNumber)
            args[1] = m_answer;
        return done;
    }

private:
    ICoorDisp *m_inner;
    QVariant m_answer;
};

/// The real host, keeping the packet of every save (service 32) it is sent.
class SaveRecorder : public ICoorDisp
{
public:
    explicit SaveRecorder(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // The packet is taken before forwarding: element 1 of the list in args[1].
        if (dispId == DispId::CallService && args.value(0).toInt() == BillData::ServiceSaveBill)
            packets << args.value(1).toList().value(1);
        return m_inner->invoke(dispId, args);
    }
    QVariantList packets;

private:
    ICoorDisp *m_inner;
};
/// The real host, whose confirmation comes back with notes beside the answer, as one its
/// standby server has not confirmed does.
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
        // Only a service 34 call that the real host answered true gets the notes in args[2]; a
        // refused confirmation passes through unchanged.
        if (dispId == DispId::CallService && args.at(0).toInt() == 34 && done.toBool())
            args[2] = QVariant(m_notes);
        return done;
    }

private:
    ICoorDisp *m_inner;
    QStringList m_notes;
};
} // namespace

class TestBillConfirm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // On first use every bill grid sizes its columns for what they hold, the name taking
    // what is left; a saved layout keeps its widths.
    void gridColumnsFitWhatTheyHold_data()
    {
        // screen picks the form (0 entry, 1 confirmation, 2 browsing); saved says whether a column
        // layout is written before it opens.
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("saved");
        for (const auto &[name, screen] :
             {std::pair{"entry", 0}, {"confirmation", 1}, {"browsing", 2}}) {
            QTest::addRow("%s, first use", name) << screen << false;
            QTest::addRow("%s, saved layout", name) << screen << true;
        }
    }
    void gridColumnsFitWhatTheyHold()
    {
        QFETCH(int, screen);
        QFETCH(bool, saved);
        // The ini section each form reads its layout from.
        const QString section = screen == 0   ? QStringLiteral("WhThBsdInput")
                                : screen == 1 ? QStringLiteral("WhThBsdQr")
                                              : QStringLiteral("WhThBsdSearch");
        EntryFixture f;
        // Stores a width of 50 for the goods-code column in that form's section before the form
        // opens.
        if (saved)
            WriteIniText(kIniFileName, section, QStringLiteral("商品编码"), QString(),
                         QStringLiteral("1,50"));
        TBillForm *s = screen == 0   ? static_cast<TBillForm *>(f.openAs<TfrmWhThBsdInput>())
                       : screen == 1 ? static_cast<TBillForm *>(f.openAs<TfrmWhThBsdQr>())
                                     : static_cast<TBillForm *>(f.openAs<TfrmWhThBsdSearch>());
        QVERIFY(s);
        // A resize message gives the form its working size before the widths are checked.
        HostMessageEvent resize(HostMessage::Resize, 800, 1280);
        QCoreApplication::sendEvent(s, &resize);
        TAdvColumnGrid *g = s->sgdInput;
        const QFontMetrics fm(g->view()->font());
        const auto width = [g](int c) {
            return g->Columns(c).width();
        };
        // With a saved layout only the stored width is checked, since fitting does not apply.
        if (saved) {
            QCOMPARE(width(BillCol::GoodsCode), 50);
            return;
        }
        // Each fitted column must be wider than a sample of the longest content it holds, measured
        // in the grid's font.
        QVERIFY(width(BillCol::GoodsCode) > fm.horizontalAdvance(QStringLiteral("0101010001")));
        QVERIFY(width(BillCol::Barcode) > fm.horizontalAdvance(QStringLiteral("69200001481340")));
        QVERIFY(width(BillCol::GoodsName) >
                fm.horizontalAdvance(QStringLiteral("康师傅红烧牛肉面五连")));
        QVERIFY(width(BillCol::Whole) > fm.horizontalAdvance(QStringLiteral("99999.00")));
        // Nothing left empty right of the last column, and nothing cut off.
        int all = 0;
        // Only visible columns count toward the width the grid must fill.
        for (int c = 0; c < g->columnCount(); ++c)
            all += g->Columns(c).visible() ? width(c) : 0;
        QCoreApplication::processEvents(); // the grid lays its view out
        const QTableView *v = g->view();
        const int room = v->viewport()->width() -
                         (v->verticalHeader()->isVisible() ? v->verticalHeader()->width() : 0);
        // Room is kept for a scrollbar, whether it shows or not.
        const int bar = v->verticalScrollBar()->sizeHint().width();
        // The total must lie between the room less a scrollbar width (with 2 pixels of slack) and
        // the full room, so the columns neither leave a gap nor run past the view.
        QVERIFY2(all >= room - bar - 2 && all <= room,
                 qPrintable(QStringLiteral("%1 of %2").arg(all).arg(room)));
    }
    // The form opens on the latest unconfirmed bill, its 2 lines in a 32-row grid that cannot be
    // edited.
    void confirmationOpensOnTheLastUnconfirmedBill()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        QVERIFY(!s->closeAtShow());
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401100001"));
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->Lines.Count(), 2);
        QCOMPARE(s->edtZdrq->text(), QStringLiteral("2024-01-10")); // the bill's own date
        QCOMPARE(s->edtzdr->text(), QStringLiteral("李四"));
        // Cells takes column then row; row 0 is the title row, so row 2 is the bill's second line.
        QCOMPARE(f.grid()->Cells(0, 2), QStringLiteral("010102"));
        QCOMPARE(f.grid()->Cells(7, 2), QStringLiteral("9.00"));
        QCOMPARE(f.grid()->Cells(11, 2), QStringLiteral("9001"));
        QCOMPARE(f.grid()->rowCount(), 32);
        QVERIFY(!f.grid()->editorOpen());                           // nothing can be typed
        // The confirmer code on each line is the signed-on operator's.
        QCOMPARE(s->Lines.Items(0).f_qrrbm, QStringLiteral("001")); // the operator confirms
    }

    // The fixture's two lines and as many boxes of 12 (30 pieces: 2 boxes and 6 loose) as
    // make up the bill; from 30 lines on one empty row stays above the footer.
    void loadedBillFillsTheGrid_data()
    {
        // lines is the bill's line count, rows the grid rows expected: 32 at least, otherwise
        // title row, lines, one empty row and the footer, so 30 lines give 1 + 30 + 1 + 1 = 33.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rows");
        QTest::newRow("2 lines") << 2 << 32;
        QTest::newRow("29 lines") << 29 << 32;
        QTest::newRow("30 lines") << 30 << 33;
        QTest::newRow("35 lines") << 35 << 38;
        QTest::newRow("1000 lines") << 1000 << 1003;
    }
    void loadedBillFillsTheGrid()
    {
        QFETCH(int, lines);
        QFETCH(int, rows);
        // Adds box lines numbered 2 up to lines-1 to the fixture's 2 lines, each 30 pieces at 12 a
        // box; lines = 35 adds 33 of them.
        const QString boxes =
                QStringLiteral("with recursive n(i) as (select 2 union all select i+1 from n"
                               " where i<%1) insert into tb202401_thbsdcb (f_djh,f_dnxh,f_spbm,"
                               "f_sphh,f_sptm,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,f_bssl,f_sl,"
                               "f_ycwbm,f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_ywxh) select "
                               "'202401100001',i,'010104','ZJ-01','6905','包',1,'箱',12,30,17,"
                               "'RQC','RDA','01','PS','破损',i+1 from n")
                        .arg(lines - 1);
        // With the default 2 lines nothing is inserted.
        EntryFixture f(lines > 2 ? boxes : QString());
        auto *s = f.openAs<TfrmWhThBsdQr>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->Lines.Count(), lines);
        TAdvColumnGrid *g = f.grid();
        QCOMPARE(g->rowCount(), rows);
        const QStringList first{"010101", "KL-01", "6901", "可乐", "瓶", "0.00", "瓶",
                                "1.00",   "1.00",  "RQC",  "RDA",  "01", "PS",   "破损"};
        const QStringList box{"010104", "ZJ-01", "6905", "纸巾", "箱", "2.00", "包",
                              "6.00",   "30.00", "RQC",  "RDA",  "01", "PS",   "破损"};
        for (int c = 0; c < first.size(); ++c) {
            QCOMPARE(g->Cells(c, 1), first.at(c));
            if (lines > 2)
                QCOMPARE(g->Cells(c, lines), box.at(c));
            QCOMPARE(g->Cells(c, lines + 1), QString()); // the empty row under the lines
        }
        QCOMPARE(g->Cells(7, 2), QStringLiteral("9.00"));
        // Each box line adds 2 whole boxes and 6 loose pieces; the fixture's two lines bring 0
        // boxes and 10 loose (1 + 9), so 35 lines sum to 66 boxes and 208 loose.
        QCOMPARE(g->footerSum(5), 2.0 * (lines - 2));
        QCOMPARE(g->footerSum(7), 10.0 + 6.0 * (lines - 2));
        // The cursor starts on the first line, with no editor open.
        QCOMPARE(g->row(), 1);
        QVERIFY(!g->editorOpen());
        QCOMPARE(f.prompts().count(), 0);
    }

    void steppingStopsAtBothEnds()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        // Back from the latest unconfirmed bill lands on the first unconfirmed one, passing the
        // confirmed bill between them; back again there only warns.
        s->ToolButton4->click();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050001"));
        s->ToolButton4->click();
        // Forward returns to the latest unconfirmed bill; the next forward warns and stays.
        s->ToolButton5->click();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        s->ToolButton5->click();
        QCOMPARE(f.prompts().texts(), (QStringList{QStringLiteral("已是首张收货单!"),
                                                   QStringLiteral("已是末张收货单!")}));
        QCOMPARE(f.prompts().last().caption, QStringLiteral("提示"));
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        // The first-bill button goes to the earliest unconfirmed bill.
        s->ToolButton2->click();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050001")); // the first unconfirmed
    }

    // A bill-number answer that is no number is refused with the request it answered.
    void badBillNumberAnswerSaysWhichRequest_data()
    {
        // button names the request the bad answer reaches; message is the exact error, which
        // quotes the answer.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("previous, text") << "ToolButton4" << QVariant(QStringLiteral("garbled"))
                                        << "取上一张单据号时宿主返回的 'garbled' 不是有效的整数值";
        // An answer that is not text is quoted only by its start, ended with an ellipsis.
        QTest::newRow("next, a packet")
                << "ToolButton5" << QVariant(QByteArray("WDP\x01\x02\x00\x00\x00", 8))
                << "取下一张单据号时宿主返回的 'WDP…' 不是有效的整数值";
        // After a successful confirmation the screen asks for the next bill number, which gets the
        // bad answer.
        QTest::newRow("after confirming")
                << "btnSaveBill" << QVariant(QStringLiteral("garbled"))
                << "确认后取下一张单据号时宿主返回的 'garbled' 不是有效的整数值";
    }
    void badBillNumberAnswerSaysWhichRequest()
    {
        QFETCH(QString, button);
        QFETCH(QVariant, answer);
        QFETCH(QString, message);
        // Enough stock at RQC that confirming the shown bill is not refused for stock.
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=50 where f_cwbm='RQC'"));
        auto *s = f.openAs<TfrmWhThBsdQr>();
        s->cmbprint->setCurrentIndex(-1); // no print question
        BillNumberAnswer bad(f.coordinator(), answer);
        // The wrapper stands in for the host during the click only and is taken out before any
        // check.
        HostContext::Coordinator = CoorDisp(&bad);
        s->findChild<QAbstractButton *>(button)->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        // The bad answer leaves the shown bill in place.
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
    }

    void billNumberPrompt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The digits after the first eight are widened to four with leading zeros: a typed 2
        // becomes 0002.
        QTest::newRow("sequence widened") << "202401052"
                                          << "202401050002";
        QTest::newRow("whole number") << "202401050001"
                                      << "202401050001";
        // Asking for the bill already on show loads it again without a message.
        QTest::newRow("the bill on show") << "202401100001"
                                          << "202401100001";
    }
    void billNumberPrompt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        // The queued answer is taken by the number prompt the click opens.
        f.prompts().answer(ModalResult::OK, typed);
        s->btnFPNO->click();
        QCOMPARE(f.prompts().last().caption, QStringLiteral("输入"));
        QCOMPARE(f.prompts().last().text, QStringLiteral("请输入收货单号:"));
        QCOMPARE(s->CurrentBillNo, shown);
        QCOMPARE(s->edtdjh->text(), shown);
    }

    // "-1" is what the host answers past either end; typed, it is a number like any other.
    void minusOneAtThePromptIsNotFound()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        f.prompts().answer(ModalResult::OK, QStringLiteral("-1"));
        QTest::mouseClick(s->btnFPNO, Qt::LeftButton);
        // Two prompts: the number request and the not-found error.
        QCOMPARE(f.prompts().count(), 2);
        QCOMPARE(f.prompts().last().text, QStringLiteral("没有找到单据 -1"));
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401100001"));
        QCOMPARE(s->Lines.Count(), 2);
        QCOMPARE(f.grid()->Cells(0, 1), QStringLiteral("010101"));
    }

    // The maker and confirmer names are eight bytes wide: a longer one is cut on a whole
    // character.
    void longNamesAreCutToEightBytes()
    {
        // Five characters, each counting two bytes here, so only four fit into eight bytes.
        EntryFixture f(QStringLiteral("update tb202401_thbsdzb set f_zdrmc='欧阳诸葛亮',"
                                      " f_qrrmc='欧阳诸葛亮'"));
        auto *q = f.openAs<TfrmWhThBsdQr>();
        QCOMPARE(q->edtzdr->text(), QStringLiteral("欧阳诸葛"));
        QCOMPARE(q->Lines.Items(0).f_zdrmc, QStringLiteral("欧阳诸葛"));
        // The confirmation screen must be gone before the browsing screen opens on the same
        // fixture; QTRY_VERIFY waits for the close.
        QTest::mouseClick(q->btnExit, Qt::LeftButton);
        QTRY_VERIFY(!f.screenAlive());

        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QTest::mouseClick(s->ToolButton4, Qt::LeftButton); // the confirmed 202401050002
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050002"));
        QCOMPARE(s->edtzdr->text(), QStringLiteral("欧阳诸葛"));
        QCOMPARE(s->EdtQrr_->text(), QStringLiteral("欧阳诸葛"));
    }

    void confirmingBooksTheStockAndMovesOn()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        s->ToolButton4->click(); // 202401050001: 010101 x4, 010102 x2
        // No answers the print question that follows a successful confirmation.
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        // f_zt "1" marks the bill confirmed, and the confirmer name is the signed-on operator's.
        QCOMPARE(
                f.scalar("select f_zt from tb202401_thbsdzb where f_djh='202401050001'").toString(),
                QStringLiteral("1"));
        QCOMPARE(f.scalar("select f_qrrmc from tb202401_thbsdzb where f_djh='202401050001'")
                         .toString(),
                 QStringLiteral("张三"));
        // Stock of 010101 at the source location once the bill is booked.
        QCOMPARE(f.scalar("select f_sl from tbcwsp where f_cwbm='RQC' and f_spbm='010101'")
                         .toDouble(),
                 6.0);
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001")); // the next unconfirmed
        QCOMPARE(s->Lines.Count(), 2);
    }

    // Confirmed on the server, not yet confirmed by its standby: the clerk reads the host's
    // warning, and the screen moves on as after any confirmation.
    void unconfirmedConfirmationWarnsAndMovesOn()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdQr>();
        s->ToolButton4->click(); // 202401050001
        const QStringList notes{QStringLiteral("单据 202401050001 已确认"),
                                QStringLiteral("已保存在数据库服务器上,但备用服务器没有确认收到;"
                                               "服务器如在此时切换,这次保存可能丢失,请稍后核对")};
        NotingCoordinator line(f.coordinator(), notes);
        HostContext::Coordinator = CoorDisp(&line);
        // OK closes the warning built from the notes; No then answers the print question.
        f.prompts().answer(ModalResult::OK);
        f.prompts().answer(ModalResult::No); // no printing
        s->btnSaveBill->click();
        HostContext::Coordinator = CoorDisp(f.coordinator());
        // The notes are joined with CR LF into one message, shown first under the warning caption.
        QCOMPARE(f.prompts().texts(), (QStringList{notes.join(QStringLiteral("\r\n")),
                                                   QStringLiteral("是否打印该单据？")}));
        QCOMPARE(f.prompts().requests().first().caption, QStringLiteral("警告"));
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001")); // the next unconfirmed
    }

    void refusedConfirmationKeepsTheBill()
    {
        EntryFixture f; // 202401100001 needs 9 of 010102, only 5 at RQC
        auto *s = f.openAs<TfrmWhThBsdQr>();
        // Short of stock: a single error naming the goods code, the lines still on show and the
        // bill left unconfirmed.
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().count(), 1);
        QVERIFY2(f.prompts().last().text.contains(QStringLiteral("010102")),
                 qPrintable(f.prompts().last().text));
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(s->Lines.Count(), 2);
        QCOMPARE(
                f.scalar("select f_zt from tb202401_thbsdzb where f_djh='202401100001'").toString(),
                QStringLiteral("0"));
    }

    // The screen opens on the last unconfirmed bill: confirming it moves back to the one
    // still waiting before it, and only the confirmation of that one closes the screen.
    void theLastConfirmationClosesTheScreen()
    {
        // Enough stock for every bill, so both confirmations go through.
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=50 where f_cwbm='RQC'"));
        auto *s = f.openAs<TfrmWhThBsdQr>();
        s->cmbprint->setCurrentIndex(-1); // no print question
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().count(), 0);
        // Lets any queued close run, showing that confirming the latest bill does not end the
        // screen.
        QCoreApplication::processEvents();
        QVERIFY(f.screenAlive());
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050001"));
        QCOMPARE(s->edtdjh->text(), QStringLiteral("202401050001"));
        QCOMPARE(s->Lines.Count(), 2);
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().count(), 0);
        // No unconfirmed bill remains, and the screen then closes; QTRY_VERIFY waits for it.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb where f_zt='0'").toInt(), 0);
        QTRY_VERIFY(!f.screenAlive());
    }

    // The header shows the making date of the bill on show, not the day of signing on.
    void headerShowsTheBillsMakingDate_data()
    {
        QTest::addColumn<bool>("browse");
        QTest::newRow("confirmation") << false;
        QTest::newRow("browsing") << true;
    }
    void headerShowsTheBillsMakingDate()
    {
        QFETCH(bool, browse);
        EntryFixture f;
        // TBillBrowseForm is the base both forms share for stepping through bills.
        TBillBrowseForm *s = browse ? static_cast<TBillBrowseForm *>(f.openAs<TfrmWhThBsdSearch>())
                                    : f.openAs<TfrmWhThBsdQr>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->edtZdrq->text(), QStringLiteral("2024-01-10"));
        QTest::mouseClick(s->ToolButton2, Qt::LeftButton); // the first, made on the 5th
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050001"));
        QCOMPARE(s->edtZdrq->text(), QStringLiteral("2024-01-05"));
        // The print data carries the same making date; dashes are removed before comparing.
        QVERIFY(s->FillPrintData());
        s->cdsPrint.first();
        QVERIFY(s->cdsPrint.fieldText(QStringLiteral("f_zdrq")).remove(u'-') ==
                QStringLiteral("20240105"));
        QCOMPARE(f.prompts().count(), 0);
    }

    // A bill made on the 10th, re-saved from browsing on the 15th, is still made on the 10th:
    // in what the screen sends and in what the host keeps. The header then shows no bill.
    void browsingResaveKeepsTheMakingDate()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        // The sign-on day differs from the bill's making date, so a save that wrote the sign-on
        // day would be caught.
        QCOMPARE(s->LoginInfo.Date, QStringLiteral("20240115"));
        SaveRecorder recorder(f.coordinator());
        HostContext::Coordinator = CoorDisp(&recorder);
        f.prompts().answer(ModalResult::No);
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        QCOMPARE(recorder.packets.size(), 1);
        ClientDataSet sent;
        sent.loadFromVariant(recorder.packets.first());
        // Every record of the sent packet must carry the making date.
        for (sent.first(); !sent.eof(); sent.next())
            QCOMPARE(sent.fieldText(QStringLiteral("f_zdrq")), QStringLiteral("20240110"));
        QCOMPARE(f.scalar("select f_zdrq from tb202401_thbsdzb where f_djh='202401100001'")
                         .toString(),
                 QStringLiteral("20240110"));
        // After the save the screen shows no bill: no lines, status, number or date.
        QCOMPARE(s->Lines.Count(), 0);
        QCOMPARE(s->lbZt->text(), QString());
        QCOMPARE(s->edtdjh->text(), QString());
        QCOMPARE(s->edtZdrq->text(), QString());
    }

    // Only the entry screen looks goods up: the full-association switch is not offered here.
    // A line stored without a pack unit prints its packing as "1瓶/瓶", not a bare "1瓶/".
    void printedPackingHasNoBareSeparator_data()
    {
        QTest::addColumn<int>("screen");
        QTest::newRow("entry") << 0;
        QTest::newRow("confirmation") << 1;
        QTest::newRow("browsing") << 2;
    }
    void printedPackingHasNoBareSeparator()
    {
        QFETCH(int, screen);
        // Clears the pack unit of the lines whose unit type is 0.
        EntryFixture f(QStringLiteral("update tb202401_thbsdcb set f_jldw='' where f_jldwlx=0"));
        TBillForm *s = nullptr;
        if (screen == 0) {
            // The entry screen has no stored lines, so one is typed and its pack unit cleared by
            // hand.
            TfrmWhThBsdInput *input = f.open();
            f.clickCell(0, 1);
            f.type(QStringLiteral("010101"));
            f.enter();
            QCOMPARE(input->Lines.Count(), 1);
            input->Lines.Items(0).f_jldw.clear();
            s = input;
        } else {
            s = screen == 1 ? static_cast<TBillForm *>(f.openAs<TfrmWhThBsdQr>())
                            : f.openAs<TfrmWhThBsdSearch>();
            QCOMPARE(s->Lines.Items(0).f_jldw, QString());
        }
        // With no pack unit both unit fields print the base unit and the ratio is 1.
        QVERIFY(s->FillPrintData());
        s->cdsPrint.first();
        QCOMPARE(s->cdsPrint.fieldText(QStringLiteral("f_bzjldw")), QStringLiteral("瓶"));
        QCOMPARE(s->cdsPrint.fieldText(QStringLiteral("f_jldw")), QStringLiteral("瓶"));
        QCOMPARE(s->cdsPrint.fieldFloat(QStringLiteral("f_dwbl")), 1.0);
    }

    void noFullAssociationSwitch_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<bool>("shown");
        QTest::newRow("entry") << 0 << true;
        QTest::newRow("confirmation") << 1 << false;
        QTest::newRow("browsing") << 2 << false;
    }
    void noFullAssociationSwitch()
    {
        QFETCH(int, screen);
        QFETCH(bool, shown);
        EntryFixture f;
        TBillForm *s = screen == 0   ? static_cast<TBillForm *>(f.open())
                       : screen == 1 ? static_cast<TBillForm *>(f.openAs<TfrmWhThBsdQr>())
                                     : f.openAs<TfrmWhThBsdSearch>();
        // isHidden tells an explicit hide apart even while the window is not shown.
        QCOMPARE(!s->CheckBDream->isHidden(), shown);
        QVERIFY(!s->cmbprint->isHidden());
    }

    void browsingShowsEveryStatus()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->lbZt->text(), QStringLiteral("未确认"));
        // The bill-number prompt is not offered while browsing.
        QVERIFY(!s->btnFPNO->isVisible());
        s->ToolButton4->click();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401050002"));
        QCOMPARE(s->lbZt->text(), QStringLiteral("已确认"));
        QCOMPARE(s->EdtQrr_->text(), QStringLiteral("李四"));
        QCOMPARE(s->EdtQrrq_->text(), QStringLiteral("20240106"));
        // A click below the lines clears the confirmer shown.
        f.clickCell(0, 5); // beyond the lines
        QCOMPARE(s->EdtQrr_->text(), QString());
    }

    // Saving a loaded bill replaces it; a confirmed one is refused by the host.
    void browsingSaveReplacesTheBill()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        // Still 3 bills and 2 lines for this one: the save replaced the bill rather than adding a
        // copy.
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb").toInt(), 3);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdcb where f_djh='202401100001'")
                         .toInt(),
                 2);
        s->ToolButton4->click(); // the confirmed 202401050002
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        // After the refusal the confirmed bill stays on show with its single line.
        QCOMPARE(s->Lines.Count(), 1);
    }

    // The host refuses to store a confirmed bill: what is on show stays as it was loaded.
    void refusedBrowsingSaveKeepsTheLoadedValues()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QTest::mouseClick(s->ToolButton4, Qt::LeftButton); // the confirmed 202401050002
        QCOMPARE(s->EdtQrrq_->text(), QStringLiteral("20240106"));
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().count(), 1);
        QVERIFY2(f.prompts().last().text.contains(QStringLiteral("已经确认")),
                 qPrintable(f.prompts().last().text));
        QCOMPARE(s->EdtQrrq_->text(), QStringLiteral("20240106"));
        QCOMPARE(s->EdtQrr_->text(), QStringLiteral("李四"));
        QCOMPARE(s->lbZt->text(), QStringLiteral("已确认"));
        // The line records keep their loaded dates and maker.
        const TTransferRecord &r = s->Lines.Items(0);
        QCOMPARE(r.f_zdrq, QStringLiteral("20240105"));
        QCOMPARE(r.f_qrrq, QStringLiteral("20240106"));
        QCOMPARE(r.f_zdrmc, QStringLiteral("张三"));
        // Clicking a line fills the header from that line again and still shows the loaded date.
        f.clickCell(0, 1);
        QCOMPARE(s->EdtQrrq_->text(), QStringLiteral("20240106"));
    }

    // After a save has reset the screen, Save has nothing to send and asks nothing.
    void browsingSaveWithoutLinesDoesNothing()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        f.prompts().answer(ModalResult::No);
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        QCOMPARE(s->Lines.Count(), 0);
        // With no lines the second click sends nothing and asks nothing, and no bill is added.
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().count(), 1);
        QCOMPARE(f.scalar("select count(*) from tb202401_thbsdzb").toInt(), 3);
    }

    void browsingOpenedOnOneBill()
    {
        EntryFixture f;
        QWidget owner;
        // Opened without the fixture's openAs, so host and user code are set by hand.
        HostContext::Coordinator = CoorDisp(f.coordinator());
        HostContext::UserCode = QStringLiteral("001");
        // Opens on one given bill of a given day for the given user.
        auto *s = TfrmWhThBsdSearch::CreateForBill(&owner, QStringLiteral("20231228"),
                                                   QStringLiteral("202312280001"),
                                                   QStringLiteral("001"));
        QVERIFY(!s->closeAtShow());
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202312280001"));
        QCOMPARE(s->Lines.Count(), 1);
        QCOMPARE(s->lbZt->text(), QStringLiteral("已确认"));
        QCOMPARE(s->size(), QSize(744, 470));
        delete s;

        // A bill number that does not exist makes the form close as soon as it shows.
        auto *missing = TfrmWhThBsdSearch::CreateForBill(&owner, QStringLiteral("20231228"),
                                                         QStringLiteral("202312289999"),
                                                         QStringLiteral("001"));
        QVERIFY(missing->closeAtShow());
        delete missing;
    }

    // Saving an unconfirmed bill from browsing wrote its tax rates as 0, its production
    // dates empty: the screens showed 0% for lines the entry screen shows as 13%.
    void browsingSaveKeepsWhatItDoesNotChange()
    {
        EntryFixture f(QStringLiteral(
                "update tb202401_thbsdcb set f_sl=13-4*f_dnxh,f_scrq='2023120'||f_dnxh,"
                "f_spcd='杭州',f_ggxh='500ml',f_ywxh=f_dnxh+5 where f_djh='202401100001'"));
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        QCOMPARE(s->edtsl_->text(), QStringLiteral("13%"));
        f.clickCell(0, 2);
        QCOMPARE(s->edtsl_->text(), QStringLiteral("9%"));
        // Every stored column of the bill's lines joined into one string, compared before and
        // after the save.
        const QString lines = QStringLiteral(
                "select group_concat(x) from (select f_djh||'|'||f_dnxh||'|'||f_spbm||'|'||"
                "f_sphh||'|'||f_sptm||'|'||f_spcd||'|'||f_ggxh||'|'||f_bzjldw||'|'||f_jldwlx||"
                "'|'||f_jldw||'|'||f_dwbl||'|'||f_bssl||'|'||f_sl||'|'||f_ycwbm||'|'||f_mbcwbm||"
                "'|'||f_yybm||'|'||f_yyzjf||'|'||f_yynl||'|'||f_scrq||'|'||f_ywxh as x"
                " from tb202401_thbsdcb where f_djh='202401100001' order by f_dnxh) t");
        const QString before = f.scalar(lines).toString();
        QVERIFY2(before.contains(QStringLiteral("|20231201|6")), qPrintable(before));
        f.prompts().answer(ModalResult::No);
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        QCOMPARE(f.scalar(lines).toString(), before);
    }

    // Clerk A has a bill on show, clerk B (another host program) saves it, then A saves:
    // both were told "saved" and B's change was gone.
    void browsingSaveOfABillChangedMeanwhile()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        QCOMPARE(s->CurrentBillNo, QStringLiteral("202401100001"));
        // A second host on the same database file, standing for the other clerk.
        HostCoordinator *b = HostTestDb::open(f.dbPath());
        QVariant answer;
        QString messages;
        // Service 33 loads the bill for its period; its first record's box count is set to 6 and
        // service 32 saves it.
        QVERIFY2(HostTestDb::callService(b, 33, {QStringLiteral("202401"), s->CurrentBillNo},
                                         &answer, &messages),
                 qPrintable(messages));
        DataPacket theirs = DataPacket::decode(answer.toByteArray()).value_or(DataPacket());
        theirs.records[0][theirs.fieldIndex(QStringLiteral("f_bssl"))] = 6.0;
        const bool saved = HostTestDb::callService(
                b, 32, {QStringLiteral("20240115"), theirs.toVariant()}, &answer, &messages);
        // Released before the check, so a failed save does not leave the second host open.
        b->release();
        QVERIFY2(saved, qPrintable(messages));

        // The first clerk's save is refused, the lines stay on show and the database keeps the
        // other clerk's 6.
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().texts(),
                 QStringList{QStringLiteral("单据 202401100001 在您打开后已被他人修改,本次没有保存,"
                                            "请重新打开该单据")});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("错误"));
        QCOMPARE(s->Lines.Count(), 2); // still on show
        QCOMPARE(f.scalar("select f_bssl from tb202401_thbsdcb where f_djh='202401100001'"
                          " and f_dnxh=0")
                         .toDouble(),
                 6.0);

        // Loaded again, the clerk's save goes through.
        QTest::mouseClick(s->ToolButton7, Qt::LeftButton);
        // No answers the print question, which only a save that went through asks.
        f.prompts().answer(ModalResult::No);
        QTest::mouseClick(s->btnSaveBill, Qt::LeftButton);
        QCOMPARE(f.prompts().last().text, QStringLiteral("是否打印该单据？"));
    }

    void previewWithoutATemplate()
    {
        EntryFixture f;
        auto *s = f.openAs<TfrmWhThBsdSearch>();
        // No template is selected, so each of the two buttons only reports that none is chosen.
        s->cmbprint->setCurrentIndex(-1);
        s->ToolButton6->click();
        s->ToolButton8->click();
        QCOMPARE(f.prompts().texts(), (QStringList{QStringLiteral("未选择报表模板！"),
                                                   QStringLiteral("未选择报表模板！")}));
    }
};

// Builds the test's main around a QApplication, which the widget tests need.
QTEST_MAIN(TestBillConfirm)
#include "tst_billconfirm.moc"
