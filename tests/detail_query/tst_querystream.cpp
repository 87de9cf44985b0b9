// The detail query's search with the rows arriving in parts from the real coordinator over
// the fixture database: the screen stays live, Esc stops the query, a failure half-way
// leaves no half result, and a host without the calls for parts is asked as before.

#include "AdvDBGridEh.h"
#include "CommonRoutines.h"
#include "DBGridFooter.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "RecordSet.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "SearchedScreen.h"
#include "UnitThBsdBillSearch.h"

#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <stdexcept>

namespace {

/// The real coordinator as the screen reaches it, with what a test needs of a host: one
/// without the calls for parts, one that holds parts back (the query is then still
/// running when the test acts), or one whose fetch fails after the first part.
class PartsHost final : public ICoorDisp
{
public:
    enum class Calls { Answered, AnswerFalse, Throw, AnswerNothing };

    explicit PartsHost(ICoorDisp *real)
        : m_real(real)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        const bool partsCall = dispId == DispId::BeginRecordset ||
                               dispId == DispId::FetchRecordset ||
                               dispId == DispId::CancelRecordset;
        if (!partsCall)
            return m_real->invoke(dispId, args);
        if (dispId == DispId::BeginRecordset)
            ++begins;
        switch (calls) {
        case Calls::AnswerFalse:
            return QVariant(false);
        case Calls::Throw:
            throw std::runtime_error("DISP_E_UNKNOWNNAME");
        case Calls::AnswerNothing:
            return QVariant();
        case Calls::Answered:
            break;
        }
        if (dispId == DispId::BeginRecordset)
            given = 0;
        if (dispId == DispId::CancelRecordset) {
            ++cancels;
            const QVariant answer = m_real->invoke(dispId, args);
            cancelAnswers.append(answer.toBool());
            return answer;
        }
        if (dispId == DispId::FetchRecordset && given >= holdAfter) {
            if (failAfterFirst) {
                QVariantList cancel{args.at(0)};
                m_real->invoke(DispId::CancelRecordset, cancel);
                args[1] = QVariantList{QStringLiteral("SQL 语句执行出错: 连接已断开"),
                                       QStringLiteral("SQL: ...")};
                return QVariant(false);
            }
            args[1] = QVariant();
            args[2] = false;
            return QVariant(true);
        }
        const QVariant answer = m_real->invoke(dispId, args);
        if (dispId == DispId::FetchRecordset && args.at(1).isValid())
            ++given;
        return answer;
    }

    Calls calls = Calls::Answered;
    int holdAfter = 1 << 30; ///< parts passed on before the next are held back
    bool failAfterFirst = false;
    int given = 0;
    int begins = 0;
    int cancels = 0;
    QList<bool> cancelAnswers;

private:
    ICoorDisp *m_real;
};

/// The fixture database with 40 more lines (46 from 2023-12-01), a coordinator that hands
/// them out 1, then 7 at a time, and the detail query screen on it.
class StreamFixture
{
public:
    StreamFixture()
    {
        QFile::remove(QDir(HostProgramFolder()).filePath(kIniFileName));
        const QString path = m_dir.filePath(QStringLiteral("host.sqlite3"));
        QString error, sql;
        if (!HostTestDb::create(path, &error))
            qFatal("fixture: %s", qPrintable(error));
        for (int k = 10; k < 50; ++k)
            sql += QStringLiteral("insert into tb202401_thbsdcb (f_djh,f_dnxh,f_spbm,f_bssl,"
                                  "f_ycwbm,f_mbcwbm,f_yybm) values ('202401050001',%1,'010101',"
                                  "%2,'RQC','RDA','01');")
                           .arg(k)
                           .arg(k * 0.5);
        if (!HostTestDb::exec(path, sql, &error))
            qFatal("fixture: %s", qPrintable(error));
        HostSettings s = HostTestDb::settings(path);
        s.firstPartRows = 1;
        s.partRows = 7;
        coord = new HostCoordinator(s);
        host = std::make_unique<PartsHost>(coord);
        m_parent = new QWidget(&m_app);
        m_app.resize(900, 600);
        m_parent->setGeometry(0, 0, 900, 600);
        m_app.show();
    }
    ~StreamFixture()
    {
        delete screen.data();
        HostContext::reset();
        host.reset();
        coord->release();
    }
    TFrmWhThBsdBillSearch *open()
    {
        static const QByteArray user("\x03"
                                     "001");
        screen = OpenScreen<TFrmWhThBsdBillSearch>(
                &m_app, &m_notify, reinterpret_cast<const uchar *>(user.constData()), m_parent,
                host.get());
        QCoreApplication::processEvents();
        screen->edtrzrq_b->setDate(QDate(2023, 12, 1));
        return screen;
    }
    /// Clicks 查询 with the builder confirmed as it is.
    void search()
    {
        prompts.answerWith(confirmBuilder);
        screen->btnSearch->click();
    }
    /// Every cell of the grid as shown, row by row.
    QList<QStringList> shown() const
    {
        QList<QStringList> rows;
        const QAbstractItemModel *m = screen->dgdView->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < m->columnCount(); ++c)
                row.append(m->data(m->index(r, c)).toString());
            rows.append(row);
        }
        return rows;
    }
    QString footer() const { return screen->dgdView->footerText(0); }
    QString total() const
    {
        return screen->dgdView->footerText(
                screen->dgdView->columnOfField(QStringLiteral("f_bssl")));
    }

    HostCoordinator *coord = nullptr;
    std::unique_ptr<PartsHost> host;
    ScriptedPrompter prompts;
    QPointer<TFrmWhThBsdBillSearch> screen;

private:
    QTemporaryDir m_dir;
    QWidget m_app;
    QWidget *m_parent = nullptr;
    QWidget m_notify;
};

constexpr int kLines = 46;
const QString kBusy = QStringLiteral("正在查询,结果还不完整,请等查询完成或取消后再试!");

} // namespace

class TestQueryStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parts typed each by their own values read as the one packet of all their rows would:
    // a column widens (whole numbers to fractions or text), nulls take any type, a text
    // met again is the same text.
    void partsReadAsOnePacket_data()
    {
        QTest::addColumn<QList<DataPacket>>("parts");
        const auto part = [](FieldType type, const QVariantList &values) {
            DataPacket p;
            p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                        {QStringLiteral("v"), type, 0}};
            for (const QVariant &v : values)
                p.records.append({QStringLiteral("B%1").arg(v.toString().size() % 2), v});
            return p;
        };
        const QVariant null;
        QTest::newRow("whole numbers, then fractions") << QList<DataPacket>{
                part(FieldType::Integer, {1, 2}), part(FieldType::Float, {2.5, null})};
        QTest::newRow("whole numbers, then 64-bit ones") << QList<DataPacket>{
                part(FieldType::Integer, {1}), part(FieldType::LargeInt, {qint64(1) << 40})};
        QTest::newRow("numbers, then text")
                << QList<DataPacket>{part(FieldType::Float, {1.5}),
                                     part(FieldType::String, {QStringLiteral("x"), null})};
        QTest::newRow("nulls first, nulls between") << QList<DataPacket>{
                part(FieldType::String, {null, null}), part(FieldType::Integer, {7}),
                part(FieldType::String, {null}), part(FieldType::Integer, {8})};
        DataPacket without;
        without.fields = {{QStringLiteral("f_djh"), FieldType::String, 12}};
        without.records = {{QStringLiteral("B9")}};
        QTest::newRow("a part without the field")
                << QList<DataPacket>{part(FieldType::Integer, {3}), without};
    }
    void partsReadAsOnePacket()
    {
        QFETCH(QList<DataPacket>, parts);
        RecordSet set;
        int appended = 0;
        connect(&set, &RecordSet::rowsAppended, &set, [&] { ++appended; });
        QStringList expected;
        for (const DataPacket &p : parts) {
            for (const PacketRecord &r : p.records)
                expected.append(r.at(0).toString() + u'|' +
                                (p.fields.size() > 1 && r.at(1).isValid()
                                         ? (r.at(1).typeId() == QMetaType::Double
                                                    ? QString::number(r.at(1).toDouble(), 'g', 15)
                                                    : r.at(1).toString())
                                         : QStringLiteral("<null>")));
            set.append(ColumnPacket::fromRows(DataPacket(p)));
        }
        set.endAppend();
        QCOMPARE(appended, int(parts.size()) - 1);
        QStringList got;
        for (int r = 0; r < set.recordCount(); ++r) {
            const QVariant v = set.value(r, 1);
            got.append(set.value(r, 0).toString() + u'|' +
                       (v.isValid() ? (v.typeId() == QMetaType::Double
                                               ? QString::number(v.toDouble(), 'g', 15)
                                               : v.toString())
                                    : QStringLiteral("<null>")));
        }
        QCOMPARE(got, expected);
        // A filter finds a text in every part it came in.
        set.setFilter(QStringLiteral("f_djh='B1'"));
        set.setFiltered(true);
        int ones = 0;
        for (const QString &e : std::as_const(expected))
            ones += e.startsWith(QStringLiteral("B1|")) ? 1 : 0;
        QCOMPARE(set.recordCount(), ones);
    }

    // The rows of a year arrive while the clerk works on: they are appended part by part,
    // and the grid ends as the blocking query leaves it.
    void rowsArriveWhileTheScreenStaysLive()
    {
        StreamFixture f;
        auto *s = f.open();
        int appended = 0;
        connect(s->cdspass, &RecordSet::rowsAppended, s, [&] { ++appended; });
        f.host->holdAfter = 1; // the rest once the checks below are done
        f.search();
        // The click has returned before the first part: the screen is live.
        QVERIFY(s->queryRunning());
        QVERIFY(s->lblRead->isVisible());
        QVERIFY(s->btnStopQuery->isVisible());
        // What needs the whole result says it is not complete yet.
        for (QToolButton *b : {s->ButFilter, s->btnExport}) {
            b->click();
            QCOMPARE(f.prompts.last().text, kBusy);
            QCOMPARE(f.prompts.last().caption, QStringLiteral("提示"));
        }
        QTRY_COMPARE(f.host->given, 1);
        QCOMPARE(s->cdspass->totalCount(), 1);
        QCOMPARE(s->lblRead->text(), QStringLiteral("已读取 1 条"));
        QCOMPARE(f.footer(), QStringLiteral("合计:1条 (正在查询...)"));
        QHeaderView *titles = s->dgdView->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(0) + 5, 5));
        QCOMPARE(f.prompts.last().text, QStringLiteral("正在查询,请等查询完成或取消后再排序!"));
        QVERIFY(s->cdspass->sort().isEmpty());
        f.host->holdAfter = 1 << 30;
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QVERIFY(appended >= 2);
        QVERIFY(!s->lblRead->isVisible());
        QVERIFY(!s->btnStopQuery->isVisible());
        QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
        const QList<QStringList> inParts = f.shown();
        const QString total = f.total();

        // The same search on a host that answers it at once.
        f.host->calls = PartsHost::Calls::AnswerFalse;
        f.search();
        QVERIFY(!s->queryRunning());
        QCOMPARE(f.shown(), inParts);
        QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
        QCOMPARE(f.total(), total);
        QCOMPARE(f.host->cancels, 0);
    }

    // A grouped grid keeps its group lines while parts arrive and counts every row once the
    // result is whole, as the same grid does over the result answered at once; its chart too.
    void groupedGridWhileRowsArrive()
    {
        StreamFixture f;
        auto *s = f.open();
        s->dgdView->addGroupLevel(QStringLiteral("f_spmc"));
        QTest::mouseClick(s->btnChart, Qt::LeftButton);
        f.host->holdAfter = 2;
        f.search();
        QTRY_COMPARE(f.host->given, 2);
        // Lines of a part added to a grouped grid do not show as rows between the groups.
        const int linesAtTwo = s->dgdView->model()->rowCount();
        f.host->holdAfter = 1 << 30;
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QVERIFY(s->dgdView->model()->rowCount() > linesAtTwo);
        const QList<QStringList> inParts = f.shown();
        qint64 lines = 0;
        double sum = 0;
        for (const GroupSummary &g : s->dgdView->firstLevelGroups()) {
            lines += g.count;
            sum += g.sum;
        }
        QCOMPARE(lines, qint64(kLines));
        double charted = 0;
        for (const auto &i : s->ChartPane->items())
            charted += i.value;
        QCOMPARE(charted, sum);

        f.host->calls = PartsHost::Calls::AnswerFalse;
        f.search();
        QVERIFY(!s->queryRunning());
        QCOMPARE(f.shown(), inParts);
    }

    // A host that has only the calls the screens used before: the search asks OpenRecordset.
    void hostWithoutTheCallsForParts_data()
    {
        QTest::addColumn<int>("calls");
        QTest::newRow("answers false") << int(PartsHost::Calls::AnswerFalse);
        QTest::newRow("throws") << int(PartsHost::Calls::Throw);
        QTest::newRow("answers nothing") << int(PartsHost::Calls::AnswerNothing);
    }
    void hostWithoutTheCallsForParts()
    {
        QFETCH(int, calls);
        StreamFixture f;
        f.host->calls = PartsHost::Calls(calls);
        auto *s = f.open();
        f.search();
        QVERIFY(!s->queryRunning());
        QCOMPARE(f.host->begins, 1);
        QCOMPARE(s->cdspass->recordCount(), kLines);
        QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
        QCOMPARE(f.prompts.unscriptedCount(), 0);
        QVERIFY(!s->lblRead->isVisible());
    }

    // Esc stops the query in the host: what was read stays, said to be incomplete, or the
    // earlier result when nothing had arrived; the next search gets the whole result.
    void escStopsTheQuery_data()
    {
        QTest::addColumn<int>("partsFirst"); ///< parts on show when Esc is pressed
        QTest::newRow("half-way") << 1;
        QTest::newRow("before any row") << 0;
    }
    void escStopsTheQuery()
    {
        QFETCH(int, partsFirst);
        StreamFixture f;
        auto *s = f.open();
        f.search();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QCOMPARE(s->cdspass->recordCount(), kLines);
        const QList<QStringList> earlier = f.shown();

        f.host->holdAfter = partsFirst;
        f.search();
        if (partsFirst > 0)
            QTRY_COMPARE(f.host->given, partsFirst);
        QVERIFY(s->queryRunning());
        QTest::keyClick(s->dgdView, Qt::Key_Escape);
        QVERIFY(!s->queryRunning());
        QVERIFY(f.screen); // Esc stopped the query, not the screen
        QCOMPARE(f.host->cancelAnswers, QList<bool>{true});
        QVERIFY(!s->btnStopQuery->isVisible());
        if (partsFirst > 0) {
            QCOMPARE(s->cdspass->recordCount(), 1); // the first part: one row
            QCOMPARE(f.footer(), QStringLiteral("合计:1条 (查询已取消, 结果不完整)"));
            // The note is read whole: it runs on over the empty cells beside the count.
            const DBGridFooter *footer = s->dgdView->footer();
            QVERIFY(footer->textRect(0).width() >
                    footer->fontMetrics().horizontalAdvance(f.footer()));
            QVERIFY(footer->textRect(0).width() > footer->columnRect(0).width());
            QCOMPARE(s->lblRead->text(), QStringLiteral("查询已取消, 已读取 1 条, 结果不完整"));
        } else {
            QCOMPARE(f.shown(), earlier);
            QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
            QCOMPARE(s->lblRead->text(), QStringLiteral("查询已取消"));
        }
        // Nothing of the stopped query arrives later.
        const int rows = s->cdspass->totalCount();
        QCoreApplication::processEvents();
        QCOMPARE(s->cdspass->totalCount(), rows);

        f.host->holdAfter = 1 << 30;
        f.search();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QCOMPARE(f.shown(), earlier);
        QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
        // With nothing running, Esc leaves the screen as before.
        QTest::keyClick(s->dgdView, Qt::Key_Escape);
        QTRY_VERIFY(!f.screen);
    }

    // The host's failure half-way is shown, and the rows read before it go with it.
    void failureHalfWayLeavesNoHalfResult()
    {
        StreamFixture f;
        auto *s = f.open();
        f.host->holdAfter = 1;
        f.host->failAfterFirst = true;
        f.search();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QVERIFY(f.prompts.last().text.contains(QStringLiteral("SQL 语句执行出错: 连接已断开")));
        QVERIFY(!s->cdspass->active());
        QCOMPARE(s->dgdView->model()->rowCount(), 0);
        QVERIFY(!s->lblRead->isVisible());
        QVERIFY(!s->btnStopQuery->isVisible());
        s->btnExport->click(); // nothing to export, and it says so
        QCOMPARE(f.prompts.last().text, QStringLiteral("没有可导出的数据。"));

        f.host->failAfterFirst = false;
        f.host->holdAfter = 1 << 30;
        f.search();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QCOMPARE(s->cdspass->recordCount(), kLines);
    }

    // A list stopped half-way says so under the title of every printed page, and is only
    // printed or exported when the user says to, from the screen and from its preview; the
    // whole list of the next search is neither marked nor asked about.
    void cutShortListSaysSo()
    {
        const QString mark = QStringLiteral("查询已取消，结果不完整");
        const QString askPrint = QStringLiteral("查询已取消，结果不完整，仍要打印吗？");
        const QString askExport = QStringLiteral("查询已取消，结果不完整，仍要导出吗？");
        StreamFixture f;
        auto *s = f.open();
        f.host->holdAfter = 6; // 1 + 5 × 7 rows: more than a page
        f.search();
        QTRY_COMPARE(f.host->given, 6);
        QTest::keyClick(s->dgdView, Qt::Key_Escape);
        QVERIFY(!s->queryRunning());
        QCOMPARE(s->cdspass->recordCount(), 36);
        QVERIFY(s->resultIncomplete());

        // Each page's header, as the preview lays it out; the preview's own print and export
        // ask first, and stop on 否.
        const auto preview = [&](QStringList &headers,
                                 const std::function<void(ReportPreviewDialog *)> &then) {
            f.prompts.answerWith([&](const PromptRequest &r) {
                auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
                if (!d)
                    return PromptAnswer{ModalResult::None, {}};
                TReportEngine &e = d->engine();
                e.countPages();
                for (int page = 0; page < e.pageCount(); ++page) {
                    QString text;
                    const QList<ReportPlacement> &pl = e.pages().at(page).placements;
                    for (int p = 0; p < pl.size(); ++p)
                        if (e.reportTemplate().bands.at(pl.at(p).band).type ==
                            ReportBandType::PageHeader)
                            for (int i = 0;
                                 i < e.reportTemplate().bands.at(pl.at(p).band).items.size(); ++i)
                                text += e.itemText(page, p, i) + u'\n';
                    headers << text;
                }
                then(d);
                return PromptAnswer{QDialog::Rejected, {}};
            });
            s->btnPreview->click();
        };
        QStringList headers;
        preview(headers, [&](ReportPreviewDialog *d) {
            f.prompts.answer(ModalResult::No);
            d->action(QStringLiteral("actPrint"))->trigger();
            QCOMPARE(f.prompts.last().text, askPrint);
            f.prompts.answer(ModalResult::No);
            d->action(QStringLiteral("actExport"))->trigger();
            QCOMPARE(f.prompts.last().text, askExport);
        });
        QCOMPARE(f.prompts.unscriptedCount(), 0);
        QVERIFY2(headers.size() >= 2, qPrintable(QString::number(headers.size())));
        for (const QString &h : std::as_const(headers)) {
            QVERIFY2(h.contains(mark), qPrintable(h));
            QVERIFY2(h.contains(QStringLiteral("入账日期:2023-12-01至2024-01-15")), qPrintable(h));
        }

        // 否 prints nothing and opens no file dialog.
        f.prompts.clear();
        f.prompts.answer(ModalResult::No);
        s->btnPrint->click();
        f.prompts.answer(ModalResult::No);
        s->btnExport->click();
        QCOMPARE(f.prompts.texts(), (QStringList{askPrint, askExport}));
        QCOMPARE(f.prompts.last().caption, QStringLiteral("提问"));
        QCOMPARE(f.prompts.unscriptedCount(), 0);
        // 是 goes on to the printer's question.
        f.prompts.clear();
        f.prompts.answer(ModalResult::Yes);
        f.prompts.answer(ModalResult::Cancel);
        s->btnPrint->click();
        QCOMPARE(f.prompts.texts(),
                 (QStringList{askPrint, QStringLiteral("请准备好打印机，进行打印!")}));

        f.host->holdAfter = 1 << 30;
        f.search();
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QCOMPARE(s->cdspass->recordCount(), kLines);
        QVERIFY(!s->resultIncomplete());
        headers.clear();
        preview(headers, [](ReportPreviewDialog *) {});
        QVERIFY(!headers.isEmpty());
        for (const QString &h : std::as_const(headers))
            QVERIFY2(!h.contains(mark), qPrintable(h));
        f.prompts.clear();
        f.prompts.answer(ModalResult::Cancel);
        s->btnPrint->click();
        QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("请准备好打印机，进行打印!")});
    }

    // A second search while the first runs replaces it: one query at a time.
    void secondSearchReplacesTheFirst()
    {
        StreamFixture f;
        auto *s = f.open();
        f.search();
        QVERIFY(s->queryRunning());
        f.search();
        QCOMPARE(f.host->begins, 2);
        QCOMPARE(f.host->cancelAnswers, QList<bool>{true});
        QTRY_VERIFY_WITH_TIMEOUT(!s->queryRunning(), 30000);
        QCOMPARE(s->cdspass->totalCount(), kLines);
        QCOMPARE(f.footer(), QStringLiteral("合计:%1条").arg(kLines));
    }

    // Closing the screen while rows arrive stops the query; nothing reaches the screen after.
    void closingWhileRowsArrive()
    {
        StreamFixture f;
        auto *s = f.open();
        f.host->holdAfter = 1;
        f.search();
        QTRY_COMPARE(f.host->given, 1);
        s->btnExit->click();
        QTRY_VERIFY(!f.screen);
        QCOMPARE(f.host->cancelAnswers, QList<bool>{true});
        QCoreApplication::processEvents();
        // The host answers the next query.
        QVariantList args{QStringLiteral("select count(*) from tb202401_thbsdcb"), QVariant()};
        QVERIFY(f.coord->invoke(DispId::OpenRecordset, args).toBool());
    }
};

QTEST_MAIN(TestQueryStream)
#include "tst_querystream.moc"
