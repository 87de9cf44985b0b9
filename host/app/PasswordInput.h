#pragma once
// Passwords read by the program without a window: one line from a file descriptor, or asked
// on the terminal with the typing not shown.

#include <QByteArray>

namespace PasswordInput {

/// One line of fd without its end of line, read a byte at a time so that the next line stays
/// for the next read. False at the end of input before any byte, or on an error.
bool readLine(int fd, QByteArray *line);

/// Asks with prompt on the terminal, not echoing, when standard input is one; else reads a
/// line of standard input (scripts).
bool ask(const char *prompt, QByteArray *line);

} // namespace PasswordInput
