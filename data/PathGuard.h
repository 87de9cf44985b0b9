#pragma once
// The one check every path the user or the command line names goes through before the
// program opens it. SQLite keeps its locks as POSIX advisory locks, and on POSIX closing ANY
// descriptor of a file drops every lock the process holds on that file: reading the
// database (or its -wal or -shm) once through QFile or QImage is enough to let another
// program write under the host and lose its bills. So a path is refused when it names, by
// device and inode (symbolic and hard links included), a file this process holds open, or
// the registered database or one of its -wal, -shm and -journal files.
//
// Qt Core only: the module and the reference host both use it. The registrations live in
// the process's environment, so that the host's registration is seen by the module, which
// carries its own copy of this code.

#include <QString>
#include <QStringList>

namespace PathGuard {

/// Guards databasePath and its -wal, -shm and -journal files from now on, whether they
/// exist yet or not. Each registration is taken back by one unregisterDatabase().
void registerDatabase(const QString &databasePath);
void unregisterDatabase(const QString &databasePath);
/// The database files registered, in order.
QStringList registeredDatabases();

/// Empty when path may be opened, for reading or writing; otherwise the message that
/// refuses it, naming path as given. A path that does not exist names nothing held, unless
/// it is (or its symbolic links lead to) the name of a registered database file.
QString refusal(const QString &path);

} // namespace PathGuard
