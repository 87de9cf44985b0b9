// Writes the seeds of the readers whose inputs the module itself makes: packets of both
// layouts from the fixture and from the encoder, the default bill template, and a prepared
// report of it. Run once when a format changes: fuzz_seeds <corpus folder>.

#include "ClientDataSet.h"
#include "DataPacket.h"
#include "DefaultBillTemplate.h"
#include "ReportEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>

#include <cstdio>

namespace {
// Set once from the first argument; put writes each seed to root/target/name, one folder per fuzz
// target.
QString root;
void put(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = root + u'/' + QString::fromLatin1(target);
    QDir().mkpath(dir);
    QFile f(dir + u'/' + QString::fromLatin1(name));
    // A file that cannot be written is reported and skipped; the other seeds are still written and
    // the exit code stays 0.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exactly two arguments are needed, the corpus folder and the packet fixture; anything else
    // exits with 2.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR PACKET_FIXTURE\n");
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);

    QFile fixture(QString::fromLocal8Bit(argv[2]));
    // A fixture that cannot be opened is skipped without a message.
    if (fixture.open(QIODevice::ReadOnly))
        put("fuzz_packet", "fixture-v1", fixture.readAll());
    DataPacket p;
    // One field of each of six types, so the encoder writes every column kind these names cover.
    p.fields = {{QStringLiteral("f_spbm"), FieldType::String, 20},
                {QStringLiteral("f_sl"), FieldType::Integer, 0},
                {QStringLiteral("f_je"), FieldType::Float, 0},
                {QStringLiteral("f_qr"), FieldType::Boolean, 0},
                {QStringLiteral("f_xh"), FieldType::LargeInt, 0},
                {QStringLiteral("f_rq"), FieldType::DateTime, 0}};
    // Nulls sit at different places in each record, a string repeats ("0001") and one is not
    // ASCII, so the seed holds the cases a column layout treats apart.
    p.records = {{QStringLiteral("0001"), 5, 1.5, true, qint64(1),
                  QDateTime(QDate(2024, 6, 15), QTime(8, 30))},
                 {QStringLiteral("苹果"), QVariant(), -0.25, false, qint64(-2), QVariant()},
                 {QStringLiteral("0001"), 7, QVariant(), QVariant(), QVariant(),
                  QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))}};
    put("fuzz_packet", "columns", p.encode());
    // A packet with no fields and no records.
    put("fuzz_packet", "empty", DataPacket().encode());

    // Compact: the corpus stays small and within the targets' input length.
    const auto compact = [](const QByteArray &json) {
        return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
    };
    // The same template bytes seed fuzz_template and, once prepared, fuzz_prepared.
    const QByteArray bill = DefaultBillTemplate();
    put("fuzz_template", "default-bill", compact(bill));

    TReportEngine engine;
    // The result of loadFromBytes is not checked; a failure shows up as prepare failing below.
    engine.loadFromBytes(bill);
    // The print dataset's fields, as the bill screens fill them.
    QList<FieldDef> print;
    // 17 string fields, then 3 integer and 3 float ones.
    for (const char *name :
         {"f_spbm", "f_sphh", "f_spmc", "f_sptm", "f_spcd", "f_ggxh", "f_bzjldw", "f_djh", "f_zdrq",
          "f_zdrbm", "f_zdrmc", "f_jldw", "f_cwbm", "f_qrrq", "f_qrrbm", "f_qrrmc", "f_mbcwbm"})
        print.append({QString::fromLatin1(name), FieldType::String, 20});
    for (const char *name : {"f_Dnxh", "f_jldwlx", "f_ddnxh"})
        print.append({QString::fromLatin1(name), FieldType::Integer, 0});
    for (const char *name : {"f_dwbl", "f_sl", "f_bssl"})
        print.append({QString::fromLatin1(name), FieldType::Float, 0});
    ClientDataSet ds(print);
    // Two records, G1 and G2, with f_bssl 1.5 and 3.0; only four fields are set, the rest stay
    // unset.
    for (int i = 1; i <= 2; ++i) {
        ds.append();
        ds.setField(QStringLiteral("f_spbm"), QStringLiteral("G%1").arg(i));
        ds.setField(QStringLiteral("f_spmc"), QStringLiteral("商品%1").arg(i));
        ds.setField(QStringLiteral("f_bssl"), i * 1.5);
        ds.setField(QStringLiteral("f_djh"), QStringLiteral("202405140007"));
        ds.post();
    }
    // The cursor goes back to the first record before the dataset is bound; ds stays alive until
    // main returns, after prepare has run.
    ds.first();
    engine.setDataset(QStringLiteral("cdsPrint"), &ds);
    // A failed prepare only prints its reason; the exit code stays 0.
    if (engine.prepare())
        put("fuzz_prepared", "default-bill", compact(engine.preparedJson()));
    else
        std::fprintf(stderr, "prepare: %s\n", qPrintable(engine.errorText()));
    return 0;
}
