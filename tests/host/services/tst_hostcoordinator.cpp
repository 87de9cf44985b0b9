// The coordinator's methods other than the bill services, its answers to bad calls, its
// trace, the carry-forward, and two coordinators saving into one file at once.

#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PgWireProxy.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// True only for a real bool true; a text such as "true" or a number 1 fails, so each call has to
// return a bool.
bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// An out-argument that does not decode becomes an empty packet, so the checks on fields or records
// that follow fail instead of dereferencing nothing.
DataPacket packetOf(const QVariant &v)
{
    auto p = DataPacket::decode(v.toByteArray());
    return p ? *p : DataPacket();
}

/// The messages of a failed call: every element must be a non-empty text.
QStringList messagesOf(const QVariant &v)
{
    QStringList texts;
    // Anything other than a list becomes one marker text containing '<'; the tests that reject '<'
    // then fail on it.
    if (v.typeId() != QMetaType::QVariantList)
        return {QStringLiteral("<not a message array>")};
    for (const QVariant &m : v.toList())
        texts.append(m.typeId() == QMetaType::QString && !m.toString().isEmpty()
                             ? m.toString()
                             : QStringLiteral("<bad message>"));
    return texts;
}

} // namespace

// init and cleanup run around every test function, so each one starts on a fresh fixture file and
// a fresh coordinator.
class TstHostCoordinator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void clockMonthAndType();
    void operatorTable_data();
    void operatorTable();
    void hasRight_data();
    void hasRight();
    void systemParametersAndTemplates();
    void packetFromResult();
    void sameShapeOtherValues_data();
    void sameShapeOtherValues();
    void sameShapeAfterTableChange();
    void rejectedStatement_data();
    void rejectedStatement();
    void statementsInOneCall();
    void lookupWaitsOnce();
    void badCalls_data();
    void badCalls();
    void missingDatabase();
    void trace();
    void damagedDatabase();
    void carryForward();
    void concurrentSaves();
    void concurrentConfirmations();

private:
    // args is a reference, so out-values reach the caller's list just as they do with the
    // coordinator's own invoke.
    QVariant invoke(int dispId, QVariantList &args) { return m_coord->invoke(dispId, args); }

    // Owns the fixture, which owns the database file and the coordinator.
    std::unique_ptr<HostTestDb::Fixture> m_db;
    QString m_path;
    // Borrowed from the fixture and not owned here; cleanup clears it before the fixture goes
    // away.
    HostCoordinator *m_coord = nullptr;
};

void TstHostCoordinator::init()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    // A QVERIFY in init fails the test function that is about to run.
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
    m_path = m_db->path;
    m_coord = m_db->coord;
}

void TstHostCoordinator::cleanup()
{
    // Cleared first, so no pointer to the fixture's coordinator outlives the fixture.
    m_coord = nullptr;
    m_db.reset();
}

void TstHostCoordinator::clockMonthAndType()
{
    // One list serves all three clock calls; each call overwrites slot 0.
    QVariantList one{QVariant()};
    QVERIFY(isTrue(invoke(DispId::GetYearMonth, one)));
    QCOMPARE(one.at(0), QVariant("202401"));
    QVERIFY(isTrue(invoke(DispId::GetServerDate, one)));
    QCOMPARE(one.at(0), QVariant("20240115"));
    QVERIFY(isTrue(invoke(DispId::GetServerDateTime, one)));
    QCOMPARE(one.at(0), QVariant("20240115102030"));
    QVariantList none;
    // The database type comes back as the return value, not in an argument.
    QCOMPARE(invoke(DispId::GetDatabaseType, none), QVariant("SQLSERVER"));

    // A second coordinator on the same file with the DB2 dialect reports DB2, so the type comes
    // from the settings and not from the file.
    auto *db2 = new HostCoordinator(HostTestDb::settings(m_path, QStringLiteral("DB2")));
    QCOMPARE(db2->invoke(DispId::GetDatabaseType, none), QVariant("DB2"));
    db2->release();
}

void TstHostCoordinator::operatorTable_data()
{
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("ok");
    // For a failure, the text that must appear somewhere in the messages: the unknown operator
    // code or the refused kind.
    QTest::addColumn<QString>("expected"); ///< the name, or a part of the message

    QTest::newRow("known operator") << QVariant(1) << "001" << true << "张三";
    QTest::newRow("unknown operator") << QVariant(1) << "999" << false << "999";
    // Only kind 1 is answered; for kind 2 the message names the kind.
    QTest::newRow("other kind") << QVariant(2) << "001" << false << "2";
}

void TstHostCoordinator::operatorTable()
{
    QFETCH(QVariant, kind);
    QFETCH(QString, user);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QVariantList args{kind, user};
    QCOMPARE(isTrue(invoke(DispId::GetOperatorTable, args)), ok);
    if (ok) {
        // On success argument 1 holds a packet with exactly one record, and its f_zymc field holds
        // the operator's name.
        const DataPacket p = packetOf(args.at(1));
        QCOMPARE(p.records.size(), 1);
        QCOMPARE(p.records.first().at(p.fieldIndex(QStringLiteral("f_zymc"))), QVariant(expected));
    } else {
        // On failure argument 1 holds the messages instead of a packet.
        QVERIFY(messagesOf(args.at(1)).join(u'\n').contains(expected));
    }
}

void TstHostCoordinator::hasRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("held");
    // In the fixture, only user 001 holds right 9001; the other two rows change one side each.
    QTest::newRow("held") << "001"
                          << "9001" << true;
    QTest::newRow("other right") << "001"
                                 << "9002" << false;
    QTest::newRow("other user") << "002"
                                << "9001" << false;
}

void TstHostCoordinator::hasRight()
{
    QFETCH(QString, user);
    QFETCH(QString, right);
    QFETCH(bool, held);
    QVariantList args{user, right};
    // HasRight answers with its return value alone and writes nothing into the arguments.
    QCOMPARE(isTrue(invoke(DispId::HasRight, args)), held);
}

void TstHostCoordinator::systemParametersAndTemplates()
{
    QVariantList params{QVariant()};
    // The parameters arrive as one record per parameter, with its name in f_Csmc and its value in
    // f_csz, so they are gathered into a map by name.
    QVERIFY(isTrue(invoke(DispId::GetSystemParameters, params)));
    const DataPacket p = packetOf(params.at(0));
    const int name = p.fieldIndex(QStringLiteral("f_Csmc"));
    const int value = p.fieldIndex(QStringLiteral("f_csz"));
    QVERIFY(name >= 0 && value >= 0);
    QHash<QString, QString> byName;
    for (const PacketRecord &r : p.records)
        byName.insert(r.at(name).toString(), r.at(value).toString());
    // The dqny parameter equals the current month that GetYearMonth reports, 202401.
    QCOMPARE(byName.value(QStringLiteral("dqny")), QStringLiteral("202401"));
    QCOMPARE(byName.value(QStringLiteral("sljd")), QStringLiteral("2"));

    // Templates are looked up by report name; the fixture has one template for this one.
    QVariantList templates{QStringLiteral("退货报损单"), QVariant()};
    QVERIFY(isTrue(invoke(DispId::GetReportTemplates, templates)));
    const DataPacket t = packetOf(templates.at(1));
    QCOMPARE(t.records.size(), 1);
    QCOMPARE(t.records.first().at(t.fieldIndex(QStringLiteral("f_reportname"))),
             QVariant("标准格式"));
    QCOMPARE(t.records.first().at(t.fieldIndex(QStringLiteral("f_reportinfo"))),
             QVariant("575442"));

    // An unknown report name still returns true, with no records but the same fields as a found
    // one, so a caller always gets the packet's shape.
    QVariantList none{QStringLiteral("没有的报表"), QVariant()};
    QVERIFY(isTrue(invoke(DispId::GetReportTemplates, none)));
    QCOMPARE(packetOf(none.at(1)).records.size(), 0);
    QCOMPARE(packetOf(none.at(1)).fields, t.fields);
}

void TstHostCoordinator::packetFromResult()
{
    // SQLite accepts bare columns beside count(*) with no GROUP BY; a server refuses them.
    if (HostTestDb::onServer())
        QSKIP("bare columns beside an aggregate are SQLite's own");
    // The aggregate folds everything into one row, and the trailing "-- one row" comment after the
    // semicolon does not count as a second statement.
    QVariantList args{
            QStringLiteral("select f_spbm, f_bzq, f_xsdj, f_jb+1 as n, 1.5 as r, null as "
                           "z, f_jdrq, count(*) from tbspda where f_spbm='010101'; -- one row"),
            QVariant()};
    QVERIFY2(isTrue(invoke(DispId::OpenRecordset, args)),
             qPrintable(messagesOf(args.at(1)).join(u'\n')));
    const DataPacket p = packetOf(args.at(1));
    // Declared varchar widths carry over as field sizes (f_spbm 20, f_jdrq 8); computed, literal
    // and null columns get size 0, the null column is typed String, and count(*) keeps its text as
    // its name.
    const QList<FieldDef> expected = {
            {"f_spbm", FieldType::String, 20}, {"f_bzq", FieldType::Integer, 0},
            {"f_xsdj", FieldType::Float, 0},   {"n", FieldType::Integer, 0},
            {"r", FieldType::Float, 0},        {"z", FieldType::String, 0},
            {"f_jdrq", FieldType::String, 8},  {"count(*)", FieldType::Integer, 0},
    };
    QCOMPARE(p.fields, expected);
    // n is 4 because f_jb is 3; the null column stays an invalid QVariant, unlike f_jdrq, which is
    // an empty text.
    const PacketRecord row{"010101", 0, 3.5, 4, 1.5, QVariant(), "", 1};
    QCOMPARE(p.records, QList<PacketRecord>{row});
}

// Statements that differ only in their quoted values, one after the other as the lookups
// send them: each answers with its own rows and its own field names.
void TstHostCoordinator::sameShapeOtherValues_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("answers"); ///< "names|row|row", values joined by ","
    // Set for the rows whose field names depend on how SQLite names columns.
    QTest::addColumn<bool>("sqliteOnly");

    // The store code goes inside like '%...%', so an empty store matches every store.
    const auto stock = [](const char *store, const char *code) {
        return QStringLiteral("Select isnull(sum(f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl-f_xssl-"
                              "f_ycsl-f_bcsl-f_shsl-f_phsl),0) f_sl from tb202401_ckslyhj where "
                              "f_ckbm like '%1%' and f_spbm='%2'")
                .arg(QLatin1String(store), QLatin1String(code));
    };
    // The total with any store is 13, which is 12 in store 01 plus 1 in store 02; the escaped
    // O''Brien code matches nothing, and isnull turns the empty sum into 0.
    QTest::newRow("the stock of each row")
            << QStringList{stock("", "010101"), stock("", "010102"), stock("01", "010101"),
                           stock("02", "010101"), stock("", "O''Brien")}
            << QStringList{"f_sl|13", "f_sl|0", "f_sl|12", "f_sl|1", "f_sl|0"} << false;
    // A code with no row gives the field names only.
    QTest::newRow("codes") << QStringList{"select f_spbm, f_spmc from tbspda where f_spbm='010101'",
                                          "select f_spbm, f_spmc from tbspda where f_spbm='010102'",
                                          "select f_spbm, f_spmc from tbspda where f_spbm='9'"}
                           << QStringList{"f_spbm,f_spmc|010101,可乐", "f_spbm,f_spmc|010102,雪碧",
                                          "f_spbm,f_spmc"}
                           << false;
    // SQLite names an unnamed literal column after its own text, quotes included, so the name
    // changes along with the value.
    QTest::newRow("a literal as a field")
            << QStringList{"select 'x', f_spbm from tbspda where f_spbm='0201'",
                           "select 'y', f_spbm from tbspda where f_spbm='0201'"}
            << QStringList{"'x',f_spbm|x,0201", "'y',f_spbm|y,0201"} << true;
    QTest::newRow("like patterns")
            << QStringList{"select f_spbm from tbspda where f_spbm like '0101%' order by 1",
                           "select f_spbm from tbspda where f_spbm like '02%' order by 1"}
            << QStringList{"f_spbm|0101|010101|010102|010103", "f_spbm|02|0201"} << false;
    // Doubled quotes inside one value must not shift where the next quoted value starts.
    QTest::newRow("quotes in values")
            << QStringList{"select f_spbm from tbspda where f_spmc='O''Brien' or f_spbm='01'",
                           "select f_spbm from tbspda where f_spmc='雪碧' or f_spbm='x'"}
            << QStringList{"f_spbm|01", "f_spbm|010102"} << false;
    QTest::newRow("a name in quotes")
            << QStringList{"select f_spbm 'code' from tbspda where f_spbm='02'",
                           "select f_spbm 'code' from tbspda where f_spbm='0201'"}
            << QStringList{"code|02", "code|0201"} << true;
    // TOP and N'' literals are expected to run whatever backend is under the coordinator, since
    // this row is not limited to SQLite.
    QTest::newRow("top and national literals")
            << QStringList{"select top 1 f_spbm from tbspda where f_spmc=N'可乐'",
                           "select top 1 f_spbm from tbspda where f_spmc=N'牙刷'"}
            << QStringList{"f_spbm|010101", "f_spbm|0201"} << false;
}

namespace {

// Writes a packet as "names|row|row", with the values in each part joined by commas; a packet with
// no records gives just the names, as in "f_spbm,f_spmc".
QString answerOf(const DataPacket &p)
{
    QStringList names, lines;
    for (const FieldDef &f : p.fields)
        names << f.name;
    lines << names.join(u',');
    for (const PacketRecord &r : p.records) {
        QStringList values;
        for (const QVariant &v : r)
            values << v.toString();
        lines << values.join(u',');
    }
    return lines.join(u'|');
}

} // namespace

void TstHostCoordinator::sameShapeOtherValues()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, answers);
    QFETCH(bool, sqliteOnly);
    if (sqliteOnly && HostTestDb::onServer())
        QSKIP("unnamed expressions and names in single quotes are SQLite's own");
    // Two rounds, so that every text also runs after the others of its shape have already been
    // answered; an answer carried over from an earlier text would show up as a wrong row or a
    // wrong field name.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < texts.size(); ++i) {
            QVariantList args{texts.at(i), QVariant()};
            QVERIFY2(isTrue(invoke(DispId::OpenDataPacket, args)),
                     qPrintable(messagesOf(args.at(1)).join(u'\n')));
            QCOMPARE(answerOf(packetOf(args.at(1))), answers.at(i));
        }
    }
}

// A table changed by another connection between two texts of one shape.
void TstHostCoordinator::sameShapeAfterTableChange()
{
    // Gives an empty packet on failure, so the size checks below fail rather than read a missing
    // packet.
    const auto read = [this](const QString &code) {
        QVariantList args{QStringLiteral("select * from tbzmda where f_spbm='%1'").arg(code),
                          QVariant()};
        return isTrue(invoke(DispId::OpenDataPacket, args)) ? packetOf(args.at(1)) : DataPacket();
    };
    const DataPacket before = read(QStringLiteral("010101"));
    QCOMPARE(before.records.size(), 1);
    QString error;
    // The change goes through a connection of its own, not through the coordinator, between two
    // texts of the same shape.
    QVERIFY2(HostTestDb::exec(m_path,
                              QStringLiteral("alter table tbzmda add column f_new varchar(4) "
                                             "default 'n'"),
                              &error),
             qPrintable(error));
    const DataPacket after = read(QStringLiteral("010101"));
    // The second read must see the added column, last in order and filled with its default 'n'.
    QCOMPARE(after.fields.size(), before.fields.size() + 1);
    QCOMPARE(after.fields.last().name, QStringLiteral("f_new"));
    QCOMPARE(after.records.size(), 1);
    QCOMPARE(after.records.first().last(), QVariant("n"));
    QCOMPARE(read(QStringLiteral("010102")).records.size(), 0);

    // A table that is not there yet, then made.
    const auto count = [this](const QString &code, QStringList *messages) {
        QVariantList args{
                QStringLiteral("select count(*) n from tbnew where f_spbm='%1'").arg(code),
                QVariant()};
        if (isTrue(invoke(DispId::OpenDataPacket, args)))
            return packetOf(args.at(1)).records.value(0).value(0).toInt();
        *messages = messagesOf(args.at(1));
        return -1;
    };
    QStringList messages;
    QCOMPARE(count(QStringLiteral("a"), &messages), -1);
    QVERIFY2(messages.join(u'\n').contains(QLatin1String("tbnew")),
             qPrintable(messages.join(u'\n')));
    // A second text of the same shape fails too while the table is still missing.
    QCOMPARE(count(QStringLiteral("b"), &messages), -1);
    // Two rows with code 'a' and one with 'b', so the counts expected below are 2 and 1.
    QVERIFY2(HostTestDb::exec(m_path,
                              QStringLiteral("create table tbnew (f_spbm varchar(20));"
                                             "insert into tbnew values ('a'),('a'),('b')"),
                              &error),
             qPrintable(error));
    QCOMPARE(count(QStringLiteral("a"), &messages), 2);
    QCOMPARE(count(QStringLiteral("b"), &messages), 1);
}

void TstHostCoordinator::rejectedStatement_data()
{
    QTest::addColumn<QString>("sql");
    // Text that must appear in the messages: the missing table, the bad word, the operator, or the
    // host's fixed wording for a write, for several statements, or for an empty text.
    QTest::addColumn<QString>("because");

    QTest::newRow("no such table") << "select * from tbNothing"
                                   << "tbNothing";
    QTest::newRow("syntax") << "selec f_spbm from tbspda"
                            << "selec";
    QTest::newRow("string plus") << "select 'a' + f_spbm from tbspda"
                                 << "+";
    QTest::newRow("a write") << "delete from tbYyda"
                             << "查询";
    QTest::newRow("a write with a value") << "delete from tbYyda where f_yybm='01'"
                                          << "查询";
    QTest::newRow("two statements with values") << "select 'a'; delete from tbYyda where "
                                                   "f_yybm='01'"
                                                << "一条";
    QTest::newRow("two statements") << "select 1; delete from tbYyda"
                                    << "一条";
    QTest::newRow("empty") << "  "
                           << "空";
    // The comment runs only to the end of its line, so the delete after it is still a second
    // statement.
    QTest::newRow("a statement after a comment") << "select 1; -- x\n delete from tbYyda"
                                                 << "一条";
}

void TstHostCoordinator::rejectedStatement()
{
    QFETCH(QString, sql);
    QFETCH(QString, because);
    // Both calls must refuse in the same way.
    for (int dispId : {DispId::OpenDataPacket, DispId::OpenRecordset}) {
        QVariantList args{sql, QVariant()};
        QVERIFY(!isTrue(invoke(dispId, args)));
        const QStringList messages = messagesOf(args.at(1));
        QVERIFY(!messages.isEmpty());
        // messagesOf puts '<' in its markers, so this finds any element that is not a non-empty
        // text.
        QVERIFY2(!messages.join(u'\n').contains(QStringLiteral("<")),
                 qPrintable(messages.join(u'\n')));
        QVERIFY2(messages.join(u'\n').contains(because), qPrintable(messages.join(u'\n')));
    }
    // The fixture's three rows in tbYyda remain, so none of the deletes ran.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tbYyda")),
             QVariant(3));
}

// Many statements in one call answer each exactly as OpenRecordset answers it alone: the
// statements OpenRecordset refuses (the kinds of rejectedStatement) fail alone between good
// ones, which still answer their packets, and nothing is written.
void TstHostCoordinator::statementsInOneCall()
{
    const QStringList good{
            QStringLiteral("select f_yybm,f_yymc from tbYyda order by f_yybm"),
            QStringLiteral("Select isnull(sum(f_qcsl+f_jhsl),0) f_sl from tb202401_ckslyhj where "
                           "f_spbm='010101'"),
            QStringLiteral("select f_spbm from tbspda where f_spbm='none'"),
    };
    const QStringList refused{
            QStringLiteral("select * from tbNothing"),
            QStringLiteral("selec f_spbm from tbspda"),
            QStringLiteral("delete from tbYyda"),
            QStringLiteral("select 'a'; delete from tbYyda where f_yybm='01'"),
            QStringLiteral("select 1; delete from tbYyda"),
            QStringLiteral("  "),
    };
    QVariantList statements;
    // Two rounds of six pairs each give 24 statements that alternate good and refused, with the
    // good ones in turn by i % 3.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < refused.size(); ++i) {
            statements << good.at(i % good.size()) << refused.at(i);
        }
    }
    // Adds a number in place of a text and one more good statement, 26 entries in all.
    statements << QVariant(42) << good.first();

    QVariantList args{QVariant(statements), QVariant()};
    // The call as a whole returns true even though some statements fail; each failure stays in its
    // own answer.
    QVERIFY(isTrue(invoke(DispId::OpenRecordsets, args)));
    QCOMPARE(args.at(1).typeId(), QMetaType::QVariantList);
    const QVariantList answers = args.at(1).toList();
    QCOMPARE(answers.size(), statements.size());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        QVariantList alone{statements.at(i), QVariant()};
        const bool ok = isTrue(invoke(DispId::OpenRecordset, alone));
        const QString what =
                QStringLiteral("statement %1: %2").arg(i).arg(statements.at(i).toString());
        // A successful answer is a packet in bytes; a failed one is its message list.
        QCOMPARE(ok, answers.at(i).typeId() == QMetaType::QByteArray);
        if (ok) {
            QVERIFY2(packetOf(answers.at(i)) == packetOf(alone.at(1)), qPrintable(what));
        } else {
            QVERIFY2(!messagesOf(answers.at(i)).join(u'\n').contains(u'<'), qPrintable(what));
            QCOMPARE(messagesOf(answers.at(i)), messagesOf(alone.at(1)));
        }
        // Success only for a text from the good list; 42 fails because it is not a text.
        QCOMPARE(ok, good.contains(statements.at(i).toString()) &&
                             statements.at(i).typeId() == QMetaType::QString);
    }
    // Answer 0 is good[0], the three rows of tbYyda; answer 4 comes from i = 2, so it is good[2 %
    // 3], which matches no row.
    QCOMPARE(packetOf(answers.at(0)).records.size(), 3);
    QCOMPARE(packetOf(answers.at(4)).records.size(), 0);
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tbYyda")),
             QVariant(3));

    // No statements: an empty answer.
    QVariantList none{QVariantList{}, QVariant()};
    // An empty statement list gives true and an empty answer list.
    QVERIFY(isTrue(invoke(DispId::OpenRecordsets, none)));
    QCOMPARE(none.at(1), QVariant(QVariantList{}));
}

// Each statement of a goods lookup, 10-30 ms from the server, waits for it once: the
// read-only transaction around it costs no round trips of its own.
void TstHostCoordinator::lookupWaitsOnce()
{
    if (!HostTestDb::onServer())
        QSKIP("round trips are a server's");
    // The proxy sits between the coordinator and the server, on the port the target URL names, or
    // 5432 when it names none.
    PgWireProxy::Options options;
    options.upstreamPort = QUrl(HostTestDb::target(m_path)).port(5432);
    PgWireProxy proxy(options);
    std::string why;
    QVERIFY2(proxy.start(&why), why.c_str());
    HostSettings settings = HostTestDb::settings(m_path);
    // The coordinator is pointed at the proxy instead of the server, so the proxy sees every
    // message.
    settings.databasePath =
            QString::fromStdString(proxy.proxied(HostTestDb::target(m_path).toStdString()));
    auto *coord = new HostCoordinator(settings);
    const auto release = qScopeGuard([coord] { coord->release(); });
    QVERIFY2(coord->isOpen(), qPrintable(coord->openError()));
    const QStringList lookup{
            QStringLiteral("select f_spbm,f_spmc,f_jb,f_mj from tbspda where f_spbm like '0101%'"
                           " order by f_spbm"),
            QStringLiteral("Select isnull(sum(f_qcsl+f_jhsl),0) f_sl from tb202401_ckslyhj where "
                           "f_spbm='010101'"),
            QStringLiteral("select f_yybm,f_yymc from tbYyda order by f_yybm"),
    };
    for (const QString &sql : lookup) {
        // Reset before each statement, so the count covers that one call only.
        proxy.resetSyncs();
        QVariantList args{sql, QVariant()};
        QVERIFY2(isTrue(coord->invoke(DispId::OpenRecordset, args)),
                 qPrintable(messagesOf(args.at(1)).join(u'\n')));
        QVERIFY(!packetOf(args.at(1)).records.isEmpty());
        // Exactly one sync per statement: the transaction around it adds no round trip of its own.
        QCOMPARE(proxy.syncs(), 1);
    }
}

void TstHostCoordinator::badCalls_data()
{
    QTest::addColumn<int>("dispId");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("slot"); ///< where the messages must be, -1 none

    QTest::newRow("OpenDataPacket without arguments")
            << int(DispId::OpenDataPacket) << QVariantList{} << -1;
    QTest::newRow("OpenDataPacket without result")
            << int(DispId::OpenDataPacket) << QVariantList{QStringLiteral("select 1")} << -1;
    QTest::newRow("SQL as a number")
            << int(DispId::OpenDataPacket) << QVariantList{42, QVariant()} << 1;
    // A byte array where the statement text should be is refused, with messages in argument 1.
    QTest::newRow("SQL as a packet")
            << int(DispId::OpenRecordset) << QVariantList{QByteArray("WDP\x01"), QVariant()} << 1;
    QTest::newRow("CallService short")
            << int(DispId::CallService) << QVariantList{31, QVariant()} << -1;
    QTest::newRow("service not a number")
            << int(DispId::CallService)
            << QVariantList{QStringLiteral("x"), QVariantList{}, QVariant()} << 2;
    // Only services 31 to 34 are used in these tests; 35 is refused with messages in argument 2.
    QTest::newRow("unknown service")
            << int(DispId::CallService) << QVariantList{35, QVariantList{}, QVariant()} << 2;
    QTest::newRow("parameters not an array")
            << int(DispId::CallService) << QVariantList{31, QStringLiteral("-1"), QVariant()} << 2;
    QTest::newRow("empty parameter array")
            << int(DispId::CallService) << QVariantList{31, QVariantList{}, QVariant()} << 2;
    // 7 where the packet should be, and in the next row a byte array that does not decode.
    QTest::newRow("save without a packet")
            << int(DispId::CallService)
            << QVariantList{32, QVariantList{QStringLiteral("20240115"), 7, QStringLiteral("1")},
                            QVariant()}
            << 2;
    QTest::newRow("save with damaged packet")
            << int(DispId::CallService)
            << QVariantList{32,
                            QVariantList{QStringLiteral("20240115"), QByteArray("WDP\x01\x02"),
                                         QStringLiteral("1")},
                            QVariant()}
            << 2;
    QTest::newRow("GetYearMonth without result")
            << int(DispId::GetYearMonth) << QVariantList{} << -1;
    QTest::newRow("HasRight short")
            << int(DispId::HasRight) << QVariantList{QStringLiteral("001")} << -1;
    QTest::newRow("OpenRecordsets without result")
            << int(DispId::OpenRecordsets) << QVariantList{QVariantList{}} << -1;
    // OpenRecordsets needs a list of statements; a single text is refused.
    QTest::newRow("OpenRecordsets with one text")
            << int(DispId::OpenRecordsets) << QVariantList{QStringLiteral("select 1"), QVariant()}
            << 1;
    QTest::newRow("unknown DISPID") << 999 << QVariantList{QVariant()} << -1;
}

void TstHostCoordinator::badCalls()
{
    QFETCH(int, dispId);
    QFETCH(QVariantList, args);
    QFETCH(int, slot);
    const qsizetype count = args.size();
    QVariant result;
    // Any exception is turned into a test failure, so a throwing call shows up as a failed row
    // instead of ending the run.
    try {
        result = invoke(dispId, args);
    } catch (...) {
        QFAIL("invoke threw");
    }
    QVERIFY(!isTrue(result));
    // A bad call writes its messages in place and never changes the number of arguments.
    QCOMPARE(args.size(), count);
    if (slot >= 0) {
        const QStringList messages = messagesOf(args.at(slot));
        QVERIFY(!messages.isEmpty());
        QVERIFY2(!messages.join(u'\n').contains(u'<'), qPrintable(messages.join(u'\n')));
    }
}

void TstHostCoordinator::missingDatabase()
{
    // A path inside the fixture's directory whose subdirectory does not exist.
    const QString path = m_db->filePath(QStringLiteral("nothing/here.db"));
    auto *c = new HostCoordinator(HostTestDb::settings(path));
    QVERIFY(!c->isOpen());
    // Both the open error and the messages of a later call name the path that failed.
    QVERIFY(c->openError().contains(path));
    QVariantList args{QStringLiteral("select 1"), QVariant()};
    QVERIFY(!isTrue(c->invoke(DispId::OpenDataPacket, args)));
    QVERIFY(messagesOf(args.at(1)).join(u'\n').contains(path));
    QVariantList date{QVariant()};
    // The clock still answers without a database.
    QVERIFY(isTrue(c->invoke(DispId::GetServerDate, date)));
    c->release();

    QFile junk(m_db->filePath(QStringLiteral("junk.db")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of one repeated character: the file exists but is not a database, so it does not
    // open and an error is set.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    auto *j = new HostCoordinator(HostTestDb::settings(junk.fileName()));
    QVERIFY(!j->isOpen());
    QVERIFY(!j->openError().isEmpty());
    j->release();
}

void TstHostCoordinator::trace()
{
    HostSettings s = HostTestDb::settings(m_path, QStringLiteral("DB2"));
    s.tracePath = m_db->filePath(QStringLiteral("trace.log"));
    auto *c = new HostCoordinator(s);
    // The "fetch first 1 row only" form goes with the DB2 dialect set just above.
    const QString lookup =
            QStringLiteral("Select f_yybm from tbYyda order by f_yybm fetch first 1 row only");
    QVariantList ok{lookup, QVariant()};
    QVERIFY(isTrue(c->invoke(DispId::OpenDataPacket, ok)));
    QVariantList bad{QStringLiteral("select * from tbNothing"), QVariant()};
    QVERIFY(!isTrue(c->invoke(DispId::OpenDataPacket, bad)));
    // One failing and one good statement in a single call, so the trace shows both kinds of answer
    // under their indices.
    QVariantList both{QVariantList{QStringLiteral("select * from tbNothing"), lookup}, QVariant()};
    QVERIFY(isTrue(c->invoke(DispId::OpenRecordsets, both)));
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), 1);
    QVariant answer;
    QString messages;
    QVERIFY(HostTestDb::callService(
            c, 32, {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")}, &answer,
            &messages));
    // A status condition of " or 1=1" is refused, and the trace keeps the text exactly as given.
    QVERIFY(!HostTestDb::callService(
            c, 31, {3, QStringLiteral("202401"), QString(), QStringLiteral(" or 1=1")}, &answer,
            &messages));
    // Released before the file is read; the test expects every call above to be in the trace by
    // then.
    c->release();

    QFile f(s.tracePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // The statement as received, with the dialect, then its answer.
    QVERIFY2(log.contains(QStringLiteral("OpenDataPacket [DB2] ") + lookup), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("OpenDataPacket -> true packet(f_yybm; 1 records)")),
             qPrintable(log));
    // The server's words stand in the trace beside the clerk's short message.
    const QString missing = HostTestDb::onServer() ? QStringLiteral("SQL 语句中的表不存在")
                                                   : QStringLiteral("no such table: tbNothing");
    QVERIFY2(log.contains(QStringLiteral("OpenDataPacket -> false: SQL 语句执行出错: ") + missing),
             qPrintable(log));
    if (HostTestDb::onServer())
        QVERIFY2(log.contains(QStringLiteral("relation \"tbnothing\" does not exist")),
                 qPrintable(log));
    // Many statements: the call once, then each statement and each answer as above.
    QVERIFY2(log.contains(QStringLiteral("OpenRecordsets 2 statements\n")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("OpenRecordsets [DB2] ") + lookup), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("OpenRecordsets[0] -> false: SQL 语句执行出错: ") +
                          missing),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("OpenRecordsets[1] -> true packet(f_yybm; 1 records)")),
             qPrintable(log));
    // Service calls with their arrays, packets summarised, and the answers.
    QVERIFY2(log.contains(
                     QStringLiteral("CallService 32 params={[0]=\"20240115\", [1]=packet(f_spbm,")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("f_mbcwbm; 1 records), [2]=\"102030\"}")),
             qPrintable(log));
    // An empty answer from service 32: in concurrentSaves, this means the bill kept the number it
    // was saved under.
    QVERIFY2(log.contains(QStringLiteral("CallService 32 -> true \"\"")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("CallService -> false: 不支持的单据状态条件:  or 1=1")),
             qPrintable(log));
}

// A damaged file: the clerk gets a short message saying what failed; the engine's words and
// the statement go to the trace.
void TstHostCoordinator::damagedDatabase()
{
    if (HostTestDb::onServer())
        QSKIP("a damaged file is the embedded database's own fault");
    m_db->coord->release(); // closed, so the whole file is in the main database
    // Both pointers are cleared, so neither the fixture nor this test keeps the released
    // coordinator.
    m_db->coord = nullptr;
    m_coord = nullptr;
    // The bill header table's page turned to rubbish.
    const int page = HostTestDb::scalar(m_path, QStringLiteral("select rootpage from sqlite_master "
                                                               "where name='tb202401_thbsdzb'"))
                             .toInt();
    // Page 1 holds the schema, so leaving it untouched lets the file still open, as checked below.
    QVERIFY(page > 1);
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Page n starts at (n - 1) * 4096 with 4096-byte pages; for example, root page 5 starts at
    // byte 16384.
    QVERIFY(file.seek(qint64(page - 1) * 4096));
    file.write(QByteArray(4096, '\x5a'));
    file.close();

    HostSettings s = HostTestDb::settings(m_path);
    s.tracePath = m_db->filePath(QStringLiteral("trace.log"));
    auto *c = new HostCoordinator(s);
    QVERIFY2(c->isOpen(), qPrintable(c->openError()));
    const QString sql = QStringLiteral("Select top 1 * from tb202401_thbsdzb");
    QVariantList args{sql, QVariant()};
    QVERIFY(!isTrue(c->invoke(DispId::OpenDataPacket, args)));
    // Exactly one message, naming the damaged file.
    const QStringList messages = args.at(1).toStringList();
    QCOMPARE(messages,
             QStringList{QStringLiteral("数据库文件 %1 已损坏，操作没有完成。").arg(m_path)});
    QVariantList month{QVariant()};
    QVERIFY(isTrue(c->invoke(DispId::GetYearMonth, month))); // the rest still answers
    c->release();

    QFile f(s.tracePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // The engine's error text and the statement appear only in the trace, not in what the clerk
    // gets.
    QVERIFY2(log.contains(QStringLiteral("database disk image is malformed")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("SQL: ") + sql), qPrintable(log));
}

void TstHostCoordinator::carryForward()
{
    QString month, error;
    // The carry-forward opens the next month, 202402, which GetYearMonth then reports.
    QVERIFY2(m_coord->carryForward(&month, &error), qPrintable(error));
    QCOMPARE(month, QStringLiteral("202402"));
    QVariantList ym{QVariant()};
    QVERIFY(isTrue(invoke(DispId::GetYearMonth, ym)));
    QCOMPARE(ym.at(0), QVariant("202402"));
    // Closing stock of January is February's opening stock.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_qcsl from tb202402_ckslyhj where "
                                                       "f_ckbm='01' and f_spbm='010101'")),
             QVariant(12.0));
    QVariant answer;
    QString messages;
    // The first number taken for 20240201 is that date followed by 0001.
    QVERIFY2(HostTestDb::callService(
                     m_coord, 31,
                     {QStringLiteral("-1"), QStringLiteral("20240201"), QString(), QString()},
                     &answer, &messages),
             qPrintable(messages));
    QCOMPARE(answer.toString(), QStringLiteral("202402010001"));
}

void TstHostCoordinator::concurrentSaves()
{
    // Two coordinators on one file, each in its own thread, both taking the number shown at
    // "opening" and saving under it: the host must hand out distinct numbers and keep all.
    constexpr int kSaves = 50;
    // Each thread writes only its own Worker, and the main thread reads them only after both
    // joins, so no lock is needed.
    struct Worker
    {
        QStringList numbers;
        QStringList failures;
        int renumbered = 0;
        int firstQty = 1;
    };
    Worker workers[2];
    // Worker 0 saves quantities 1 to 50 and worker 1 saves 51 to 100, so no two bills match.
    workers[1].firstQty = 1 + kSaves;
    auto run = [this](Worker *w) {
        // Each thread opens a coordinator of its own on the shared file.
        HostCoordinator *c = HostTestDb::open(m_path);
        for (int i = 0; i < kSaves; ++i) {
            QVariant number;
            QString messages;
            if (!HostTestDb::callService(
                        c, 31,
                        {QStringLiteral("-1"), QStringLiteral("20240115"), QString(), QString()},
                        &number, &messages)) {
                w->failures.append(messages);
                continue;
            }
            // Each save is a bill of its own: same maker and same second on the fixed clock,
            // so a quantity of its own keeps it from looking like a resend of another.
            DataPacket p = HostTestDb::entryPacket();
            HostTestDb::addEntryLine(p, number.toString(), QStringLiteral("010101"),
                                     w->firstQty + i);
            QVariant answer;
            if (!HostTestDb::callService(
                        c, 32,
                        {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                        &answer, &messages)) {
                w->failures.append(messages);
                continue;
            }
            // A non-empty answer is the new number the host gave the bill; otherwise the bill kept
            // the number from service 31.
            w->renumbered += answer.toString().isEmpty() ? 0 : 1;
            w->numbers.append(answer.toString().isEmpty() ? number.toString() : answer.toString());
        }
        c->release();
    };
    std::thread a(run, &workers[0]);
    std::thread b(run, &workers[1]);
    a.join();
    b.join();

    // Failures are checked here, after the joins, because a QVERIFY inside the lambda would only
    // return from the lambda.
    QVERIFY2(workers[0].failures.isEmpty(), qPrintable(workers[0].failures.join(u'\n')));
    QVERIFY2(workers[1].failures.isEmpty(), qPrintable(workers[1].failures.join(u'\n')));
    // Renumbering depends on timing, so the count is only logged, not checked.
    qInfo() << "saves renumbered by the host:" << workers[0].renumbered + workers[1].renumbered;
    const QStringList all = workers[0].numbers + workers[1].numbers;
    QCOMPARE(all.size(), 2 * kSaves);
    // As many distinct numbers as saves, so no two bills share a number.
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 2 * kSaves);
    // All 100 headers are stored on the fixed date, and the detail table has as many distinct bill
    // numbers.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdzb "
                                                       "where f_zdrq='20240115'")),
             QVariant(2 * kSaves));
    QCOMPARE(HostTestDb::scalar(m_path,
                                QStringLiteral("select count(distinct f_djh) from "
                                               "tb202401_thbsdcb where f_djh like '20240115%'")),
             QVariant(2 * kSaves));
}

void TstHostCoordinator::concurrentConfirmations()
{
    // Four coordinators confirm one bill at once: it is confirmed once, the others are told
    // so, and its stock moves once.
    constexpr int kWorkers = 4;
    struct Worker
    {
        bool ok = false;
        QString messages;
    };
    Worker workers[kWorkers];
    // A barrier: each thread counts itself once connected, then spins until all four have done so,
    // so the confirmations start together.
    std::atomic<int> ready{0};
    auto run = [this, &ready](Worker *w) {
        HostCoordinator *c = HostTestDb::open(m_path);
        // All connected first, then all confirm at once.
        ready.fetch_add(1);
        while (ready.load() < kWorkers)
            std::this_thread::yield();
        // A packet naming the bill and the operator who confirms it.
        DataPacket p;
        p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                    {QStringLiteral("f_qrrbm"), FieldType::String, 8},
                    {QStringLiteral("f_qrrmc"), FieldType::String, 8}};
        p.records.append(
                {QStringLiteral("202401050001"), QStringLiteral("002"), QStringLiteral("李四")});
        QVariant answer;
        w->ok = HostTestDb::callService(
                c, 34, {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                &answer, &w->messages);
        c->release();
    };
    std::vector<std::thread> threads;
    for (Worker &w : workers)
        threads.emplace_back(run, &w);
    for (std::thread &t : threads)
        t.join();
    int confirmed = 0;
    for (const Worker &w : workers) {
        if (w.ok)
            ++confirmed;
        else
            QVERIFY2(w.messages.contains(QStringLiteral("已经确认")), qPrintable(w.messages));
    }
    // Exactly one confirmation succeeds.
    QCOMPARE(confirmed, 1);
    auto stock = [this](const char *where, const char *code) {
        return HostTestDb::scalar(m_path, QStringLiteral("select f_sl from tbcwsp where "
                                                         "f_cwbm='%1' and f_spbm='%2'")
                                                  .arg(QLatin1String(where), QLatin1String(code)))
                .toDouble();
    };
    // These stock figures are the ones after a single confirmation; a second confirmation would
    // move them again.
    QCOMPARE(stock("RQC", "010101"), 6.0);
    QCOMPARE(stock("RQC", "010102"), 3.0);
    QCOMPARE(stock("RDA", "010101"), 4.0);
    QCOMPARE(stock("RDA", "010102"), 2.0);
}

QTEST_GUILESS_MAIN(TstHostCoordinator)
#include "tst_hostcoordinator.moc"
