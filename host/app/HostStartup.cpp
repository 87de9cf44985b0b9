/*
 * Resolves where the host finds its module, configuration folder and trace file, makes sure a
 * database exists, and turns the parsed options into HostSettings. Each path follows a fixed
 * precedence: the explicit option, then an environment variable, then a place that depends on
 * whether isInstalled finds the installed module file. ensureDatabase fills *path with the same
 * value databasePath answers. For a server URL it either tops up an existing schema or builds the
 * demo data; for a file it builds the demo database only when the file is missing.
 */
#include "HostStartup.h"

#include "DemoData.h"
#include "DemoServer.h"
#include "PgDb.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace HostStartup {

QString programDir()
{
    // /proc/self/exe is a link to the running executable, so its target's folder is the program's
    // folder, known without any QCoreApplication.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString installedModule(const QString &appDir)
{
#ifdef WHTHBSD_INSTALLED_MODULE
    // The build-time place is taken relative to appDir and normalised with cleanPath.
    return QDir::cleanPath(appDir + QLatin1Char('/') + QString::fromUtf8(WHTHBSD_INSTALLED_MODULE));
#else
    Q_UNUSED(appDir);
    return {};
#endif
}

bool isInstalled(const QString &appDir)
{
    const QString module = installedModule(appDir);
    return !module.isEmpty() && QFileInfo(module).isFile();
}

QString modulePath(const HostOptions &o, const QString &appDir)
{
    if (!o.modulePath.isEmpty())
        return o.modulePath;
    const QString env = qEnvironmentVariable("WHTHBSD_MODULE");
    if (!env.isEmpty())
        return env;
    const QString beside = appDir + QStringLiteral("/libDllWhThBsd.so");
    // A module beside the executable wins over the installed one; an installed host uses its
    // installed place only when nothing lies beside it.
    if (isInstalled(appDir) && !QFileInfo::exists(beside))
        return installedModule(appDir);
#ifdef WHTHBSD_BUILD_MODULE
    // Run from the build tree, the module lies in the build's top folder.
    if (!QFileInfo::exists(beside))
        return QString::fromUtf8(WHTHBSD_BUILD_MODULE);
#endif
    // Falls back to the beside path even when no file is there, so that a later load reports that
    // very path as missing.
    return beside;
}

QString configDir(const HostOptions &o, const QString &appDir)
{
    if (!o.configDir.isEmpty())
        return o.configDir;
    const QString env = qEnvironmentVariable("QUILMAR_CONFIG_DIR");
    if (!env.isEmpty())
        return env;
    // Installed, the program's folder is the system's and nobody writes there.
    if (isInstalled(appDir))
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/whthbsd-host");
    // Not installed and nothing given: the configuration sits with the executable.
    return appDir;
}

QString tracePath(const HostOptions &o, const QString &appDir)
{
    // An empty, absolute or non-installed trace name stands as given. Example: an installed host
    // with --trace trace.log gives defaultDataDir()/trace.log.
    if (o.traceFile.isEmpty() || QDir::isAbsolutePath(o.traceFile) || !isInstalled(appDir))
        return o.traceFile;
    return HostOptions::defaultDataDir() + QLatin1Char('/') + o.traceFile;
}

std::optional<QDateTime> fixedNow(const QString &date)
{
    // Only lengths 8 and 14 are parsed; any other length, or digits that form no valid date,
    // answer nullopt and the host keeps the real clock.
    if (date.size() == 8) {
        const QDate d = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            return QDateTime(d, QTime(9, 0, 0));
    } else if (date.size() == 14) {
        const QDateTime dt = QDateTime::fromString(date, QStringLiteral("yyyyMMddHHmmss"));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

QString databasePath(const HostOptions &o)
{
    return o.dbPath.isEmpty() ? HostOptions::defaultDataDir() + QStringLiteral("/demo.db")
                              : o.dbPath;
}

bool ensureDatabase(const HostOptions &o, QString *path, bool *created, QString *error)
{
    *created = false;
    *path = databasePath(o);
    if (PgDb::isUrl(*path)) {
        // A server database without the host's tables gets the demo data.
        PgDb db;
        if (!db.open(*path, error))
            return false;
        // An existing one gets the indexes a later schema added (all "if not exists").
        if (DemoServer::hasSchema(db))
            return db.createSchema(error);
        // The connection was only needed to look for the schema; DemoServer::build works from the
        // URL itself.
        db.close();
        DemoOptions demo;
        if (const auto now = fixedNow(o.fixedDate))
            demo.today = now->date().toString(QStringLiteral("yyyyMMdd"));
        if (!DemoServer::build(*path, demo, error))
            return false;
        *created = true;
        return true;
    }
    // An existing file is used as it is, with no check of its contents, and *created stays false.
    if (QFileInfo::exists(*path))
        return true;
    const QFileInfo fi(*path);
    // mkpath also succeeds when the folder already exists; it fails only when the folder cannot be
    // made.
    if (!QDir().mkpath(fi.absolutePath())) {
        *error = QStringLiteral("无法建立数据目录: %1").arg(fi.absolutePath());
        return false;
    }
    DemoOptions demo;
    // As for the server: with a fixed date the demo's open month follows it, otherwise DemoOptions
    // keeps its own default.
    if (const auto now = fixedNow(o.fixedDate))
        demo.today = now->date().toString(QStringLiteral("yyyyMMdd"));
    if (!DemoData::build(*path, demo, error))
        return false;
    *created = true;
    return true;
}

HostSettings settings(const HostOptions &o, const QString &databasePath)
{
    HostSettings s;
    s.databasePath = databasePath;
    s.dialect = o.dialect;
    s.fixedNow = fixedNow(o.fixedDate);
    // Two bills typed alike by one clerk must not share a saving time, or the second
    // would be taken for a resend of the first.
    s.fixedClockRuns = true;
    s.tracePath = o.traceFile;
    // Trimmed so that stray spaces from the command line do not make a different operator code.
    s.operatorCode = o.userCode.trimmed();
    s.fourEyes = o.fourEyes;
    s.readerPath = o.readerDb;
    // Each bound in seconds; "0" leaves the server's own, empty keeps the default.
    const auto seconds = [](const QString &v, int *ms) {
        if (!v.isEmpty())
            *ms = v.toInt() * 1000;
    };
    ServerLimits &l = s.serverLimits;
    seconds(o.lockTimeout, &l.lockTimeoutMs);
    seconds(o.statementTimeout, &l.statementTimeoutMs);
    seconds(o.idleTimeout, &l.idleInTransactionMs);
    seconds(o.failoverWait, &l.failoverWaitMs);
    seconds(o.commitTimeout, &l.commitWaitMs);
    if (!o.readConnections.isEmpty())
        s.readConnections = o.readConnections.toInt();
    // One option sets three bounds. Example: 30 gives a TCP user timeout of 30000 ms, keepalive
    // idle 15 s and interval 5 s; 4 gives 4000 ms, 2 s and 1 s, because max keeps the division
    // from reaching 0; 0 sets all three to 0.
    if (!o.netTimeout.isEmpty()) {
        const int net = o.netTimeout.toInt();
        l.tcpUserTimeoutMs = net * 1000;
        l.keepalivesIdleS = net > 0 ? std::max(1, net / 2) : 0;
        l.keepalivesIntervalS = net > 0 ? std::max(1, net / 6) : 0;
    }
    return s;
}

} // namespace HostStartup
