/*
 * Runs SQL text through sqlite3_exec and hands back SQLite's error text as a QString, then frees
 * it with sqlite3_free.
 */
#include "SqliteExec.h"

#include <sqlite3.h>

bool sqliteExec(sqlite3 *db, const QString &sql, QString *message, const QString &noMessage)
{
    char *msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (message)
        *message = msg ? QString::fromUtf8(msg) : noMessage;
    sqlite3_free(msg);
    return false;
}
