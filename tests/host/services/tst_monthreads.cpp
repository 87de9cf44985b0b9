// The detail query's union of months read side by side on several connections: the parts
// the module receives are the bytes one connection sends for the same statement, also with
// an empty month, a condition, a month without tables, a month failing half-way and a
// cancel at any part; a statement of another shape runs as before.

#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostTestDb.h"
#include "TextRoutines.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>
#include <algorithm>

namespace {

bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

/// The detail query's statement over the months of begin..end, as the screen sends it.
QString detailQuery(const QString &begin, const QString &end, const QString &condition = {})
{
    const QString select = QStringLiteral(
            " Select cb.*, case when f_zt='0' then '未确认' else '确认' end f_zt , f_zdrq "
            ",zb.f_zdrbm ,zb.f_zdrmc ,f_qrrq ,zb.f_qrrbm ,zb.f_qrrmc , Isnull(yy.f_yymc,'') "
            "f_yymc,spda.f_spmc   From  tb000000_thbsdzb zb  Left join tb000000_thbsdcb cb on "
            "cb.f_djh=zb.f_djh  Left Join tbSpda Spda On cb.f_Spbm=Spda.f_Spbm  Left Join "
            "tbyyda yy on cb.f_yybm=yy.f_yybm ");
    const QString where =
            QStringLiteral(" where zb.f_zdrq>='%1' and zb.f_zdrq<='%2' ").arg(begin, end) +
            (condition.isEmpty() ? QString() : QStringLiteral("and (%1)").arg(condition));
    QString months;
    UnionMonthlySql(select + where, begin.left(6), end.left(6), months, false);
    return QStringLiteral("select * from (") + months +
           QStringLiteral(") stemp order by f_zdrq,f_djh");
}

/// Bills of month m (yyyymm): a few each day on some days, lines whose values change kind
/// from month to month (whole numbers, fractions, a reason column empty in some months).
QString billsOf(const QString &m, int n)
{
    QString sql;
    for (int b = 0; b < 3 + n % 4; ++b) {
        const QString bill =
                QStringLiteral("%1%2%3").arg(m).arg(10 + b * 5).arg(n % 9 + 1, 4, 10, QChar(u'0'));
        const QString date = QStringLiteral("%1%2").arg(m).arg(10 + b * 5);
        sql += QStringLiteral("insert into tb%1_thbsdzb (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_qrrq,"
                              "f_qrrbm,f_qrrmc,f_zt,f_bssj) values ('%2','%3','001','张三','',"
                              "'','','%4','090000');")
                       .arg(m, bill, date, QString::number(b % 2));
        // The last bill of every third month has no lines.
        const int lines = (n % 3 == 0 && b == 2 + n % 4) ? 0 : 2 + (n + b) % 5;
        for (int l = 0; l < lines; ++l)
            sql += QStringLiteral("insert into tb%1_thbsdcb (f_djh,f_dnxh,f_spbm,f_bssl,f_ycwbm,"
                                  "f_mbcwbm,f_yybm,f_yyzjf) values ('%2',%3,'%4',%5,'RQC','RDA',"
                                  "'01',%6);")
                           .arg(m, bill)
                           .arg(l)
                           .arg(l % 2 ? QStringLiteral("010102") : QStringLiteral("010101"))
                           .arg(n % 2 ? QString::number(l + 0.5) : QString::number(l + 1))
                           .arg(n % 4 == 1 ? QStringLiteral("''") : QStringLiteral("'PS'"));
    }
    return sql;
}

struct Fetched
{
    bool ok = true;
    QList<QByteArray> parts;
    QVariant messages;
};

Fetched fetchAll(HostCoordinator *c, qint64 handle, int cancelAfter = -1)
{
    Fetched f;
    QDeadlineTimer give_up(60000); // only so that a hung host fails instead of hanging
    while (!give_up.hasExpired()) {
        if (cancelAfter >= 0 && f.parts.size() == cancelAfter) {
            QVariantList cancel{handle};
            f.ok = isTrue(c->invoke(DispId::CancelRecordset, cancel));
            f.messages = QStringLiteral("cancelled");
            return f;
        }
        QVariantList args{handle, QVariant(), false};
        if (!isTrue(c->invoke(DispId::FetchRecordset, args))) {
            f.ok = false;
            f.messages = args.at(1);
            return f;
        }
        if (args.at(1).isValid())
            f.parts.append(args.at(1).toByteArray());
        else if (!args.at(2).toBool())
            QThread::yieldCurrentThread();
        if (args.at(2).toBool())
            return f;
    }
    f.ok = false;
    f.messages = QStringLiteral("no end");
    return f;
}

/// The rows of parts, each as its values' texts, with the rows of one bill (one date and
/// bill number) sorted among themselves: the order gives them in any order.
QList<QStringList> rowsUpToTies(const QList<QByteArray> &parts)
{
    QList<QStringList> rows;
    int date = -1, bill = -1;
    for (const QByteArray &bytes : parts) {
        const DataPacket p = *DataPacket::decode(bytes);
        for (int c = 0; c < p.fields.size(); ++c) {
            if (p.fields.at(c).name == QLatin1String("f_zdrq"))
                date = c;
            else if (p.fields.at(c).name == QLatin1String("f_djh"))
                bill = c;
        }
        for (const PacketRecord &r : p.records) {
            QStringList row;
            for (const QVariant &v : r)
                row.append(v.isValid() ? v.toString() : QStringLiteral("<null>"));
            rows.append(row);
        }
    }
    const auto key = [&](const QStringList &row) {
        return row.value(date) + row.value(bill);
    };
    for (qsizetype i = 0, j = 0; i < rows.size(); i = j) {
        for (j = i + 1; j < rows.size() && key(rows.at(j)) == key(rows.at(i)); ++j) {
        }
        std::sort(rows.begin() + i, rows.begin() + j);
    }
    return rows;
}

/// Each part's fields and row count.
QList<std::pair<QList<FieldDef>, qsizetype>> shapesOf(const QList<QByteArray> &parts)
{
    QList<std::pair<QList<FieldDef>, qsizetype>> shapes;
    for (const QByteArray &bytes : parts) {
        const DataPacket p = *DataPacket::decode(bytes);
        shapes.append({p.fields, p.records.size()});
    }
    return shapes;
}

} // namespace

class TstMonthReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sameBytesAsOneStatement_data();
    void sameBytesAsOneStatement();
    void failingMonth_data();
    void failingMonth();
    void cancelAtEachPart();

private:
    /// The parts of sql read with connections readers at once.
    Fetched parts(const QString &sql, int connections, int cancelAfter = -1)
    {
        HostSettings s = HostTestDb::settings(m_db->path);
        s.firstPartRows = 7;
        s.partRows = 13;
        s.readConnections = connections;
        auto *coord = new HostCoordinator(s);
        QVariantList args{sql, QVariant()};
        Fetched f;
        if (isTrue(coord->invoke(DispId::BeginRecordset, args)))
            f = fetchAll(coord, args.at(1).toLongLong(), cancelAfter);
        else
            f = Fetched{false, {}, args.at(1)};
        if (cancelAfter >= 0) {
            // The host answers the next query, and in full.
            const Fetched again = parts(sql, connections);
            if (again.parts != parts(sql, 1).parts)
                f.messages = QStringLiteral("wrong after the cancel");
        }
        coord->release();
        return f;
    }

    std::unique_ptr<HostTestDb::Fixture> m_db;
};

void TstMonthReads::initTestCase()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
    QString error;
    auto db = HostDb::open(HostTestDb::target(m_db->path), {}, &error);
    QVERIFY2(db, qPrintable(error));
    QString sql;
    // 202301..202311 made here; 202306 stays empty, 202305 is dropped by a test below.
    for (int n = 1; n <= 11; ++n) {
        const QString m = QStringLiteral("2023%1").arg(n, 2, 10, QChar(u'0'));
        QVERIFY2(db->createMonthTables(m, &error), qPrintable(error));
        if (n != 6)
            sql += billsOf(m, n);
    }
    sql += billsOf(QStringLiteral("202312"), 12) + billsOf(QStringLiteral("202401"), 13);
    QVERIFY2(db->exec(sql, &error), qPrintable(error));
}

void TstMonthReads::cleanupTestCase()
{
    m_db.reset();
}

void TstMonthReads::sameBytesAsOneStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("1 month") << detailQuery(QStringLiteral("20240101"), QStringLiteral("20240131"));
    QTest::newRow("2 months") << detailQuery(QStringLiteral("20231201"),
                                             QStringLiteral("20240131"));
    QTest::newRow("12 months, one empty")
            << detailQuery(QStringLiteral("20230201"), QStringLiteral("20240131"));
    QTest::newRow("13 months") << detailQuery(QStringLiteral("20230101"),
                                              QStringLiteral("20240131"));
    QTest::newRow("a condition, a day range")
            << detailQuery(QStringLiteral("20230315"), QStringLiteral("20231120"),
                           QStringLiteral("cb.f_spbm='010101' or cb.f_spbm is null"));
    QTest::newRow("nothing found")
            << detailQuery(QStringLiteral("20230101"), QStringLiteral("20231231"),
                           QStringLiteral("zb.f_zdrbm='nobody'"));
    QTest::newRow("only the empty month")
            << detailQuery(QStringLiteral("20230501"), QStringLiteral("20230731"),
                           QStringLiteral("zb.f_zdrq like '202306%'"));
    QTest::newRow("newest first") << QString(detailQuery(QStringLiteral("20230101"),
                                                         QStringLiteral("20240131")))
                                             .replace(QStringLiteral("order by f_zdrq,f_djh"),
                                                      QStringLiteral("order by f_zdrq desc,f_djh"));
    // Not led by the date: as one statement.
    QTest::newRow("another order")
            << QString(detailQuery(QStringLiteral("20230101"), QStringLiteral("20240131")))
                       .replace(QStringLiteral("order by f_zdrq,f_djh"),
                                QStringLiteral("order by f_djh,f_dnxh"));
}

void TstMonthReads::sameBytesAsOneStatement()
{
    QFETCH(QString, sql);
    const Fetched one = parts(sql, 1);
    QVERIFY2(one.ok, qPrintable(one.messages.toStringList().join(' ')));
    for (const int connections : {2, 3, 16}) {
        const Fetched side = parts(sql, connections);
        QVERIFY2(side.ok, qPrintable(side.messages.toStringList().join(' ')));
        if (side.parts == one.parts)
            continue;
        // The same bytes but for the order of one bill's lines, which the statement leaves
        // open (the server's sort may give them otherwise).
        QCOMPARE(shapesOf(side.parts), shapesOf(one.parts));
        QCOMPARE(rowsUpToTies(side.parts), rowsUpToTies(one.parts));
    }
}

void TstMonthReads::failingMonth_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("prepare");
    QTest::addColumn<QString>("sound"); ///< the same rows up to the failing month
    // A month failing at its rows, half-way through the result: the server on a division
    // by zero, SQLite on an integer overflow.
    const QString failing =
            HostTestDb::onServer()
                    ? QStringLiteral("1/(case when zb.f_zdrq like '202309%' then 0 else 1 end)=1")
                    : QStringLiteral("(case when zb.f_zdrq like '202309%' then"
                                     " abs(-9223372036854775807-1) else 0 end)=0");
    const QString begin = QStringLiteral("20230101"), end = QStringLiteral("20240131");
    QTest::newRow("a month failing at its rows")
            << detailQuery(begin, end, failing) << QString()
            << detailQuery(begin, end,
                           QString(failing)
                                   .replace(QStringLiteral("then 0"), QStringLiteral("then 1"))
                                   .replace(QStringLiteral("-1)"), QStringLiteral(")")));
    QTest::newRow("a month without tables")
            << detailQuery(begin, end)
            << QStringLiteral("drop table tb202305_thbsdcb; drop table tb202305_thbsdzb;")
            << detailQuery(begin, QStringLiteral("20230430"));
}

void TstMonthReads::failingMonth()
{
    QFETCH(QString, sql);
    QFETCH(QString, prepare);
    QFETCH(QString, sound);
    QString error;
    if (!prepare.isEmpty())
        QVERIFY2(HostTestDb::exec(m_db->path, prepare, &error), qPrintable(error));
    const Fetched one = parts(sql, 1);
    QVERIFY(!one.ok);
    const Fetched whole = parts(sound, 1);
    QVERIFY(whole.ok);
    for (const int connections : {2, 16}) {
        const Fetched side = parts(sql, connections);
        QVERIFY(!side.ok);
        QCOMPARE(side.messages, one.messages);
        // What came before the failure are whole parts of the months before it.
        QVERIFY(side.parts.size() <= whole.parts.size());
        QCOMPARE(shapesOf(side.parts), shapesOf(whole.parts.mid(0, side.parts.size())));
        QCOMPARE(rowsUpToTies(side.parts), rowsUpToTies(whole.parts.mid(0, side.parts.size())));
    }
}

void TstMonthReads::cancelAtEachPart()
{
    // From 202306: a test above may have dropped 202305's tables.
    const QString sql = detailQuery(QStringLiteral("20230601"), QStringLiteral("20240131"));
    const Fetched whole = parts(sql, 1);
    QVERIFY2(whole.ok, qPrintable(whole.messages.toStringList().join(u' ')));
    for (int at = 0; at < whole.parts.size(); ++at) {
        const Fetched cut = parts(sql, 2, at);
        QVERIFY2(cut.ok, qPrintable(QStringLiteral("cancel after part %1").arg(at)));
        QCOMPARE(cut.parts, whole.parts.mid(0, at));
        QCOMPARE(cut.messages.toString(), QStringLiteral("cancelled"));
    }
}

QTEST_GUILESS_MAIN(TstMonthReads)
#include "tst_monthreads.moc"
