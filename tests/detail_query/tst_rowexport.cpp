// The detail query's rows written as they are: CSV that keeps its columns whatever a name
// holds, a workbook of one data sheet read back from its XML, sheets past the row limit, and
// a cancelled export that leaves nothing behind.

#include "RecordSet.h"
#include "RowExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
using RowExport::Format;

/// Bill number, line, goods code, name, quantity: as the query answers them.
RecordSet *lines(QObject *parent, const QList<QStringList> &rows)
{
    // The set is parented to the caller's QObject, so each test's local owner deletes it when the
    // test returns and no caller deletes it directly.
    auto *set = new RecordSet(parent);
    // Bill number and goods code are String fields, so exports keep their leading zeros (such as
    // "0201"); the quantity's "0.00" format makes 2.5 export as "2.50" and puts formatCode="0.00"
    // in the workbook's styles.
    set->setFieldDefs({{"f_djh", FieldType::String, 12, "报损单号", 0, true, {}},
                       {"f_dnxh", FieldType::Integer, 0, "单内序号", 0, true, {}},
                       {"f_spbm", FieldType::String, 15, "商品编码", 0, true, {}},
                       {"f_spmc", FieldType::String, 30, "商品名称", 0, true, {}},
                       {"f_bssl", FieldType::Float, 0, "报损数量", 0, true, "0.00"}});
    DataPacket p;
    // The packet reuses the definitions just set, so its columns and the set's fields agree.
    p.fields = set->fieldDefs();
    for (const QStringList &r : rows)
        p.records.append({r.at(0), r.at(1).toInt(), r.at(2), r.at(3), r.at(4).toDouble()});
    set->open(std::move(p));
    return set;
}

// One export column per field, in field order, titled by the field's label, which is why the CSV
// heading reads the labels.
QList<RowExport::Column> allColumns(const RecordSet &set)
{
    QList<RowExport::Column> out;
    for (int i = 0; i < set.fields().size(); ++i)
        out.append({set.fields().at(i).label, i});
    return out;
}

/// A CSV file's records as RFC 4180 reads them, with ";" between fields.
QList<QStringList> readCsv(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    // The BOM is checked on the raw bytes; removing U+FEFF here keeps it out of the first heading
    // field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    // Inside quotes a doubled quote is one literal quote and a lone quote ends quoting; outside
    // quotes ";" ends a field, CRLF ends a record, and a lone CR or LF stays in the field. Trace:
    // "a;""b""\r\nc" yields the single field a;"b" CRLF c.
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u';') {
            record << field;
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            field.clear();
            records << record;
            record.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // A last record not closed by CRLF is dropped, so expecting three records also requires the
    // writer to end every record, the last included, with CRLF.
    return records;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives empty bytes, so the checks that follow fail instead of
    // the test crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString unzipped(const QString &xlsx, const QString &member)
{
    QProcess p;
    // unzip -p prints the member to standard output; the result is whatever reached it within 30
    // seconds, so an empty string when nothing did.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestRowExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void csvKeepsItsColumns_data()
    {
        QTest::addColumn<QString>("name");
        // Each name stresses the CSV quoting in one way: the separator, a quote, CRLF, a lone LF,
        // a lone CR, then all of them together.
        QTest::newRow("plain") << QStringLiteral("牙刷");
        QTest::newRow("separator") << QStringLiteral("可乐;雪碧");
        QTest::newRow("quote") << QStringLiteral("\"特价\"牙刷");
        QTest::newRow("line break") << QStringLiteral("第一行\r\n第二行");
        QTest::newRow("lone line feed") << QStringLiteral("上\n下");
        QTest::newRow("lone carriage return") << QStringLiteral("上\r下");
        QTest::newRow("all at once") << QStringLiteral("a;\"b\"\r\nc");
    }
    void csvKeepsItsColumns()
    {
        QFETCH(QString, name);
        QObject owner;
        RecordSet *set = lines(&owner, {{"20240615000", "1", "0201", name, "2.5"},
                                        {"20240615001", "2", "0202", "牙膏", "3"}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows.csv"));
        QString error;
        // The empty sixth argument means no progress callback is passed.
        QCOMPARE(RowExport::write(*set, allColumns(*set), Format::Csv, path, {}, {}, &error),
                 RowExport::Result::Written);
        const QByteArray bytes = fileBytes(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QStringList> records = readCsv(bytes);
        // The heading plus the two rows; a name that broke the quoting would change this count or
        // the fields below.
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0),
                 (QStringList{"报损单号", "单内序号", "商品编码", "商品名称", "报损数量"}));
        QCOMPARE(records.at(1), (QStringList{"20240615000", "1", "0201", name, "2.50"}));
        QCOMPARE(records.at(2), (QStringList{"20240615001", "2", "0202", "牙膏", "3.00"}));
    }

    void textAndHtmlHoldEveryRow_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QString>("name");
        // In text the tab inside "a\tb" comes out as a space, so the only tabs are the separators
        // and the columns stay aligned.
        QTest::newRow("text") << int(Format::Text) << "20240615000\t1\t0201\t"
                              << "a b\t";
        // HTML escapes the name's angle brackets inside its cell.
        QTest::newRow("html") << int(Format::Html) << "<td>20240615000</td>"
                              << "<td>a&lt;b&gt;</td>";
    }
    void textAndHtmlHoldEveryRow()
    {
        QFETCH(int, format);
        QFETCH(QString, bill);
        QFETCH(QString, name);
        QObject owner;
        RecordSet *set = lines(&owner, {{"20240615000", "1", "0201",
                                         format == int(Format::Text) ? "a\tb" : "a<b>", "2"}});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows"));
        QCOMPARE(RowExport::write(*set, allColumns(*set), Format(format), path, {}, {}, nullptr),
                 RowExport::Result::Written);
        const QString text = QString::fromUtf8(fileBytes(path));
        QVERIFY2(text.contains(bill), qPrintable(text));
        QVERIFY2(text.contains(name), qPrintable(text));
        // The quantity "2" appears as "2.00" through the field's format in both formats.
        QVERIFY(text.contains(QStringLiteral("2.00")));
    }

    // rows and a sheet's limit (the heading included) -> the sheets and the rows of each.
    void workbookIsOneDataSheet_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QList<int>>("sheetRows");
        // The limit counts the heading, so a limit of 5 leaves 4 data rows per sheet: 5 rows split
        // 4+1 and 10 rows split 4+4+2.
        QTest::newRow("Excel's limit") << 7 << RowExport::kSheetRows << QList<int>{7};
        QTest::newRow("exactly full") << 4 << qint64(5) << QList<int>{4};
        QTest::newRow("one past") << 5 << qint64(5) << QList<int>{4, 1};
        QTest::newRow("three sheets") << 10 << qint64(5) << QList<int>{4, 4, 2};
    }
    void workbookIsOneDataSheet()
    {
        QFETCH(int, rows);
        QFETCH(qint64, limit);
        QFETCH(QList<int>, sheetRows);
        // The workbook is read back through the external unzip tool.
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("unzip is not installed");
        QList<QStringList> data;
        for (int i = 0; i < rows; ++i)
            data.append({QStringLiteral("2024061500%1").arg(i), QString::number(i + 1),
                         QStringLiteral("0%1").arg(201 + i), QStringLiteral("商品%1").arg(i),
                         QString::number(i * 1.5)});
        QObject owner;
        RecordSet *set = lines(&owner, data);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows.xlsx"));
        QString error;
        QCOMPARE(
                RowExport::write(*set, allColumns(*set), Format::Xlsx, path, {}, {}, &error, limit),
                RowExport::Result::Written);
        // Only the workbook is left in the folder, with no temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"rows.xlsx"});
        const QString book = unzipped(path, QStringLiteral("xl/workbook.xml"));
        const QString styles = unzipped(path, QStringLiteral("xl/styles.xml"));
        // One sheet element per expected sheet, and at least one sheet carries the name "数据".
        QCOMPARE(book.count(QStringLiteral("<sheet ")), sheetRows.size());
        QVERIFY(book.contains(QStringLiteral("name=\"数据\"")));
        int first = 0;
        for (int s = 0; s < sheetRows.size(); ++s) {
            const QString sheet =
                    unzipped(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(s + 1));
            const int n = sheetRows.at(s);
            // The heading frozen, a filter over the heading and the rows.
            QVERIFY2(sheet.contains(QStringLiteral("ySplit=\"1\"")) &&
                             sheet.contains(QStringLiteral("state=\"frozen\"")),
                     qPrintable(sheet.left(800)));
            // The filter spans columns A to E over the heading and the n rows: n=4 gives A1:E5.
            QVERIFY(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:E%1\"/>").arg(n + 1)));
            QCOMPARE(sheet.count(QStringLiteral("<row ")), n + 1);
            // Bill numbers and codes are text, never numbers; quantities numbers.
            const QString bill = QStringLiteral("2024061500%1").arg(first);
            // The sheet's first bill is stored as inline text and never as a numeric value, and
            // the zero-led code stays text as well.
            QVERIFY2(sheet.contains(QStringLiteral("<t>") + bill + QStringLiteral("</t>")),
                     qPrintable(sheet.left(1500)));
            QVERIFY(!sheet.contains(QStringLiteral("<v>") + bill));
            QVERIFY(sheet.contains(QStringLiteral("<t>0%1</t>").arg(201 + first)));
            // The last row's quantity cell carries a style index and a plain number: in "three
            // sheets", sheet 2 has first=4 and n=4, so cell E5 holds (4+4-1)*1.5 = 10.5.
            QVERIFY(QRegularExpression(QStringLiteral("<c r=\"E%1\" s=\"\\d+\"><v>%2</v></c>")
                                               .arg(n + 1)
                                               .arg((first + n - 1) * 1.5))
                            .match(sheet)
                            .hasMatch());
            // Moves first on by this sheet's rows, so the next sheet's first bill is the following
            // row.
            first += n;
        }
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"0.00\"")));
    }

    void cancelLeavesNoFile_data()
    {
        QTest::addColumn<int>("format");
        // One row per format the module lists, named by its suffix.
        for (const RowExport::FormatInfo &i : RowExport::formats())
            QTest::newRow(qPrintable(i.suffix)) << int(i.format);
    }
    void cancelLeavesNoFile()
    {
        QFETCH(int, format);
        QList<QStringList> data;
        // Ten thousand rows so that the writer reports progress more than once before the cut.
        for (int i = 0; i < 10000; ++i)
            data.append({QStringLiteral("20240615%1").arg(i), "1", "0201", "牙刷", "1"});
        QObject owner;
        RecordSet *set = lines(&owner, data);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rows"));
        QList<qint64> seen;
        const auto result = RowExport::write(
                *set, allColumns(*set), Format(format), path, {},
                [&](qint64 done, qint64 total) {
                    seen << done;
                    // Returning false stops the export: this happens once 8000 rows are done, and
                    // at once if the total is ever reported as other than 10000.
                    return total == 10000 && done < 8000;
                },
                nullptr);
        QCOMPARE(result, RowExport::Result::Cancelled);
        // At least two reports, the last short of the full count, and no file left in the folder,
        // whether complete or partial.
        QVERIFY(seen.size() >= 2);
        QVERIFY(seen.last() < 10000);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRowExport)
#include "tst_rowexport.moc"
