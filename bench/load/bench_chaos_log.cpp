// The chaos bench's logs and bills.

#include "bench_chaos.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Chaos {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

Log::Log(const QString &path)
{
    m_fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
}

Log::~Log()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Log::line(const QByteArray &text)
{
    // One write a line: with O_APPEND a line is never split by another writer, and a kill
    // leaves at worst the last line without its newline.
    QByteArray out = text;
    out.replace('\n', ' ');
    out.append('\n');
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(m_fd, out.constData() + done, size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

QList<QStringList> readLog(const QString &path, int fields)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> raw = f.readAll().split('\n');
    raw.removeLast(); // what follows the last newline: empty, or a line cut short
    QList<QStringList> out;
    for (const QByteArray &l : std::as_const(raw)) {
        const QString text = QString::fromUtf8(l);
        QStringList parts = text.split(u' ');
        if (parts.size() > fields)
            parts = parts.mid(0, fields - 1) << text.section(u' ', fields - 1);
        out << parts;
    }
    return out;
}

QString logPath(const QString &dir, int clerk)
{
    return QStringLiteral("%1/clerk-%2.log").arg(dir).arg(clerk);
}

std::pair<QString, int> billLine(const QStringList &codes, int clerk, int seq, int l)
{
    return {codes.at((clerk * 37 + seq * 7 + l) % codes.size()), 1 + (seq + l + clerk) % 5};
}

QString checksum(const QList<std::pair<QString, int>> &lines)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    for (const auto &[code, qty] : lines)
        h.addData(QStringLiteral("%1:%2\n").arg(code).arg(qty).toUtf8());
    return QString::fromLatin1(h.result().toHex().left(16));
}

QString billTime(int seq)
{
    return QTime(0, 0).addSecs(seq).toString(QStringLiteral("hhmmss"));
}

QString maker(int clerk)
{
    return QStringLiteral("C%1").arg(clerk, 3, 10, QLatin1Char('0'));
}

} // namespace Chaos
