// The host program's logic without windows: options and settings file, the user-code
// short string, and the module loader's answers for good and broken libraries.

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
    void shortString_data();
    void shortString();
    void loader_data();
    void loader();
    void fixedClock_data();
    void fixedClock();

private:
    QTemporaryDir m_dir;
};

void TstHostOptions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Keep the user's own settings file out of the way.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdg"))));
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

QTEST_GUILESS_MAIN(TstHostOptions)
#include "tst_hostoptions.moc"
