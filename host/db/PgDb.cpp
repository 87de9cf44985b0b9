#include "PgDb.h"

#include "ModuleError.h"
#include "PgDialect.h"
#include "PgSchemaSetup.h"
#include "SqlTokens.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace {

/// Whether two bound values are the same value of the same kind (a real bit for bit).
bool sameBound(const BoundValue &a, const BoundValue &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case BoundValue::Kind::Null:
        return true;
    case BoundValue::Kind::Integer:
        return a.integer == b.integer;
    case BoundValue::Kind::Real:
        return std::bit_cast<quint64>(a.real) == std::bit_cast<quint64>(b.real);
    case BoundValue::Kind::Text:
        return a.text == b.text;
    }
    return false;
}

// Type OIDs of the built-in types (pg_type.dat); stable across server versions.
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    TextOid = 25,
    BpcharOid = 1042,
    VarcharOid = 1043,
    NumericOid = 1700,
    TextArrayOid = 1009,
    Int8ArrayOid = 1016,
    Float8ArrayOid = 1022,
};

void appendBigEndian32(QByteArray *a, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    a->append(b, 4);
}

/// Column c of rows (width values a row) as a one-dimensional array in the server's binary
/// form (array_recv): no element is quoted or escaped, and numbers go bit for bit.
QByteArray binaryArray(const std::vector<BoundValue> &rows, size_t width, size_t c,
                       BoundValue::Kind kind)
{
    const size_t total = rows.size() / width;
    const Oid element = kind == BoundValue::Kind::Integer ? Int8Oid
                        : kind == BoundValue::Kind::Real  ? Float8Oid
                                                          : TextOid;
    bool nulls = false;
    qsizetype bytes = 20;
    for (size_t r = 0; r < total; ++r) {
        const BoundValue &v = rows[r * width + c];
        nulls = nulls || v.kind == BoundValue::Kind::Null;
        bytes += 4 + (v.kind == BoundValue::Kind::Text ? v.text.size() : 8);
    }
    QByteArray a;
    a.reserve(bytes);
    appendBigEndian32(&a, 1); // dimensions
    appendBigEndian32(&a, nulls ? 1 : 0);
    appendBigEndian32(&a, element);
    appendBigEndian32(&a, quint32(total));
    appendBigEndian32(&a, 1); // lower bound
    for (size_t r = 0; r < total; ++r) {
        const BoundValue &v = rows[r * width + c];
        switch (v.kind) {
        case BoundValue::Kind::Null:
            appendBigEndian32(&a, quint32(-1));
            break;
        case BoundValue::Kind::Integer: {
            appendBigEndian32(&a, 8);
            char b[8];
            qToBigEndian(quint64(v.integer), b);
            a.append(b, 8);
            break;
        }
        case BoundValue::Kind::Real: {
            appendBigEndian32(&a, 8);
            char b[8];
            qToBigEndian(std::bit_cast<quint64>(v.real), b);
            a.append(b, 8);
            break;
        }
        case BoundValue::Kind::Text:
            appendBigEndian32(&a, quint32(v.text.size()));
            a.append(v.text.data(), v.text.size());
            break;
        }
    }
    return a;
}

/// Each column's kind, from its values (width a row), and whether it holds one value in every
/// row; false when a column holds two kinds (then rows go one by one).
bool columnKinds(const std::vector<BoundValue> &rows, size_t width,
                 std::vector<BoundValue::Kind> *kinds, std::vector<bool> *same)
{
    const size_t total = rows.size() / width;
    for (size_t r = 0; r < total; ++r) {
        for (size_t c = 0; c < width; ++c) {
            const BoundValue &v = rows[r * width + c];
            if (r > 0 && (*same)[c] && !sameBound(v, rows[c]))
                (*same)[c] = false;
            if (v.kind == BoundValue::Kind::Null)
                continue;
            if ((*kinds)[c] != BoundValue::Kind::Null && (*kinds)[c] != v.kind)
                return false;
            (*kinds)[c] = v.kind;
        }
    }
    return true;
}

/// The parameters of the one statement of a multi-row insert, as PQsendQueryParams takes them.
struct ColumnParams
{
    explicit ColumnParams(size_t width)
        : data(width)
        , pointers(width)
        , types(width, 0)
        , lengths(width, 0)
        , formats(width, 0)
    {
    }

    /// Column c as an array in binary: the server reads it without parsing text.
    void setArray(size_t c, QByteArray array, BoundValue::Kind kind)
    {
        QByteArray &a = data[c];
        a = std::move(array);
        types[c] = kind == BoundValue::Kind::Integer ? Int8ArrayOid
                   : kind == BoundValue::Kind::Real  ? Float8ArrayOid
                                                     : TextArrayOid;
        lengths[c] = int(a.size());
        formats[c] = 1;
        pointers[c] = a.constData();
    }

    /// Column c as the one value v of every row, in text.
    void setValue(size_t c, const BoundValue &v)
    {
        QByteArray &a = data[c];
        switch (v.kind) {
        case BoundValue::Kind::Null:
            pointers[c] = nullptr;
            return;
        case BoundValue::Kind::Integer:
            a = QByteArray::number(v.integer);
            break;
        case BoundValue::Kind::Real:
            a = QByteArray::number(v.real, 'g', 17);
            break;
        case BoundValue::Kind::Text:
            a = QByteArray(v.text.data(), v.text.size());
            break;
        }
        pointers[c] = a.constData();
    }

    std::vector<QByteArray> data;
    std::vector<const char *> pointers;
    std::vector<Oid> types;
    std::vector<int> lengths, formats;
};

const char *const kBeginReadOnly = "begin transaction read only";

/// How long a commit whose bound has passed waits for the server to answer the cancel, ms.
constexpr int kCancelAnswerMs = 5000;

/// Sends a statement without parameters (pipeline mode: without waiting for its answer).
bool sendText(PGconn *conn, const char *text)
{
    return PQsendQueryParams(conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
}

/// "?" placeholders outside literals, quoted names and comments (-- and /* */) become $1,
/// $2 ..., read by the translators' tokenizer. A text it cannot read (an unterminated
/// literal, say) is sent as it is: the server tells what is wrong with it.
QByteArray numberedPlaceholders(const QString &sql)
{
    QList<sqltokens::Token> tokens;
    QString ignored;
    if (!sql.contains(u'?') || !sqltokens::tokenize(sql, &tokens, &ignored))
        return sql.toUtf8();
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (const sqltokens::Token &t : std::as_const(tokens)) {
        if (sqltokens::isPunct(t, "?"))
            out += u'$' + QString::number(++n);
        else
            out += t.text;
    }
    return out.toUtf8();
}

/// Parameter values as text with the type the server should read them as (0: it infers).
struct Params
{
    QList<QByteArray> values;
    QList<Oid> types;
    QList<const char *> pointers;

    explicit Params(const QVariantList &list)
    {
        for (const QVariant &v : list) {
            if (!v.isValid() || v.isNull()) {
                values.append(QByteArray());
                types.append(0);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
                values.append(v.toBool() ? "1" : "0");
                types.append(Int4Oid);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                values.append(QByteArray::number(v.toLongLong()));
                types.append(Int8Oid);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                values.append(QByteArray::number(v.toDouble(), 'g', 17));
                types.append(Float8Oid);
                break;
            default:
                values.append(v.toString().toUtf8());
                types.append(0);
                break;
            }
        }
        for (int i = 0; i < values.size(); ++i) {
            const QVariant &v = list.at(i);
            pointers.append(!v.isValid() || v.isNull() ? nullptr : values.at(i).constData());
        }
    }
};

QVariant rowValue(PGresult *res, int row, int col)
{
    if (PQgetisnull(res, row, col))
        return QVariant();
    const char *v = PQgetvalue(res, row, col);
    switch (PQftype(res, col)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid:
    case OidOid:
        return QVariant(qlonglong(QByteArray(v).toLongLong()));
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return QVariant(QByteArray(v).toDouble());
    case BoolOid:
        return QVariant(qlonglong(v[0] == 't' ? 1 : 0));
    default:
        return QVariant(QString::fromUtf8(v, PQgetlength(res, row, col)));
    }
}

void appendRows(PGresult *res, QList<QVariantList> *rows)
{
    const int n = PQntuples(res);
    const int cols = PQnfields(res);
    rows->reserve(rows->size() + n);
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        row.reserve(cols);
        for (int c = 0; c < cols; ++c)
            row.append(rowValue(res, r, c));
        rows->append(row);
    }
}

FieldDef fieldFor(PGresult *res, int col, const QString &name)
{
    switch (PQftype(res, col)) {
    case Int2Oid:
    case Int4Oid:
    case Int8Oid: // narrowed to Integer until a value needs 64 bits
    case OidOid:
        return FieldDef{name, FieldType::Integer, 0};
    case Float4Oid:
    case Float8Oid:
    case NumericOid:
        return FieldDef{name, FieldType::Float, 0};
    case BoolOid:
        return FieldDef{name, FieldType::Boolean, 0};
    case VarcharOid:
    case BpcharOid: {
        const int mod = PQfmod(res, col);
        return FieldDef{name, FieldType::String, mod > 4 ? mod - 4 : 0};
    }
    default:
        return FieldDef{name, FieldType::String, 0};
    }
}

QString field(const PGresult *res, int code)
{
    const char *v = res ? PQresultErrorField(res, code) : nullptr;
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

PgDb::~PgDb()
{
    close();
}

namespace {

bool hasUrlScheme(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

} // namespace

bool PgDb::isUrl(const QString &text)
{
    return hasUrlScheme(text) || isConninfo(text);
}

bool PgDb::isConninfo(const QString &text)
{
    // One of libpq's usual keywords, in any case: libpq refuses an upper-case one, and the
    // text is then refused with its password hidden rather than opened as a file of that name.
    static const QRegularExpression keyword(
            QStringLiteral("(?:^|\\s)(host|hostaddr|port|dbname|user|password|passfile|service|"
                           "sslmode|connect_timeout|target_session_attrs|options)\\s*="),
            QRegularExpression::CaseInsensitiveOption);
    return keyword.match(text).hasMatch();
}

namespace {

/// The options libpq reads from a URL or key=value string (ok false when it cannot).
struct Conninfo
{
    bool ok = false;
    QHash<QString, QString> values;
    QStringList order;
};

Conninfo parseConninfo(const QString &text)
{
    Conninfo c;
    char *err = nullptr;
    PQconninfoOption *opts = PQconninfoParse(text.toUtf8().constData(), &err);
    if (err)
        PQfreemem(err);
    if (!opts)
        return c;
    c.ok = true;
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString key = QString::fromUtf8(o->keyword);
        c.values.insert(key, QString::fromUtf8(o->val));
        c.order.append(key);
    }
    PQconninfoFree(opts);
    return c;
}

/// The user information of a URL after its scheme: up to the last "@" before the path (a
/// password holding an unescaped "@" is hidden whole), or -1.
qsizetype userInfoEnd(const QString &rest)
{
    const qsizetype slash = rest.indexOf(u'/');
    return rest.lastIndexOf(u'@', slash < 0 ? -1 : slash);
}

QString redactedUrl(const QString &url, bool readable)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://")) + 3;
    QString out = url.left(scheme);
    QString rest = url.mid(scheme);
    if (const qsizetype at = userInfoEnd(rest); at >= 0) {
        const QString user = rest.left(at);
        const qsizetype colon = user.indexOf(u':');
        out += (colon < 0 ? user : user.left(colon) + QStringLiteral(":***")) + u'@';
        rest = rest.mid(at + 1);
    }
    const qsizetype q = rest.indexOf(u'?');
    if (q < 0)
        return out + rest;
    out += rest.left(q + 1);
    if (!readable)
        return out + QStringLiteral("***");
    QStringList params = rest.mid(q + 1).split(u'&');
    for (QString &param : params) {
        const qsizetype eq = param.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding(param.left(eq).toUtf8());
        if (eq >= 0 && key == QLatin1String("password"))
            param = param.left(eq + 1) + QStringLiteral("***");
    }
    return out + params.join(u'&');
}

/// A value for a key=value connection string.
QString conninfoValue(const QString &v)
{
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\]+$"));
    if (plain.match(v).hasMatch())
        return v;
    QString q = v;
    q.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + q + u'\'';
}

} // namespace

QString PgDb::redacted(const QString &url)
{
    const Conninfo c = parseConninfo(url);
    if (!c.ok)
        return hasUrlScheme(url) ? redactedUrl(url, false) : QStringLiteral("***");
    const QString password = c.values.value(QStringLiteral("password"));
    if (!c.values.contains(QStringLiteral("password")))
        return url;
    QString out;
    if (hasUrlScheme(url)) {
        out = redactedUrl(url, true);
    } else {
        QStringList parts;
        for (const QString &key : c.order) {
            parts << key + u'=' +
                             (key == QLatin1String("password")
                                      ? QStringLiteral("***")
                                      : conninfoValue(c.values.value(key)));
        }
        out = parts.join(u' ');
    }
    // Whatever libpq took for the password is left nowhere, in any spelling.
    for (const QString &form : {password, QString::fromLatin1(QUrl::toPercentEncoding(password))}) {
        if (!form.isEmpty())
            out.replace(form, QStringLiteral("***"));
    }
    return out;
}

QList<std::pair<QByteArray, QByteArray>> PgDb::connectionParameters(const QString &url,
                                                                    const ServerLimits &limits)
{
    QList<std::pair<QByteArray, QByteArray>> params{{"dbname", url.toUtf8()}};
    const Conninfo c = parseConninfo(url);
    const auto given = [&c](const char *key) {
        return c.values.contains(QString::fromLatin1(key));
    };
    const auto bound = [&](const char *key, int value) {
        if (value > 0 && !given(key))
            params.append(std::pair<QByteArray, QByteArray>(key, QByteArray::number(value)));
    };
    bound("connect_timeout", limits.connectTimeoutS);
    if (!given("keepalives"))
        params.append(std::pair<QByteArray, QByteArray>("keepalives", "1"));
    bound("keepalives_idle", limits.keepalivesIdleS);
    bound("keepalives_interval", limits.keepalivesIntervalS);
    bound("keepalives_count", limits.keepalivesCount);
    bound("tcp_user_timeout", limits.tcpUserTimeoutMs);
    params.append(std::pair<QByteArray, QByteArray>("client_encoding", "UTF8"));

    // Server settings go in the startup packet, so that a reconnect has them too and they
    // outrank what the database or the role was given with ALTER ... SET. The URL's own
    // options (or PGOPTIONS, which libpq reads only when there are none) come first.
    QString options = given("options") ? c.values.value(QStringLiteral("options"))
                                       : QString::fromLocal8Bit(qgetenv("PGOPTIONS"));
    QStringList own;
    const auto setting = [&](const char *name, const QString &value, bool always) {
        if (always || !options.contains(QLatin1String(name), Qt::CaseInsensitive))
            own << QStringLiteral("-c %1=%2").arg(QLatin1String(name), value);
    };
    // The host writes literals with doubled quotes only: a backslash must stay a character.
    setting("standard_conforming_strings", QStringLiteral("on"), true);
    // Texts the host reads back: dates, intervals, bytes and floats in one known form.
    setting("DateStyle", QStringLiteral("ISO,YMD"), true);
    setting("IntervalStyle", QStringLiteral("postgres"), true);
    setting("bytea_output", QStringLiteral("hex"), true);
    setting("extra_float_digits", QStringLiteral("1"), true);
    // Number assignment and its retries are written for read committed.
    setting("default_transaction_isolation", QStringLiteral("read\\ committed"), true);
    // The host's tables are unqualified: public, unless the URL names another schema.
    setting("search_path", QStringLiteral("public"), false);
    if (limits.lockTimeoutMs > 0)
        setting("lock_timeout", QString::number(limits.lockTimeoutMs), false);
    if (limits.statementTimeoutMs > 0)
        setting("statement_timeout", QString::number(limits.statementTimeoutMs), false);
    if (limits.idleInTransactionMs > 0)
        setting("idle_in_transaction_session_timeout", QString::number(limits.idleInTransactionMs),
                false);
    options = (options + u' ' + own.join(u' ')).trimmed();
    params.append(std::pair<QByteArray, QByteArray>("options", options.toUtf8()));
    return params;
}

namespace {

using Parameters = QList<std::pair<QByteArray, QByteArray>>;

/// A connection with params, the first of which (dbname) holds the URL or key=value text
/// and is expanded: a keyword that comes later overrides the text's own.
PGconn *connectWith(const Parameters &params)
{
    QList<const char *> keys, values;
    for (const auto &[k, v] : params) {
        keys.append(k.constData());
        values.append(v.constData());
    }
    keys.append(nullptr);
    values.append(nullptr);
    return PQconnectdbParams(keys.constData(), values.constData(), 1);
}

/// Each host of a connection text as the parameters that name it alone (host, hostaddr and
/// port), in the text's order; none when it names fewer than two.
QList<Parameters> eachHost(const QString &url)
{
    const Conninfo c = parseConninfo(url);
    const auto list = [&c](const char *key) {
        const QString v = c.values.value(QString::fromLatin1(key));
        return v.isEmpty() ? QStringList() : v.split(u',');
    };
    const QStringList hosts = list("host"), addrs = list("hostaddr"), ports = list("port");
    const qsizetype n = std::max(hosts.size(), addrs.size());
    QList<Parameters> out;
    for (qsizetype i = 0; n > 1 && i < n; ++i) {
        Parameters one;
        if (i < hosts.size())
            one.append({"host", hosts.at(i).toUtf8()});
        if (i < addrs.size())
            one.append({"hostaddr", addrs.at(i).toUtf8()});
        if (ports.size() == n) // one port alone is every host's
            one.append({"port", ports.at(i).toUtf8()});
        out.append(one);
    }
    return out;
}

/// Whether a failed connect may succeed in a moment: no server answers, or none takes writes
/// yet (one restarting, a standby being promoted). A refused login, a missing database or a
/// text libpq cannot read stay as they are.
bool mayComeBack(const QString &why)
{
    static const char *const lasting[] = {"authentication",
                                          "password",
                                          "does not exist",
                                          "pg_hba.conf",
                                          "not currently accepting connections",
                                          "permission denied",
                                          "invalid",
                                          "missing \"=\""};
    return std::none_of(std::begin(lasting), std::end(lasting), [&why](const char *text) {
        return why.contains(QLatin1String(text), Qt::CaseInsensitive);
    });
}

} // namespace

PgDb::RoleCheck PgDb::checkRolePassword(const QString &url, const ServerLimits &limits,
                                        const QString &role, const QByteArray &password,
                                        QString *error)
{
    // An empty password would let libpq take one from ~/.pgpass or PGPASSWORD instead.
    if (password.isEmpty())
        return RoleCheck::Refused;
    Parameters params = connectionParameters(url, limits);
    params.append({"user", role.toUtf8()});
    // Shared, not copied: the caller's wipe of password reaches the only bytes there are.
    params.append({"password", password});
    PGconn *conn = connectWith(params);
    params.clear();
    RoleCheck answer;
    if (PQstatus(conn) == CONNECTION_OK)
        answer = PQconnectionUsedPassword(conn) ? RoleCheck::Accepted : RoleCheck::NotAsked;
    else if (PQconnectionUsedPassword(conn))
        answer = RoleCheck::Refused;
    else {
        answer = RoleCheck::Unreachable;
        QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).simplified()
                           : QStringLiteral("out of memory");
        if (error)
            *error = why.replace(url, redacted(url));
    }
    PQfinish(conn);
    return answer;
}

pg_conn *PgDb::connectNow() const
{
    const Parameters params = connectionParameters(m_url, m_limits);
    PGconn *conn = connectWith(params);
    if (PQstatus(conn) == CONNECTION_OK)
        return conn;
    // libpq gives up at a host that takes the connection and closes it (a relay in front of
    // a server that is down) instead of going on to the next: each host is tried alone, in
    // the list's order, and the first attempt's failure is the one told.
    for (const Parameters &host : eachHost(m_url)) {
        PGconn *one = connectWith(params + host);
        if (PQstatus(one) == CONNECTION_OK) {
            PQfinish(conn);
            return one;
        }
        PQfinish(one);
    }
    return conn;
}

pg_conn *PgDb::connectWithin()
{
    QElapsedTimer waited;
    waited.start();
    int pause = 50;
    for (bool told = false;; told = true) {
        PGconn *conn = connectNow();
        if (PQstatus(conn) == CONNECTION_OK)
            return conn;
        const QString why = QString::fromUtf8(PQerrorMessage(conn)).simplified();
        const qint64 left = m_limits.failoverWaitMs - waited.elapsed();
        if (left <= 0 || !mayComeBack(why))
            return conn;
        if (!told && m_trace)
            m_trace(QStringLiteral("postgresql no server takes the connection, waiting up to "
                                   "%1 ms for one: %2")
                            .arg(left)
                            .arg(why));
        PQfinish(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(pause, left)));
        pause = std::min(pause * 2, 1000);
    }
}

bool PgDb::idleAlive()
{
    // A server that ended the session (a restart, a failover, a cut connection) has closed
    // the socket, which libpq learns only when it reads. A message sent before the close
    // (the reason, as a notice) is read by the first call, the close by the second.
    for (int read = 0; read < 2; ++read) {
        if (PQconsumeInput(m_conn) != 1 || PQstatus(m_conn) != CONNECTION_OK)
            return false;
    }
    return true;
}

bool PgDb::open(const QString &url, QString *error)
{
    close();
    m_url = url;
    PGconn *conn = connectNow();
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed()
                           : QStringLiteral("out of memory");
        if (m_trace)
            m_trace(QStringLiteral("postgresql connect %1 failed: %2")
                            .arg(redacted(url), why.replace(url, redacted(url))));
        if (error)
            *error = QStringLiteral("无法连接数据库服务器 %1").arg(redacted(url));
        PQfinish(conn);
        return false;
    }
    m_conn = conn;
    if (!prepareSession(error)) {
        close();
        return false;
    }
    std::lock_guard lock(m_cancelLock);
    m_cancel = PQgetCancel(m_conn);
    return true;
}

bool PgDb::prepareSession(QString *error)
{
    // Notices go to the trace, never to the clerk's terminal.
    PQsetNoticeReceiver(
            m_conn,
            [](void *self, const PGresult *res) { static_cast<PgDb *>(self)->noticed(res); }, this);
    return sessionSafe(error) && exec(QStringLiteral("set application_name='whthbsd host'"), error);
}

void PgDb::noticed(const PGresult *res)
{
    const auto text = [res](int code) {
        const char *v = PQresultErrorField(res, code);
        return v ? QString::fromUtf8(v) : QString();
    };
    const QString primary = text(PG_DIAG_MESSAGE_PRIMARY);
    const QString detail = text(PG_DIAG_MESSAGE_DETAIL);
    // "canceling wait for synchronous replication ...": the commit stands on this server, but
    // its standby may not have it.
    if (primary.contains(QLatin1String("synchronous replication")) ||
        detail.contains(QLatin1String("committed locally")))
        m_unreplicated = true;
    if (!m_trace)
        return;
    QString line = QStringLiteral("postgresql %1 [%2] %3")
                           .arg(text(PG_DIAG_SEVERITY_NONLOCALIZED).toLower(),
                                text(PG_DIAG_SQLSTATE), primary);
    if (!detail.isEmpty())
        line += QStringLiteral(" / ") + detail;
    m_trace(line);
}

bool PgDb::sessionSafe(QString *error)
{
    const char *quoting = PQparameterStatus(m_conn, "standard_conforming_strings");
    const char *encoding = pg_encoding_to_char(PQclientEncoding(m_conn));
    if (quoting && qstrcmp(quoting, "on") == 0 && encoding && qstrcmp(encoding, "UTF8") == 0)
        return true;
    m_state = QStringLiteral("22000");
    if (m_trace)
        m_trace(QStringLiteral("postgresql session refused: standard_conforming_strings=%1 "
                               "client_encoding=%2")
                        .arg(QLatin1String(quoting ? quoting : "?"),
                             QLatin1String(encoding ? encoding : "?")));
    if (error)
        *error = QStringLiteral("数据库连接的字符串设置不安全(standard_conforming_strings 不是 "
                                "on),已拒绝执行");
    return false;
}

void PgDb::close()
{
    {
        std::lock_guard lock(m_cancelLock);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_txOpen = false;
}

bool PgDb::inTransaction() const
{
    return m_conn && m_txOpen;
}

bool PgDb::ensureConnected(QString *error)
{
    if (!m_conn) {
        if (error)
            *error = QStringLiteral("数据库没有打开");
        return false;
    }
    const bool wasUp = PQstatus(m_conn) == CONNECTION_OK;
    if (wasUp && (m_txOpen || m_pipeline || idleAlive()))
        return true;
    if (wasUp && m_trace)
        m_trace(QStringLiteral("postgresql connection closed while idle, connecting again: ") +
                QString::fromUtf8(PQerrorMessage(m_conn)).simplified());
    m_state = QStringLiteral("08006");
    // The server rolled back a transaction whose connection dropped. The rest of it must not
    // run on a new connection, outside the transaction and without its locks: it fails
    // until the caller rolls back, and only the next transaction connects again.
    if (m_txOpen) {
        if (error)
            *error = QStringLiteral("与数据库服务器的连接已断开,本次操作没有完成");
        return false;
    }
    m_pipeline = false;
    m_pending = 0;
    m_deferred.clear();
    m_monthsSeen.clear();
    {
        std::lock_guard lock(m_cancelLock);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    PQfinish(m_conn);
    m_conn = connectWithin();
    QString why;
    if (PQstatus(m_conn) == CONNECTION_OK && prepareSession(&why)) {
        m_state.clear();
        std::lock_guard lock(m_cancelLock);
        m_cancel = PQgetCancel(m_conn);
        return true;
    }
    m_state = QStringLiteral("08006");
    if (m_trace)
        m_trace(QStringLiteral("postgresql reconnect failed: ") +
                QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
    if (error)
        *error = clerkMessage(m_state);
    return false;
}

bool PgDb::fail(const char *what, PGresult *res, const QString &sql, QString *error)
{
    m_state = field(res, PG_DIAG_SQLSTATE);
    QString primary = field(res, PG_DIAG_MESSAGE_PRIMARY);
    if (primary.isEmpty())
        primary = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    if (m_state.isEmpty() && PQstatus(m_conn) != CONNECTION_OK)
        m_state = QStringLiteral("08006");
    // A connection lost before the commit was sent takes the whole transaction with it on
    // the server: it may run again, on a new connection.
    if (m_txOpen && !m_committing && m_state.startsWith(QLatin1String("08")))
        m_endedUncommitted = true;
    if (m_trace) {
        QString line = QStringLiteral("postgresql %1 failed [%2] %3")
                               .arg(QLatin1String(what), m_state, primary);
        const QString detail = field(res, PG_DIAG_MESSAGE_DETAIL);
        if (!detail.isEmpty())
            line += QStringLiteral(" / ") + detail;
        if (!sql.isEmpty())
            line += QStringLiteral(" | ") + sql.simplified();
        m_trace(line);
    }
    if (res)
        PQclear(res);
    if (error)
        *error = clerkMessage(m_state);
    return false;
}

QString PgDb::clerkMessage(const QString &state)
{
    // The server's own words (English, sometimes a whole paragraph) are for the trace.
    static const QHash<QString, QString> exact = {
            {QStringLiteral("40001"), QStringLiteral("数据库忙,请稍后再试")},
            {QStringLiteral("40P01"), QStringLiteral("数据库忙,请稍后再试")},
            {QStringLiteral("25006"), QStringLiteral("只能执行查询语句")},
            {QStringLiteral("55P03"),
             QStringLiteral("另一台电脑正在保存这张单据或这一天的单据,请稍后再试")},
            {QStringLiteral("57014"),
             QStringLiteral("数据库操作超时(可能另一台电脑正在保存单据),没有保存,请稍后再试")},
            {QStringLiteral("25P03"),
             QStringLiteral("操作停顿太久,数据库服务器已中止本次操作,没有保存,请重试")},
            {QStringLiteral("57P01"), QStringLiteral("无法连接数据库服务器,请检查网络后重试")},
            {QStringLiteral("57P02"), QStringLiteral("无法连接数据库服务器,请检查网络后重试")},
            {QStringLiteral("57P03"), QStringLiteral("无法连接数据库服务器,请检查网络后重试")},
            {QString::fromLatin1(UnconfirmedState),
             QStringLiteral("已保存在数据库服务器上,但备用服务器没有确认收到;服务器如在此时切换,"
                            "这次保存可能丢失,请稍后核对")},
            {QString::fromLatin1(UnknownState),
             QStringLiteral("提交时与数据库服务器的连接中断,不知道这次是否已保存")},
            {QStringLiteral("23505"), QStringLiteral("数据重复")},
            {QStringLiteral("22P02"), QStringLiteral("输入的值格式不对(例如在数字列中输入了文字)")},
            {QStringLiteral("22003"), QStringLiteral("数值超出范围")},
            {QStringLiteral("22001"), QStringLiteral("文字太长")},
            {QStringLiteral("22012"), QStringLiteral("除数为零")},
            {QStringLiteral("22007"), QStringLiteral("日期时间格式不对")},
            {QStringLiteral("22008"), QStringLiteral("日期时间超出范围")},
            {QStringLiteral("42883"), QStringLiteral("条件中的运算不适用于这一列的数据类型")},
            {QStringLiteral("42804"), QStringLiteral("条件中的数据类型不匹配")},
            {QStringLiteral("42601"), QStringLiteral("SQL 语句有语法错误")},
            {QStringLiteral("42703"), QStringLiteral("SQL 语句中的列不存在")},
            {QStringLiteral("42P01"), QStringLiteral("SQL 语句中的表不存在")},
            {QStringLiteral("42501"), QStringLiteral("没有操作这些数据的权限")},
    };
    if (const auto it = exact.constFind(state); it != exact.constEnd())
        return *it;
    if (state.startsWith(QLatin1String("08")))
        return QStringLiteral("无法连接数据库服务器,请检查网络后重试");
    if (state.startsWith(QLatin1String("22")))
        return QStringLiteral("数据的格式或取值不对(%1)").arg(state);
    if (state.startsWith(QLatin1String("42")))
        return QStringLiteral("SQL 语句有误(%1)").arg(state);
    if (state.startsWith(QLatin1String("53")))
        return QStringLiteral("数据库服务器资源不足,请稍后再试");
    return QStringLiteral("数据库操作出错(%1)").arg(state);
}

bool PgDb::lastFailureRetryable() const
{
    return m_state == u"40001" || m_state == u"40P01" ||
           (m_endedUncommitted &&
            (m_state.startsWith(QLatin1String("57P0")) ||
             (m_state.startsWith(QLatin1String("08")) && !lastCommitUnknown())));
}

bool PgDb::exec(const QString &sql, QString *error)
{
    if (!ensureConnected(error) || !settle(error) || !sessionSafe(error))
        return false;
    PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
        return fail("exec", res, sql, error);
    PQclear(res);
    m_state.clear();
    return true;
}

bool PgDb::query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
                 QString *error)
{
    if (!ensureConnected(error) || !sessionSafe(error))
        return false;
    const QByteArray text = numberedPlaceholders(sql);
    const Params p(params);
    if (m_txOpen)
        return pipelined(text, int(p.values.size()), p.types.constData(), p.pointers.constData(),
                         rows, rows != nullptr, sql, error);
    if (!settle(error))
        return false;
    // A plain read outside a transaction changes nothing: cut off with its connection, it
    // runs once more on a new one.
    const bool read = sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
    for (int attempt = 1;; ++attempt) {
        PGresult *res =
                PQexecParams(m_conn, text.constData(), int(p.values.size()), p.types.constData(),
                             p.pointers.constData(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            if (rows && st == PGRES_TUPLES_OK)
                appendRows(res, rows);
            PQclear(res);
            m_state.clear();
            return true;
        }
        fail("query", res, sql, error);
        const bool cut =
                PQstatus(m_conn) != CONNECTION_OK || m_state.startsWith(QLatin1String("57P0"));
        if (!read || !cut || attempt > 1)
            return false;
        if (m_trace)
            m_trace(QStringLiteral("postgresql read cut off [%1], running it again on a new "
                                   "connection")
                            .arg(m_state));
        if (!ensureConnected(error) || !sessionSafe(error))
            return false;
    }
}

bool PgDb::execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                    QString *error)
{
    // "insert into t (cols) values (?,...)" runs as one statement for all rows, each column
    // an array: "insert into t (cols) select unnest($1::text[]),...". The server parses and
    // plans it once, whatever the lines (a multi-row VALUES list of a 1 000-line bill took it
    // longer to plan than to run). The arrays are unnested side by side in the select list
    // rather than by unnest(...) in the from list, which first copies every row into a
    // store of its own (a quarter of the insert's time); a column with one value in every row
    // (the bill number) goes once, as a plain parameter; the arrays go in the server's binary
    // form.
    const qsizetype values = sql.lastIndexOf(QLatin1String(" values ("), -1, Qt::CaseInsensitive);
    const QString group = values < 0 ? QString() : sql.mid(values + 8).trimmed();
    const QString oneRow = QStringLiteral("(%1)").arg(
            QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')));
    if (!m_txOpen || width <= 0 || rows.size() % size_t(width) != 0 || group != oneRow ||
        rows.empty())
        return HostDb::execRows(sql, rows, width, error);
    std::vector<BoundValue::Kind> kinds(size_t(width), BoundValue::Kind::Null);
    std::vector<bool> same(size_t(width), true);
    if (!columnKinds(rows, size_t(width), &kinds, &same))
        return HostDb::execRows(sql, rows, width, error);
    // At least one array, or the select would give one row.
    if (std::all_of(same.begin(), same.end(), [](bool b) { return b; }))
        same[0] = false;
    if (!ensureConnected(error))
        return false;
    QByteArray text = sql.left(values).toUtf8() + " select ";
    ColumnParams p{size_t(width)};
    for (size_t c = 0; c < size_t(width); ++c) {
        const char *type = kinds[c] == BoundValue::Kind::Integer ? "int8"
                           : kinds[c] == BoundValue::Kind::Real  ? "float8"
                                                                 : "text";
        const QByteArray param = '$' + QByteArray::number(qulonglong(c + 1)) + "::" + type;
        text += (c ? "," : "") + (same[c] ? param : "unnest(" + param + "[])");
        if (same[c])
            p.setValue(c, rows[c]);
        else
            p.setArray(c, binaryArray(rows, size_t(width), c, kinds[c]), kinds[c]);
    }
    return pipelined(text, width, p.types.data(), p.pointers.data(), nullptr, false, sql, error,
                     p.lengths.data(), p.formats.data());
}

bool PgDb::scalar(const QString &sql, const QVariantList &params, QVariant *value, QString *error)
{
    QList<QVariantList> rows;
    if (!query(sql, params, &rows, error))
        return false;
    *value = rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    return true;
}

bool PgDb::stepResults(const QString &sql, QString *error,
                       const std::function<bool(pg_result *, QString *)> &rows)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!ensureConnected(error) || !settle(error) || !sessionSafe(error))
        return false;
    // Outside a transaction the statement runs read-only, so a packet never changes data.
    if (!inTransaction())
        return stepReadAgain(sql, error, rows);
    // The extended protocol takes exactly one statement; rows arrive one at a time.
    if (!PQsendQueryParams(m_conn, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr,
                           0))
        return fail("packet", nullptr, sql, error);
    PQsetSingleRowMode(m_conn);
    if (!readStatement(sql, error, rows))
        return false;
    m_state.clear();
    return true;
}

bool PgDb::stepReadAgain(const QString &sql, QString *error,
                         const std::function<bool(pg_result *, QString *)> &rows)
{
    bool given = false;
    const auto noting = [&given, &rows](pg_result *res, QString *why) {
        given = true;
        return rows(res, why);
    };
    if (stepReadOnly(sql, error, noting))
        return true;
    // The server ended the session (a failover, an administrator) or the connection broke
    // before a row came: a read changes nothing, and runs once more on a new connection.
    if (given || (!m_state.startsWith(QLatin1String("57P0")) && PQstatus(m_conn) == CONNECTION_OK))
        return false;
    if (m_trace)
        m_trace(QStringLiteral("postgresql read cut off [%1], running it again on a new "
                               "connection")
                        .arg(m_state));
    return ensureConnected(error) && sessionSafe(error) && stepReadOnly(sql, error, rows);
}

bool PgDb::stepReadOnly(const QString &sql, QString *error,
                        const std::function<bool(pg_result *, QString *)> &rows)
{
    // The read-only transaction's begin, the statement and the commit go out together, with
    // one sync (pipeline mode): a lookup costs one round trip instead of three. A failure
    // aborts what follows it up to the sync, so the statement never runs unless the begin
    // did, and the commit never runs after a failed statement.
    if (PQenterPipelineMode(m_conn) != 1)
        return fail("pipeline", nullptr, sql, error);
    m_txOpen = true;
    bool ok = sendReadOnly(sql, error) && commandDone(kBeginReadOnly, error);
    if (ok) {
        // Single-row mode is set per query, once the one before it has been read.
        PQsetSingleRowMode(m_conn);
        ok = readStatement(sql, error, rows);
    }
    // Rows read whole stand even when the read-only commit's answer is lost with the
    // connection: that commit changes nothing.
    QString commitError;
    ok = ok && (commandDone("commit", &commitError) || PQstatus(m_conn) != CONNECTION_OK);
    if (!ok && error && !commitError.isEmpty())
        *error = commitError;
    readToSync();
    if (PQexitPipelineMode(m_conn) != 1 && PQstatus(m_conn) == CONNECTION_OK) {
        // Answers still due: the next statement's settle() reads them off first.
        m_pipeline = true;
        m_pending = 0;
        m_deferred.clear();
    }
    if (!ok) {
        // A failed statement leaves the transaction open in error: it is rolled back.
        rollback();
        return false;
    }
    m_txOpen = false;
    m_state.clear();
    return true;
}

bool PgDb::sendReadOnly(const QString &sql, QString *error)
{
    const QByteArray text = sql.toUtf8();
    if (sendText(m_conn, kBeginReadOnly) && sendText(m_conn, text.constData()) &&
        sendText(m_conn, "commit") && PQpipelineSync(m_conn))
        return true;
    fail("packet", nullptr, sql, error);
    // What went out ends at a sync, so that its answers can be read off below.
    if (PQstatus(m_conn) == CONNECTION_OK)
        PQpipelineSync(m_conn);
    return false;
}

bool PgDb::commandDone(const char *statement, QString *error)
{
    PGresult *res = PQgetResult(m_conn);
    bool ok = true;
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        ok = fail("exec", res, QString::fromLatin1(statement), error);
    else
        PQclear(res);
    // The rest of its results, up to the null that ends them.
    if (res) {
        while (PGresult *more = PQgetResult(m_conn))
            PQclear(more);
    }
    return ok;
}

void PgDb::readToSync()
{
    for (int nulls = 0; nulls < 2 && PQstatus(m_conn) == CONNECTION_OK;) {
        PGresult *res = PQgetResult(m_conn);
        const bool synced = res && PQresultStatus(res) == PGRES_PIPELINE_SYNC;
        nulls = res ? 0 : nulls + 1;
        PQclear(res);
        if (synced)
            break;
    }
}

bool PgDb::readStatement(const QString &sql, QString *error,
                         const std::function<bool(pg_result *, QString *)> &rows)
{
    bool ok = true;
    bool ended = false; // its last result came: without it the rows may be incomplete
    while (PGresult *res = PQgetResult(m_conn)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_SINGLE_TUPLE)
            ended = true;
        if (!ok) {
            PQclear(res);
            continue;
        }
        if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
            if (st == PGRES_COMMAND_OK) {
                PQclear(res);
                m_state = QStringLiteral("25006");
                *error = QStringLiteral("只能执行查询语句");
            } else if (st == PGRES_EMPTY_QUERY) {
                PQclear(res);
                m_state = QStringLiteral("42601");
                *error = QStringLiteral("SQL 语句为空");
            } else {
                // The extended protocol refuses a second statement before running any.
                const bool several = QString::fromUtf8(PQresultErrorMessage(res))
                                             .contains(QLatin1String("multiple commands"));
                fail("packet", res, sql, error);
                if (several)
                    *error = QStringLiteral("一次只能执行一条 SQL 语句");
            }
            ok = false;
            continue;
        }
        // A failure of the caller's own still reads the remaining results off the connection.
        ok = rows(res, error);
        PQclear(res);
    }
    if (ok && !ended)
        return fail("packet", nullptr, sql, error);
    return ok;
}

namespace {

QStringList resultNames(PGresult *res)
{
    QStringList given;
    for (int c = 0; c < PQnfields(res); ++c)
        given.append(QString::fromUtf8(PQfname(res, c)));
    return HostDb::uniqueFieldNames(given);
}

} // namespace

namespace {

/// Plain digits as the server writes numbers: a sign, digits, a point, an exponent.
bool plainNumber(const char *v, int n)
{
    const auto digit = [](char ch) {
        return ch >= '0' && ch <= '9';
    };
    return n > 0 && digit(v[n - 1]) && (digit(v[0]) || v[0] == '-' || v[0] == '.');
}

/// A number column's text: plain digits by std::from_chars (a year's result holds
/// millions), anything else (NaN, Infinity, spaces) as QByteArray reads it.
template<typename T> T numberOf(const char *v, int n)
{
    if (plainNumber(v, n)) {
        T x{};
        const auto [end, ec] = std::from_chars(v, v + n, x);
        if (ec == std::errc() && end == v + n)
            return x;
    }
    const QByteArray text = QByteArray::fromRawData(v, n);
    if constexpr (std::is_same_v<T, double>)
        return text.toDouble();
    else
        return text.toLongLong();
}

/// A whole-number column held as 64-bit values until the last row tells whether it needs
/// 64 bits in the packet.
struct WholeColumn
{
    int column = 0;
    bool wide = false;
    std::vector<qint64> values;
    std::vector<quint8> present; ///< one per row
};

/// Rows of single-row results written into one packet; the fields come from the first result.
class RowsPacket
{
public:
    /// The fields of res, once; a packet's rows follow.
    void start(PGresult *res)
    {
        if (m_w)
            return;
        if (m_fields.isEmpty() && res && PQnfields(res) > 0) {
            const QStringList names = resultNames(res);
            for (int c = 0; c < PQnfields(res); ++c)
                m_fields.append(fieldFor(res, c, names.at(c)));
        }
        m_w = std::make_unique<PacketWriter>(m_fields);
        m_wholeOf.assign(size_t(m_fields.size()), -1);
        for (int c = 0; c < m_fields.size(); ++c) {
            if (m_fields.at(c).type == FieldType::Integer) {
                m_wholeOf[size_t(c)] = int(m_whole.size());
                m_whole.push_back(WholeColumn{c, false, {}, {}});
            }
        }
    }
    bool started() const { return m_w != nullptr; }
    qint64 rows() const { return m_rows; }

    void add(PGresult *res)
    {
        start(res);
        const int cols = PQnfields(res);
        for (int r = 0; r < PQntuples(res); ++r) {
            addRow(cols, [&](int c, const char **v, int *n) {
                *v = PQgetvalue(res, r, c);
                *n = PQgetlength(res, r, c);
                return !PQgetisnull(res, r, c);
            });
        }
    }

    /// One row of cols values after start(); value(c, &text, &length) answers false for
    /// a null.
    template<typename Value> void addRow(int cols, Value value)
    {
        if (!m_w)
            start(nullptr);
        ++m_rows;
        for (int c = 0; c < cols; ++c) {
            const char *v = nullptr;
            int n = 0;
            const bool isNull = !value(c, &v, &n);
            if (m_wholeOf[size_t(c)] >= 0) {
                WholeColumn &h = m_whole[size_t(m_wholeOf[size_t(c)])];
                h.present.push_back(isNull ? 0 : 1);
                if (isNull)
                    continue;
                const auto x = numberOf<qint64>(v, n);
                h.wide = h.wide || x < std::numeric_limits<int>::min() ||
                         x > std::numeric_limits<int>::max();
                h.values.push_back(x);
                continue;
            }
            if (isNull) {
                m_w->null(c);
                continue;
            }
            switch (m_w->fields().at(c).type) {
            case FieldType::Float:
                m_w->real(c, numberOf<double>(v, n));
                break;
            case FieldType::Boolean:
                m_w->boolean(c, v[0] == 't');
                break;
            default:
                m_w->text(c, QByteArrayView(v, n));
                break;
            }
        }
    }

    /// The packet of the rows added since the last; the next rows start a new one.
    QByteArray finish()
    {
        if (!m_w)
            m_w = std::make_unique<PacketWriter>(m_fields);
        for (WholeColumn &h : m_whole) {
            if (h.wide) {
                FieldDef f = m_w->fields().at(h.column);
                f.type = FieldType::LargeInt;
                m_w->setField(h.column, f);
            }
            size_t k = 0;
            for (const quint8 has : h.present) {
                if (!has)
                    m_w->null(h.column);
                else if (h.wide)
                    m_w->largeInt(h.column, h.values[k++]);
                else
                    m_w->integer(h.column, qint32(h.values[k++]));
            }
        }
        QByteArray bytes = m_w->finish();
        m_w.reset();
        m_whole.clear();
        m_rows = 0;
        return bytes;
    }

private:
    QList<FieldDef> m_fields;
    std::unique_ptr<PacketWriter> m_w;
    std::vector<WholeColumn> m_whole;
    std::vector<int> m_wholeOf; ///< per column: its index in m_whole, or -1
    qint64 m_rows = 0;
};

} // namespace

bool PgDb::queryBytes(const QString &sql, QByteArray *packet, QString *error)
{
    RowsPacket rows;
    const bool ok = stepResults(sql, error, [&](PGresult *res, QString *why) {
        try {
            rows.add(res);
        } catch (const ModuleError &e) {
            *why = e.message();
            return false;
        }
        return true;
    });
    if (!ok)
        return false;
    try {
        *packet = rows.finish();
    } catch (const ModuleError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

/**
 * One queryBatch(): the statements go out in segments that each end at a sync, so that a
 * failure aborts the pipeline only up to the next one. Each statement runs in its own
 * read-only transaction, and the commit that ends it opens the next segment, where it also
 * ends a transaction that failed (as a rollback): segment 0 is "begin; s0", segment i is
 * "commit; begin; si", the last one "commit".
 */
class PgDb::Batch
{
public:
    Batch(PgDb &db, const QStringList &sqls)
        : m_db(db)
        , m_sqls(sqls)
        , m_answers(size_t(sqls.size()))
    {
    }

    std::vector<BatchAnswer> run();

private:
    /// Every answer from index from on fails with why, unless it holds a reason already.
    void failRest(size_t from, const QString &why);
    void sendSegments();
    /// Reads the segments that went out whole; false when the connection broke in one.
    bool readSegments();
    /// Reads segment i's results, up to its sync; false when the connection broke before.
    bool readSegment(qsizetype i);
    /// Result res (owned) of the q-th query of segment i.
    void take(qsizetype i, int q, PGresult *res);
    /// The commit of the statement before: its answer stands only if it held.
    void takeCommit(BatchAnswer &before, PGresult *res);
    void takeRows(BatchAnswer &a, const QString &sql, PGresult *res);
    /// Reads off what is still due, as far as it comes, and fails the statements from index
    /// from on with the connection's reason.
    void failUnanswered(size_t from);

    PgDb &m_db;
    const QStringList &m_sqls;
    std::vector<BatchAnswer> m_answers;
    QList<QByteArray> m_texts;
    qsizetype m_sent = 0; ///< statements whose segment went out whole
    bool m_sendFailed = false;
    qsizetype m_read = 0; ///< segments read, the one where the connection broke included
    QString m_beginError; ///< the current segment's begin failure
    QString m_lastState;
    qsizetype m_cutFrom = -1; ///< the first statement a broken connection left unanswered

public:
    /// Where the connection broke (-1: it did not): the answers from there on are its.
    qsizetype cutFrom() const { return m_cutFrom; }
};

std::vector<HostDb::BatchAnswer> PgDb::Batch::run()
{
    QString error;
    if (!m_db.ensureConnected(&error) || !m_db.settle(&error) || !m_db.sessionSafe(&error)) {
        failRest(0, error);
        return std::move(m_answers);
    }
    if (PQenterPipelineMode(m_db.m_conn) != 1) {
        m_db.fail("pipeline", nullptr, QString(), &error);
        failRest(0, error);
        return std::move(m_answers);
    }
    sendSegments();
    const bool broken = !readSegments();
    if (broken || m_sendFailed)
        failUnanswered(size_t(broken ? m_read - 1 : m_sent));
    if (PQexitPipelineMode(m_db.m_conn) != 1) {
        // Answers still due: the next statement's settle() reads them off first.
        m_db.m_pipeline = true;
        m_db.m_pending = 0;
        m_db.m_deferred.clear();
    }
    m_db.m_state = m_lastState;
    return std::move(m_answers);
}

void PgDb::Batch::failRest(size_t from, const QString &why)
{
    for (size_t i = from; i < m_answers.size(); ++i) {
        m_answers[i].ok = false;
        m_answers[i].packet.clear();
        if (m_answers[i].error.isEmpty())
            m_answers[i].error = why;
    }
}

void PgDb::Batch::sendSegments()
{
    m_texts.reserve(m_sqls.size());
    for (qsizetype i = 0; i <= m_sqls.size() && !m_sendFailed; ++i) {
        if (i > 0 && !sendText(m_db.m_conn, "commit"))
            m_sendFailed = true;
        if (!m_sendFailed && i < m_sqls.size()) {
            m_texts.append(m_sqls.at(i).toUtf8());
            if (!sendText(m_db.m_conn, kBeginReadOnly) ||
                !sendText(m_db.m_conn, m_texts.last().constData()))
                m_sendFailed = true;
        }
        if (!m_sendFailed && PQpipelineSync(m_db.m_conn) != 1)
            m_sendFailed = true;
        if (!m_sendFailed && i < m_sqls.size())
            ++m_sent;
    }
}

bool PgDb::Batch::readSegments()
{
    // Segments that went out whole: one per statement and the last commit's, or up to the
    // one whose sending failed.
    const qsizetype whole = m_sendFailed ? m_sent : m_sent + 1;
    while (m_read < whole) {
        const qsizetype i = m_read++; // this segment's statement (none in the last one)
        m_beginError.clear();
        if (!readSegment(i))
            return false;
        if (i < m_sqls.size() && !m_answers[size_t(i)].ok && m_answers[size_t(i)].error.isEmpty())
            m_answers[size_t(i)].error =
                    m_beginError.isEmpty() ? clerkMessage(QStringLiteral("08006")) : m_beginError;
    }
    return true;
}

bool PgDb::Batch::readSegment(qsizetype i)
{
    int q = 0;
    bool lastWasNull = false;
    for (;;) {
        PGresult *res = PQgetResult(m_db.m_conn);
        if (!res) {
            if (lastWasNull || PQstatus(m_db.m_conn) != CONNECTION_OK)
                return false;
            lastWasNull = true;
            ++q;
            continue;
        }
        lastWasNull = false;
        if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            return true;
        }
        take(i, q, res);
    }
}

void PgDb::Batch::take(qsizetype i, int q, PGresult *res)
{
    if (i > 0 && q == 0) {
        takeCommit(m_answers[size_t(i - 1)], res);
        return;
    }
    if (i >= m_sqls.size()) {
        PQclear(res);
        return;
    }
    BatchAnswer &a = m_answers[size_t(i)];
    const QString &sql = m_sqls.at(i);
    const int first = i > 0 ? 1 : 0; // where its begin is
    if (q == first) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK && m_beginError.isEmpty())
            m_db.fail("packet", res, sql, &m_beginError);
        else
            PQclear(res);
        return;
    }
    if (q != first + 1 || a.ok || !a.error.isEmpty()) {
        PQclear(res);
        return;
    }
    takeRows(a, sql, res);
}

void PgDb::Batch::takeCommit(BatchAnswer &before, PGresult *res)
{
    // The answer of a read-only commit lost with the connection leaves the rows whole.
    if (PQresultStatus(res) != PGRES_COMMAND_OK && before.ok &&
        PQstatus(m_db.m_conn) == CONNECTION_OK) {
        before.ok = false;
        before.packet.clear();
        m_db.fail("commit", res, QStringLiteral("commit"), &before.error);
        m_lastState = m_db.m_state;
    } else {
        PQclear(res);
    }
}

void PgDb::Batch::takeRows(BatchAnswer &a, const QString &sql, PGresult *res)
{
    switch (PQresultStatus(res)) {
    case PGRES_TUPLES_OK: {
        RowsPacket rows;
        try {
            rows.add(res);
            a.packet = rows.finish();
            a.ok = true;
        } catch (const ModuleError &e) {
            a.error = e.message();
        }
        PQclear(res);
        break;
    }
    case PGRES_COMMAND_OK:
        PQclear(res);
        m_lastState = QStringLiteral("25006");
        a.error = QStringLiteral("只能执行查询语句");
        break;
    case PGRES_EMPTY_QUERY:
        PQclear(res);
        m_lastState = QStringLiteral("42601");
        a.error = QStringLiteral("SQL 语句为空");
        break;
    case PGRES_PIPELINE_ABORTED:
        PQclear(res);
        a.error = m_beginError.isEmpty() ? clerkMessage(QStringLiteral("25P02")) : m_beginError;
        break;
    default: {
        // The extended protocol refuses a second statement before running any.
        const bool several = QString::fromUtf8(PQresultErrorMessage(res))
                                     .contains(QLatin1String("multiple commands"));
        m_db.fail("packet", res, sql, &a.error);
        m_lastState = m_db.m_state;
        if (several)
            a.error = QStringLiteral("一次只能执行一条 SQL 语句");
        break;
    }
    }
}

void PgDb::Batch::failUnanswered(size_t from)
{
    m_cutFrom = qsizetype(from);
    for (int nulls = 0; nulls < 2 && PQstatus(m_db.m_conn) == CONNECTION_OK;) {
        PGresult *res = PQgetResult(m_db.m_conn);
        nulls = res ? 0 : nulls + 1;
        PQclear(res);
    }
    QString error;
    m_db.fail("pipeline", nullptr, QString(), &error);
    m_lastState = m_db.m_state;
    failRest(from, error);
}

std::vector<HostDb::BatchAnswer> PgDb::queryBatch(const QStringList &sqls)
{
    // Inside a transaction the statements belong to it; one statement gains nothing.
    if (sqls.size() < 2 || inTransaction())
        return HostDb::queryBatch(sqls);
    Batch batch(*this, sqls);
    std::vector<BatchAnswer> answers = batch.run();
    const qsizetype from = batch.cutFrom();
    if (from < 0 || from >= sqls.size())
        return answers;
    // What the broken connection left unanswered changed nothing: it runs once more on a new
    // connection, and a second break is told.
    if (m_trace)
        m_trace(QStringLiteral("postgresql batch cut off at statement %1 of %2, running the "
                               "rest again on a new connection")
                        .arg(from + 1)
                        .arg(sqls.size()));
    const QStringList rest = sqls.mid(from);
    std::vector<BatchAnswer> again =
            rest.size() < 2 ? HostDb::queryBatch(rest) : Batch(*this, rest).run();
    for (size_t k = 0; k < again.size(); ++k)
        answers[size_t(from) + k] = std::move(again[k]);
    return answers;
}

bool PgDb::queryParts(const QString &sql, int firstRows, int partRows, const PartSink &sink,
                      QString *error)
{
    RowsPacket rows;
    qint64 limit = qMax(1, firstRows);
    bool sent = false;
    bool stopped = false;
    bool ok = stepResults(sql, error, [&](PGresult *res, QString *why) {
        try {
            rows.add(res);
            if (rows.rows() < limit)
                return true;
            sent = true;
            limit = qMax(1, partRows);
            if (sink(rows.finish()))
                return true;
        } catch (const ModuleError &e) {
            *why = e.message();
            return false;
        }
        // The rows still due would be read off the connection to the last: the server
        // stops sending them instead.
        stopped = true;
        interrupt();
        *why = QStringLiteral("查询已取消");
        return false;
    });
    if (ok && (rows.rows() > 0 || !sent)) {
        try {
            if (!sink(rows.finish())) {
                stopped = true;
                ok = false;
            }
        } catch (const ModuleError &e) {
            if (error)
                *error = e.message();
            return false;
        }
    }
    if (stopped && error)
        *error = QStringLiteral("查询已取消");
    return ok;
}

namespace {

/// PostgreSQL's rows between connections: each value's length (-1 for a null) and text,
/// and with a statement's first block its fields (a result without rows).
struct PgRowBlock final : HostDb::RowBlock
{
    ~PgRowBlock() override { PQclear(fields); }
    PGresult *fields = nullptr;
    int columns = 0;
    std::vector<char> bytes;

    static constexpr size_t FullBytes = 256 * 1024;
    /// Appends row r of res; lengths is scratch of a length a column. The block grows once a
    /// row, not twice a value.
    void putRow(const PGresult *res, int r, std::vector<qint32> &lengths)
    {
        size_t n = 0;
        for (int c = 0; c < columns; ++c) {
            lengths[size_t(c)] = PQgetisnull(res, r, c) ? -1 : PQgetlength(res, r, c);
            n += sizeof(qint32) + size_t(std::max(lengths[size_t(c)], 0));
        }
        const size_t at = bytes.size();
        bytes.resize(at + n);
        char *p = bytes.data() + at;
        for (int c = 0; c < columns; ++c) {
            const qint32 length = lengths[size_t(c)];
            std::memcpy(p, &length, sizeof length);
            p += sizeof length;
            if (length > 0) {
                std::memcpy(p, PQgetvalue(res, r, c), size_t(length));
                p += length;
            }
        }
    }
};

} // namespace

bool PgDb::queryBlocks(const QString &sql, int firstRows, const BlockSink &sink, QString *error)
{
    auto block = std::make_unique<PgRowBlock>();
    qint64 rows = 0;
    qint64 due = qMax(1, firstRows);
    bool stopped = false;
    const auto send = [&] {
        if (sink(std::move(block))) {
            block = std::make_unique<PgRowBlock>();
            return true;
        }
        // As queryParts(): the server stops sending the rest.
        stopped = true;
        interrupt();
        return false;
    };
    bool first = true;
    std::vector<qint32> lengths;
    bool ok = stepResults(sql, error, [&](PGresult *res, QString *why) {
        const int cols = PQnfields(res);
        if (first)
            block->fields = PQcopyResult(res, PG_COPYRES_ATTRS);
        first = false;
        block->columns = cols;
        lengths.resize(size_t(cols));
        for (int r = 0; r < PQntuples(res); ++r, ++rows)
            block->putRow(res, r, lengths);
        if (rows < due && block->bytes.size() < PgRowBlock::FullBytes)
            return true;
        due = std::numeric_limits<qint64>::max();
        if (send())
            return true;
        *why = QStringLiteral("查询已取消");
        return false;
    });
    if (ok && (block->fields || !block->bytes.empty()))
        ok = send();
    if (stopped && error)
        *error = QStringLiteral("查询已取消");
    return ok;
}

bool PgDb::partsOfBlocks(const QString &, const BlockSource &next, int firstRows, int partRows,
                         const PartSink &sink, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    RowsPacket rows;
    qint64 limit = qMax(1, firstRows);
    bool sent = false;
    const auto send = [&] {
        sent = true;
        limit = qMax(1, partRows);
        if (sink(rows.finish()))
            return true;
        *error = QStringLiteral("查询已取消");
        return false;
    };
    try {
        for (std::unique_ptr<RowBlock> got;;) {
            if (!next(&got, error))
                return false;
            auto *block = dynamic_cast<PgRowBlock *>(got.get());
            if (!block)
                break;
            if (block->fields && !rows.started())
                rows.start(block->fields);
            for (const char *p = block->bytes.data(), *end = p + block->bytes.size(); p < end;) {
                rows.addRow(block->columns, [&p](int, const char **v, int *n) {
                    qint32 length = 0;
                    std::memcpy(&length, p, sizeof length);
                    p += sizeof length;
                    *v = p;
                    *n = qMax(0, length);
                    p += *n;
                    return length >= 0;
                });
                if (rows.rows() >= limit && !send())
                    return false;
            }
        }
        return (rows.rows() == 0 && sent) || send();
    } catch (const ModuleError &e) {
        *error = e.message();
    }
    return false;
}

void PgDb::interrupt()
{
    std::lock_guard lock(m_cancelLock);
    if (!m_cancel)
        return;
    char why[256];
    PQcancel(m_cancel, why, sizeof why);
}

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

} // namespace

void PgDb::setReaderUrl(const QString &url)
{
    m_readerUrl = url;
    m_readerRetryAt = std::make_shared<std::atomic<qint64>>(0);
}

HostDb::ReaderOpener PgDb::readerOpener() const
{
    const QString url = m_url;
    const QString readerUrl = m_readerUrl;
    const auto retryAt = m_readerRetryAt;
    const ServerLimits limits = m_limits;
    const auto trace = m_trace;
    const auto connect = [limits, trace](const QString &target,
                                         QString *error) -> std::unique_ptr<HostDb> {
        auto reader = std::make_unique<PgDb>();
        reader->setTrace(trace);
        reader->setLimits(limits);
        if (!reader->open(target, error))
            return nullptr;
        return reader;
    };
    return [url, readerUrl, retryAt, trace, connect](QString *error) -> std::unique_ptr<HostDb> {
        // A reader server that is down costs the query a connect attempt, not its answer:
        // the main server reads instead, and the reader is left alone for a while.
        if (!readerUrl.isEmpty() && retryAt->load() <= steadyMs()) {
            QString why;
            if (auto reader = connect(readerUrl, &why))
                return reader;
            retryAt->store(steadyMs() + ReaderRetryMs);
            if (trace)
                // One pass: a URL's own "%3D" must not take a later argument.
                trace(QStringLiteral("reader %1 not reached, reading from %2 for %3 s: %4")
                              .arg(redacted(readerUrl), redacted(url),
                                   QString::number(ReaderRetryMs / 1000), why));
        }
        return connect(url, error);
    };
}

bool PgDb::pipelined(const QByteArray &sql, int count, const Oid *types, const char *const *values,
                     QList<QVariantList> *rows, bool now, const QString &shown, QString *error,
                     const int *lengths, const int *formats)
{
    if (!m_pipeline) {
        if (PQenterPipelineMode(m_conn) != 1)
            return fail("pipeline", nullptr, shown, error);
        m_pipeline = true;
        m_pending = 0;
        m_deferred.clear();
    }
    if (!PQsendQueryParams(m_conn, sql.constData(), count, types, values, lengths, formats, 0)) {
        // Nothing more can be sent: what was queued is read off, and the call fails.
        m_deferred.append(sql);
        QString ignored;
        settle(&ignored);
        return fail("query", nullptr, shown, error);
    }
    ++m_pending;
    m_deferred.append(sql);
    if (!now)
        return true;
    return settle(error, rows);
}

void PgDb::awaitResult(QDeadlineTimer *deadline, Wait *wait)
{
    while (*wait != Wait::Unbounded && PQisBusy(m_conn) && PQstatus(m_conn) == CONNECTION_OK) {
        const qint64 left = deadline->remainingTime();
        if (left == 0 && *wait == Wait::Cancelled) {
            // A server that answers neither the commit nor its cancel is out of reach: what
            // it did is not known, and the connection is of no more use.
            if (m_trace)
                m_trace(QStringLiteral("postgresql no answer after the cancel either, "
                                       "connection given up"));
            ::shutdown(PQsocket(m_conn), SHUT_RDWR);
            return;
        }
        if (left == 0) {
            if (m_trace)
                m_trace(QStringLiteral("postgresql commit unanswered after its bound, "
                                       "asking the server to cancel"));
            interrupt();
            *wait = Wait::Cancelled;
            // A server that is up answers a cancel at once.
            *deadline = QDeadlineTimer(std::min(m_limits.commitWaitMs, kCancelAnswerMs));
            continue;
        }
        pollfd ready{PQsocket(m_conn), POLLIN, 0};
        if (::poll(&ready, 1, int(std::min<qint64>(left, std::numeric_limits<int>::max()))) > 0 &&
            PQconsumeInput(m_conn) != 1)
            return; // the read that follows tells the failure
    }
}

bool PgDb::settle(QString *error, QList<QVariantList> *rows, int boundMs)
{
    if (!m_pipeline)
        return true;
    m_pipeline = false;
    const int pending = m_pending;
    const QList<QByteArray> sent = std::exchange(m_deferred, {});
    m_pending = 0;
    if (PQpipelineSync(m_conn) != 1) {
        PQexitPipelineMode(m_conn);
        return fail("pipeline", nullptr, QString(), error);
    }
    // Each statement's results end with a null; the sync's own result ends it all. The first
    // failure is the one to tell: the statements after it did not run.
    PGresult *failed = nullptr;
    int failedAt = -1;
    int index = 0;
    bool lastWasNull = false;
    QDeadlineTimer deadline(boundMs > 0 ? qint64(boundMs) : -1);
    Wait wait = boundMs > 0 ? Wait::Bounded : Wait::Unbounded;
    for (;;) {
        awaitResult(&deadline, &wait);
        PGresult *res = PQgetResult(m_conn);
        if (!res) {
            if (lastWasNull || PQstatus(m_conn) != CONNECTION_OK)
                break;
            lastWasNull = true;
            ++index;
            continue;
        }
        lastWasNull = false;
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            break;
        }
        if (st == PGRES_FATAL_ERROR && !failed) {
            failed = res;
            failedAt = index;
            continue;
        }
        if (st == PGRES_TUPLES_OK && rows && index == pending - 1 && !failed)
            appendRows(res, rows);
        PQclear(res);
    }
    PQexitPipelineMode(m_conn);
    if (failed) {
        m_refused = refusedByServer(failed, failedAt == pending - 1);
        return failPipelined(
                failed, failedAt >= 0 && failedAt < sent.size() ? sent.at(failedAt) : QByteArray(),
                error);
    }
    if (index < pending || PQstatus(m_conn) != CONNECTION_OK)
        return fail("query", nullptr, QString(), error);
    m_state.clear();
    return true;
}

bool PgDb::refusedByServer(const PGresult *res, bool atLast)
{
    // An end of the session at the last statement (the commit) may have come after it was
    // made, and a broken connection (which libpq tells in the connection class, 08) says
    // nothing; any other error the server sent means the transaction did not commit.
    const QString state = field(res, PG_DIAG_SQLSTATE);
    return !state.isEmpty() && !state.startsWith(QLatin1String("08")) &&
           !(atLast && state.startsWith(QLatin1String("57P0")));
}

bool PgDb::failPipelined(PGresult *res, const QByteArray &statement, QString *error)
{
    fail("query", res, QString::fromUtf8(statement), error);
    // The server ended the session at a statement before the commit (a failover, an
    // administrator): nothing of the transaction stays, and it may run again whole.
    m_endedUncommitted =
            m_txOpen && !statement.isEmpty() && statement != "commit" &&
            (m_state.startsWith(QLatin1String("57P0")) || m_state.startsWith(QLatin1String("08")));
    return false;
}

bool PgDb::begin(QString *error, const char *statement)
{
    // A lost race of an earlier transaction says nothing about this one.
    m_state.clear();
    m_endedUncommitted = false;
    if (m_txOpen) {
        // A transaction left open by a caller would swallow this one's commit.
        rollback();
    }
    if (qstrcmp(statement, "begin") == 0) {
        // Sent with the transaction's first statements: a save costs no round trip for it.
        if (!ensureConnected(error) ||
            !pipelined("begin", 0, nullptr, nullptr, nullptr, false, QString(), error))
            return false;
    } else if (!exec(QString::fromLatin1(statement), error)) {
        return false;
    }
    m_txOpen = true;
    return true;
}

bool PgDb::commit(QString *error)
{
    if (!m_txOpen) {
        if (error)
            *error = QStringLiteral("没有打开的事务可以提交");
        return false;
    }
    // The commit goes with whatever is still unanswered, and its answer is awaited no
    // longer than the limits say.
    m_unreplicated = false;
    m_refused = false;
    m_committing = true;
    const bool sending = m_pipeline || (ensureConnected(error) && sessionSafe(error));
    const bool ok = sending &&
                    pipelined("commit", 0, nullptr, nullptr, nullptr, false,
                              QStringLiteral("commit"), error) &&
                    settle(error, nullptr, m_limits.commitWaitMs);
    m_committing = false;
    if (!sending && m_state.startsWith(QLatin1String("08")))
        m_endedUncommitted = true; // the connection went before the commit could be sent
    // A commit that fails (or whose answer is lost) ends the transaction all the same.
    m_txOpen = false;
    if (!ok) {
        rollback();
        if (sending && !m_refused && !m_unreplicated) {
            // Sent, and neither made nor refused as far as anyone here knows.
            m_state = QString::fromLatin1(UnknownState);
            if (m_trace)
                m_trace(QStringLiteral("postgresql commit sent, its answer lost: whether it "
                                       "was made is not known"));
            if (error)
                *error = clerkMessage(m_state);
            return false;
        }
        if (!m_unreplicated)
            return false;
    }
    if (m_unreplicated) {
        m_state = QString::fromLatin1(UnconfirmedState);
        if (m_trace)
            m_trace(QStringLiteral("postgresql commit made, not confirmed by the synchronous "
                                   "standby"));
        if (error)
            *error = clerkMessage(m_state);
        return false;
    }
    return true;
}

void PgDb::rollback()
{
    m_txOpen = false;
    QString ignored;
    settle(&ignored);
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK &&
        PQtransactionStatus(m_conn) != PQTRANS_IDLE &&
        PQtransactionStatus(m_conn) != PQTRANS_UNKNOWN)
        PQclear(PQexec(m_conn, "rollback"));
}

void PgDb::appendCopyText(QByteArray *line, const QString &value)
{
    const QByteArray u = value.toUtf8();
    for (const char c : u) {
        switch (c) {
        case '\\':
            line->append("\\\\");
            break;
        case '\t':
            line->append("\\t");
            break;
        case '\n':
            line->append("\\n");
            break;
        case '\r':
            line->append("\\r");
            break;
        default:
            line->append(c);
        }
    }
}

bool PgDb::copyIn(const QString &table, const QStringList &columns, const QByteArray &data,
                  QString *error)
{
    if (!ensureConnected(error) || !settle(error) || !sessionSafe(error))
        return false;
    const QString sql =
            QStringLiteral("copy %1 (%2) from stdin").arg(table, columns.join(QLatin1Char(',')));
    PGresult *res = PQexec(m_conn, sql.toUtf8().constData());
    if (PQresultStatus(res) != PGRES_COPY_IN)
        return fail("copy", res, sql, error);
    PQclear(res);
    constexpr qsizetype Chunk = 1 << 20;
    for (qsizetype at = 0; at < data.size(); at += Chunk) {
        const qsizetype n = std::min(Chunk, data.size() - at);
        if (PQputCopyData(m_conn, data.constData() + at, int(n)) != 1)
            break;
    }
    PQputCopyEnd(m_conn, nullptr);
    bool ok = true;
    while (PGresult *r = PQgetResult(m_conn)) {
        if (ok && PQresultStatus(r) != PGRES_COMMAND_OK) {
            fail("copy", r, sql, error);
            ok = false;
            continue;
        }
        PQclear(r);
    }
    if (ok)
        m_state.clear();
    return ok;
}

bool PgDb::translate(const QString &sql, QString *out, QString *error) const
{
    return PgDialect::translate(sql, out, error);
}

bool PgDb::createSchema(QString *error)
{
    return PgSchema::createSchema(*this, error);
}

namespace {

/// texts as an array literal: every element quoted, its backslashes and quotes escaped.
QString arrayLiteral(const QStringList &texts)
{
    QString array = QStringLiteral("{");
    for (const QString &t : texts) {
        if (array.size() > 1)
            array += u',';
        array += u'"';
        for (const QChar c : t) {
            if (c == u'"' || c == u'\\')
                array += u'\\';
            array += c;
        }
        array += u'"';
    }
    return array + u'}';
}

} // namespace

bool PgDb::realOfEach(const QString &table, const QString &keyColumn, const QString &valueColumn,
                      const std::vector<BoundValue> &keys, std::vector<double> *reals,
                      QString *error)
{
    // One statement, the keys one array parameter: the server plans a list of a thousand
    // parameters for longer than it takes to find their rows, and finds the rows of a
    // sorted array faster than a subquery a key.
    QStringList texts;
    texts.reserve(qsizetype(keys.size()));
    for (const BoundValue &k : keys)
        texts.append(k.toVariant().toString());
    QList<QVariantList> rows;
    if (!query(QStringLiteral("select %1,%2 from %3 where %1 = any(cast(? as varchar array))")
                       .arg(keyColumn, valueColumn, table),
               {arrayLiteral(texts)}, &rows, error))
        return false;
    QHash<QString, double> found;
    found.reserve(rows.size());
    for (const QVariantList &r : std::as_const(rows)) {
        const QVariant v = r.value(1);
        found.insert(r.value(0).toString(),
                     v.isValid() && !v.isNull() ? v.toDouble() : std::nan(""));
    }
    reals->clear();
    reals->reserve(keys.size());
    for (const QString &t : std::as_const(texts))
        reals->push_back(found.value(t, std::nan("")));
    return true;
}

bool PgDb::upgradeSchema(QString *error)
{
    return PgSchema::upgradeSchema(*this, error);
}

bool PgDb::createMonthTables(const QString &yyyymm, QString *error)
{
    return PgSchema::createMonthTables(*this, yyyymm, error);
}

bool PgDb::monthTablesExist(const QString &yyyymm, bool *exists, QString *error)
{
    // Month tables are made and never dropped: once seen they are not asked for again, which
    // spares every service a round trip.
    if (m_monthsSeen.contains(yyyymm)) {
        *exists = true;
        return true;
    }
    if (!PgSchema::monthTablesExist(*this, yyyymm, exists, error))
        return false;
    if (*exists)
        m_monthsSeen.insert(yyyymm);
    return true;
}

bool PgDb::lockKey(const QString &key, QString *error)
{
    return query(QStringLiteral("select pg_advisory_xact_lock(hashtext(?))"), {key}, nullptr,
                 error);
}
