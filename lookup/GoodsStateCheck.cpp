/*
 * Runs the mode 0 business-state check of one goods item for one department. It first fills in the
 * engine's unit type and department code length when they are missing, then reads the control rows
 * into the shared data set. It then tests them in a fixed order and stops at the first rule that
 * fails. Every failure, thrown or not, ends as false with a text in errorText.
 */
#include "GoodsStateCheck.h"

#include "ClientDataSet.h"
#include "GoodsStateSql.h"
#include "LookupQuery.h"
#include "ModuleError.h"
#include "Prompt.h"

GoodsStateCheck::GoodsStateCheck(CoorDisp &coordinator, DbDialect dialect, QString &unitType,
                                 int &deptCodeLength, ClientDataSet &data)
    : m_coordinator(coordinator)
    , m_dialect(dialect)
    , m_unitType(unitType)
    , m_deptCodeLength(deptCodeLength)
    , m_data(data)
{
}

bool GoodsStateCheck::check(const QString &goods, const QString &department,
                            const TGoodsOperations &ops, int mode, QString &errorText,
                            bool skipRules)
{
    try {
        if (mode != 0) {
            // The batch and colour/size controls are not part of this module.
            errorText = QStringLiteral("不支持的商品经营状态检查方式！");
            return false;
        }
        // Writing through the reference also changes the engine's unit type, so later checks see
        // "00" as well.
        if (m_unitType.isEmpty())
            m_unitType = QStringLiteral("00");
        QVariant packet;
        if (m_deptCodeLength == 0) {
            ClientDataSet len;
            OpenPacket(m_coordinator, GoodsStateSql::DeptCodeLength(m_dialect), len, packet);
            if (!len.isEmpty())
                m_deptCodeLength = int(len.fieldInt(QStringLiteral("f_len")));
            // An empty result or a non-positive length falls back to 20, so the length is never 0
            // again and this query runs only once.
            if (m_deptCodeLength <= 0)
                m_deptCodeLength = 20;
        }
        // The department is cut to the level-1 code length; a length of 4 turns 0101005 into 0101.
        const QString dept = department.left(m_deptCodeLength);

        OpenPacket(m_coordinator, GoodsStateSql::Control(m_unitType, dept, goods), m_data, packet);
        if (skipRules)
            return true;
        if (m_data.isEmpty()) {
            ClientDataSet any;
            OpenPacket(m_coordinator, GoodsStateSql::AnyControlRow(m_dialect), any, packet);
            errorText = any.isEmpty() ? QStringLiteral("数据库系统忙,请稍后...")
                                      : QStringLiteral("该商品不在目录！");
            return false;
        }
        // For the default unit types the department's own row is ordered first, so the rules below
        // read that row whenever it exists.
        m_data.first();
        if (m_data.fieldText(QStringLiteral("f_jyztbm")) == QLatin1String("0000")) {
            errorText = QStringLiteral("该商品不在目录！");
            return false;
        }
        if (ops.contains(GoodsOperation::TransferOutReturn) &&
            m_data.fieldInt(QStringLiteral("f_yxxsth")) != 1) {
            errorText = QStringLiteral("该商品不能调出方退货调拨！");
            return false;
        }
        if (ops.contains(GoodsOperation::TransferInReturn) &&
            m_data.fieldInt(QStringLiteral("f_yxjhth")) != 1) {
            errorText = QStringLiteral("该商品不能调入方退货调拨！");
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        errorText = ::errorText(e);
        return false;
    } catch (...) {
        errorText = unknownErrorText();
        return false;
    }
}
