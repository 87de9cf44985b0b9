#include "PgWireProxy.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

uint32_t readBe32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return ntohl(v);
}

/// Bytes waiting to go one way, each chunk not before its time.
struct Outbox
{
    struct Chunk
    {
        Clock::time_point due;
        std::string bytes;
        size_t sent = 0;
    };
    std::deque<Chunk> chunks;

    void add(std::string bytes, Clock::time_point due)
    {
        if (!bytes.empty())
            chunks.push_back(Chunk{due, std::move(bytes), 0});
    }
    bool ready(Clock::time_point now) const { return !chunks.empty() && chunks.front().due <= now; }
    /// Writes what is due; false when the peer is gone.
    bool flush(int fd, Clock::time_point now)
    {
        while (ready(now)) {
            Chunk &c = chunks.front();
            const ssize_t n = ::send(fd, c.bytes.data() + c.sent, c.bytes.size() - c.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            c.sent += size_t(n);
            if (c.sent < c.bytes.size())
                return true;
            chunks.pop_front();
        }
        return true;
    }
};

/// Splits a byte stream into protocol messages: the client's first message has no type
/// byte (startup, or a cancel request), every later one and all of the server's do.
struct Framer
{
    std::string buffer;
    bool typed;

    explicit Framer(bool startsTyped)
        : typed(startsTyped)
    {
    }
    /// The next whole message, or false when more bytes are needed.
    bool next(std::string *message)
    {
        const size_t head = typed ? 5 : 4;
        if (buffer.size() < head)
            return false;
        const uint32_t len = readBe32(buffer.data() + (typed ? 1 : 0));
        const size_t total = (typed ? 1 : 0) + size_t(len);
        if (len < 4 || buffer.size() < total)
            return false;
        message->assign(buffer, 0, total);
        buffer.erase(0, total);
        typed = true;
        return true;
    }
};

/// The statement text of a simple query ('Q') or parse ('P') message; false for others.
bool statementText(const std::string &m, std::string *text)
{
    if (m.size() < 6)
        return false;
    if (m[0] == 'Q') {
        text->assign(m.c_str() + 5);
        return true;
    }
    if (m[0] == 'P') {
        const char *name = m.c_str() + 5;
        const size_t nameLen = std::strlen(name);
        if (5 + nameLen + 1 >= m.size())
            return false;
        text->assign(name + nameLen + 1);
        return true;
    }
    return false;
}

int connectTo(const std::string &host, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

struct PgWireProxy::Session
{
    std::atomic<int> client{-1};
    std::atomic<int> server{-1};
    /// Shuts both sockets down; the relay thread closes them.
    void drop()
    {
        const int c = client.load(), s = server.load();
        if (c >= 0)
            ::shutdown(c, SHUT_RDWR);
        if (s >= 0)
            ::shutdown(s, SHUT_RDWR);
    }
};

PgWireProxy::PgWireProxy(Options options)
    : m_options(std::move(options))
{
}

PgWireProxy::~PgWireProxy()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    dropAll();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool PgWireProxy::start(std::string *error)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(m_options.listenPort));
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0 ||
        ::pipe(m_wake) != 0) {
        if (error)
            *error = std::string("proxy cannot listen: ") + std::strerror(errno);
        return false;
    }
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

std::string PgWireProxy::proxied(const std::string &url) const
{
    // postgresql://user[:pw]@host:port/db[?...]
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = url.find('@', start);
    const size_t hostStart = at == std::string::npos ? start : at + 1;
    size_t hostEnd = url.find_first_of("/?", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = url.size();
    std::string out =
            url.substr(0, hostStart) + "127.0.0.1:" + std::to_string(m_port) + url.substr(hostEnd);
    out += out.find('?') == std::string::npos ? '?' : '&';
    out += "sslmode=disable&gssencmode=disable";
    return out;
}

void PgWireProxy::armCut(int n, const std::string &match, Cut how)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutAt = n;
    m_match = match;
    m_how = how;
    m_matched = 0;
    m_cutDone = false;
}

void PgWireProxy::disarm()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_cutAt = 0;
}

void PgWireProxy::dropAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::weak_ptr<Session> &w : m_sessions)
        if (auto s = w.lock())
            s->drop();
}

bool PgWireProxy::cutsAt(const std::string &text, Cut *how)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_cutAt <= 0 || m_cutDone || text.find(m_match) == std::string::npos)
        return false;
    if (++m_matched != m_cutAt)
        return false;
    m_cutDone = true;
    *how = m_how;
    return true;
}

void PgWireProxy::acceptLoop()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (m_stop || (fds[1].revents & POLLIN))
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = connectTo(m_options.upstreamHost, m_options.upstreamPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto s = std::make_shared<Session>();
        s->client = client;
        s->server = server;
        std::lock_guard<std::mutex> guard(m_lock);
        m_sessions.push_back(s);
        m_threads.emplace_back([this, s] { relay(s); });
    }
}

void PgWireProxy::relay(const std::shared_ptr<Session> &s)
{
    const int client = s->client, server = s->server;
    const auto delay = std::chrono::milliseconds(m_options.delayMs);
    Framer fromClient(false), fromServer(true);
    Outbox toServer, toClient;
    bool losing = false; // an answer is being dropped until the server is ready again
    char buf[65536];
    for (bool open = true; open && !m_stop;) {
        const Clock::time_point now = Clock::now();
        int timeout = 200;
        if (!toClient.chunks.empty() && !toClient.ready(now))
            timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  toClient.chunks.front().due - now)
                                  .count()) +
                      1;
        pollfd fds[2] = {{client, short(POLLIN | (toClient.ready(now) ? POLLOUT : 0)), 0},
                         {server, short(POLLIN | (toServer.ready(now) ? POLLOUT : 0)), 0}};
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
                open = false;
            } else if (n > 0) {
                fromClient.buffer.append(buf, size_t(n));
                std::string m, text;
                while (open && fromClient.next(&m)) {
                    Cut how = Cut::Before;
                    if (fromClient.typed && (m[0] == 'S' || m[0] == 'Q'))
                        ++m_syncs;
                    if (fromClient.typed && statementText(m, &text) && cutsAt(text, &how)) {
                        if (how == Cut::Before) {
                            open = false;
                            break;
                        }
                        losing = true;
                    }
                    toServer.add(std::move(m), Clock::now());
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
                open = false;
            } else if (n > 0) {
                fromServer.buffer.append(buf, size_t(n));
                std::string m;
                while (open && fromServer.next(&m)) {
                    if (losing) {
                        // ReadyForQuery: the server has run the statement and its sync.
                        if (m[0] == 'Z')
                            open = false;
                        continue;
                    }
                    toClient.add(std::move(m), Clock::now() + delay);
                }
            }
        }
        const Clock::time_point after = Clock::now();
        if (open && (!toServer.flush(server, after) || !toClient.flush(client, after)))
            open = false;
    }
    s->client = -1;
    s->server = -1;
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
    ::close(client);
    ::close(server);
}
