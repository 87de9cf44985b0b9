/*
 * Looks up in tbzyqx whether an operator holds a right, and turns that check into a refusal
 * message for services 32 and 34, the only services refusal() tests.
 */
#include "HostRights.h"

#include "HostDb.h"

namespace HostRights {

bool holds(HostDb &db, const QString &operatorCode, const QString &right, QString *error)
{
    QVariant granted;
    // A failed query also answers false; the caller tells it apart from a missing right by *error
    // being non-empty.
    return db.scalar(QStringLiteral("select count(*) from tbzyqx where f_zybm=? and f_qxbm=?"),
                     {operatorCode, right}, &granted, error) &&
           granted.toLongLong() > 0;
}

std::optional<QString> refusal(HostDb &db, const QString &operatorCode, int service)
{
    if (operatorCode.isEmpty() || (service != 32 && service != 34))
        return std::nullopt;
    const QString &right = service == 32 ? kBillEntry : kBillConfirm;
    QString error;
    if (holds(db, operatorCode, right, &error))
        return std::nullopt;
    if (!error.isEmpty())
        return QStringLiteral("数据库操作出错: ") + error;
    return QStringLiteral("操作员 %1 没有退货报损单%2权限(权限码 %3)")
            .arg(operatorCode, service == 32 ? QStringLiteral("录入") : QStringLiteral("确认"),
                 right);
}

} // namespace HostRights
