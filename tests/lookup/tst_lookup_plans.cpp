// The goods lookups read through indexes at any catalogue size: every statement the engine
// sends for a completion, a code-prefix list, a drill-down and the re-read of an accepted row
// is planned by SQLite over a demo catalogue with its statistics, and every read of the goods,
// pack and storage-location tables must go through a goods code, barcode or article number:
// no scan, and no search by the pack flag or the location alone (those pick most rows).
// Searching by a name fragment ("%...%") is the one exception, and not tested here.

#include "DemoData.h"
#include "HostCoordinator.h"
#include "ScriptedPrompter.h"
#include "SqlDialect.h"
#include "SqliteDb.h"

#include "ColorRef.h"
#include "UnitDreamClass.h"

#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The entry grid's extra conditions: goods stored at RQC.
QString atRqc(const QString &column, const QString &text)
{
    return QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp where "
                          "f_cwbm='RQC' and f_Id=''  and %1 like '%2%')")
            .arg(column, text);
}
const QString kAtRqcBarcode = QStringLiteral(" and tm.f_spbm in(select distinct f_spbm f_spbm "
                                             "from tbcwsp where f_cwbm='RQC' and f_Id='' )");

// Forwards to the host and keeps the statements sent.
class Recorder : public ICoorDisp
{
public:
    explicit Recorder(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        if (dispId == DispId::OpenDataPacket)
            statements.append(args.value(0).toString());
        return m_inner->invoke(dispId, args);
    }
    QStringList statements;

private:
    ICoorDisp *m_inner;
};

} // namespace

class TestLookupPlans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noFullScan_data();
    void noFullScan();

private:
    QString first(const QString &sql);

    QTemporaryDir m_dir;
    QString m_path;
    SqliteDb m_db;
    HostCoordinator *m_host = nullptr;
};

void TestLookupPlans::initTestCase()
{
    m_path = m_dir.filePath(QStringLiteral("plans.db"));
    DemoOptions o;
    o.goodsCount = 20000;
    o.billMonths = 1;
    o.linesPerMonth = 50;
    o.openMonth = QStringLiteral("202406");
    o.today = QStringLiteral("20240615");
    QString error;
    QVERIFY2(DemoData::build(m_path, o, &error), qPrintable(error));
    QVERIFY2(m_db.open(m_path, false, &error), qPrintable(error));
    HostSettings hs;
    hs.databasePath = m_path;
    m_host = new HostCoordinator(hs);
    QVERIFY(m_host->isOpen());
}

void TestLookupPlans::cleanupTestCase()
{
    if (m_host)
        m_host->release();
}

QString TestLookupPlans::first(const QString &sql)
{
    QVariant v;
    QString error;
    if (!m_db.scalar(sql, {}, &v, &error))
        qWarning("%s", qPrintable(error));
    return v.toString();
}

void TestLookupPlans::noFullScan_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("enter");    ///< press Enter on the list's first row
    QTest::addColumn<QString>("stock"); ///< the stock column switch lxckkc

    // A goods item at RQC and the class node above it.
    const QString code = first(QStringLiteral("select f_spbm from tbcwsp where f_cwbm='RQC' and "
                                              "f_ID='' order by f_spbm limit 1 offset 500"));
    const QString article =
            first(QStringLiteral("select f_sphh from tbspda where f_spbm='%1'").arg(code));
    const QString barcode = first(
            QStringLiteral("select f_sptm from tbsptm where f_spbm='%1' and f_zjdw=0").arg(code));
    const QString parent = code.left(4);
    QVERIFY(!code.isEmpty() && !article.isEmpty() && !barcode.isEmpty());

    for (const char *stock : {"0", "1"}) {
        const QString s = QLatin1String(stock);
        QTest::addRow("code, stock %s", stock)
                << 0 << code << atRqc(QStringLiteral("f_spbm"), code) << false << s;
        QTest::addRow("code prefix list, stock %s", stock)
                << 0 << parent << atRqc(QStringLiteral("f_spbm"), parent) << false << s;
        QTest::addRow("class node drilled, stock %s", stock)
                << 0 << code.left(2) << QString() << true << s;
        QTest::addRow("article, stock %s", stock)
                << 2 << article << atRqc(QStringLiteral("f_sphh"), QString()) << false << s;
        QTest::addRow("article prefix, row accepted, stock %s", stock)
                << 2 << article.left(article.size() - 2)
                << atRqc(QStringLiteral("f_sphh"), QString()) << true << s;
        QTest::addRow("barcode, stock %s", stock) << 3 << barcode << kAtRqcBarcode << false << s;
        QTest::addRow("barcode prefix, row accepted, stock %s", stock)
                << 3 << barcode.left(barcode.size() - 3) << kAtRqcBarcode << true << s;
    }
}

void TestLookupPlans::noFullScan()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, extra);
    QFETCH(bool, enter);
    QFETCH(QString, stock);

    QString error;
    QVERIFY2(m_db.exec(QStringLiteral("update tbSysMsg set f_Csz='%1' where f_Csmc='lxckkc'")
                               .arg(stock),
                       &error),
             qPrintable(error));
    ScriptedPrompter prompts;
    Recorder recorder(m_host);
    QWidget window;
    window.resize(1024, 600);
    auto *grid = new QTableWidget(10, 13, &window);
    grid->setGeometry(0, 0, 1024, 400);
    window.show();
    TDreamClass engine(&recorder, &window);
    TGoodsInfo g;
    engine.ShowGoodsList(mode, &window, 0, 40, 0, 0, ColorRef::White, g, text, grid, grid,
                         QString(), extra, false);
    if (enter) {
        QVERIFY2(engine.ListShown(), "a list was expected");
        QTest::keyClick(engine.ListView.data(), Qt::Key_Return);
    }
    if (engine.ListShown())
        QTest::keyClick(engine.ListView.data(), Qt::Key_Escape);
    QVERIFY(!recorder.statements.isEmpty());
    QCOMPARE(prompts.texts(), QStringList());

    // The tables by name or by the alias a statement gives them.
    static const QRegularExpression named(
            QStringLiteral("\\b(tbspda|tbsptm|tbcwsp)\\b(?:\\s+(?!where\\b|left\\b|union\\b|on\\b)"
                           "(\\w+))?"),
            QRegularExpression::CaseInsensitiveOption);
    for (const QString &sql : std::as_const(recorder.statements)) {
        QString translated;
        const auto notNull = [this](const QString &table, const QString &column) {
            return m_db.columnNotNull(table, column);
        };
        QVERIFY2(SqlDialect::translate(sql, &translated, &error, notNull), qPrintable(error));
        QStringList names;
        for (auto it = named.globalMatch(translated); it.hasNext();) {
            const auto m = it.next();
            names << m.captured(1).toLower();
            if (!m.captured(2).isEmpty())
                names << m.captured(2).toLower();
        }
        QList<QVariantList> plan;
        QVERIFY2(m_db.query(QStringLiteral("explain query plan ") + translated, {}, &plan, &error),
                 qPrintable(error));
        QStringList lines;
        for (const QVariantList &row : std::as_const(plan))
            lines << row.value(3).toString();
        for (const QString &line : std::as_const(lines)) {
            static const QRegularExpression access(QStringLiteral("^(SCAN|SEARCH) (\\w+)"));
            static const QRegularExpression keyed(QStringLiteral("\\(.*\\bf_(spbm|sptm|sphh)[=>]"));
            const auto m = access.match(line);
            if (!m.hasMatch() || !names.contains(m.captured(2).toLower()))
                continue;
            QVERIFY2(m.captured(1) == u"SEARCH" && keyed.match(line).hasMatch(),
                     qPrintable(QStringLiteral("%1\n%2").arg(lines.join(u'\n'), translated)));
        }
    }
}

QTEST_MAIN(TestLookupPlans)
#include "tst_lookup_plans.moc"
