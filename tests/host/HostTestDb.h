#pragma once
// A small reference-host database for the host tests: the schema plus a handful of rows.
//
// Open month 202401 (start month 202312), server clock fixed at 2024-01-15 10:20:30.
// Goods tree: 01 食品 > 0101 饮料 > 010101 可乐, 010102 雪碧, 010103 Apple Juice;
// 02 日用 > 0201 牙刷 (a level-2 goods item, a bundle). Stock at RQC: 010101 10, 010102 5.
// Bills of 202401: 202401050001 (unconfirmed: 010101 x4, 010102 x2),
// 202401050002 (confirmed), 202401100001 (unconfirmed: 010101 x1, 010102 x9);
// of 202312: 202312280001 (confirmed).
// Operators 001 张三 (rights 9001, 9020 save, 9021 confirm) and 002 李四 (9020, 9021),
// neither with a password yet.

#include "DataPacket.h"
#include "HostSettings.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class HostCoordinator;

namespace HostTestDb {

/// The fixture database in a temporary folder with a coordinator on it, for one test case.
class Fixture
{
public:
    Fixture();
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    /// Empty when the database was built and the coordinator opened it.
    QString error;
    QString path;
    HostCoordinator *coord = nullptr;
    /// A file in the fixture's folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

/// Creates the database file at path; false with the reason on failure. With
/// WHTHBSD_TEST_PG_URL set, a new database on that server stands in for the file: the
/// functions below and settings() then lead to it.
bool create(const QString &path, QString *error);

/// True when the fixtures are built on a PostgreSQL server (WHTHBSD_TEST_PG_URL).
bool onServer();

/// What a coordinator opens for path: the server database standing in for it, or path.
QString target(const QString &path);

/// Runs statements on the database of path.
bool exec(const QString &path, const QString &sql, QString *error);

/// On the server of path: a login role with password that the server checks (scram), for
/// the server's own authentication. The test server trusts local connections: the role
/// joins a group that a line of pg_hba.conf, added once, sends to scram. Answers once the
/// server refuses a wrong password for it. passwordChecked false: a role the server lets
/// in without asking. The role is the caller's to drop.
bool makeRole(const QString &path, const QString &role, const QString &password,
              bool passwordChecked, QString *error);

/// Settings for a coordinator on path with the fixed clock, operator 001 logged in.
HostSettings settings(const QString &path, const QString &dialect = QStringLiteral("SQLSERVER"));

/// A new coordinator (reference count 1) on path; the caller releases it.
HostCoordinator *open(const QString &path);

/// An empty packet with the entry screen's 38 line fields, and one line appended to it.
DataPacket entryPacket();
void addEntryLine(DataPacket &p, const QString &billNo, const QString &code, double qty,
                  const QString &reason = QStringLiteral("01"));

/// Calls a service; the answer or the messages (joined by newlines) come back in *out.
bool callService(HostCoordinator *c, int service, const QVariantList &params, QVariant *answer,
                 QString *messages);

/// One value read straight from the database (first column, first row).
QVariant scalar(const QString &path, const QString &sql);

/// The server's plan (EXPLAIN, one line each) of sql as the host translates it, after the
/// session settings given (e.g. "set enable_seqscan=off"); *translated gets the statement.
bool serverPlan(const QString &path, const QString &sql, const QString &settings,
                QString *translated, QString *plan, QString *error);

} // namespace HostTestDb
