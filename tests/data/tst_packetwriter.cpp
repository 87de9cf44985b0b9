// The packet writer: the bytes it writes cell by cell equal DataPacket::encode()'s, and
// encode() (which writes through it) equals a plain record-by-record encoder of the same
// layout, for every type, nulls, empty texts, repeated texts and all three index widths;
// text handed over as UTF-8 bytes ends up as QString::fromUtf8 would read it.

#include "DataPacket.h"
#include "ModuleError.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// The encoder the writer replaced, kept plain: values converted as toFieldValue does, each
// column's distinct texts in first-seen order keyed on the QString.
class Out
{
public:
    // Writes v as sizeof(T) little-endian bytes whatever the host's byte order, so the reference
    // and the writer can be compared byte for byte on any machine.
    template<typename T> void num(T v)
    {
        char r[sizeof(T)];
        qToLittleEndian(v, r);
        b.append(r, sizeof(T));
    }
    // A text is its UTF-8 byte count as a little-endian quint32 followed by the bytes, with no
    // terminator; "ab" becomes 02 00 00 00 61 62.
    void str(const QString &s)
    {
        const QByteArray u = s.toUtf8();
        num<quint32>(quint32(u.size()));
        b.append(u);
    }
    QByteArray b;
};

// Builds the expected bytes: "WDP", a byte holding 2, the field and record counts, each field's
// name, type byte and size, and then every column in turn, each covering all records.
QByteArray referenceEncode(const DataPacket &p)
{
    Out w;
    w.b.append("WDP", 3);
    w.num<quint8>(2);
    w.num<quint32>(quint32(p.fields.size()));
    w.num<quint32>(quint32(p.records.size()));
    for (const FieldDef &f : p.fields) {
        w.str(f.name);
        w.num<quint8>(quint8(f.type));
        w.num<qint32>(f.size);
    }
    const qsizetype n = p.records.size();
    for (qsizetype c = 0; c < p.fields.size(); ++c) {
        const FieldType type = p.fields.at(c).type;
        // One presence bit per record, rounded up to whole bytes: 9 records take (9 + 7) / 8 = 2
        // bytes, and no records take none.
        QByteArray present((n + 7) / 8, '\0');
        Out values;
        // Maps each distinct text to its index in texts, so a repeated text reuses its first
        // index; texts hold first-seen order, keyed on the QString rather than its bytes.
        QHash<QString, quint32> seen;
        QStringList texts;
        std::vector<quint32> indexes;
        for (qsizetype r = 0; r < n; ++r) {
            // The cell is converted to the field's type first; a nullopt or an invalid QVariant
            // counts as null, so its presence bit stays clear and nothing else is written for it.
            const std::optional<QVariant> v = toFieldValue(p.records.at(r).at(c), type);
            if (!v || !v->isValid())
                continue;
            // Record r sets bit r % 8 of byte r / 8; record 10 sets bit 2 of byte 1.
            present[r / 8] = char(quint8(present.at(r / 8)) | (1u << (r % 8)));
            switch (type) {
            case FieldType::String: {
                const QString t = v->toString();
                auto it = seen.constFind(t);
                if (it == seen.constEnd()) {
                    it = seen.insert(t, quint32(texts.size()));
                    texts.append(t);
                }
                indexes.push_back(*it);
                break;
            }
            case FieldType::Integer:
                values.num<qint32>(v->toInt());
                break;
            case FieldType::LargeInt:
                values.num<qint64>(v->toLongLong());
                break;
            // The double's raw bit pattern goes out as a 64-bit integer, so -0.0 and 0.0 stay
            // distinct bytes.
            case FieldType::Float: {
                const double d = v->toDouble();
                quint64 bits = 0;
                std::memcpy(&bits, &d, 8);
                values.num<quint64>(bits);
                break;
            }
            case FieldType::Boolean:
                values.num<quint8>(v->toBool() ? 1 : 0);
                break;
            case FieldType::DateTime: {
                const QDateTime dt = v->toDateTime();
                // Kind 0 is local time, 1 is UTC, 2 is anything else; only kind 2 carries its real
                // offset, so the OffsetFromUTC value at +8 hours writes 2 and 28800, and the
                // others write 0.
                const quint8 kind = dt.timeSpec() == Qt::LocalTime ? 0
                                    : dt.timeSpec() == Qt::UTC     ? 1
                                                                   : 2;
                values.num<quint8>(kind);
                values.num<qint64>(dt.toMSecsSinceEpoch());
                values.num<qint32>(kind == 2 ? dt.offsetFromUtc() : 0);
                break;
            }
            }
        }
        // The bitmap always comes before the column's values; a non-text column then holds only
        // its present values packed back to back, with nothing for nulls.
        w.b.append(present);
        if (type != FieldType::String) {
            w.b.append(values.b);
            continue;
        }
        // A text column is written as the distinct-text count, the texts, one width byte, and then
        // one index per present record.
        w.num<quint32>(quint32(texts.size()));
        for (const QString &t : std::as_const(texts))
            w.str(t);
        // The width comes from the distinct-text count: 256 texts need indexes 0 to 255 and take
        // one byte, 257 take two, 65536 still fit two, and 65537 take four.
        const quint8 width = texts.size() <= 0x100 ? 1 : texts.size() <= 0x10000 ? 2 : 4;
        w.num<quint8>(width);
        for (const quint32 k : indexes) {
            if (width == 1)
                w.num<quint8>(quint8(k));
            else if (width == 2)
                w.num<quint16>(quint16(k));
            else
                w.num<quint32>(k);
        }
    }
    return w.b;
}

// Has one column of each type plus a second text column, and a second record that is all null.
// "000123" and "包装破损" repeat, empty texts appear in both text columns, and values run to int's
// minimum, qint64's maximum, 1e300 and -0.0, with all three date kinds.
DataPacket everyType()
{
    DataPacket p;
    p.fields = {{"f_spbm", FieldType::String, 20}, {"f_dnxh", FieldType::Integer, 0},
                {"f_dwbl", FieldType::Float, 0},   {"f_ok", FieldType::Boolean, 0},
                {"f_big", FieldType::LargeInt, 0}, {"f_when", FieldType::DateTime, 0},
                {"f_yynl", FieldType::String, 30}};
    p.records.append({QStringLiteral("000123"), 7, 12.5, true, qint64(1) << 40,
                      QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15), Qt::UTC),
                      QStringLiteral("包装破损")});
    p.records.append(
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    p.records.append({QString(""), -1, -0.0, false, qint64(-5),
                      QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime),
                      QStringLiteral("包装破损")});
    p.records.append({QStringLiteral("000123"), std::numeric_limits<int>::min(), 1e300, true,
                      std::numeric_limits<qint64>::max(),
                      QDateTime(QDate(2024, 6, 1), QTime(8, 0), Qt::OffsetFromUTC, 8 * 3600),
                      QString("")});
    return p;
}

/// n records of one text column cycling through distinct texts, with a number beside.
DataPacket distinctTexts(int distinct, int n)
{
    DataPacket p;
    p.fields = {{"t", FieldType::String, 0}, {"n", FieldType::Integer, 0}};
    // Every index i with i % 7 == 3 is null, giving the text column gaps; the others cycle through
    // 商品0 up to one less than distinct.
    for (int i = 0; i < n; ++i)
        p.records.append(
                {i % 7 == 3 ? QVariant() : QVariant(QStringLiteral("商品%1").arg(i % distinct)),
                 i});
    return p;
}

} // namespace

// Lets DataPacket serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DataPacket)

class TestPacketWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodeMatchesRecordEncoder_data();
    void encodeMatchesRecordEncoder();
    void cellByCellEqualsEncode();
    void textBytesAsQStringReadsThem_data();
    void textBytesAsQStringReadsThem();
    void randomTextBytesAsQStringReadsThem();
    void refusesMisuse();
};

void TestPacketWriter::encodeMatchesRecordEncoder_data()
{
    // An empty packet gives only the header with zero counts. A packet with no records keeps its
    // field definitions, and each column's bitmap is zero bytes. The converted packet holds values
    // of other types that toFieldValue must turn into each field's type: padded numbers, blanks,
    // dates in text and date fields, and a text led by U+FEFF.
    QTest::addColumn<DataPacket>("packet");
    QTest::newRow("every type, nulls, empty texts") << everyType();
    DataPacket none;
    QTest::newRow("no fields") << none;
    DataPacket noRows = everyType();
    noRows.records.clear();
    QTest::newRow("no records") << noRows;
    QTest::newRow("one-byte indexes: 256 texts") << distinctTexts(256, 600);
    QTest::newRow("two-byte indexes: 257 texts") << distinctTexts(257, 600);
    QTest::newRow("two-byte indexes: 65536 texts") << distinctTexts(65536, 80000);
    QTest::newRow("four-byte indexes: 65537 texts") << distinctTexts(65537, 80000);
    DataPacket converted;
    converted.fields = {{"n", FieldType::Integer, 0}, {"f", FieldType::Float, 0},
                        {"t", FieldType::String, 0},  {"d", FieldType::DateTime, 0},
                        {"b", FieldType::Boolean, 0}, {"l", FieldType::LargeInt, 0}};
    converted.records = {{QStringLiteral(" 12 "), 3, 42, QStringLiteral("2024-01-05"), 1, 7},
                         {QString(""), QString(" "), QDate(2024, 1, 5), QDate(2024, 2, 1),
                          QStringLiteral("false"), 3.0},
                         {qint64(5), true, QChar(0xFEFF) + QStringLiteral("带标记"), QVariant(),
                          QVariant(), QStringLiteral("-9")}};
    QTest::newRow("values converted to their field") << converted;
}

void TestPacketWriter::encodeMatchesRecordEncoder()
{
    QFETCH(DataPacket, packet);
    const QByteArray bytes = packet.encode();
    // The sizes are compared first so that a mismatch reports both lengths. Decoding then shows
    // encode's output is readable, with why holding decode's reason if it is not.
    QCOMPARE(bytes.size(), referenceEncode(packet).size());
    QVERIFY(bytes == referenceEncode(packet));
    QString why;
    QVERIFY2(DataPacket::decode(bytes, &why).has_value(), qPrintable(why));
}

void TestPacketWriter::cellByCellEqualsEncode()
{
    const DataPacket p = everyType();
    // Feeds the writer one cell per call in record order, column by column. An invalid QVariant
    // goes through addNull and text goes as UTF-8 bytes, and finish must return exactly encode's
    // bytes.
    PacketWriter w(p.fields);
    for (const PacketRecord &rec : p.records) {
        for (int c = 0; c < rec.size(); ++c) {
            const QVariant &v = rec.at(c);
            if (!v.isValid()) {
                w.addNull();
                continue;
            }
            switch (p.fields.at(c).type) {
            case FieldType::String:
                w.addText(v.toString().toUtf8());
                break;
            case FieldType::Integer:
                w.addInteger(v.toInt());
                break;
            case FieldType::LargeInt:
                w.addLargeInt(v.toLongLong());
                break;
            case FieldType::Float:
                w.addReal(v.toDouble());
                break;
            case FieldType::Boolean:
                w.addBoolean(v.toBool());
                break;
            case FieldType::DateTime:
                w.addDateTime(v.toDateTime());
                break;
            }
        }
    }
    QVERIFY(w.finish() == p.encode());
}

void TestPacketWriter::textBytesAsQStringReadsThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("ascii, longer than eight") << QByteArray("f_spbm 000123 ok");
    QTest::newRow("chinese") << QByteArray("包装破损");
    QTest::newRow("nul inside") << QByteArray("a\0b", 3);
    QTest::newRow("byte order mark first") << QByteArray("\xEF\xBB\xBF"
                                                         "abc");
    QTest::newRow("byte order mark inside") << QByteArray("a\xEF\xBB\xBF"
                                                          "bc");
    QTest::newRow("stray byte") << QByteArray("abc\xFF"
                                              "def");
    QTest::newRow("lone continuation") << QByteArray("\x80");
    QTest::newRow("overlong nul") << QByteArray("\xC0\x80");
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    QTest::newRow("last code point") << QByteArray("\xF4\x8F\xBF\xBF");
    QTest::newRow("past the last code point") << QByteArray("\xF4\x90\x80\x80");
    QTest::newRow("cut short") << QByteArray("包\xE8\xA3");
    QTest::newRow("noncharacter") << QByteArray("\xEF\xBF\xBF");
    QTest::newRow("invalid after eight ascii") << QByteArray("abcdefgh\xC3");
}

void TestPacketWriter::textBytesAsQStringReadsThem()
{
    QFETCH(QByteArray, bytes);
    DataPacket p;
    p.fields = {{"t", FieldType::String, 0}};
    // The packet holds QString::fromUtf8 of the bytes, so the comparison holds only if the writer
    // reads every sequence, invalid ones included, as fromUtf8 does. The second copy must reuse
    // the first one's distinct-text entry.
    p.records = {{QString::fromUtf8(bytes)}, {QString::fromUtf8(bytes)}};
    PacketWriter w(p.fields);
    w.addText(bytes);
    w.addText(bytes);
    QVERIFY(w.finish() == p.encode());
}

void TestPacketWriter::randomTextBytesAsQStringReadsThem()
{
    // Bytes drawn mostly from UTF-8's lead and continuation ranges, where decoders differ.
    static const uchar pool[] = {'a',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xBB, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE5, 0xED, 0xEE,
                                 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    // Seed 11 makes the 20000 texts the same on every run, so a failure repeats. Lengths run from
    // 1 to 8 because bounded's upper limit is exclusive, and short texts from a small pool repeat
    // often, which exercises the distinct-text lookup.
    QRandomGenerator rng(11);
    DataPacket p;
    p.fields = {{"t", FieldType::String, 0}};
    PacketWriter w(p.fields);
    for (int i = 0; i < 20000; ++i) {
        QByteArray b;
        const int len = rng.bounded(1, 9);
        for (int k = 0; k < len; ++k)
            b.append(char(pool[rng.bounded(int(sizeof pool))]));
        w.addText(b);
        p.records.append({QString::fromUtf8(b)});
    }
    QVERIFY(w.finish() == p.encode());
}

void TestPacketWriter::refusesMisuse()
{
    // ModuleError is expected for a text or a real put into the Integer column 0, for changing
    // column 0's field once it holds a value, for finishing with a column short, and for
    // constructing with FieldType(9). setField on column 1, which holds no value yet, is accepted.
    PacketWriter w({{"n", FieldType::Integer, 0}, {"t", FieldType::String, 0}});
    QVERIFY_THROWS_EXCEPTION(ModuleError, w.text(0, QByteArrayView("x")));
    QVERIFY_THROWS_EXCEPTION(ModuleError, w.real(0, 1.5));
    w.integer(0, 1);
    QVERIFY_THROWS_EXCEPTION(ModuleError, w.setField(0, {"n", FieldType::Float, 0}));
    w.setField(1, {"t", FieldType::Float, 0});
    QVERIFY_THROWS_EXCEPTION(ModuleError, w.finish()); // one column is a value short
    QVERIFY_THROWS_EXCEPTION(ModuleError, PacketWriter({{"x", FieldType(9), 0}}));
}

QTEST_GUILESS_MAIN(TestPacketWriter)
#include "tst_packetwriter.moc"
