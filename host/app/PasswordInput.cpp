/*
 * Reads a password as a single line, one byte at a time. When standard input is a terminal, it
 * first prompts on stderr and turns echo off for the read. The earlier terminal settings are put
 * back once the read ends.
 */
#include "PasswordInput.h"

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace PasswordInput {

bool readLine(int fd, QByteArray *line)
{
    line->clear();
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        // A read interrupted by a signal is retried rather than taken as the end of input.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return any;
        any = true;
        if (c == '\n')
            break;
        line->append(c);
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

bool ask(const char *prompt, QByteArray *line)
{
    if (!::isatty(STDIN_FILENO))
        return readLine(STDIN_FILENO, line);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios before{};
    const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        // Typed characters are not shown, but the newline is still echoed, so later output starts
        // on a fresh line.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readLine(STDIN_FILENO, line);
    // The settings are restored even when the read failed, so the terminal is not left without
    // echo.
    if (terminal)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    return ok;
}

} // namespace PasswordInput
