// The host program's --history and --four-eyes: the versions of a bill saved, re-saved and
// confirmed through the services, printed by the executable on SQLite (or the server when
// WHTHBSD_TEST_PG_URL is set); the four-eyes switch from the command line and the settings
// file.

#include "HostCoordinator.h"
#include "HostOptions.h"
#include "HostStartup.h"
#include "HostTestDb.h"

#include <QProcess>
#include <QtTest>

class TstHostHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fourEyesOption_data();
    void fourEyesOption();
    void historyPrinted();

private:
    QTemporaryDir m_dir;
};

void TstHostHistory::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Keep the user's own settings file out of the way.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdg"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("xdgdata"))));
}

void TstHostHistory::fourEyesOption_data()
{
    QTest::addColumn<QString>("ini"); // the settings file's line, or none
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("outcome"); // "on", "off" or the error's start
    QTest::newRow("off by default") << QString() << QStringList() << "off";
    QTest::newRow("command line") << QString() << QStringList{"--four-eyes"} << "on";
    QTest::newRow("settings file") << "four-eyes=true" << QStringList() << "on";
    QTest::newRow("command line over the file")
            << "four-eyes=true" << QStringList{"--four-eyes=false"} << "off";
    QTest::newRow("not a switch") << QString() << QStringList{"--four-eyes=maybe"}
                                  << "--four-eyes 的取值只能是 true 或 false";
}

void TstHostHistory::fourEyesOption()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, args);
    QFETCH(QString, outcome);
    const QString file = m_dir.filePath(QStringLiteral("host.ini"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ini.toUtf8() + '\n');
    f.close();
    QString error;
    const auto o = HostOptions::parse(QStringList{"--settings", file} + args, &error);
    if (outcome != u"on" && outcome != u"off") {
        QVERIFY(!o);
        QVERIFY2(error.startsWith(outcome), qPrintable(error));
        return;
    }
    QVERIFY2(o, qPrintable(error));
    QCOMPARE(HostStartup::settings(*o, QStringLiteral("x.db")).fourEyes, outcome == u"on");
}

void TstHostHistory::historyPrinted()
{
    HostTestDb::Fixture db;
    QVERIFY2(db.error.isEmpty(), qPrintable(db.error));
    // A bill of the fixture re-saved with one quantity changed, then confirmed.
    QVariant answer;
    QString messages;
    const QString billNo = QStringLiteral("202401050001");
    QVERIFY(HostTestDb::callService(db.coord, 33, {QStringLiteral("202401"), billNo}, &answer,
                                    &messages));
    DataPacket bill = *DataPacket::decode(answer.toByteArray());
    bill.records[1][bill.fieldIndex(QStringLiteral("f_bssl"))] = 1.0;
    QVERIFY2(HostTestDb::callService(db.coord, 32, {QStringLiteral("20240115"), bill.toVariant()},
                                     &answer, &messages),
             qPrintable(messages));
    QVERIFY(HostTestDb::callService(db.coord, 33, {QStringLiteral("202401"), billNo}, &answer,
                                    &messages));
    QVERIFY2(HostTestDb::callService(db.coord, 34,
                                     {QStringLiteral("20240115"), answer, QStringLiteral("110000")},
                                     &answer, &messages),
             qPrintable(messages));

    const auto history = [&](const QString &number) {
        QProcess p;
        p.start(QStringLiteral(HOST_EXE),
                {"--db", HostTestDb::target(db.path), "--history", number});
        p.waitForFinished(60000);
        return std::pair{p.exitCode(),
                         QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const auto [code, text] = history(billNo);
    QCOMPARE(code, 0);
    for (const QString &line :
         {QStringLiteral("单据 202401050001 的历史 (2 个版本)"),
          QStringLiteral("第 1 版  2024-01-15 10:20:30  操作员 001 张三  服务 32 重新保存"),
          QStringLiteral("  010102 数量 2 → 1"),
          QStringLiteral("第 2 版  2024-01-15 10:20:30  操作员 001 张三  服务 34 确认"),
          QStringLiteral("  状态 未确认 → 已确认")})
        QVERIFY2(text.split(u'\n').contains(line), qPrintable(line + u'\n' + text));
    // A bill nobody changed through the host has none.
    const auto [none, why] = history(QStringLiteral("202401100001"));
    QCOMPARE(none, 8);
    QVERIFY2(why.contains(QStringLiteral("没有历史记录")), qPrintable(why));
}

QTEST_GUILESS_MAIN(TstHostHistory)
#include "tst_hosthistory.moc"
