/*
 * Serves business service 35, storing a report template in tbreport. store() unpacks a
 * four-element list of report, template name, hex definition and operator code. operatorRefusal()
 * then requires that operator to be the one logged in here and to hold right kRight in tbzyqx, and
 * templateRefusal() checks the name, the size, the hex form and that the decoded bytes parse as a
 * ReportTemplate. save() writes the row inside a transaction, taking a lock key per report, and
 * either replaces a case-insensitively equal name or appends the template with the next f_xh.
 */
#include "TemplateStore.h"

#include "HostDb.h"
#include "ReportHex.h"
#include "ReportTemplate.h"

namespace {
ServiceAnswer refuse(const QString &message)
{
    // Produces a failed answer with no value whose only message is the reason given.
    return ServiceAnswer{false, QVariant(), {message}};
}

QString megabytes(qsizetype bytes)
{
    // Formats bytes as megabytes with one decimal; 3,145,728 bytes gives "3.0".
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}
} // namespace

ServiceAnswer TemplateStore::store(const QVariant &params)
{
    if (params.typeId() != QMetaType::QVariantList)
        return refuse(QStringLiteral("业务服务 %1 的参数应为数组").arg(Service));
    const QVariantList p = params.toList();
    // Elements after the fourth are ignored.
    if (p.size() < 4)
        return refuse(QStringLiteral("业务服务 %1 需要 4 个参数").arg(Service));
    const QString report = p.at(0).toString().trimmed();
    const QString name = p.at(1).toString().trimmed();
    const QString hex = p.at(2).toString().trimmed();
    const QString user = p.at(3).toString().trimmed();
    // The operator check runs first, so a caller without the right never gets its definition
    // decoded or parsed.
    if (const std::optional<QString> why = operatorRefusal(user))
        return refuse(*why);
    if (const std::optional<QString> why = templateRefusal(report, name, hex))
        return refuse(*why);
    QString error;
    if (!save(report, name, hex, &error))
        return refuse(QStringLiteral("数据库操作出错: ") + error);
    // The answer carries the trimmed name, which is the name save() writes.
    return ServiceAnswer{true, name, {}, name};
}

std::optional<QString> TemplateStore::operatorRefusal(const QString &user) const
{
    // The caller names the operator; the host answers for the one logged in at it.
    if (m_operator.isEmpty())
        return QStringLiteral("主机没有登录的操作员，不能保存报表模板");
    // The match is exact and case-sensitive against the code trimmed in the constructor.
    if (user != m_operator)
        return QStringLiteral("操作员 %1 不是本机登录的操作员 %2，不能保存报表模板")
                .arg(user, m_operator);
    QString error;
    QVariant granted;
    if (!m_db.scalar(QStringLiteral("select count(*) from tbzyqx where f_zybm=? and f_qxbm=?"),
                     {m_operator, kRight}, &granted, &error))
        return QStringLiteral("数据库操作出错: ") + error;
    // A missing tbzyqx row for the logged-in operator and 9010 refuses the save.
    if (granted.toLongLong() == 0)
        return QStringLiteral("操作员 %1 没有保存报表模板的权限(%2)").arg(m_operator, kRight);
    return std::nullopt;
}

std::optional<QString> TemplateStore::templateRefusal(const QString &report, const QString &name,
                                                      const QString &hex)
{
    if (report.isEmpty())
        return QStringLiteral("没有指定报表名称");
    if (name.isEmpty())
        return QStringLiteral("报表模板名称不能为空");
    if (name.size() > 60)
        return QStringLiteral("报表模板名称不能超过 60 个字符");
    // The size first: a huge text is refused before anything reads it.
    if (hex.size() > 2 * kMaxDefinitionBytes)
        return QStringLiteral("报表定义太大（%1 MB），不能超过 %2 MB，请换用较小的图片")
                .arg(megabytes(hex.size() / 2))
                .arg(kMaxDefinitionBytes / (1024 * 1024));
    // The module's own reader decides: it stops at the first character that is not a digit.
    const QByteArray definition = decodeHexReport(hex);
    // A decode that stopped early yields fewer bytes than half the text: "0A1G" decodes one byte,
    // and 2 != 4 refuses it; odd lengths always fail, since 2n is even. Empty text decodes to
    // empty, so it needs its own test.
    if (hex.isEmpty() || definition.size() * 2 != hex.size())
        return QStringLiteral("报表定义应为十六进制文本");
    QString error;
    // Only a definition that reads as a report template is stored; the parser's own message goes
    // back to the caller.
    if (!ReportTemplate::fromJson(definition, &error))
        return error;
    return std::nullopt;
}

bool TemplateStore::save(const QString &report, const QString &name, const QString &hex,
                         QString *error)
{
    return m_db.transaction(
            [&](QString *e) {
                QList<QVariantList> rows;
                // Hosts on a server store one report's templates one at a time.
                if (!m_db.lockKey(QStringLiteral("thbsd-report:") + report, e) ||
                    !m_db.query(QStringLiteral("select f_reportname from tbreport where f_bbmc=? "
                                               "and lower(f_reportname)=lower(?)"),
                                {report, name}, &rows, e))
                    return false;
                // The update sets the name too, keyed by the stored spelling, so "Bill" replaced
                // by "BILL" keeps its f_xh and takes the new case.
                if (!rows.isEmpty())
                    return m_db.query(QStringLiteral("update tbreport set f_reportinfo=?, "
                                                     "f_reportname=? where f_bbmc=? and "
                                                     "f_reportname=?"),
                                      {hex.toUpper(), name, report, rows.first().at(0)}, nullptr,
                                      e);
                // The new template goes last: the max of that report's f_xh plus one, or 1 for a
                // report's first template, since max over no rows is null and coalesce makes it 0.
                return m_db.query(QStringLiteral("insert into tbreport (f_bbmc,f_xh,f_reportname,"
                                                 "f_reportinfo) select ?,coalesce(max(f_xh),0)+1,"
                                                 "?,? from tbreport where f_bbmc=?"),
                                  {report, name, hex.toUpper(), report}, nullptr, e);
            },
            error);
}
