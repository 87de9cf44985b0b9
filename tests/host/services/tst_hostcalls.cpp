// The coordinator's calls at their edges: each call over a database that did not open, each
// call short of an argument, and the date each service on a month's bills opens with.

#include "HostCoordinator.h"
#include "HostTestDb.h"

#include <QtTest>

namespace {

// Turns a message array taken from an out-argument into its texts, so that it can be compared with
// a QStringList whatever type each element has.
QStringList textsOf(const QVariant &v)
{
    QStringList texts;
    for (const QVariant &m : v.toList())
        texts.append(m.toString());
    return texts;
}

/// A line packet of the entry screen with one line of an unconfirmed fixture bill.
QVariant linePacket()
{
    DataPacket p = HostTestDb::entryPacket();
    // One line on bill 202401050001, which the fixture holds unconfirmed, with goods 010101 and
    // quantity 1; the services take the packet in its variant form.
    HostTestDb::addEntryLine(p, QStringLiteral("202401050001"), QStringLiteral("010101"), 1);
    return p.toVariant();
}

} // namespace

// Qt Test runs each slot once for every row that its matching _data slot adds, and fetches that
// row's columns by name with QFETCH.
class TstHostCalls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutDatabase_data();
    void withoutDatabase();
    void shortOfArguments_data();
    void shortOfArguments();
    void serviceDates_data();
    void serviceDates();
};

void TstHostCalls::withoutDatabase_data()
{
    QTest::addColumn<int>("dispId");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("slot");       ///< where the answer or the messages go, -1 none
    QTest::addColumn<QVariant>("value"); ///< the answer there; invalid: the open error

    // Every call that needs the database is expected to return false; only the clock and the
    // database type answer true.
    const QVariant no(false);
    // A single null argument that acts as the out-slot where the answer or the messages are
    // written.
    const QVariantList one{QVariant()};
    const QString sql = QStringLiteral("select 1");
    // The clock and the type need no database.
    QTest::newRow("GetDatabaseType") << DispId::GetDatabaseType << QVariantList{}
                                     << QVariant(QStringLiteral("SQLSERVER")) << -1 << QVariant();
    // The fixed clock in the test settings gives the exact date and time, so both rows compare
    // their answers to literal values.
    QTest::newRow("GetServerDate") << DispId::GetServerDate << one << QVariant(true) << 0
                                   << QVariant(QStringLiteral("20240115"));
    QTest::newRow("GetServerDateTime") << DispId::GetServerDateTime << one << QVariant(true) << 0
                                       << QVariant(QStringLiteral("20240115102030"));
    // With an invalid value, the slot must hold exactly one message, equal to the coordinator's
    // open error.
    QTest::newRow("OpenRecordset")
            << DispId::OpenRecordset << QVariantList{sql, QVariant()} << no << 1 << QVariant();
    QTest::newRow("OpenDataPacket")
            << DispId::OpenDataPacket << QVariantList{sql, QVariant()} << no << 1 << QVariant();
    QTest::newRow("OpenRecordsets")
            << DispId::OpenRecordsets << QVariantList{QVariantList{sql}, QVariant()} << no << 1
            << QVariant();
    QTest::newRow("BeginRecordset")
            << DispId::BeginRecordset << QVariantList{sql, QVariant()} << no << 1 << QVariant();
    QTest::newRow("FetchRecordset")
            << DispId::FetchRecordset << QVariantList{1, QVariant(), QVariant()} << no << 1
            << QVariant();
    // CancelRecordset only returns false here, because it has no argument that could take
    // messages.
    QTest::newRow("CancelRecordset")
            << DispId::CancelRecordset << QVariantList{1} << no << -1 << QVariant();
    QTest::newRow("GetYearMonth") << DispId::GetYearMonth << one << no << 0 << QVariant();
    QTest::newRow("GetSystemParameters")
            << DispId::GetSystemParameters << one << no << 0 << QVariant();
    QTest::newRow("GetOperatorTable")
            << DispId::GetOperatorTable << QVariantList{1, QStringLiteral("001")} << no << 1
            << QVariant();
    QTest::newRow("GetReportTemplates")
            << DispId::GetReportTemplates << QVariantList{QStringLiteral("退货报损单"), QVariant()}
            << no << 1 << QVariant();
    QTest::newRow("HasRight") << DispId::HasRight
                              << QVariantList{QStringLiteral("001"), QStringLiteral("9001")} << no
                              << -1 << QVariant();
    // Service 31 puts its messages in the third argument, index 2, after the service number and
    // the parameter array.
    QTest::newRow("CallService") << DispId::CallService
                                 << QVariantList{31, QVariantList{-1, QStringLiteral("20240115")},
                                                 QVariant()}
                                 << no << 2 << QVariant();
}

// Each row builds a coordinator over a path that cannot be opened, then checks the return value
// and the one argument the row names.
void TstHostCalls::withoutDatabase()
{
    QFETCH(int, dispId);
    QFETCH(QVariantList, args);
    QFETCH(QVariant, result);
    QFETCH(int, slot);
    QFETCH(QVariant, value);

    QTemporaryDir dir;
    // The "nothing" subdirectory does not exist inside the fresh temporary directory, so opening
    // the file must fail.
    const QString path = dir.filePath(QStringLiteral("nothing/here.db"));
    auto *c = new HostCoordinator(HostTestDb::settings(path));
    // The coordinator is ended with release() rather than delete, and the guard still runs it when
    // a QCOMPARE returns early.
    const auto release = qScopeGuard([c] { c->release(); });
    QVERIFY(!c->isOpen());

    // invoke takes args by reference, so the checks below read what the call wrote into the list.
    QCOMPARE(c->invoke(dispId, args), result);
    if (slot < 0)
        return;
    if (value.isValid())
        QCOMPARE(args.at(slot), value);
    else
        QCOMPARE(textsOf(args.at(slot)), QStringList{c->openError()});
}

void TstHostCalls::shortOfArguments_data()
{
    // Each row is a call given one argument fewer than it needs, over a database that did open, so
    // the shortage is the only thing wrong.
    QTest::addColumn<int>("dispId");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QStringList>("messages"); ///< in the second argument; empty: none there

    // One argument short: only a call whose messages go before its last argument can say so.
    QTest::newRow("FetchRecordset")
            << DispId::FetchRecordset << QVariantList{1, QVariant()}
            << QStringList{QStringLiteral("FetchRecordset 需要 3 个参数,收到 2 个")};
    // With only two arguments, CallService has no index 2 to write its messages into, so it can
    // only return false and leave the list as it was.
    QTest::newRow("CallService") << DispId::CallService << QVariantList{31, QVariant()}
                                 << QStringList();
    QTest::newRow("OpenRecordset")
            << DispId::OpenRecordset << QVariantList{QVariant()} << QStringList();
    QTest::newRow("GetOperatorTable")
            << DispId::GetOperatorTable << QVariantList{1} << QStringList();
    QTest::newRow("HasRight") << DispId::HasRight << QVariantList{QStringLiteral("001")}
                              << QStringList();
    // An empty list leaves GetServerDate and CancelRecordset nothing to write into.
    QTest::newRow("GetServerDate") << DispId::GetServerDate << QVariantList{} << QStringList();
    QTest::newRow("CancelRecordset") << DispId::CancelRecordset << QVariantList{} << QStringList();
}

void TstHostCalls::shortOfArguments()
{
    QFETCH(int, dispId);
    QFETCH(QVariantList, args);
    QFETCH(QStringList, messages);

    // A working fixture database, so that any failure below comes from the argument count alone.
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    // A copy taken before the call, to show that nothing was written when no message is expected.
    const QVariantList given = args;
    QCOMPARE(db.coord->invoke(dispId, args), QVariant(false));
    if (messages.isEmpty()) {
        QCOMPARE(args, given);
        return;
    }
    // The messages replace argument 1 in place: the list neither grows nor shrinks.
    QCOMPARE(args.size(), given.size());
    QCOMPARE(textsOf(args.at(1)), messages);
}

void TstHostCalls::serviceDates_data()
{
    // The service number, its parameter array, and the single message the failed call must report.
    QTest::addColumn<int>("service");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<QString>("message");

    const QVariant packet = linePacket();
    // A null text for parameters that these rows do not use.
    const QString none;
    // The fixture has the tables of 202312 and 202401 only.
    QTest::newRow("31 month not a month")
            << 31 << QVariantList{0, QStringLiteral("2024x1"), none, none}
            << QStringLiteral("取单据号的日期参数不对: 2024x1");
    // The spaces around the value are dropped in the message, so service 31 trims the date before
    // checking it, and rejects month 13.
    QTest::newRow("31 month 13") << 31 << QVariantList{1, QStringLiteral(" 20241301 "), none, none}
                                 << QStringLiteral("取单据号的日期参数不对: 20241301");
    // 202402 is a well-formed month, but the fixture has no tables for it, so the message names
    // the month.
    QTest::newRow("31 month without tables")
            << 31 << QVariantList{0, QStringLiteral("202402"), none, none}
            << QStringLiteral("202402 月份的单据表不存在,请先结转");
    // Service 32 needs a full day, so a year and month alone are refused.
    QTest::newRow("32 month only")
            << 32 << QVariantList{QStringLiteral("202401"), packet, QStringLiteral("101010")}
            << QStringLiteral("保存单据的日期参数不对: 202401");
    // February 2024 has no 30th, so a date with eight digits can still be refused.
    QTest::newRow("32 no such day")
            << 32 << QVariantList{QStringLiteral("20240230"), packet, QStringLiteral("101010")}
            << QStringLiteral("保存单据的日期参数不对: 20240230");
    // The packet slot holds 7, yet the message is about the date, so service 32 checks the date
    // before the packet.
    QTest::newRow("32 date before packet")
            << 32 << QVariantList{QStringLiteral("2024"), 7, QStringLiteral("101010")}
            << QStringLiteral("保存单据的日期参数不对: 2024");
    // The month in the message comes from the first six digits of the date 20240301.
    QTest::newRow("32 month without tables")
            << 32 << QVariantList{QStringLiteral("20240301"), packet, QStringLiteral("101010")}
            << QStringLiteral("202403 月份的单据表不存在,请先结转");
    // The message repeats the text exactly as given, leading space included, which is why two
    // spaces follow the colon.
    QTest::newRow("33 month not a month")
            << 33 << QVariantList{QStringLiteral(" 2024"), QStringLiteral("202401050001")}
            << QStringLiteral("读取单据的年月参数不对:  2024");
    // Services 33 and 34 give a shorter message for a missing month than services 31 and 32 do.
    QTest::newRow("33 month without tables")
            << 33 << QVariantList{QStringLiteral("202403"), QStringLiteral("202403010001")}
            << QStringLiteral("202403 月份的单据表不存在");
    QTest::newRow("34 date not a date")
            << 34 << QVariantList{QStringLiteral("20x40115"), packet, none}
            << QStringLiteral("确认单据的日期参数不对: 20x40115");
    // As with service 32, the bad date is reported before the non-packet 7 is looked at.
    QTest::newRow("34 date before packet") << 34 << QVariantList{QStringLiteral("x"), 7, none}
                                           << QStringLiteral("确认单据的日期参数不对: x");
    QTest::newRow("34 month without tables")
            << 34 << QVariantList{QStringLiteral("20240301"), packet, none}
            << QStringLiteral("202403 月份的单据表不存在");
}

void TstHostCalls::serviceDates()
{
    QFETCH(int, service);
    QFETCH(QVariantList, params);
    QFETCH(QString, message);

    // Each row gets a new fixture, so no row can leave tables or bills behind for the next one.
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    QString messages;
    // No answer is needed, hence nullptr; the call must fail and return its messages as one text.
    QVERIFY(!HostTestDb::callService(db.coord, service, params, nullptr, &messages));
    // An exact match, so the failure must produce exactly this message and nothing besides it.
    QCOMPARE(messages, message);
}

// The tests run under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstHostCalls)
#include "tst_hostcalls.moc"
