#pragma once
// Turns the host's options into what it starts with: the module path, the configuration
// folder, the database (a demo one made when missing) and the coordinator's settings.

#include "HostOptions.h"
#include "HostSettings.h"

#include <QString>

namespace HostStartup {

/// The folder of the running program (read from the system, so that it is known before the
/// application object exists).
QString programDir();

/// The module's installed place as seen from the program's folder appDir: the host counts
/// as installed when the module lies there. Empty when the build knows no installed place.
QString installedModule(const QString &appDir);
bool isInstalled(const QString &appDir);

/// --module, else $WHTHBSD_MODULE, else next to the executable, else the installed place,
/// else the build tree's copy.
QString modulePath(const HostOptions &o, const QString &appDir = programDir());

/// --config-dir, else $QUILMAR_CONFIG_DIR, else the user's configuration folder
/// ($XDG_CONFIG_HOME/whthbsd-host) when installed, else the executable's folder.
QString configDir(const HostOptions &o, const QString &appDir = programDir());

/// The trace file: --trace as given, except that an installed host, started from a menu in
/// some working folder, puts a bare or relative name in the user's data folder.
QString tracePath(const HostOptions &o, const QString &appDir = programDir());

/// The database file: --db, else the demo database in the data folder. A missing file is
/// made as a demo database whose open month is that of the fixed date (or the clock).
/// *created tells whether it was made now.
/// The database file the options name, or the demo database's default place.
QString databasePath(const HostOptions &o);
bool ensureDatabase(const HostOptions &o, QString *path, bool *created, QString *error);

/// The fixed clock of --date: yyyymmdd at 09:00:00, or the full yyyymmddhhmmss.
std::optional<QDateTime> fixedNow(const QString &date);

HostSettings settings(const HostOptions &o, const QString &databasePath);

} // namespace HostStartup
