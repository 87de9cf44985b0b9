// The bill's datasets and service arrays, without a screen.

#include "BillData.h"
#include "BillLines.h"
#include "ClientDataSet.h"

#include <QTest>

// Checks BillData's static helpers without a screen or host: bill numbers taken from the host's
// answer, the parameter arrays of service calls, and the datasets filled for saving and printing.
class TestBillData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void billNumberFromAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        // A four-character answer is a sequence number and is placed after the date, so "0012"
        // becomes the date followed by 0012.
        QTest::newRow("sequence") << "0012"
                                  << "202401050012";
        // Answers of any other length pass unchanged, as this row and the five-character row show.
        QTest::newRow("whole number") << "202401050012"
                                      << "202401050012";
        QTest::newRow("five characters") << "00012"
                                         << "00012";
    }
    void billNumberFromAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QCOMPARE(BillData::billNumberFromAnswer(answer, QStringLiteral("20240105")), expected);
    }

    void serviceArrays()
    {
        const QVariantList n = BillData::newNumberParams(QStringLiteral("20240105")).toList();
        // Index 3 of the array is not checked here.
        QCOMPARE(n.size(), 5);
        QCOMPARE(n.at(0), QVariant(QStringLiteral("-1")));
        QCOMPARE(n.at(1), QVariant(QStringLiteral("20240105")));
        QCOMPARE(n.at(2), QVariant(QString()));
        QVERIFY(!n.at(4).isValid());
        // The save array carries the date, the packet and the time of saving at index 2; its last
        // two slots stay invalid.
        const QVariantList s =
                BillData::saveParams(QStringLiteral("20240105"), QByteArray("p"), "102030")
                        .toList();
        QCOMPARE(s.size(), 5);
        QCOMPARE(s.at(2), QVariant(QStringLiteral("102030")));
        QVERIFY(!s.at(3).isValid() && !s.at(4).isValid());
    }

    // Every line goes into the packet in order with the 38 fields; unset fields stay null
    // and the maker's name is cut to the field's 8 bytes.
    void entryPacket()
    {
        TTransferRecords lines;
        // Forty lines show that every line goes into the packet, in the order of the list, not
        // only the first few.
        for (int i = 0; i < 40; ++i) {
            TTransferRecord &r = lines.Add();
            r.f_spbm = QStringLiteral("G%1").arg(i);
            r.f_dnxh = i;
            r.f_dwbl = 12;
            r.f_bssl = 30;
            r.f_sl = 0.17;
            r.f_zdrmc = QStringLiteral("欧阳诸葛明");
        }
        ClientDataSet cds;
        BillData::FillEntryPass(cds, lines, QStringLiteral("202401050012"));
        const DataPacket p = cds.data();
        QCOMPARE(p.fields.size(), 38);
        QCOMPARE(p.fields.at(8).name, QStringLiteral("f_Dnxh"));
        QCOMPARE(p.records.size(), 40);
        cds.setRecNo(39);
        QCOMPARE(cds.fieldInt("f_Dnxh"), 39);
        QCOMPARE(cds.fieldText("f_djh"), QStringLiteral("202401050012"));
        // f_zysl takes the line's f_bssl, 30, not a value worked from f_dwbl.
        QCOMPARE(cds.fieldFloat("f_zysl"), 30.0);
        // The line holds the tax as a fraction, 0.17; the packet holds it as a percentage, 17.
        QCOMPARE(cds.fieldFloat("f_sl"), 17.0);
        QCOMPARE(cds.fieldText("f_zdrmc"), QStringLiteral("欧阳诸葛"));
        // Both location codes are filled by FillEntryPass itself; the test lines never set them.
        QCOMPARE(cds.fieldText("f_cwbm"), QStringLiteral("RQC"));
        QCOMPARE(cds.fieldText("f_mbcwbm"), QStringLiteral("RDA"));
        QVERIFY(cds.isNull("f_zydj"));
        QVERIFY(!cds.isNull("f_scrq")); // the empty text, not null
    }

    void printData()
    {
        TTransferRecords lines;
        ClientDataSet cds;
        BillData::EntryHeader h{QStringLiteral("202401050012"), QStringLiteral("001"),
                                QStringLiteral("张三"), QStringLiteral("20240105")};
        // With no lines, FillEntryPrint fills nothing and returns false.
        QVERIFY(!BillData::FillEntryPrint(cds, lines, h));
        TTransferRecord &r = lines.Add();
        r.f_djh = h.billNo;
        r.f_bssl = 4;
        QVERIFY(BillData::FillEntryPrint(cds, lines, h));
        cds.first();
        QCOMPARE(cds.fields().size(), 23);
        QCOMPARE(cds.fieldText("f_djh"), QStringLiteral("202401050012"));
        // The header's plain eight-digit date comes out with dashes for printing.
        QCOMPARE(cds.fieldText("f_zdrq"), QStringLiteral("2024-01-05"));
        QCOMPARE(cds.fieldText("f_qrrq"), QString());
        QVERIFY(!cds.isNull("f_qrrq"));
        // f_Dnxh was never set on the print line, so it stays null rather than zero.
        QVERIFY(cds.isNull("f_Dnxh"));
    }
};

QTEST_GUILESS_MAIN(TestBillData)
#include "tst_billdata.moc"
