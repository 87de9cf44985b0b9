#pragma once
// What the load benches share: a service call, goods to put on bills, and the packets of a
// save and a confirmation as a screen sends them.

#include "DataPacket.h"
#include "HostCoordinator.h"
#include "HostDb.h"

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
