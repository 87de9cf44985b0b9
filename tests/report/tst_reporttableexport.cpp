// The data rows of a prepared report written as text, CSV, HTML and an Excel workbook.

#include "ClientDataSet.h"
#include "ReportEngine.h"
#include "ReportTableExport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
ReportItem text(double x, double w, const QString &t)
{
    ReportItem i;
    i.rect = QRectF(x, 0, w, 6);
    i.text = t;
    return i;
}

/// A two-column list over dataset "rows"; the columns are given right to left on purpose.
ReportTemplate listReport()
{
    ReportTemplate t;
    t.name = QStringLiteral("明细");
    ReportBand header;
    header.type = ReportBandType::ColumnHeader;
    header.height = 6;
    header.items = {text(40, 30, QStringLiteral("数量")), text(0, 40, QStringLiteral("名称"))};
    ReportBand data;
    data.type = ReportBandType::MasterData;
    data.dataset = QStringLiteral("rows");
    data.height = 6;
    data.items = {text(40, 30, QStringLiteral("[rows.\"qty\"]")),
                  text(0, 40, QStringLiteral("[rows.\"name\"]"))};
    t.bands = {header, data};
    return t;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestReportTableExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesEveryFormat()
    {
        ClientDataSet rows({{QStringLiteral("name"), FieldType::String, 40},
                            {QStringLiteral("qty"), FieldType::String, 10}});
        const QList<QStringList> data{{QStringLiteral("可乐"), QStringLiteral("3")},
                                      {QStringLiteral("a;b \"c\""), QStringLiteral("0012")},
                                      {QStringLiteral("上\r下"), QStringLiteral("1")}};
        for (const QStringList &r : data) {
            rows.append();
            rows.setField(QStringLiteral("name"), r.at(0));
            rows.setField(QStringLiteral("qty"), r.at(1));
            rows.post();
        }
        TReportEngine engine;
        engine.loadTemplate(listReport());
        engine.setDataset(QStringLiteral("rows"), &rows);
        QVERIFY(engine.prepare());

        const QList<QStringList> table = ReportTableExport::table(engine);
        QCOMPARE(table.size(), 4);
        QCOMPARE(table.at(0), (QStringList{QStringLiteral("名称"), QStringLiteral("数量")}));
        QCOMPARE(table.at(1), data.at(0));

        QTemporaryDir dir;
        QString error;
        for (const char *name : {"out.csv", "out.txt", "out.html", "out.xlsx"})
            QVERIFY2(ReportTableExport::write(dir.filePath(QString::fromLatin1(name)), table,
                                              QStringLiteral("明细"), &error),
                     qPrintable(error));
        const QByteArray csvBytes = readAll(dir.filePath("out.csv"));
        QVERIFY(csvBytes.startsWith("\xEF\xBB\xBF")); // marked UTF-8 for spreadsheets
        const QString csv = QString::fromUtf8(csvBytes);
        QVERIFY(csv.contains(QStringLiteral("名称;数量\r\n可乐;3\r\n\"a;b \"\"c\"\"\";0012\r\n")));
        // A lone carriage return is a line break to a reader: quoted, as RFC 4180 says.
        QVERIFY2(csv.contains(QStringLiteral("\"上\r下\";1\r\n")), qPrintable(csv));
        QVERIFY(QString::fromUtf8(readAll(dir.filePath("out.txt")))
                        .contains(QStringLiteral("可乐\t3")));
        const QString html = QString::fromUtf8(readAll(dir.filePath("out.html")));
        QVERIFY(html.contains(QStringLiteral("<th>名称</th>")));
        QVERIFY(html.contains(QStringLiteral("<td>a;b &quot;c&quot;</td>")));
        QVERIFY(readAll(dir.filePath("out.xlsx")).startsWith("PK")); // a zip container

        QVERIFY(!ReportTableExport::write(dir.filePath("out.doc"), table, QString(), &error));
        QVERIFY(error.contains(QStringLiteral("doc")));
    }
};

QTEST_MAIN(TestReportTableExport)
#include "tst_reporttableexport.moc"
