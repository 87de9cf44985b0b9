// The whthbsd-host executable, run as a headless check would run it: broken modules and
// bad options end with a message and an exit code, never a crash; the screenshot option
// writes a PNG of each screen; the first run makes its demo database; installed, it finds
// its module under its prefix and writes only in the user's folders. Each run signs the
// demo operator on with its password on standard input, as scripts do.

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

} // namespace

class TstHostExe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void badModule_data();
    void badModule();
    void badOptions_data();
    void badOptions();
    void screenshot_data();
    void screenshot();
    void firstRunMakesDemoDatabase();
    void unusableDatabaseFile_data();
    void unusableDatabaseFile();
    void passwordNotInCommandLine();
    void signOn_data();
    void signOn();
    void setPassword_data();
    void setPassword();
    void idleLock_data();
    void idleLock();
    void filesNeverTheDatabase_data();
    void filesNeverTheDatabase();
    void installed_data();
    void installed();

private:
    /// Runs the host; without a display when display is false (no platform, no X, no Wayland).
    /// input goes to its standard input, read as the sign-on's password (--password-stdin);
    /// a null one: no such option.
    Run run(const QStringList &args, bool display = true,
            const QByteArray &input = QByteArrayLiteral("demo0001\n"));
    /// A demo database of its own, made by the host's first run.
    QString freshDemo(const QString &name);

    QTemporaryDir m_dir;
    QString m_db;
};

void TstHostExe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = m_dir.filePath(QStringLiteral("demo.db"));
}

Run TstHostExe::run(const QStringList &args, bool display, const QByteArray &input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The user's own data and settings stay out of it.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!display) {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HOST_EXE),
            input.isNull() ? args : args + QStringList{QStringLiteral("--password-stdin")});
    if (p.waitForStarted()) {
        p.write(input);
        p.closeWriteChannel();
    }
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void TstHostExe::badModule_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("mentions");
    const QString junk = m_dir.filePath(QStringLiteral("libJunk.so"));
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\x7f'));
    f.close();
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("libGone.so")) << "libGone.so";
    QTest::newRow("not a library") << junk << "libJunk.so";
    QTest::newRow("missing exports") << QStringLiteral(PARTIAL_MODULE) << "GetDreamFormQr";
}

void TstHostExe::badModule()
{
    QFETCH(QString, module);
    QFETCH(QString, mentions);
    const QString png = m_dir.filePath(QStringLiteral("never.png"));
    const Run r = run(
            {"--module", module, "--db", m_db, "--date", "20240615", "--screenshot", "input", png});
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 3);
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    QVERIFY(!QFile::exists(png));
}

void TstHostExe::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--screenshot";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << "whthbsd-host " WHTHBSD_VERSION "\n";
    QTest::newRow("dialect") << QStringList{"--dialect", "mysql"} << 2 << "MYSQL";
    QTest::newRow("date") << QStringList{"--date", "20241301"} << 2 << "20241301";
    QTest::newRow("screen") << QStringList{"--screenshot", "nope", "x.png"} << 2 << "nope";
    QTest::newRow("trace on the database")
            << QStringList{"--db", m_db, "--trace", m_db + "-wal", "--date", "20240615"} << 2
            << m_db + "-wal";
}

void TstHostExe::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, mentions);
    // Options are read, and the usage printed, before anything needs a display.
    const Run r = run(args, false);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2((r.out + r.err).contains(mentions), qPrintable(r.out + r.err));
}

void TstHostExe::screenshot_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("dialect");
    QTest::newRow("input") << "input"
                           << "SQLSERVER";
    QTest::newRow("qr") << "qr"
                        << "DB2";
    QTest::newRow("search") << "search"
                            << "ORACLE";
    QTest::newRow("billsearch") << "billsearch"
                                << "SQLSERVER";
}

void TstHostExe::screenshot()
{
    QFETCH(QString, screen);
    QFETCH(QString, dialect);
    const QString png = m_dir.filePath(screen + QStringLiteral(".png"));
    const Run r = run({"--db", m_db, "--date", "20240615", "--dialect", dialect, "--config-dir",
                       m_dir.filePath(QStringLiteral("cfg")), "--screenshot", screen, png});
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // No dialog had to be closed on the way.
    QVERIFY2(!r.err.contains(QStringLiteral("画面提示")), qPrintable(r.err));
    const QImage image(png);
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= 800 && image.height() >= 500);
    // Something was drawn: the picture is not one flat colour.
    const QImage small = image.scaled(40, 30);
    QSet<QRgb> colours;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            colours.insert(small.pixel(x, y));
    QVERIFY(colours.size() > 3);
}

void TstHostExe::firstRunMakesDemoDatabase()
{
    const QString expected = m_dir.filePath(QStringLiteral("data/whthbsd-host/demo.db"));
    QVERIFY(!QFile::exists(expected));
    const QString png = m_dir.filePath(QStringLiteral("first.png"));
    Run r = run({"--date", "20240615", "--screenshot", "qr", png});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(expected));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    // The second run uses it as it is.
    const QDateTime made = QFileInfo(expected).lastModified();
    r = run({"--date", "20240615", "--screenshot", "qr", png});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(!r.err.contains(expected));
    QCOMPARE(QFileInfo(expected).lastModified(), made);
}

void TstHostExe::unusableDatabaseFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("0 bytes") << QByteArray();
    QTest::newRow("text") << QByteArray("这不是数据库\n").repeated(400);
    QTest::newRow("an empty SQLite database") << QByteArray("sqlite3");
}

// A --db file that is no host database is refused at start with a message naming it, and is
// left as it was.
void TstHostExe::unusableDatabaseFile()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("客户 数据.db"));
    QFile::remove(path);
    if (content == "sqlite3") {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {path, QStringLiteral("create table t(a);")});
        QVERIFY(p.waitForFinished() && p.exitCode() == 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QString png = m_dir.filePath(QStringLiteral("never.png"));
    const Run r = run({"--db", path, "--date", "20240615", "--screenshot", "input", png});
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.err.contains(path), qPrintable(r.err));
    QVERIFY(!QFile::exists(png));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

// A password given with --db (or --reader-db, in its inline form here) is gone from the
// process's command line while the host runs: a server that accepts and never answers holds
// the host in its connect.
void TstHostExe::passwordNotInCommandLine()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) == 0);
    QVERIFY(::listen(listener, 1) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0);
    const QString url = QStringLiteral("postgresql://clerk:S3cretPw@127.0.0.1:%1/store")
                                .arg(ntohs(addr.sin_port));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HOST_EXE),
            {QStringLiteral("--db"), url,
             QStringLiteral("--reader-db=postgresql://clerk:S3cretPw2@127.0.0.1:1/store")});
    QVERIFY(p.waitForStarted());
    pollfd waiting{listener, POLLIN, 0};
    const bool connected = ::poll(&waiting, 1, 60000) == 1;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
    const bool read = cmdline.open(QIODevice::ReadOnly);
    const QByteArray shown = cmdline.readAll();
    p.kill();
    p.waitForFinished();
    ::close(listener);
    QVERIFY2(connected, p.readAllStandardError().constData());
    QVERIFY(read);
    QVERIFY2(!shown.contains("S3cretPw"), shown.constData());
    QVERIFY2(shown.contains("clerk:***@127.0.0.1"), shown.constData());
    QVERIFY2(shown.contains("--reader-db=postgresql://clerk:***@127.0.0.1:1/store"),
             shown.constData());
}

QString TstHostExe::freshDemo(const QString &name)
{
    const QString db = m_dir.filePath(name);
    QFile::remove(db);
    const Run made = run({"--db", db, "--date", "20240615", "--screenshot", "input",
                          m_dir.filePath(name + QStringLiteral(".png"))});
    return made.exitCode == 0 ? db : QString();
}

void TstHostExe::signOn_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("right password")
            << QStringList{"--user", "0002"} << QByteArray("demo0002\n") << 0 << "";
    QTest::newRow("another's password") << QStringList{"--user", "0002"} << QByteArray("demo0001\n")
                                        << 7 << "操作员编码或密码不对";
    QTest::newRow("unknown operator") << QStringList{"--user", "0099"} << QByteArray("demo0001\n")
                                      << 7 << "操作员编码或密码不对";
    QTest::newRow("no password") << QStringList{"--user", "0001"} << QByteArray("") << 7
                                 << "没有读到操作员 0001 的登录密码";
    QTest::newRow("no way to ask")
            << QStringList{"--user", "0001"} << QByteArray() << 7 << "--password-stdin";
}

void TstHostExe::signOn()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, mentions);
    const QString db = freshDemo(QStringLiteral("signon.db"));
    QVERIFY(!db.isEmpty());
    const QString png = m_dir.filePath(QStringLiteral("signon.png"));
    const QString trace = m_dir.filePath(QStringLiteral("signon.log"));
    QFile::remove(png);
    QFile::remove(trace);
    const Run r = run(args + QStringList{"--db", db, "--date", "20240615", "--trace", trace,
                                         "--screenshot", "qr", png},
                      true, input);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    QCOMPARE(QFile::exists(png), exitCode == 0);
    // The password typed is in neither the trace nor the messages.
    QFile log(trace);
    const QByteArray traced = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    QVERIFY(!traced.contains("demo000"));
    QVERIFY(!r.err.contains(QStringLiteral("demo000")));
}

void TstHostExe::setPassword_data()
{
    QTest::addColumn<QString>("admin");  ///< --user
    QTest::addColumn<QString>("target"); ///< --set-password
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("cleared");     ///< no operator has a password yet
    QTest::addColumn<QString>("mentions"); ///< empty: set
    QTest::newRow("by the administrator")
            << "0001"
            << "0002" << QByteArray("demo0001\nNeu-77\nNeu-77\n") << false << "";
    QTest::newRow("one's own") << "0002"
                               << "0002" << QByteArray("demo0002\nNeu-77\nNeu-77\n") << false << "";
    QTest::newRow("another's, without the right")
            << "0002"
            << "0001" << QByteArray("demo0002\nNeu-77\nNeu-77\n") << false
            << "操作员 0002 没有宿主管理权限(权限码 9030)";
    QTest::newRow("administrator's password wrong")
            << "0001"
            << "0002" << QByteArray("demo0002\nNeu-77\nNeu-77\n") << false
            << "操作员编码或密码不对";
    QTest::newRow("typed differently") << "0001"
                                       << "0002" << QByteArray("demo0001\nNeu-77\nNeu-78\n")
                                       << false << "两次输入的密码不一致";
    QTest::newRow("nobody has one yet") << "0002"
                                        << "0002" << QByteArray("Neu-77\nNeu-77\n") << true << "";
}

void TstHostExe::setPassword()
{
    QFETCH(QString, admin);
    QFETCH(QString, target);
    QFETCH(QByteArray, input);
    QFETCH(bool, cleared);
    QFETCH(QString, mentions);
    const QString db = freshDemo(QStringLiteral("setpw.db"));
    QVERIFY(!db.isEmpty());
    if (cleared) {
        QProcess sql;
        sql.start(QStringLiteral("sqlite3"), {db, QStringLiteral("update tbzyda set f_kl='';")});
        QVERIFY(sql.waitForFinished() && sql.exitCode() == 0);
    }
    const QString trace = m_dir.filePath(QStringLiteral("setpw.log"));
    QFile::remove(trace);
    const Run r = run({"--db", db, "--user", admin, "--trace", trace, "--set-password", target},
                      false, input);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == (mentions.isEmpty() ? 0 : 7), qPrintable(r.err));
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    // The target signs on with the new password only when it was set.
    const QString png = m_dir.filePath(QStringLiteral("setpw.png"));
    const Run after =
            run({"--db", db, "--user", target, "--date", "20240615", "--screenshot", "input", png},
                true, "Neu-77\n");
    QVERIFY2(after.exitCode == (mentions.isEmpty() ? 0 : 7), qPrintable(after.err));
    // Nothing typed is kept in clear: not in the database file, not in the trace.
    for (const QString &file : {db, db + QStringLiteral("-wal"), trace}) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        QVERIFY2(!bytes.contains("Neu-77") && !bytes.contains("demo000"), qPrintable(file));
    }
}

QTEST_GUILESS_MAIN(TstHostExe)
#include "tst_hostexe.moc"

void TstHostExe::idleLock_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("refusals");
    QTest::newRow("same operator") << QByteArray("demo0001\ndemo0001\n") << 0 << 0;
    QTest::newRow("another's password first")
            << QByteArray("demo0001\ndemo0002\ndemo0001\n") << 0 << 1;
    QTest::newRow("no unlock password") << QByteArray("demo0001\n") << 7 << 0;
}

// The real program with a screen open locks after --idle-lock without input and unlocks
// with the next password line: the screen is still open in the shot taken after it. With
// no line left nobody can unlock, and the program ends as a refused sign-on.
void TstHostExe::idleLock()
{
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(int, refusals);
    const QString png = m_dir.filePath(QStringLiteral("locked.png"));
    const QString trace = m_dir.filePath(QStringLiteral("locked.log"));
    QFile::remove(png);
    QFile::remove(trace);
    const Run r = run({"--db", m_db, "--user", "0001", "--date", "20240615", "--trace", trace,
                       "--idle-lock", "1s", "--screenshot", "input", png},
                      true, input);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("画面")), qPrintable(r.err));
    QFile log(trace);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString traced = QString::fromUtf8(log.readAll());
    const qsizetype locked = traced.indexOf(QStringLiteral("idle lock: operator 0001 locked"));
    const qsizetype unlocked = traced.indexOf(QStringLiteral("idle lock: operator 0001 unlocked"));
    QVERIFY2(locked >= 0, qPrintable(traced));
    QCOMPARE(traced.count(QStringLiteral("sign-on refused: operator 0001")), refusals);
    QVERIFY(!traced.contains(QStringLiteral("demo000")));
    QVERIFY(!r.err.contains(QStringLiteral("demo000")));
    if (exitCode != 0) {
        QVERIFY2(r.err.contains(QStringLiteral("没有读到操作员 0001 的解锁密码")),
                 qPrintable(r.err));
        QCOMPARE(unlocked, -1);
        QVERIFY(!QFile::exists(png));
        return;
    }
    QVERIFY2(locked < unlocked, qPrintable(traced));
    // Taken after the unlock, the shot exists only while the screen is open (else exit 5).
    QVERIFY(!QImage(png).isNull());
}

void TstHostExe::filesNeverTheDatabase_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("target"); ///< the database's file the link leads to
    QTest::addColumn<bool>("hard");
    QTest::newRow("trace: symlink to the database") << "--trace"
                                                    << "" << false;
    QTest::newRow("trace: symlink to the -wal to come") << "--trace"
                                                        << "-wal" << false;
    QTest::newRow("trace: hard link to the database") << "--trace"
                                                      << "" << true;
    QTest::newRow("screenshot: symlink to the database") << "--screenshot"
                                                         << "" << false;
}

// The trace and the screenshot are written by the host itself: under another name the
// database is refused at start, with a message naming the file, and is left as it was.
void TstHostExe::filesNeverTheDatabase()
{
    QFETCH(QString, option);
    QFETCH(QString, target);
    QFETCH(bool, hard);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("shop.db"));
    const QByteArray content(4096, 'x');
    {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QString link = dir.filePath(QStringLiteral("host.log"));
    QVERIFY(hard ? ::link(QFile::encodeName(db + target), QFile::encodeName(link)) == 0
                 : QFile::link(db + target, link));
    QStringList args{"--db", db, "--date", "20240615"};
    if (option == QLatin1String("--trace"))
        args << "--trace" << link;
    else
        args << "--screenshot"
             << "input" << link;
    const Run r = run(args);
    QCOMPARE(r.status, QProcess::NormalExit);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(QStringLiteral("%1: 不能使用文件 %2: 它是正在使用的数据库文件。")
                                    .arg(option, link)),
             qPrintable(r.err));
    QFile f(db);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
}

void TstHostExe::installed_data()
{
    QTest::addColumn<QString>("module"); ///< the library put at the module's installed place
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the module") << QStringLiteral(MODULE) << 0;
    // Refused with the installed place named: that, not the build tree's, is the one tried.
    QTest::newRow("a module missing an entry point") << QStringLiteral(PARTIAL_MODULE) << 3;
}

// The program copied to a prefix as the package lays it out, started as the menu starts it:
// no option, no variable naming the module or the configuration folder.
void TstHostExe::installed()
{
    QFETCH(QString, module);
    QFETCH(int, exitCode);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString exe = prefix + QStringLiteral("/" INSTALL_BINDIR "/whthbsd-host");
    const QString placed = prefix + QStringLiteral("/" MODULE_INSTALL_DIR "/libDllWhThBsd.so");
    for (const auto &[from, to] : {std::pair{QStringLiteral(HOST_EXE), exe}, {module, placed}}) {
        QVERIFY(QDir().mkpath(QFileInfo(to).absolutePath()));
        QVERIFY(QFile::copy(from, to));
    }
    const auto listing = [&] {
        QStringList files;
        QDirIterator it(prefix, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    };
    const QStringList before = listing();

    const QString home = root.filePath(QStringLiteral("home"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WHTHBSD_MODULE", "QUILMAR_CONFIG_DIR"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.path());
    const QString png = root.filePath(QStringLiteral("input.png"));
    p.start(exe, {"--date", "20240615", "--trace", "trace.log", "--screenshot", "input", png,
                  "--password-stdin"});
    QVERIFY(p.waitForStarted());
    p.write("demo0001\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(240000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(p.exitCode() == exitCode, qPrintable(err));
    QCOMPARE(listing(), before);
    if (exitCode != 0) {
        QVERIFY2(err.contains(placed), qPrintable(err));
        return;
    }
    const QString data = home + QStringLiteral("/.local/share/whthbsd-host/");
    QVERIFY(QFile::exists(data + QStringLiteral("demo.db")));
    QVERIFY(QFileInfo(data + QStringLiteral("trace.log")).size() > 0);
    QVERIFY(QFileInfo(home + QStringLiteral("/.config/whthbsd-host")).isDir());
    QVERIFY(!QImage(png).isNull());
}
