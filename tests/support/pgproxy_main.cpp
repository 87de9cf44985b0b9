// whthbsd-pgproxy UPSTREAM_PORT [--delay MS] [--port PORT] [--for SECONDS]
// Relays 127.0.0.1:PORT to a PostgreSQL server on 127.0.0.1:UPSTREAM_PORT, adding MS to
// every round trip, so several host processes can be measured as if the server stood in
// another building. Prints the port it listens on, then runs until killed or SECONDS pass.

#include "PgWireProxy.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s UPSTREAM_PORT [--delay MS] [--port PORT] [--for S]\n",
                     argv[0]);
        return 2;
    }
    PgWireProxy::Options o;
    o.upstreamPort = std::atoi(argv[1]);
    int seconds = 24 * 3600;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--delay"))
            o.delayMs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--port"))
            o.listenPort = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--for"))
            seconds = std::atoi(argv[i + 1]);
    }
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    PgWireProxy proxy(o);
    std::string error;
    if (!proxy.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%d\n", proxy.port());
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
