// Business services 31 to 34 through the coordinator, on a fresh fixture database per test.

#include "BillServices.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"

#include <QTemporaryDir>
#include <QtTest>

using HostTestDb::callService;

namespace {

// Filter text that service 31 accepts for keeping to bills whose f_zt is '0'. The spaces at both
// ends are part of it. refusedFilter shows that another status, or any other SQL text, is turned
// away, so stepping tests pass this exact constant.
const QString kUnconfirmed = QStringLiteral(" and f_zt='0' ");

// Turns a service answer into a packet. When decoding yields nothing, it gives an empty packet, so
// callers then compare against zero records instead of dereferencing a failed decode.
DataPacket decoded(const QVariant &v)
{
    auto p = DataPacket::decode(v.toByteArray());
    return p ? *p : DataPacket();
}

// Reads a cell by column name rather than by position, so tests do not depend on column order;
// only loadFields pins that order. The row and the name must both be present in the packet.
QVariant field(const DataPacket &p, int row, const char *name)
{
    return p.records.at(row).at(p.fieldIndex(QLatin1String(name)));
}

} // namespace

// Each test slot gets a new fixture from init and gives it up in cleanup, so no test sees
// another's writes. Going by the tests, month 202401 starts with three bills: 202401050001
// (unconfirmed, two lines), 202401050002 (confirmed, one line) and 202401100001 (unconfirmed).
// Those bills have five lines in all. Month 202312 holds only the confirmed 202312280001.
class TstBillServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test slot and builds a new fixture database with its own coordinator.
    void init();
    void cleanup();

    // Service 31: asking for a new number (direction -1), and stepping first, last, previous and
    // next through a month, with or without a status filter.
    void newNumber_data();
    void newNumber();
    void stepping_data();
    void stepping();
    void refusedFilter_data();
    void refusedFilter();

    // Service 32: saving from the entry screen (with a time of day) and from the browsing screen
    // (a loaded bill, usually without a time).
    void saveNew();
    void saveKeepsEveryCharacter();
    void saveKeepsNothingOnBadLine_data();
    void saveKeepsNothingOnBadLine();
    void saveTakenNumber();
    void browseReplaces();
    void browseRefusesConfirmed();
    void browseInsertsUnknown();
    void resendAnswersTheStoredBill_data();
    void resendAnswersTheStoredBill();
    void resendFoundAmongBillsOfTheSameSecond();
    void newBillNeverReplaces_data();
    void newBillNeverReplaces();
    void textsTheServerRefuses_data();
    void textsTheServerRefuses();
    void resaveOfABillChangedSinceItsLoad();
    void resaveWritesBackEveryLineColumn();

    // Service 33: loading a bill's lines in the layout the browsing and confirmation screens read.
    void loadFields();
    void loadUnknown_data();
    void loadUnknown();

    // Service 34: confirming a bill, which books its quantities from one stock location to
    // another.
    void confirmBooksStock();
    void confirmOnce();
    void confirmLeadsToAnEarlierBill();
    void confirmShortStock();
    void confirmUnknown();
    void serviceParameterWithNul();

private:
    /// Every column of the line table of billNo, a text per line in line order.
    QStringList lineColumns(const QString &billNo) const;
    // Reads f_sl of the tbcwsp row for a location and goods code with an empty f_ID. The result is
    // a null QVariant when no such row exists, which confirmShortStock relies on.
    QVariant stock(const char *location, const char *code) const;
    // The header table is named from the number's first six characters: 202401100001 is looked up
    // in tb202401_thbsdzb.
    QVariant status(const QString &billNo) const;
    DataPacket load(const QString &billNo);

    // Owns the fixture database and its coordinator. m_coord borrows that coordinator. Hosts made
    // by hostOf stay in m_others until cleanup releases them.
    std::unique_ptr<HostTestDb::Fixture> m_db;
    QString m_path;
    HostCoordinator *m_coord = nullptr;
    std::vector<HostCoordinator *> m_others;
    /// Another host on the fixture, with code signed on (none when empty).
    HostCoordinator *hostOf(const QString &code);
};

// A fixture that failed to build ends the test here, before any service call uses m_path or
// m_coord.
void TstBillServices::init()
{
    m_db = std::make_unique<HostTestDb::Fixture>();
    QVERIFY2(m_db->error.isEmpty(), qPrintable(m_db->error));
    m_path = m_db->path;
    m_coord = m_db->coord;
}

// Each call makes a new coordinator over the same database file, differing only in the operator
// code. An empty code leaves no operator signed on, and textsTheServerRefuses needs that to keep
// the packet's maker name. Every host made here is kept for cleanup to release.
HostCoordinator *TstBillServices::hostOf(const QString &code)
{
    HostSettings s = HostTestDb::settings(m_path);
    s.operatorCode = code;
    m_others.push_back(new HostCoordinator(s));
    return m_others.back();
}

// The extra hosts are released before the fixture is reset, so the database they use outlives all
// of them. m_coord is only cleared because the fixture owns it.
void TstBillServices::cleanup()
{
    for (HostCoordinator *c : m_others)
        c->release();
    m_others.clear();
    m_coord = nullptr;
    m_db.reset();
}

// The location and goods code are spliced into the SQL text, so callers pass plain codes such as
// "RQC" and "010101".
QVariant TstBillServices::stock(const char *location, const char *code) const
{
    return HostTestDb::scalar(m_path, QStringLiteral("select f_sl from tbcwsp where f_cwbm='%1' "
                                                     "and f_ID='' and f_spbm='%2'")
                                              .arg(QLatin1String(location), QLatin1String(code)));
}

QVariant TstBillServices::status(const QString &billNo) const
{
    return HostTestDb::scalar(m_path,
                              QStringLiteral("select f_zt from tb%1_thbsdzb where f_djh='%2'")
                                      .arg(billNo.left(6), billNo));
}

// Builds one text per line, for example "f_djh=202401050001,f_dnxh=0,...", by running one scalar
// query per column per line. With two lines and twenty columns that is forty queries after the
// count. Lines come in f_dnxh order, so two snapshots compare line by line.
QStringList TstBillServices::lineColumns(const QString &billNo) const
{
    const QString table = QStringLiteral("tb%1_thbsdcb").arg(billNo.left(6));
    QStringList lines;
    const int count = HostTestDb::scalar(m_path, QStringLiteral("select count(*) from %1 where "
                                                                "f_djh='%2'")
                                                         .arg(table, billNo))
                              .toInt();
    for (int i = 0; i < count; ++i) {
        QStringList values;
        for (const char *c :
             {"f_djh",    "f_dnxh",   "f_spbm",  "f_sphh", "f_sptm", "f_spcd", "f_ggxh",
              "f_bzjldw", "f_jldwlx", "f_jldw",  "f_dwbl", "f_bssl", "f_sl",   "f_ycwbm",
              "f_mbcwbm", "f_yybm",   "f_yyzjf", "f_yynl", "f_scrq", "f_ywxh"}) {
            // The three-string arg() fills %1 to %3, and the separate arg(i) then fills %4. Line i
            // is therefore the i-th line counting from 0 in f_dnxh order.
            const QVariant v = HostTestDb::scalar(
                    m_path, QStringLiteral("select %1 from %2 where f_djh='%3' order by f_dnxh"
                                           " limit 1 offset %4")
                                    .arg(QLatin1String(c), table, billNo)
                                    .arg(i));
            // A null column prints as an empty text, so these snapshots cannot tell a null from an
            // empty string.
            values << QLatin1String(c) + u'=' + v.toString();
        }
        lines << values.join(u',');
    }
    return lines;
}

// Calls service 33 with the month (the number's first six characters) and the number. On failure
// it logs the messages and returns an empty packet, so the caller's record count check is what
// fails.
DataPacket TstBillServices::load(const QString &billNo)
{
    QVariant answer;
    QString messages;
    if (!callService(m_coord, 33, {billNo.left(6), billNo}, &answer, &messages)) {
        qWarning() << messages;
        return DataPacket();
    }
    return decoded(answer);
}

// The expected text is either the new number or a piece of the error message. Worked cases:
// 20240105 already has 0001 and 0002, so -1 answers 202401050003. 20240110 has only 0001, so it
// answers 0002. 20240115 has none, so it answers 0001. The direction works both as the text "-1"
// and as the integer -1.
void TstBillServices::newNumber_data()
{
    QTest::addColumn<QVariant>("direction");
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected"); ///< the number, or a part of the message

    QTest::newRow("after the day's bills")
            << QVariant("-1") << "20240105" << true << "202401050003";
    QTest::newRow("first of a day") << QVariant("-1") << "20240115" << true << "202401150001";
    QTest::newRow("direction as a number") << QVariant(-1) << "20240110" << true << "202401100002";
    QTest::newRow("month without tables") << QVariant("-1") << "20240301" << false << "202403";
    QTest::newRow("short date") << QVariant("-1") << "2024011" << false << "2024011";
    QTest::newRow("impossible date") << QVariant("-1") << "20240132" << false << "20240132";
    QTest::newRow("unknown direction") << QVariant("7") << "20240115" << false << "7";
}

void TstBillServices::newNumber()
{
    QFETCH(QVariant, direction);
    QFETCH(QString, date);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QVariant answer;
    QString messages;
    // Service 31 takes five parameters: direction, date or month, current number, filter, and one
    // left null here. With direction -1, the date must be a full, real eight-digit day whose month
    // has tables.
    QCOMPARE(callService(m_coord, 31, {direction, date, QString(), QString(), QVariant()}, &answer,
                         &messages),
             ok);
    if (ok)
        QCOMPARE(answer.toString(), expected);
    else
        QVERIFY2(messages.contains(expected), qPrintable(messages));
}

// Directions, as these rows use them: 0 means last, 1 first, 2 previous, 3 next. The answer "-1"
// means stepping past either end. An empty answer means no bill in the month matches at all.
void TstBillServices::stepping_data()
{
    // Bills of 202401: 202401050001 (0), 202401050002 (1, confirmed), 202401100001 (0).
    QTest::addColumn<QVariant>("direction");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    // An empty filter puts no restriction on status, so confirmed bills are stepped onto too.
    const QString all;
    QTest::newRow("first") << QVariant(1) << "202401"
                           << "" << all << "202401050001";
    QTest::newRow("last") << QVariant(0) << "202401"
                          << "" << all << "202401100001";
    // A full date such as 20240115 in the month position is read as its month, 202401.
    QTest::newRow("opening request, whole date") << QVariant("0") << "20240115"
                                                 << "" << all << "202401100001";
    QTest::newRow("next") << QVariant(3) << "202401"
                          << "202401050001" << all << "202401050002";
    QTest::newRow("previous") << QVariant(2) << "202401"
                              << "202401100001" << all << "202401050002";
    QTest::newRow("previous of the first") << QVariant(2) << "202401"
                                           << "202401050001" << all << "-1";
    QTest::newRow("next of the last") << QVariant(3) << "202401"
                                      << "202401100001" << all << "-1";
    // With the filter, the confirmed 202401050002 between the two unconfirmed bills is passed over
    // in both directions.
    QTest::newRow("unconfirmed next skips confirmed")
            << QVariant(3) << "202401"
            << "202401050001" << kUnconfirmed << "202401100001";
    QTest::newRow("unconfirmed previous skips confirmed")
            << QVariant(2) << "202401"
            << "202401100001" << kUnconfirmed << "202401050001";
    QTest::newRow("unconfirmed first") << QVariant(1) << "202401"
                                       << "" << kUnconfirmed << "202401050001";
    QTest::newRow("unconfirmed last, opening") << QVariant("0") << "20240115"
                                               << "" << kUnconfirmed << "202401100001";
    QTest::newRow("unconfirmed previous of the first") << QVariant(2) << "202401"
                                                       << "202401050001" << kUnconfirmed << "-1";
    QTest::newRow("unconfirmed next of the last") << QVariant(3) << "202401"
                                                  << "202401100001" << kUnconfirmed << "-1";
    // A confirmed current bill is still a valid place to step from: next from 202401050002 lands
    // on the following unconfirmed bill.
    QTest::newRow("next from a confirmed bill") << QVariant(3) << "202401"
                                                << "202401050002" << kUnconfirmed << "202401100001";
    // Month 202312 holds only a confirmed bill, so with the filter there is nothing to land on.
    // The answer is then an empty text rather than -1.
    QTest::newRow("unconfirmed in a month of confirmed bills") << QVariant(0) << "202312"
                                                               << "" << kUnconfirmed << "";
    QTest::newRow("first unconfirmed in a month of confirmed bills") << QVariant(1) << "202312"
                                                                     << "" << kUnconfirmed << "";
    // An empty current number steps next from the start of the month, so it gives the first
    // unconfirmed bill.
    QTest::newRow("next from the empty text") << QVariant(3) << "202401"
                                              << "" << kUnconfirmed << "202401050001";
    QTest::newRow("other month") << QVariant(0) << "202312"
                                 << "" << all << "202312280001";
}

void TstBillServices::stepping()
{
    QFETCH(QVariant, direction);
    QFETCH(QString, month);
    QFETCH(QString, current);
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 31, {direction, month, current, filter, QVariant()}, &answer,
                         &messages),
             qPrintable(messages));
    QCOMPARE(answer.toString(), expected);
}

// Filters that would widen the match, pick a different status, or append a second statement. Each
// must be refused whole.
void TstBillServices::refusedFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("always true") << " or 1=1 ";
    QTest::newRow("other status") << " and f_zt='1' ";
    QTest::newRow("a second statement") << "; delete from tb202401_thbsdzb; --";
}

void TstBillServices::refusedFilter()
{
    QFETCH(QString, filter);
    QVariant answer;
    QString messages;
    QVERIFY(!callService(
            m_coord, 31,
            {3, QStringLiteral("202401"), QStringLiteral("202401050001"), filter, QVariant()},
            &answer, &messages));
    // The message must quote the start of the refused filter. For example, " or 1=1 " trims to "or
    // 1=1" and its first five characters are "or 1=".
    QVERIFY2(messages.contains(filter.trimmed().left(5)), qPrintable(messages));
    // The header count staying at the fixture's three shows the appended delete never ran.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdzb")),
             QVariant(3));
}

void TstBillServices::saveKeepsEveryCharacter()
{
    // Texts that mean something to SQL, to array and COPY syntax, or that look like a null.
    const QStringList texts{QStringLiteral("a\"b"), QStringLiteral("a\\b"), QStringLiteral("{x,y}"),
                            QStringLiteral("it's"), QStringLiteral("NULL"), QStringLiteral(" "),
                            QStringLiteral("a\tb"), QStringLiteral("破损"), QString()};
    // Each text goes on its own line i, in both a line column (f_ggxh) and the reason text
    // (f_yynl). A wrong value is therefore traced to one text.
    DataPacket p = HostTestDb::entryPacket();
    for (int i = 0; i < texts.size(); ++i) {
        HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), i);
        p.records.last()[p.fieldIndex(QStringLiteral("f_ggxh"))] = texts.at(i);
        p.records.last()[p.fieldIndex(QStringLiteral("f_yynl"))] = texts.at(i);
    }
    QVariant answer;
    QString messages;
    // Service 32 from the entry screen takes the login date, the packet and a six-digit time of
    // day.
    QVERIFY2(callService(m_coord, 32,
                         {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                         &answer, &messages),
             qPrintable(messages));
    const DataPacket bill = load(QStringLiteral("202401150001"));
    QCOMPARE(bill.records.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // f_yynl is checked through service 33's answer and f_ggxh straight from the line table.
        // The table lookup matches line i by f_dnxh = i, which relies on the save numbering lines
        // from 0 in packet order.
        QCOMPARE(field(bill, i, "f_yynl").toString(), texts.at(i));
        QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_ggxh from tb202401_thbsdcb"
                                                           " where f_djh='202401150001' and "
                                                           "f_dnxh=%1")
                                                    .arg(i))
                         .toString(),
                 texts.at(i));
    }
}

// Checks what a save fills in beyond the packet: the goods name, the reason code under f_zyyybm,
// both locations, the making date, the signed-on maker's name, status "0" and the time stored in
// f_bssj.
void TstBillServices::saveNew()
{
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), 3);
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010102"), 1.5,
                             QStringLiteral("02"));
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32,
                         {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                         &answer, &messages),
             qPrintable(messages));
    // An empty answer means the bill kept the number it proposed. A non-empty answer would be the
    // number it moved to.
    QCOMPARE(answer, QVariant(QString())); // the proposed number was free

    const DataPacket bill = load(QStringLiteral("202401150001"));
    QCOMPARE(bill.records.size(), 2);
    QCOMPARE(field(bill, 0, "f_spbm"), QVariant("010101"));
    QCOMPARE(field(bill, 0, "f_spmc"), QVariant("可乐"));
    QCOMPARE(field(bill, 1, "f_bssl"), QVariant(1.5));
    QCOMPARE(field(bill, 1, "f_zyyybm"), QVariant("02"));
    // The second line is numbered 1, so lines count from 0.
    QCOMPARE(field(bill, 1, "f_Dnxh"), QVariant(1));
    QCOMPARE(field(bill, 0, "f_cwbm"), QVariant("RQC"));
    QCOMPARE(field(bill, 0, "f_mbcwbm"), QVariant("RDA"));
    QCOMPARE(field(bill, 0, "f_zdrq"), QVariant("20240115"));
    QCOMPARE(field(bill, 0, "f_zdrmc"), QVariant("张三"));
    QCOMPARE(field(bill, 0, "f_zt"), QVariant("0"));
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_bssj from tb202401_thbsdzb "
                                                       "where f_djh='202401150001'")),
             QVariant("102030"));
}

// The bad value goes into the second of two lines. "because" is a piece that the refusal message
// must contain.
void TstBillServices::saveKeepsNothingOnBadLine_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("because");

    QTest::newRow("quantity not a number") << "f_zysl" << QVariant("abc") << "f_zysl";
    QTest::newRow("negative quantity") << "f_zysl" << QVariant(-2.0) << "负数";
    QTest::newRow("no goods code") << "f_spbm" << QVariant(QString()) << "商品编码";
}

// The first line is valid and the second is not. Header and line counts staying at the fixture's
// three and five show that nothing of the bill was kept, not even its good line.
void TstBillServices::saveKeepsNothingOnBadLine()
{
    QFETCH(QString, fieldName);
    QFETCH(QVariant, value);
    QFETCH(QString, because);
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), 3);
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010102"), 1);
    // A packet field holding text where a number belongs goes through as a String field.
    if (value.typeId() == QMetaType::QString && fieldName == u"f_zysl")
        p.fields[p.fieldIndex(fieldName)].type = FieldType::String;
    p.records[1][p.fieldIndex(fieldName)] = value;
    QVariant answer;
    QString messages;
    QVERIFY(!callService(m_coord, 32,
                         {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                         &answer, &messages));
    QVERIFY2(messages.contains(because), qPrintable(messages));
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdzb")),
             QVariant(3));
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdcb")),
             QVariant(5));
}

// 202401050001 is taken, and 0002 too, so the save moves to 202401050003. The answer names the new
// number because it differs from the proposal.
void TstBillServices::saveTakenNumber()
{
    // Another operator saved under the number this screen showed at opening.
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401050001"), QStringLiteral("010101"), 2);
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32,
                         {QStringLiteral("20240105"), p.toVariant(), QStringLiteral("111111")},
                         &answer, &messages),
             qPrintable(messages));
    QCOMPARE(answer.toString(), QStringLiteral("202401050003"));
    QCOMPARE(load(QStringLiteral("202401050001")).records.size(), 2); // untouched
    const DataPacket mine = load(QStringLiteral("202401050003"));
    QCOMPARE(mine.records.size(), 1);
    QCOMPARE(field(mine, 0, "f_djh"), QVariant("202401050003"));
}

// Resaving a loaded, unconfirmed bill replaces its lines under the same number. Here the first
// quantity becomes 7 and the second line is dropped. The header count stays three and the original
// making date stays, even though the login date sent is 20240115.
void TstBillServices::browseReplaces()
{
    DataPacket bill = load(QStringLiteral("202401050001"));
    QCOMPARE(bill.records.size(), 2);
    bill.records[0][bill.fieldIndex(QStringLiteral("f_bssl"))] = 7.0;
    bill.records.removeLast();
    QVariant answer;
    QString messages;
    // The browsing screen sends the login date and no time of day.
    QVERIFY2(callService(m_coord, 32, {QStringLiteral("20240115"), bill.toVariant()}, &answer,
                         &messages),
             qPrintable(messages));
    QCOMPARE(answer, QVariant(QString()));
    const DataPacket again = load(QStringLiteral("202401050001"));
    QCOMPARE(again.records.size(), 1);
    QCOMPARE(field(again, 0, "f_bssl"), QVariant(7.0));
    QCOMPARE(field(again, 0, "f_zdrq"), QVariant("20240105")); // keeps its making date
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdzb")),
             QVariant(3));
}

// A confirmed bill cannot be resaved. The refusal names it, and its quantity stays the fixture's
// 3.
void TstBillServices::browseRefusesConfirmed()
{
    DataPacket bill = load(QStringLiteral("202401050002"));
    bill.records[0][bill.fieldIndex(QStringLiteral("f_bssl"))] = 99.0;
    QVariant answer;
    QString messages;
    QVERIFY(!callService(m_coord, 32, {QStringLiteral("20240115"), bill.toVariant()}, &answer,
                         &messages));
    QVERIFY2(messages.contains(QStringLiteral("202401050002")), qPrintable(messages));
    QCOMPARE(field(load(QStringLiteral("202401050002")), 0, "f_bssl"), QVariant(3.0));
}

// Giving every line a number that is not in the month stores a new bill under that number. The
// answer is empty because the number was used as sent.
void TstBillServices::browseInsertsUnknown()
{
    DataPacket bill = load(QStringLiteral("202401050001"));
    for (PacketRecord &r : bill.records)
        r[bill.fieldIndex(QStringLiteral("f_djh"))] = QStringLiteral("202401120001");
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32, {QStringLiteral("20240115"), bill.toVariant()}, &answer,
                         &messages),
             qPrintable(messages));
    QCOMPARE(answer, QVariant(QString()));
    QCOMPARE(load(QStringLiteral("202401120001")).records.size(), 2);
}

// storedAs is the number the first save lands on. storedAgain says whether the second send must
// make a new bill (a fifth header) rather than being answered as a resend.
void TstBillServices::resendAnswersTheStoredBill_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("storedAs");
    QTest::addColumn<bool>("storedAgain");

    // The first save's answer never reached the screen, which sends the bill again.
    QTest::newRow("unchanged") << "20240115"
                               << "202401150001"
                               << ""
                               << "202401150001" << false;
    QTest::newRow("unchanged, number had been taken") << "20240105"
                                                      << "202401050001"
                                                      << ""
                                                      << "202401050003" << false;
    QTest::newRow("confirmed meanwhile") << "20240115"
                                         << "202401150001"
                                         << "confirm"
                                         << "202401150001" << false;
    // Anything that makes it another bill is stored as one.
    QTest::newRow("other time") << "20240115"
                                << "202401150001"
                                << "time"
                                << "202401150001" << true;
    QTest::newRow("other maker") << "20240115"
                                 << "202401150001"
                                 << "maker"
                                 << "202401150001" << true;
    QTest::newRow("other quantity") << "20240115"
                                    << "202401150001"
                                    << "quantity"
                                    << "202401150001" << true;
    QTest::newRow("one line less") << "20240115"
                                   << "202401150001"
                                   << "drop"
                                   << "202401150001" << true;
    QTest::newRow("lines swapped") << "20240115"
                                   << "202401150001"
                                   << "swap"
                                   << "202401150001" << true;
}

// The first save always brings the month to four headers. The second send differs by one change
// and is made after it. A resend must answer the stored number and write nothing. Any change that
// makes it a different bill must store a new one and leave the first bill's two lines alone.
void TstBillServices::resendAnswersTheStoredBill()
{
    QFETCH(QString, date);
    QFETCH(QString, proposed);
    QFETCH(QString, change);
    QFETCH(QString, storedAs);
    QFETCH(bool, storedAgain);
    // The swapped variant keeps the goods order but exchanges the quantities: 010101 gets 1.5 and
    // 010102 gets 3. Every line carries the date as f_zdrq.
    auto bill = [&](bool swapped) {
        DataPacket p = HostTestDb::entryPacket();
        HostTestDb::addEntryLine(p, proposed, QStringLiteral("010101"), swapped ? 1.5 : 3);
        HostTestDb::addEntryLine(p, proposed, QStringLiteral("010102"), swapped ? 3 : 1.5);
        for (PacketRecord &r : p.records)
            r[p.fieldIndex(QStringLiteral("f_zdrq"))] = date;
        return p;
    };
    const QString headers = QStringLiteral("select count(*) from tb202401_thbsdzb");
    const QString lines = QStringLiteral("select count(*) from tb202401_thbsdcb");
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32, {date, bill(false).toVariant(), QStringLiteral("102030")},
                         &answer, &messages),
             qPrintable(messages));
    // The answer is empty when the proposal was free. In the taken-number row the first save goes
    // to 202401050003 and answers that.
    QCOMPARE(answer.toString(), storedAs == proposed ? QString() : storedAs);
    QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(4));

    DataPacket again = bill(false);
    QString time = QStringLiteral("102030");
    if (change == u"time")
        time = QStringLiteral("102031");
    else if (change == u"maker")
        again.records[0][again.fieldIndex(QStringLiteral("f_zdrbm"))] = QStringLiteral("002");
    else if (change == u"quantity")
        again.records[1][again.fieldIndex(QStringLiteral("f_zysl"))] = 1.25;
    else if (change == u"drop")
        again.records.removeLast();
    else if (change == u"swap")
        again = bill(true);
    else if (change == u"confirm")
        QVERIFY2(callService(m_coord, 34, {date, load(storedAs).toVariant(), QString()}, &answer,
                             &messages),
                 qPrintable(messages));
    // Counted after the change is made, so that only lines written by the second send are
    // measured.
    const int linesBefore = HostTestDb::scalar(m_path, lines).toInt();
    // The maker stored is the one signed on at the host that saves, not the packet's.
    HostCoordinator *host = change == u"maker" ? hostOf(QStringLiteral("002")) : m_coord;
    QVERIFY2(callService(host, 32, {date, again.toVariant(), time}, &answer, &messages),
             qPrintable(messages));
    // A new bill must have a number of its own and as many lines as the packet sent, which is 1 in
    // the drop case.
    if (storedAgain) {
        QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(5));
        QVERIFY(answer.toString() != storedAs);
        QCOMPARE(load(answer.toString()).records.size(), again.records.size());
    } else {
        QCOMPARE(answer.toString(), storedAs);
        QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(4));
        QCOMPARE(HostTestDb::scalar(m_path, lines).toInt(), linesBefore);
    }
    // In every row the first stored bill still has its two lines.
    QCOMPARE(load(storedAs).records.size(), 2);
}

// Of several bills one maker stored in the same second, some with the same first line, a
// resend is told apart by all its lines.
void TstBillServices::resendFoundAmongBillsOfTheSameSecond()
{
    // All three bills propose 202401160001 on the same date and at the same time, so only the
    // first keeps it. The others are moved to later numbers.
    const QString date = QStringLiteral("20240116");
    const QString time = QStringLiteral("111111");
    auto bill = [&](const QList<std::pair<const char *, double>> &lines) {
        DataPacket p = HostTestDb::entryPacket();
        for (const auto &[code, qty] : lines)
            HostTestDb::addEntryLine(p, date + QStringLiteral("0001"), QString::fromLatin1(code),
                                     qty);
        for (PacketRecord &r : p.records)
            r[p.fieldIndex(QStringLiteral("f_zdrq"))] = date;
        return p;
    };
    const auto save = [&](const DataPacket &p) {
        QVariant answer;
        QString messages;
        if (!callService(m_coord, 32, {date, p.toVariant(), time}, &answer, &messages))
            return QStringLiteral("failed: ") + messages;
        // An empty answer means the proposal was kept, so the proposed number stands in for it.
        // Each save thus yields the number the bill lives under.
        return answer.toString().isEmpty() ? date + QStringLiteral("0001") : answer.toString();
    };
    const DataPacket a = bill({{"010101", 3}});
    const DataPacket b = bill({{"010101", 3}, {"010102", 2}});
    const DataPacket c = bill({{"010102", 1}});
    const QString numberA = save(a), numberB = save(b), numberC = save(c);
    QCOMPARE(QSet<QString>({numberA, numberB, numberC}).size(), 3);
    const QString headers =
            QStringLiteral("select count(*) from tb202401_thbsdzb where f_zdrq='%1'").arg(date);
    QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(3));

    // Resent in another order, each packet is answered with its own number and no header is added.
    // This holds even though a and b share their first line.
    QCOMPARE(save(b), numberB);
    QCOMPARE(save(c), numberC);
    QCOMPARE(save(a), numberA);
    QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(3));
    // The same first line and another second line: another bill.
    const QString numberD = save(bill({{"010101", 3}, {"010102", 5}}));
    QVERIFY(!QSet<QString>({numberA, numberB, numberC}).contains(numberD));
    QCOMPARE(HostTestDb::scalar(m_path, headers), QVariant(4));
}

// loadedLayout picks a service 33 packet instead of an entry packet. An invalid time means the
// time parameter is left off.
void TstBillServices::newBillNeverReplaces_data()
{
    QTest::addColumn<bool>("loadedLayout");
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<bool>("stored");

    // An entry save whose time went missing is not a re-save of the bill it proposes.
    QTest::newRow("entry, no time") << false << QVariant() << false;
    QTest::newRow("entry, empty time") << false << QVariant(QString()) << false;
    QTest::newRow("entry, short time") << false << QVariant("1020") << false;
    QTest::newRow("entry, no time of day") << false << QVariant("25xx00") << false;
    // A loaded bill that comes with a time is a new bill too.
    QTest::newRow("loaded bill with a time") << true << QVariant("102030") << true;
}

// Both packets propose 202401050001, which is another clerk's unconfirmed bill with two lines. An
// entry packet without a usable time is refused with a message about the save time. A loaded
// packet with a time is stored as a new bill, the first of the login date. Either way the other
// bill keeps its lines and its quantity of 4.
void TstBillServices::newBillNeverReplaces()
{
    QFETCH(bool, loadedLayout);
    QFETCH(QVariant, time);
    QFETCH(bool, stored);
    // Another clerk's unconfirmed bill holds the number this save proposes.
    const QString theirs = QStringLiteral("202401050001");
    DataPacket p;
    if (loadedLayout) {
        p = load(theirs);
        p.records[0][p.fieldIndex(QStringLiteral("f_bssl"))] = 8.0;
    } else {
        p = HostTestDb::entryPacket();
        HostTestDb::addEntryLine(p, theirs, QStringLiteral("010101"), 8);
    }
    QVariantList params{QStringLiteral("20240115"), p.toVariant()};
    // Appending nothing sends only two parameters, so the "no time" row differs from the
    // empty-text row.
    if (time.isValid())
        params.append(time);
    QVariant answer;
    QString messages;
    QCOMPARE(callService(m_coord, 32, params, &answer, &messages), stored);
    if (stored)
        QCOMPARE(answer.toString(), QStringLiteral("202401150001"));
    else
        QVERIFY2(messages.contains(QStringLiteral("保存时间")), qPrintable(messages));
    const DataPacket kept = load(theirs);
    QCOMPARE(kept.records.size(), 2);
    QCOMPARE(field(kept, 0, "f_bssl"), QVariant(4.0));
    // Four headers only in the row where a new bill was stored.
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select count(*) from tb202401_thbsdzb")),
             QVariant(stored ? 4 : 3));
}

// Found on the server: texts it refused ("value too long for type character varying(8)"),
// or cut at a NUL, while SQLite stored them whole. Both refuse them now, naming the field,
// and store nothing.
void TstBillServices::textsTheServerRefuses_data()
{
    // The message column is the whole expected text, and an empty message means the value must be
    // stored. The limits are counted in characters, not bytes: eight Chinese characters pass the
    // eight-character maker limit and thirty pass the thirty-character reason limit. For f_zyyybm
    // the message names the column f_yybm.
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message"); // empty: stored

    // QChar(0) puts the NUL inside the string, so it reaches the service as a character rather
    // than ending the text.
    const QString nul = QStringLiteral("69") + QChar(0) + QStringLiteral("01");
    QTest::newRow("maker name of 9 characters") << "f_zdrmc"
                                                << "Zhang San"
                                                << "制单人 (f_zdrmc) 太长,最多 8 个字符";
    QTest::newRow("maker name of 8 Chinese characters") << "f_zdrmc"
                                                        << "欧阳诸葛亮司马懿"
                                                        << "";
    QTest::newRow("barcode of 21 characters") << "f_sptm"
                                              << "690123456789012345678"
                                              << "第 2 行 商品条码 (f_sptm) 太长,最多 20 个字符";
    QTest::newRow("reason text of 31 Chinese characters")
            << "f_yynl" << QString(31, QChar(0x7834))
            << "第 2 行 原因名称 (f_yynl) 太长,最多 30 个字符";
    QTest::newRow("reason text of 30 Chinese characters")
            << "f_yynl" << QString(30, QChar(0x7834)) << "";
    QTest::newRow("reason code too long") << "f_zyyybm"
                                          << "012345678901234567890"
                                          << "第 2 行 原因编码 (f_yybm) 太长,最多 20 个字符";
    QTest::newRow("NUL in a barcode")
            << "f_sptm" << nul << "第 2 行 商品条码 (f_sptm) 含有空字符 (NUL),不能保存";
    QTest::newRow("NUL in the maker name")
            << "f_zdrmc" << QStringLiteral("张") + QChar(0) + QStringLiteral("三")
            << "制单人 (f_zdrmc) 含有空字符 (NUL),不能保存";
}

void TstBillServices::textsTheServerRefuses()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, value);
    QFETCH(QString, message);
    DataPacket p = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010101"), 3);
    HostTestDb::addEntryLine(p, QStringLiteral("202401150001"), QStringLiteral("010102"), 1);
    const bool header = fieldName == u"f_zdrmc";
    for (int row = header ? 0 : 1; row < 2; ++row)
        p.records[row][p.fieldIndex(fieldName)] = value;
    const QString bills = QStringLiteral("select count(*) from tb202401_thbsdzb");
    // Sent twice with the same time, as a screen resends a save whose answer was lost.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVariant answer;
        QString messages;
        // A host with no operator signed on stores the packet's maker name as sent.
        const bool ok =
                callService(header ? hostOf(QString()) : m_coord, 32,
                            {QStringLiteral("20240115"), p.toVariant(), QStringLiteral("102030")},
                            &answer, &messages);
        if (!message.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(messages, message);
            QCOMPARE(HostTestDb::scalar(m_path, bills), QVariant(3));
            continue;
        }
        QVERIFY2(ok, qPrintable(messages));
        QCOMPARE(HostTestDb::scalar(m_path, bills), QVariant(4));
        const DataPacket bill = load(QStringLiteral("202401150001"));
        // Row 1 is read for every field. For the maker name this works because both rows were
        // given the value.
        QCOMPARE(field(bill, 1, qPrintable(fieldName)).toString(), value);
    }
}

// Clerk A opens a bill in browsing, clerk B (another host program) opens and saves it, then
// A saves: B's change used to be gone without a word.
void TstBillServices::resaveOfABillChangedSinceItsLoad()
{
    // f_bbh is a 40-character version that both hosts read the same while the bill is unchanged.
    // After B's save, A's copy carries an older version and must be refused with the exact
    // message, leaving B's quantity of 6 and both lines. This host comes from HostTestDb::open
    // rather than hostOf, so it is released here and not by cleanup.
    const QString number = QStringLiteral("202401050001");
    HostCoordinator *other = HostTestDb::open(m_path);
    QVERIFY(other);
    const auto loadWith = [&](HostCoordinator *c) {
        QVariant answer;
        QString messages;
        if (!callService(c, 33, {number.left(6), number}, &answer, &messages))
            qWarning() << messages;
        return decoded(answer);
    };
    const auto resave = [&](HostCoordinator *c, const DataPacket &bill, QString *messages) {
        QVariant answer;
        return callService(c, 32, {QStringLiteral("20240115"), bill.toVariant()}, &answer,
                           messages);
    };
    DataPacket mine = loadWith(m_coord);
    DataPacket theirs = loadWith(other);
    QCOMPARE(field(mine, 0, "f_bbh").toString().size(), 40);
    QCOMPARE(field(mine, 0, "f_bbh"), field(theirs, 0, "f_bbh"));
    const int qty = mine.fieldIndex(QStringLiteral("f_bssl"));

    theirs.records[0][qty] = 6.0;
    QString messages;
    QVERIFY2(resave(other, theirs, &messages), qPrintable(messages));
    mine.records[0][qty] = 8.0;
    QVERIFY(!resave(m_coord, mine, &messages));
    QCOMPARE(messages, QStringLiteral("单据 202401050001 在您打开后已被他人修改,本次没有保存,"
                                      "请重新打开该单据"));
    QCOMPARE(field(load(number), 0, "f_bssl"), QVariant(6.0)); // B's lines stay
    QCOMPARE(load(number).records.size(), 2);

    // Opened again, A's save goes through, and B's copy from before is refused in turn.
    mine = loadWith(m_coord);
    mine.records[0][qty] = 8.0;
    QVERIFY2(resave(m_coord, mine, &messages), qPrintable(messages));
    QCOMPARE(field(load(number), 0, "f_bssl"), QVariant(8.0));
    QVERIFY(!resave(other, theirs, &messages));

    // A screen that sends no version is not checked, as before.
    DataPacket old = loadWith(other);
    // The column goes from both the field list and every record, so values stay aligned with their
    // fields.
    const int version = old.fieldIndex(QStringLiteral("f_bbh"));
    old.fields.removeAt(version);
    for (PacketRecord &r : old.records)
        r.removeAt(version);
    old.records[0][qty] = 5.0;
    QVERIFY2(resave(other, old, &messages), qPrintable(messages));
    // Without a version, the same packet saves twice in a row with no check between.
    QVERIFY2(resave(other, old, &messages), qPrintable(messages));
    QCOMPARE(field(load(number), 0, "f_bssl"), QVariant(5.0));
    other->release();
}

// A browsing save of an unconfirmed bill wrote every line's tax rate as 0 (and its
// production date empty, its business line number anew): the load did not carry them.
void TstBillServices::resaveWritesBackEveryLineColumn()
{
    // Gives each line distinct values: f_sl becomes 13 and 9, f_scrq '20231200' and '20231201',
    // f_ywxh 5 and 6. A resave that wrote defaults, or swapped lines, would change the snapshot.
    const QString number = QStringLiteral("202401050001");
    QString error;
    QVERIFY2(HostTestDb::exec(m_path,
                              QStringLiteral("update tb202401_thbsdcb set f_sl=13-4*f_dnxh,"
                                             "f_scrq='2023120'||f_dnxh,f_spcd='杭州',"
                                             "f_ggxh='500ml',f_ywxh=f_dnxh+5"
                                             " where f_djh='202401050001'"),
                              &error),
             qPrintable(error));
    const QStringList before = lineColumns(number);
    QVERIFY2(before.first().contains(QStringLiteral("f_sl=13")), qPrintable(before.first()));
    const DataPacket bill = load(number);
    // The load has to carry these values, otherwise the browsing save has nothing to write back.
    QCOMPARE(field(bill, 0, "f_sl"), QVariant(13.0));
    QCOMPARE(field(bill, 1, "f_sl"), QVariant(9.0));
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 32, {QStringLiteral("20240115"), bill.toVariant()}, &answer,
                         &messages),
             qPrintable(messages));
    // A browsing save with no time must leave all twenty columns of every line as they were, line
    // for line.
    QCOMPARE(lineColumns(number), before);
}

void TstBillServices::loadFields()
{
    // The 25 fields the browsing and confirmation screens read, in their order, then what a
    // re-save writes back and the version the bill was loaded at.
    using T = FieldType;
    // Twenty-nine fields: the 25 read by the screens, then f_sl, f_scrq and f_ywxh for write-back,
    // then f_bbh. The number after each type is the text width, and it is 0 for numeric fields.
    const QList<FieldDef> expected = {
            {"f_spbm", T::String, 20},   {"f_sphh", T::String, 20},   {"f_spmc", T::String, 60},
            {"f_sptm", T::String, 20},   {"f_spcd", T::String, 12},   {"f_ggxh", T::String, 20},
            {"f_bzjldw", T::String, 20}, {"f_djh", T::String, 12},    {"f_Dnxh", T::Integer, 0},
            {"f_zdrq", T::String, 8},    {"f_zdrbm", T::String, 8},   {"f_zdrmc", T::String, 8},
            {"f_qrrbm", T::String, 8},   {"f_qrrmc", T::String, 8},   {"f_qrrq", T::String, 8},
            {"f_jldwlx", T::Integer, 0}, {"f_jldw", T::String, 20},   {"f_dwbl", T::Float, 0},
            {"f_zyyybm", T::String, 20}, {"f_yyzjf", T::String, 20},  {"f_yynl", T::String, 30},
            {"f_cwbm", T::String, 10},   {"f_mbcwbm", T::String, 10}, {"f_zt", T::String, 1},
            {"f_bssl", T::Float, 0},     {"f_sl", T::Float, 0},       {"f_scrq", T::String, 8},
            {"f_ywxh", T::Integer, 0},   {"f_bbh", T::String, 40},
    };
    const DataPacket bill = load(QStringLiteral("202401050002"));
    QCOMPARE(bill.fields, expected);
    QCOMPARE(bill.records.size(), 1);
    // Twenty-eight values, every field but the version. Only the first 28 cells are compared, and
    // the version is checked by length since its content is not fixed.
    const PacketRecord want{"010101",       "KL-01", "可乐",     "6901", "",     "",    "瓶",
                            "202401050002", 0,       "20240105", "001",  "张三", "002", "李四",
                            "20240106",     0,       "瓶",       1.0,    "01",   "PS",  "破损",
                            "RQC",          "RDA",   "1",        3.0,    17.0,   "",    1};
    QCOMPARE(bill.records.first().mid(0, want.size()), want);
    QCOMPARE(field(bill, 0, "f_bbh").toString().size(), 40);
}

// An empty number succeeds with the loaded layout and no records. "-1" gets the same not-found
// answer as any unknown number. A month without tables, or one not six digits long, is named in
// the refusal.
void TstBillServices::loadUnknown_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("billNo");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("because");

    QTest::newRow("unknown bill") << "202401"
                                  << "202401059999" << false << "202401059999";
    QTest::newRow("no bill (empty) is an empty bill") << "202401"
                                                      << "" << true << "";
    QTest::newRow("-1 is not found like any number") << "202401"
                                                     << "-1" << false << "没有找到单据 -1";
    QTest::newRow("month without tables") << "202405"
                                          << "202405010001" << false << "202405";
    QTest::newRow("bad month") << "2024"
                               << "202401050001" << false << "2024";
}

void TstBillServices::loadUnknown()
{
    QFETCH(QString, month);
    QFETCH(QString, billNo);
    QFETCH(bool, ok);
    QFETCH(QString, because);
    QVariant answer;
    QString messages;
    QCOMPARE(callService(m_coord, 33, {month, billNo}, &answer, &messages), ok);
    if (ok) {
        const DataPacket p = decoded(answer);
        QCOMPARE(p.fields, BillServices::loadedBillFields());
        QVERIFY(p.records.isEmpty());
    } else {
        QVERIFY2(messages.contains(because), qPrintable(messages));
    }
}

// Bill 202401050001 books 4 of 010101 and 2 of 010102 from RQC to RDA. Worked: 010101 goes from 10
// to 6 at RQC and 0 to 4 at RDA, and 010102 from 5 to 3 at RQC. RDA had no 010102 row, so one is
// made holding 2, with the goods name filled in.
void TstBillServices::confirmBooksStock()
{
    DataPacket bill = load(QStringLiteral("202401050001"));
    for (PacketRecord &r : bill.records) {
        r[bill.fieldIndex(QStringLiteral("f_qrrq"))] = QStringLiteral("20240115");
        r[bill.fieldIndex(QStringLiteral("f_qrrbm"))] = QStringLiteral("002");
        r[bill.fieldIndex(QStringLiteral("f_qrrmc"))] = QStringLiteral("李四");
    }
    QVariant answer;
    QString messages;
    // Confirmed from a host where operator 002 is signed on. The confirmer's code, name and date
    // also go in the packet.
    QVERIFY2(callService(hostOf(QStringLiteral("002")), 34,
                         {QStringLiteral("20240115"), bill.toVariant(), QStringLiteral("102030")},
                         &answer, &messages),
             qPrintable(messages));
    // The answer is the confirmed number. Fed back to service 31 as the current bill with the
    // unconfirmed filter, it leads to the next unconfirmed bill, 202401100001.
    QCOMPARE(answer.toString(), QStringLiteral("202401050001"));
    QCOMPARE(stock("RQC", "010101"), QVariant(6.0));
    QCOMPARE(stock("RDA", "010101"), QVariant(4.0));
    QCOMPARE(stock("RQC", "010102"), QVariant(3.0));
    QCOMPARE(stock("RDA", "010102"), QVariant(2.0)); // a row made by the booking
    QCOMPARE(HostTestDb::scalar(m_path, QStringLiteral("select f_spmc from tbcwsp where "
                                                       "f_cwbm='RDA' and f_spbm='010102'")),
             QVariant("雪碧"));
    const DataPacket after = load(QStringLiteral("202401050001"));
    QCOMPARE(field(after, 0, "f_zt"), QVariant("1"));
    QCOMPARE(field(after, 0, "f_qrrmc"), QVariant("李四"));
    QCOMPARE(field(after, 0, "f_qrrq"), QVariant("20240115"));

    // The answer leads the confirmation screen on to the following unconfirmed bill.
    QVERIFY(callService(m_coord, 31,
                        {3, QStringLiteral("202401"), answer, kUnconfirmed, QVariant()}, &answer,
                        &messages));
    QCOMPARE(answer.toString(), QStringLiteral("202401100001"));
}

void TstBillServices::confirmLeadsToAnEarlierBill()
{
    // 202401100001 is the month's last unconfirmed bill; 202401050001 waits before it.
    QVERIFY(!HostTestDb::scalar(m_path, QStringLiteral("update tbcwsp set f_sl=50"))
                     .toString()
                     .startsWith(QStringLiteral("<error")));
    const DataPacket bill = load(QStringLiteral("202401100001"));
    QVariant answer;
    QString messages;
    QVERIFY2(callService(m_coord, 34, {QStringLiteral("20240115"), bill.toVariant(), QString()},
                         &answer, &messages),
             qPrintable(messages));
    QVERIFY(callService(m_coord, 31,
                        {3, QStringLiteral("202401"), answer, kUnconfirmed, QVariant()}, &answer,
                        &messages));
    // Next from the month's last unconfirmed bill comes back to the earlier 202401050001 instead
    // of answering -1.
    QCOMPARE(answer.toString(), QStringLiteral("202401050001"));

    // Confirming that one leaves none: the next request answers -1.
    const DataPacket first = load(QStringLiteral("202401050001"));
    QVERIFY(callService(m_coord, 34, {QStringLiteral("20240115"), first.toVariant(), QString()},
                        &answer, &messages));
    QVERIFY(callService(m_coord, 31,
                        {3, QStringLiteral("202401"), answer, kUnconfirmed, QVariant()}, &answer,
                        &messages));
    QCOMPARE(answer.toString(), QStringLiteral("-1"));
}

// The second confirmation is refused and names the bill. Stock stays at 6 and 4, exactly one
// booking's worth.
void TstBillServices::confirmOnce()
{
    const DataPacket bill = load(QStringLiteral("202401050001"));
    QVariant answer;
    QString messages;
    QVERIFY(callService(m_coord, 34, {QStringLiteral("20240115"), bill.toVariant(), QString()},
                        &answer, &messages));
    QVERIFY(!callService(m_coord, 34, {QStringLiteral("20240115"), bill.toVariant(), QString()},
                         &answer, &messages));
    QVERIFY2(messages.contains(QStringLiteral("202401050001")), qPrintable(messages));
    QCOMPARE(stock("RQC", "010101"), QVariant(6.0)); // booked once only
    QCOMPARE(stock("RDA", "010101"), QVariant(4.0));
}

// 010102 needs 9 where RQC has 5, so the refusal names it. The 010101 line, which stock could
// cover, must not be booked either: all four stock values and the bill's status stay as in the
// fixture.
void TstBillServices::confirmShortStock()
{
    // 202401100001: 010101 x1 (covered) and 010102 x9 (only 5 at RQC).
    const DataPacket bill = load(QStringLiteral("202401100001"));
    QVariant answer;
    QString messages;
    QVERIFY(!callService(m_coord, 34, {QStringLiteral("20240115"), bill.toVariant(), QString()},
                         &answer, &messages));
    QVERIFY2(messages.contains(QStringLiteral("010102")), qPrintable(messages));
    QCOMPARE(stock("RQC", "010101"), QVariant(10.0));
    QCOMPARE(stock("RDA", "010101"), QVariant(0.0));
    QCOMPARE(stock("RQC", "010102"), QVariant(5.0));
    QCOMPARE(stock("RDA", "010102"), QVariant());
    QCOMPARE(status(QStringLiteral("202401100001")), QVariant("0"));
}

// A number not in the month is refused by name. An empty entry packet sent without a time
// parameter is refused too, with some message.
void TstBillServices::confirmUnknown()
{
    DataPacket bill = load(QStringLiteral("202401050001"));
    for (PacketRecord &r : bill.records)
        r[bill.fieldIndex(QStringLiteral("f_djh"))] = QStringLiteral("202401050077");
    QVariant answer;
    QString messages;
    QVERIFY(!callService(m_coord, 34, {QStringLiteral("20240115"), bill.toVariant(), QString()},
                         &answer, &messages));
    QVERIFY2(messages.contains(QStringLiteral("202401050077")), qPrintable(messages));
    QVERIFY(!callService(m_coord, 34,
                         {QStringLiteral("20240115"), HostTestDb::entryPacket().toVariant()},
                         &answer, &messages));
    QVERIFY(!messages.isEmpty());
}

// A number with a NUL named the bill before it on the server and none in SQLite.
void TstBillServices::serviceParameterWithNul()
{
    QVariant answer;
    QString messages;
    // The NUL sits inside the number, after a real bill's digits. The refusal message is compared
    // whole.
    const QString number = QStringLiteral("202401050001") + QChar(0) + QStringLiteral("9");
    QVERIFY(!callService(m_coord, 33, {QStringLiteral("202401"), number}, &answer, &messages));
    QCOMPARE(messages, QStringLiteral("业务服务 33 的参数含有空字符 (NUL)"));
}

// Runs every test slot without a GUI application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstBillServices)
#include "tst_billservices.moc"
