/*
 * Builds the host's SQLite schema from DDL templates written with short column-type placeholders
 * that expand() turns into real types. createSchema() makes the master tables, then the
 * append-only triggers on the bill history table, then adds missing value columns to any month
 * line tables already present. Month tables come from one template whose tb000000 prefix is
 * replaced by tbYYYYMM, and the same adding of value columns follows. textWidth() reads text
 * widths straight from the unexpanded templates, and the name helpers build the per-month table
 * names the other functions query.
 */
#include "HostSchema.h"

#include "SqliteExec.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <sqlite3.h>

namespace {

// Column types are written short and expanded by expand(): $T<n> is a text column of n
// characters, NOCASE so that equality, joins and prefix LIKE behave as on the original
// case-insensitive databases and can use the (equally NOCASE) indexes; $F a real, $I an
// integer, both 0 by default; $N a real that is null until it is set.
const char *const kSchema = R"SQL(
-- Goods master: a classification tree (f_jb level from 1, f_mj 1 for goods, 0 for a node
-- whose code prefixes the codes below it) with every TGoodsInfo column.
create table if not exists tbspda (
  f_spbm $T20 primary key, f_sphh $T20, f_spmc $T60, f_phhs $I, f_zmqy $I, f_spcd $T12,
  f_ggxh $T20, f_sl $F, f_xxsl $F, f_jldw $T20, f_sccsbm $T12, f_bzq $I, f_xsdj $F, f_hyj $F,
  f_zhjj $F, f_zdsj $F, f_zgsj $F, f_zgkc $F, f_zdkc $F, f_jdrq $T8, f_xskz $I, f_jb $I, f_mj $I,
  f_spfl $T20);
create index if not exists ix_spda_sphh on tbspda(f_sphh);
create index if not exists ix_spda_jb_spbm on tbspda(f_jb, f_spbm);
-- Name lookups list goods in name order: read in that order, the first thousand names that
-- hold the typed text end the scan, and nothing is sorted.
create index if not exists ix_spda_spmc on tbspda(f_spmc);
-- Barcodes and packs; f_ggxh is the pack's size or model, read through "a.*".
create table if not exists tbsptm (
  f_spbm $T20, f_sptm $T20, f_zmbm $T12, f_dwbl float not null default 1, f_jldw $T20,
  f_xh $I, f_zjdw $I, f_ggxh $T20);
-- No index leads with the pack flag f_zjdw: it splits the table in two big halves, and an
-- equality on it would draw the planner away from the barcode index when statistics are
-- missing. A goods item's packs by flag are read through the code.
create index if not exists ix_sptm_spbm on tbsptm(f_spbm, f_zjdw);
create index if not exists ix_sptm_sptm on tbsptm(f_sptm);
create table if not exists tbzmda (
  f_spbm $T20, f_zmbm $T12, f_zmmc $T30, f_ggxh $T20, primary key (f_spbm, f_zmbm));
create table if not exists tbcsda (f_csbm $T12 primary key, f_csmc $T60);
create table if not exists tbSysMsg (f_Csmc $T20 primary key, f_Csz $T100, f_Csms $T60);
create table if not exists tbYyda (f_yybm $T12 primary key, f_zjf $T20, f_yymc $T60);
create index if not exists ix_yyda_zjf on tbYyda(f_zjf);
create table if not exists tbkbsp (f_spbm $T20, f_zspbm $T20, f_sl $F);
create index if not exists ix_kbsp_spbm on tbkbsp(f_spbm);
-- Business control per department (f_bmlx 1) or department class (0).
create table if not exists tblsdkz (
  f_bmlx $I, f_bmbm $T12, f_spbm $T20, f_jyztbm $T4, primary key (f_spbm, f_bmlx, f_bmbm));
create table if not exists tbspjyztda (
  f_jyztbm $T4 primary key, f_jyztmc $T20, f_yxxs $I, f_yxxsth $I, f_yxjh $I, f_yxjhth $I,
  f_yxps $I, f_yxzp $I, f_yxdp $I, f_yxsfdp $I, f_yxzl $I, f_zykz $I, f_thtj $I);
create table if not exists tbdjbmfldz (
  f_dzbm $T12, f_bmflbm $T12, primary key (f_dzbm, f_bmflbm));
create table if not exists tbbmda (f_bmbm $T12 primary key, f_bmmc $T60, f_jb $I);
create index if not exists ix_bmda_jb on tbbmda(f_jb);
-- Stock per storage location. f_sphh and f_spmc are compared by the lookups' extra
-- conditions: without them SQLite would bind those names to the outer goods row.
create table if not exists tbcwsp (
  f_cwbm $T10, f_ID $T20, f_spbm $T20, f_sphh $T20, f_spmc $T60, f_sl $F);
create unique index if not exists ix_cwsp_key on tbcwsp(f_cwbm, f_ID, f_spbm);
-- Covering: the lookups' IN lists read f_spbm of every row at RQC from the index alone.
create index if not exists ix_cwsp_sphh on tbcwsp(f_cwbm, f_ID, f_sphh, f_spbm);
create index if not exists ix_cwsp_spmc on tbcwsp(f_cwbm, f_ID, f_spmc, f_spbm);
-- Operators (f_kl: the password's Argon2id hash string, empty before the first sign-on),
-- their rights, report templates (f_reportinfo: the definition as hex text).
create table if not exists tbzyda (f_zybm $T8 primary key, f_zymc $T20, f_kl $T128);
create table if not exists tbzyqx (f_zybm $T8, f_qxbm $T10, primary key (f_zybm, f_qxbm));
-- With sign-on=server (PostgreSQL) the server checks the password of the database role
-- each operator is mapped to here; the host keeps no password then.
create table if not exists tbzyjs (f_zybm $T8 primary key, f_js $T63);
create table if not exists tbreport (
  f_bbmc $T60, f_xh $I, f_reportname $T60, f_reportinfo text not null default '',
  primary key (f_bbmc, f_reportname));
-- Every save, re-save and confirmation of a bill, numbered per bill (f_xh from 1): the
-- service, the operator logged in at the host, the time (yyyymmddhhmmss), the month whose
-- tables hold the bill, and the bill as it was before (JSON; empty for a new bill). Rows are
-- only ever added: the engines' triggers refuse changing or deleting one.
create table if not exists thbsd_history (
  f_djh $T12, f_xh $I, f_fw $I, f_czybm text not null default '', f_sj $T14, f_ny $T6,
  f_qnr text not null default '', primary key (f_djh, f_xh));
)SQL";

// These triggers abort every update and delete on thbsd_history, so its rows can only be inserted.
// They hold no placeholders and skip expand(), and they run after kSchema has created the table.
const char *const kHistoryTriggers = R"SQL(
create trigger if not exists tr_thbsd_history_update before update on thbsd_history
begin select raise(abort, 'thbsd_history rows are never changed'); end;
create trigger if not exists tr_thbsd_history_delete before delete on thbsd_history
begin select raise(abort, 'thbsd_history rows are never deleted'); end;
)SQL";

// Each occurrence of tb000000, index names included, is replaced by tbYYYYMM in
// createMonthTables().
const char *const kMonth = R"SQL(
create table if not exists tb000000_ckslyhj (
  f_ckbm $T12, f_spbm $T20, f_qcsl $F, f_jhsl $F, f_yrsl $F, f_brsl $F, f_sysl $F, f_pssl $F,
  f_xssl $F, f_ycsl $F, f_bcsl $F, f_shsl $F, f_phsl $F, primary key (f_spbm, f_ckbm));
-- Bill header. The detail query takes f_zt, the maker and confirmer columns and the dates
-- from here, so the line table must not repeat any of them.
create table if not exists tb000000_thbsdzb (
  f_djh $T12 primary key, f_zdrq $T8, f_zdrbm $T8, f_zdrmc $T8, f_qrrq $T8, f_qrrbm $T8,
  f_qrrmc $T8, f_zt varchar(1) collate nocase not null default '0', f_bssj $T6, f_qrsj $T6);
create index if not exists ix_tb000000_thbsdzb_zdrq on tb000000_thbsdzb(f_zdrq);
create index if not exists ix_tb000000_thbsdzb_zt on tb000000_thbsdzb(f_zt, f_djh);
-- Bill lines: no goods name and no reason name either (they come from tbspda and tbyyda);
-- f_ycwbm is the source storage location. The values come last, as in a month's table made
-- before they were kept and given them since: retail price and value at the save, cost price
-- and value at the confirmation.
create table if not exists tb000000_thbsdcb (
  f_djh $T12, f_dnxh $I, f_spbm $T20, f_sphh $T20, f_sptm $T20, f_spcd $T12, f_ggxh $T20,
  f_bzjldw $T20, f_jldwlx $I, f_jldw $T20, f_dwbl float not null default 1, f_bssl $F, f_sl $F,
  f_ycwbm $T10, f_mbcwbm $T10, f_yybm $T20, f_yyzjf $T20, f_yynl $T30, f_scrq $T8, f_ywxh $I,
  f_lsdj $N, f_lsje $N, f_zydj $N, f_zyje $N, primary key (f_djh, f_dnxh));
create index if not exists ix_tb000000_thbsdcb_spbm on tb000000_thbsdcb(f_spbm);
)SQL";

QString expand(const char *ddl)
{
    static const QRegularExpression text(QStringLiteral("\\$T(\\d+)"));
    QString s = QString::fromUtf8(ddl);
    s.replace(text, QStringLiteral("varchar(\\1) collate nocase not null default ''"));
    s.replace(QStringLiteral("$F"), QStringLiteral("float not null default 0"));
    s.replace(QStringLiteral("$I"), QStringLiteral("integer not null default 0"));
    s.replace(QStringLiteral("$N"), QStringLiteral("real"));
    return s;
}

// The text may hold several statements, which sqliteExec runs as one script; error may be null
// when the caller needs only the result.
bool runDdl(sqlite3 *db, const QString &sql, QString *error)
{
    QString message;
    if (sqliteExec(db, sql, &message))
        return true;
    if (error)
        *error = QStringLiteral("建立数据库表时出错: ") + message;
    return false;
}

} // namespace

namespace HostSchema {

const char *schemaTemplate()
{
    // Returned unexpanded, with the placeholders still in, which is the form textWidth() parses.
    return kSchema;
}

const char *monthTemplate()
{
    return kMonth;
}

// The key is lower-case "table.column", so textWidth("TBZYDA","F_ZYBM") gives 8. Month columns sit
// under the template's own names, so "tb000000_thbsdzb.f_djh" gives 12. Unknown or non-text
// columns give 0.
int textWidth(const QString &table, const QString &column)
{
    // Read from the templates themselves, so that a check against a width cannot drift
    // from the column it guards.
    static const QHash<QString, int> widths = [] {
        QHash<QString, int> out;
        static const QRegularExpression create(
                QStringLiteral("create table if not exists (\\w+) \\(([^;]*)\\);"));
        static const QRegularExpression column(
                QStringLiteral("\\b(f_\\w+) +(?:\\$T(\\d+)|varchar\\((\\d+)\\))"));
        for (const char *ddl : {kSchema, kMonth}) {
            const QString text = QString::fromUtf8(ddl);
            for (const QRegularExpressionMatch &t : create.globalMatch(text)) {
                const QString name = t.captured(1).toLower();
                for (const QRegularExpressionMatch &c : column.globalMatch(t.captured(2))) {
                    const QString n = c.captured(2).isEmpty() ? c.captured(3) : c.captured(2);
                    out.insert(name + u'.' + c.captured(1).toLower(), n.toInt());
                }
            }
        }
        return out;
    }();
    return widths.value(table.toLower() + u'.' + column.toLower(), 0);
}

bool createSchema(sqlite3 *db, QString *error)
{
    // The steps run in order and stop at the first failure, whose message stays in error.
    return runDdl(db, expand(kSchema), error) &&
           runDdl(db, QString::fromUtf8(kHistoryTriggers), error) && addValueColumns(db, error);
}

const QStringList &valueColumns()
{
    // These are the four nullable real columns at the end of the month line template, in the same
    // order.
    static const QStringList names{QStringLiteral("f_lsdj"), QStringLiteral("f_lsje"),
                                   QStringLiteral("f_zydj"), QStringLiteral("f_zyje")};
    return names;
}

QString missingValueColumnsSql()
{
    QStringList names;
    for (const QString &c : valueColumns())
        names << QStringLiteral("select '%1' col").arg(c);
    return QStringLiteral("select m.name,c.col from sqlite_master m,(%1) c"
                          " where m.type='table' and m.name like 'tb______\\_thbsdcb' escape '\\'"
                          " and not exists (select 1 from pragma_table_info(m.name) p"
                          " where p.name=c.col) order by m.name")
            .arg(names.join(QStringLiteral(" union all ")));
}

bool addValueColumns(sqlite3 *db, QString *error)
{
    // Months made before the values were kept get them; their old lines read as null.
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = missingValueColumnsSql().toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("建立数据库表时出错: ") + QString::fromUtf8(sqlite3_errmsg(db));
        return false;
    }
    QStringList alters;
    // All the ALTER statements are gathered and the query is finalised before any of them runs.
    while (sqlite3_step(st) == SQLITE_ROW) {
        alters << QStringLiteral("alter table %1 add column %2 real;")
                          .arg(QString::fromUtf8(
                                       reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                               QString::fromUtf8(
                                       reinterpret_cast<const char *>(sqlite3_column_text(st, 1))));
    }
    sqlite3_finalize(st);
    // With nothing missing, no DDL runs and the call succeeds.
    return alters.isEmpty() || runDdl(db, alters.join(u'\n'), error);
}

bool isMonth(const QString &yyyymm)
{
    // Six ASCII digits with a month of 01–12: "202413" and "20241" fail, and the year is not
    // checked.
    if (yyyymm.size() != 6)
        return false;
    for (const QChar c : yyyymm) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int m = yyyymm.right(2).toInt();
    return m >= 1 && m <= 12;
}

bool createMonthTables(sqlite3 *db, const QString &yyyymm, QString *error)
{
    // The check also keeps anything but six digits out of the table names pasted into the DDL.
    if (!isMonth(yyyymm)) {
        if (error)
            *error = QStringLiteral("年月格式不对: %1").arg(yyyymm);
        return false;
    }
    QString sql = expand(kMonth);
    sql.replace(QStringLiteral("tb000000"), QStringLiteral("tb") + yyyymm);
    // The new month gets its value columns from the template already; addValueColumns() also
    // brings any older months up to date.
    return runDdl(db, sql, error) && addValueColumns(db, error);
}

bool monthTablesExist(sqlite3 *db, const QString &yyyymm)
{
    if (!isMonth(yyyymm))
        return false;
    sqlite3_stmt *st = nullptr;
    const char *sql = "select count(*) from sqlite_master where type='table' and name in (?,?)";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return false;
    const QByteArray zb = headerTable(yyyymm).toUtf8();
    const QByteArray cb = lineTable(yyyymm).toUtf8();
    sqlite3_bind_text(st, 1, zb.constData(), int(zb.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, cb.constData(), int(cb.size()), SQLITE_TRANSIENT);
    // True only when both header and line tables exist; the stock table is not counted, and a
    // failed prepare or step reads as absent.
    const bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 2;
    sqlite3_finalize(st);
    return ok;
}

QString nextMonth(const QString &yyyymm)
{
    if (!isMonth(yyyymm))
        return QString();
    // "202312" becomes 2023-12-01 plus one month, which gives "202401"; an invalid month gives an
    // empty string.
    const QDate d = QDate(yyyymm.left(4).toInt(), yyyymm.right(2).toInt(), 1).addMonths(1);
    return d.toString(QStringLiteral("yyyyMM"));
}

QString headerTable(const QString &yyyymm)
{
    // These helpers do not validate yyyymm; callers that build SQL check it with isMonth() first.
    return QStringLiteral("tb%1_thbsdzb").arg(yyyymm);
}

QString lineTable(const QString &yyyymm)
{
    return QStringLiteral("tb%1_thbsdcb").arg(yyyymm);
}

QString stockTable(const QString &yyyymm)
{
    return QStringLiteral("tb%1_ckslyhj").arg(yyyymm);
}

} // namespace HostSchema
