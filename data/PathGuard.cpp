#include "PathGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr char kVariable[] = "WHTHBSD_GUARDED_DATABASES";
constexpr const char *kCompanions[] = {"", "-wal", "-shm", "-journal"};

struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &) const = default;
};

std::optional<FileId> statId(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Every regular file the process holds a descriptor of. fstat() on the descriptor number
// opens nothing, so the scan itself cannot drop a lock.
QList<FileId> heldFiles()
{
    QList<FileId> held;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return held;
    const int own = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        bool ok = false;
        const int fd = QByteArray(e->d_name).toInt(&ok);
        if (!ok || fd == own)
            continue;
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            held.append(FileId{st.st_dev, st.st_ino});
    }
    ::closedir(dir);
    return held;
}

// The name a path stands for once its symbolic links are followed, even when the last one
// leads nowhere yet (a link to a -wal SQLite has not made): the canonical folder and the
// file name.
QString resolvedName(const QString &path)
{
    QFileInfo fi(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    for (int hops = 0; fi.isSymLink() && hops < 40; ++hops)
        fi = QFileInfo(QDir::cleanPath(fi.symLinkTarget()));
    if (fi.exists())
        return fi.canonicalFilePath();
    const QString folder = fi.absoluteDir().canonicalPath();
    return folder.isEmpty() ? fi.absoluteFilePath() : folder + u'/' + fi.fileName();
}

QStringList readRegistered()
{
    const QString value = qEnvironmentVariable(kVariable);
    return value.isEmpty() ? QStringList() : value.split(u'\n', Qt::SkipEmptyParts);
}

void writeRegistered(const QStringList &list)
{
    if (list.isEmpty())
        qunsetenv(kVariable);
    else
        qputenv(kVariable, list.join(u'\n').toUtf8());
}

} // namespace

namespace PathGuard {

void registerDatabase(const QString &databasePath)
{
    if (databasePath.isEmpty())
        return;
    QStringList list = readRegistered();
    list.append(QFileInfo(databasePath).absoluteFilePath());
    writeRegistered(list);
}

void unregisterDatabase(const QString &databasePath)
{
    QStringList list = readRegistered();
    list.removeOne(QFileInfo(databasePath).absoluteFilePath());
    writeRegistered(list);
}

QStringList registeredDatabases()
{
    return readRegistered();
}

QString refusal(const QString &path)
{
    if (path.isEmpty())
        return {};
    const std::optional<FileId> id = statId(path);
    const QString name = id ? QString() : resolvedName(path);
    for (const QString &db : readRegistered()) {
        for (const char *suffix : kCompanions) {
            const QString file = db + QLatin1String(suffix);
            const bool same = id ? statId(file) == id : resolvedName(file) == name;
            if (same)
                return QStringLiteral("不能使用文件 %1: 它是正在使用的数据库文件。").arg(path);
        }
    }
    if (id && heldFiles().contains(*id))
        return QStringLiteral("不能使用文件 %1: 本程序正打开着它(如数据库文件)。").arg(path);
    return {};
}

} // namespace PathGuard
