#pragma once
// What the chaos bench's conductor, its clerks and its checker share: the options, the
// clerks' logs that outlive a kill -9, and what a bill's lines are.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Chaos {

inline const QString kDate = QStringLiteral("20240115");
inline const QString kMonth = QStringLiteral("202401");

struct Options
{
    QString rig; ///< the folder of a running pg-failover-rig.sh
    QString script = QStringLiteral(WHTHBSD_RIG_SCRIPT);
    int clerks = 30;
    double seconds = 420;
    int delay = 10;
    int lines = 20;
    double saveEvery = 2;
    double confirmEvery = 3;
    int kills = -1; ///< -1: one every 20 s
    int cuts = -1;  ///< -1: one every 40 s, at least 2
    bool restart = true;
    bool failover = true;
    /// Each clerk may show at most this many errors; -1: any number (reported only).
    int maxErrors = -1;
    /// Seconds within which every clerk answers again after a cut, a restart, a failover.
    double cutBound = 10, restartBound = 20, failoverBound = 20;
    // A clerk's own: its number, the logs' folder, the clerks' URL, when to stop (epoch ms).
    int clerk = -1;
    QString dir;
    QString url;
    qint64 until = 0;
};

/// A disruption the conductor made, at wall-clock ms since the epoch.
struct Disruption
{
    QString kind; ///< "cut", "restart", "failover"
    qint64 at = 0;
};

qint64 now();

/// An append-only file whose every line is on disk (O_DSYNC) before line() returns, so what
/// a clerk was told survives its kill -9.
class Log
{
public:
    explicit Log(const QString &path);
    ~Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    void line(const QByteArray &text);

private:
    int m_fd = -1;
};

/// The lines of a log, each split at spaces into at most `fields` parts (the last keeps
/// its spaces); a line cut short by a kill (no newline) is left out.
QList<QStringList> readLog(const QString &path, int fields);

QString logPath(const QString &dir, int clerk);

/// The goods code and quantity of line l of a clerk's bill seq.
std::pair<QString, int> billLine(const QStringList &codes, int clerk, int seq, int l);
/// What a bill's lines (code and quantity, in order) come to.
QString checksum(const QList<std::pair<QString, int>> &lines);
/// The time of saving stamped on a clerk's bill seq: with the maker, what tells a resend.
QString billTime(int seq);
QString maker(int clerk);

int clerkMain(const Options &o);

/// Checks the clerks' logs against the database at url (a single server); prints the
/// figures; true when every invariant holds.
bool check(const Options &o, const QString &url, const QList<Disruption> &disruptions,
           double rdaBefore);

} // namespace Chaos
