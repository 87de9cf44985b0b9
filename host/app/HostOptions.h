#pragma once
// The host program's settings: its own settings file, overridden by the command line.

#include "ModuleLoader.h"

#include <QString>
#include <QStringList>
#include <optional>

struct HostOptions
{
    QString settingsFile; ///< the host's own settings file (QSettings INI format)
    QString dbPath;       ///< empty: the demo database in the data folder
    QString userCode = QStringLiteral("0001");
    QString dialect = QStringLiteral("SQLSERVER");
    QString fixedDate; ///< yyyymmdd or yyyymmddhhmmss; empty: the real clock
    QString configDir; ///< folder of "Quilmarpos.ini"; empty: see HostStartup::configDir
    QString traceFile; ///< empty: no trace; see HostStartup::tracePath
    QString printer;   ///< CUPS queue for direct printing instead of the default one
    QString modulePath;
    /// Bounds on waits on a database server, in seconds ("0": the server's own setting;
    /// empty: the host's default): another host's lock, one statement, a transaction left
    /// idle, and a silent network connection.
    QString lockTimeout;
    QString statementTimeout;
    QString idleTimeout;
    QString netTimeout;
    /// Waiting for a server that takes writes (a primary failing over to its standby), and
    /// for a commit's answer (a synchronous standby's confirmation), in seconds.
    QString failoverWait;
    QString commitTimeout;
    /// Service 34 refuses a bill made by the operator logged in (--four-eyes, four-eyes=true).
    bool fourEyes = false;
    /// --history: the bill whose versions are printed, after which the program ends.
    std::optional<QString> historyBill;
    /// Minutes without a key or mouse event after which the host asks the operator's
    /// password again ("30s": seconds); empty or "0": never.
    QString idleLock;
    /// idleLock in seconds, once read; 0: never.
    int idleLockSeconds = 0;
    /// Connections a search over several months reads them on at once ("1": one statement;
    /// empty: one per core).
    QString readConnections;
    /// A server (a standby) for the detail query's long reads; empty: the --db server. Only
    /// with a server database.
    QString readerDb;
    /// Said once at start, not fatal (a settings file with a password others can read).
    QStringList warnings;
    /// Where the sign-on's password comes from: asked in a dialog (or on the terminal for
    /// --set-password), or read as one line from a file descriptor (--password-stdin: 0,
    /// --password-fd N). Command line only: a settings file cannot sign anyone on.
    int passwordFd = -1;
    /// The code came from --user or the settings file; else the sign-on offers the code
    /// signed on last (lastUser in the settings file).
    bool userGiven = false;
    QString lastUser;
    /// Not an option: the name of the operator signed on, as the sign-on found it.
    QString userName;
    /// "host" (empty): the host checks passwords against tbzyda's hashes; "server": the
    /// PostgreSQL server checks the password of the role tbzyjs maps the operator to.
    QString signOnMode;
    bool serverSignOn() const { return signOnMode == QLatin1String("server"); }
    /// --set-password CODE: set that operator's password and end.
    QString setPasswordFor;
    std::optional<ScreenKind> screenshotScreen;
    QString screenshotFile;
    bool help = false;
    bool version = false;

    /// Reads the settings file named by --settings (or the default one when it exists),
    /// then applies the command line (args without the program name). Answers nullopt and
    /// a readable *error for an unknown option, a missing value or a malformed value.
    static std::optional<HostOptions> parse(const QStringList &args, QString *error);

    /// Usage text for --help and for errors.
    static QString usage();
    /// Default settings file: "whthbsd-host.ini" in the user's configuration folder.
    static QString defaultSettingsFile();
    /// Folder of the demo database made on first run.
    static QString defaultDataDir();
    /// Screen names the screenshot option takes: input, qr, search, billsearch.
    static std::optional<ScreenKind> screenFromName(const QString &name);
    /// True for yyyymmdd or yyyymmddhhmmss naming a real date (and time).
    static bool isValidFixedDate(const QString &text);
};
