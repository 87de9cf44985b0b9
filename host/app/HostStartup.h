#pragma once
// Turns the host's options into what it starts with: the module path, the configuration
// folder, the database (a demo one made when missing) and the coordinator's settings.

#include "HostOptions.h"
#include "HostSettings.h"

#include <QString>

namespace HostStartup {

/// --module, else $WHTHBSD_MODULE, else next to the executable, else the build tree's copy.
QString modulePath(const HostOptions &o);

/// --config-dir, else $QUILMAR_CONFIG_DIR, else the executable's folder.
QString configDir(const HostOptions &o);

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
