// The entry screen in scanning mode: barcodes typed as a scanner types them, ended by Enter,
// on the reference host's coordinator.

#include "ColumnGrid.h"
#include "CommonRoutines.h"
#include "EntryFixture.h"
#include "UnitThBsdInput.h"

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {
constexpr int kRefusedColour = 0x00C0C0FF;

/// The lines as "code:ratio:total".
QStringList lines(const TfrmWhThBsdInput *s)
{
    QStringList out;
    for (int i = 0; i < s->Lines.Count(); ++i) {
        const TTransferRecord &r = s->Lines.Items(i);
        out << QStringLiteral("%1:%2:%3").arg(r.f_spbm).arg(r.f_dwbl).arg(r.f_bssl);
    }
    return out;
}

/// The whole and loose cells of every line row, "whole/loose".
QStringList quantityCells(EntryFixture &f)
{
    QStringList out;
    for (int row = 1; row <= f.screen()->Lines.Count(); ++row)
        out << f.grid()->Cells(5, row) + QLatin1Char('/') + f.grid()->Cells(7, row);
    return out;
}

/// Turns scanning on through the options dialog, as a clerk does.
void chooseScanMode(EntryFixture &f, bool on)
{
    f.prompts().answerWith([on](const PromptRequest &r) {
        auto *box = r.dialog->findChild<QCheckBox *>(QStringLiteral("chkScanMode"));
        if (box)
            box->setChecked(on);
        r.dialog->findChild<QPushButton *>(QStringLiteral("btnok"))->click();
        return PromptAnswer{r.dialog->result()};
    });
    f.screen()->btnYy->click();
}

/// A scanner: each key goes to the window, which hands it to whatever has the focus when
/// the key is taken from the queue, as keys from the keyboard are. All keys of all codes are
/// queued before the first is handled.
class Scanner : public QObject
{
public:
    explicit Scanner(QWidget *window)
        : m_window(window->windowHandle())
    {
    }
    /// A code and its end: Enter, or a line feed as some scanners are set to send (X11 gives
    /// it as key 0x0a with the text "\n").
    void queue(const QString &code, bool lineFeed = false)
    {
        for (QChar c : code) {
            post(QEvent::KeyPress, Qt::Key(c.unicode()), QString(c));
            post(QEvent::KeyRelease, Qt::Key(c.unicode()), QString(c));
        }
        const Qt::Key end = lineFeed ? Qt::Key('\n') : Qt::Key_Return;
        const QString text = lineFeed ? QStringLiteral("\n") : QStringLiteral("\r");
        post(QEvent::KeyPress, end, text);
        post(QEvent::KeyRelease, end, text);
    }
    /// Handles everything queued, up to a mark posted behind the keys.
    void run()
    {
        m_done = false;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        for (int i = 0; i < 100000 && !m_done; ++i)
            QCoreApplication::processEvents();
        QVERIFY(m_done);
    }
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_done = true;
        return true;
    }

private:
    void post(QEvent::Type type, Qt::Key key, const QString &text)
    {
        QCoreApplication::postEvent(m_window, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
    QWindow *m_window;
    bool m_done = false;
};
/// How a code is ended.
enum class End { Enter, LineFeed, CtrlJ };

/// Keys as the window system gives them, each with its time stamp: the characters of code
/// gap milliseconds apart from start, then its end key, to whatever holds the focus in the
/// grid. Answers the time after the last key.
qint64 keysAt(EntryFixture &f, const QString &code, qint64 gap, End end, qint64 start = 100000,
              bool held = false)
{
    qint64 t = start;
    const auto send = [&](int key, Qt::KeyboardModifiers mods, const QString &text) {
        QWidget *target = f.grid()->editorOpen() ? static_cast<QWidget *>(f.grid()->editor())
                                                 : static_cast<QWidget *>(f.grid());
        const bool repeat = held && key != Qt::Key_Return && t != start;
        QKeyEvent press(QEvent::KeyPress, key, mods, text, repeat);
        press.setTimestamp(quint64(t));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        release.setTimestamp(quint64(t));
        QCoreApplication::sendEvent(target, &release);
    };
    for (QChar c : code) {
        send(c.unicode(), Qt::NoModifier, QString(c));
        t += gap;
    }
    switch (end) {
    case End::Enter:
        send(Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        break;
    case End::LineFeed:
        send('\n', Qt::NoModifier, QStringLiteral("\n"));
        break;
    case End::CtrlJ:
        send(Qt::Key_J, Qt::ControlModifier, QStringLiteral("\n"));
        break;
    }
    return t + gap;
}

/// Goods with barcodes of a scanner's length: 可乐's own unit, and 纸巾's box of 12.
const char *const kLongBarcodes =
        "insert into tbsptm (f_spbm,f_sptm,f_zmbm,f_dwbl,f_jldw,f_xh,f_zjdw,f_ggxh) values "
        "('010101','6920000000036','',1,'瓶',0,1,''),('010104','6920000014002','',12,'箱',2,1,'')";
} // namespace

class TestEntryScan : public QObject
{
    Q_OBJECT

private:
    static TfrmWhThBsdInput *openScanning(EntryFixture &f)
    {
        TfrmWhThBsdInput *s = f.open();
        chooseScanMode(f, true);
        f.prompts().clear();
        f.clickCell(0, 1);
        return s;
    }
    static void scan(EntryFixture &f, const QString &code)
    {
        f.type(code);
        f.key(Qt::Key_Return);
    }

private Q_SLOTS:
    // Off unless chosen; chosen in the options dialog and kept for the next opening.
    void scanModeIsChosenAndKept()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = f.open();
        QVERIFY(!s->scanMode());
        QVERIFY(!s->lblStatus->isVisible());
        chooseScanMode(f, true);
        QVERIFY(s->scanMode());
        QVERIFY(s->lblStatus->isVisible());
        QString v;
        ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("ScanMode"), v,
                    QString(), QString());
        QCOMPARE(v, QStringLiteral("1"));

        s->btnExit->click();
        QTRY_VERIFY(!f.screenAlive());
        s = f.open();
        QVERIFY(s->scanMode());
        chooseScanMode(f, false);
        QVERIFY(!s->scanMode());
        s->btnExit->click();
        QTRY_VERIFY(!f.screenAlive());
        QVERIFY(!f.open()->scanMode());
    }

    void scansBuildTheLines_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("endColumn"); // a new line: its first cell; else where it was
        QTest::newRow("unit barcode") << 0 << QStringList{"6901"} << QStringList{"010101:1:1"}
                                      << QStringList{"0.00/1.00"} << "010101 可乐 1瓶" << 0;
        QTest::newRow("pack barcode, barcode column")
                << 2 << QStringList{"6905"} << QStringList{"010104:12:12"}
                << QStringList{"1.00/0.00"} << "010104 纸巾 1箱" << 0;
        QTest::newRow("repeat") << 0 << QStringList{"6901", "6901", "6901"}
                                << QStringList{"010101:1:3"} << QStringList{"0.00/3.00"}
                                << "第1行 可乐 加1瓶，合计3.00" << 0;
        QTest::newRow("pack, unit and pack of one goods")
                << 0 << QStringList{"6905", "6908", "6905"} << QStringList{"010104:12:25"}
                << QStringList{"2.00/1.00"} << "第1行 纸巾 加1箱，合计25.00" << 0;
        QTest::newRow("unit, then pack of one goods")
                << 2 << QStringList{"6908", "6905"} << QStringList{"010104:1:13"}
                << QStringList{"0.00/13.00"} << "第1行 纸巾 加1箱，合计13.00" << 2;
        QTest::newRow("two goods in turn")
                << 0 << QStringList{"6901", "6905", "6901", "6908"}
                << QStringList{"010101:1:2", "010104:12:13"}
                << QStringList{"0.00/2.00", "1.00/1.00"} << "第2行 纸巾 加1包，合计13.00" << 0;
        // The stock at RQC is 10: the eleventh is refused, the ten stay.
        QTest::newRow("stock") << 0 << QStringList(11, "6901") << QStringList{"010101:1:10"}
                               << QStringList{"0.00/10.00"}
                               << "6901：商品(010101)报损数量超过了当前库存,当前库存为10.00" << 0;
    }
    void scansBuildTheLines()
    {
        QFETCH(int, column);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, cells);
        QFETCH(QString, status);
        QFETCH(int, endColumn);
        EntryFixture f;
        TfrmWhThBsdInput *s = openScanning(f);
        // A reason picked earlier goes with each new line, as in the ordinary entry.
        s->PickedReason = {QStringLiteral("01"), QStringLiteral("PS"), QStringLiteral("破损")};
        for (const QString &code : codes) {
            f.clickCell(column, s->Lines.Count() + 1);
            scan(f, code);
        }
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lines(s), expected);
        QCOMPARE(quantityCells(f), cells);
        QCOMPARE(s->lblStatus->text(), status);
        for (int row = 1; row <= s->Lines.Count(); ++row)
            QCOMPARE(f.grid()->Cells(11, row), QStringLiteral("01"));
        // Ready for the next scan: the first cell of the new-line row, empty and open.
        QCOMPARE(f.grid()->row(), s->Lines.Count() + 1);
        QCOMPARE(f.grid()->col(), endColumn);
        QVERIFY(f.grid()->editorOpen());
        QCOMPARE(f.grid()->editor()->text(), QString());
        // The footer adds up what the scans built.
        double whole = 0;
        for (const QString &c : cells)
            whole += c.section('/', 0, 0).toDouble();
        QCOMPARE(f.grid()->footerSum(5), whole);
    }

    // A scan that cannot be taken: no box, its reason in the status area, the row marked,
    // the cursor in the emptied cell; the next scan goes on from there.
    void refusedScans_data()
    {
        QTest::addColumn<QString>("extraSql");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown") << "" << 0 << "0000"
                                 << "无此商品条码";
        QTest::newRow("prefix of a barcode") << "" << 2 << "690"
                                             << "无此商品条码";
        QTest::newRow("state forbids") << "" << 0 << "6903"
                                       << "该商品不能调出方退货调拨！";
        QTest::newRow("no retail price") << "" << 2 << "6909"
                                         << "金额控制类商品，不允许录入!";
        QTest::newRow("bundle") << "" << 0 << "6904"
                                << "该商品为捆绑商品，不允许操作!";
        QTest::newRow("limit") << "update tbSysMsg set f_Csz='11' where f_Csmc='psxzsl'" << 0
                               << "6905"
                               << "报损数量不能大于11!";
        QTest::newRow("no stock row") << "delete from tbcwsp where f_spbm='010104'" << 2 << "6908"
                                      << "商品(010104)报损数量超过了当前库存,当前库存为0.00";
    }
    void refusedScans()
    {
        QFETCH(QString, extraSql);
        QFETCH(int, column);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        EntryFixture f(extraSql);
        TfrmWhThBsdInput *s = openScanning(f);
        scan(f, QStringLiteral("6901"));
        f.clickCell(column, 2);
        scan(f, code);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lines(s), QStringList{"010101:1:1"});
        QCOMPARE(s->lblStatus->text(), code + QStringLiteral("：") + reason);
        QCOMPARE(f.grid()->rowColour(2), kRefusedColour);
        QCOMPARE(f.grid()->row(), 2);
        QCOMPARE(f.grid()->col(), column);
        QCOMPARE(f.grid()->editor()->text(), QString());
        for (int c = 0; c < 14; ++c)
            QCOMPARE(f.grid()->Cells(c, 2), QString());

        scan(f, QStringLiteral("6901"));
        QCOMPARE(lines(s), QStringList{"010101:1:2"});
        QVERIFY(f.grid()->rowColour(2) != kRefusedColour);
        QCOMPARE(f.prompts().texts(), QStringList());
    }

    // Refused on a line already on the bill: the line keeps what it had.
    void refusedRepeatKeepsTheLine()
    {
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=20 where f_spbm='010104'"));
        TfrmWhThBsdInput *s = openScanning(f);
        scan(f, QStringLiteral("6905"));
        scan(f, QStringLiteral("6905"));
        QCOMPARE(s->lblStatus->text(),
                 QStringLiteral("6905：商品(010104)报损数量超过了当前库存,当前库存为20.00"));
        QCOMPARE(lines(s), QStringList{"010104:12:12"});
        QCOMPARE(quantityCells(f), QStringList{"1.00/0.00"});
        scan(f, QStringLiteral("6908"));
        QCOMPARE(lines(s), QStringList{"010104:12:13"});
        QCOMPARE(f.prompts().texts(), QStringList());
    }

    // A quantity typed by hand is checked as ever, and the cursor goes back for scans.
    void handTypedQuantityBetweenScans()
    {
        EntryFixture f;
        TfrmWhThBsdInput *s = openScanning(f);
        scan(f, QStringLiteral("6905"));
        f.clickCell(7, 1);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("3"));
        f.key(Qt::Key_Return);
        QCOMPARE(lines(s), QStringList{"010104:12:15"});
        QCOMPARE(f.grid()->row(), 2);
        QCOMPARE(f.grid()->col(), 0);
        scan(f, QStringLiteral("6905"));
        QCOMPARE(lines(s), QStringList{"010104:12:27"});
        QCOMPARE(quantityCells(f), QStringList{"2.00/3.00"});

        // Too many by hand: the ordinary warning, and the cursor stays on the quantity.
        f.clickCell(7, 1);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("100001"));
        f.key(Qt::Key_Return);
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("报损数量不能大于100000!")});
        QCOMPARE(f.grid()->row(), 1);
    }

    // A scanner's burst lands wherever the cursor is: here the whole-pack cell of a line just
    // picked by hand. The scan goes on the bill, the cell keeps what it held, nothing opens;
    // the same keys typed by a person are typing.
    void burstIntoAQuantityCell_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("held");
        QTest::newRow("scanner, Enter") << 4 << int(End::Enter) << "";
        QTest::newRow("scanner, Ctrl+J") << 4 << int(End::CtrlJ) << "";
        QTest::newRow("scanner, line feed") << 2 << int(End::LineFeed) << "";
        QTest::newRow("scanner, after a quantity typed") << 4 << int(End::Enter) << "2";
        QTest::newRow("person, Enter") << 60 << int(End::Enter) << "";
        QTest::newRow("person, Ctrl+J") << 60 << int(End::CtrlJ) << "";
        // A key held down repeats fast, but it is the clerk's.
        QTest::newRow("key held down") << -4 << int(End::Enter) << "";
    }
    void burstIntoAQuantityCell()
    {
        QFETCH(int, gap);
        QFETCH(int, end);
        QFETCH(QString, held);
        EntryFixture f(QString::fromUtf8(kLongBarcodes));
        TfrmWhThBsdInput *s = openScanning(f);
        // Picked by hand by its name: the cursor waits in the whole-pack cell.
        f.clickCell(3, 1);
        for (QChar c : QStringLiteral("纸巾")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(f.grid()->editor(), &press);
        }
        f.enter();
        QCOMPARE(lines(s), QStringList{"010104:12:0"});
        QCOMPARE(f.grid()->row(), 1);
        QCOMPARE(f.grid()->col(), 5);
        f.type(held);

        if (gap < 0)
            keysAt(f, QStringLiteral("6666666666666"), -gap, End(end), 100000, true);
        else
            keysAt(f, QStringLiteral("6920000000036"), gap, End(end));
        if (gap >= 0 && gap < 30) {
            QCOMPARE(f.prompts().texts(), QStringList());
            QCOMPARE(lines(s), (QStringList{"010104:12:0", "010101:1:1"}));
            QCOMPARE(s->lblStatus->text(), QStringLiteral("010101 可乐 1瓶"));
            QCOMPARE(f.grid()->row(), 1);
            QCOMPARE(f.grid()->col(), 5);
            QCOMPARE(f.grid()->Cells(5, 1), held);
            QCOMPARE(f.grid()->editor()->text(), held);
            QCOMPARE(quantityCells(f).last(), QStringLiteral("0.00/1.00"));
        } else {
            // Typed by a person: the digits are a quantity, and too many of them.
            QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("报损数量不能大于100000!")});
            QCOMPARE(lines(s), QStringList{"010104:12:0"});
            QVERIFY(f.grid()->Cells(5, 1).startsWith(
                    held +
                    (gap < 0 ? QStringLiteral("6666666666666") : QStringLiteral("6920000000036"))));
        }
    }

    // Two scans ended by Ctrl+J, the second straight after the first: two scans, not one
    // code glued from both; and a code ended by Ctrl+J in the code cell as by Enter.
    void ctrlJEndsAScan()
    {
        EntryFixture f(QString::fromUtf8(kLongBarcodes));
        TfrmWhThBsdInput *s = openScanning(f);
        qint64 t = keysAt(f, QStringLiteral("6920000000036"), 3, End::CtrlJ);
        keysAt(f, QStringLiteral("6920000014002"), 3, End::CtrlJ, t);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lines(s), (QStringList{"010101:1:1", "010104:12:12"}));

        f.type(QStringLiteral("6901"));
        f.key(Qt::Key_J, Qt::ControlModifier);
        QCOMPARE(lines(s), (QStringList{"010101:1:2", "010104:12:12"}));
        QCOMPARE(f.grid()->row(), 3);
        QCOMPARE(f.grid()->editor()->text(), QString());
    }

    // A code typed by hand into the code cell that is no barcode is a goods code, exactly;
    // in the barcode cell it stays a barcode.
    void goodsCodeTypedWhileScanning_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("status");
        QTest::newRow("goods code")
                << 0 << "010104" << QStringList{"010104:1:1"} << "010104 纸巾 1包";
        QTest::newRow("barcode in the code cell")
                << 0 << "6905" << QStringList{"010104:12:12"} << "010104 纸巾 1箱";
        QTest::newRow("prefix of a goods code")
                << 0 << "01010" << QStringList() << "01010：无此商品条码";
        QTest::newRow("goods code in the barcode cell")
                << 2 << "010104" << QStringList() << "010104：无此商品条码";
    }
    void goodsCodeTypedWhileScanning()
    {
        QFETCH(int, column);
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        QFETCH(QString, status);
        EntryFixture f;
        TfrmWhThBsdInput *s = openScanning(f);
        f.clickCell(column, 1);
        scan(f, code);
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lines(s), expected);
        QCOMPARE(s->lblStatus->text(), status);
    }

    // What the status line says of a line goes once the clerk has mended the line.
    void statusGoesWithItsLine()
    {
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=20 where f_spbm='010104'"));
        TfrmWhThBsdInput *s = openScanning(f);
        scan(f, QStringLiteral("6905"));
        scan(f, QStringLiteral("6905"));
        QCOMPARE(s->lblStatus->text(),
                 QStringLiteral("6905：商品(010104)报损数量超过了当前库存,当前库存为20.00"));
        f.clickCell(7, 1);
        f.grid()->editor()->selectAll();
        f.type(QStringLiteral("3"));
        f.key(Qt::Key_Return);
        QCOMPARE(lines(s), QStringList{"010104:12:15"});
        QCOMPARE(s->lblStatus->text(), QStringLiteral("扫描模式"));
        QCOMPARE(f.prompts().texts(), QStringList());
    }

    // Fifty scans queued as a scanner types them, before the first is handled: every key
    // lands in the scan it belongs to; nothing opens; the bill is stored as scanned.
    void burstOfScans()
    {
        EntryFixture f(QStringLiteral("update tbcwsp set f_sl=1000 where f_spbm='010104'"));
        TfrmWhThBsdInput *s = openScanning(f);
        QStringList codes;
        for (int i = 0; i < 10; ++i)
            codes << "6901"
                  << "6905"
                  << "6908"
                  << "6905"
                  << "6907";
        codes[7] = QStringLiteral("0000");     // unknown
        codes[21] = QStringLiteral("6903");    // state forbids
        codes[33] = QStringLiteral("6904999"); // unknown, longer than the others
        Scanner scanner(s->window());
        for (qsizetype i = 0; i < codes.size(); ++i)
            scanner.queue(codes.at(i), i % 2 == 1);
        scanner.run();

        const int cola = int(codes.count("6901"));
        const int packs = int(codes.count("6905"));
        const int units = int(codes.count("6908"));
        const int loose = int(codes.count("6907"));
        QCOMPARE(f.prompts().texts(), QStringList());
        QCOMPARE(lines(s), (QStringList{QStringLiteral("010101:1:%1").arg(cola),
                                        QStringLiteral("010104:12:%1").arg(packs * 12 + units),
                                        QStringLiteral("010106:1:%1").arg(loose)}));
        QCOMPARE(f.grid()->footerSum(5), double(packs + units / 12));
        QCOMPARE(s->lblStatus->text(), QStringLiteral("第3行 散装 加1斤，合计%1.00").arg(loose));
        QCOMPARE(f.grid()->row(), 4);
        QCOMPARE(f.grid()->editor()->text(), QString());

        f.prompts().answer(ModalResult::No);
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts(), QStringList{QStringLiteral("是否打印该单据？")});
        const QString cb = QStringLiteral(
                "select f_bssl from tb202401_thbsdcb where f_djh='202401150001' and f_spbm='%1'");
        QCOMPARE(f.scalar(cb.arg("010101")).toDouble(), double(cola));
        QCOMPARE(f.scalar(cb.arg("010104")).toDouble(), double(packs * 12 + units));
        QCOMPARE(f.scalar(cb.arg("010106")).toDouble(), double(loose));
    }
};

QTEST_MAIN(TestEntryScan)
#include "tst_entryscan.moc"
