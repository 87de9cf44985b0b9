/*
 * Wraps the host's ICoorDisp pointer, with one counted reference per wrapper, and turns its
 * untyped dispatch into typed calls. Each call packs its inputs into a variant list and passes it
 * by dispatch id through invoke. It then copies out-parameters back from fixed positions of the
 * same list, even when the call failed. Success means the host answered a Boolean true. A
 * statement can also be read in parts: BeginRecordset, then FetchRecordset until done, with
 * CancelRecordset to stop. OpenRecordsets asks many statements at once, and both optional calls
 * report an unknown call instead of throwing so callers can fall back to the single calls.
 */
#include "CoorDisp.h"

#include "ModuleError.h"

CoorDisp::CoorDisp(ICoorDisp *c)
    : m_c(c)
{
    if (m_c)
        m_c->addRef();
}

CoorDisp::CoorDisp(const CoorDisp &o)
    : CoorDisp(o.m_c)
{
}

// Taking the new reference before dropping the old one keeps self-assignment from releasing the
// last reference and then using a freed coordinator.
CoorDisp &CoorDisp::operator=(const CoorDisp &o)
{
    if (o.m_c)
        o.m_c->addRef();
    if (m_c)
        m_c->release();
    m_c = o.m_c;
    return *this;
}

CoorDisp::~CoorDisp()
{
    if (m_c)
        m_c->release();
}

QVariant CoorDisp::invoke(int dispId, QVariantList &args)
{
    // Every typed call goes through here, so each one throws on an empty wrapper rather than
    // dereferencing null.
    if (!m_c)
        throw ModuleError(QStringLiteral("没有可用的协调器!"));
    return m_c->invoke(dispId, args);
}

namespace {
// A host that answers something other than a Boolean has not succeeded.
bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}
} // namespace

bool CoorDisp::OpenRecordset(const QString &sql, QVariant &result)
{
    QVariantList args{sql, QVariant()};
    const bool ok = isTrue(invoke(DispId::OpenRecordset, args));
    result = args.value(1);
    return ok;
}

bool CoorDisp::GetYearMonth(QVariant &result)
{
    QVariantList args{QVariant()};
    const bool ok = isTrue(invoke(DispId::GetYearMonth, args));
    result = args.value(0);
    return ok;
}

bool CoorDisp::GetServerDate(QVariant &result)
{
    QVariantList args{QVariant()};
    const bool ok = isTrue(invoke(DispId::GetServerDate, args));
    result = args.value(0);
    return ok;
}

bool CoorDisp::GetServerDateTime(QVariant &result)
{
    QVariantList args{QVariant()};
    const bool ok = isTrue(invoke(DispId::GetServerDateTime, args));
    result = args.value(0);
    return ok;
}

bool CoorDisp::HasRight(const QString &userCode, const QString &rightCode)
{
    QVariantList args{userCode, rightCode};
    return isTrue(invoke(DispId::HasRight, args));
}

bool CoorDisp::GetOperatorTable(int kind, QVariant &data)
{
    // The caller's value goes in at position 1 and is overwritten by whatever the host left there.
    QVariantList args{kind, data};
    const bool ok = isTrue(invoke(DispId::GetOperatorTable, args));
    data = args.value(1);
    return ok;
}

bool CoorDisp::GetReportTemplates(const QString &reportName, QVariant &result)
{
    QVariantList args{reportName, QVariant()};
    const bool ok = isTrue(invoke(DispId::GetReportTemplates, args));
    result = args.value(1);
    return ok;
}

QString CoorDisp::GetDatabaseType()
{
    QVariantList args;
    const QVariant v = invoke(DispId::GetDatabaseType, args);
    // Unlike the Boolean calls, a failed answer here throws instead of returning a value.
    if (v.typeId() != QMetaType::QString)
        throw ModuleError(QStringLiteral("获取数据库类型失败!"));
    return v.toString();
}

bool CoorDisp::GetSystemParameters(QVariant &result)
{
    QVariantList args{QVariant()};
    const bool ok = isTrue(invoke(DispId::GetSystemParameters, args));
    result = args.value(0);
    return ok;
}

bool CoorDisp::CallService(int service, QVariant &params, QVariant &messages)
{
    QVariantList args{service, params, messages};
    const bool ok = isTrue(invoke(DispId::CallService, args));
    params = args.value(1);
    messages = args.value(2);
    return ok;
}

bool CoorDisp::OpenDataPacket(const QVariant &sql, QVariant &result)
{
    QVariantList args{sql, QVariant()};
    const bool ok = isTrue(invoke(DispId::OpenDataPacket, args));
    result = args.value(1);
    return ok;
}

CoorDisp::Begun CoorDisp::BeginRecordset(const QString &sql, qint64 *handle, QVariant &messages)
{
    QVariantList args{sql, QVariant()};
    QVariant answer;
    try {
        answer = invoke(DispId::BeginRecordset, args);
    } catch (...) {
        // A host that does not know the call may say so by throwing.
        return Begun::Unsupported;
    }
    const QVariant out = args.value(1);
    if (answer.typeId() == QMetaType::Bool && answer.toBool()) {
        // A true answer whose handle is not an integer cannot be fetched, so it falls back as
        // Unsupported.
        bool ok = false;
        *handle = out.toLongLong(&ok);
        if (ok)
            return Begun::Started;
        return Begun::Unsupported;
    }
    // Refused needs a Boolean answer with a non-empty message list; false with no messages means
    // the host lacks the call.
    if (answer.typeId() == QMetaType::Bool && out.typeId() == QMetaType::QVariantList &&
        !out.toList().isEmpty()) {
        messages = out;
        return Begun::Refused;
    }
    return Begun::Unsupported;
}

bool CoorDisp::FetchRecordset(qint64 handle, QVariant &part, bool *done)
{
    QVariantList args{handle, QVariant(), false};
    const bool ok = isTrue(invoke(DispId::FetchRecordset, args));
    part = args.value(1);
    *done = args.value(2).toBool();
    return ok;
}

void CoorDisp::CancelRecordset(qint64 handle) noexcept
{
    // Must swallow everything, since an exception leaving a noexcept function terminates the
    // program.
    try {
        QVariantList args{handle};
        invoke(DispId::CancelRecordset, args);
    } catch (...) {
    }
}

bool CoorDisp::OpenRecordsets(const QStringList &sqls, QVariantList *answers)
{
    QVariantList statements;
    statements.reserve(sqls.size());
    for (const QString &sql : sqls)
        statements.append(sql);
    QVariantList args{QVariant(statements), QVariant()};
    QVariant answer;
    try {
        answer = invoke(DispId::OpenRecordsets, args);
    } catch (...) {
        // A host that does not know the call may say so by throwing.
        return false;
    }
    if (answer.typeId() != QMetaType::Bool)
        return false;
    const QVariant out = args.value(1);
    if (out.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = out.toList();
    if (!answer.toBool()) {
        // With three statements refused as a whole, *answers becomes three copies of the same
        // message list.
        if (list.isEmpty())
            return false;
        // Refused as a whole: each statement would have been refused the same way.
        *answers = QVariantList(sqls.size(), out);
        return true;
    }
    if (list.size() != sqls.size())
        return false;
    // Each answer must be a packet (byte array) or a message list; anything else rejects the whole
    // batch, so the caller asks one by one.
    for (const QVariant &a : list) {
        if (a.typeId() != QMetaType::QByteArray && a.typeId() != QMetaType::QVariantList)
            return false;
    }
    *answers = list;
    return true;
}
