#pragma once
// What the load benches share: a service call, goods to put on bills, and the packets of a
// save and a confirmation as a screen sends them.

#include "DataPacket.h"
#include "HostCoordinator.h"
#include "HostDb.h"

#include <QDate>
#include <QStringList>
#include <functional>

namespace LoadBench {

/// Calls a service; its messages, joined by "|", in *messages.
inline bool call(HostCoordinator *c, int service, const QVariantList &params, QVariant *answer,
                 QString *messages)
{
    QVariantList args{service, QVariant(params), QVariant()};
    const bool ok = c->invoke(DispId::CallService, args).toBool();
    *answer = args.at(1);
    QStringList texts;
    for (const QVariant &m : args.at(2).toList())
        texts << m.toString();
    *messages = texts.join(u'|');
    return ok;
}

/// The first n goods codes in stock at RQC.
inline QStringList goodsCodes(HostDb &db, int n)
{
    QList<QVariantList> rows;
    QString error;
    db.query(QStringLiteral("select f_spbm from tbcwsp where f_cwbm='RQC' and f_ID=''"
                            " order by f_spbm limit ?"),
             {n}, &rows, &error);
    QStringList codes;
    for (const QVariantList &r : std::as_const(rows))
        codes << r.value(0).toString();
    return codes;
}

/// A new bill of the given lines, each made by line(index) as goods code and quantity.
inline DataPacket billPacket(const QString &number, const QString &maker, int lines,
                             const std::function<std::pair<QString, double>(int)> &line)
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_spbm"), FieldType::String, 20},
                {QStringLiteral("f_zysl"), FieldType::Float, 0},
                {QStringLiteral("f_zdrbm"), FieldType::String, 8},
                {QStringLiteral("f_zdrmc"), FieldType::String, 8},
                {QStringLiteral("f_zyyybm"), FieldType::String, 20}};
    for (int l = 0; l < lines; ++l) {
        const auto [code, qty] = line(l);
        p.records.append({number, code, qty, maker, QStringLiteral("压测"), QStringLiteral("01")});
    }
    return p;
}

/// A bill as the entry screen sends it, every column it keeps filled and differing from line
/// to line as a real bill's goods do (article number, barcode, origin, size and model,
/// units, tax rate, reason, production date); the source and target locations alike.
inline DataPacket wideBillPacket(const QString &number, const QString &maker, int lines,
                                 const std::function<std::pair<QString, double>(int)> &line)
{
    static const char *const reasons[][3] = {{"01", "PS", "破损"},
                                             {"02", "GQ", "过期"},
                                             {"03", "BZ", "包装破损"},
                                             {"04", "BM", "变质"}};
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_spbm"), FieldType::String, 20},
                {QStringLiteral("f_sphh"), FieldType::String, 20},
                {QStringLiteral("f_sptm"), FieldType::String, 20},
                {QStringLiteral("f_spcd"), FieldType::String, 12},
                {QStringLiteral("f_ggxh"), FieldType::String, 20},
                {QStringLiteral("f_bzjldw"), FieldType::String, 20},
                {QStringLiteral("f_zysl"), FieldType::Float, 0},
                {QStringLiteral("f_dwbl"), FieldType::Float, 0},
                {QStringLiteral("f_sl"), FieldType::Float, 0},
                {QStringLiteral("f_jldwlx"), FieldType::Integer, 0},
                {QStringLiteral("f_jldw"), FieldType::String, 20},
                {QStringLiteral("f_cwbm"), FieldType::String, 10},
                {QStringLiteral("f_mbcwbm"), FieldType::String, 10},
                {QStringLiteral("f_zyyybm"), FieldType::String, 20},
                {QStringLiteral("f_yyzjf"), FieldType::String, 20},
                {QStringLiteral("f_yynl"), FieldType::String, 30},
                {QStringLiteral("f_scrq"), FieldType::String, 8},
                {QStringLiteral("f_zdrbm"), FieldType::String, 8},
                {QStringLiteral("f_zdrmc"), FieldType::String, 8}};
    for (int l = 0; l < lines; ++l) {
        const auto [code, qty] = line(l);
        const int n = int(qHash(code) % 100000);
        const auto *reason = reasons[l % 4];
        p.records.append({number,
                          code,
                          QStringLiteral("HH%1").arg(n, 5, 10, QLatin1Char('0')),
                          QStringLiteral("69%1").arg(qint64(n) * 7919 % 100000000000LL, 11, 10,
                                                     QLatin1Char('0')),
                          QStringLiteral("产地%1").arg(n % 40),
                          QStringLiteral("%1ml*%2").arg(250 * (1 + n % 4)).arg(1 + n % 24),
                          QStringLiteral("瓶"),
                          qty,
                          double(1 + n % 24),
                          n % 2 ? 13.0 : 17.0,
                          n % 2,
                          QStringLiteral("箱"),
                          QStringLiteral("RQC"),
                          QStringLiteral("RDA"),
                          QString::fromUtf8(reason[0]),
                          QString::fromUtf8(reason[1]),
                          QString::fromUtf8(reason[2]),
                          QDate(2023, 1, 1).addDays(n % 365).toString(QStringLiteral("yyyyMMdd")),
                          maker,
                          QStringLiteral("压测")});
    }
    return p;
}

/// What the confirmation screen sends for a bill confirmed by confirmer.
inline DataPacket confirmPacket(const QString &number, const QString &confirmer)
{
    DataPacket p;
    p.fields = {{QStringLiteral("f_djh"), FieldType::String, 12},
                {QStringLiteral("f_qrrbm"), FieldType::String, 8},
                {QStringLiteral("f_qrrmc"), FieldType::String, 8}};
    p.records.append({number, confirmer, QStringLiteral("压测")});
    return p;
}

} // namespace LoadBench
