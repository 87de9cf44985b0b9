#pragma once
// What every lookup statement shares: the dialect chosen by the database type and the
// quoting of typed text placed inside an SQL string literal.

#include <QString>

/// The SQL dialect a statement is written in.
enum class DbDialect { SqlServer, Db2, Oracle };

/// The dialect named by a database type text ("SQLSERVER", "DB2", "ORACLE", any case).
/// A type the engine does not know gets the SQL Server texts, as when the type could not
/// be read at all.
DbDialect DialectOf(const QString &databaseType);

/// text with every single quote doubled and any NUL left out, ready to stand between the
/// quotes of a literal.
/// Percent signs and underscores are left alone: inside a LIKE pattern they keep their
/// wildcard meaning, as the user has always been able to type them.
QString SqlEscape(const QString &text);
