// Printing for real: a bill of several pages goes through the print call to a CUPS queue
// that writes PDF, and the pages the queue took are read back.

#include "ClientDataSet.h"
#include "DefaultBillTemplate.h"
#include "ReportEngine.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "TestPrinter.h"

#include <QTest>

class TestReportPrint : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void billOfSeveralPagesReachesThePrinter();
};

void TestReportPrint::billOfSeveralPagesReachesThePrinter()
{
    if (!TestPrinter::available())
        QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
    using T = FieldType;
    ClientDataSet ds;
    ds.createDataSet({{"f_spbm", T::String, 20},
                      {"f_spmc", T::String, 60},
                      {"f_ggxh", T::String, 20},
                      {"f_jldw", T::String, 20},
                      {"f_bzjldw", T::String, 20},
                      {"f_dwbl", T::Float, 0},
                      {"f_bssl", T::Float, 0},
                      {"f_djh", T::String, 20},
                      {"f_zdrq", T::String, 12},
                      {"f_Dnxh", T::Integer, 0}});
    const int lines = 120;
    for (int i = 1; i <= lines; ++i) {
        ds.append();
        ds.setField("f_spbm", QStringLiteral("G%1").arg(i, 4, 10, QLatin1Char('0')));
        ds.setField("f_spmc", QStringLiteral("商品%1").arg(i));
        ds.setField("f_jldw", QStringLiteral("箱"));
        ds.setField("f_bzjldw", QStringLiteral("包"));
        ds.setField("f_dwbl", 12);
        ds.setField("f_bssl", i * 1.5);
        ds.setField("f_djh", "202405140007");
        ds.setField("f_zdrq", "2024-05-14");
        ds.setField("f_Dnxh", i);
        ds.post();
    }
    ds.first();
    TReportEngine engine;
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    engine.setDataset(QStringLiteral("Cdsprint"), &ds);
    QVERIFY2(engine.prepare(), qPrintable(engine.errorText()));
    const int pages = engine.pageCount();
    QVERIFY(pages > 1);

    TestPrinter printer;
    ScriptedPrompter prompter;
    QVERIFY2(printReport(engine, nullptr, true), qPrintable(prompter.texts().join('|')));
    QCOMPARE(prompter.count(), 0);
    const QString job = printer.printed();
    QVERIFY2(!job.isEmpty(), qPrintable(printer.printouts().join('|')));
    QCOMPARE(TestPrinter::pageCount(job), pages);
    QCOMPARE(TestPrinter::pageCount(printer.printouts().first()), pages);
    const QString text = TestPrinter::text(job);
    for (const QString &expected :
         {QStringLiteral("商品1"), QStringLiteral("G0120"), QStringLiteral("商品120")})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    // The last page holds the last line, the first one the first.
    QVERIFY(TestPrinter::text(job, {QStringLiteral("-f"), QString::number(pages)})
                    .contains(QStringLiteral("G0120")));
    QVERIFY(TestPrinter::text(job, {QStringLiteral("-l"), QStringLiteral("1")})
                    .contains(QStringLiteral("G0001")));
}

QTEST_MAIN(TestReportPrint)
#include "tst_reportprint.moc"
