// File dialogs next to the database: listing the database's own folder must not open the
// database, its -wal or its -shm (closing any descriptor of a file drops every POSIX lock
// the process holds on it, and then another program deletes the WAL under the host).
// Each dialog is shown on the database's folder, left to list it, and cancelled; the host
// must still hold its SQLite locks, and a real second process that writes a bill and
// closes the database must lose nothing of either side.

#include "DefaultBillTemplate.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "SafeFileDialog.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

/// The POSIX locks this process keeps on the database for as long as it is open: its
/// shared lock on the database file and its lock on the -shm file's "dead man switch" byte
/// (/proc/locks, matched on device and inode). Locks a read or a checkpoint holds for a
/// moment are left out, so that only a lost lock changes the answer. The kernel writes
/// /proc/locks a page at a time from a list other processes keep changing, so one reading
/// can list a lock twice or miss it: the answer is what any of a few readings listed.
QStringList lastingSqliteLocks(const QString &dbPath)
{
    auto fileId = [](const QString &path) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QByteArray();
        return QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
               QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
               QByteArray::number(qulonglong(st.st_ino));
    };
    const QByteArray db = fileId(dbPath);
    const QByteArray shm = fileId(dbPath + QStringLiteral("-shm"));
    if (db.isEmpty())
        return {QStringLiteral("cannot find the database")};
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    QStringList held;
    for (int reading = 0; reading < 3; ++reading) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (!locks.open(QIODevice::ReadOnly))
            return {QStringLiteral("cannot read the locks")};
        for (const QByteArray &line : locks.readAll().split('\n')) {
            // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 8 || f.at(1) != "POSIX" || f.at(4) != pid)
                continue;
            const bool onDb = f.at(5) == db;
            const bool shmSwitch = !shm.isEmpty() && f.at(5) == shm && f.at(6) == "128";
            if (onDb || shmSwitch)
                held << QString::fromLatin1(f.at(3) + ' ' + (onDb ? "db " : "shm ") + f.at(6) +
                                            '-' + f.at(7));
        }
    }
    held.sort();
    held.removeDuplicates();
    return held;
}

/// Shows the file dialog on folder, waits until its model has listed the folder and told
/// the type of file, then cancels it.
PromptAnswer listFolderAndCancel(const PromptRequest &r, const QString &folder, const QString &file,
                                 bool *listed)
{
    auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
    if (!dialog)
        return {ModalResult::None, {}};
    dialog->setDirectory(folder);
    dialog->show();
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (model) {
        *listed = QTest::qWaitFor(
                [&] {
                    const QModelIndex i = model->index(file);
                    return i.isValid() && !model->type(i).isEmpty();
                },
                30000);
        // Let the view ask for icons and everything else the model fetches lazily.
        QTest::qWait(300);
    }
    dialog->reject();
    return {QDialog::Rejected, {}};
}

QString sqlite3Cli()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

/// Runs sql in a separate sqlite3 process on path; its output, or "failed: " and why.
QString otherProcess(const QString &path, const QString &sql)
{
    QProcess p;
    p.start(sqlite3Cli(), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), path, sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TstFileDialogLocks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dialogKeepsLocks_data();
    void dialogKeepsLocks();
    void exportNeverReplacesTheDatabase_data();
    void exportNeverReplacesTheDatabase();
};

void TstFileDialogLocks::initTestCase()
{
    QVERIFY2(!sqlite3Cli().isEmpty(), "the sqlite3 program is needed for the second process");
}

void TstFileDialogLocks::dialogKeepsLocks_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("save") << "save";
    QTest::newRow("open") << "open";
    QTest::newRow("preview: open") << "actOpen";
    QTest::newRow("preview: save") << "actSave";
    QTest::newRow("preview: export") << "actExport";
}

void TstFileDialogLocks::dialogKeepsLocks()
{
    QFETCH(QString, dialog);
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    HostCoordinator *c = db.coord;
    const QString folder = QFileInfo(db.path).absolutePath();

    // A first save so that the WAL and the shared memory file are in use.
    QVariant answer;
    QString messages;
    DataPacket first = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(first, QStringLiteral("202401150001"), QStringLiteral("010101"), 1);
    QVERIFY2(HostTestDb::callService(
                     c, 32,
                     {QStringLiteral("20240115"), first.toVariant(), QStringLiteral("090000")},
                     &answer, &messages),
             qPrintable(messages));
    QVERIFY(QFileInfo::exists(db.path + QStringLiteral("-wal")));
    const QStringList before = lastingSqliteLocks(db.path);
    QVERIFY2(before.size() == 2 && before.at(0).startsWith(QLatin1String("READ db ")) &&
                     before.at(1) == QLatin1String("READ shm 128-128"),
             qPrintable(before.join(QStringLiteral(", "))));

    ScriptedPrompter prompter;
    bool listed = false;
    prompter.answerWith([&](const PromptRequest &r) {
        return listFolderAndCancel(r, folder, db.path, &listed);
    });
    FileDialogRequest request;
    request.caption = QStringLiteral("选择文件");
    request.startDir = folder;
    if (dialog == QLatin1String("save")) {
        QVERIFY(AskSaveFileName(nullptr, request).path.isEmpty());
    } else if (dialog == QLatin1String("open")) {
        QVERIFY(AskOpenFileName(nullptr, request).path.isEmpty());
    } else {
        TReportEngine engine;
        QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
        ReportPreviewDialog preview(engine);
        QAction *act = preview.action(dialog);
        QVERIFY(act);
        act->trigger();
    }
    QCOMPARE(prompter.count(), 1);
    QCOMPARE(prompter.unscriptedCount(), 0);
    QVERIFY2(listed, "the dialog did not list the database's folder");
    QCOMPARE(lastingSqliteLocks(db.path), before);

    // Another program writes a bill and closes the database, then the host saves again.
    QCOMPARE(otherProcess(db.path,
                          QStringLiteral("insert into tb202401_thbsdzb (f_djh, f_zdrq, f_zdrmc) "
                                         "values ('202401200001', '20240120', '李四');")),
             QString());
    DataPacket second = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(second, QStringLiteral("202401150002"), QStringLiteral("010102"), 2);
    QVERIFY2(HostTestDb::callService(
                     c, 32,
                     {QStringLiteral("20240115"), second.toVariant(), QStringLiteral("100000")},
                     &answer, &messages),
             qPrintable(messages));
    const QString bills = QStringLiteral("select count(*) from tb202401_thbsdzb where f_djh in "
                                         "('202401150001', '202401150002', '202401200001');");
    QCOMPARE(otherProcess(db.path, bills), QStringLiteral("3")); // the host's save is seen

    // And nothing is lost once the host has closed the database.
    db.coord->release();
    db.coord = nullptr;
    QCOMPARE(otherProcess(db.path, bills), QStringLiteral("3"));
    QCOMPARE(otherProcess(db.path, QStringLiteral("pragma integrity_check;")),
             QStringLiteral("ok"));
}

void TstFileDialogLocks::exportNeverReplacesTheDatabase_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("database") << "";
    QTest::newRow("WAL") << "-wal";
    QTest::newRow("shared memory") << "-shm";
}

// Chosen as an export's file, the database or one of its companions is refused.
void TstFileDialogLocks::exportNeverReplacesTheDatabase()
{
    QFETCH(QString, suffix);
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    const QString target = db.path + suffix;
    QVERIFY(QFileInfo::exists(target));
    const QStringList before = lastingSqliteLocks(db.path);
    ScriptedPrompter prompter;
    prompter.answerWith([&](const PromptRequest &r) {
        auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
        if (!dialog)
            return PromptAnswer{ModalResult::None, {}};
        dialog->selectFile(target);
        return PromptAnswer{QDialog::Accepted, {}};
    });
    FileDialogRequest request;
    request.caption = QStringLiteral("导出数据");
    request.filter = QStringLiteral("CSV 文件 (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    request.startDir = QFileInfo(db.path).absolutePath();
    QCOMPARE(AskSaveFileName(nullptr, request).path, QString());
    QCOMPARE(prompter.count(), 2);
    QCOMPARE(prompter.last().text, QStringLiteral("不能写入数据库文件: %1").arg(target));
    QCOMPARE(prompter.last().caption, QStringLiteral("错误"));
    QCOMPARE(lastingSqliteLocks(db.path), before);
}

QTEST_MAIN(TstFileDialogLocks)
#include "tst_filedialoglocks.moc"
