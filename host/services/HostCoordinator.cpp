/*
 * Answers the module's ICoorDisp calls against the host database. invoke takes the lock, clears
 * the database fault and dispatches by DISPID through a fixed table that gives each call's name,
 * argument count, message slot, need for an open database and handler. Handlers build a Reply, and
 * answer writes its value or its messages into the argument slot the call names and traces the
 * outcome; a database file fault replaces the messages with one message meant for the clerk.
 * Record sets are either read whole into a packet or streamed: BeginRecordset keeps a RecordStream
 * under a handle, FetchRecordset hands out its parts until it finishes, and CancelRecordset moves
 * it to a stopping list that is reaped later. Services run through the template store or
 * BillServices after a rights check, and carryForward moves the current month on in one
 * transaction.
 */
#include "HostCoordinator.h"

#include "HostRights.h"
#include "HostSchema.h"
#include "RecordStream.h"
#include "SqliteHostDb.h"

#include <QThread>
#include <exception>
#include <system_error>

namespace {

// Builds the variant list the module receives in a message slot; no messages give an empty list.
QVariantList toVariantList(const QStringList &messages)
{
    QVariantList list;
    for (const QString &m : messages)
        list.append(m);
    return list;
}

/// The back end named by the settings; a closed one when it cannot be opened.
std::unique_ptr<HostDb> openBackend(const HostSettings &settings, const HostTrace &trace,
                                    QString *error)
{
    // Trace lines from the back end go to the coordinator's trace. When open fails, *error holds
    // the reason and a default SqliteHostDb takes the back end's place, so m_db always has an
    // object; the constructor traces the failure, and calls that need the database are answered
    // with that reason.
    auto db = HostDb::open(
            settings.databasePath, [&trace](const QString &line) { trace.write(line); }, error,
            settings.serverLimits, settings.readerPath);
    if (!db)
        return std::make_unique<SqliteHostDb>();
    return db;
}

/// The fixed day's clock runs from the first coordinator of the process: an operator who
/// signs on after another gets a new coordinator, and its times must not start again.
const QElapsedTimer &runningClock()
{
    // The static is initialised once, on the first call in the process, and is started at that
    // moment; every later call returns the same timer, so elapsed() counts from there.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}
} // namespace

/// A call of ICoorDisp: its name, how many arguments it takes, the argument that carries
/// its messages, whether it needs the database, and the member that answers it.
struct HostCoordinator::Call
{
    // The DispId the module invokes; findCall matches on it.
    int dispId;
    const char *name;
    // The fewest arguments the call accepts; dispatch refuses fewer before the handler runs.
    int count;
    int slot; ///< -1: the method has no place for messages
    // When set and the database is closed, dispatch answers with the open error and never calls
    // handle.
    bool needsDatabase;
    // The handler gets the call's name for its trace lines and the argument list, whose slots it
    // overwrites to answer.
    QVariant (HostCoordinator::*handle)(const char *method, QVariantList &args);
    bool answersText = false; ///< answers a text rather than a bool (GetDatabaseType)
};

// Each initialiser uses the one before it: openBackend writes to m_trace, m_db refers to the
// object openBackend returned, and the services' clock calls now(), which reads m_settings.
HostCoordinator::HostCoordinator(HostSettings settings)
    : m_settings(std::move(settings))
    , m_trace(m_settings.tracePath)
    , m_backend(openBackend(m_settings, m_trace, &m_openError))
    , m_db(*m_backend)
    , m_services(m_db, [this] { return now(); })
{
    // Starts the process-wide clock now, so a running fixed day counts from the first
    // coordinator's construction even when now() is first called later.
    runningClock();
    // The module compares the type with "SQLSERVER", "DB2" and "ORACLE" as they stand.
    m_settings.dialect = m_settings.dialect.trimmed().toUpper();
    // Trimmed so that a code made only of blanks counts as none, and no sign-on happens below.
    m_settings.operatorCode = m_settings.operatorCode.trimmed();
    // An open failure and a failed schema upgrade are only traced. The coordinator is still built,
    // and while the database is closed the calls that need it are answered with m_openError.
    if (!m_db.isOpen())
        m_trace.write(QStringLiteral("open failed: ") + m_openError);
    else if (QString why; !m_db.upgradeSchema(&why))
        m_trace.write(QStringLiteral("schema upgrade failed: ") + why);
    m_services.setFourEyes(m_settings.fourEyes);
    // The services trace the settling of a commit whose answer was lost through the coordinator's
    // traceLine.
    m_services.setTrace([this](const QString &line) { traceLine(line); });
    // The services store the signed-on operator as maker and confirmer only when the database is
    // open and an operator is configured. Otherwise the names the packets carry are stored.
    if (m_db.isOpen() && !m_settings.operatorCode.isEmpty())
        signOnServices();
}

void HostCoordinator::signOnServices()
{
    QList<QVariantList> rows;
    QString error;
    // A failed query is traced, but the operator is still signed on; both a failure and an unknown
    // code give an empty name.
    if (!m_db.query(QStringLiteral("select f_zymc from tbzyda where f_zybm=?"),
                    {m_settings.operatorCode}, &rows, &error))
        m_trace.write(QStringLiteral("operator name not read: ") + error);
    m_services.setOperator(m_settings.operatorCode,
                           rows.isEmpty() ? QString() : rows.first().value(0).toString());
}

HostCoordinator::~HostCoordinator()
{
    // Every live and stopping stream is told to stop before the containers drop them; nothing here
    // waits for their reading to end.
    for (auto &[handle, stream] : m_streams)
        stream->cancel();
    for (auto &stream : m_stopping)
        stream->cancel();
    m_streams.clear();
    m_stopping.clear();
}

void HostCoordinator::reapStopped()
{
    // Drops only the cancelled streams that report they have stopped. Those still running stay
    // until a later BeginRecordset or CancelRecordset reaps them again.
    std::erase_if(m_stopping, [](const std::shared_ptr<RecordStream> &s) { return s->stopped(); });
}

// Argument 0 is the SQL text, and slot 1 receives the new handle or the messages.
QVariant HostCoordinator::beginRecordset(const char *method, QVariantList &args)
{
    reapStopped();
    QString translated;
    Reply refusal;
    // A statement that is not text, or that cannot be translated, is refused before a stream or a
    // handle is taken.
    if (!prepareStatement(args.at(0), method, &translated, &refusal))
        return answer(method, args, 1, refusal);
    auto stream = std::make_shared<RecordStream>(args.at(0).toString());
    // The handle is used up even if starting fails below; that number is then never answered.
    const qint64 handle = m_nextStream++;
    if (HostDb::ReaderOpener open = m_db.readerOpener()) {
        // A setting of zero or less uses Qt's ideal thread count, e.g. eight read connections on
        // an eight-thread machine.
        stream->setReadConnections(m_settings.readConnections > 0 ? m_settings.readConnections
                                                                  : QThread::idealThreadCount());
        try {
            // A std::system_error from start is answered in slot 1 with its text. The stream is
            // then dropped without being registered, and nothing escapes to invoke's catch-all.
            stream->start(std::move(open), translated, m_settings.firstPartRows,
                          m_settings.partRows);
        } catch (const std::system_error &e) {
            return answer(
                    method, args, 1,
                    Reply{false,
                          QVariant(),
                          {QStringLiteral("无法启动查询: ") + QString::fromLocal8Bit(e.what())}});
        }
    } else {
        // A database no second connection can open (SQLite in memory) is read here, at
        // once: its parts then wait for the fetches as any others.
        stream->readAll(m_db, translated, m_settings.firstPartRows, m_settings.partRows);
    }
    // Registered only once it has started, so a fetch never finds a stream that failed to begin.
    m_streams.emplace(handle, std::move(stream));
    return answer(method, args, 1, Reply{true, QVariant(handle), {}});
}

// Argument 0 is the handle, slot 1 receives a part or the messages, and slot 2 receives whether
// the query is finished. An unknown handle sets finished so that the module stops asking.
QVariant HostCoordinator::fetchRecordset(const char *method, QVariantList &args)
{
    const qint64 handle = args.at(0).toLongLong();
    const auto found = m_streams.find(handle);
    if (found == m_streams.end()) {
        args[2] = true;
        return answer(method, args, 1,
                      Reply{false,
                            QVariant(),
                            {QStringLiteral("没有这个查询: %1").arg(args.at(0).toString())}});
    }
    // Copies the shared pointer because a finished entry is erased next, and the stream's text and
    // part count are still read below.
    const std::shared_ptr<RecordStream> stream = found->second;
    RecordStream::Fetched fetched = stream->fetch();
    if (fetched.finished)
        m_streams.erase(found);
    // A failure is reported only once the stream has finished, with the original statement text
    // beside the engine's error.
    if (fetched.finished && !fetched.ok) {
        args[2] = true;
        return answer(method, args, 1, executionFailed(fetched.error, stream->text()));
    }
    // When no part is ready, slot 1 gets an empty variant and slot 2 tells whether more may come.
    args[1] = fetched.have ? QVariant(std::move(fetched.part)) : QVariant();
    args[2] = fetched.finished;
    if (fetched.finished && m_trace.enabled())
        m_trace.write(QStringLiteral("  %1 %2 -> true, %3 part(s)")
                              .arg(QLatin1String(method))
                              .arg(handle)
                              .arg(stream->given()));
    // Returns true directly instead of going through answer, because this call fills two slots.
    return QVariant(true);
}

// CancelRecordset has no message slot, so an unknown handle is answered only with false.
QVariant HostCoordinator::cancelRecordset(const char *, QVariantList &args)
{
    const qint64 handle = args.at(0).toLongLong();
    m_trace.write(QStringLiteral("CancelRecordset %1").arg(handle));
    const auto found = m_streams.find(handle);
    if (found == m_streams.end())
        return QVariant(false);
    std::shared_ptr<RecordStream> stream = std::move(found->second);
    m_streams.erase(found);
    stream->cancel();
    // Its thread ends as soon as the engine notices; nobody waits for it here.
    m_stopping.push_back(std::move(stream));
    // Reaps at once, so a stream that stopped immediately is not kept until the next call.
    reapStopped();
    return QVariant(true);
}

void HostCoordinator::addRef()
{
    m_refs.fetch_add(1);
}

void HostCoordinator::release()
{
    // fetch_sub returns the count before it subtracts one, so 1 means this was the last reference,
    // and the object deletes itself.
    if (m_refs.fetch_sub(1) == 1)
        delete this;
}

// Without a fixed time, this is the wall clock. With one, it is either that instant plus the time
// since the running clock started (a fixed 09:00:00 and 90 s elapsed give 09:01:30) or the fixed
// instant itself on every call.
QDateTime HostCoordinator::now() const
{
    if (!m_settings.fixedNow)
        return QDateTime::currentDateTime();
    if (m_settings.fixedClockRuns)
        return m_settings.fixedNow->addMSecs(runningClock().elapsed());
    return *m_settings.fixedNow;
}

QVariant HostCoordinator::invoke(int dispId, QVariantList &args)
{
    // One call at a time per coordinator; carryForward takes the same lock.
    QMutexLocker guard(&m_lock);
    // Clears any fault left by an earlier call, so fileFaultMessages reports only one raised
    // during this call.
    m_db.clearFault();
    QString why;
    try {
        return dispatch(dispId, args);
    } catch (const std::exception &e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("未知错误");
    }
    // Nothing may escape to the module: report the fault as a failed call.
    const Call *call = findCall(dispId);
    Reply r{false, QVariant(), {QStringLiteral("协调器内部错误: ") + why}};
    if (call && call->slot >= 0 && call->slot < args.size())
        return answer(call->name, args, call->slot, r);
    m_trace.write(QStringLiteral("  -> false: ") + r.messages.join(QStringLiteral(" | ")));
    return failure(call);
}

QStringList HostCoordinator::fileFaultMessages(const char *method, const QStringList &messages)
{
    const HostDb::Fault fault = m_db.fault();
    // With no file fault, the messages pass through unchanged.
    if (fault == HostDb::Fault::None)
        return messages;
    // The engine's words and the statement mean nothing to a clerk: they go to the trace,
    // the clerk gets what failed.
    const QString detail =
            QStringLiteral("%1 database file fault: %2")
                    .arg(QLatin1String(method), messages.join(QStringLiteral(" | ")));
    // With the trace off, the detail still reaches Qt's warning output.
    if (m_trace.enabled())
        m_trace.write(detail);
    else
        qWarning("%s", qPrintable(detail));
    // Damaged gets one wording, and any other fault gets the second. The single message the clerk
    // receives names the database path with that wording.
    const QString what =
            fault == HostDb::Fault::Damaged ? QStringLiteral("已损坏") : QStringLiteral("无法读写");
    return {QStringLiteral("数据库文件 %1 %2，操作没有完成。").arg(m_settings.databasePath, what)};
}

// The caller supplies a slot within args. On success the value goes into the slot, and on failure
// the messages go in as a variant list; the success is returned as a bool variant.
QVariant HostCoordinator::answer(const char *method, QVariantList &args, int slot,
                                 const Reply &reply)
{
    Reply r = reply;
    if (!r.ok)
        r.messages = fileFaultMessages(method, r.messages);
    if (r.ok) {
        args[slot] = r.value;
        if (m_trace.enabled())
            m_trace.write(QStringLiteral("  %1 -> true %2")
                                  .arg(QLatin1String(method), HostTrace::describe(r.value)));
    } else {
        args[slot] = toVariantList(r.messages);
        if (m_trace.enabled())
            m_trace.write(
                    QStringLiteral("  %1 -> false: %2")
                            .arg(QLatin1String(method), r.messages.join(QStringLiteral(" | "))));
    }
    return QVariant(r.ok);
}

const HostCoordinator::Call *HostCoordinator::findCall(int dispId)
{
    using H = HostCoordinator;
    // Built once. OpenRecordset and OpenDataPacket share one handler. A slot of -1 means failures
    // can only be traced.
    static const Call calls[] = {
            {DispId::OpenRecordset, "OpenRecordset", 2, 1, true, &H::openRecordset},
            {DispId::GetYearMonth, "GetYearMonth", 1, 0, true, &H::getYearMonth},
            {DispId::GetServerDate, "GetServerDate", 1, 0, false, &H::getServerDate},
            {DispId::GetServerDateTime, "GetServerDateTime", 1, 0, false, &H::getServerDateTime},
            {DispId::HasRight, "HasRight", 2, -1, true, &H::checkRight},
            {DispId::GetOperatorTable, "GetOperatorTable", 2, 1, true, &H::getOperatorTable},
            {DispId::GetReportTemplates, "GetReportTemplates", 2, 1, true, &H::getReportTemplates},
            {DispId::GetDatabaseType, "GetDatabaseType", 0, -1, false, &H::getDatabaseType, true},
            {DispId::GetSystemParameters, "GetSystemParameters", 1, 0, true,
             &H::getSystemParameters},
            {DispId::CallService, "CallService", 3, 2, true, &H::callService},
            {DispId::OpenDataPacket, "OpenDataPacket", 2, 1, true, &H::openRecordset},
            {DispId::BeginRecordset, "BeginRecordset", 2, 1, true, &H::beginRecordset},
            {DispId::FetchRecordset, "FetchRecordset", 3, 1, true, &H::fetchRecordset},
            {DispId::CancelRecordset, "CancelRecordset", 1, -1, true, &H::cancelRecordset},
            {DispId::OpenRecordsets, "OpenRecordsets", 2, 1, true, &H::openRecordsets},
    };
    for (const Call &call : calls) {
        if (call.dispId == dispId)
            return &call;
    }
    return nullptr;
}

QVariant HostCoordinator::failure(const Call *call)
{
    // An unknown call, and every call that answers a bool, fails with false; GetDatabaseType
    // answers text, so it fails with the empty text.
    return call && call->answersText ? QVariant(QString()) : QVariant(false);
}

QVariant HostCoordinator::dispatch(int dispId, QVariantList &args)
{
    const Call *call = findCall(dispId);
    if (!call) {
        m_trace.write(QStringLiteral("invoke: unknown DISPID %1").arg(dispId));
        return QVariant(false);
    }
    const char *method = call->name;
    // With too few arguments the slot may lie past the end of the list: CallService with 2 of its
    // 3 arguments has slot 2 missing, so the refusal is only traced and false is returned.
    if (args.size() < call->count) {
        const Reply r{false,
                      QVariant(),
                      {QStringLiteral("%1 需要 %2 个参数,收到 %3 个")
                               .arg(QLatin1String(method))
                               .arg(call->count)
                               .arg(args.size())}};
        if (call->slot >= 0 && call->slot < args.size())
            return answer(method, args, call->slot, r);
        m_trace.write(
                QStringLiteral("%1 -> false: %2").arg(QLatin1String(method), r.messages.first()));
        return failure(call);
    }
    // Only calls marked needsDatabase are stopped here; the date, time and type calls still answer
    // when the database is closed.
    if (call->needsDatabase && !m_db.isOpen()) {
        m_trace.write(QLatin1String(method));
        const Reply r{false, QVariant(), {m_openError}};
        if (call->slot >= 0)
            return answer(method, args, call->slot, r);
        return QVariant(false);
    }
    return (this->*call->handle)(method, args);
}

QVariant HostCoordinator::getDatabaseType(const char *, QVariantList &)
{
    // The dialect was trimmed and upper-cased in the constructor.
    m_trace.write(QStringLiteral("GetDatabaseType -> \"%1\"").arg(m_settings.dialect));
    return QVariant(m_settings.dialect);
}

QVariant HostCoordinator::getServerDate(const char *method, QVariantList &args)
{
    m_trace.write(QLatin1String(method));
    // Read from now(), so a fixed clock setting also fixes the date the module is given.
    return answer(method, args, 0, Reply{true, now().toString(QStringLiteral("yyyyMMdd")), {}});
}

QVariant HostCoordinator::getServerDateTime(const char *method, QVariantList &args)
{
    m_trace.write(QLatin1String(method));
    return answer(method, args, 0,
                  Reply{true, now().toString(QStringLiteral("yyyyMMddhhmmss")), {}});
}

QVariant HostCoordinator::openRecordset(const char *method, QVariantList &args)
{
    return answer(method, args, 1, openPacket(args.at(0), method));
}

QVariant HostCoordinator::getYearMonth(const char *method, QVariantList &args)
{
    m_trace.write(QLatin1String(method));
    return answer(method, args, 0, yearMonth());
}

QVariant HostCoordinator::getSystemParameters(const char *method, QVariantList &args)
{
    m_trace.write(QLatin1String(method));
    return answer(method, args, 0, systemParameters());
}

QVariant HostCoordinator::getOperatorTable(const char *method, QVariantList &args)
{
    m_trace.write(QStringLiteral("GetOperatorTable kind=%1 user=%2")
                          .arg(HostTrace::describe(args.at(0)), HostTrace::describe(args.at(1))));
    return answer(method, args, 1, operatorTable(args.at(0), args.at(1)));
}

QVariant HostCoordinator::getReportTemplates(const char *method, QVariantList &args)
{
    m_trace.write(QStringLiteral("GetReportTemplates ") + HostTrace::describe(args.at(0)));
    return answer(method, args, 1, reportTemplates(args.at(0)));
}

QVariant HostCoordinator::checkRight(const char *, QVariantList &args)
{
    QString error;
    const bool ok = hasRight(args.at(0), args.at(1), &error);
    m_trace.write(QStringLiteral("HasRight %1 %2 -> %3%4")
                          .arg(HostTrace::describe(args.at(0)), HostTrace::describe(args.at(1)),
                               ok ? QStringLiteral("true") : QStringLiteral("false"),
                               error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    return QVariant(ok);
}

QVariant HostCoordinator::callService(const char *method, QVariantList &args)
{
    bool isNumber = false;
    // Argument 0 may be text or a number, and blanks around it are trimmed: " 32 " gives 32.
    // Anything that is not an integer is refused before the rights check.
    const int service = args.at(0).toString().trimmed().toInt(&isNumber);
    if (m_trace.enabled())
        m_trace.write(
                QStringLiteral("CallService %1 params=%2")
                        .arg(HostTrace::describe(args.at(0)), HostTrace::describe(args.at(1))));
    if (!isNumber) {
        return answer(method, args, 2,
                      Reply{false,
                            QVariant(),
                            {QStringLiteral("业务服务号不对: %1").arg(args.at(0).toString())}});
    }
    // Rights are checked for the configured operator before any service runs; a refusal is
    // answered in slot 2.
    if (const auto why = HostRights::refusal(m_db, m_settings.operatorCode, service))
        return answer(method, args, 2, Reply{false, QVariant(), {*why}});
    // The template store's service number goes to the template store, and every other number is
    // passed to BillServices::call.
    const ServiceAnswer a = service == TemplateStore::Service
                                    ? m_templates.store(args.at(1))
                                    : m_services.call(service, args.at(1));
    if (!a.ok)
        return answer(method, args, 2, Reply{false, QVariant(), a.messages});
    // On success the answer replaces the parameters in slot 1.
    args[1] = a.answer;
    // Done, with what the clerk must know beside it (a save the standby has not confirmed).
    if (!a.messages.isEmpty()) {
        args[2] = toVariantList(a.messages);
        traceLine(QStringLiteral("  CallService %1 told: %2")
                          .arg(service)
                          .arg(a.messages.join(QStringLiteral(" | "))));
    }
    // The observer hears only of services 32 and 34 and of template stores, each with the subject
    // the service named.
    if (m_observer && (service == 32 || service == 34 || service == TemplateStore::Service))
        m_observer(service, a.subject);
    if (m_trace.enabled())
        m_trace.write(QStringLiteral("  CallService %1 -> true %2")
                              .arg(service)
                              .arg(HostTrace::describe(a.answer)));
    return QVariant(true);
}

bool HostCoordinator::prepareStatement(const QVariant &sql, const char *method, QString *translated,
                                       Reply *refusal)
{
    // A statement that is not text is still traced, and then refused, before anything is
    // translated.
    if (sql.typeId() != QMetaType::QString) {
        m_trace.write(
                QStringLiteral("%1 [%2] %3")
                        .arg(QLatin1String(method), m_settings.dialect, HostTrace::describe(sql)));
        *refusal = Reply{false, QVariant(), {QStringLiteral("SQL 语句应为文本")}};
        return false;
    }
    const QString text = sql.toString();
    m_trace.write(
            QStringLiteral("%1 [%2] %3").arg(QLatin1String(method), m_settings.dialect, text));
    QString error;
    // m_db translates the module's SQL for its engine; the translated form is traced only when it
    // differs.
    if (!m_db.translate(text, translated, &error)) {
        *refusal = Reply{
                false,
                QVariant(),
                {QStringLiteral("SQL 语句无法转换: ") + error, QStringLiteral("SQL: ") + text}};
        return false;
    }
    if (*translated != text)
        m_trace.write(QStringLiteral("  as %1: ").arg(m_db.engineName()) + *translated);
    return true;
}

HostCoordinator::Reply HostCoordinator::executionFailed(const QString &error, const QString &text)
{
    return Reply{false,
                 QVariant(),
                 {QStringLiteral("SQL 语句执行出错: ") + error, QStringLiteral("SQL: ") + text}};
}

HostCoordinator::Reply HostCoordinator::openPacket(const QVariant &sql, const char *method)
{
    QString translated, error;
    Reply refusal;
    if (!prepareStatement(sql, method, &translated, &refusal))
        return refusal;
    QByteArray packet;
    // The whole result is read into one packet. The error message carries the statement as the
    // module sent it, not the translated one.
    if (!m_db.queryBytes(translated, &packet, &error))
        return executionFailed(error, sql.toString());
    return Reply{true, QVariant(std::move(packet)), {}};
}

QVariant HostCoordinator::openRecordsets(const char *method, QVariantList &args)
{
    // Accepts a variant list or a string list; anything else is refused as a whole in slot 1.
    if (args.at(0).typeId() != QMetaType::QVariantList &&
        args.at(0).typeId() != QMetaType::QStringList) {
        m_trace.write(QStringLiteral("OpenRecordsets ") + HostTrace::describe(args.at(0)));
        return answer(
                method, args, 1,
                Reply{false, QVariant(), {QStringLiteral("OpenRecordsets 需要 SQL 语句列表")}});
    }
    const QVariantList statements = args.at(0).toList();
    m_trace.write(QStringLiteral("OpenRecordsets %1 statements").arg(statements.size()));
    // Each statement is traced and translated as OpenRecordset does it; those that pass run
    // together, and each answer is traced in the statements' order.
    std::vector<Reply> replies(size_t(statements.size()));
    QStringList runnable;
    std::vector<size_t> runnableAt;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        QString translated;
        // A refused statement keeps its refusal in replies and is left out of the batch.
        // runnableAt maps the k-th batch answer back to its statement: with statements A, B, C and
        // B refused, runnable is A, C and runnableAt is 0, 2.
        if (prepareStatement(statements.at(i), method, &translated, &replies[size_t(i)])) {
            runnable.append(translated);
            runnableAt.push_back(size_t(i));
        }
    }
    const std::vector<HostDb::BatchAnswer> ran = m_db.queryBatch(runnable);
    // The loop stops at the shorter of the two lists.
    for (size_t k = 0; k < runnableAt.size() && k < ran.size(); ++k) {
        Reply &r = replies[runnableAt[k]];
        if (ran[k].ok)
            r = Reply{true, QVariant(ran[k].packet), {}};
        else
            r = executionFailed(ran[k].error, statements.at(qsizetype(runnableAt[k])).toString());
    }
    QVariantList answers;
    answers.reserve(statements.size());
    for (size_t i = 0; i < replies.size(); ++i) {
        Reply &r = replies[i];
        if (!r.ok)
            r.messages = fileFaultMessages(method, r.messages);
        if (m_trace.enabled())
            m_trace.write(QStringLiteral("  %1[%2] -> %3")
                                  .arg(QLatin1String(method))
                                  .arg(i)
                                  .arg(r.ok ? QStringLiteral("true ") + HostTrace::describe(r.value)
                                            : QStringLiteral("false: ") +
                                                       r.messages.join(QStringLiteral(" | "))));
        // Each statement gets its own answer, a packet or a message list, and the call itself
        // answers true even when some of them failed.
        answers.append(r.ok ? r.value : QVariant(toVariantList(r.messages)));
    }
    args[1] = answers;
    return QVariant(true);
}

HostCoordinator::Reply HostCoordinator::yearMonth()
{
    QVariant v;
    QString error;
    // The current month is the system parameter dqny. A missing row, a null value or a blank value
    // is refused instead of being answered as empty.
    if (!m_db.scalar(QStringLiteral("select f_Csz from tbSysMsg where f_Csmc='dqny'"), {}, &v,
                     &error))
        return Reply{false, QVariant(), {QStringLiteral("数据库操作出错: ") + error}};
    if (!v.isValid() || v.toString().trimmed().isEmpty())
        return Reply{false, QVariant(), {QStringLiteral("系统参数中没有当前年月(dqny)")}};
    return Reply{true, v.toString().trimmed(), {}};
}

HostCoordinator::Reply HostCoordinator::operatorTable(const QVariant &kind,
                                                      const QVariant &userCode)
{
    // Only kind 1 is served: the rows of the one operator code given, as a two-field packet.
    if (kind.toString().trimmed() != u"1")
        return Reply{false,
                     QVariant(),
                     {QStringLiteral("不支持的操作员表类型: %1").arg(kind.toString())}};
    const QString user = userCode.toString().trimmed();
    QList<QVariantList> rows;
    QString error;
    if (!m_db.query(QStringLiteral("select f_zybm,f_zymc from tbzyda where f_zybm=?"), {user},
                    &rows, &error))
        return Reply{false, QVariant(), {QStringLiteral("数据库操作出错: ") + error}};
    if (rows.isEmpty())
        return Reply{false, QVariant(), {QStringLiteral("没有找到操作员 %1").arg(user)}};
    DataPacket p;
    p.fields = {{QStringLiteral("f_zybm"), FieldType::String, 8},
                {QStringLiteral("f_zymc"), FieldType::String, 20}};
    for (const QVariantList &r : std::as_const(rows))
        p.records.append({r.at(0).toString(), r.at(1).toString()});
    return Reply{true, p.toVariant(), {}};
}

HostCoordinator::Reply HostCoordinator::reportTemplates(const QVariant &name)
{
    QList<QVariantList> rows;
    QString error;
    // Ordered by f_xh, then by name. No rows give an empty packet, not a refusal.
    if (!m_db.query(QStringLiteral("select f_reportname,f_reportinfo from tbreport"
                                   " where f_bbmc=? order by f_xh,f_reportname"),
                    {name.toString().trimmed()}, &rows, &error))
        return Reply{false, QVariant(), {QStringLiteral("数据库操作出错: ") + error}};
    DataPacket p;
    p.fields = {{QStringLiteral("f_reportname"), FieldType::String, 60},
                {QStringLiteral("f_reportinfo"), FieldType::String, 0}};
    for (const QVariantList &r : std::as_const(rows))
        p.records.append({r.at(0).toString(), r.at(1).toString()});
    return Reply{true, p.toVariant(), {}};
}

HostCoordinator::Reply HostCoordinator::systemParameters()
{
    QByteArray p;
    QString error;
    // The whole parameter table is answered as one packet, ordered by parameter name.
    if (!m_db.queryBytes(QStringLiteral("select f_Csmc,f_Csz from tbSysMsg order by f_Csmc"), &p,
                         &error))
        return Reply{false, QVariant(), {QStringLiteral("数据库操作出错: ") + error}};
    return Reply{true, QVariant(std::move(p)), {}};
}

bool HostCoordinator::hasRight(const QVariant &user, const QVariant &right, QString *error)
{
    QVariant v;
    // A failed query answers false with *error set, so no right is granted when the database
    // cannot be asked.
    if (!m_db.scalar(QStringLiteral("select count(*) from tbzyqx where f_zybm=? and f_qxbm=?"),
                     {user.toString().trimmed(), right.toString().trimmed()}, &v, error))
        return false;
    return v.toLongLong() > 0;
}

// Reads dqny and derives the next month. It then creates both months' tables, writes each stock
// row's closing quantity as the next month's opening quantity and advances dqny, all inside one
// m_db.transaction body that returns false at the first failing step.
bool HostCoordinator::carryForward(QString *newMonth, QString *error)
{
    QMutexLocker guard(&m_lock);
    QString dummy;
    // A null error is pointed at a local, so the body can always write the reason.
    if (!error)
        error = &dummy;
    if (!m_db.isOpen()) {
        *error = m_openError;
        return false;
    }
    QString month, next;
    const bool ok = m_db.transaction(
            [&](QString *e) {
                QVariant current;
                if (!m_db.scalar(QStringLiteral("select f_Csz from tbSysMsg where f_Csmc='dqny'"),
                                 {}, &current, e))
                    return false;
                month = current.toString().trimmed();
                next = HostSchema::nextMonth(month);
                // HostSchema::nextMonth answers the empty text for a value it cannot read, and
                // that stops the carry-forward with the value quoted.
                if (next.isEmpty()) {
                    *e = QStringLiteral("系统参数中的当前年月(dqny)不对: %1").arg(month);
                    return false;
                }
                // The closing quantity is the opening quantity plus five movement columns minus
                // five others. A row already in next month's table has only its opening quantity
                // overwritten, so running this again recomputes the value instead of adding to it.
                // The where true keeps SQLite from reading on conflict as part of the select's
                // join.
                const QString closing =
                        QStringLiteral(
                                "insert into %1 (f_ckbm,f_spbm,f_qcsl)"
                                " select f_ckbm,f_spbm,f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl"
                                "-f_xssl-f_ycsl-f_bcsl-f_shsl-f_phsl from %2 where true"
                                " on conflict (f_spbm,f_ckbm) do update set f_qcsl=excluded.f_qcsl")
                                .arg(HostSchema::stockTable(next), HostSchema::stockTable(month));
                // Both months' tables are created before the copy reads the one and writes the
                // other; dqny changes only after the copy succeeds.
                return m_db.createMonthTables(next, e) && m_db.createMonthTables(month, e) &&
                       m_db.query(closing, {}, nullptr, e) &&
                       m_db.query(QStringLiteral("update tbSysMsg set f_Csz=? where f_Csmc='dqny'"),
                                  {next}, nullptr, e);
            },
            error);
    // The trace and *newMonth are written only after the transaction succeeded.
    if (!ok)
        return false;
    m_trace.write(QStringLiteral("carry-forward %1 -> %2").arg(month, next));
    if (newMonth)
        *newMonth = next;
    return true;
}
