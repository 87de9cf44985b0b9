#include "HostCoordinator.h"

#include "HostAllocator.h"
#include "HostSchema.h"
#include "PgDb.h"
#include "SqliteHostDb.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

QVariantList toVariantList(const QStringList &messages)
{
    QVariantList list;
    for (const QString &m : messages)
        list.append(m);
    return list;
}

const char *methodName(int dispId)
{
    switch (dispId) {
    case DispId::OpenRecordset:
        return "OpenRecordset";
    case DispId::GetYearMonth:
        return "GetYearMonth";
    case DispId::GetServerDate:
        return "GetServerDate";
    case DispId::GetServerDateTime:
        return "GetServerDateTime";
    case DispId::HasRight:
        return "HasRight";
    case DispId::GetOperatorTable:
        return "GetOperatorTable";
    case DispId::GetReportTemplates:
        return "GetReportTemplates";
    case DispId::GetDatabaseType:
        return "GetDatabaseType";
    case DispId::GetSystemParameters:
        return "GetSystemParameters";
    case DispId::CallService:
        return "CallService";
    case DispId::OpenDataPacket:
        return "OpenDataPacket";
    case DispId::BeginRecordset:
        return "BeginRecordset";
    case DispId::FetchRecordset:
        return "FetchRecordset";
    case DispId::CancelRecordset:
        return "CancelRecordset";
    case DispId::OpenRecordsets:
        return "OpenRecordsets";
    default:
        return "unknown";
    }
}

/// The argument that carries a method's messages, and how many arguments it takes.
struct Shape
{
    int count;
    int slot; ///< -1: the method has no place for messages
};

Shape shapeOf(int dispId)
{
    switch (dispId) {
    case DispId::OpenRecordset:
    case DispId::OpenDataPacket:
    case DispId::GetOperatorTable:
    case DispId::GetReportTemplates:
        return {2, 1};
    case DispId::GetYearMonth:
    case DispId::GetServerDate:
    case DispId::GetServerDateTime:
    case DispId::GetSystemParameters:
        return {1, 0};
    case DispId::HasRight:
        return {2, -1};
    case DispId::CallService:
        return {3, 2};
    case DispId::BeginRecordset:
        return {2, 1};
    case DispId::FetchRecordset:
        return {3, 1};
    case DispId::CancelRecordset:
        return {1, -1};
    case DispId::OpenRecordsets:
        return {2, 1};
    case DispId::GetDatabaseType:
        return {0, -1};
    default:
        return {0, -1};
    }
}

/// The back end named by the settings; a closed one when it cannot be opened.
std::unique_ptr<HostDb> openBackend(const HostSettings &settings, const HostTrace &trace,
                                    QString *error)
{
    auto db = HostDb::open(
            settings.databasePath, [&trace](const QString &line) { trace.write(line); }, error,
            settings.serverLimits);
    if (!db)
        return std::make_unique<SqliteHostDb>();
    return db;
}

} // namespace

HostCoordinator::HostCoordinator(HostSettings settings)
    : m_settings(std::move(settings))
    , m_trace(m_settings.tracePath)
    , m_backend(openBackend(m_settings, m_trace, &m_openError))
    , m_db(*m_backend)
    , m_services(m_db, [this] { return now(); })
{
    m_clock.start();
    // The module compares the type with "SQLSERVER", "DB2" and "ORACLE" as they stand.
    m_settings.dialect = m_settings.dialect.trimmed().toUpper();
    if (!m_db.isOpen())
        m_trace.write(QStringLiteral("open failed: ") + m_openError);
}

/// A recordset in parts: the statement runs on a thread of its own with its own connection
/// (a second SQLite connection on the file, read-only, or a second server connection), so
/// the caller's thread never waits for the database and the main connection stays free
/// for the other calls; parts wait here until fetched.
struct HostCoordinator::RecordStream
{
    /// Parts read ahead of the fetches at most: a caller slower than the engine holds the
    /// statement back rather than the whole result twice (as parts, and as it keeps them).
    static constexpr size_t AheadParts = 4;

    QString text; ///< the module's statement, for messages
    std::mutex lock;
    std::condition_variable taken;
    std::deque<QByteArray> parts;
    bool finished = false; ///< the statement ended (ok tells how)
    bool ok = false;
    QString error;
    std::atomic<bool> cancelled{false};
    HostDb *running = nullptr;      ///< the connection while the statement runs on it
    std::unique_ptr<HostDb> reader; ///< kept to the end: interrupt() may still reach it
    qint64 given = 0;               ///< parts fetched
    std::thread worker;

    ~RecordStream()
    {
        if (worker.joinable())
            worker.join();
    }
    bool take(QByteArray &&part)
    {
        std::unique_lock guard(lock);
        taken.wait(guard, [this] { return parts.size() < AheadParts || cancelled.load(); });
        if (cancelled.load())
            return false;
        parts.push_back(std::move(part));
        return true;
    }
    void end(bool success, const QString &why)
    {
        std::lock_guard guard(lock);
        running = nullptr;
        finished = true;
        ok = success;
        error = why;
    }
    void cancel()
    {
        cancelled.store(true);
        {
            std::lock_guard guard(lock);
            if (running)
                running->interrupt();
            parts.clear();
        }
        taken.notify_all();
    }
};

HostCoordinator::~HostCoordinator()
{
    for (auto &[handle, stream] : m_streams)
        stream->cancel();
    for (auto &stream : m_stopping)
        stream->cancel();
    m_streams.clear();
    m_stopping.clear();
}

void HostCoordinator::reapStopped()
{
    std::erase_if(m_stopping, [](const std::shared_ptr<RecordStream> &s) {
        std::lock_guard guard(s->lock);
        return s->finished;
    });
}

QVariant HostCoordinator::beginRecordset(QVariantList &args)
{
    const char *method = "BeginRecordset";
    reapStopped();
    const QVariant &sql = args.at(0);
    if (sql.typeId() != QMetaType::QString) {
        m_trace.write(
                QStringLiteral("%1 [%2] %3")
                        .arg(QLatin1String(method), m_settings.dialect, HostTrace::describe(sql)));
        return answer(method, args, 1,
                      Reply{false, QVariant(), {QStringLiteral("SQL 语句应为文本")}});
    }
    const QString text = sql.toString();
    m_trace.write(
            QStringLiteral("%1 [%2] %3").arg(QLatin1String(method), m_settings.dialect, text));
    QString translated, error;
    if (!m_db.translate(text, &translated, &error))
        return answer(method, args, 1,
                      Reply{false,
                            QVariant(),
                            {QStringLiteral("SQL 语句无法转换: ") + error,
                             QStringLiteral("SQL: ") + text}});
    if (translated != text)
        m_trace.write(QStringLiteral("  as %1: ").arg(m_db.engineName()) + translated);

    auto stream = std::make_shared<RecordStream>();
    stream->text = text;
    const qint64 handle = m_nextStream++;
    if (HostDb::ReaderOpener open = m_db.readerOpener()) {
        try {
            RecordStream *s = stream.get();
            const int first = m_settings.firstPartRows, rows = m_settings.partRows;
            stream->worker = std::thread([s, open = std::move(open), translated, first, rows] {
                QString why;
                std::unique_ptr<HostDb> reader = open(&why);
                bool ok = false;
                if (reader) {
                    {
                        std::lock_guard guard(s->lock);
                        s->running = reader.get();
                        s->reader = std::move(reader);
                    }
                    if (!s->cancelled.load())
                        ok = s->running->queryParts(
                                translated, first, rows,
                                [s](QByteArray &&part) { return s->take(std::move(part)); }, &why);
                }
                s->end(ok, why);
                // What the reading threads' allocator arenas hold free goes back to the
                // system, after the caller has been told the result is complete.
                HostAllocator::releaseFreeArenas();
            });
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
        const bool ok = m_db.queryParts(
                translated, m_settings.firstPartRows, m_settings.partRows,
                [&stream](QByteArray &&part) {
                    // All of them: nobody fetches before this returns.
                    std::lock_guard guard(stream->lock);
                    stream->parts.push_back(std::move(part));
                    return true;
                },
                &error);
        stream->end(ok, error);
    }
    m_streams.emplace(handle, std::move(stream));
    return answer(method, args, 1, Reply{true, QVariant(handle), {}});
}

QVariant HostCoordinator::fetchRecordset(QVariantList &args)
{
    const char *method = "FetchRecordset";
    const qint64 handle = args.at(0).toLongLong();
    const auto found = m_streams.find(handle);
    if (found == m_streams.end()) {
        args[2] = true;
        return answer(method, args, 1,
                      Reply{false,
                            QVariant(),
                            {QStringLiteral("没有这个查询: %1").arg(args.at(0).toString())}});
    }
    const std::shared_ptr<RecordStream> stream = found->second;
    QByteArray part;
    bool have = false, finished = false, ok = false;
    QString error;
    {
        std::lock_guard guard(stream->lock);
        if (!stream->parts.empty()) {
            part = std::move(stream->parts.front());
            stream->parts.pop_front();
            have = true;
            stream->taken.notify_all();
        }
        finished = stream->finished && stream->parts.empty();
        ok = stream->ok;
        error = stream->error;
    }
    if (have)
        ++stream->given;
    if (finished)
        m_streams.erase(found);
    if (finished && !ok) {
        args[2] = true;
        return answer(method, args, 1,
                      Reply{false,
                            QVariant(),
                            {QStringLiteral("SQL 语句执行出错: ") + error,
                             QStringLiteral("SQL: ") + stream->text}});
    }
    args[1] = have ? QVariant(std::move(part)) : QVariant();
    args[2] = finished;
    if (finished && m_trace.enabled())
        m_trace.write(QStringLiteral("  %1 %2 -> true, %3 part(s)")
                              .arg(QLatin1String(method))
                              .arg(handle)
                              .arg(stream->given));
    return QVariant(true);
}

QVariant HostCoordinator::cancelRecordset(QVariantList &args)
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
    reapStopped();
    return QVariant(true);
}

void HostCoordinator::addRef()
{
    m_refs.fetch_add(1);
}

void HostCoordinator::release()
{
    if (m_refs.fetch_sub(1) == 1)
        delete this;
}

QDateTime HostCoordinator::now() const
{
    if (!m_settings.fixedNow)
        return QDateTime::currentDateTime();
    if (m_settings.fixedClockRuns)
        return m_settings.fixedNow->addMSecs(m_clock.elapsed());
    return *m_settings.fixedNow;
}

QVariant HostCoordinator::invoke(int dispId, QVariantList &args)
{
    QMutexLocker guard(&m_lock);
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
    const Shape shape = shapeOf(dispId);
    Reply r{false, QVariant(), {QStringLiteral("协调器内部错误: ") + why}};
    if (shape.slot >= 0 && shape.slot < args.size())
        return answer(methodName(dispId), args, shape.slot, r);
    m_trace.write(QStringLiteral("  -> false: ") + r.messages.join(QStringLiteral(" | ")));
    return dispId == DispId::GetDatabaseType ? QVariant(QString()) : QVariant(false);
}

QStringList HostCoordinator::fileFaultMessages(const char *method, const QStringList &messages)
{
    const HostDb::Fault fault = m_db.fault();
    if (fault == HostDb::Fault::None)
        return messages;
    // The engine's words and the statement mean nothing to a clerk: they go to the trace,
    // the clerk gets what failed.
    const QString detail =
            QStringLiteral("%1 database file fault: %2")
                    .arg(QLatin1String(method), messages.join(QStringLiteral(" | ")));
    if (m_trace.enabled())
        m_trace.write(detail);
    else
        qWarning("%s", qPrintable(detail));
    const QString what =
            fault == HostDb::Fault::Damaged ? QStringLiteral("已损坏") : QStringLiteral("无法读写");
    return {QStringLiteral("数据库文件 %1 %2，操作没有完成。").arg(m_settings.databasePath, what)};
}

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

QVariant HostCoordinator::dispatch(int dispId, QVariantList &args)
{
    const char *method = methodName(dispId);
    const Shape shape = shapeOf(dispId);
    if (qstrcmp(method, "unknown") == 0) {
        m_trace.write(QStringLiteral("invoke: unknown DISPID %1").arg(dispId));
        return QVariant(false);
    }
    if (args.size() < shape.count) {
        const Reply r{false,
                      QVariant(),
                      {QStringLiteral("%1 需要 %2 个参数,收到 %3 个")
                               .arg(QLatin1String(method))
                               .arg(shape.count)
                               .arg(args.size())}};
        if (shape.slot >= 0 && shape.slot < args.size())
            return answer(method, args, shape.slot, r);
        m_trace.write(
                QStringLiteral("%1 -> false: %2").arg(QLatin1String(method), r.messages.first()));
        return dispId == DispId::GetDatabaseType ? QVariant(QString()) : QVariant(false);
    }

    switch (dispId) {
    case DispId::GetDatabaseType:
        m_trace.write(QStringLiteral("GetDatabaseType -> \"%1\"").arg(m_settings.dialect));
        return QVariant(m_settings.dialect);
    case DispId::GetServerDate:
    case DispId::GetServerDateTime: {
        const QString fmt = dispId == DispId::GetServerDate ? QStringLiteral("yyyyMMdd")
                                                            : QStringLiteral("yyyyMMddhhmmss");
        m_trace.write(QLatin1String(method));
        return answer(method, args, 0, Reply{true, now().toString(fmt), {}});
    }
    default:
        break;
    }

    if (!m_db.isOpen()) {
        m_trace.write(QLatin1String(method));
        const Reply r{false, QVariant(), {m_openError}};
        if (shape.slot >= 0)
            return answer(method, args, shape.slot, r);
        return QVariant(false);
    }

    switch (dispId) {
    case DispId::OpenRecordset:
    case DispId::OpenDataPacket:
        return answer(method, args, 1, openPacket(args.at(0), method));
    case DispId::BeginRecordset:
        return beginRecordset(args);
    case DispId::FetchRecordset:
        return fetchRecordset(args);
    case DispId::CancelRecordset:
        return cancelRecordset(args);
    case DispId::OpenRecordsets:
        return openRecordsets(args);
    case DispId::GetYearMonth:
        m_trace.write(QLatin1String(method));
        return answer(method, args, 0, yearMonth());
    case DispId::GetSystemParameters:
        m_trace.write(QLatin1String(method));
        return answer(method, args, 0, systemParameters());
    case DispId::GetOperatorTable:
        m_trace.write(
                QStringLiteral("GetOperatorTable kind=%1 user=%2")
                        .arg(HostTrace::describe(args.at(0)), HostTrace::describe(args.at(1))));
        return answer(method, args, 1, operatorTable(args.at(0), args.at(1)));
    case DispId::GetReportTemplates:
        m_trace.write(QStringLiteral("GetReportTemplates ") + HostTrace::describe(args.at(0)));
        return answer(method, args, 1, reportTemplates(args.at(0)));
    case DispId::HasRight: {
        QString error;
        const bool ok = hasRight(args.at(0), args.at(1), &error);
        m_trace.write(QStringLiteral("HasRight %1 %2 -> %3%4")
                              .arg(HostTrace::describe(args.at(0)), HostTrace::describe(args.at(1)),
                                   ok ? QStringLiteral("true") : QStringLiteral("false"),
                                   error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        return QVariant(ok);
    }
    case DispId::CallService: {
        bool isNumber = false;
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
        const ServiceAnswer a = service == TemplateStore::Service
                                        ? m_templates.store(args.at(1))
                                        : m_services.call(service, args.at(1));
        if (a.ok) {
            args[1] = a.answer;
            if (m_observer && (service == 32 || service == 34 || service == TemplateStore::Service))
                m_observer(service, a.subject);
            if (m_trace.enabled())
                m_trace.write(QStringLiteral("  CallService %1 -> true %2")
                                      .arg(service)
                                      .arg(HostTrace::describe(a.answer)));
            return QVariant(true);
        }
        return answer(method, args, 2, Reply{false, QVariant(), a.messages});
    }
    default:
        return QVariant(false);
    }
}

bool HostCoordinator::prepareStatement(const QVariant &sql, const char *method, QString *translated,
                                       Reply *refusal)
{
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
    if (!m_db.queryBytes(translated, &packet, &error))
        return executionFailed(error, sql.toString());
    return Reply{true, QVariant(std::move(packet)), {}};
}

QVariant HostCoordinator::openRecordsets(QVariantList &args)
{
    const char *method = "OpenRecordsets";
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
        if (prepareStatement(statements.at(i), method, &translated, &replies[size_t(i)])) {
            runnable.append(translated);
            runnableAt.push_back(size_t(i));
        }
    }
    const std::vector<HostDb::BatchAnswer> ran = m_db.queryBatch(runnable);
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
        answers.append(r.ok ? r.value : QVariant(toVariantList(r.messages)));
    }
    args[1] = answers;
    return QVariant(true);
}

HostCoordinator::Reply HostCoordinator::yearMonth()
{
    QVariant v;
    QString error;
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
    if (!m_db.queryBytes(QStringLiteral("select f_Csmc,f_Csz from tbSysMsg order by f_Csmc"), &p,
                         &error))
        return Reply{false, QVariant(), {QStringLiteral("数据库操作出错: ") + error}};
    return Reply{true, QVariant(std::move(p)), {}};
}

bool HostCoordinator::hasRight(const QVariant &user, const QVariant &right, QString *error)
{
    QVariant v;
    if (!m_db.scalar(QStringLiteral("select count(*) from tbzyqx where f_zybm=? and f_qxbm=?"),
                     {user.toString().trimmed(), right.toString().trimmed()}, &v, error))
        return false;
    return v.toLongLong() > 0;
}

bool HostCoordinator::carryForward(QString *newMonth, QString *error)
{
    QMutexLocker guard(&m_lock);
    QString dummy;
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
                if (next.isEmpty()) {
                    *e = QStringLiteral("系统参数中的当前年月(dqny)不对: %1").arg(month);
                    return false;
                }
                const QString closing =
                        QStringLiteral(
                                "insert into %1 (f_ckbm,f_spbm,f_qcsl)"
                                " select f_ckbm,f_spbm,f_qcsl+f_jhsl+f_yrsl+f_brsl+f_sysl+f_pssl"
                                "-f_xssl-f_ycsl-f_bcsl-f_shsl-f_phsl from %2 where true"
                                " on conflict (f_spbm,f_ckbm) do update set f_qcsl=excluded.f_qcsl")
                                .arg(HostSchema::stockTable(next), HostSchema::stockTable(month));
                return m_db.createMonthTables(next, e) && m_db.createMonthTables(month, e) &&
                       m_db.query(closing, {}, nullptr, e) &&
                       m_db.query(QStringLiteral("update tbSysMsg set f_Csz=? where f_Csmc='dqny'"),
                                  {next}, nullptr, e);
            },
            error);
    if (!ok)
        return false;
    m_trace.write(QStringLiteral("carry-forward %1 -> %2").arg(month, next));
    if (newMonth)
        *newMonth = next;
    return true;
}
