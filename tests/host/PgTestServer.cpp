#include "PgTestServer.h"

#include "PgDb.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUrl>

namespace PgTestServer {

QString url()
{
    return qEnvironmentVariable("WHTHBSD_TEST_PG_URL");
}

QString createDatabase(QString *error)
{
    static QAtomicInt counter;
    const QString server = url();
    if (server.isEmpty()) {
        *error = QStringLiteral("WHTHBSD_TEST_PG_URL is not set");
        return QString();
    }
    PgDb admin;
    if (!admin.open(server, error))
        return QString();
    const QString name = QStringLiteral("t_%1_%2_%3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(counter.fetchAndAddRelaxed(1))
                                 .arg(QRandomGenerator::global()->bounded(1000000));
    if (!admin.exec(QStringLiteral("create database %1").arg(name), error))
        return QString();
    QUrl u(server);
    u.setPath(u'/' + name);
    return u.toString();
}

void dropDatabase(const QString &url)
{
    const QString name = QUrl(url).path().mid(1);
    if (name.isEmpty())
        return;
    PgDb admin;
    QString error;
    if (admin.open(PgTestServer::url(), &error))
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(name), &error);
}

} // namespace PgTestServer
