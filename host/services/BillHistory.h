#pragma once
// The bills' history (table thbsd_history): every save, re-save and confirmation adds a row
// in its own transaction with the bill as it was before, and the versions are told from
// those rows and the bill as it is now.

#include <QString>

class HostDb;

namespace BillHistory {

/// A change of a bill, as the service that made it records it.
struct Entry
{
    QString billNo;
    int service = 0;      ///< 32 (save, re-save) or 34 (confirmation)
    QString operatorCode; ///< the operator logged in at the host
    QString time;         ///< yyyymmddhhmmss
    QString month;        ///< whose tables hold the bill
    bool stored = false;  ///< the bill is stored already (not a new bill)
};

/// The header and lines of billNo in month's tables as JSON text; the empty text when the
/// bill is not there.
bool snapshot(HostDb &db, const QString &month, const QString &billNo, QString *json,
              QString *error);

/// Adds entry as the bill's next version, with the bill as it is stored now (before the
/// change is made), read by the database itself.
bool record(HostDb &db, const Entry &entry, QString *error);

/// The versions of billNo told for a person, one block each: who, when, which service and
/// what changed (lines added and removed, quantities before → after, the status). *found
/// is false, and *text empty, for a bill without history.
bool describe(HostDb &db, const QString &billNo, QString *text, bool *found, QString *error);

} // namespace BillHistory
