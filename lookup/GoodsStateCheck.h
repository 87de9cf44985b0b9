#pragma once
// Whether a goods item may take part in a kind of business in a department: the control
// row of tblsdkz for the goods and the switches of its business state in tbspjyztda.

#include "LookupRecords.h"
#include "LookupSqlText.h"

#include <QString>

class ClientDataSet;
class CoorDisp;

class GoodsStateCheck
{
public:
    /// unitType and deptCodeLength are the engine's: an empty unit type becomes "00", and
    /// the department code length is read once and then kept (20 when none is found).
    GoodsStateCheck(CoorDisp &coordinator, DbDialect dialect, QString &unitType,
                    int &deptCodeLength, ClientDataSet &data);

    /// True when goods may take part in every operation of ops; false with the reason in
    /// errorText (also for any error on the way). Only mode 0 is known; members other than
    /// 16 and 18 carry no condition. skipRules returns true once the control rows are read.
    bool check(const QString &goods, const QString &department, const TGoodsOperations &ops,
               int mode, QString &errorText, bool skipRules);

private:
    CoorDisp &m_coordinator;
    DbDialect m_dialect;
    QString &m_unitType;
    int &m_deptCodeLength;
    ClientDataSet &m_data;
};
