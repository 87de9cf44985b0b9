// The in-memory dataset: GBK byte widths, field access ignoring case, the cursor, locate, and
// packets in and out.

#include "ClientDataSet.h"
#include "ModuleError.h"

#include <QTest>

namespace {

// A few fields of the bill lines packet, enough to show widths, types and case.
QList<FieldDef> lineFields()
{
    // String widths count GBK bytes, and a width of 0 means unlimited. f_Dnxh is in mixed case, so
    // lookups under other spellings exercise case-insensitive matching.
    return {{"f_spbm", FieldType::String, 20}, {"f_Dnxh", FieldType::Integer, 0},
            {"f_zdrmc", FieldType::String, 8}, {"f_zysl", FieldType::Float, 0},
            {"f_memo", FieldType::String, 0},  {"f_big", FieldType::LargeInt, 0}};
}

// Builds three posted records with codes in differing case, f_dnxh 0 to 2 and f_zysl 1.5, 3.0 and
// 4.5; f_zdrmc is never set, so it stays null.
ClientDataSet threeLines()
{
    ClientDataSet ds(lineFields());
    const QStringList codes{"A001", "b002", "C003"};
    for (int i = 0; i < codes.size(); ++i) {
        ds.append();
        ds.setField("f_spbm", codes.at(i));
        ds.setField("f_dnxh", i);
        ds.setField("f_zysl", 1.5 * (i + 1));
        ds.post();
    }
    return ds;
}

// Runs f and returns the message of the ModuleError it throws, or an empty string if it throws
// nothing; other exception types are not caught.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ModuleError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestClientDataSet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gbkCut_data();
    void gbkCut();
    void setFieldCutsTextToWidth_data();
    void setFieldCutsTextToWidth();
    void fieldNamesIgnoreCase();
    void setFieldConverts_data();
    void setFieldConverts();
    void misuseThrows();
    void wholeRecordAsFieldByField();
    void cursorWalksRecords();
    void locate_data();
    void locate();
    void readersOfNumbers();
    void readersByPosition();
    void packetsInAndOut();
    void badPacketLeavesDataSetAsItWas();
    void emptyAndClose();
};

void TestClientDataSet::gbkCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("bytes");

    // text is the input, kept is what cutToGbkBytes leaves within maxBytes, and bytes is the GBK
    // length of the whole input, cut or not.
    QTest::newRow("ascii fits") << "abc" << 8 << "abc" << 3;
    QTest::newRow("ascii exact") << "abcdefgh" << 8 << "abcdefgh" << 8;
    QTest::newRow("ascii cut") << "abcdefghij" << 8 << "abcdefgh" << 10;
    // Each Chinese character takes two bytes, so four fit exactly in 8.
    QTest::newRow("five chinese into 8") << "张三李四王" << 8 << "张三李四" << 10;
    // With 9 bytes, the fifth character would need bytes 9 and 10, so it is dropped instead of
    // split; a cut never ends in the middle of a character.
    QTest::newRow("chinese on odd width") << "张三李四王" << 9 << "张三李四" << 10;
    // a uses byte 1; 张 would need bytes 2 and 3, so only a remains.
    QTest::newRow("mixed: char straddles end") << "a张三" << 2 << "a" << 5;
    QTest::newRow("mixed: ends on char") << "ab张c" << 4 << "ab张" << 5;
    QTest::newRow("full-width space") << "\u3000x" << 2 << "\u3000" << 3;
    QTest::newRow("euro is one byte in cp936") << "€€€" << 2 << "€€" << 3;
    // The emoji is outside the encoding and counts as one byte: 张 (2) plus the emoji (1) fills 3,
    // and the total is 2+1+2 = 5.
    QTest::newRow("emoji counts as one ?") << "张😀李" << 3 << "张😀" << 5;
    // The emoji's two UTF-16 units are kept or dropped together; with one byte, only a fits.
    QTest::newRow("emoji not split") << "a😀" << 1 << "a" << 2;
    QTest::newRow("won sign counts as one ?") << "₩1" << 1 << "₩" << 2;
    QTest::newRow("zero width") << "abc" << 0 << "" << 3;
    QTest::newRow("empty") << "" << 4 << "" << 0;
}

void TestClientDataSet::gbkCut()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, kept);
    QFETCH(int, bytes);
    QCOMPARE(ClientDataSet::cutToGbkBytes(text, maxBytes), kept);
    QCOMPARE(ClientDataSet::gbkByteLength(text), bytes);
}

void TestClientDataSet::setFieldCutsTextToWidth_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");

    // f_zdrmc is 8 bytes wide: four two-byte characters fit and the fifth is cut.
    QTest::newRow("operator name to 8 bytes") << "f_zdrmc"
                                              << "欧阳小明明"
                                              << "欧阳小明";
    // The field name in upper case still finds the width.
    QTest::newRow("ascii to 8 bytes") << "F_ZDRMC"
                                      << "Administrator"
                                      << "Administ";
    const QString longText(500, QChar(u'长'));
    QTest::newRow("width 0 is unlimited") << "f_memo" << longText << longText;
}

void TestClientDataSet::setFieldCutsTextToWidth()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    ClientDataSet ds(lineFields());
    ds.append();
    ds.setField(field, value);
    ds.post();
    QCOMPARE(ds.fieldText(field), stored);
    // The cut value is what the packet carries.
    QCOMPARE(ds.data().records.at(0).at(ds.fieldIndex(field)).toString(), stored);
}

void TestClientDataSet::fieldNamesIgnoreCase()
{
    ClientDataSet ds(lineFields());
    QCOMPARE(ds.fieldIndex("F_DNXH"), 1);
    QVERIFY(ds.hasField("F_SPBM"));
    QVERIFY(!ds.hasField("f_spbm2"));
    ds.append();
    ds.setField("F_DNXH", 4);
    QCOMPARE(ds.field("f_dnxh"), QVariant(4));
    QCOMPARE(ds.fieldInt("f_DnXh"), 4);

    // A column named twice (as a select may do) answers by its first occurrence.
    ClientDataSet twice({{"a", FieldType::String, 1}, {"A", FieldType::Integer, 0}});
    twice.append();
    // A lookup through A lands on the String column a, not the Integer column A, which is why x is
    // accepted.
    twice.setField("A", "x");
    QCOMPARE(twice.field("a"), QVariant(QStringLiteral("x")));
    QCOMPARE(twice.fieldIndex("A"), 0);
}

void TestClientDataSet::setFieldConverts_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored"); // invalid with refused == false: null

    // A refused row expects a ModuleError and an unchanged field.
    QTest::addColumn<bool>("refused");
    QTest::newRow("text to integer") << "f_dnxh" << QVariant("7") << QVariant(7) << false;
    // An empty text stored in a numeric field becomes null, not 0.
    QTest::newRow("empty text to integer is null")
            << "f_dnxh" << QVariant("") << QVariant() << false;
    QTest::newRow("word to integer") << "f_dnxh" << QVariant("七") << QVariant() << true;
    // A fraction is refused by an integer field instead of being rounded.
    QTest::newRow("fraction to integer") << "f_dnxh" << QVariant(1.5) << QVariant() << true;
    QTest::newRow("text to real") << "f_zysl" << QVariant("2.75") << QVariant(2.75) << false;
    QTest::newRow("garbage to real") << "f_zysl" << QVariant("2.7.5") << QVariant() << true;
    QTest::newRow("number to text") << "f_spbm" << QVariant(42) << QVariant("42") << false;
    // 9000000000 is outside the 32-bit range, so the LargeInt field has to keep it as a qint64.
    QTest::newRow("big to large int")
            << "f_big" << QVariant("9000000000") << QVariant(qint64(9000000000)) << false;
}

void TestClientDataSet::setFieldConverts()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    QFETCH(bool, refused);
    ClientDataSet ds(lineFields());
    ds.append();
    // The text 1 converts to every field type, so refused rows have a known old value to compare
    // against.
    ds.setField(field, QStringLiteral("1"));
    const QVariant before = ds.field(field);
    const QString message = errorOf([&] { ds.setField(field, value); });
    if (refused) {
        // The message names the field, and the old value stays.
        QVERIFY2(message.contains(field, Qt::CaseInsensitive), qPrintable(message));
        QCOMPARE(ds.field(field), before);
        return;
    }
    QVERIFY2(message.isEmpty(), qPrintable(message));
    QCOMPARE(ds.field(field), stored);
    QCOMPARE(ds.isNull(field), !stored.isValid());
}

void TestClientDataSet::misuseThrows()
{
    // A default-constructed dataset has no fields and is inactive, so even append throws.
    ClientDataSet closed;
    QVERIFY(!closed.active());
    QVERIFY_THROWS_EXCEPTION(ModuleError, closed.append());

    ClientDataSet ds(lineFields());
    // A dataset with fields is active but empty, with the cursor at eof; reading or writing a
    // field there throws because there is no current record.
    QVERIFY(ds.eof());
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.field("f_spbm")); // no current record
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.setField("f_spbm", "x"));
    ds.append();
    QVERIFY(errorOf([&] { ds.setField("f_nosuch", 1); }).contains(QLatin1String("f_nosuch")));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.field("f_nosuch"));
    // setRecNo refuses positions past the records and negative ones.
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.setRecNo(5));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.setRecNo(-1));
}

// A record appended whole holds what the same values set field by field hold: converted,
// cut to width, nulls where nothing is given; a bad record appends nothing.
void TestClientDataSet::wholeRecordAsFieldByField()
{
    // The values by position are an int for the String code, text for the integer and real fields,
    // a long name to be cut to 8 bytes, an invalid QVariant that must stay null, and a large int.
    const QVariantList values{QVariant(42),     QVariant("7"), QVariant("Administrator"),
                              QVariant("2.75"), QVariant(),    QVariant(qint64(9000000000))};
    ClientDataSet byField(lineFields());
    byField.append();
    for (int i = 0; i < values.size(); ++i) {
        // Skipping invalid values leaves those fields null, matching what appendRecord does when
        // it receives an invalid QVariant.
        if (values.at(i).isValid())
            byField.setField(i, values.at(i));
    }
    byField.post();
    byField.append();
    byField.setField("f_zdrmc", "欧阳小明明");
    byField.post();

    ClientDataSet whole(lineFields());
    whole.appendRecord(values);
    // A PacketRecord sized to the field count starts with invalid values, so only field 2 is
    // given.
    PacketRecord second(lineFields().size());
    second[2] = QStringLiteral("欧阳小明明");
    whole.appendRecord(second);
    QCOMPARE(whole.data().records, byField.data().records);
    // appendRecord leaves the cursor on the record it added, so the second record puts it at 1.
    QCOMPARE(whole.recNo(), 1);
    QCOMPARE(whole.fieldText("f_zdrmc"), QStringLiteral("欧阳小明"));

    PacketRecord bad = values;
    bad[1] = QStringLiteral("七");
    // The refusal names the field as it was declared, f_Dnxh.
    QVERIFY(errorOf([&] { whole.appendRecord(bad); }).contains(QLatin1String("f_Dnxh")));
    // A record one value short is refused with a message containing 5, the number of values given.
    QVERIFY(errorOf([&] { whole.appendRecord(values.mid(1)); }).contains(QLatin1String("5")));
    // Neither refused record was appended.
    QCOMPARE(whole.recordCount(), 2);
}

void TestClientDataSet::cursorWalksRecords()
{
    ClientDataSet ds = threeLines();
    QCOMPARE(ds.recordCount(), 3);
    // Fields never set on an appended record are null, not empty.
    QVERIFY(ds.isNull("f_zdrmc"));

    QStringList seen;
    // recNo counts from 0 and equals recordCount once eof is reached.
    for (ds.first(); !ds.eof(); ds.next())
        seen << QString::number(ds.recNo()) + ds.fieldText("f_spbm");
    QCOMPARE(seen, QStringList({"0A001", "1b002", "2C003"}));
    QCOMPARE(ds.recNo(), 3);
    ds.next(); // stays at the end
    QCOMPARE(ds.recNo(), 3);

    // setField without append edits the record under the cursor.
    ds.setRecNo(1);
    ds.setField("f_spbm", "B002");
    // data() shows the edit at once, without a post.
    QCOMPARE(ds.data().records.at(1).at(0), QVariant("B002"));

    // Reading the data includes a record still being appended.
    ds.append();
    ds.setField("f_spbm", "D004");
    // The unposted fourth record already counts in data().
    QCOMPARE(ds.data().records.size(), 4);
    QCOMPARE(ds.data().records.at(3).at(0), QVariant("D004"));
}

void TestClientDataSet::locate_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("caseInsensitive");
    QTest::addColumn<int>("found"); // -1: not found

    // The cursor starts on record 2; a match moves it to the record found, and a miss leaves it at
    // 2.
    QTest::newRow("text other case") << "F_SPBM" << QVariant("B002") << true << 1;
    // When case matters, B002 misses, because the stored code is b002.
    QTest::newRow("text exact case only") << "f_spbm" << QVariant("B002") << false << -1;
    QTest::newRow("text same case") << "f_spbm" << QVariant("C003") << false << 2;
    QTest::newRow("integer") << "f_dnxh" << QVariant(2) << true << 2;
    // The value is converted to the field's type first, so the text 1 matches the integer 1.
    QTest::newRow("integer given as text") << "f_dnxh" << QVariant("1") << true << 1;
    // 3.0 is the f_zysl of record 1 (1.5 × 2).
    QTest::newRow("real") << "f_zysl" << QVariant(3.0) << true << 1;
    // No record sets f_zdrmc, so an invalid QVariant matches the first record, 0.
    QTest::newRow("null matches null") << "f_zdrmc" << QVariant() << true << 0;
    QTest::newRow("no such value") << "f_spbm" << QVariant("Z999") << true << -1;
    // A value that cannot be converted finds nothing instead of throwing.
    QTest::newRow("unconvertible value") << "f_dnxh" << QVariant("x") << true << -1;
}

void TestClientDataSet::locate()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(bool, caseInsensitive);
    QFETCH(int, found);
    ClientDataSet ds = threeLines();
    ds.setRecNo(2);
    QCOMPARE(ds.locate(field, value, caseInsensitive), found >= 0);
    QCOMPARE(ds.recNo(), found >= 0 ? found : 2);
}

void TestClientDataSet::readersOfNumbers()
{
    ClientDataSet ds({{"t", FieldType::String, 20}, {"f", FieldType::Float, 0}});
    ds.append();
    QCOMPARE(ds.fieldText("t"), QString()); // null reads as empty text
    // A null field reads as 0.0 as a float and as 0 as an integer.
    QCOMPARE(ds.fieldFloat("t"), 0.0);
    QCOMPARE(ds.fieldInt("f"), 0);
    ds.setField("t", " 12.5 ");
    QCOMPARE(ds.fieldFloat("t"), 12.5);
    // The surrounding spaces are ignored, and fieldInt rounds halves away from zero: 12.5 gives 13
    // and -2.5 gives -3.
    QCOMPARE(ds.fieldInt("t"), 13);
    ds.setField("f", -2.5);
    QCOMPARE(ds.fieldInt("f"), -3);
    QCOMPARE(ds.fieldText("f"), QStringLiteral("-2.5"));
    ds.setField("t", "12箱");
    // Trailing non-numeric text makes the read throw with a message naming field t.
    QVERIFY(errorOf([&] { ds.fieldFloat("t"); }).contains(QLatin1Char('t')));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.fieldInt("t"));
}

// Reading by position answers what reading by name does, and refuses what it refuses.
void TestClientDataSet::readersByPosition()
{
    ClientDataSet ds({{"t", FieldType::String, 20},
                      {"f", FieldType::Float, 0},
                      {"i", FieldType::Integer, 0}});
    ds.append();
    QCOMPARE(ds.fieldText(0), QString());
    QCOMPARE(ds.fieldFloat(1), 0.0);
    QCOMPARE(ds.fieldInt(2), 0);
    ds.setField("t", " 12.5 ");
    ds.setField("f", -2.5);
    ds.setField("i", 7);
    // Each reader by position is compared with the same reader by name for all three field types.
    for (int i = 0; i < 3; ++i) {
        const QString name = ds.fields().at(i).name;
        QCOMPARE(ds.field(i), ds.field(name));
        QCOMPARE(ds.fieldText(i), ds.fieldText(name));
        QCOMPARE(ds.fieldFloat(i), ds.fieldFloat(name));
        QCOMPARE(ds.fieldInt(i), ds.fieldInt(name));
    }
    ds.setField("t", "12箱");
    QVERIFY(errorOf([&] { ds.fieldFloat(0); }).contains(QLatin1Char('t')));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.fieldInt(0));
    // Index 3 is one past the last field and -1 is before the first; both throw.
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.field(3));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.fieldText(-1));
    ds.post();
    // After a post, moving past the only record reaches eof.
    ds.next();
    QVERIFY(ds.eof());
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.fieldText(0)); // no current record
}

void TestClientDataSet::packetsInAndOut()
{
    ClientDataSet ds = threeLines();
    ds.setRecNo(0);
    ds.setField("f_zdrmc", QString("")); // empty text, not null
    // toVariant carries both fields and records; loading it into another dataset gives equal data
    // with the cursor at 0.
    const QVariant carried = ds.toVariant();

    ClientDataSet other;
    other.loadFromVariant(carried);
    QVERIFY(other.active());
    QCOMPARE(other.recNo(), 0);
    QCOMPARE(other.fields(), lineFields());
    QCOMPARE(other.data(), ds.data());
    // Empty text and null stay distinct through the trip: record 0 has empty text and record 1 is
    // still null.
    QVERIFY(!other.isNull("f_zdrmc"));
    other.next();
    QVERIFY(other.isNull("f_zdrmc"));

    // A packet built by hand is converted to the field types as it comes in.
    DataPacket p;
    p.fields = {{"n", FieldType::Integer, 0}, {"s", FieldType::String, 2}};
    // The 5 arrives as text, and s is two bytes wide but holds three Chinese characters.
    p.records = {{QVariant("5"), QVariant("长文本")}};
    other.setData(p);
    QCOMPARE(other.field("n").metaType().id(), QMetaType::Int);
    // Loaded text is kept whole: what the host sends is not cut on the way in.
    QCOMPARE(other.fieldText("s"), QStringLiteral("长文本"));
}

void TestClientDataSet::badPacketLeavesDataSetAsItWas()
{
    ClientDataSet ds = threeLines();
    const DataPacket before = ds.data();
    // Overwriting a middle byte and appending junk damages the encoded packet; loading it has to
    // throw with the damaged-packet prefix and leave the data untouched.
    QByteArray damaged = before.encode();
    damaged[damaged.size() / 2] = char(0xFF);
    damaged.append('x');
    const QString message = errorOf([&] { ds.loadFromVariant(damaged); });
    QVERIFY2(message.startsWith(QStringLiteral("数据包已损坏: ")), qPrintable(message));
    QCOMPARE(ds.data(), before);

    // setData is given a short record, then an unconvertible value; each has to throw and leave
    // the earlier data in place.
    DataPacket wrongWidth = before;
    wrongWidth.records[1].removeLast();
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.setData(wrongWidth));
    DataPacket wrongType = before;
    // Field 1 is the integer f_Dnxh, and the text two does not convert.
    wrongType.records[2][1] = QVariant("two");
    QVERIFY_THROWS_EXCEPTION(ModuleError, ds.setData(wrongType));
    QCOMPARE(ds.data(), before);
}

void TestClientDataSet::emptyAndClose()
{
    ClientDataSet ds = threeLines();
    // emptyDataSet drops the records but keeps the fields and stays active, so append works at
    // once.
    ds.emptyDataSet();
    QVERIFY(ds.active());
    QVERIFY(ds.isEmpty());
    QVERIFY(ds.eof());
    QCOMPARE(ds.fields(), lineFields());
    ds.append();
    ds.setField("f_spbm", "X");
    ds.post();
    QCOMPARE(ds.recordCount(), 1);

    // close also drops the fields and deactivates the dataset, so createDataSet is needed before
    // the next append.
    ds.close();
    QVERIFY(!ds.active());
    QVERIFY(ds.fields().isEmpty());
    QCOMPARE(ds.recordCount(), 0);
    ds.createDataSet(lineFields());
    QVERIFY(ds.active());
    QVERIFY(ds.isEmpty());
}

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
