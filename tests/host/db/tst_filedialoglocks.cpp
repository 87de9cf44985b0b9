// File dialogs next to the database: listing the database's own folder must not open the
// database, its -wal or its -shm (closing any descriptor of a file drops every POSIX lock
// the process holds on it, and then another program deletes the WAL under the host).
// Each dialog is shown on the database's folder, left to list it, and cancelled; the host
// must still hold its SQLite locks, and a real second process that writes a bill and
// closes the database must lose nothing of either side.

#include "DefaultBillTemplate.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "PathGuard.h"
#include "ReportDesignModel.h"
#include "ReportDesigner.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "ReportTemplate.h"
#include "SafeFileDialog.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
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

/// Answers a file dialog as a user who picked path and pressed the button would.
PromptAnswer pick(const PromptRequest &r, const QString &path)
{
    auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
    if (!dialog)
        return {ModalResult::None, {}};
    dialog->selectFile(path);
    // Saving over a file that exists, the dialog would ask to replace it outside the seam.
    if (dialog->acceptMode() == QFileDialog::AcceptSave)
        return {QDialog::Accepted, {}};
    static_cast<QDialog *>(dialog)->accept();
    return {dialog->result(), {}};
}

/// Runs one of the actions that ask for a file and use it: the preview's 打开, 保存 and
/// 导出, and the designer's 图片.
void runFileAction(const QString &action)
{
    if (action == QLatin1String("actAddPicture")) {
        ReportDesigner designer;
        QString error;
        const std::optional<ReportTemplate> t =
                ReportTemplate::fromJson(DefaultBillTemplate(), &error);
        QVERIFY2(t, qPrintable(error));
        designer.model()->setTemplate(*t);
        designer.model()->select(0);
        QAction *act = designer.findChild<QAction *>(action);
        QVERIFY(act);
        act->trigger();
        return;
    }
    TReportEngine engine;
    QVERIFY(engine.loadFromBytes(DefaultBillTemplate()));
    ReportPreviewDialog preview(engine);
    QAction *act = preview.action(action);
    QVERIFY(act);
    act->trigger();
}

/// Saves a bill with one line through the host's service 32.
bool saveBill(HostCoordinator *c, const QString &billNo, const QString &goods, const QString &time,
              QString *messages)
{
    QVariant answer;
    DataPacket packet = HostTestDb::entryPacket();
    HostTestDb::addEntryLine(packet, billNo, goods, 1);
    return HostTestDb::callService(c, 32, {QStringLiteral("20240115"), packet.toVariant(), time},
                                   &answer, messages);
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
    void pickedDatabaseFileIsRefused_data();
    void pickedDatabaseFileIsRefused();
    void refusedOpenLosesNoBill();
    void wildcardNameIsAPattern();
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

void TstFileDialogLocks::pickedDatabaseFileIsRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");  ///< the database's companion the picked file is
    QTest::addColumn<QString>("link");    ///< empty: the file itself; else a link's name
    QTest::addColumn<bool>("registered"); ///< the database registered as the host does
    QTest::newRow("打开: database") << "actOpen"
                                    << ""
                                    << "" << true;
    QTest::newRow("打开: symlink to it") << "actOpen"
                                         << ""
                                         << "bill.fr3" << true;
    QTest::newRow("打开: hard link, not registered") << "actOpen"
                                                     << ""
                                                     << "=bill.fr3" << false;
    QTest::newRow("图片: -shm") << "actAddPicture"
                                << "-shm"
                                << "" << true;
    QTest::newRow("图片: symlink to the database") << "actAddPicture"
                                                   << ""
                                                   << "logo.png" << true;
    QTest::newRow("图片: -shm, not registered") << "actAddPicture"
                                                << "-shm"
                                                << "" << false;
    QTest::newRow("导出: symlink to the database") << "actExport"
                                                   << ""
                                                   << "bill.xlsx" << true;
    QTest::newRow("保存: symlink to -wal") << "actSave"
                                           << "-wal"
                                           << "bill.fr3" << true;
}

// Picked through a dialog, a file that is the open database under any name is refused with
// a message before anything opens it: the host keeps its locks and the file is unchanged.
void TstFileDialogLocks::pickedDatabaseFileIsRefused()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QString, link);
    QFETCH(bool, registered);
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    QString messages;
    QVERIFY2(saveBill(db.coord, QStringLiteral("202401150001"), QStringLiteral("010101"),
                      QStringLiteral("090000"), &messages),
             qPrintable(messages));
    const QString file = db.path + target;
    QVERIFY(QFileInfo::exists(file));
    QString picked = file;
    if (!link.isEmpty()) {
        const bool hard = link.startsWith(u'=');
        picked = QFileInfo(db.path).absolutePath() + u'/' + link.mid(hard ? 1 : 0);
        QVERIFY(hard ? ::link(QFile::encodeName(file), QFile::encodeName(picked)) == 0
                     : QFile::link(file, picked));
    }
    if (registered)
        PathGuard::registerDatabase(db.path);
    const auto unregister = qScopeGuard([&] {
        if (registered)
            PathGuard::unregisterDatabase(db.path);
    });
    const QStringList before = lastingSqliteLocks(db.path);
    QCOMPARE(before.size(), 2);
    struct stat was
    {
    };
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &was), 0);

    ScriptedPrompter prompter;
    prompter.answerWith([&](const PromptRequest &r) { return pick(r, picked); });
    runFileAction(action);
    QCOMPARE(prompter.count(), 2);
    QCOMPARE(prompter.unscriptedCount(), 1); // the message, answered OK
    const QString expected =
            registered ? QStringLiteral("不能使用文件 %1: 它是正在使用的数据库文件。").arg(picked)
                       : QStringLiteral("不能使用文件 %1: 本程序正打开着它(如数据库文件)。")
                                 .arg(picked);
    QCOMPARE(prompter.last().text, expected);
    QCOMPARE(prompter.last().caption, QStringLiteral("错误"));
    QCOMPARE(lastingSqliteLocks(db.path), before);
    struct stat now
    {
    };
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &now), 0);
    QCOMPARE(now.st_ino, was.st_ino);
    QCOMPARE(now.st_size, was.st_size);
}

// As the fault was found: the host commits A1, the user picks the database in 打开 (refused
// as a report), a real second process writes B1, the host saves A2: all three stay.
void TstFileDialogLocks::refusedOpenLosesNoBill()
{
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    QString messages;
    QVERIFY2(saveBill(db.coord, QStringLiteral("202401150001"), QStringLiteral("010101"),
                      QStringLiteral("090000"), &messages),
             qPrintable(messages));
    const QStringList before = lastingSqliteLocks(db.path);
    QStringList shown;
    {
        ScriptedPrompter prompter;
        prompter.answerWith([&](const PromptRequest &r) { return pick(r, db.path); });
        runFileAction(QStringLiteral("actOpen"));
        shown = prompter.texts();
    }
    const QStringList after = lastingSqliteLocks(db.path);
    QCOMPARE(otherProcess(db.path,
                          QStringLiteral("insert into tb202401_thbsdzb (f_djh, f_zdrq, f_zdrmc) "
                                         "values ('202401200001', '20240120', '李四');")),
             QString());
    QVERIFY2(saveBill(db.coord, QStringLiteral("202401150002"), QStringLiteral("010102"),
                      QStringLiteral("100000"), &messages),
             qPrintable(messages));
    db.coord->release();
    db.coord = nullptr;
    QCOMPARE(otherProcess(db.path, QStringLiteral("select f_djh from tb202401_thbsdzb where f_djh "
                                                  "in ('202401150001', '202401150002', "
                                                  "'202401200001') order by f_djh;")),
             QStringLiteral("202401150001\n202401150002\n202401200001"));
    QCOMPARE(otherProcess(db.path, QStringLiteral("pragma integrity_check;")),
             QStringLiteral("ok"));
    QCOMPARE(after, before);
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.last().startsWith(QStringLiteral("不能使用文件 ")), qPrintable(shown.last()));
}

// Typing "*" as the export's name narrows the listing, as users know it from Windows' own
// dialogs: the dialog stays open and nothing named "*" is written.
void TstFileDialogLocks::wildcardNameIsAPattern()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("WHTHBSD_EXPORT_DIR", QFile::encodeName(dir.path()));
    const auto restore = qScopeGuard([] { qunsetenv("WHTHBSD_EXPORT_DIR"); });
    ScriptedPrompter prompter;
    bool stayedOpen = false;
    QStringList patterns;
    prompter.answerWith([&](const PromptRequest &r) {
        auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
        auto *edit =
                dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return PromptAnswer{ModalResult::None, {}};
        dialog->show();
        edit->setText(QStringLiteral("*"));
        static_cast<QDialog *>(dialog)->accept();
        if (dialog->result() == QDialog::Accepted)
            return PromptAnswer{QDialog::Accepted, {}};
        stayedOpen = dialog->isVisible();
        if (auto *model = dialog->findChild<QFileSystemModel *>())
            patterns = model->nameFilters();
        dialog->reject();
        return PromptAnswer{QDialog::Rejected, {}};
    });
    runFileAction(QStringLiteral("actExport"));
    QCOMPARE(prompter.count(), 1);
    QVERIFY(stayedOpen);
    QCOMPARE(patterns, QStringList{QStringLiteral("*")});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Where the dialog is answered with such a name anyway, it is refused with a message.
    prompter.clear();
    prompter.answerWith([&](const PromptRequest &r) {
        auto *dialog = qobject_cast<QFileDialog *>(r.dialog);
        if (!dialog)
            return PromptAnswer{ModalResult::None, {}};
        dialog->selectFile(dir.filePath(QStringLiteral("*")));
        return PromptAnswer{QDialog::Accepted, {}};
    });
    runFileAction(QStringLiteral("actExport"));
    QCOMPARE(prompter.count(), 2);
    QCOMPARE(prompter.last().text, QStringLiteral("文件名 %1 无效: 不能含有 * 或 ?。")
                                           .arg(dir.filePath(QStringLiteral("*"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TstFileDialogLocks)
#include "tst_filedialoglocks.moc"
