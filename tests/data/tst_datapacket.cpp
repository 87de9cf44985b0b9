// Data packets: the binary form round-trips every type, keeps null apart from the empty text,
// sends a text repeated down a column once, still reads packets written record by record
// (version 1), and refuses damaged bytes with a reason instead of crashing or reading a
// short packet.

#include "DataPacket.h"
#include "ModuleError.h"
#include "PacketColumns.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

#include <cmath>
#include <limits>

// Tests DataPacket, which holds fields and records, and ColumnPacket, which holds the same data
// column by column, through their encode, decode, fromVariant and value-conversion entry points.
// Expected bytes are built by hand with the Bytes helper and fed to both decoders, which must
// refuse damaged input with the same non-empty reason. Round trips compare whole packets, then
// each value's meta type through expectedMetaType, because packet equality does not by itself pin
// down value types. A row-layout fixture from the test data directory is loaded and checked
// against known fields and values. The metatype declaration lets FieldType serve as a QTest data
// column.
Q_DECLARE_METATYPE(FieldType)

namespace {

// Builds packet bytes by hand, so the tests pin the layout rather than echo the encoder.
class Bytes
{
public:
    // Appends bytes unchanged; the other writers end here and return the builder so calls chain.
    Bytes &raw(QByteArray b)
    {
        m_b += b;
        return *this;
    }
    Bytes &u8(quint8 v) { return raw(QByteArray(1, char(v))); }
    // Writes four bytes, least significant first, so u32(0x01020304) appends 04 03 02 01, the
    // order the packet uses for counts and numbers.
    Bytes &u32(quint32 v)
    {
        char r[4];
        qToLittleEndian(v, r);
        return raw(QByteArray(r, 4));
    }
    // The cast keeps the two's-complement bits, so -1 is written as FF FF FF FF.
    Bytes &i32(qint32 v) { return u32(quint32(v)); }
    Bytes &i64(qint64 v)
    {
        char r[8];
        qToLittleEndian(v, r);
        return raw(QByteArray(r, 8));
    }
    // A length-prefixed string: a four-byte byte count, then the UTF-8 bytes with no terminator,
    // so str("") is four zero bytes.
    Bytes &str(const QByteArray &utf8) { return u32(quint32(utf8.size())).raw(utf8); }
    // Three magic bytes, one version byte, then the field and record counts: twelve bytes in all.
    // The default 1 gives the record-by-record layout; tests pass 2 for the column layout.
    Bytes &header(quint32 fields, quint32 records, quint8 version = 1)
    {
        return raw("WDP").u8(version).u32(fields).u32(records);
    }
    // One field definition: name string, one type byte (1 text, 2 integer, 4 boolean, 6 date in
    // these tests), then a signed four-byte size.
    Bytes &field(const QByteArray &name, quint8 type, qint32 size)
    {
        return str(name).u8(type).i32(size);
    }
    // Lets a builder chain stand wherever a QByteArray is expected, as in QCOMPARE and data rows.
    operator QByteArray() const { return m_b; }

private:
    QByteArray m_b;
};

// Seven fields covering all six types, text twice with different sizes, and three records: one
// full, one all null, one of edge values. The value 1 << 40 needs the LargeInt column.
DataPacket samplePacket()
{
    DataPacket p;
    p.fields = {{"f_spbm", FieldType::String, 20}, {"f_Dnxh", FieldType::Integer, 0},
                {"f_dwbl", FieldType::Float, 0},   {"f_ok", FieldType::Boolean, 0},
                {"f_big", FieldType::LargeInt, 0}, {"f_when", FieldType::DateTime, 0},
                {"f_yynl", FieldType::String, 30}};
    p.records.append({QStringLiteral("000123"), 7, 12.5, true, qint64(1) << 40,
                      QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15), Qt::UTC),
                      QStringLiteral("包装破损")});
    // One null per field, which must survive as null and stay distinct from the empty text in
    // record 2.
    p.records.append(
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    // QString("") is an empty but valid text. The local-time date checks that a time spec other
    // than UTC survives.
    p.records.append({QString(""), -1, -0.25, false, qint64(-5),
                      QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime),
                      QStringLiteral("过期 expired")});
    return p;
}

// Counts as the header of (possibly damaged) bytes states them.
std::pair<quint32, quint32> statedCounts(const QByteArray &b)
{
    // The magic occupies bytes 0 to 2 and the version byte 3, so the field count starts at offset
    // 4 and the record count at 8. No length check is made; the only caller passes bytes that
    // decode accepted.
    return {qFromLittleEndian<quint32>(b.constData() + 4),
            qFromLittleEndian<quint32>(b.constData() + 8)};
}

// A column packet read back record by record, to compare with a row decode.
DataPacket rowsOf(const ColumnPacket &c)
{
    DataPacket p;
    p.fields = c.fields;
    // Rebuilds each record by asking every column for its value at that row, so the comparison
    // exercises PacketColumn::value rather than only the stored arrays.
    for (qsizetype r = 0; r < c.recordCount; ++r) {
        PacketRecord rec;
        for (const PacketColumn &col : c.columns)
            rec.append(col.value(r));
        p.records.append(rec);
    }
    return p;
}

// Maps each field type to the QMetaType id that decoded and converted values must carry. A value
// outside the enum falls through to -1, which matches no type id.
int expectedMetaType(FieldType t)
{
    switch (t) {
    case FieldType::String:
        return QMetaType::QString;
    case FieldType::Integer:
        return QMetaType::Int;
    case FieldType::LargeInt:
        return QMetaType::LongLong;
    case FieldType::Float:
        return QMetaType::Double;
    case FieldType::Boolean:
        return QMetaType::Bool;
    case FieldType::DateTime:
        return QMetaType::QDateTime;
    }
    return -1;
}

} // namespace

// Qt Test fixture: each private slot is one test, and a slot ending in _data supplies the rows for
// the slot of the same name.
class TestDataPacket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsEveryTypeNullAndEmpty();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void emptyPackets_data();
    void emptyPackets();
    void nullsOnlyRoundTrip();
    void layoutIsLittleEndianWithMagic();
    void rowLayoutStillReads();
    void packetSavedByTheRowEncoderStillLoads();
    void repeatedTextsAreSentOnceAndShared();
    void sharedTextsBetweenNullsAndOthers();
    void decodeRefuses_data();
    void decodeRefuses();
    void truncationAtEveryLengthFails();
    void randomCorruptionNeverYieldsAShortPacket();
    void fromVariant();
    void encodeRefusesWhatItCannotWrite_data();
    void encodeRefusesWhatItCannotWrite();
    void toFieldValue_data();
    void toFieldValue();
    void fieldIndexIgnoresCase();
    void columnsHoldWhatRecordsHold_data();
    void columnsHoldWhatRecordsHold();
};

void TestDataPacket::roundTripKeepsEveryTypeNullAndEmpty()
{
    const DataPacket p = samplePacket();
    QString why;
    const std::optional<DataPacket> back = DataPacket::decode(p.encode(), &why);
    // QVERIFY2 prints the decoder's reason if it refuses.
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(back->fields, p.fields);
    QCOMPARE(back->records.size(), 3);
    QCOMPARE(*back, p);

    // Null and the empty text are different things on the wire and after it.
    QVERIFY(!back->records.at(1).at(0).isValid());
    // Record 2 holds an empty but valid text. QString treats null and empty as equal, so the
    // toString check below only proves emptiness; isValid is what separates it from the null in
    // record 1.
    QVERIFY(back->records.at(2).at(0).isValid());
    QCOMPARE(back->records.at(2).at(0).toString(), QString());
    QCOMPARE(back->records.at(0).at(6).toString(), QStringLiteral("包装破损"));

    // Packet equality does not state value types, so each non-null value's type id is checked
    // against its field's type.
    for (const PacketRecord &rec : back->records) {
        for (int c = 0; c < rec.size(); ++c) {
            if (rec.at(c).isValid())
                QCOMPARE(rec.at(c).metaType().id(), expectedMetaType(back->fields.at(c).type));
        }
    }
}

void TestDataPacket::valueRoundTrip_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QVariant>("value");

    // The limits of both integer types, the smallest subnormal double, the largest double and 0.1,
    // which has no exact binary form, test that no range or precision is lost.
    QTest::newRow("int min") << FieldType::Integer << QVariant(std::numeric_limits<qint32>::min());
    QTest::newRow("int max") << FieldType::Integer << QVariant(std::numeric_limits<qint32>::max());
    QTest::newRow("large min") << FieldType::LargeInt
                               << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("large max") << FieldType::LargeInt
                               << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("float tiny") << FieldType::Float
                                << QVariant(std::numeric_limits<double>::denorm_min());
    QTest::newRow("float huge") << FieldType::Float << QVariant(std::numeric_limits<double>::max());
    QTest::newRow("float 0.1") << FieldType::Float << QVariant(0.1);
    // Texts cover CJK, characters outside the Basic Multilingual Plane that need surrogate pairs
    // in QString, and an embedded NUL, which a length prefix carries where a terminator would cut
    // the text.
    QTest::newRow("text chinese") << FieldType::String << QVariant(QStringLiteral("退货报损单"));
    QTest::newRow("text astral") << FieldType::String << QVariant(QStringLiteral("𠀀😀"));
    QTest::newRow("text nul inside")
            << FieldType::String << QVariant(QString::fromUtf16(u"a\0b", 3));
    QTest::newRow("bool false") << FieldType::Boolean << QVariant(false);
    // Dates cover a leap day in UTC, a fixed offset of 8 * 3600 seconds east, and milliseconds in
    // local time.
    QTest::newRow("date utc") << FieldType::DateTime
                              << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    QTest::newRow("date offset") << FieldType::DateTime
                                 << QVariant(QDateTime(QDate(2024, 6, 1), QTime(8, 0),
                                                       Qt::OffsetFromUTC, 8 * 3600));
    QTest::newRow("date with ms") << FieldType::DateTime
                                  << QVariant(QDateTime(QDate(2024, 6, 1), QTime(8, 0, 1, 999),
                                                        Qt::LocalTime));
}

void TestDataPacket::valueRoundTrip()
{
    QFETCH(FieldType, type);
    QFETCH(QVariant, value);
    DataPacket p;
    // One field of size 0 and one record holding only the fetched value.
    p.fields = {{"v", type, 0}};
    p.records = {{value}};
    QString why;
    const auto back = DataPacket::decode(p.encode(), &why);
    QVERIFY2(back, qPrintable(why));
    const QVariant got = back->records.at(0).at(0);
    QCOMPARE(got.metaType().id(), expectedMetaType(type));
    QCOMPARE(got, value);
    // QDateTime equality compares instants, so a date returned in UTC would pass the line above;
    // the offset is compared as well.
    if (type == FieldType::DateTime)
        QCOMPARE(got.toDateTime().offsetFromUtc(), value.toDateTime().offsetFromUtc());
}

void TestDataPacket::emptyPackets_data()
{
    QTest::addColumn<bool>("withFields");
    QTest::newRow("no fields") << false;
    QTest::newRow("fields, no records") << true;
}

// Records of nulls only take a bit each by columns: their packet reads back.
void TestDataPacket::nullsOnlyRoundTrip()
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_sl"), FieldType::Float, 0},
                {QStringLiteral("f_spmc"), FieldType::String, 20}};
    // Twenty records with no present value: both columns carry presence bits and nothing else, and
    // all twenty records of two nulls must come back.
    for (int i = 0; i < 20; ++i)
        p.records.append({QVariant(), QVariant()});
    QString why;
    const auto back = DataPacket::decode(p.encode(), &why);
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(*back, p);
}

void TestDataPacket::emptyPackets()
{
    QFETCH(bool, withFields);
    DataPacket p;
    // With no fields, both header counts are zero; with fields, the header lists seven definitions
    // and zero records.
    if (withFields)
        p.fields = samplePacket().fields;
    // The reason argument is left out, so decode must work without a pointer for it.
    const auto back = DataPacket::decode(p.encode());
    QVERIFY(back);
    QCOMPARE(*back, p);
}

void TestDataPacket::layoutIsLittleEndianWithMagic()
{
    DataPacket p;
    p.fields = {{"n", FieldType::Integer, 0}, {"s", FieldType::String, 8}};
    p.records = {{0x01020304, QStringLiteral("张")},
                 {QVariant(), QString("")},
                 {5, QStringLiteral("张")}};
    // Column by column: presence bits, then the values present; texts once, then indexes.
    const QByteArray expected = Bytes().header(2, 3, 2)
                                        .field("n", 2, 0)
                                        .field("s", 1, 8)
                                        .u8(0b101)
                                        .i32(0x01020304)
                                        .i32(5)
                                        .u8(0b111)
                                        .u32(2)
                                        .str("\xe5\xbc\xa0")
                                        .str("")
                                        .u8(1)
                                        .u8(0)
                                        .u8(1)
                                        .u8(0);
    // Compares exact bytes, so any change in field order, bit order, endianness or text numbering
    // fails here.
    QCOMPARE(p.encode(), expected);
}

void TestDataPacket::rowLayoutStillReads()
{
    DataPacket p;
    p.fields = {{"n", FieldType::Integer, 0}, {"s", FieldType::String, 8}};
    p.records = {{0x01020304, QStringLiteral("张")}, {QVariant(), QString("")}};
    // Version 1, the header default, writes each record field by field: a presence byte, either 1
    // followed by the value or 0 alone. Record 0 is 1 and the integer, then 1 and the text; record
    // 1 is 0 for the null integer, then 1 and an empty string.
    const QByteArray rows = Bytes().header(2, 2)
                                    .field("n", 2, 0)
                                    .field("s", 1, 8)
                                    .u8(1)
                                    .i32(0x01020304)
                                    .u8(1)
                                    .str("\xe5\xbc\xa0")
                                    .u8(0)
                                    .u8(1)
                                    .str("");
    QString why;
    const auto back = DataPacket::decode(rows, &why);
    QVERIFY2(back, qPrintable(why));
    QCOMPARE(*back, p);
}

// Bytes written by the record-by-record encoder before the column layout came.
void TestDataPacket::packetSavedByTheRowEncoderStillLoads()
{
    // QFINDTESTDATA looks the fixture up near the test source and binary; the open check fails if
    // the fixture is absent.
    QFile f(QFINDTESTDATA("fixtures/packet-v1.wdp"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Byte 3 is the version byte; a value of 1 confirms that this test reaches the row reader.
    QCOMPARE(int(bytes.at(3)), 1);
    QString why;
    const auto p = DataPacket::decode(bytes, &why);
    QVERIFY2(p, qPrintable(why));
    const QList<FieldDef> fields = {
            {"f_djh", FieldType::String, 12},  {"f_dnxh", FieldType::Integer, 0},
            {"f_sl", FieldType::Float, 0},     {"f_ok", FieldType::Boolean, 0},
            {"f_big", FieldType::LargeInt, 0}, {"f_when", FieldType::DateTime, 0},
            {"f_zt", FieldType::String, 8}};
    QCOMPARE(p->fields, fields);
    QCOMPARE(p->records.size(), 4);
    QCOMPARE(p->records.at(0),
             PacketRecord({QStringLiteral("202401150001"), 1, 12.5, true, qint64(1) << 40,
                           QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15), Qt::UTC),
                           QStringLiteral("未确认")}));
    for (const QVariant &v : p->records.at(1))
        QVERIFY(!v.isValid());
    // Compared with a date at an eight-hour offset. QDateTime equality compares instants, so this
    // checks the moment and not the stored time spec.
    QCOMPARE(p->records.at(2).at(5).toDateTime(),
             QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, 8 * 3600));
    // Record 3 keeps a present empty text apart from the nulls in record 1.
    QCOMPARE(p->records.at(3).at(0), QVariant(QString("")));
    QCOMPARE(p->records.at(3).at(6), QVariant(QStringLiteral("确认")));
    // Written again it is the column layout, and reads back the same.
    const QByteArray again = p->encode();
    // The encoder writes version 2 here, and decoding those bytes must equal the packet they came
    // from.
    QCOMPARE(int(again.at(3)), 2);
    QCOMPARE(DataPacket::decode(again), p);
}

void TestDataPacket::repeatedTextsAreSentOnceAndShared()
{
    DataPacket p;
    p.fields = {{"f_zt", FieldType::String, 8}, {"f_djh", FieldType::String, 12}};
    // f_zt alternates two texts by i % 3, and f_djh cycles ten texts by i % 10, zero-padded to two
    // digits, so 2000 values hold twelve distinct texts.
    for (int i = 0; i < 1000; ++i)
        p.records.append({i % 3 ? QStringLiteral("未确认") : QStringLiteral("确认"),
                          QStringLiteral("2024011500%1").arg(i % 10, 2, 10, QLatin1Char('0'))});
    const QByteArray bytes = p.encode();
    QCOMPARE(bytes.count("\xe6\x9c\xaa\xe7\xa1\xae\xe8\xae\xa4"), 1); // "未确认" once
    // 2000 one-byte indexes, two bitmaps of 125 bytes and twelve short texts stay well under 3000
    // bytes; a length-prefixed text for every value would exceed that.
    QVERIFY(bytes.size() < 3000); // a presence bit and a one-byte index per value
    const auto back = DataPacket::decode(bytes);
    QVERIFY(back);
    QCOMPARE(*back, p);
    // Decoded, a repeated text is one string held by every record that shows it.
    QCOMPARE(back->records.at(1).at(0).toString().constData(),
             back->records.at(2).at(0).toString().constData());
    // Records 0 and 10 both have i % 10 == 0, so their second-column texts share one buffer.
    QCOMPARE(back->records.at(0).at(1).toString().constData(),
             back->records.at(10).at(1).toString().constData());
}

// Records that hold one string between nulls, other texts and values converted to text
// each read back as their own value.
void TestDataPacket::sharedTextsBetweenNullsAndOthers()
{
    const QString shared = QStringLiteral("RQC");
    const QString other = QStringLiteral("RDA");
    const QString empty;
    // Entry 6 is the integer 5 and entry 7 the text "5"; both become the text "5" in a String
    // column. Entries 9 and 10 wrap a default QString, which is a valid variant, so they come back
    // as present empty texts like entry 11. Only entry 2 is null.
    const QVariantList given{shared, shared, QVariant(), shared, other,       shared, 5,
                             "5",    shared, empty,      empty,  QString(""), shared};
    const QStringList expected{"RQC", "RQC", QString(), "RQC", "RDA", "RQC", "5",
                               "5",   "RQC", "",        "",    "",    "RQC"};
    DataPacket p;
    p.fields = {{"f_cwbm", FieldType::String, 10}, {"f_dnxh", FieldType::Integer, 0}};
    for (int i = 0; i < given.size(); ++i)
        p.records.append({given.at(i), i});
    const auto back = DataPacket::decode(p.encode());
    QVERIFY(back);
    QCOMPARE(back->records.size(), given.size());
    for (int i = 0; i < given.size(); ++i) {
        const QVariant v = back->records.at(i).at(0);
        // A null expected string marks the one record that must decode to an invalid variant.
        QCOMPARE(v.isValid(), !expected.at(i).isNull());
        QCOMPARE(v.toString(), expected.at(i));
        QCOMPARE(back->records.at(i).at(1), QVariant(i));
    }
}

void TestDataPacket::decodeRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A version 1 header with one integer field n and one record, for the row-layout refusals.
    const auto oneInt = [] {
        return Bytes().header(1, 1).field("n", 2, 0);
    };

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << QByteArray(Bytes().raw("XDP").u8(1).u32(0).u32(0));
    QTest::newRow("unknown version") << QByteArray(Bytes().raw("WDP").u8(3).u32(0).u32(0));
    // A version 2 header with one field of the given type and three records. The next byte is the
    // presence bitmap, with the low bit for record 0.
    const auto column = [](quint8 type) {
        return Bytes().header(1, 3, 2).field("c", type, 0);
    };
    // 0x09 sets bits 0 and 3, but only three records exist, so the packet is refused even though
    // two integers follow.
    QTest::newRow("columns: bits past the records") << QByteArray(column(2).u8(0x09).i32(1).i32(2));
    // 0x03 marks two records present, but only one integer follows.
    QTest::newRow("columns: value missing") << QByteArray(column(2).u8(0x03).i32(1));
    QTest::newRow("columns: bitmap missing") << QByteArray(column(2));
    // One present value (0x01), but a text count of 2: more distinct texts than values to use
    // them.
    QTest::newRow("columns: more texts than values")
            << QByteArray(column(1).u8(0x01).u32(2).str("a").str("b").u8(1).u8(0));
    // Width 1, indexes 0 then 1, with only text 0 defined.
    QTest::newRow("columns: index past the texts")
            << QByteArray(column(1).u8(0x03).u32(1).str("a").u8(1).u8(0).u8(1));
    // Width 2; the bytes 01 00 read little-endian as index 1, past the single text.
    QTest::newRow("columns: two-byte index past the texts")
            << QByteArray(column(1).u8(0x01).u32(1).str("a").u8(2).u8(1).u8(0));
    QTest::newRow("columns: four-byte index past the texts")
            << QByteArray(column(1).u8(0x01).u32(1).str("a").u8(4).u32(1));
    // Three present values at width 4 need twelve index bytes, but only four follow.
    QTest::newRow("columns: indexes past the end")
            << QByteArray(column(1).u8(0x07).u32(1).str("a").u8(4).u32(0));
    // An index width of 3 is refused even though three index bytes follow.
    QTest::newRow("columns: index width 3")
            << QByteArray(column(1).u8(0x01).u32(1).str("a").u8(3).u8(0).u8(0).u8(0));
    // A text count of 0xFFFFFFFF with one text following must be refused from the bytes actually
    // present.
    QTest::newRow("columns: text count near 4G")
            << QByteArray(column(1).u8(0x07).u32(0xFFFFFFFF).str("a"));
    // A complete one-value column followed by one extra byte.
    QTest::newRow("columns: trailing garbage") << QByteArray(column(2).u8(0x01).i32(1).u8(0));
    // 0xFFFFFFFF records but only a one-byte bitmap: far fewer bytes than that count needs.
    QTest::newRow("columns: huge record count")
            << QByteArray(Bytes().header(1, 0xFFFFFFFF, 2).field("n", 2, 0).u8(0));
    // Type bytes 9 and 0 name no field type, and a size of -1 is refused for a text field.
    QTest::newRow("unknown type") << QByteArray(Bytes().header(1, 0).field("n", 9, 0));
    QTest::newRow("type zero") << QByteArray(Bytes().header(1, 0).field("n", 0, 0));
    QTest::newRow("negative size") << QByteArray(Bytes().header(1, 0).field("s", 1, -1));
    // The name length claims 1000 bytes, but three follow.
    QTest::newRow("name past end")
            << QByteArray(Bytes().header(1, 0).u32(1000).raw("abc").u8(1).i32(0));
    QTest::newRow("name not utf-8") << QByteArray(Bytes().header(1, 0).field("\xff\xfe", 1, 0));
    // Text values must be well-formed UTF-8 that ends within the packet. Cut-off sequences,
    // overlong forms, encoded surrogates and lengths past the end are all refused.
    QTest::newRow("text past end")
            << QByteArray(Bytes().header(1, 1).field("s", 1, 0).u8(1).u32(5).raw("abc"));
    QTest::newRow("text length near 4G")
            << QByteArray(Bytes().header(1, 1).field("s", 1, 0).u8(1).u32(0xFFFFFFFF).raw("abc"));
    QTest::newRow("text not utf-8")
            << QByteArray(Bytes().header(1, 1).field("s", 1, 0).u8(1).str("a\xc3"));
    QTest::newRow("text overlong utf-8")
            << QByteArray(Bytes().header(1, 1).field("s", 1, 0).u8(1).str("\xc0\xaf"));
    QTest::newRow("text lone surrogate")
            << QByteArray(Bytes().header(1, 1).field("s", 1, 0).u8(1).str("\xed\xa0\x80"));
    // Row layout: a byte after the last record, an integer only two bytes long, a presence byte of
    // 7, and a second stated record that never arrives.
    QTest::newRow("trailing garbage") << QByteArray(oneInt().u8(1).i32(5).u8(0));
    QTest::newRow("int cut short") << QByteArray(oneInt().u8(1).raw("\x01\x02"));
    QTest::newRow("null flag 7") << QByteArray(oneInt().u8(7).i32(5));
    QTest::newRow("missing record") << QByteArray(Bytes().header(1, 2).field("n", 2, 0).u8(0));
    // Counts far beyond the bytes present are refused.
    QTest::newRow("huge field count") << QByteArray(Bytes().header(0x7FFFFFFF, 0));
    QTest::newRow("huge record count")
            << QByteArray(Bytes().header(1, 0xFFFFFFFF).field("n", 2, 0).u8(0));
    // With no fields, every record would be empty, so stating 0xFFFFFFFF of them is refused even
    // though no record bytes are missing.
    QTest::newRow("records without fields") << QByteArray(Bytes().header(0, 0xFFFFFFFF));
    // A boolean byte of 2 is refused. A date value is a kind byte, an eight-byte number and a
    // four-byte offset; kind 5, or kind 2 with an offset of 0x7FFFFFFF, is refused.
    QTest::newRow("bool 2") << QByteArray(Bytes().header(1, 1).field("b", 4, 0).u8(1).u8(2));
    QTest::newRow("date kind 5") << QByteArray(
            Bytes().header(1, 1).field("d", 6, 0).u8(1).u8(5).i64(0).i32(0));
    QTest::newRow("date offset absurd")
            << QByteArray(Bytes().header(1, 1).field("d", 6, 0).u8(1).u8(2).i64(0).i32(0x7FFFFFFF));
}

void TestDataPacket::decodeRefuses()
{
    QFETCH(QByteArray, bytes);
    QString why;
    // Both decoders must refuse with an identical reason, so the column reader can neither accept
    // what the row reader rejects nor explain it differently.
    QVERIFY(!DataPacket::decode(bytes, &why));
    QVERIFY2(!why.isEmpty(), "a refusal must say why");
    QString columnWhy;
    QVERIFY(!ColumnPacket::decode(bytes, &columnWhy));
    QCOMPARE(columnWhy, why);
}

void TestDataPacket::truncationAtEveryLengthFails()
{
    const QByteArray full = samplePacket().encode();
    // Every proper prefix, the empty one included, must be refused with a reason; no cut point may
    // decode as a smaller packet.
    for (int n = 0; n < full.size(); ++n) {
        QString why;
        const auto got = DataPacket::decode(full.left(n), &why);
        QVERIFY2(!got, qPrintable(QStringLiteral("accepted a packet cut to %1 bytes").arg(n)));
        QVERIFY(!why.isEmpty());
        QVERIFY(!ColumnPacket::decode(full.left(n)));
    }
}

void TestDataPacket::randomCorruptionNeverYieldsAShortPacket()
{
    const QByteArray valid = samplePacket().encode();
    // A fixed seed makes any failing round reproducible.
    QRandomGenerator rng(20240105);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray b = valid;
        // Each round makes one to three edits, each of one of five kinds: flip one bit, overwrite
        // a byte, insert a byte, delete one to four bytes, or cut the tail at a random position.
        const int edits = 1 + int(rng.bounded(3));
        // The isEmpty check stops editing once a truncation at 0 leaves no position to pick.
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = int(rng.bounded(b.size()));
            switch (rng.bounded(5)) {
            case 0:
                b[at] = char(b.at(at) ^ char(1 << rng.bounded(8)));
                break;
            case 1:
                b[at] = char(rng.bounded(256));
                break;
            case 2:
                b.insert(at, char(rng.bounded(256)));
                break;
            case 3:
                b.remove(at, 1 + int(rng.bounded(4)));
                break;
            default:
                b.truncate(at);
                break;
            }
        }
        QString why;
        const std::optional<DataPacket> got = DataPacket::decode(b, &why);
        if (!got) {
            // A refusal without a reason prints the damaged bytes in hex so the round can be
            // replayed.
            QVERIFY2(!why.isEmpty(), qPrintable(b.toHex()));
            continue;
        }
        ++accepted;
        // Whatever is accepted is complete: every stated record with every field, each value
        // of its field's type, and it encodes back to bytes that decode the same.
        const auto [fieldCount, recordCount] = statedCounts(b);
        QCOMPARE(quint32(got->fields.size()), fieldCount);
        QCOMPARE(quint32(got->records.size()), recordCount);
        for (const PacketRecord &rec : got->records) {
            QCOMPARE(rec.size(), got->fields.size());
            for (int c = 0; c < rec.size(); ++c) {
                if (rec.at(c).isValid())
                    QCOMPARE(rec.at(c).metaType().id(), expectedMetaType(got->fields.at(c).type));
            }
        }
        // Encoding, decoding and encoding again must give identical bytes, so an accepted value
        // cannot change on a later trip.
        const QByteArray again = got->encode();
        const auto second = DataPacket::decode(again);
        QVERIFY(second);
        QCOMPARE(second->encode(), again);
    }
    // Byte flips inside values are legitimately accepted; make sure the check above ran.
    QVERIFY(accepted > 0);
}

void TestDataPacket::fromVariant()
{
    const DataPacket p = samplePacket();
    // toVariant followed by fromVariant must return the sample packet unchanged.
    QCOMPARE(DataPacket::fromVariant(p.toVariant()), p);

    // Runs fromVariant and returns the ModuleError message, or a marker text if nothing was
    // thrown.
    const auto messageOf = [](const QVariant &v) {
        try {
            DataPacket::fromVariant(v);
        } catch (const ModuleError &e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    };
    // A null variant, and a text variant holding only the magic, must both throw.
    QVERIFY(!messageOf(QVariant()).contains(QLatin1String("<no error>")));
    QVERIFY(!messageOf(QVariant(QStringLiteral("WDP"))).contains(QLatin1String("<no error>")));
    QByteArray damaged = p.encode();
    damaged.chop(1);
    // Dropping the final byte damages the packet, and the message must start with the
    // damaged-packet prefix.
    QVERIFY(messageOf(QVariant(damaged)).startsWith(QStringLiteral("数据包已损坏: ")));
}

void TestDataPacket::encodeRefusesWhatItCannotWrite_data()
{
    QTest::addColumn<QList<FieldDef>>("fields");
    QTest::addColumn<QList<PacketRecord>>("records");

    const QList<FieldDef> one{{"n", FieldType::Integer, 0}};
    // Each record must hold one value per field, and each value must fit its field type; 2.5 is
    // refused for an integer field rather than cut to a whole number.
    QTest::newRow("too few values") << one << QList<PacketRecord>{PacketRecord{}};
    QTest::newRow("too many values") << one << QList<PacketRecord>{PacketRecord{1, 2}};
    QTest::newRow("text in integer") << one << QList<PacketRecord>{PacketRecord{"abc"}};
    QTest::newRow("fraction in integer") << one << QList<PacketRecord>{PacketRecord{2.5}};
    QTest::newRow("records without fields")
            << QList<FieldDef>{} << QList<PacketRecord>{PacketRecord{}};
    // FieldType(42) is outside the enum, and encode throws even with no records to write.
    QTest::newRow("unknown type") << QList<FieldDef>{{"x", FieldType(42), 0}}
                                  << QList<PacketRecord>{};
}

void TestDataPacket::encodeRefusesWhatItCannotWrite()
{
    QFETCH(QList<FieldDef>, fields);
    QFETCH(QList<PacketRecord>, records);
    DataPacket p;
    p.fields = fields;
    p.records = records;
    QVERIFY_THROWS_EXCEPTION(ModuleError, p.encode());
}

void TestDataPacket::toFieldValue_data()
{
    QTest::addColumn<QVariant>("in");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<bool>("converts");
    QTest::addColumn<QVariant>("out");

    const QVariant null;
    // Each row gives an input, a target type, whether conversion succeeds and the expected result.
    // Text is trimmed and may hold a whole real such as 12.0 for an integer; a fraction, a value
    // past 32 bits, or 2^63 for LargeInt is refused.
    QTest::newRow("null stays null") << null << FieldType::Integer << true << null;
    QTest::newRow("text to int") << QVariant(" 12 ") << FieldType::Integer << true << QVariant(12);
    QTest::newRow("whole real text to int")
            << QVariant("12.0") << FieldType::Integer << true << QVariant(12);
    QTest::newRow("fraction text to int")
            << QVariant("12.5") << FieldType::Integer << false << null;
    QTest::newRow("fraction to int") << QVariant(2.5) << FieldType::Integer << false << null;
    QTest::newRow("int overflow") << QVariant(qint64(3000000000)) << FieldType::Integer << false
                                  << null;
    QTest::newRow("int overflow text")
            << QVariant("3000000000") << FieldType::Integer << false << null;
    QTest::newRow("large from text") << QVariant("3000000000") << FieldType::LargeInt << true
                                     << QVariant(qint64(3000000000));
    QTest::newRow("large 2^63 refused")
            << QVariant(9223372036854775808.0) << FieldType::LargeInt << false << null;
    QTest::newRow("word to int") << QVariant("abc") << FieldType::Integer << false << null;
    // Empty or blank text converts to null for numeric fields, but stays an empty text for a
    // String field.
    QTest::newRow("empty text to int is null")
            << QVariant("") << FieldType::Integer << true << null;
    QTest::newRow("blank text to real is null")
            << QVariant("  ") << FieldType::Float << true << null;
    QTest::newRow("text to real") << QVariant("-1.25") << FieldType::Float << true
                                  << QVariant(-1.25);
    // Only a dot decimal point is accepted, and the texts nan and inf are refused for Float.
    QTest::newRow("comma decimal refused") << QVariant("1,5") << FieldType::Float << false << null;
    QTest::newRow("nan text refused") << QVariant("nan") << FieldType::Float << false << null;
    QTest::newRow("inf text refused") << QVariant("inf") << FieldType::Float << false << null;
    QTest::newRow("int to real") << QVariant(3) << FieldType::Float << true << QVariant(3.0);
    QTest::newRow("empty text stays text")
            << QVariant("") << FieldType::String << true << QVariant(QString(""));
    QTest::newRow("utf-8 bytes to text")
            << QVariant(QByteArray("\xe5\xbc\xa0")) << FieldType::String << true
            << QVariant(QStringLiteral("张"));
    QTest::newRow("number to text")
            << QVariant(12) << FieldType::String << true << QVariant(QStringLiteral("12"));
    // Boolean conversion accepts the texts True and 0 here and refuses yes.
    QTest::newRow("True to bool") << QVariant("True") << FieldType::Boolean << true
                                  << QVariant(true);
    QTest::newRow("0 to bool") << QVariant("0") << FieldType::Boolean << true << QVariant(false);
    QTest::newRow("yes to bool refused") << QVariant("yes") << FieldType::Boolean << false << null;
    // Dates accept the ISO form and a compact fourteen-digit form, giving a QDateTime with the
    // default time spec; a day that does not exist is refused.
    QTest::newRow("iso date") << QVariant("2024-01-05") << FieldType::DateTime << true
                              << QVariant(QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    QTest::newRow("compact date time") << QVariant("20240105093015") << FieldType::DateTime << true
                                       << QVariant(QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15)));
    QTest::newRow("bad date") << QVariant("2024-02-30") << FieldType::DateTime << false << null;
}

void TestDataPacket::toFieldValue()
{
    QFETCH(QVariant, in);
    QFETCH(FieldType, type);
    QFETCH(bool, converts);
    QFETCH(QVariant, out);
    // The global toFieldValue returns no value when it refuses, and a possibly null value when it
    // converts.
    const std::optional<QVariant> got = ::toFieldValue(in, type);
    QCOMPARE(got.has_value(), converts);
    if (!converts)
        return;
    // For a null result only validity is compared; a non-null result must also carry its field's
    // meta type, because equality alone does not pin the type.
    QCOMPARE(got->isValid(), out.isValid());
    if (out.isValid()) {
        QCOMPARE(got->metaType().id(), expectedMetaType(type));
        QCOMPARE(*got, out);
    }
}

void TestDataPacket::fieldIndexIgnoresCase()
{
    const DataPacket p = samplePacket();
    // Field 1 is stored as f_Dnxh, so both the all-upper and all-lower spellings find it; an
    // absent name gives -1.
    QCOMPARE(p.fieldIndex("F_DNXH"), 1);
    QCOMPARE(p.fieldIndex("f_dnxh"), 1);
    QCOMPARE(p.fieldIndex("f_none"), -1);
}

// Expands to a main() that creates a QCoreApplication and runs the slots; the definition below is
// still a member of the class declared above.
QTEST_GUILESS_MAIN(TestDataPacket)
void TestDataPacket::columnsHoldWhatRecordsHold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Inputs for the column reader: the sample packet, fields with no records, and a packet with
    // neither.
    QTest::newRow("every type, null and empty") << samplePacket().encode();
    DataPacket none;
    none.fields = samplePacket().fields;
    QTest::newRow("no records") << none.encode();
    QTest::newRow("no fields") << DataPacket().encode();
    DataPacket repeated;
    repeated.fields = {{"f_zt", FieldType::String, 8}, {"n", FieldType::Integer, 0}};
    // 700 records with every fifth text null, so one distinct text serves 560 present values.
    for (int i = 0; i < 700; ++i)
        repeated.records.append({i % 5 ? QVariant(QStringLiteral("未确认")) : QVariant(), i});
    QTest::newRow("repeated texts") << repeated.encode();
    // Text numbers held in one, two and four bytes, widened while records are read.
    DataPacket many;
    many.fields = {{"g", FieldType::String, 0}, {"few", FieldType::String, 0}};
    // 70000 records. In g, every record except those with i % 11 == 0 holds its own text, 63636 in
    // all; few cycles 300 texts by i % 300, more than a one-byte index can number.
    for (int i = 0; i < 70000; ++i)
        many.records.append({i % 11 ? QVariant(QStringLiteral("g%1").arg(i)) : QVariant(),
                             QStringLiteral("f%1").arg(i % 300)});
    QTest::newRow("texts past one and two bytes of index") << many.encode();
    QFile f(QFINDTESTDATA("fixtures/packet-v1.wdp"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The version 1 fixture, so the column reader must also read the row layout.
    QTest::newRow("record layout, saved before") << f.readAll();
}

// The screen keeps a large result column by column; read either way, a packet holds the
// same fields and values, texts as texts, each distinct text once.
void TestDataPacket::columnsHoldWhatRecordsHold()
{
    QFETCH(QByteArray, bytes);
    // The row decode is the reference that both column results are compared with.
    const auto rows = DataPacket::decode(bytes);
    QVERIFY(rows);
    QString why;
    const auto columns = ColumnPacket::decode(bytes, &why);
    QVERIFY2(columns, qPrintable(why));
    // Decoding straight into columns, and converting decoded rows with fromRows, must both give
    // back the row decode.
    QCOMPARE(rowsOf(*columns), *rows);
    QCOMPARE(rowsOf(ColumnPacket::fromRows(DataPacket(*rows))), *rows);
    // A text column must hold each distinct text once, so a set built from its texts is as large
    // as the list.
    for (const PacketColumn &c : columns->columns) {
        if (c.type != FieldType::String)
            continue;
        const QSet<QString> distinct(c.texts.begin(), c.texts.end());
        QCOMPARE(distinct.size(), c.texts.size());
    }
    // fromVariant on the raw bytes must report the same record count as the row decode.
    QCOMPARE(ColumnPacket::fromVariant(QVariant(bytes)).recordCount, rows->records.size());
}

#include "tst_datapacket.moc"
