#pragma once
// Rewrites the SQL Server, DB2 and Oracle texts that the module sends into PostgreSQL.
// Works on tokens, so string literals, quoted names and comments are never changed.

#include <QString>

class PgDialect
{
public:
    /**
     * Translates one statement.
     *
     * - "top N" (also "top (N)") after select [distinct|all] is removed and "LIMIT N" put at
     *   the end of the same select; a top-limited member of a UNION is wrapped as
     *   "select * from (... LIMIT N) as top_N" so that the limit stays with that member.
     * - "fetch first N row(s) only" becomes "LIMIT N".
     * - isnull( nvl( ifnull( become coalesce(; len(x) becomes length(rtrim(x)).
     * - N'...' (national text) loses its N; [name] and `name` become "name" in lower case,
     *   a doubled ]] or `` read as one and a " in the name doubled.
     * - A text column compared with a text literal by =, <>, != or [not] like becomes
     *   lower(column) compared with the literal in lower case (ASCII letters only), which
     *   matches without regard to case and reads the lower() indexes of the schema. A LIKE
     *   pattern holding a backslash gets ESCAPE '' (a backslash is no escape on the others).
     * Refused with a message as on SQLite: "+" next to a string literal, "top ... percent" /
     * "with ties", an unterminated literal, quoted name or comment, and a quoted name that
     * is empty or holds a NUL.
     */
    static bool translate(const QString &sql, QString *out, QString *error);
};
