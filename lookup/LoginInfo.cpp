/*
 * Fills a TsysmsgInfo with the requested login items. It first takes the items the coordinator
 * answers itself and then, when other items are asked for, reads the unit type and the items kept
 * in the system parameters. Each step stops at the first failure and reports it as text. Thrown
 * errors, such as a parameter value that is not an integer, are caught at the top and turned into
 * errorText.
 */
#include "LoginInfo.h"

#include "ClientDataSet.h"
#include "CommonRoutines.h"
#include "CoorDisp.h"
#include "ModuleError.h"
#include "Prompt.h"

#include <QDate>
#include <QDateTime>
#include <limits>

namespace {

// A server date may come as text or as a date value; the record keeps yyyymmdd.
QString dateText(const QVariant &v)
{
    // A date or date-time value is formatted; any other value is read as text and cut to its first
    // eight characters.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyyMMdd"));
    return v.toString().left(8);
}

int toInt(const QString &text)
{
    // Text that is not a number, or a number outside the int range such as 2147483648, throws an
    // error, which LoadLoginItems catches.
    qint64 v = 0;
    if (!TextToInt64(text, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        throw ModuleError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return int(v);
}

class Parameters
{
public:
    explicit Parameters(const QVariant &packet) { m_ds.loadFromVariant(packet); }
    // locate moves the data set to the matching row and value reads the current row, so value is
    // only meaningful right after a successful find.
    bool find(const QString &name) { return m_ds.locate(QStringLiteral("f_Csmc"), name); }
    QString value() const { return m_ds.fieldText(QStringLiteral("f_csz")); }

private:
    ClientDataSet m_ds;
};

/// The items the coordinator answers itself; the failure's text, or an empty one.
QString loadServerItems(CoorDisp &coordinator, TsysmsgInfo &info, const TLoginItems &items)
{
    QVariant v;
    if (items.contains(LoginItem::YearMonth)) {
        if (!coordinator.GetYearMonth(v))
            return QStringLiteral("取得当前年月时出错！");
        info.YearMonth = v.toString();
    }
    if (items.contains(LoginItem::DateTime)) {
        if (!coordinator.GetServerDateTime(v))
            return QStringLiteral("取得当前日期时间时出错！");
        info.DateTime = v.toString();
    }
    if (items.contains(LoginItem::Date)) {
        if (!coordinator.GetServerDate(v))
            return QStringLiteral("取得当前日期时出错！");
        info.Date = dateText(v);
    }
    // Skipped when there is no user code, which leaves UserName as it was. data goes in holding
    // the code and comes back as the packet loaded below.
    if (items.contains(LoginItem::UserName) && !info.UserCode.isEmpty()) {
        QVariant data = info.UserCode;
        if (!coordinator.GetOperatorTable(1, data))
            return QStringLiteral("取得制单人名称时出错！！");
        ClientDataSet op;
        op.loadFromVariant(data);
        op.first();
        info.UserName = op.fieldText(QStringLiteral("f_zymc"));
    }
    return {};
}

/// The items read from the system parameters after the unit type; the failure's text, or an
/// empty one.
QString loadParameterItems(Parameters &p, TsysmsgInfo &info, const TLoginItems &items)
{
    if (items.contains(LoginItem::StartMonth)) {
        if (!p.find(QStringLiteral("qyny")))
            return QStringLiteral("没有可利用的启用年月！");
        info.StartMonth = p.value();
    }
    if (items.contains(LoginItem::ChainCode)) {
        const bool required = info.UnitType == QLatin1String("02") ||
                              info.UnitType == QLatin1String("01") ||
                              info.UnitType == QLatin1String("11");
        if (p.find(QStringLiteral("dybm")))
            info.ChainCode = p.value();
        else if (required)
            return QStringLiteral("没有可利用的连锁编码及前台销售柜组编码！");
        else
            info.ChainCode.clear();
    }
    if (items.contains(LoginItem::PurchaseCostMethod)) {
        if (!p.find(QStringLiteral("jjcbhsff")))
            return QStringLiteral("没有可利用的进价成本核算方法！");
        info.PurchaseCostMethod = toInt(p.value());
    }
    // A missing or blank value gives 100000 instead of an error.
    if (items.contains(LoginItem::ReceiveQtyLimit)) {
        if (!p.find(QStringLiteral("psxzsl")) || p.value().trimmed().isEmpty())
            info.ReceiveQtyLimit = 100000;
        else
            info.ReceiveQtyLimit = toInt(p.value());
    }
    if (items.contains(LoginItem::CostCarryMethod)) {
        if (!p.find(QStringLiteral("cbjzfs")))
            return QStringLiteral("没有可利用的成本结转方式！");
        info.CostCarryMethod = toInt(p.value());
    }
    if (items.contains(LoginItem::QtyFormat)) {
        if (!p.find(QStringLiteral("sljd")))
            return QStringLiteral("没有可利用的数量精度！");
        // An sljd of 3 gives "0.000"; 0 or less gives "0.".
        const int n = toInt(p.value());
        info.QtyFormat = QStringLiteral("0.") + QString(qMax(n, 0), QLatin1Char('0'));
    }
    // True only when jjkz exists and is exactly "1"; a missing jjkz is not an error.
    if (items.contains(LoginItem::PurchasePriceControl))
        info.PurchasePriceControl =
                p.find(QStringLiteral("jjkz")) && p.value() == QLatin1String("1");
    return {};
}

} // namespace

bool LoadLoginItems(CoorDisp &coordinator, const QString &databaseType, TsysmsgInfo &info,
                    const TLoginItems &items, QString &errorText, QString &unitType)
{
    auto fail = [&errorText](const QString &text) {
        errorText = text;
        return false;
    };
    try {
        info.DatabaseType = databaseType;
        if (const QString failure = loadServerItems(coordinator, info, items); !failure.isEmpty())
            return fail(failure);
        // When nothing but YearMonth, Date or UserName was asked for, the parameters are not read
        // at all. DateTime is not in that list, so asking for it still leads on to the parameter
        // read.
        if (items.without({LoginItem::YearMonth, LoginItem::Date, LoginItem::UserName}).empty())
            return true;

        QVariant v;
        if (!coordinator.GetSystemParameters(v))
            return fail(QStringLiteral("取得系统参数时出错！"));
        Parameters p(v);
        if (!p.find(QStringLiteral("dwlx")))
            return fail(QStringLiteral("没有可利用的单位类型！"));
        info.UnitType = p.value();
        // unitType is written before the remaining items are read, so the caller gets it even when
        // one of them fails.
        unitType = info.UnitType;
        if (const QString failure = loadParameterItems(p, info, items); !failure.isEmpty())
            return fail(failure);
        return true;
    } catch (const std::exception &e) {
        return fail(::errorText(e));
    } catch (...) {
        return fail(unknownErrorText());
    }
}
