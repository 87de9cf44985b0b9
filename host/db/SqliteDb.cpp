#include "SqliteDb.h"

#include "HostAllocator.h"
#include "HostDb.h"

#include "ModuleError.h"
#include "QuantityMath.h"
#include "SqlDialect.h"
#include "SqlShape.h"
#include "SqliteRowPipe.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <system_error>
#include <vector>

namespace {

// HostDb::money(): a text or a number read as a real, as the column holds it.
void money(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const double v =
            ProductRounded(2, sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1]));
    if (std::isnan(v))
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, v);
}

// SQL Server's LEN: characters without the trailing blanks; null stays null.
void sqlServerLen(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(text ? text : "");
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    sqlite3_result_int64(ctx, QStringView(s).left(n).toUcs4().size());
}

void registerFunctions(sqlite3 *db)
{
    sqlite3_create_function_v2(db, SqlDialect::LenFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &sqlServerLen, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, SqliteDb::MoneyFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, &money, nullptr, nullptr, nullptr);
}

void bindValue(sqlite3_stmt *st, int idx, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, idx);
        return;
    }
    switch (v.typeId()) {
    // The types lines are bound with most, read in place.
    case QMetaType::Int:
        sqlite3_bind_int64(st, idx, *static_cast<const int *>(v.constData()));
        return;
    case QMetaType::LongLong:
        sqlite3_bind_int64(st, idx, *static_cast<const qlonglong *>(v.constData()));
        return;
    case QMetaType::Double:
        sqlite3_bind_double(st, idx, *static_cast<const double *>(v.constData()));
        return;
    case QMetaType::Bool:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        return;
    case QMetaType::ULongLong:
        sqlite3_bind_int64(st, idx, qint64(v.toULongLong()));
        return;
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        return;
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, idx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

/// Binds params in order. Texts go as UTF-8 written one after another into texts, which
/// SQLite reads in place: it must stay as it is until the statement is reset and its
/// bindings cleared.
void bindAll(sqlite3_stmt *st, const QVariantList &params, QByteArray &texts)
{
    // A null variant binds null whatever its type, as bindValue() does.
    const auto textOf = [](const QVariant &v) -> const QString * {
        return v.typeId() == QMetaType::QString && !v.isNull()
                       ? static_cast<const QString *>(v.constData())
                       : nullptr;
    };
    qsizetype need = 0;
    for (const QVariant &v : params) {
        if (const QString *s = textOf(v))
            need += s->size() * 3;
    }
    texts.resize(need);
    char *out = texts.data();
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        const QString *s = textOf(v);
        if (!s) {
            bindValue(st, i + 1, v);
            continue;
        }
        char *begin = out;
        out = utf8.appendToBuffer(out, *s);
        sqlite3_bind_text(st, i + 1, begin, int(out - begin), SQLITE_STATIC);
    }
}

QVariant columnValue(sqlite3_stmt *st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)),
                                   sqlite3_column_bytes(st, i)));
    default:
        return QVariant(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                  sqlite3_column_bytes(st, i)));
    }
}

enum class Decl { None, Text, Integer, Real, Other };

Decl declKind(const char *decl, int *size)
{
    *size = 0;
    if (!decl)
        return Decl::None;
    const QString d = QString::fromUtf8(decl).toLower();
    if (d.contains(u"char") || d.contains(u"text") || d.contains(u"clob")) {
        static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        const auto m = re.match(d);
        if (m.hasMatch())
            *size = m.captured(1).toInt();
        return Decl::Text;
    }
    if (d.contains(u"int"))
        return Decl::Integer;
    if (d.contains(u"real") || d.contains(u"floa") || d.contains(u"doub") || d.contains(u"num") ||
        d.contains(u"dec") || d.contains(u"money"))
        return Decl::Real;
    return Decl::Other;
}

bool fitsInt(qlonglong x)
{
    return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
}

} // namespace

SqliteDb::~SqliteDb()
{
    close();
}

bool SqliteDb::openReadOnly(const QString &path, QString *error)
{
    close();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("无法打开数据库 %1: %2")
                             .arg(path,
                                  QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_readOnly = true;
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    // A long result looks the same goods and reasons up again and again; the default cache
    // (2 MB) read their pages anew each time. 64 MB at most, for the query's length only.
    sqlite3_exec(m_db, "pragma cache_size=-65536", nullptr, nullptr, nullptr);
    registerFunctions(m_db);
    return true;
}

QString SqliteDb::fileName() const
{
    const char *name = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

void SqliteDb::interrupt()
{
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool SqliteDb::open(const QString &path, bool create, QString *error)
{
    close();
    // A connection is used by one thread at a time (the coordinator serialises its calls):
    // SQLite's own per-call mutex would only cost a lock on every column read.
    const int flags =
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) {
            *error = QStringLiteral("无法打开数据库 %1: %2")
                             .arg(path,
                                  QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"));
        }
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    registerFunctions(m_db);
    // WAL lets readers go on while one connection writes; NORMAL sync is safe with WAL.
    QString err;
    if (!exec(QStringLiteral("pragma journal_mode=WAL; pragma synchronous=NORMAL;"), &err)) {
        if (error)
            *error = QStringLiteral("无法打开数据库 %1: %2").arg(path, err);
        close();
        return false;
    }
    // A file that is no database at all only shows on the first read.
    if (!query(QStringLiteral("select count(*) from sqlite_master"), {}, nullptr, &err)) {
        if (error)
            *error = QStringLiteral("无法打开数据库 %1: %2").arg(path, err);
        close();
        return false;
    }
    return true;
}

SqliteDb::Probe SqliteDb::probe(const QString &path, const QStringList &tables, QString *error)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int found = 0;
    if (rc == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db, "select name from sqlite_master where type='table'", -1, &st,
                                nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString name =
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            found += tables.contains(name, Qt::CaseInsensitive) ? 1 : 0;
            rc = SQLITE_OK;
        }
        sqlite3_finalize(st);
    }
    if (error)
        *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
    sqlite3_close(db);
    if (rc != SQLITE_DONE)
        return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Probe::NotADatabase
                                                               : Probe::Unreadable;
    return found >= tables.size() ? Probe::HasTables : Probe::LacksTables;
}

void SqliteDb::noteFailure()
{
    switch (sqlite3_errcode(m_db)) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        m_fault = Fault::Damaged;
        break;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        if (m_fault == Fault::None)
            m_fault = Fault::Unusable;
        break;
    default:
        break;
    }
}

void SqliteDb::close()
{
    dropStatements();
    if (m_db && !m_readOnly) {
        // Refresh the planner's statistics of the tables this connection read, where they are
        // missing or stale; never wait long for another connection's lock to do it.
        sqlite3_busy_timeout(m_db, 200);
        sqlite3_exec(m_db, "pragma analysis_limit=0; pragma optimize", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_readOnly = false;
}

QString SqliteDb::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("数据库没有打开");
}

bool SqliteDb::exec(const QString &sql, QString *error)
{
    if (!m_db) {
        if (error)
            *error = lastError();
        return false;
    }
    char *msg = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    noteFailure();
    if (error)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(m_db));
    sqlite3_free(msg);
    return false;
}

namespace {

/// Prepares exactly one statement; more than one, or none, is refused.
sqlite3_stmt *prepareOne(sqlite3 *db, const QByteArray &u, QString *error)
{
    sqlite3_stmt *st = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &st, &tail) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return nullptr;
    }
    if (!st) {
        *error = QStringLiteral("SQL 语句为空");
        return nullptr;
    }
    // Whatever follows must be blanks, semicolons or comments: preparing it yields nothing.
    while (tail && *tail) {
        sqlite3_stmt *next = nullptr;
        const char *after = nullptr;
        const int rc = sqlite3_prepare_v2(db, tail, -1, &next, &after);
        if (rc != SQLITE_OK || next) {
            sqlite3_finalize(next);
            *error = QStringLiteral("一次只能执行一条 SQL 语句");
            sqlite3_finalize(st);
            return nullptr;
        }
        if (after == tail)
            break;
        tail = after;
    }
    return st;
}

sqlite3_stmt *prepareOne(sqlite3 *db, const QString &sql, QString *error)
{
    return prepareOne(db, sql.toUtf8(), error);
}

/// A statement prepared from a text with its literals as parameters answers as the text
/// would: a query, and no column named after an expression that held a literal.
bool answersAsText(sqlite3_stmt *st, size_t values)
{
    if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0 ||
        sqlite3_bind_parameter_count(st) != int(values))
        return false;
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const char *name = sqlite3_column_name(st, c);
        if (!name || std::strchr(name, '?'))
            return false;
    }
    return true;
}

void finalizeAll(QHash<QByteArray, sqlite3_stmt *> *statements)
{
    for (sqlite3_stmt *st : std::as_const(*statements))
        sqlite3_finalize(st);
    statements->clear();
}

} // namespace

sqlite3_stmt *SqliteDb::keptStatement(const QString &sql, QString *error)
{
    if (sqlite3_stmt *st = m_statements.value(sql))
        return st;
    sqlite3_stmt *st = prepareOne(m_db, sql, error);
    if (!st)
        return nullptr;
    if (m_statements.size() >= 32) {
        for (sqlite3_stmt *old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, st);
    return st;
}

namespace {

void bindValue(sqlite3_stmt *st, int at, const BoundValue &v)
{
    switch (v.kind) {
    case BoundValue::Kind::Text:
        // An empty view may have no bytes at all; it still binds the empty text.
        sqlite3_bind_text(st, at, v.text.data() ? v.text.data() : "", int(v.text.size()),
                          SQLITE_STATIC);
        break;
    case BoundValue::Kind::Integer:
        sqlite3_bind_int64(st, at, v.integer);
        break;
    case BoundValue::Kind::Real:
        sqlite3_bind_double(st, at, v.real);
        break;
    case BoundValue::Kind::Null:
        sqlite3_bind_null(st, at);
        break;
    }
}

} // namespace

bool SqliteDb::execRows(const QString &sql, const std::vector<BoundValue> &rows, int width,
                        QString *error)
{
    return stepEachRow(sql, rows, width, nullptr, error);
}

bool SqliteDb::realOfEach(const QString &sql, const std::vector<BoundValue> &keys,
                          std::vector<double> *reals, QString *error)
{
    reals->clear();
    reals->reserve(keys.size());
    return stepEachRow(sql, keys, 1, reals, error);
}

bool SqliteDb::stepEachRow(const QString &sql, const std::vector<BoundValue> &rows, int width,
                           std::vector<double> *reals, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!m_db) {
        *error = lastError();
        return false;
    }
    if (width <= 0 || rows.size() % size_t(width) != 0) {
        *error = QStringLiteral("参数个数 %1 不是每行 %2 个的整数倍").arg(rows.size()).arg(width);
        return false;
    }
    sqlite3_stmt *st = keptStatement(sql, error);
    if (!st) {
        noteFailure();
        return false;
    }
    if (sqlite3_bind_parameter_count(st) != width) {
        *error = QStringLiteral("语句有 %1 个参数, 给了 %2 个")
                         .arg(sqlite3_bind_parameter_count(st))
                         .arg(width);
        return false;
    }
    for (size_t at = 0; at < rows.size(); at += size_t(width)) {
        for (int i = 0; i < width; ++i)
            bindValue(st, i + 1, rows[at + size_t(i)]);
        int rc = sqlite3_step(st);
        if (reals) {
            reals->push_back(rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL
                                     ? sqlite3_column_double(st, 0)
                                     : std::nan(""));
        }
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) {
            noteFailure();
            *error = lastError();
            m_statements.remove(sql);
            sqlite3_finalize(st);
            return false;
        }
        sqlite3_reset(st);
    }
    sqlite3_clear_bindings(st);
    return true;
}

bool SqliteDb::query(const QString &sql, const QVariantList &params, QList<QVariantList> *rows,
                     QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!m_db) {
        *error = lastError();
        return false;
    }
    const bool keep = !params.isEmpty();
    sqlite3_stmt *st = keep ? keptStatement(sql, error) : prepareOne(m_db, sql, error);
    if (!st) {
        noteFailure();
        return false;
    }
    bindAll(st, params, m_boundTexts);
    const int cols = sqlite3_column_count(st);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!rows)
            continue;
        QVariantList r;
        r.reserve(cols);
        for (int c = 0; c < cols; ++c)
            r.append(columnValue(st, c));
        rows->append(r);
    }
    if (rc != SQLITE_DONE) {
        noteFailure();
        *error = lastError();
    }
    if (keep && rc == SQLITE_DONE) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        m_statements.remove(sql);
        sqlite3_finalize(st);
    }
    return rc == SQLITE_DONE;
}

int SqliteDb::schemaVersion() const
{
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(m_db, "pragma schema_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

bool SqliteDb::unshaped(const QByteArray &shape)
{
    if (!m_unshaped.contains(shape))
        return false;
    // A table made since (the month's stock table) may let the shape prepare now.
    if (schemaVersion() == m_unshapedSchema)
        return true;
    m_unshaped.clear();
    return false;
}

void SqliteDb::dropStatements()
{
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
    finalizeAll(&m_packetStatements);
    m_unshaped.clear();
}

bool SqliteDb::scalar(const QString &sql, const QVariantList &params, QVariant *value,
                      QString *error)
{
    QList<QVariantList> rows;
    if (!query(sql, params, &rows, error))
        return false;
    *value = rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    return true;
}

bool SqliteDb::startQuery(const QString &sql, QueryRun *run, QString *error)
{
    if (!m_db) {
        *error = lastError();
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    // Texts that differ only in their quoted values share one prepared statement, the values
    // bound in place of the literals; a shape that does not prepare, or would answer
    // differently, is run as the text it is.
    sqlite3_stmt *st = nullptr;
    const bool shaped =
            SqlShape::parameterize(utf8, &run->shape, &run->values) && !unshaped(run->shape);
    if (shaped) {
        st = m_packetStatements.value(run->shape);
        if (!st) {
            QString ignored;
            st = prepareOne(m_db, run->shape, &ignored);
            if (st && answersAsText(st, run->values.size())) {
                if (m_packetStatements.size() >= PacketStatements)
                    finalizeAll(&m_packetStatements);
                m_packetStatements.insert(run->shape, st);
            } else {
                // Only a shape that cannot work is remembered, not a passing fault (a busy
                // or damaged file) that the text's own run will report.
                const bool never = st || sqlite3_errcode(m_db) == SQLITE_ERROR;
                sqlite3_finalize(st);
                st = nullptr;
                if (never) {
                    if (m_unshaped.isEmpty() || m_unshaped.size() >= PacketStatements) {
                        m_unshaped.clear();
                        m_unshapedSchema = schemaVersion();
                    }
                    m_unshaped.insert(run->shape);
                }
            }
        }
        for (size_t i = 0; st && i < run->values.size(); ++i)
            sqlite3_bind_text(st, int(i + 1), run->values[i].constData(),
                              int(run->values[i].size()), SQLITE_STATIC);
    }
    run->cached = st != nullptr;
    if (!run->cached) {
        st = prepareOne(m_db, utf8, error);
        if (!st) {
            noteFailure();
            return false;
        }
        if (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) == 0) {
            *error = QStringLiteral("只能执行查询语句");
            sqlite3_finalize(st);
            return false;
        }
    }
    run->st = st;
    return true;
}

void SqliteDb::endQuery(QueryRun *run, bool ok)
{
    if (run->cached && ok) {
        sqlite3_reset(run->st);
        sqlite3_clear_bindings(run->st);
    } else {
        if (run->cached)
            m_packetStatements.remove(run->shape);
        sqlite3_finalize(run->st);
    }
    run->st = nullptr;
}

namespace {

/// The result's field names as the select gives them; a repeated name gets "_1", "_2" ...
QStringList resultNames(sqlite3_stmt *st)
{
    QStringList given;
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        given.append(QString::fromUtf8(sqlite3_column_name(st, c)));
    return HostDb::uniqueFieldNames(given);
}

} // namespace

namespace {

using sqliterows::Cell;
using sqliterows::cellOf;
using sqliterows::RowPipe;

/**
 * One result column on its way into a packet writer, typed by its declaration and values. A
 * declared text column, or one that has shown a text, goes into the writer as text at once; any
 * other keeps its numbers (and where its nulls are) until its type is known: at the end, or when a
 * text makes it a text column.
 */
class StreamColumn
{
public:
    StreamColumn(int column, Decl kind, int size)
        : m_column(column)
        , m_kind(kind)
        , m_size(size)
        , m_asText(kind == Decl::Text)
    {
    }

    void take(const Cell &cell, PacketWriter &w)
    {
        const int i = m_column;
        switch (cell.type) {
        case SQLITE_NULL:
            if (m_asText)
                w.null(i);
            else
                mark(false);
            return;
        case SQLITE_INTEGER: {
            const qint64 x = cell.integer;
            if (m_asText) {
                integerText(w, x);
                return;
            }
            m_anyInt = true;
            m_bigInt = m_bigInt || !fitsInt(x);
            if (m_anyReal && !m_mixed) {
                m_mixed = true;
                m_real.assign(m_values.size(), 1);
            }
            if (m_mixed)
                m_real.push_back(0);
            mark(true);
            m_values.push_back(x);
            return;
        }
        case SQLITE_FLOAT: {
            const double d = cell.real;
            if (m_asText) {
                w.text(i, QString::number(d, 'g', 15));
                return;
            }
            if (m_anyInt && !m_mixed) {
                m_mixed = true;
                m_real.assign(m_values.size(), 0);
            }
            m_anyReal = true;
            if (m_mixed)
                m_real.push_back(1);
            mark(true);
            m_values.push_back(std::bit_cast<qint64>(d));
            return;
        }
        default:
            if (!m_asText)
                becomeText(w);
            w.text(i, cell.bytes);
            return;
        }
    }

    int column() const { return m_column; }

    /// Writes what is still held, once every row is read.
    void finish(PacketWriter &w)
    {
        if (m_asText)
            return;
        FieldDef f = w.fields().at(m_column);
        if (m_kind == Decl::Real || m_anyReal)
            f.type = FieldType::Float;
        else if (!m_anyInt && m_kind != Decl::Integer)
            f.type = FieldType::String; // nothing but nulls
        else
            f.type = m_bigInt ? FieldType::LargeInt : FieldType::Integer;
        f.size = 0;
        w.setField(m_column, f);
        flush(w, f.type);
    }

private:
    void mark(bool has)
    {
        if (m_rows % 8 == 0)
            m_present.push_back(0);
        if (has)
            m_present.back() |= quint8(1u << (m_rows % 8));
        ++m_rows;
    }
    bool isReal(size_t k) const { return m_mixed ? m_real[k] != 0 : m_anyReal; }

    void integerText(PacketWriter &w, qint64 x)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
        w.text(m_column, QByteArrayView(digits, end - digits));
    }

    void becomeText(PacketWriter &w)
    {
        FieldDef f = w.fields().at(m_column);
        f.type = FieldType::String;
        f.size = m_kind == Decl::Text ? m_size : 0;
        w.setField(m_column, f);
        flush(w, FieldType::String);
        m_asText = true;
    }

    /// The rows held so far, into the writer as type.
    void flush(PacketWriter &w, FieldType type)
    {
        size_t k = 0;
        for (qint64 r = 0; r < m_rows; ++r) {
            if (!((m_present[size_t(r / 8)] >> (r % 8)) & 1)) {
                w.null(m_column);
                continue;
            }
            const qint64 v = m_values[k];
            const bool real = isReal(k++);
            switch (type) {
            case FieldType::String:
                if (real)
                    w.text(m_column, QString::number(std::bit_cast<double>(v), 'g', 15));
                else
                    integerText(w, v);
                break;
            case FieldType::Float:
                w.real(m_column, real ? std::bit_cast<double>(v) : double(v));
                break;
            case FieldType::LargeInt:
                w.largeInt(m_column, v);
                break;
            default:
                w.integer(m_column, qint32(v));
                break;
            }
        }
        m_present = {};
        m_values = {};
        m_real = {};
        m_rows = 0;
    }

    int m_column;
    Decl m_kind;
    int m_size;
    bool m_asText;
    bool m_anyInt = false, m_anyReal = false, m_bigInt = false, m_mixed = false;
    qint64 m_rows = 0;
    std::vector<quint8> m_present;
    std::vector<qint64> m_values; ///< whole numbers, or a real's bits
    std::vector<quint8> m_real;   ///< per value, once whole numbers and reals mix
};

/// The fields of st's result, after its first step: names as SQLite gives them, each
/// declared type told to column(c, kind, size) as it is read.
template<typename Column> QList<FieldDef> resultFields(sqlite3_stmt *st, Column column)
{
    const int cols = sqlite3_column_count(st);
    const QStringList names = resultNames(st);
    QList<FieldDef> fields;
    for (int c = 0; c < cols; ++c) {
        int size = 0;
        const Decl kind = declKind(sqlite3_column_decltype(st, c), &size);
        column(c, kind, size);
        fields.append(FieldDef{names.at(c), FieldType::String, kind == Decl::Text ? size : 0});
    }
    return fields;
}

/// Steps st on from the step that answered rc, each row into w; *pipelined is set when a
/// second thread wrote some. The last step's answer.
int writeRows(sqlite3_stmt *st, int rc, std::vector<StreamColumn> &columns, PacketWriter &w,
              bool *pipelined)
{
    // A long result is written by a second thread while this one steps the statement:
    // the writer's work then costs no time beside SQLite's.
    qint64 rows = 0;
    for (; rc == SQLITE_ROW && rows < RowPipe::AloneRows; rc = sqlite3_step(st), ++rows) {
        for (StreamColumn &col : columns)
            col.take(cellOf(st, col.column()), w);
    }
    std::optional<RowPipe> pipe;
    if (rc == SQLITE_ROW && RowPipe::worthIt()) {
        try {
            pipe.emplace(int(columns.size()), [&](const Cell *row) {
                for (StreamColumn &col : columns)
                    col.take(row[col.column()], w);
            });
        } catch (const std::system_error &) {
            // No thread to be had: the rows are written here.
        }
    }
    if (pipe) {
        *pipelined = true;
        for (; rc == SQLITE_ROW && !pipe->stopped(); rc = sqlite3_step(st))
            pipe->add(st);
        const QString failed = pipe->finish();
        if (!failed.isEmpty())
            throw ModuleError(failed);
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        for (StreamColumn &col : columns)
            col.take(cellOf(st, col.column()), w);
    }
    return rc;
}

} // namespace

bool SqliteDb::queryBytes(const QString &sql, QByteArray *packet, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QueryRun run;
    if (!startQuery(sql, &run, error))
        return false;
    sqlite3_stmt *st = run.st;
    bool ok = false;
    bool pipelined = false;
    try {
        // Columns are read after the first step: a table changed by another connection since
        // the statement was prepared gets it prepared again there.
        int rc = sqlite3_step(st);
        std::vector<StreamColumn> columns;
        columns.reserve(size_t(sqlite3_column_count(st)));
        const QList<FieldDef> fields = resultFields(
                st, [&](int c, Decl kind, int size) { columns.emplace_back(c, kind, size); });
        PacketWriter w(fields);
        rc = writeRows(st, rc, columns, w, &pipelined);
        if (rc != SQLITE_DONE) {
            noteFailure();
            *error = lastError();
        } else {
            for (StreamColumn &col : columns)
                col.finish(w);
            *packet = w.finish();
            ok = true;
        }
    } catch (const ModuleError &e) {
        *error = e.message();
    }
    endQuery(&run, ok);
    // The writing thread's buffers were freed into its own allocator arena, which the caller,
    // about to read the packet, cannot reuse: hand that memory back rather than hold both.
    if (pipelined)
        HostAllocator::releaseFreeArenas();
    return ok;
}

namespace {

/// The part of a result being written: a packet of the rows since the last part.
class PartWriter
{
public:
    PartWriter(const QList<FieldDef> &fields, const std::vector<std::pair<Decl, int>> &kinds)
        : m_fields(fields)
        , m_kinds(kinds)
    {
        start();
    }
    int rows() const { return m_rows; }
    void add(sqlite3_stmt *st)
    {
        for (StreamColumn &col : m_columns)
            col.take(cellOf(st, col.column()), *m_w);
        ++m_rows;
    }
    void add(const Cell *row)
    {
        for (StreamColumn &col : m_columns)
            col.take(row[col.column()], *m_w);
        ++m_rows;
    }
    /// The part's bytes; the next rows start a new part.
    QByteArray finish()
    {
        for (StreamColumn &col : m_columns)
            col.finish(*m_w);
        QByteArray bytes = m_w->finish();
        start();
        return bytes;
    }

private:
    void start()
    {
        m_w.emplace(m_fields);
        m_columns.clear();
        for (size_t c = 0; c < m_kinds.size(); ++c)
            m_columns.emplace_back(int(c), m_kinds[c].first, m_kinds[c].second);
        m_rows = 0;
    }

    const QList<FieldDef> &m_fields;
    const std::vector<std::pair<Decl, int>> &m_kinds;
    std::optional<PacketWriter> m_w;
    std::vector<StreamColumn> m_columns;
    int m_rows = 0;
};

/// queryParts()'s rows, written into parts and handed to the sink as each fills.
class PartStream
{
public:
    PartStream(const QList<FieldDef> &fields, const std::vector<std::pair<Decl, int>> &kinds,
               const std::function<bool(QByteArray &&)> &sink, int partRows)
        : m_part(fields, kinds)
        , m_sink(sink)
        , m_columns(int(kinds.size()))
        , m_limit(qMax(1, partRows))
    {
    }

    bool stopped() const { return m_stopped; }

    /// Steps st on from the step that answered rc: the first firstRows rows go at once, the
    /// rest in parts. The last step's answer.
    int run(sqlite3_stmt *st, int rc, int firstRows)
    {
        // The first rows go at once, written here.
        for (const int first = qMax(1, firstRows); rc == SQLITE_ROW && m_part.rows() < first;
             rc = sqlite3_step(st))
            m_part.add(st);
        if (rc != SQLITE_ROW || !send())
            return rc;
        rc = runPipe(st, rc);
        for (; !m_stopped && rc == SQLITE_ROW; rc = sqlite3_step(st)) {
            m_part.add(st);
            if (m_part.rows() >= m_limit)
                send();
        }
        return rc;
    }

    /// Sends the rows not sent yet, or an empty part when none was: false when the sink
    /// stopped.
    bool sendLast() { return (m_part.rows() == 0 && m_sent > 0) || send(); }

private:
    bool send()
    {
        ++m_sent;
        m_stopped = !m_sink(m_part.finish());
        return !m_stopped;
    }

    /// As queryBytes() does, the parts are written by a second thread while this one steps
    /// the statement, when a thread is to be had.
    int runPipe(sqlite3_stmt *st, int rc)
    {
        if (!RowPipe::worthIt())
            return rc;
        std::optional<RowPipe> pipe;
        try {
            pipe.emplace(m_columns, [this](const Cell *row) {
                m_part.add(row);
                if (m_part.rows() >= m_limit && !send())
                    throw ModuleError(QStringLiteral("查询已取消"));
            });
        } catch (const std::system_error &) {
            // No thread to be had: the rows are written here.
            return rc;
        }
        for (; rc == SQLITE_ROW && !pipe->stopped(); rc = sqlite3_step(st))
            pipe->add(st);
        const QString failed = pipe->finish();
        if (!failed.isEmpty() && !m_stopped)
            throw ModuleError(failed);
        return rc;
    }

    PartWriter m_part;
    const std::function<bool(QByteArray &&)> &m_sink;
    const int m_columns;
    const int m_limit;
    qint64 m_sent = 0;
    bool m_stopped = false;
};

} // namespace

bool SqliteDb::queryParts(const QString &sql, int firstRows, int partRows,
                          const std::function<bool(QByteArray &&)> &sink, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QueryRun run;
    if (!startQuery(sql, &run, error))
        return false;
    sqlite3_stmt *st = run.st;
    bool ok = false;
    try {
        int rc = sqlite3_step(st);
        std::vector<std::pair<Decl, int>> kinds;
        const QList<FieldDef> fields =
                resultFields(st, [&](int, Decl kind, int size) { kinds.emplace_back(kind, size); });
        PartStream parts(fields, kinds, sink, partRows);
        rc = parts.run(st, rc, firstRows);
        if (parts.stopped()) {
            *error = QStringLiteral("查询已取消");
        } else if (rc != SQLITE_DONE) {
            noteFailure();
            *error = lastError();
        } else if (!parts.sendLast()) {
            *error = QStringLiteral("查询已取消");
        } else {
            ok = true;
        }
    } catch (const ModuleError &e) {
        *error = e.message();
    }
    endQuery(&run, ok);
    // The writing thread's buffers went to its own allocator arena: the caller gives that
    // memory back (HostAllocator) once its own caller is not kept waiting by it.
    return ok;
}

bool SqliteDb::queryChunks(const QString &sql, int firstRows, const ChunkSink &sink, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Months are read side by side, each on a reader of its own: a quarter of the cache
    // each still holds the goods and reasons they all look up.
    sqlite3_exec(m_db, "pragma cache_size=-16384", nullptr, nullptr, nullptr);
    QueryRun run;
    if (!startQuery(sql, &run, error))
        return false;
    sqlite3_stmt *st = run.st;
    int rc = sqlite3_step(st);
    const int columns = sqlite3_column_count(st);
    std::vector<char> chunk;
    // The first rows go on alone: the clerk's first part waits for nothing more.
    qint64 due = qMax(1, firstRows);
    qint64 rows = 0;
    bool stopped = false;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st)) {
        sqliterows::appendRow(chunk, st, columns);
        if (++rows < due && chunk.size() < RowPipe::ChunkBytes)
            continue;
        due = std::numeric_limits<qint64>::max();
        stopped = !sink(std::move(chunk));
        if (stopped)
            break;
        chunk = {};
        chunk.reserve(RowPipe::ChunkBytes + 4096);
    }
    bool ok = false;
    if (stopped) {
        *error = QStringLiteral("查询已取消");
    } else if (rc != SQLITE_DONE) {
        noteFailure();
        *error = lastError();
    } else if (!chunk.empty() && !sink(std::move(chunk))) {
        *error = QStringLiteral("查询已取消");
    } else {
        ok = true;
    }
    endQuery(&run, ok);
    return ok;
}

bool SqliteDb::partsOfChunks(const QString &fieldsSql, const ChunkSource &next, int firstRows,
                             int partRows, const std::function<bool(QByteArray &&)> &sink,
                             QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // The statement is prepared for its fields alone, never stepped.
    QueryRun run;
    if (!startQuery(fieldsSql, &run, error))
        return false;
    std::vector<std::pair<Decl, int>> kinds;
    const QList<FieldDef> fields =
            resultFields(run.st, [&](int, Decl kind, int size) { kinds.emplace_back(kind, size); });
    endQuery(&run, true);
    PartWriter part(fields, kinds);
    std::vector<Cell> row(kinds.size());
    qint64 due = qMax(1, firstRows);
    qint64 sent = 0;
    const auto send = [&] {
        ++sent;
        due = qMax(1, partRows);
        if (sink(part.finish()))
            return true;
        *error = QStringLiteral("查询已取消");
        return false;
    };
    try {
        for (std::vector<char> chunk;; chunk.clear()) {
            if (!next(&chunk, error))
                return false;
            if (chunk.empty())
                break;
            for (const char *p = chunk.data(), *end = p + chunk.size(); p < end;) {
                sqliterows::readRow(p, row.data(), int(row.size()));
                part.add(row.data());
                if (part.rows() >= due && !send())
                    return false;
            }
        }
        return (part.rows() == 0 && sent > 0) || send();
    } catch (const ModuleError &e) {
        *error = e.message();
    }
    return false;
}

bool SqliteDb::columnNotNull(const QString &table, const QString &column) const
{
    int notNull = 0;
    return m_db &&
           sqlite3_table_column_metadata(m_db, nullptr, table.toUtf8().constData(),
                                         column.toUtf8().constData(), nullptr, nullptr, &notNull,
                                         nullptr, nullptr) == SQLITE_OK &&
           notNull != 0;
}

bool SqliteDb::beginImmediate(QString *error)
{
    return exec(QStringLiteral("begin immediate"), error);
}

bool SqliteDb::commit(QString *error)
{
    if (exec(QStringLiteral("commit"), error))
        return true;
    rollback();
    return false;
}

void SqliteDb::rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
}
