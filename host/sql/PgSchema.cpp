#include "PgSchema.h"

#include "HostSchema.h"

#include <QRegularExpression>
#include <QSet>

namespace {

/// Text columns of every "create table" in the template, by lower-case table name.
QHash<QString, QSet<QString>> textColumns(const QString &ddl)
{
    static const QRegularExpression table(
            QStringLiteral("create table if not exists (\\w+) \\((.*?)\\);"),
            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression column(
            QStringLiteral("(\\w+) (?:\\$T\\d+|varchar\\(\\d+\\)|text)"));
    QHash<QString, QSet<QString>> out;
    for (auto m = table.globalMatch(ddl); m.hasNext();) {
        const auto t = m.next();
        QSet<QString> &cols = out[t.captured(1).toLower()];
        for (auto c = column.globalMatch(t.captured(2)); c.hasNext();)
            cols.insert(c.next().captured(1).toLower());
    }
    return out;
}

/// "a, b" with every text column of the table as lower(column); empty when none is text.
QString lowered(const QString &list, const QSet<QString> &text)
{
    QStringList parts;
    bool any = false;
    for (const QString &raw : list.split(u',')) {
        const QString c = raw.trimmed();
        if (text.contains(c.toLower())) {
            parts << QStringLiteral("lower(%1)").arg(c);
            any = true;
        } else {
            parts << c;
        }
    }
    return any ? parts.join(QStringLiteral(", ")) : QString();
}

QString expand(const QString &tmpl)
{
    const QHash<QString, QSet<QString>> text = textColumns(tmpl);
    static const QRegularExpression textType(QStringLiteral("\\$T(\\d+)"));
    QString s = tmpl;
    s.replace(textType, QStringLiteral("varchar(\\1) collate \"C\" not null default ''"));
    s.replace(QStringLiteral("collate nocase"), QStringLiteral("collate \"C\""));
    s.replace(QStringLiteral("$F"), QStringLiteral("double precision not null default 0"));
    s.replace(QStringLiteral("$I"), QStringLiteral("integer not null default 0"));
    s.replace(QStringLiteral("$N"), QStringLiteral("double precision"));
    s.replace(QStringLiteral(" float not null"), QStringLiteral(" double precision not null"));

    // The case-free twin of every index and primary key over text columns.
    QStringList twins;
    static const QRegularExpression index(QStringLiteral(
            "create (?:unique )?index if not exists (\\w+) on (\\w+)\\(([^)]*)\\);"));
    for (auto m = index.globalMatch(tmpl); m.hasNext();) {
        const auto i = m.next();
        // The bill lines are written many at a time and read through their plain keys.
        if (PgSchema::isMonthLineTable(i.captured(2)))
            continue;
        const QString cols = lowered(i.captured(3), text.value(i.captured(2).toLower()));
        if (!cols.isEmpty())
            twins << QStringLiteral("create index if not exists %1_ci on %2(%3);")
                             .arg(i.captured(1), i.captured(2), cols);
    }
    static const QRegularExpression table(
            QStringLiteral("create table if not exists (\\w+) \\((.*?)\\);"),
            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression inlineKey(QStringLiteral("(\\w+) \\$T\\d+ primary key"));
    static const QRegularExpression tableKey(QStringLiteral("primary key \\(([^)]*)\\)"));
    for (auto m = table.globalMatch(tmpl); m.hasNext();) {
        const auto t = m.next();
        const QString name = t.captured(1);
        if (PgSchema::isMonthLineTable(name))
            continue;
        QString key;
        if (const auto k = inlineKey.match(t.captured(2)); k.hasMatch())
            key = k.captured(1);
        else if (const auto k2 = tableKey.match(t.captured(2)); k2.hasMatch())
            key = k2.captured(1);
        const QString cols = key.isEmpty() ? QString() : lowered(key, text.value(name.toLower()));
        if (!cols.isEmpty())
            twins << QStringLiteral("create index if not exists pk_%1_ci on %1(%2);")
                             .arg(name.toLower(), cols);
    }
    return s + u'\n' + twins.join(u'\n') + u'\n';
}

} // namespace

namespace PgSchema {

const QSet<QString> &textColumnNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> all;
        const QString tmpl = QString::fromUtf8(HostSchema::schemaTemplate()) +
                             QString::fromUtf8(HostSchema::monthTemplate());
        for (const QSet<QString> &cols : textColumns(tmpl))
            all.unite(cols);
        return all;
    }();
    return names;
}

const QSet<QString> &cTextColumnNames()
{
    static const QSet<QString> names = [] {
        // Only "text" columns take the database's collation; a name that is one anywhere is
        // left out.
        static const QRegularExpression plain(QStringLiteral("(\\w+) text\\b"));
        const QString tmpl = QString::fromUtf8(HostSchema::schemaTemplate()) +
                             QString::fromUtf8(HostSchema::monthTemplate());
        QSet<QString> c = textColumnNames();
        for (auto m = plain.globalMatch(tmpl); m.hasNext();)
            c.remove(m.next().captured(1).toLower());
        return c;
    }();
    return names;
}

QSet<QString> textColumnsOf(const QString &table)
{
    static const QHash<QString, QSet<QString>> byTable =
            textColumns(QString::fromUtf8(HostSchema::schemaTemplate()) +
                        QString::fromUtf8(HostSchema::monthTemplate()));
    static const QRegularExpression month(QStringLiteral("^tb\\d{6}_"));
    QString name = table.toLower();
    name.replace(month, QStringLiteral("tb000000_"));
    return byTable.value(name);
}

QSet<QString> notNullColumns(const QString &table)
{
    static const QHash<QString, QSet<QString>> byTable = [] {
        static const QRegularExpression create(
                QStringLiteral("create table if not exists (\\w+) \\((.*?)\\);"),
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression key(QStringLiteral("^primary key \\(([^)]*)\\)"));
        QHash<QString, QSet<QString>> out;
        for (auto m = create.globalMatch(schemaDdl() + monthDdl(QStringLiteral("000000")));
             m.hasNext();) {
            const auto t = m.next();
            QSet<QString> &cols = out[t.captured(1).toLower()];
            // The column definitions, split at the commas outside parentheses.
            QStringList parts{QString()};
            int depth = 0;
            for (const QChar c : t.captured(2)) {
                depth += c == u'(' ? 1 : c == u')' ? -1 : 0;
                if (c == u',' && depth == 0)
                    parts << QString();
                else
                    parts.last() += c;
            }
            for (const QString &raw : parts) {
                const QString part = raw.simplified();
                if (const auto k = key.match(part); k.hasMatch()) {
                    for (const QString &c : k.captured(1).split(u','))
                        cols.insert(c.trimmed().toLower());
                } else if (part.contains(QLatin1String(" not null")) ||
                           part.contains(QLatin1String(" primary key"))) {
                    cols.insert(part.section(u' ', 0, 0).toLower());
                }
            }
        }
        return out;
    }();
    static const QRegularExpression month(QStringLiteral("^tb\\d{6}_"));
    QString name = table.toLower();
    name.replace(month, QStringLiteral("tb000000_"));
    return byTable.value(name);
}

bool isMonthLineTable(const QString &name)
{
    static const QRegularExpression lines(QStringLiteral("^tb\\d{6}_thbsdcb$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return lines.match(name).hasMatch();
}

NumberKind numberColumn(const QString &lowerName)
{
    static const QHash<QString, NumberKind> kinds = [] {
        const QString tmpl = QString::fromUtf8(HostSchema::schemaTemplate()) +
                             QString::fromUtf8(HostSchema::monthTemplate());
        static const QRegularExpression table(
                QStringLiteral("create table if not exists (\\w+) \\((.*?)\\);"),
                QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression column(QStringLiteral(
                "(\\w+) (\\$I|\\$F|\\$N|integer|int|float|real|double precision)\\b"));
        QHash<QString, NumberKind> out;
        QSet<QString> mixed;
        for (auto m = table.globalMatch(tmpl); m.hasNext();) {
            const QString body = m.next().captured(2);
            for (auto c = column.globalMatch(body); c.hasNext();) {
                const auto col = c.next();
                const QString name = col.captured(1).toLower();
                const QString type = col.captured(2);
                const NumberKind k = type == u"$I" || type.startsWith(QLatin1String("int"))
                                             ? NumberKind::Integer
                                             : NumberKind::Float;
                if (out.value(name, k) != k)
                    mixed.insert(name);
                out.insert(name, k);
            }
        }
        for (const QString &name : mixed)
            out.remove(name);
        for (const QString &name : textColumnNames())
            out.remove(name);
        return out;
    }();
    return kinds.value(lowerName, NumberKind::None);
}

QString schemaDdl()
{
    // The lookups' IN lists take f_spbm of every row at one storage location, whose code
    // they compare without regard to case: one index serves that in goods-code order.
    return expand(QString::fromUtf8(HostSchema::schemaTemplate())) +
           QStringLiteral("create index if not exists ix_cwsp_code_ci on tbcwsp"
                          "(lower(f_cwbm), lower(f_id), f_spbm);\n") +
           // A code prefix is a narrow range of the goods codes: at 200 000 goods the 1 000
           // under '0101011' lay inside one of the default 100 histogram buckets and were
           // taken for 20, so the lookups probed the locations once per goods item instead of
           // hashing them. With 1 000 buckets ANALYZE samples 300 000 rows (the goods whole
           // up to that size): a second or two, in the background. Set only when it differs:
           // the ALTER would otherwise wait at every start behind a running VACUUM.
           QStringLiteral("do $stat$ begin\n"
                          "  if (select coalesce(attstattarget, -1) from pg_attribute"
                          " where attrelid = 'tbspda'::regclass and attname = 'f_spbm') <> 1000"
                          " then\n"
                          "    alter table tbspda alter column f_spbm set statistics 1000;\n"
                          "  end if;\n"
                          "  if (select coalesce(attstattarget, -1) from pg_attribute"
                          " where attrelid = 'tbcwsp'::regclass and attname = 'f_spbm') <> 1000"
                          " then\n"
                          "    alter table tbcwsp alter column f_spbm set statistics 1000;\n"
                          "  end if;\n"
                          "end $stat$;\n") +
           stockFillDdl() +
           // A name fragment of one or two characters ('%康%') holds no trigram: the
           // translator adds to such a LIKE that the name holds each of its characters,
           // which this index of every name's characters answers (core PostgreSQL, no
           // extension).
           QStringLiteral("create index if not exists ix_spda_spmc_chars on tbspda"
                          " using gin (string_to_array(lower(f_spmc), null));\n") +
           historyTriggerDdl();
}

QString stockFillDdl()
{
    // A confirmation rewrites the stock rows of all its goods. With room left on their pages
    // the new row versions stay there and none of the table's seven indexes is touched (a
    // 1 000-line confirmation: 120 ms of stock updates down to 25). Rows already packed
    // tight get the room when the table is rewritten (VACUUM FULL tbcwsp). Set only when
    // it differs: the ALTER waits behind a running VACUUM.
    return QStringLiteral("do $fill$ begin\n"
                          "  if not exists (select 1 from pg_class where oid = 'tbcwsp'::regclass"
                          " and 'fillfactor=%1' = any(coalesce(reloptions, '{}')))"
                          " then\n"
                          "    alter table tbcwsp set (fillfactor=%1);\n"
                          "  end if;\n"
                          "end $fill$;\n")
            .arg(kStockFillFactor);
}

QString historyTriggerDdl()
{
    // Made once: a host starting while others work must not wait for their locks on it.
    return QStringLiteral(
            "do $hist$ begin\n"
            "  if not exists (select 1 from pg_trigger where tgname = 'tr_thbsd_history_frozen')"
            " then\n"
            "    create or replace function thbsd_history_frozen() returns trigger"
            " language plpgsql as $f$ begin\n"
            "      raise exception 'thbsd_history rows are never changed or deleted';\n"
            "    end $f$;\n"
            "    create trigger tr_thbsd_history_frozen before update or delete or truncate"
            " on thbsd_history for each statement execute function thbsd_history_frozen();\n"
            "  end if;\n"
            "end $hist$;\n");
}

QString missingValueColumnsSql()
{
    QStringList names;
    for (const QString &c : HostSchema::valueColumns())
        names << QStringLiteral("('%1')").arg(c);
    return QStringLiteral("select t.table_name,c.col from information_schema.tables t,"
                          "(values %1) c(col) where t.table_schema=current_schema()"
                          " and t.table_name ~ '^tb[0-9]{6}_thbsdcb$' and not exists (select 1"
                          " from information_schema.columns k where k.table_schema=t.table_schema"
                          " and k.table_name=t.table_name and k.column_name=c.col)"
                          " order by t.table_name")
            .arg(names.join(u','));
}

QString trigramDdl()
{
    // Name lookups search for a fragment anywhere in the name ('%text%'), which no btree
    // serves: a trigram index over lower(f_spmc) does (CJK characters are word characters
    // under a UTF-8 ctype). pg_trgm may be missing or the user may not be allowed to create
    // it; then the lookups scan the goods as before, so a failure here is swallowed (the
    // block is a subtransaction: nothing else is undone, inside a transaction or not).
    return QStringLiteral("do $trgm$ begin\n"
                          "  create extension if not exists pg_trgm;\n"
                          "  create index if not exists ix_spda_spmc_trgm on tbspda"
                          " using gin (lower(f_spmc) gin_trgm_ops);\n"
                          "exception when others then\n"
                          "  raise notice 'no trigram index on goods names: %', sqlerrm;\n"
                          "end $trgm$;\n");
}

QString monthDdl(const QString &yyyymm)
{
    QString s = expand(QString::fromUtf8(HostSchema::monthTemplate()));
    s.replace(QStringLiteral("tb000000"), QStringLiteral("tb") + yyyymm);
    return s;
}

} // namespace PgSchema
