/*
 * Keeps and shows a history of versions for each bill in thbsd_history. Before a service changes a
 * bill, record appends a row numbered one past that bill's highest. The row holds a JSON snapshot
 * of the bill as then stored, or an empty text for a bill not yet stored; snapshotExpr builds that
 * snapshot in SQL from the month's header and line tables. describe reads the rows in order and
 * pairs each snapshot with the next one, pairing the last with the bill's current state. Each pair
 * becomes Chinese text naming added, removed and re-counted lines, the status and two amount
 * totals.
 */
#include "BillHistory.h"

#include "HostDb.h"
#include "HostSchema.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <iterator>

namespace {

// Order matters: snapshotExpr writes values in this order and parse maps them back by index,
// stopping at the shorter of list and array, so a column added at the end leaves older snapshots
// readable.
const char *const kHeader[] = {"f_djh",   "f_zdrq",  "f_zdrbm", "f_zdrmc", "f_qrrq",
                               "f_qrrbm", "f_qrrmc", "f_zt",    "f_bssj",  "f_qrsj"};
const char *const kLines[] = {"f_dnxh",   "f_spbm",   "f_sphh", "f_sptm",  "f_spcd", "f_ggxh",
                              "f_bzjldw", "f_jldwlx", "f_jldw", "f_dwbl",  "f_bssl", "f_sl",
                              "f_ycwbm",  "f_mbcwbm", "f_yybm", "f_yyzjf", "f_yynl", "f_scrq",
                              "f_ywxh",   "f_lsdj",   "f_lsje", "f_zydj",  "f_zyje"};
constexpr int kHeaderWidth = int(std::size(kHeader));

// Prefixes each name with the table alias, e.g. "cb." and f_spbm give cb.f_spbm.
QStringList columnList(const char *prefix, const auto &names)
{
    QStringList out;
    for (const char *n : names)
        out << QLatin1String(prefix) + QLatin1String(n);
    return out;
}

/// The bill's header and lines as a JSON text [[header...],[[line...],...]] in the columns'
/// order of kHeader and kLines, from the header table as zb: one statement, however many
/// lines, and nothing carried to the host.
QString snapshotExpr(const HostDb &db, const QString &month)
{
    // The correlated subquery ties the lines to the outer zb row and aggregates them in f_dnxh
    // order.
    const QString lines = QStringLiteral("(select %1 from %2 cb where cb.f_djh=zb.f_djh)")
                                  .arg(db.jsonArrayAgg(db.jsonArray(columnList("cb.", kLines)),
                                                       QStringLiteral("cb.f_dnxh")),
                                       HostSchema::lineTable(month));
    return QStringLiteral("cast(%1 as text)")
            .arg(db.jsonArray({db.jsonArray(columnList("zb.", kHeader)), lines}));
}

/// One version of a bill as a snapshot holds it.
struct Version
{
    bool exists = false;
    QJsonObject header;
    QList<QJsonObject> lines;
};

// An empty or malformed text, or any array not of exactly two elements, gives exists false; this
// is how the empty before-state of a first save is read.
Version parse(const QString &json)
{
    Version v;
    const QJsonArray bill = QJsonDocument::fromJson(json.toUtf8()).array();
    if (bill.size() != 2)
        return v;
    v.exists = true;
    const QJsonArray header = bill.at(0).toArray();
    for (qsizetype i = 0; i < kHeaderWidth && i < header.size(); ++i)
        v.header.insert(QLatin1String(kHeader[i]), header.at(i));
    for (const QJsonValue &row : bill.at(1).toArray()) {
        const QJsonArray values = row.toArray();
        QJsonObject line;
        for (qsizetype i = 0; i < qsizetype(std::size(kLines)) && i < values.size(); ++i)
            line.insert(QLatin1String(kLines[i]), values.at(i));
        v.lines.append(line);
    }
    return v;
}

// Fifteen significant digits hide floating-point noise, so 2 and 2.0000000000000004 both print as
// 2 and are not reported as a change; a missing value prints as "-".
QString number(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined() ? QStringLiteral("-")
                                         : QString::number(v.toDouble(), 'g', 15);
}

QString lineText(const QJsonObject &l)
{
    return QStringLiteral("%1 数量 %2")
            .arg(l.value(QLatin1String("f_spbm")).toString(),
                 number(l.value(QLatin1String("f_bssl"))));
}

/// A line's place across versions: its business line number and goods (a re-save renumbers
/// the stored order, not those).
QMap<QString, QJsonObject> byKey(const QList<QJsonObject> &lines)
{
    // Duplicate keys get '+' appended until unique, e.g. two lines with business number 3 and
    // goods G become "3|G" and "3|G+", so such lines are paired across versions by their order in
    // the list.
    QMap<QString, QJsonObject> out;
    for (const QJsonObject &l : lines) {
        QString key = QStringLiteral("%1|%2").arg(number(l.value(QLatin1String("f_ywxh"))),
                                                  l.value(QLatin1String("f_spbm")).toString());
        while (out.contains(key))
            key += u'+';
        out.insert(key, l);
    }
    return out;
}

/// A sum of one value column, "-" when no line has it.
QString total(const Version &v, const char *column)
{
    // Only numeric values count; lines whose column is null or absent are skipped.
    double sum = 0;
    bool any = false;
    for (const QJsonObject &l : v.lines) {
        const QJsonValue x = l.value(QLatin1String(column));
        if (x.isDouble()) {
            sum += x.toDouble();
            any = true;
        }
    }
    return any ? QString::number(sum, 'f', 2) : QStringLiteral("-");
}

QStringList lineChanges(const Version &before, const Version &after)
{
    const QMap<QString, QJsonObject> old = byKey(before.lines);
    const QMap<QString, QJsonObject> now = byKey(after.lines);
    QStringList added, removed, changed;
    // Lines are matched by key alone; a line present in both versions is reported only when its
    // f_bssl text differs, and changes to its other columns are not listed.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        const auto was = old.constFind(it.key());
        if (was == old.cend()) {
            added << lineText(*it);
            continue;
        }
        const QString a = number(was->value(QLatin1String("f_bssl")));
        const QString b = number(it->value(QLatin1String("f_bssl")));
        if (a != b)
            changed << QStringLiteral("%1 数量 %2 → %3")
                               .arg(it->value(QLatin1String("f_spbm")).toString(), a, b);
    }
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        if (!now.contains(it.key()))
            removed << lineText(*it);
    }
    QStringList out;
    if (!added.isEmpty())
        out << QStringLiteral("  新增 %1 行: %2")
                        .arg(added.size())
                        .arg(added.join(QStringLiteral("; ")));
    if (!removed.isEmpty())
        out << QStringLiteral("  删除 %1 行: %2")
                        .arg(removed.size())
                        .arg(removed.join(QStringLiteral("; ")));
    for (const QString &c : std::as_const(changed))
        out << QStringLiteral("  ") + c;
    return out;
}

QStringList changes(const Version &before, const Version &after)
{
    QStringList out = lineChanges(before, after);
    const auto status = [](const Version &v) {
        return v.header.value(QLatin1String("f_zt")).toString() == u"1" ? QStringLiteral("已确认")
                                                                        : QStringLiteral("未确认");
    };
    // The status is compared only when a previous version exists; the text "1" in f_zt counts as
    // confirmed and anything else as unconfirmed.
    if (before.exists && status(before) != status(after))
        out << QStringLiteral("  状态 %1 → %2").arg(status(before), status(after));
    for (const auto &[column, name] :
         {std::pair{"f_lsje", "零售金额"}, std::pair{"f_zyje", "成本金额"}}) {
        // Without a previous version the old total is "-", so a first save lists each total as "-
        // → amount" unless the new version has no such values either.
        const QString a = before.exists ? total(before, column) : QStringLiteral("-");
        const QString b = total(after, column);
        if (a != b)
            out << QStringLiteral("  %1合计 %2 → %3").arg(QString::fromUtf8(name), a, b);
    }
    // A placeholder line keeps each version's block non-empty in the output.
    if (out.isEmpty())
        out << QStringLiteral("  没有变化");
    return out;
}

// A stamp in yyyyMMddHHmmss form is shown with separators; any other text is shown unchanged.
QString when(const QString &stamp)
{
    const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : stamp;
}

} // namespace

namespace BillHistory {

// With no header row the scalar is invalid and *json becomes empty, which parse reads as no bill;
// the call still succeeds.
bool snapshot(HostDb &db, const QString &month, const QString &billNo, QString *json,
              QString *error)
{
    QVariant v;
    if (!db.scalar(QStringLiteral("select %1 from %2 zb where zb.f_djh=?")
                           .arg(snapshotExpr(db, month), HostSchema::headerTable(month)),
                   {billNo}, &v, error))
        return false;
    *json = v.isValid() ? v.toString() : QString();
    return true;
}

bool record(HostDb &db, const Entry &e, QString *error)
{
    // The bill's lock, held by every service that changes it, numbers its versions.
    QVariantList params{e.billNo, e.service, e.operatorCode, e.time, e.month};
    // A bill not yet stored gets the empty text as its before-state; a stored one gets its
    // snapshot, or the empty text through coalesce when no header row matches.
    QString before = QStringLiteral("''");
    if (e.stored) {
        before = QStringLiteral("coalesce((select %1 from %2 zb where zb.f_djh=?),'')")
                         .arg(snapshotExpr(db, e.month), HostSchema::headerTable(e.month));
        params << e.billNo;
    }
    // Parameters follow the placeholders: the five select values, then the optional snapshot's
    // bill number, then the bill number for max(f_xh).
    params << e.billNo;
    // coalesce makes a bill's first entry number 1; after versions 1 to 3 the next is 4.
    return db.query(QStringLiteral("insert into thbsd_history (f_djh,f_xh,f_fw,f_czybm,f_sj,f_ny,"
                                   "f_qnr) select ?,coalesce(max(f_xh),0)+1,?,?,?,?,%1 from"
                                   " thbsd_history where f_djh=?")
                            .arg(before),
                    params, nullptr, error);
}

bool describe(HostDb &db, const QString &billNo, QString *text, bool *found, QString *error)
{
    text->clear();
    QList<QVariantList> rows;
    if (!db.query(QStringLiteral("select h.f_xh,h.f_fw,h.f_czybm,coalesce(z.f_zymc,''),h.f_sj,"
                                 "h.f_ny,h.f_qnr from thbsd_history h left join tbzyda z on"
                                 " z.f_zybm=h.f_czybm where h.f_djh=? order by h.f_xh"),
                  {billNo}, &rows, error))
        return false;
    *found = !rows.isEmpty();
    if (rows.isEmpty())
        return true;
    QString current;
    // The current state is read in the month of the latest history row.
    if (!snapshot(db, rows.last().value(5).toString(), billNo, &current, error))
        return false;
    QStringList out{QStringLiteral("单据 %1 的历史 (%2 个版本)").arg(billNo).arg(rows.size())};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList &r = rows.at(i);
        const Version before = parse(r.value(6).toString());
        // The last history row is compared with the bill as it stands now.
        const Version after =
                parse(i + 1 < rows.size() ? rows.at(i + 1).value(6).toString() : current);
        const int service = r.value(1).toInt();
        // Service 34 is labelled as confirming; every other service is a save or a re-save,
        // depending on whether a stored version came before.
        const QString what = service == 34   ? QStringLiteral("确认")
                             : before.exists ? QStringLiteral("重新保存")
                                             : QStringLiteral("保存");
        out << QStringLiteral("第 %1 版  %2  操作员 %3 %4  服务 %5 %6")
                        .arg(r.value(0).toString(), when(r.value(4).toString()),
                             r.value(2).toString(), r.value(3).toString())
                        .arg(service)
                        .arg(what);
        out << changes(before, after);
    }
    *text = out.join(u'\n') + u'\n';
    return true;
}

} // namespace BillHistory
