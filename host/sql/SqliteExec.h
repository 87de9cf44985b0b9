#pragma once
// Statements run straight on an SQLite connection, for the schema and the demo data.

#include <QString>

struct sqlite3;

/// Runs sql (one statement or several, separated by semicolons) on db. On failure answers
/// false and, when message is given, puts there what SQLite said, or noMessage when it said
/// nothing (out of memory).
bool sqliteExec(sqlite3 *db, const QString &sql, QString *message,
                const QString &noMessage = QString());
