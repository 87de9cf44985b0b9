// whthbsd-host: the reference host program of the return-and-loss bill module.

#include "BillHistory.h"
#include "HostAllocator.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostOptions.h"
#include "HostSignOn.h"
#include "HostStartup.h"
#include "IdleLock.h"
#include "MainWindow.h"
#include "ModalWatchdog.h"
#include "ModuleLoader.h"
#include "PathGuard.h"
#include "PgDb.h"
#include "ScreenPage.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// Exit codes, so that scripts can tell failures apart.
enum Exit {
    ExitOk = 0,
    ExitUsage = 2,
    ExitModule = 3,
    ExitDatabase = 4,
    ExitScreen = 5,
    ExitImage = 6,
    // 7: the sign-on refused or abandoned (HostSignOn::ExitSignOn).
    ExitNoHistory = 8,
};

void printErr(const QString &text)
{
    std::fprintf(stderr, "whthbsd-host: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

bool headless(const HostOptions &o)
{
    return o.screenshotScreen.has_value() ||
           QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

// Failures before the window exists: stderr always, a message box when someone can see it.
int fail(const HostOptions &o, int code, const QString &text)
{
    printErr(text);
    if (!headless(o))
        QMessageBox::critical(nullptr, QStringLiteral("退货报损单 — 参考宿主"), text);
    return code;
}

int screenshot(MainWindow &w, ScreenKind kind, const QString &file, const IdleLock &idle,
               const bool &noPassword)
{
    ModalWatchdog watchdog;
    watchdog.start();
    w.resize(1100, 720);
    w.show();
    QCoreApplication::processEvents();
    ScreenPage *page = w.openScreen(kind);
    // Let the screen show itself, take its first resize and run anything it queued.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // With --idle-lock the shot shows the screen after the lock has come and gone.
    if (idle.running() && idle.unlocks() == 0) {
        QEventLoop wait;
        QObject::connect(&idle, &IdleLock::unlocked, &wait, &QEventLoop::quit);
        wait.exec();
    }
    watchdog.stop();
    for (const QString &m : watchdog.closed())
        printErr(QStringLiteral("画面提示: %1").arg(m));
    if (noPassword)
        return HostSignOn::ExitSignOn;
    if (!page) {
        const QStringList log = w.logLines();
        printErr(log.isEmpty() ? QStringLiteral("画面没有打开") : log.last());
        return ExitScreen;
    }
    const bool open = w.tabs()->indexOf(page) >= 0 && page->screen();
    const QImage image = w.grab().toImage();
    if (image.isNull() || !image.save(file, "PNG")) {
        printErr(QStringLiteral("无法写入截图: %1").arg(file));
        return ExitImage;
    }
    if (!open) {
        printErr(QStringLiteral("画面打开后随即关闭 (截图已写入 %1)").arg(file));
        return ExitScreen;
    }
    return ExitOk;
}

// The program's own arguments: Qt's (-platform offscreen, -style fusion ...) are left to
// QApplication, as it takes them out of the list it answers.
QStringList hostArguments(int argc, char **argv)
{
    static const QSet<QString> withValue = {"-platform",
                                            "-platformpluginpath",
                                            "-platformtheme",
                                            "-plugin",
                                            "-qwindowgeometry",
                                            "-qwindowicon",
                                            "-qwindowtitle",
                                            "-style",
                                            "-stylesheet",
                                            "-session",
                                            "-display",
                                            "-geometry",
                                            "-title",
                                            "-name",
                                            "-font",
                                            "-bg",
                                            "-fg",
                                            "-btn",
                                            "-visual"};
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--")) && a.size() > 1) {
            if (withValue.contains(a))
                ++i;
            continue;
        }
        args << a;
    }
    return args;
}

// A password in --db or --reader-db would show in ps and /proc/PID/cmdline for the
// program's whole life: once the arguments are copied, the bytes the system shows are
// overwritten with the redacted text.
void hidePasswords(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *value = nullptr;
        if ((qstrcmp(argv[i], "--db") == 0 || qstrcmp(argv[i], "--reader-db") == 0) && i + 1 < argc)
            value = argv[++i];
        else if (qstrncmp(argv[i], "--db=", 5) == 0)
            value = argv[i] + 5;
        else if (qstrncmp(argv[i], "--reader-db=", 12) == 0)
            value = argv[i] + 12;
        if (!value)
            continue;
        const QString given = QString::fromLocal8Bit(value);
        if (!PgDb::isUrl(given))
            continue;
        const QByteArray shown = PgDb::redacted(given).toLocal8Bit();
        if (shown == value)
            continue;
        const size_t room = std::strlen(value);
        const size_t n = std::min(room, size_t(shown.size()));
        std::memcpy(value, shown.constData(), n);
        std::memset(value + n, 0, room - n);
    }
}

/// Reads the options; the exit code when the program ends here (a wrong option, --help,
/// --version).
std::optional<int> readOptions(const QStringList &args, HostOptions *o)
{
    QString error;
    const auto parsed = HostOptions::parse(args, &error);
    if (!parsed) {
        printErr(error);
        std::fputs(HostOptions::usage().toUtf8().constData(), stderr);
        return ExitUsage;
    }
    *o = *parsed;
    for (const QString &w : o->warnings)
        printErr(w);
    if (o->help) {
        std::fputs(HostOptions::usage().toUtf8().constData(), stdout);
        return ExitOk;
    }
    if (o->version) {
        std::printf("whthbsd-host %s\n", WHTHBSD_VERSION);
        return ExitOk;
    }
    return std::nullopt;
}

void placeTrace(HostOptions &o)
{
    if (const QString trace = HostStartup::tracePath(o); trace != o.traceFile) {
        // Moved into the user's data folder, which may not exist yet.
        QDir().mkpath(QFileInfo(trace).absolutePath());
        o.traceFile = trace;
    }
}

// Files the host writes itself must not be the database or its journal files, under any
// name (a symbolic or hard link): writing them damages the database, and closing them drops
// every lock the process holds on it. The module sees the registration too.
bool guardDatabaseFiles(const HostOptions &o)
{
    const QString database = HostStartup::databasePath(o);
    if (!PgDb::isUrl(database))
        PathGuard::registerDatabase(database);
    for (const auto &[option, file] :
         {std::pair{"--trace", o.traceFile}, std::pair{"--screenshot", o.screenshotFile}}) {
        const QString why = PathGuard::refusal(file);
        if (!why.isEmpty()) {
            printErr(QStringLiteral("%1: %2").arg(QLatin1String(option), why));
            return false;
        }
    }
    return true;
}

void nameApplication(QTranslator &qtTexts)
{
    QApplication::setApplicationName(QStringLiteral("whthbsd-host"));
    QApplication::setApplicationVersion(QStringLiteral(WHTHBSD_VERSION));
    // The menu entry's name and icon, so that the desktop shows the window under them.
    QGuiApplication::setDesktopFileName(QStringLiteral("whthbsd-host"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("whthbsd-host")));
    // Qt's own buttons and file dialogs in Chinese, as the rest of the program.
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
}

/// What the module reads from the environment; answers the folder of its settings.
QString prepareModuleEnvironment(const HostOptions &o)
{
    // The module reads "Quilmarpos.ini" from this folder; it must be set before loading.
    const QString configDir = HostStartup::configDir(o);
    QDir().mkpath(configDir);
    qputenv("QUILMAR_CONFIG_DIR", QFile::encodeName(configDir));
    // CUPS takes the default printer from PRINTER before its own settings.
    if (!o.printer.isEmpty())
        qputenv("PRINTER", o.printer.toLocal8Bit());
    return configDir;
}

/// --history: the bill's versions on standard output, without a window or the module.
int printHistory(const HostOptions &o)
{
    const QString path = HostStartup::databasePath(o);
    QString error;
    if (!PgDb::isUrl(path) && !QFileInfo::exists(path)) {
        printErr(QStringLiteral("找不到数据库文件: %1").arg(path));
        return ExitDatabase;
    }
    std::unique_ptr<HostDb> db = HostDb::open(path, {}, &error);
    QString text;
    bool found = false;
    if (!db || !db->upgradeSchema(&error) ||
        !BillHistory::describe(*db, *o.historyBill, &text, &found, &error)) {
        printErr(error);
        return ExitDatabase;
    }
    if (!found) {
        printErr(QStringLiteral("单据 %1 没有历史记录").arg(*o.historyBill));
        return ExitNoHistory;
    }
    std::fputs(text.toUtf8().constData(), stdout);
    return ExitOk;
}

/// The main window until it closes, or the screenshot the options ask for.
int runWindow(const HostOptions &o, ModuleLoader &loader, HostCoordinator *coordinator,
              const QString &dbPath, const QString &startLine, bool *switchOperator)
{
    MainWindow w(&loader, coordinator, o.userCode);
    w.setOperatorName(o.userName);
    bool noPassword = false;
    IdleLock idle(o.idleLockSeconds, [&] {
        for (;;) {
            switch (HostSignOn::unlock(o, dbPath, &w, headless(o))) {
            case HostSignOn::Unlock::Unlocked:
                return;
            case HostSignOn::Unlock::NoPassword:
                // Nobody is left to unlock: the program ends, its screens unsaved.
                noPassword = true;
                if (!o.screenshotScreen)
                    QApplication::exit(HostSignOn::ExitSignOn);
                return;
            case HostSignOn::Unlock::SwitchOperator:
                // The screens' own questions first: a bill kept there keeps the lock.
                if (w.signOff())
                    return;
                break;
            }
        }
    });
    w.showHostEvents(coordinator);
    w.setCarryForward([coordinator](QString *month, QString *why) {
        return coordinator->carryForward(month, why);
    });
    w.log(startLine);
    if (o.screenshotScreen)
        return screenshot(w, *o.screenshotScreen, o.screenshotFile, idle, noPassword);
    w.show();
    const int rc = QApplication::exec();
    *switchOperator = w.switchOperator();
    return rc;
}

/// Signs an operator on, then runs the window with a coordinator for that operator.
int signOnAndRun(HostOptions &o, ModuleLoader &loader, const QString &dbPath,
                 const QString &startLine, const QString &signedOff, bool *switchOperator)
{
    if (const std::optional<int> refused = HostSignOn::signOn(&o, dbPath, headless(o), signedOff))
        return *refused;
    auto *coordinator = new HostCoordinator(HostStartup::settings(o, dbPath));
    if (!coordinator->isOpen()) {
        const QString why = coordinator->openError();
        coordinator->release();
        // The refusal of an unusable file names it already.
        const QString shownDb = PgDb::isUrl(dbPath) ? PgDb::redacted(dbPath) : dbPath;
        return fail(o, ExitDatabase,
                    why.contains(dbPath)
                            ? why
                            : QStringLiteral("无法打开数据库 %1: %2").arg(shownDb, why));
    }
    // Screens go with the window, before the coordinator they hold a reference to.
    const int rc = runWindow(o, loader, coordinator, dbPath, startLine, switchOperator);
    coordinator->release();
    return rc;
}

/// --set-password, without a window: it runs from a terminal or a script.
int setPassword(int argc, char **argv, const HostOptions &o)
{
    QCoreApplication app(argc, argv);
    QString dbPath, error;
    bool created = false;
    if (!HostStartup::ensureDatabase(o, &dbPath, &created, &error)) {
        printErr(error);
        return ExitDatabase;
    }
    return HostSignOn::setPassword(o, dbPath);
}

} // namespace

int main(int argc, char **argv)
{
    HostAllocator::keepBigBlocksMapped();
    // Options first: --help and a wrong option must answer without a display, and the Qt
    // GUI application cannot be made without one.
    const QStringList args = hostArguments(argc, argv);
    hidePasswords(argc, argv);
    HostOptions o;
    if (const std::optional<int> exitCode = readOptions(args, &o))
        return *exitCode;
    if (o.historyBill)
        return printHistory(o);
    placeTrace(o);
    if (!guardDatabaseFiles(o))
        return ExitUsage;
    if (!o.setPasswordFor.isEmpty())
        return setPassword(argc, argv, o);

    QApplication app(argc, argv);
    QTranslator qtTexts;
    nameApplication(qtTexts);
    const QString configDir = prepareModuleEnvironment(o);

    ModuleLoader loader;
    if (!loader.load(HostStartup::modulePath(o)))
        return fail(o, ExitModule, loader.errorText());

    QString dbPath, error;
    bool created = false;
    if (!HostStartup::ensureDatabase(o, &dbPath, &created, &error))
        return fail(o, ExitDatabase, error);
    // A server URL may hold a password: it is never shown.
    const QString shownDb = PgDb::isUrl(dbPath) ? PgDb::redacted(dbPath) : dbPath;
    if (created)
        printErr(QStringLiteral("已生成演示数据库: %1").arg(shownDb));

    const QString startLine = QStringLiteral("数据库 %1，模块 %2，配置目录 %3")
                                      .arg(shownDb, loader.path(), configDir);
    QString signedOff;
    for (;;) {
        bool switchOperator = false;
        const int rc = signOnAndRun(o, loader, dbPath, startLine, signedOff, &switchOperator);
        if (!switchOperator)
            return rc;
        // 注销/切换操作员: the dialog offers the one who left.
        signedOff = o.userCode;
        o.lastUser = o.userCode;
        o.userGiven = false;
    }
}
