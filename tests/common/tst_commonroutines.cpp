/*
 * Table-driven checks of the shared helpers: zero filling, number text tests, month lists and the
 * union SQL built from them, error text and its message box, comma field extraction and counting,
 * list splitting, and loading a record set from a variant. Most tests seed the output argument
 * with stale text or a stale list entry. A pass therefore shows that the helper replaces its
 * output and does not append to it. The ShowHostError tests keep a ScriptedPrompter in scope and
 * read its count() and last() to see whether a message box was requested, and with what owner,
 * caption, icon and text.
 */
#include "ClientDataSet.h"
#include "CommonRoutines.h"
#include "GridRoutines.h"
#include "ModuleError.h"
#include "ScriptedPrompter.h"

#include <QTest>
#include <QWidget>

class TestCommonRoutines : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zeroFill_data();
    void zeroFill();
    void numberTexts_data();
    void numberTexts();
    void listMonths_data();
    void listMonths();
    void listMonthsRefusesBadMonth();
    void unionMonthlySql_data();
    void unionMonthlySql();
    void showHostErrorText_data();
    void showHostErrorText();
    void showHostErrorShowsWithOwner();
    void extractField_data();
    void extractField();
    void countFields_data();
    void countFields();
    void splitToList_data();
    void splitToList();
    void variantToRecordset();
};

void TestCommonRoutines::zeroFill_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    // Short values are padded with leading zeros to the width. With truncate set, longer values
    // keep only their last width digits, so 123456 gives 3456.
    QTest::newRow("padded") << 4 << true << qint64(7) << "0007";
    QTest::newRow("cut to the last digits") << 4 << true << qint64(123456) << "3456";
    QTest::newRow("long kept") << 4 << false << qint64(123456) << "123456";
    QTest::newRow("zero padded") << 3 << true << qint64(0) << "000";
    // Width 0 with truncate gives empty text, even for the value 0.
    QTest::newRow("width 0") << 0 << true << qint64(0) << "";
    QTest::newRow("exact width") << 4 << true << qint64(1234) << "1234";
    // The value takes qint64 because it does not fit in 32 bits, and its last 4 digits keep their
    // leading zeros.
    QTest::newRow("64-bit value") << 4 << true << qint64(202401050012) << "0012";
}

void TestCommonRoutines::zeroFill()
{
    QFETCH(int, width);
    QFETCH(bool, truncate);
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    QString result = QStringLiteral("stale");
    ZeroFill(width, truncate, result, value);
    QCOMPARE(result, expected);
}

void TestCommonRoutines::numberTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isInteger");
    QTest::addColumn<bool>("isFloat");
    // Blanks around the number are accepted by both checks. The inner blank row shows that blanks
    // inside the number are not.
    QTest::newRow("blanks around") << " 12 " << true << true;
    QTest::newRow("signed") << "-5" << true << true;
    QTest::newRow("plus") << "+5" << true << true;
    QTest::newRow("decimal") << "1.5" << false << true;
    QTest::newRow("leading point") << ".5" << false << true;
    QTest::newRow("exponent") << "1e3" << false << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("blank") << "   " << false << false;
    QTest::newRow("letters") << "12a" << false << false;
    // A comma as the decimal mark fails both checks.
    QTest::newRow("comma decimal") << "1,5" << false << false;
    // 20 digits overflow qint64, so this is not integer text, but it is still float text.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << true;
    // inf and nan are not number text for either check.
    QTest::newRow("inf") << "inf" << false << false;
    QTest::newRow("nan") << "nan" << false << false;
    QTest::newRow("inner blank") << "1 2" << false << false;
}

void TestCommonRoutines::numberTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, isInteger);
    QFETCH(bool, isFloat);
    QCOMPARE(IsIntegerText(text), isInteger);
    QCOMPARE(IsFloatText(text), isFloat);
    double d = -1;
    QCOMPARE(TextToFloat(text, d), isFloat);
    if (isFloat)
        QCOMPARE(d, text.trimmed().toDouble());
    else
        QCOMPARE(d, -1.0);
}

void TestCommonRoutines::listMonths_data()
{
    QTest::addColumn<QString>("earliest");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QStringList>("expected");
    // The list runs newest month first and crosses the year end from 202401 back to 202312.
    QTest::newRow("over a year end")
            << "202311"
            << "202402" << QStringList{"202402", "202401", "202312", "202311"};
    QTest::newRow("one month") << "202405"
                               << "202405" << QStringList{"202405"};
    // A latest month before the earliest gives an empty list, and the stale entry must be gone.
    QTest::newRow("latest before earliest") << "202405"
                                            << "202404" << QStringList{};
    QTest::newRow("january back to december") << "202312"
                                              << "202401" << QStringList{"202401", "202312"};
}

void TestCommonRoutines::listMonths()
{
    QFETCH(QString, earliest);
    QFETCH(QString, latest);
    QFETCH(QStringList, expected);
    QStringList list{QStringLiteral("stale")};
    ListMonths(earliest, latest, list);
    QCOMPARE(list, expected);
}

// Month 13, and an empty earliest month with non-digit text, must both throw ModuleError instead
// of giving a list.
void TestCommonRoutines::listMonthsRefusesBadMonth()
{
    QStringList list;
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             ListMonths(QStringLiteral("202401"), QStringLiteral("202413"), list));
    QVERIFY_THROWS_EXCEPTION(ModuleError, ListMonths(QString(), QStringLiteral("abc"), list));
}

void TestCommonRoutines::unionMonthlySql_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("earliest");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("distinct");
    QTest::addColumn<QString>("expected");
    // Each month replaces 000000 in the template, oldest month first, unlike the newest-first
    // order of ListMonths. The parts are joined by " Union All ", or by " Union " when distinct is
    // set.
    QTest::newRow("union all, ascending")
            << "select * from tb000000"
            << "202401"
            << "202403" << false
            << "select * from tb202401 Union All select * from tb202402 Union All select * "
               "from tb202403";
    QTest::newRow("distinct") << "select a from tb000000"
                              << "202312"
                              << "202401" << true
                              << "select a from tb202312 Union select a from tb202401";
    // Every 000000 in the template is replaced in each part, not only the first one.
    QTest::newRow("two placeholders in every part")
            << "select * from tb000000_thbsdzb zb join tb000000_thbsdcb cb on 1=1"
            << "202401"
            << "202402" << false
            << "select * from tb202401_thbsdzb zb join tb202401_thbsdcb cb on 1=1 Union All "
               "select * from tb202402_thbsdzb zb join tb202402_thbsdcb cb on 1=1";
    // No months gives empty SQL, and the stale text must be gone.
    QTest::newRow("no months") << "select * from tb000000"
                               << "202402"
                               << "202401" << false << "";
}

void TestCommonRoutines::unionMonthlySql()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, earliest);
    QFETCH(QString, latest);
    QFETCH(bool, distinct);
    QFETCH(QString, expected);
    QString result = QStringLiteral("stale");
    UnionMonthlySql(tmpl, earliest, latest, result, distinct);
    QCOMPARE(result, expected);
}

void TestCommonRoutines::showHostErrorText_data()
{
    QTest::addColumn<QVariant>("messages");
    QTest::addColumn<QString>("leading");
    QTest::addColumn<QString>("expected");
    // The leading text goes first, then each message, all joined by CR LF.
    const QString lead = QStringLiteral("取系统当前时间时出错!");
    QTest::newRow("leading and two messages")
            << QVariant(QVariantList{QStringLiteral("连接中断"), QStringLiteral("请重试")}) << lead
            << lead + "\r\n连接中断\r\n请重试";
    QTest::newRow("empty array, leading only") << QVariant(QVariantList{}) << lead << lead;
    QTest::newRow("empty array, nothing") << QVariant(QVariantList{}) << ""
                                          << "";
    QTest::newRow("one message") << QVariant(QVariantList{QStringLiteral("单据已确认")}) << ""
                                 << "单据已确认";
    QTest::newRow("string list") << QVariant(QStringList{"a", "b"}) << ""
                                 << "a\r\nb";
    // A number element is turned into its text.
    QTest::newRow("number reads as text") << QVariant(QVariantList{42}) << ""
                                          << "42";
    // A value that is not an array adds the fixed fallback message after the leading text.
    QTest::newRow("not an array") << QVariant(QStringLiteral("oops")) << lead
                                  << lead + "\r\n未知错误！";
    QTest::newRow("unset variant") << QVariant() << ""
                                   << "未知错误！";
    // An element that cannot be read as text ends the list. "a" is kept, the fallback message
    // follows, and "c" is dropped.
    QTest::newRow("unreadable element stops the list")
            << QVariant(QVariantList{QStringLiteral("a"), QVariant(), QStringLiteral("c")}) << ""
            << "a\r\n未知错误！";
    // A nested list counts as unreadable, so only the fallback message is left.
    QTest::newRow("nested array is unreadable")
            << QVariant(QVariantList{QVariant(QVariantList{1})}) << ""
            << "未知错误！";
}

void TestCommonRoutines::showHostErrorText()
{
    QFETCH(QVariant, messages);
    QFETCH(QString, leading);
    QFETCH(QString, expected);
    ScriptedPrompter prompts;
    QString text = QStringLiteral("stale");
    // With a null owner, ShowHostError only fills text. A count of 0 shows that no box was
    // requested.
    ShowHostError(nullptr, messages, leading, text);
    QCOMPARE(text, expected);
    QCOMPARE(prompts.count(), 0);
}

// With an owner, exactly one message box is requested. It uses that owner, the error icon and a
// fixed caption, and the text it shows equals the text returned.
void TestCommonRoutines::showHostErrorShowsWithOwner()
{
    QWidget owner;
    ScriptedPrompter prompts;
    QString text;
    ShowHostError(&owner, QVariantList{QStringLiteral("库存不足")}, QString(), text);
    QCOMPARE(prompts.count(), 1);
    const PromptRequest &r = prompts.last();
    QCOMPARE(r.kind, PromptRequest::Kind::MessageBox);
    QCOMPARE(r.owner, &owner);
    QCOMPARE(r.caption, QStringLiteral("错误"));
    QCOMPARE(r.icon, MsgIcon::Error);
    QCOMPARE(r.text, QStringLiteral("库存不足"));
    QCOMPARE(text, r.text);
}

void TestCommonRoutines::extractField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Fields are numbered from 1.
    QTest::newRow("first") << "a,b,c" << 1 << "a";
    QTest::newRow("middle") << "a,b,c" << 2 << "b";
    QTest::newRow("last") << "a,b,c" << 3 << "c";
    QTest::newRow("beyond") << "a,b,c" << 4 << "";
    // Text without any separator gives empty text for every n, even 1. CountFields, by contrast,
    // counts such text as 1 field.
    QTest::newRow("no separator, 1") << "abc" << 1 << "";
    QTest::newRow("no separator, 2") << "abc" << 2 << "";
    QTest::newRow("empty middle field") << "a,,b" << 2 << "";
    QTest::newRow("field after empty") << "a,,b" << 3 << "b";
    // n of 0 gives empty text rather than a field.
    QTest::newRow("n zero") << "a,b" << 0 << "";
    QTest::newRow("empty text") << "" << 1 << "";
}

void TestCommonRoutines::extractField()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QString result = QStringLiteral("stale");
    ExtractField(text, u',', n, result);
    QCOMPARE(result, expected);
}

void TestCommonRoutines::countFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Empty fields count: "a,,b" has 3. Empty text has 0, and a lone comma has 2.
    QTest::newRow("empty field counts") << "a,,b" << 3;
    QTest::newRow("empty text") << "" << 0;
    QTest::newRow("no separator") << "abc" << 1;
    QTest::newRow("separator only") << "," << 2;
}

void TestCommonRoutines::countFields()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(CountFields(text, u','), expected);
}

void TestCommonRoutines::splitToList_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("result");
    // The separator may be several characters long, and each part is trimmed. The double blank
    // before "b = 2" leaves " b = 2 ", which trims to "b = 2".
    QTest::newRow("parts trimmed") << " and "
                                   << "a = 1 and  b = 2 " << QStringList{"a = 1", "b = 2"} << true;
    QTest::newRow("no separator") << ","
                                  << " x " << QStringList{"x"} << true;
    // An empty part is still put in the list, but it makes the result false. The trailing
    // separator and empty text rows follow the same rule.
    QTest::newRow("empty part") << ","
                                << "a,,b" << QStringList{"a", "", "b"} << false;
    QTest::newRow("trailing separator") << ","
                                        << "a," << QStringList{"a", ""} << false;
    QTest::newRow("empty text") << ","
                                << "" << QStringList{""} << false;
    // An empty separator leaves the text whole as a single part, and the result is true.
    QTest::newRow("empty separator") << ""
                                     << "a,b" << QStringList{"a,b"} << true;
}

void TestCommonRoutines::splitToList()
{
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(bool, result);
    QStringList list{QStringLiteral("stale")};
    QCOMPARE(SplitToList(separator, text, list), result);
    QCOMPARE(list, expected);
}

void TestCommonRoutines::variantToRecordset()
{
    // The source has one string field of size 20 and one posted record, so the variant carries a
    // single row.
    ClientDataSet source({FieldDef{QStringLiteral("f_spbm"), FieldType::String, 20}});
    source.append();
    source.setField(QStringLiteral("f_spbm"), QStringLiteral("0001"));
    source.post();

    ClientDataSet target;
    VariantToRecordset(source.toVariant(), target);
    QCOMPARE(target.recordCount(), 1);
    target.first();
    // The field is read back as F_SPBM although the source named it f_spbm, and the test expects
    // that lookup to find the value.
    QCOMPARE(target.fieldText(QStringLiteral("F_SPBM")), QStringLiteral("0001"));

    // Bytes that do not form a record set, and an unset variant, must both throw ModuleError.
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             VariantToRecordset(QVariant(QByteArray("damaged")), target));
    QVERIFY_THROWS_EXCEPTION(ModuleError, VariantToRecordset(QVariant(), target));
}

// A full application object, because showHostErrorShowsWithOwner creates a QWidget.
QTEST_MAIN(TestCommonRoutines)
#include "tst_commonroutines.moc"
