#pragma once
// A TCP proxy on 127.0.0.1 in front of a PostgreSQL server that reads the frontend/backend
// protocol as it relays it, so a test can cut a host's connection at the n-th statement it
// sends, lose the answer to a statement that the server did run, or add network latency.
// Connections must not use SSL (sslmode=disable): the proxy reads the messages in the clear.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PgWireProxy
{
public:
    struct Options
    {
        std::string upstreamHost = "127.0.0.1";
        int upstreamPort = 5432;
        /// Added to every round trip: the server's answers reach the client this much later.
        int delayMs = 0;
        /// 0: the kernel picks a free port.
        int listenPort = 0;
    };

    /// How an armed cut ends the connection.
    enum class Cut {
        /// The statement never reaches the server.
        Before,
        /// The server runs the statement; its answer is dropped and the connection closed.
        LoseAnswer,
    };

    explicit PgWireProxy(Options options);
    ~PgWireProxy();
    PgWireProxy(const PgWireProxy &) = delete;
    PgWireProxy &operator=(const PgWireProxy &) = delete;

    /// Starts listening; false with the reason on failure.
    bool start(std::string *error);
    int port() const { return m_port; }
    /// url with its host and port replaced by the proxy's, SSL and GSS encryption off.
    std::string proxied(const std::string &url) const;

    /// Cuts the connection that sends the n-th statement (a simple query or a parse
    /// message) whose text contains match, counted from now over all connections.
    void armCut(int n, const std::string &match = std::string(), Cut how = Cut::Before);
    void disarm();
    /// Statements that matched since the last armCut().
    int matched() const { return m_matched.load(); }
    /// True once an armed cut has happened.
    bool cutDone() const { return m_cutDone.load(); }
    /// Times a client asked the server to answer all it had sent (a Sync, or a simple
    /// query, which syncs itself), over all connections: a client that waits for each
    /// answer makes one round trip per sync, so this bounds its round trips.
    int syncs() const { return m_syncs.load(); }
    void resetSyncs() { m_syncs = 0; }
    /// Ends every relayed connection now, as a dropped network would.
    void dropAll();

private:
    struct Session;
    void acceptLoop();
    void relay(const std::shared_ptr<Session> &s);
    /// Whether the statement text decides a cut now (and counts it).
    bool cutsAt(const std::string &text, Cut *how);

    Options m_options;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;

    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    std::vector<std::weak_ptr<Session>> m_sessions;
    int m_cutAt = 0; ///< 0: not armed
    std::string m_match;
    Cut m_how = Cut::Before;
    std::atomic<int> m_matched{0};
    std::atomic<bool> m_cutDone{false};
    std::atomic<int> m_syncs{0};
};
