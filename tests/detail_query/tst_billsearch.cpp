// The detail query screen on the reference host's coordinator over the fixture database.

#include "AdvDBGridEh.h"
#include "EntryFixture.h"
#include "HostMessages.h"
#include "RecordSet.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdSearch.h"

#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {
/// Confirms the condition builder as it is (no expressions: no condition).
PromptAnswer confirmBuilder(const PromptRequest &r)
{
    if (auto *ok = r.dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
        ok->click();
    return PromptAnswer{r.dialog->result(), {}};
}

/// Counts the 1027 messages the host application window receives.
class AppWindow : public QObject
{
public:
    int beforeQuery = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (HostMessageEvent::from(e, HostMessage::BeforeQuery))
            ++beforeQuery;
        return false;
    }
};
} // namespace

class TestBillSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchesTheMonthsOfTheRange()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        QVERIFY(!s->closeAtShow());
        AppWindow counter;
        HostContext::HostAppHandle->installEventFilter(&counter);
        QCOMPARE(s->edtrzrq_b->date(), QDate(2024, 1, 15));
        s->edtrzrq_b->setDate(QDate(2023, 12, 1));
        f.prompts().answerWith(confirmBuilder);
        s->btnSearch->click();
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        QCOMPARE(counter.beforeQuery, 1);
        QCOMPARE(s->cdspass->recordCount(), 6);
        QCOMPARE(s->dgdView->footerText(0), QStringLiteral("合计:6条"));
        s->cdspass->first();
        QCOMPARE(s->cdspass->fieldText(QStringLiteral("f_djh")), QStringLiteral("202312280001"));
        QVERIFY(s->MemoCondition->toPlainText().contains(QStringLiteral("入账日期:")));
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty())
            s->window()->grab().save(QDir(snapshots).filePath(QStringLiteral("billsearch.png")));

        // Printed as shown: the title, the rows and the page texts.
        f.prompts().answer(ModalResult::OK);
        s->btnPrint->click();
        QCOMPARE(f.prompts().requests().last().text, QStringLiteral("请准备好打印机，进行打印!"));
        const QString pdf = QDir(f.printDir()).filePath(QStringLiteral("明细查询.pdf"));
        QVERIFY(QFile::exists(pdf));
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *expected : {"退货报损单明细查询", "202312280001", "牙刷", "操 作 员:张三"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    }

    void rangeChecksAskNothingOfTheHost_data()
    {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("before the start month")
                << QDate(2023, 11, 30) << QDate(2024, 1, 10) << "报损年月不能小于启用年月!";
        QTest::newRow("after today")
                << QDate(2024, 1, 1) << QDate(2024, 1, 16) << "报损结束日期不能大于当前日期!";
        QTest::newRow("reversed") << QDate(2024, 1, 10) << QDate(2024, 1, 5)
                                  << "报损起始日期不能大于结束入账日期!";
    }
    void rangeChecksAskNothingOfTheHost()
    {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, message);
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->edtrzrq_b->setDate(begin);
        s->edtrzrq_e->setDate(end);
        s->btnSearch->click();
        QCOMPARE(f.prompts().texts(), QStringList{message});
        QCOMPARE(f.prompts().last().caption, QStringLiteral("警告"));
        QVERIFY(!s->cdspass->active());
    }

    void doubleClickOpensTheBill()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        s->btnPreview->click(); // nothing before the first search
        QCOMPARE(f.prompts().count(), 0);
        s->edtrzrq_b->setDate(QDate(2024, 1, 1));
        f.prompts().answerWith(confirmBuilder);
        s->btnSearch->click();
        QCOMPARE(s->cdspass->recordCount(), 5);
        QString shown;
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *form = r.dialog->findChild<TfrmWhThBsdSearch *>();
            shown = form ? form->CurrentBillNo : QString();
            return PromptAnswer{QDialog::Accepted, {}};
        });
        s->dgdView->setCurrentIndex(s->dgdView->model()->index(2, 0));
        s->dgdViewDblClick();
        QCOMPARE(shown, QStringLiteral("202401050002"));
    }

    void keysOfTheScreen()
    {
        EntryFixture f;
        auto *s = f.openAs<TFrmWhThBsdBillSearch>();
        QTest::keyClick(s->dgdView, Qt::Key_F4);
        QVERIFY(s->MemoCondition->isVisible());
        QTest::keyClick(s->dgdView, Qt::Key_F4);
        QVERIFY(!s->MemoCondition->isVisible());
        QTest::keyClick(s->dgdView, Qt::Key_S, Qt::ControlModifier); // no binding
        QCOMPARE(f.prompts().count(), 0);
    }
};

QTEST_MAIN(TestBillSearch)
#include "tst_billsearch.moc"
