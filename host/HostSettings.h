#pragma once
// What a reference-host coordinator is built from.

#include <QDateTime>
#include <QString>
#include <optional>

/**
 * Bounds on every wait of a server connection, so that a host that hangs or loses its
 * network in the middle of a save holds the others up for seconds, not hours. Each is used
 * only when the database URL does not set it itself; 0 leaves the server's own setting.
 */
struct ServerLimits
{
    /// Waiting for a row or number lock another host holds (lock_timeout), ms. Saving a
    /// 1 000-line bill takes well under a second, so a wait of 10 s means that host is stuck.
    int lockTimeoutMs = 10000;
    /// One statement (statement_timeout), ms: the year's detail query on a large store
    /// takes a few seconds; a minute is only reached by a statement that is stuck.
    int statementTimeoutMs = 60000;
    /// A transaction left open by a host that stopped (idle_in_transaction_session_timeout),
    /// ms: the server ends its session and frees its locks.
    int idleInTransactionMs = 60000;
    /// Connecting (connect_timeout), s.
    int connectTimeoutS = 10;
    /// TCP keepalives: first probe after idle s, then every interval s, count probes; and
    /// unacknowledged data gives up after tcpUserTimeoutMs. A pulled cable is noticed in
    /// about 1 minute instead of the system's 2 hours.
    int keepalivesIdleS = 30;
    int keepalivesIntervalS = 10;
    int keepalivesCount = 3;
    int tcpUserTimeoutMs = 60000;
};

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
    /// Trace file appended to by every call; no trace when empty.
    QString tracePath;
    /// Bounds on the waits of a server connection (unused with SQLite).
    ServerLimits serverLimits;
};
