#pragma once
// What a reference-host coordinator is built from.

#include "ServerLimits.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct HostSettings
{
    /// The SQLite database file; it must already hold the schema (HostSchema).
    QString databasePath;
    /// Answer of GetDatabaseType: "SQLSERVER", "DB2" or "ORACLE".
    QString dialect = QStringLiteral("SQLSERVER");
    /// A fixed clock for tests and demos; the system clock when empty.
    std::optional<QDateTime> fixedNow;
    /// The fixed clock starts at fixedNow and runs on with real time (a demo on a fixed
    /// date); otherwise it stands still (tests).
    bool fixedClockRuns = false;
    /// The operator logged in at this host (the host's --user). Service 35 stores templates
    /// for this operator only, and for none when it is empty.
    QString operatorCode;
    /// Service 34 refuses a bill made by operatorCode: another operator confirms it.
    bool fourEyes = false;
    /// Trace file appended to by every call; no trace when empty.
    QString tracePath;
    /// Bounds on the waits of a server connection (unused with SQLite).
    ServerLimits serverLimits;
    /// A server (a standby) for the recordsets read in parts, the detail query's long reads;
    /// empty: the database's own. Saves, lookups and writes stay on databasePath.
    QString readerPath;
    /// Rows of the first part of a recordset delivered in parts (soon on screen), and of
    /// every later part (few enough to be taken between two events).
    int firstPartRows = 1000;
    int partRows = 16384;
    /// Connections a streamed union of months is read on at once (1: as one statement; 0:
    /// one per core).
    int readConnections = 0;
};
