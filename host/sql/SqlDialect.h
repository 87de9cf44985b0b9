#pragma once
// Rewrites the SQL Server, DB2 and Oracle texts that the module sends into SQLite.
// Works on tokens, so string literals, quoted names and comments are never changed.

#include <QString>
#include <functional>

class SqlDialect
{
public:
    /// Name of the connection function that stands in for SQL Server's LEN: it counts the
    /// characters of a text without its trailing blanks. The connection must register it.
    static constexpr const char *LenFunction = "sqlserver_len";

    /**
     * Translates one statement.
     *
     * - "top N" (also "top (N)") after select [distinct|all] is removed and "LIMIT N" put at
     *   the end of the same select: before the ")" that closes a nested select, or at the end
     *   of the statement (after ORDER BY). A top-limited member of a UNION is wrapped as
     *   "select * from (... LIMIT N)" so that the limit stays with that member.
     * - "fetch first N row(s) only" becomes "LIMIT N".
     * - isnull( and nvl( become ifnull(; len( becomes LenFunction(.
     * - N'...' (national text) loses its N.
     * - [name] holding a "]" (written "]]") becomes "name": SQLite ends [...] at the first "]".
     * - A UNION inside parentheses becomes "select distinct * from (... union all ...)", the
     *   same rows in a form whose arms SQLite can filter through their indexes (the goods
     *   lookups' barcode tables would otherwise be built whole for every lookup).
     * - A conjunct "q.col in (select c from U ...)" of a WHERE made of ANDs becomes
     *   "exists(select c from U where (...) and q.col = c)": the same rows, read through an
     *   index of U per outer row instead of a list of all of U built first.
     * - A derived table whose rows are only used where its column equals a literal (by the
     *   enclosing WHERE, or by a LEFT JOIN's key whose other side the WHERE fixes) is filtered
     *   on that literal itself, and "col not in (select ...)" inside it is narrowed to the
     *   same literal (plus a guard for nulls, left out where notNull says the column has none).
     * Refused with a message: "+" next to a string literal (T-SQL concatenation, which SQLite
     * would silently turn into arithmetic), "top ... percent" / "with ties", an
     * unterminated literal, quoted name or comment, and a quoted name that is empty or holds
     * a NUL.
     *
     * @return true and the SQLite text in *out, or false and a readable reason in *error.
     */
    using NotNull = std::function<bool(const QString &table, const QString &column)>;
    static bool translate(const QString &sql, QString *out, QString *error,
                          const NotNull &notNull = {});
};
