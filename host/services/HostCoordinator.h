#pragma once
// The reference host's coordinator: ICoorDisp over an SQLite database or a PostgreSQL server.

#include "BillServices.h"
#include "HostDb.h"
#include "HostSettings.h"
#include "HostTrace.h"
#include "QuilmarMIS_TLB.h"
#include "TemplateStore.h"

#include <QElapsedTimer>
#include <QMutex>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class RecordStream;

/**
 * Answers the dispatch identifiers of ICoorDisp. Created with a reference count of 1;
 * the last release() deletes it. invoke() never throws: every failure (a statement SQLite
 * rejects, a refused service, wrong arguments) answers false with the messages as a
 * QVariantList of texts in the method's result argument (CallService: the third argument).
 * One coordinator may be called from several threads; each call runs alone.
 */
class HostCoordinator final : public ICoorDisp
{
public:
    explicit HostCoordinator(HostSettings settings);

    void addRef() override;
    void release() override;
    QVariant invoke(int dispId, QVariantList &args) override;

    bool isOpen() const { return m_db.isOpen(); }
    /// Why the database could not be opened (empty when it is open).
    const QString &openError() const { return m_openError; }
    const HostSettings &settings() const { return m_settings; }
    /// The host's clock: the fixed time of the settings, or the system clock.
    QDateTime now() const;

    /// Carry-forward: opening stock of the next month from the closing stock of the open
    /// month ("dqny"), the next month's tables, and "dqny" advanced to it; all or nothing.
    bool carryForward(QString *newMonth, QString *error);

    /// Told of every service that stored or changed something: its number and what it
    /// concerned (a bill number, a template name), for the host's own log.
    void setServiceObserver(std::function<void(int service, const QString &subject)> observer)
    {
        m_observer = std::move(observer);
    }
    /// A line for the trace, when one is kept.
    void traceLine(const QString &line) const
    {
        if (m_trace.enabled())
            m_trace.write(line);
    }

private:
    ~HostCoordinator() override;

    struct Reply
    {
        bool ok = false;
        QVariant value;       ///< the result on success
        QStringList messages; ///< on failure
    };

    /// A call of ICoorDisp as this host answers it.
    struct Call;
    /// The call of dispId; nullptr for a number this host does not know.
    static const Call *findCall(int dispId);
    /// What a call that failed without a place for its messages answers.
    static QVariant failure(const Call *call);
    QVariant dispatch(int dispId, QVariantList &args);

    // The calls, each with its own arguments and its name for the trace and the messages.
    QVariant getDatabaseType(const char *method, QVariantList &args);
    QVariant getServerDate(const char *method, QVariantList &args);
    QVariant getServerDateTime(const char *method, QVariantList &args);
    /// OpenRecordset and OpenDataPacket.
    QVariant openRecordset(const char *method, QVariantList &args);
    QVariant beginRecordset(const char *method, QVariantList &args);
    QVariant fetchRecordset(const char *method, QVariantList &args);
    QVariant cancelRecordset(const char *method, QVariantList &args);
    /// Many statements in one call: one answer each, a failure failing only its own.
    QVariant openRecordsets(const char *method, QVariantList &args);
    QVariant getYearMonth(const char *method, QVariantList &args);
    QVariant getSystemParameters(const char *method, QVariantList &args);
    QVariant getOperatorTable(const char *method, QVariantList &args);
    QVariant getReportTemplates(const char *method, QVariantList &args);
    QVariant checkRight(const char *method, QVariantList &args);
    QVariant callService(const char *method, QVariantList &args);

    /// Lets go of cancelled recordsets whose statement has stopped.
    void reapStopped();
    /// The services record the operator signed on at the host, with the name tbzyda gives.
    void signOnServices();
    /// Traces a statement of the module and turns it into the engine's SQL; false with the
    /// reply that refuses it.
    bool prepareStatement(const QVariant &sql, const char *method, QString *translated,
                          Reply *refusal);
    static Reply executionFailed(const QString &error, const QString &text);
    Reply openPacket(const QVariant &sql, const char *method);
    Reply yearMonth();
    Reply operatorTable(const QVariant &kind, const QVariant &userCode);
    Reply reportTemplates(const QVariant &name);
    Reply systemParameters();
    bool hasRight(const QVariant &user, const QVariant &right, QString *error);

    /// The messages of a failed call, or a short one when the database file itself failed
    /// (the full messages then go to the trace).
    QStringList fileFaultMessages(const char *method, const QStringList &messages);
    /// Writes a reply into args[slot] (the value or the messages) and traces it.
    QVariant answer(const char *method, QVariantList &args, int slot, const Reply &r);

    std::atomic<int> m_refs{1};
    HostSettings m_settings;
    HostTrace m_trace;
    std::function<void(int, const QString &)> m_observer;
    QString m_openError;
    std::unique_ptr<HostDb> m_backend;
    HostDb &m_db;
    BillServices m_services;
    TemplateStore m_templates{m_db, m_settings.operatorCode};
    QMutex m_lock;
    std::map<qint64, std::shared_ptr<RecordStream>> m_streams;
    std::vector<std::shared_ptr<RecordStream>> m_stopping; ///< cancelled, statement stopping
    qint64 m_nextStream = 1;
};
