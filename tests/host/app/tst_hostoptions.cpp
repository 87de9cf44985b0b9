// The host program's logic without windows: options and settings file, the user-code
// short string, the module loader's answers for good and broken libraries, and where the
// host looks for its module and keeps its files, installed or in the build tree.

#include "HostOptions.h"
#include "HostStartup.h"
#include "ModuleLoader.h"

#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

class TstHostOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void settingsFileUnderCommandLine();
    void idleLock_data();
    void idleLock();
    void signOnOptions_data();
    void signOnOptions();
    void serverSignOn_data();
    void serverSignOn();
    void settingsFileSignsNobodyOn();
    void shortString_data();
    void shortString();
    void loader_data();
    void loader();
    void fixedClock_data();
    void fixedClock();
    void serverWaits_data();
    void serverWaits();
    void readConnections_data();
    void readConnections();
    void readerDb_data();
    void readerDb();
    void readerDbFromSettingsFile();
    void places_data();
    void places();

private:
    QTemporaryDir m_dir;
};

void TstHostOptions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Keep the user's own settings file out of the way.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdg"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdgdata"))));
}

void TstHostOptions::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<QString>("summary");

    auto row = [](const char *name, QStringList args, const char *error, const char *summary) {
        QTest::newRow(name) << args << QString::fromUtf8(error) << QString::fromUtf8(summary);
    };
    row("defaults", {}, "", "0001|SQLSERVER||-|");
    row("all options",
        {"--db", "/x/a.db", "--user", "0002", "--dialect", "db2", "--date", "20240615",
         "--config-dir", "/cfg", "--trace", "/t.log", "--module", "/m.so"},
        "", "0002|DB2|20240615|-|");
    row("inline values", {"--user=0002", "--date=20240615103000", "--dialect=Oracle"}, "",
        "0002|ORACLE|20240615103000|-|");
    row("screenshot", {"--screenshot", "billsearch", "/tmp/x.png"}, "",
        "0001|SQLSERVER||3|/tmp/x.png");
    row("screenshot by export name", {"--screenshot", "GetDreamFormQr", "q.png"}, "",
        "0001|SQLSERVER||1|q.png");
    row("screenshot without file", {"--screenshot", "input"}, "--screenshot", "");
    row("unknown screen", {"--screenshot", "main", "x.png"}, "main", "");
    row("unknown option", {"--verbose"}, "--verbose", "");
    row("positional", {"extra"}, "extra", "");
    row("missing value", {"--db"}, "--db", "");
    row("bad dialect", {"--dialect", "mysql"}, "MYSQL", "");
    row("no such day", {"--date", "20240230"}, "20240230", "");
    row("short date", {"--date", "202406"}, "202406", "");
    row("bad time", {"--date", "20240615256000"}, "20240615256000", "");
    row("empty user", {"--user", ""}, "操作员", "");
    row("idle lock", {"--idle-lock", "15"}, "", "0001|SQLSERVER||-|");
    row("idle lock not minutes", {"--idle-lock", "soon"}, "--idle-lock", "");
    row("idle lock over a day", {"--idle-lock", "1441"}, "--idle-lock", "");
    row("missing settings file", {"--settings", "/no/such/file.ini"}, "/no/such/file.ini", "");
}

void TstHostOptions::parse()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, summary);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    if (!error.isEmpty()) {
        QVERIFY(!o);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(o, qPrintable(why));
    const QString screen =
            o->screenshotScreen ? QString::number(int(*o->screenshotScreen)) : QStringLiteral("-");
    QCOMPARE(QStringList({o->userCode, o->dialect, o->fixedDate, screen, o->screenshotFile})
                     .join(QLatin1Char('|')),
             summary);
    if (args.contains(QStringLiteral("--db"))) {
        QCOMPARE(o->dbPath, QStringLiteral("/x/a.db"));
        QCOMPARE(o->configDir, QStringLiteral("/cfg"));
        QCOMPARE(o->traceFile, QStringLiteral("/t.log"));
        QCOMPARE(o->modulePath, QStringLiteral("/m.so"));
    }
}

void TstHostOptions::settingsFileUnderCommandLine()
{
    const QString file = m_dir.filePath(QStringLiteral("host.ini"));
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("db"), QStringLiteral("/from/file.db"));
        s.setValue(QStringLiteral("user"), QStringLiteral("0002"));
        s.setValue(QStringLiteral("dialect"), QStringLiteral("DB2"));
        s.setValue(QStringLiteral("trace"), QStringLiteral("/from/file.log"));
    }
    QString why;
    auto o = HostOptions::parse({"--settings", file, "--user", "0001"}, &why);
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->dbPath, QStringLiteral("/from/file.db"));
    QCOMPARE(o->userCode, QStringLiteral("0001")); // the command line wins
    QCOMPARE(o->dialect, QStringLiteral("DB2"));
    QCOMPARE(o->traceFile, QStringLiteral("/from/file.log"));

    // A bad value in the file is refused like one on the command line.
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("date"), QStringLiteral("2024-06-15"));
    }
    o = HostOptions::parse({"--settings", file}, &why);
    QVERIFY(!o);
    QVERIFY2(why.contains(QStringLiteral("2024-06-15")), qPrintable(why));
}

void TstHostOptions::idleLock_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("seconds"); ///< -1: refused
    QTest::newRow("off") << "0" << 0;
    QTest::newRow("minutes") << "15" << 900;
    QTest::newRow("minutes with m") << "2m" << 120;
    QTest::newRow("seconds") << "30s" << 30;
    QTest::newRow("a day") << "1440" << 86400;
    QTest::newRow("a day in seconds") << "86400s" << 86400;
    QTest::newRow("over a day") << "1441" << -1;
    QTest::newRow("over a day in seconds") << "86401s" << -1;
    QTest::newRow("negative") << "-1s" << -1;
    QTest::newRow("hours") << "1h" << -1;
    QTest::newRow("words") << "soon" << -1;
}

// Whole minutes as before; seconds written as such, for a short lock to try or test.
void TstHostOptions::idleLock()
{
    QFETCH(QString, value);
    QFETCH(int, seconds);
    QString why;
    const auto o = HostOptions::parse({"--idle-lock", value}, &why);
    if (seconds < 0) {
        QVERIFY(!o);
        QVERIFY2(why.contains(QStringLiteral("--idle-lock")) && why.contains(value),
                 qPrintable(why));
        return;
    }
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->idleLockSeconds, seconds);
}

void TstHostOptions::signOnOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("fd");         ///< the password's descriptor; -1: the dialog
    QTest::addColumn<QString>("setFor"); ///< --set-password
    QTest::addColumn<QString>("error");  ///< empty: accepted
    QTest::newRow("dialog") << QStringList{} << -1 << ""
                            << "";
    QTest::newRow("standard input") << QStringList{"--password-stdin"} << 0 << ""
                                    << "";
    QTest::newRow("descriptor") << QStringList{"--password-fd", "5"} << 5 << ""
                                << "";
    QTest::newRow("descriptor inline") << QStringList{"--password-fd=3"} << 3 << ""
                                       << "";
    QTest::newRow("descriptor not a number") << QStringList{"--password-fd", "x"} << -1 << ""
                                             << "--password-fd";
    QTest::newRow("descriptor missing") << QStringList{"--password-fd"} << -1 << ""
                                        << "--password-fd";
    QTest::newRow("set password") << QStringList{"--set-password", "0002", "--password-stdin"} << 0
                                  << "0002"
                                  << "";
}

void TstHostOptions::signOnOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, fd);
    QFETCH(QString, setFor);
    QFETCH(QString, error);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    if (!error.isEmpty()) {
        QVERIFY(!o);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->passwordFd, fd);
    QCOMPARE(o->setPasswordFor, setFor);
}

void TstHostOptions::serverSignOn_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("error"); ///< empty: accepted
    const QString url = QStringLiteral("postgresql://clerk@127.0.0.1:5432/store");
    QTest::newRow("host by default") << QStringList{"--db", url} << false << "";
    QTest::newRow("server") << QStringList{"--db", url, "--sign-on", "server"} << true << "";
    QTest::newRow("server, any case") << QStringList{"--db", url, "--sign-on=Server"} << true << "";
    QTest::newRow("host named") << QStringList{"--sign-on", "host"} << false << "";
    QTest::newRow("SQLite file") << QStringList{"--db", "/x/a.db", "--sign-on", "server"} << false
                                 << "SQLite";
    QTest::newRow("demo database") << QStringList{"--sign-on", "server"} << false << "SQLite";
    QTest::newRow("unknown way") << QStringList{"--db", url, "--sign-on", "ldap"} << false
                                 << "--sign-on";
}

// The server's own authentication exists only on a server: a file is refused, not quietly
// checked by the host.
void TstHostOptions::serverSignOn()
{
    QFETCH(QStringList, args);
    QFETCH(bool, server);
    QFETCH(QString, error);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    if (!error.isEmpty()) {
        QVERIFY(!o);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->serverSignOn(), server);
}

// What a settings file says never signs anyone on without the dialog; it offers the code
// signed on last unless it names one.
void TstHostOptions::settingsFileSignsNobodyOn()
{
    const QString file = m_dir.filePath(QStringLiteral("signon.ini"));
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("password-stdin"), true);
        s.setValue(QStringLiteral("password-fd"), 0);
        s.setValue(QStringLiteral("set-password"), QStringLiteral("0001"));
        s.setValue(QStringLiteral("lastUser"), QStringLiteral("0002"));
    }
    QString why;
    auto o = HostOptions::parse({"--settings", file}, &why);
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->passwordFd, -1);
    QVERIFY(o->setPasswordFor.isEmpty());
    QCOMPARE(o->lastUser, QStringLiteral("0002"));
    QVERIFY(!o->userGiven);
    o = HostOptions::parse({"--settings", file, "--user", "0001"}, &why);
    QVERIFY(o && o->userGiven);
}

void TstHostOptions::shortString_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("bytes");       // the length byte
    QTest::addColumn<QString>("decoded"); // what the module reads back

    QTest::newRow("ascii") << "0001" << 4 << "0001";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("chinese") << "张三" << 4 << "张三";
    QTest::newRow("255 ascii") << QString(255, u'a') << 255 << QString(255, u'a');
    QTest::newRow("300 ascii cut") << QString(300, u'a') << 255 << QString(255, u'a');
    // 128 two-byte characters are 256 bytes: the last one does not fit and is not split.
    QTest::newRow("chinese cut whole") << QString(128, u'张') << 254 << QString(127, u'张');
    QTest::newRow("odd cut") << QString(254, u'a') + QStringLiteral("张") << 254
                             << QString(254, u'a');
}

void TstHostOptions::shortString()
{
    QFETCH(QString, code);
    QFETCH(int, bytes);
    QFETCH(QString, decoded);
    const QByteArray s = ModuleLoader::toShortString(code);
    QCOMPARE(int(static_cast<unsigned char>(s.at(0))), bytes);
    QCOMPARE(s.size(), bytes + 1);
    QStringDecoder gbk("GBK");
    QCOMPARE(QString(gbk.decode(s.mid(1))), decoded);
}

void TstHostOptions::loader_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("mentions");

    const QString notLib = m_dir.filePath(QStringLiteral("libNotALibrary.so"));
    QFile f(notLib);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not an ELF file\n");
    f.close();

    QTest::newRow("module") << qEnvironmentVariable("WHTHBSD_MODULE") << true << QStringList();
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("libNone.so")) << false
                                  << QStringList({"找不到", "libNone.so"});
    QTest::newRow("folder") << m_dir.path() << false << QStringList({m_dir.path()});
    QTest::newRow("not a library")
            << notLib << false << QStringList({"无法加载", "libNotALibrary.so"});
    QTest::newRow("missing exports")
            << QStringLiteral(PARTIAL_MODULE) << false
            << QStringList({"缺少入口函数", "GetDreamFormQr", "GetDreamFormSearch",
                            "GetDreamFormBillSearch"});
}

void TstHostOptions::loader()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QStringList, mentions);
    ModuleLoader loader;
    QCOMPARE(loader.load(path), ok);
    QCOMPARE(loader.isLoaded(), ok);
    for (int i = 0; i < kScreenCount; ++i)
        QCOMPARE(loader.entry(static_cast<ScreenKind>(i)) != nullptr, ok);
    for (const QString &m : mentions)
        QVERIFY2(loader.errorText().contains(m), qPrintable(loader.errorText()));
    if (!ok) {
        QVERIFY(!loader.errorText().isEmpty());
        // The partial library must not stay half-usable.
        QVERIFY(!loader.entry(ScreenKind::Input));
    }
}

void TstHostOptions::fixedClock_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("now"); // empty: the real clock
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("date") << "20240615"
                          << "20240615090000";
    QTest::newRow("date and time") << "20240615235959"
                                   << "20240615235959";
}

void TstHostOptions::fixedClock()
{
    QFETCH(QString, date);
    QFETCH(QString, now);
    HostOptions o;
    o.fixedDate = date;
    o.dialect = QStringLiteral("DB2");
    o.traceFile = QStringLiteral("/t.log");
    o.userCode = QStringLiteral(" 0002 ");
    const HostSettings s = HostStartup::settings(o, QStringLiteral("/d.db"));
    QCOMPARE(s.databasePath, QStringLiteral("/d.db"));
    // The coordinator acts for the operator logged in at the host.
    QCOMPARE(s.operatorCode, QStringLiteral("0002"));
    QCOMPARE(s.dialect, QStringLiteral("DB2"));
    QCOMPARE(s.tracePath, QStringLiteral("/t.log"));
    QCOMPARE(s.fixedNow.has_value(), !now.isEmpty());
    if (s.fixedNow)
        QCOMPARE(s.fixedNow->toString(QStringLiteral("yyyyMMddHHmmss")), now);
    // A demo on a fixed date still gives each save its own time of day.
    QVERIFY(s.fixedClockRuns);
}

void TstHostOptions::serverWaits_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("failoverMs"); // -1: refused
    QTest::addColumn<int>("commitMs");
    const ServerLimits defaults;
    QTest::newRow("defaults") << QStringList{} << defaults.failoverWaitMs << defaults.commitWaitMs;
    QTest::newRow("given") << QStringList{"--failover-wait", "5", "--commit-timeout", "120"} << 5000
                           << 120000;
    QTest::newRow("zero") << QStringList{"--failover-wait", "0", "--commit-timeout", "0"} << 0 << 0;
    QTest::newRow("not a number") << QStringList{"--failover-wait", "soon"} << -1 << -1;
    QTest::newRow("negative") << QStringList{"--commit-timeout", "-1"} << -1 << -1;
}

// The waits of a failover and of a synchronous commit reach the connection's limits.
void TstHostOptions::serverWaits()
{
    QFETCH(QStringList, args);
    QFETCH(int, failoverMs);
    QFETCH(int, commitMs);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    QCOMPARE(o.has_value(), failoverMs >= 0);
    if (!o)
        return;
    const HostSettings s = HostStartup::settings(*o, QStringLiteral("/d.db"));
    QCOMPARE(s.serverLimits.failoverWaitMs, failoverMs);
    QCOMPARE(s.serverLimits.commitWaitMs, commitMs);
}

void TstHostOptions::readConnections_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("connections"); // -1: refused; 0: one per core
    QTest::newRow("default") << QStringList{} << 0;
    QTest::newRow("off") << QStringList{"--read-connections", "1"} << 1;
    QTest::newRow("four") << QStringList{"--read-connections=4"} << 4;
    QTest::newRow("none") << QStringList{"--read-connections", "0"} << -1;
    QTest::newRow("not a number") << QStringList{"--read-connections", "all"} << -1;
}

// How many connections a union of months is read on reaches the coordinator's settings.
void TstHostOptions::readConnections()
{
    QFETCH(QStringList, args);
    QFETCH(int, connections);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    QCOMPARE(o.has_value(), connections >= 0);
    if (o)
        QCOMPARE(HostStartup::settings(*o, QStringLiteral("/d.db")).readConnections, connections);
}

void TstHostOptions::readerDb_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reader"); // what reaches the settings; "!text": refused with text
    const QString server = QStringLiteral("postgresql://clerk@db1:5432/store");
    const QString standby = QStringLiteral("postgresql://clerk@db2:5432/store");
    QTest::newRow("none") << QStringList{"--db", server} << QString();
    QTest::newRow("a standby's URL")
            << QStringList{"--db", server, "--reader-db", standby} << standby;
    QTest::newRow("inline, key=value form")
            << QStringList{"--db", server, "--reader-db=host=db2 dbname=store"}
            << QStringLiteral("host=db2 dbname=store");
    QTest::newRow("the list, a standby preferred")
            << QStringList{"--db", server, "--reader-db",
                           "postgresql://db1,db2/store?target_session_attrs=prefer-standby"}
            << QStringLiteral("postgresql://db1,db2/store?target_session_attrs=prefer-standby");
    QTest::newRow("SQLite database")
            << QStringList{"--db", "/x/a.db", "--reader-db", standby} << QStringLiteral("!SQLite");
    QTest::newRow("SQLite demo database")
            << QStringList{"--reader-db", standby} << QStringLiteral("!SQLite");
    QTest::newRow("a file as the reader")
            << QStringList{"--db", server, "--reader-db", "/x/b.db"} << QStringLiteral("!/x/b.db");
    QTest::newRow("password hidden in the refusal")
            << QStringList{"--db", "/x/a.db", "--reader-db", "postgresql://clerk:pw1@db2/store"}
            << QStringLiteral("!clerk:***@db2");
}

// The reader goes to the coordinator's settings; a database without standbys refuses it.
void TstHostOptions::readerDb()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reader);
    QString why;
    const auto o = HostOptions::parse(args, &why);
    if (reader.startsWith(u'!')) {
        QVERIFY(!o);
        QVERIFY2(why.contains(reader.mid(1)), qPrintable(why));
        QVERIFY2(why.contains(QStringLiteral("--reader-db")), qPrintable(why));
        QVERIFY2(!why.contains(QStringLiteral("pw1")), qPrintable(why));
        return;
    }
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(HostStartup::settings(*o, o->dbPath).readerPath, reader);
}

void TstHostOptions::readerDbFromSettingsFile()
{
    const QString file = m_dir.filePath(QStringLiteral("reader.ini"));
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("db"), QStringLiteral("postgresql://clerk@db1/store"));
        s.setValue(QStringLiteral("reader-db"),
                   QStringLiteral("postgresql://clerk:pw9secret@db2/store"));
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QString why;
    auto o = HostOptions::parse({"--settings", file}, &why);
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->readerDb, QStringLiteral("postgresql://clerk:pw9secret@db2/store"));
    // Its password is kept as carefully as the main URL's.
    QCOMPARE(o->warnings.size(), 1);
    QVERIFY(!o->warnings.first().contains(QStringLiteral("pw9secret")));
    o = HostOptions::parse({"--settings", file, "--reader-db", "postgresql://db3/store"}, &why);
    QVERIFY2(o, qPrintable(why));
    QCOMPARE(o->readerDb, QStringLiteral("postgresql://db3/store"));
}

void TstHostOptions::places_data()
{
    QTest::addColumn<QString>("layout"); ///< what lies around the program's folder
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("envConfig"); ///< $QUILMAR_CONFIG_DIR
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("configDir");
    QTest::addColumn<QString>("trace");
    // $BIN: the program's folder; $INSTALLED: the module's installed place under the same
    // prefix; $BUILD: the build tree's module; $CONFIG, $DATA: the user's folders.
    const QStringList relTrace{"--trace", "logs/t.log"};
    QTest::newRow("installed") << "installed" << relTrace << ""
                               << "$INSTALLED"
                               << "$CONFIG"
                               << "$DATA/logs/t.log";
    QTest::newRow("installed, options win")
            << "installed"
            << QStringList{"--module", "/m.so", "--config-dir", "/cfg", "--trace", "/t.log"} << ""
            << "/m.so"
            << "/cfg"
            << "/t.log";
    QTest::newRow("installed, environment") << "installed" << QStringList() << "/envcfg"
                                            << "$INSTALLED"
                                            << "/envcfg"
                                            << "";
    QTest::newRow("build tree") << "build" << relTrace << ""
                                << "$BUILD"
                                << "$BIN"
                                << "logs/t.log";
    QTest::newRow("module beside the program") << "beside" << relTrace << ""
                                               << "$BIN/libDllWhThBsd.so"
                                               << "$BIN"
                                               << "logs/t.log";
    QTest::newRow("a folder in the module's place") << "folder" << relTrace << ""
                                                    << "$BUILD"
                                                    << "$BIN"
                                                    << "logs/t.log";
}

// Installed, the module lies under the program's prefix and the host writes only in the
// user's folders; from the build tree everything stays as it was.
void TstHostOptions::places()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, args);
    QFETCH(QString, envConfig);
    QFETCH(QString, module);
    QFETCH(QString, configDir);
    QFETCH(QString, trace);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString installed = prefix + QStringLiteral("/" MODULE_INSTALL_DIR "/libDllWhThBsd.so");
    QString bin = prefix + QStringLiteral("/" INSTALL_BINDIR);
    if (layout == QLatin1String("build") || layout == QLatin1String("beside"))
        bin = root.filePath(QStringLiteral("build/host/app"));
    QVERIFY(QDir().mkpath(bin));
    auto touch = [](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("\x7f"
                                                       "ELF") == 4;
    };
    if (layout == QLatin1String("installed"))
        QVERIFY(touch(installed));
    else if (layout == QLatin1String("beside"))
        QVERIFY(touch(bin + QStringLiteral("/libDllWhThBsd.so")));
    else if (layout == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(installed));

    const QByteArray savedModule = qgetenv("WHTHBSD_MODULE");
    const auto restore = qScopeGuard([&] {
        qputenv("WHTHBSD_MODULE", savedModule);
        qunsetenv("QUILMAR_CONFIG_DIR");
    });
    qunsetenv("WHTHBSD_MODULE");
    if (envConfig.isEmpty())
        qunsetenv("QUILMAR_CONFIG_DIR");
    else
        qputenv("QUILMAR_CONFIG_DIR", QFile::encodeName(envConfig));

    const auto expand = [&](QString text) {
        text.replace(QLatin1String("$INSTALLED"), installed);
        text.replace(QLatin1String("$BUILD"), QStringLiteral(BUILD_MODULE));
        text.replace(QLatin1String("$BIN"), bin);
        text.replace(QLatin1String("$CONFIG"), m_dir.filePath(QStringLiteral("xdg/whthbsd-host")));
        text.replace(QLatin1String("$DATA"),
                     m_dir.filePath(QStringLiteral("xdgdata/whthbsd-host")));
        return text;
    };
    QString error;
    const auto o = HostOptions::parse(args, &error);
    QVERIFY2(o, qPrintable(error));
    QCOMPARE(HostStartup::isInstalled(bin), layout == QLatin1String("installed"));
    QCOMPARE(HostStartup::modulePath(*o, bin), expand(module));
    QCOMPARE(HostStartup::configDir(*o, bin), expand(configDir));
    QCOMPARE(HostStartup::tracePath(*o, bin), expand(trace));
}

QTEST_GUILESS_MAIN(TstHostOptions)
#include "tst_hostoptions.moc"
