/*
 * Builds a HostOptions from an INI settings file and then the command line, so that arguments
 * override settings, and finally checks and normalizes the result. The settings file is the one
 * --settings names, or else the default one when it exists. Its keys listed in kValueOptions are
 * copied onto fields through member pointers. readArguments then walks the arguments: readOption
 * handles each "--name" or "--name=value", and OptionReader moves the shared index past any value
 * it takes. validate runs last; it trims and folds the case of text fields, bounds the numeric
 * ones, and rejects the server-only settings unless --db is a PostgreSQL URL.
 */
#include "HostOptions.h"

#include "PgDb.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Pairs an option name with the QString member it sets, so one table serves both the settings-file
// keys and the command-line options.
struct OptionSpec
{
    const char *name;
    // Pointer to member, applied as o.*field to whichever HostOptions is being filled.
    QString HostOptions::*field;
};

// Options that take one value and map straight onto a field; the settings file uses the
// same names as keys.
const OptionSpec kValueOptions[] = {
        {"db", &HostOptions::dbPath},
        {"user", &HostOptions::userCode},
        {"dialect", &HostOptions::dialect},
        {"date", &HostOptions::fixedDate},
        {"config-dir", &HostOptions::configDir},
        {"trace", &HostOptions::traceFile},
        {"printer", &HostOptions::printer},
        {"module", &HostOptions::modulePath},
        {"lock-timeout", &HostOptions::lockTimeout},
        {"statement-timeout", &HostOptions::statementTimeout},
        {"idle-timeout", &HostOptions::idleTimeout},
        {"net-timeout", &HostOptions::netTimeout},
        {"failover-wait", &HostOptions::failoverWait},
        {"commit-timeout", &HostOptions::commitTimeout},
        {"idle-lock", &HostOptions::idleLock},
        {"read-connections", &HostOptions::readConnections},
        {"reader-db", &HostOptions::readerDb},
        {"sign-on", &HostOptions::signOnMode},
};

/// The reader is a second server of the same database: an SQLite file has none.
bool validateReader(HostOptions &o, QString *error)
{
    // The trimmed text is stored back, so later readers of readerDb see the normalized value.
    o.readerDb = o.readerDb.trimmed();
    if (o.readerDb.isEmpty())
        return true;
    // This message quotes the reader as given; the one below passes it through PgDb::redacted.
    if (!PgDb::isUrl(o.readerDb)) {
        *error = QStringLiteral("--reader-db 应为 PostgreSQL 服务器的 URL 或 key=value 连接串: %1")
                         .arg(o.readerDb);
        return false;
    }
    // A URL reader is still refused unless the main --db is itself a PostgreSQL URL.
    if (!PgDb::isUrl(o.dbPath)) {
        *error = QStringLiteral("--reader-db 只用于 PostgreSQL 服务器 (--db postgresql://...);"
                                "SQLite 数据库没有备用服务器: %1")
                         .arg(PgDb::redacted(o.readerDb));
        return false;
    }
    return true;
}

/// Minutes, or seconds with an "s" after them (a short lock to try it, or a test's).
bool readIdleLock(HostOptions &o, QString *error)
{
    o.idleLock = o.idleLock.trimmed();
    // Reset first so that an empty option leaves 0 (never lock).
    o.idleLockSeconds = 0;
    if (o.idleLock.isEmpty())
        return true;
    QString number = o.idleLock;
    // A bare number and an "m" suffix both mean minutes; only an "s" suffix switches to seconds.
    int unit = 60;
    if (number.endsWith(QLatin1Char('s'), Qt::CaseInsensitive)) {
        number.chop(1);
        unit = 1;
    } else if (number.endsWith(QLatin1Char('m'), Qt::CaseInsensitive)) {
        number.chop(1);
    }
    bool ok = false;
    // Trimming again after the chop accepts a space before the suffix, as in "30 s".
    const int n = number.trimmed().toInt(&ok);
    // The cap is one day in either unit: with unit 60, n may reach 1440; with unit 1, it may reach
    // 86400. For "30s", n is 30 and unit is 1, giving 30 seconds. For "90", n is 90 and unit is
    // 60, giving 5400 seconds.
    if (!ok || n < 0 || n > 1440 * 60 / unit) {
        *error = QStringLiteral(
                         "--idle-lock 应为 0 到 1440 之间的分钟数，或带 s 的秒数 (如 30s): %1")
                         .arg(o.idleLock);
        return false;
    }
    o.idleLockSeconds = n * unit;
    return true;
}

/// Who checks the sign-on's password: the host, or a PostgreSQL server (never a file).
bool validateSignOnMode(HostOptions &o, QString *error)
{
    // Lowercased in place, so "Server" is accepted; serverSignOn compares against the lowercase
    // word and relies on this.
    o.signOnMode = o.signOnMode.trimmed().toLower();
    if (o.signOnMode.isEmpty())
        o.signOnMode = QStringLiteral("host");
    if (o.signOnMode != QLatin1String("host") && o.signOnMode != QLatin1String("server")) {
        *error = QStringLiteral("--sign-on 应为 host 或 server: %1").arg(o.signOnMode);
        return false;
    }
    // Server sign-on needs a PostgreSQL URL in --db.
    if (o.serverSignOn() && !PgDb::isUrl(o.dbPath)) {
        *error = QStringLiteral("--sign-on server 只用于 PostgreSQL 服务器 (--db postgresql://...);"
                                "SQLite 数据库没有服务器认证，密码由宿主检查");
        return false;
    }
    return true;
}

bool validate(HostOptions &o, QString *error)
{
    // Uppercased in place, so the rest of the program sees one of exactly three spellings.
    o.dialect = o.dialect.trimmed().toUpper();
    if (o.dialect != QLatin1String("SQLSERVER") && o.dialect != QLatin1String("DB2") &&
        o.dialect != QLatin1String("ORACLE")) {
        *error = QStringLiteral("数据库类型只能是 SQLSERVER、DB2 或 ORACLE: %1").arg(o.dialect);
        return false;
    }
    o.fixedDate = o.fixedDate.trimmed();
    // An empty date is allowed and means the real clock.
    if (!o.fixedDate.isEmpty() && !HostOptions::isValidFixedDate(o.fixedDate)) {
        *error = QStringLiteral("日期格式应为 yyyymmdd 或 yyyymmddhhmmss: %1").arg(o.fixedDate);
        return false;
    }
    // Each timeout field is reached through a pointer and trimmed in place. Text that is not a
    // number fails toInt, and so does a negative or a value over 86400 (one day).
    for (const auto &[name, value] :
         {std::pair{"lock-timeout", &o.lockTimeout},
          std::pair{"statement-timeout", &o.statementTimeout},
          std::pair{"idle-timeout", &o.idleTimeout}, std::pair{"net-timeout", &o.netTimeout},
          std::pair{"failover-wait", &o.failoverWait},
          std::pair{"commit-timeout", &o.commitTimeout}}) {
        *value = value->trimmed();
        bool ok = true;
        // Empty is checked as 0 but the field itself stays empty, keeping the header's meaning of
        // the host's default.
        const int seconds = value->isEmpty() ? 0 : value->toInt(&ok);
        if (!ok || seconds < 0 || seconds > 86400) {
            *error = QStringLiteral("--%1 应为 0 到 86400 之间的秒数: %2")
                             .arg(QLatin1String(name), *value);
            return false;
        }
    }
    if (!readIdleLock(o, error))
        return false;
    o.readConnections = o.readConnections.trimmed();
    bool readOk = true;
    // Empty is checked as 1 while the field stays empty; a value outside 1 to 64 is refused.
    const int readers = o.readConnections.isEmpty() ? 1 : o.readConnections.toInt(&readOk);
    if (!readOk || readers < 1 || readers > 64) {
        *error = QStringLiteral("--read-connections 应为 1 到 64 之间的连接数: %1")
                         .arg(o.readConnections);
        return false;
    }
    // Checked after both sources, so only an explicit empty value (from "--user=" or "user=" in
    // the file) reaches here; the struct default is "0001".
    if (o.userCode.isEmpty()) {
        *error = QStringLiteral("操作员编码不能为空");
        return false;
    }
    // Runs last because both checks read the final dbPath; if the reader check fails, the sign-on
    // mode is not normalized.
    return validateReader(o, error) && validateSignOnMode(o, error);
}

/// The settings file the command line names with --settings, if it names one.
std::optional<QString> namedSettingsFile(const QStringList &args)
{
    // Scanned before anything else is read. The last occurrence wins because the loop never stops
    // early. A trailing "--settings" with no value is ignored here and reported later by
    // readOption.
    std::optional<QString> settingsFile;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--settings") && i + 1 < args.size())
            settingsFile = args[i + 1];
        else if (args[i].startsWith(QLatin1String("--settings=")))
            settingsFile = args[i].mid(11);
    }
    return settingsFile;
}

/// A switch's value: true or false (also 1/0, yes/no, on/off).
bool readSwitch(const QString &value, const char *name, bool *out, QString *error)
{
    // Case and surrounding spaces are ignored; anything outside the eight words is an error naming
    // the option.
    const QString v = value.trimmed().toLower();
    if (v == u"true" || v == u"1" || v == u"yes" || v == u"on") {
        *out = true;
        return true;
    }
    if (v == u"false" || v == u"0" || v == u"no" || v == u"off") {
        *out = false;
        return true;
    }
    *error = QStringLiteral("--%1 的取值只能是 true 或 false: %2").arg(QLatin1String(name), value);
    return false;
}

/// Reads the settings file the command line names, or the default one when it exists.
bool readSettingsFile(HostOptions &o, const QStringList &args, QString *error)
{
    const std::optional<QString> named = namedSettingsFile(args);
    const bool explicitSettings = named.has_value();
    // The chosen path is recorded either way; HostSignOn later writes lastUser back to it.
    const QString settingsFile = explicitSettings ? *named : HostOptions::defaultSettingsFile();
    o.settingsFile = settingsFile;
    // A file named on the command line must exist; the default file is optional, and without it
    // parsing goes on from the struct defaults.
    if (explicitSettings && !QFileInfo::exists(settingsFile)) {
        *error = QStringLiteral("找不到设置文件: %1").arg(settingsFile);
        return false;
    }
    if (!QFileInfo::exists(settingsFile))
        return true;
    QSettings s(settingsFile, QSettings::IniFormat);
    // Only keys present in the file override the defaults, and every value is read as text.
    for (const auto &option : kValueOptions) {
        const QString key = QString::fromLatin1(option.name);
        if (s.contains(key))
            o.*option.field = s.value(key).toString();
    }
    // four-eyes is a switch, not a text field, so it is read apart from the table.
    if (s.contains(QStringLiteral("four-eyes")) &&
        !readSwitch(s.value(QStringLiteral("four-eyes")).toString(), "four-eyes", &o.fourEyes,
                    error))
        return false;
    // Presence of the key counts as given even when its value is empty; --user on the command line
    // also sets this.
    o.userGiven = s.contains(QStringLiteral("user"));
    o.lastUser = s.value(QStringLiteral("lastUser")).toString();
    // As libpq does with ~/.pgpass: a password is kept where only its owner reads it.
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther;
    // A URL whose redacted form differs from itself is taken as holding a password.
    const auto holdsPassword = [](const QString &url) {
        return PgDb::isUrl(url) && PgDb::redacted(url) != url;
    };
    // Group or other read permission on the file only adds a warning; parsing still succeeds.
    if ((holdsPassword(o.dbPath) || holdsPassword(o.readerDb)) &&
        (QFile::permissions(settingsFile) & others))
        o.warnings << QStringLiteral("设置文件 %1 中有数据库密码,但其他用户也能读取它;"
                                     "请执行 chmod 600 %1")
                              .arg(settingsFile);
    return true;
}

/// An option of the command line being read: its name and where its values come from.
struct OptionReader
{
    const QStringList &args;
    int &i; ///< the option's place; moves past the values taken
    QString name;
    std::optional<QString> inlineValue; ///< the value after '=' in "--name=value"
    // Shared with the caller, so a message written here ends the whole parse.
    QString *error;

    /// The option's value: after its '=', else the next argument.
    bool take(QString *out)
    {
        // With an inline value, i does not move.
        if (inlineValue) {
            *out = *inlineValue;
            return true;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("选项 --%1 缺少取值").arg(name);
            return false;
        }
        *out = args[++i];
        return true;
    }
};

/// --screenshot: two values, the screen name and the PNG file.
bool readScreenshot(HostOptions &o, OptionReader &option)
{
    // The screen name may be inline ("--screenshot=qr"), but the PNG file is always the following
    // argument.
    QString screen;
    if (!option.take(&screen))
        return false;
    if (option.i + 1 >= option.args.size()) {
        *option.error = QStringLiteral("选项 --screenshot 需要画面名称和 PNG 文件名");
        return false;
    }
    // The file name is consumed before the screen name is checked, so an unknown name still moves
    // the index.
    o.screenshotFile = option.args[++option.i];
    o.screenshotScreen = HostOptions::screenFromName(screen);
    if (!o.screenshotScreen) {
        *option.error = QStringLiteral("未知的画面名称: %1 (可用: input, qr, search, billsearch)")
                                .arg(screen);
        return false;
    }
    return true;
}

/// The sign-on's options (never read from a settings file); nothing for another option.
std::optional<bool> readSignOnOption(HostOptions &o, OptionReader &option)
{
    if (option.name == QLatin1String("password-stdin")) {
        // Descriptor 0 is standard input; this option takes no value.
        o.passwordFd = 0;
        return true;
    }
    if (option.name == QLatin1String("password-fd") ||
        option.name == QLatin1String("set-password")) {
        QString value;
        if (!option.take(&value))
            return false;
        // set-password shares the value-taking path with password-fd and returns before the number
        // check.
        if (option.name == QLatin1String("set-password")) {
            o.setPasswordFor = value.trimmed();
            return true;
        }
        bool ok = false;
        o.passwordFd = value.toInt(&ok);
        // Only a non-negative integer is accepted; -1 is the struct's "no descriptor" value.
        if (!ok || o.passwordFd < 0) {
            *option.error = QStringLiteral("--password-fd 应为文件描述符号: %1").arg(value);
            return false;
        }
        return true;
    }
    // Nullopt, as opposed to false, tells readOption to keep looking for the name.
    return std::nullopt;
}

/// Applies the option "--name" or "--name=value" at args[i], and the values it takes.
bool readOption(HostOptions &o, const QStringList &args, int &i, QString *error)
{
    // Kept whole, including any "=value", for the unknown-option message.
    const QString arg = args[i];
    OptionReader option{args, i, arg.mid(2), std::nullopt, error};
    // Splits at the first '=' only, so "--db=a=b" gives the name "db" and the value "a=b".
    if (const int eq = option.name.indexOf(QLatin1Char('=')); eq >= 0) {
        option.inlineValue = option.name.mid(eq + 1);
        option.name.truncate(eq);
    }
    // The file was already read by readSettingsFile; here its value is only consumed, so it is not
    // seen as a stray argument.
    if (option.name == QLatin1String("settings")) {
        QString ignored;
        return option.take(&ignored);
    }
    if (option.name == QLatin1String("screenshot"))
        return readScreenshot(o, option);
    // A bare --four-eyes turns the check on; "--four-eyes false" is refused, because "false" is
    // then read as an unrecognized argument.
    if (option.name == QLatin1String("four-eyes")) {
        o.fourEyes = true;
        return !option.inlineValue ||
               readSwitch(*option.inlineValue, "four-eyes", &o.fourEyes, error);
    }
    if (option.name == QLatin1String("history")) {
        QString bill;
        if (!option.take(&bill))
            return false;
        o.historyBill = bill.trimmed();
        return true;
    }
    if (const std::optional<bool> read = readSignOnOption(o, option))
        return *read;
    // Set before the value is taken; if the take fails, parse fails anyway.
    if (option.name == QLatin1String("user"))
        o.userGiven = true;
    for (const auto &known : kValueOptions) {
        if (option.name == QLatin1String(known.name))
            return option.take(&(o.*known.field));
    }
    *error = QStringLiteral("未知选项: %1").arg(arg);
    return false;
}

/// Applies the command line over what the settings file gave.
bool readArguments(HostOptions &o, const QStringList &args, QString *error)
{
    // i is passed by reference and moved by readOption past the values it consumed; ++i then steps
    // to the next option. Help and version only set flags, and parsing continues.
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
        } else if (arg == QLatin1String("--version")) {
            o.version = true;
        } else if (!arg.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("无法识别的参数: %1").arg(arg);
            return false;
        } else if (!readOption(o, args, i, error)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<HostOptions> HostOptions::parse(const QStringList &args, QString *error)
{
    // Lets callers pass a null error and still get nullopt on failure.
    QString dummy;
    if (!error)
        error = &dummy;
    // Starts from the struct defaults (user 0001, SQLSERVER, fourEyes off).
    HostOptions o;
    // The settings file is read first so that the command line wins.
    if (!readSettingsFile(o, args, error) || !readArguments(o, args, error) || !validate(o, error))
        return std::nullopt;
    return o;
}

QString HostOptions::usage()
{
    return QStringLiteral(
            "用法: whthbsd-host [选项]\n"
            "  --db <文件|URL>        SQLite 数据库 (默认: 首次运行时生成的演示数据库),\n"
            "                         或 PostgreSQL 服务器 postgresql://用户@主机:端口/库名\n"
            "  --user <编码>          登录的操作员编码 (默认: 上次登录的操作员, 或 0001)\n"
            "  --password-stdin       从标准输入读取登录密码 (一行), 不弹出登录对话框\n"
            "  --password-fd <N>      从文件描述符 N 读取登录密码 (一行)\n"
            "  --idle-lock <分钟>     无操作多少分钟后锁定, 需再输入密码 (默认 0: 不锁定;\n"
            "                         30s: 30 秒)\n"
            "  --sign-on <host|server>  登录密码由宿主检查 (默认), 或由 PostgreSQL 服务器\n"
            "                         检查操作员在 tbzyjs 中对应的数据库角色的密码\n"
            "  --set-password <编码>  设置该操作员的密码后退出 (新密码输入两次; 需以有宿主\n"
            "                         管理权限 9030 的操作员 --user 登录, 库中尚无密码时除外)\n"
            "  --dialect <类型>       SQLSERVER | DB2 | ORACLE (默认 SQLSERVER)\n"
            "  --date <yyyymmdd[hhmmss]>  固定服务器日期时间\n"
            "  --config-dir <目录>    Quilmarpos.ini 所在目录 (默认: 程序所在目录;\n"
            "                         安装后为 ~/.config/whthbsd-host)\n"
            "  --trace <文件>         记录模块发出的语句与服务调用 (安装后, 相对路径\n"
            "                         位于 ~/.local/share/whthbsd-host)\n"
            "  --printer <打印机>   直接打印所用的打印机 (CUPS 队列名, 默认: 系统默认打印机)\n"
            "  --module <文件>        模块库 libDllWhThBsd.so 的路径\n"
            "  --settings <文件>      宿主设置文件 (INI)\n"
            "  --lock-timeout <秒>    等待其他电脑保存的最长时间 (服务器, 默认 10)\n"
            "  --statement-timeout <秒>  一条语句的最长时间 (服务器, 默认 60)\n"
            "  --idle-timeout <秒>    事务中停顿的最长时间 (服务器, 默认 60)\n"
            "  --net-timeout <秒>     网络无响应多久后断开 (服务器, 默认 60)\n"
            "  --failover-wait <秒>   没有可写的服务器时等待其接管的最长时间 (服务器, 默认 15)\n"
            "  --commit-timeout <秒>  提交等待备用服务器确认的最长时间 (服务器, 默认 30;\n"
            "                         0: 不限)\n"
            "  --four-eyes[=true|false]  单据须由制单人以外的操作员确认 (默认关闭;\n"
            "                         设置文件: four-eyes=true)\n"
            "  --history <单据号>     显示单据的各个版本 (谁、何时、哪项服务、改了什么)\n"
            "                         后退出\n"
            "  --read-connections <数>  多个月份的查询同时使用的读连接数 (默认: CPU 核数;\n"
            "                         1: 整条语句一次读取)\n"
            "  --reader-db <URL>      明细查询的长时间读取所用的服务器 (如只读备用服务器;\n"
            "                         连不上时仍读 --db 的服务器; 保存总在 --db)\n"
            "  --screenshot <画面> <文件.png>  打开画面 (input|qr|search|billsearch),\n"
            "                         截图后退出\n"
            "  --version              显示版本号\n");
}

QString HostOptions::defaultSettingsFile()
{
    // GenericConfigLocation is the shared user configuration folder, not one named after the
    // application.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/whthbsd-host.ini");
}

QString HostOptions::defaultDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/whthbsd-host");
}

std::optional<ScreenKind> HostOptions::screenFromName(const QString &name)
{
    // Trimmed and case-insensitive; each screen also answers to a longer alias, and "confirm" also
    // names the Qr screen.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("input") || n == QLatin1String("getdreamforminput"))
        return ScreenKind::Input;
    if (n == QLatin1String("qr") || n == QLatin1String("confirm") ||
        n == QLatin1String("getdreamformqr"))
        return ScreenKind::Qr;
    if (n == QLatin1String("search") || n == QLatin1String("getdreamformsearch"))
        return ScreenKind::Search;
    if (n == QLatin1String("billsearch") || n == QLatin1String("getdreamformbillsearch"))
        return ScreenKind::BillSearch;
    return std::nullopt;
}

bool HostOptions::isValidFixedDate(const QString &text)
{
    // Only the lengths 8 and 14 are accepted; the Qt parse also rejects impossible values, such as
    // a day a month lacks.
    if (text.size() == 8)
        return QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
    if (text.size() == 14)
        return QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmmss")).isValid();
    return false;
}
