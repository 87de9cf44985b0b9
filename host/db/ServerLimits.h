#pragma once
// How long a server connection may wait for anything.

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
    /// Connecting again while no server takes writes (one restarting, or a primary gone and
    /// its standby being promoted, which takes about 15 s), ms: the call waits this long for
    /// one before it fails.
    int failoverWaitMs = 15000;
    /// A commit's answer, the statements sent with it included, ms: a commit waits for a
    /// synchronous standby's confirmation, which no statement bound covers. Then the server
    /// is asked to stop waiting, and a commit it made is told as not known to be replicated.
    int commitWaitMs = 30000;
};
