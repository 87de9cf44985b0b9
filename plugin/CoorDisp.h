#pragma once
// Typed, reference-counting wrapper over the host coordinator.

#include "QuilmarMIS_TLB.h"

#include <QString>
#include <QVariant>

class CoorDisp
{
public:
    CoorDisp() = default;
    explicit CoorDisp(ICoorDisp *c);
    CoorDisp(const CoorDisp &o);
    CoorDisp &operator=(const CoorDisp &o);
    ~CoorDisp();

    ICoorDisp *get() const { return m_c; }
    explicit operator bool() const { return m_c != nullptr; }

    // Each answers the host's Boolean; an answer that is not a Boolean counts as false.
    // Calls on an empty wrapper throw ModuleError.
    bool OpenRecordset(const QString &sql, QVariant &result);
    bool GetYearMonth(QVariant &result);
    bool GetServerDate(QVariant &result);
    bool GetServerDateTime(QVariant &result);
    bool HasRight(const QString &userCode, const QString &rightCode);
    /// data holds the user code on the way in and the operator packet on the way out.
    bool GetOperatorTable(int kind, QVariant &data);
    bool GetReportTemplates(const QString &reportName, QVariant &result);
    QString GetDatabaseType();
    bool GetSystemParameters(QVariant &result);
    bool CallService(int service, QVariant &params, QVariant &messages);
    bool OpenDataPacket(const QVariant &sql, QVariant &result);

private:
    QVariant invoke(int dispId, QVariantList &args);
    ICoorDisp *m_c = nullptr;
};
