#pragma once
// Typed, reference-counting wrapper over the host coordinator.

#include "QuilmarMIS_TLB.h"

#include <QString>
#include <QStringList>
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

    // A recordset in parts (optional; QuilmarMIS_TLB.h).
    enum class Begun {
        Started,    ///< *handle names the running statement
        Refused,    ///< the host refused the statement: its messages are in messages
        Unsupported ///< the host has no such call (false without messages, another answer,
                    ///< or it threw): ask OpenRecordset instead
    };
    Begun BeginRecordset(const QString &sql, qint64 *handle, QVariant &messages);
    /// True with the next part (an invalid variant when none is ready) and *done; false
    /// with the host's messages in part. Throws what the host throws.
    bool FetchRecordset(qint64 handle, QVariant &part, bool *done);
    /// Stops the statement in the host; whatever the host answers or throws is of no use
    /// to a caller that has stopped listening, and is let go.
    void CancelRecordset(qint64 handle) noexcept;

    /**
     * Many statements of OpenDataPacket in one call (optional; QuilmarMIS_TLB.h). True with
     * one answer per statement in *answers, in order: its packet, or a list of the host's
     * messages (every statement gets the host's messages when it refused the call as a
     * whole). False when the host has no such call, answered anything else or threw: ask
     * each statement on its own then.
     */
    bool OpenRecordsets(const QStringList &sqls, QVariantList *answers);

private:
    QVariant invoke(int dispId, QVariantList &args);
    ICoorDisp *m_c = nullptr;
};
