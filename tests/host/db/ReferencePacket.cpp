/*
 * Reads a query's result into a DataPacket straight through the SQLite C interface or libpq,
 * picking the engine by the target's prefix. On SQLite, each Column gathers its values over every
 * row and notes which storage classes appeared. Only after the last row does field() choose a type
 * from the declaration and those values, and as() then converts each stored value to that type. On
 * PostgreSQL the result's column type decides, and integer columns widen to LargeInt when any
 * value leaves int range. Both paths pass the column names through HostDb::uniqueFieldNames before
 * building fields.
 */
#include "ReferencePacket.h"

#include "HostDb.h"

#include <QRegularExpression>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// True when x fits a 32-bit int; 2147483648 does not, which is what marks a column as LargeInt.
bool fitsInt(qlonglong x)
{
    return x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
}

// ---- SQLite: a declared text column is text; otherwise the values decide.

enum class Decl { None, Text, Integer, Real, Other };

// Classifies by substring, in order: text-like names first, so "varchar(20)" is Text with size 20;
// then any name containing "int", such as "bigint". A null declaration, as for an expression
// column, gives None, and size stays 0 unless a text type carries a parenthesised number.
Decl declKind(const char *decl, int *size)
{
    *size = 0;
    if (!decl)
        return Decl::None;
    const QString d = QString::fromUtf8(decl).toLower();
    if (d.contains(u"char") || d.contains(u"text") || d.contains(u"clob")) {
        // Takes the first parenthesised whole number, so "nchar( 40 )" gives 40.
        static const QRegularExpression re(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        if (const auto m = re.match(d); m.hasMatch())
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

// Holds one result column's values for all rows, with flags for the storage classes seen, because
// its field type can only be chosen once every row is read.
struct Column
{
    Decl kind = Decl::None;
    int size = 0;
    bool anyText = false, anyReal = false, anyBlob = false, anyValue = false, bigInt = false;
    QVariantList values;

    void take(sqlite3_stmt *st, int i)
    {
        // NULL sets no flag, so an all-NULL column keeps anyValue false; the default branch takes
        // SQLITE_TEXT.
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            values.append(QVariant());
            return;
        case SQLITE_INTEGER: {
            const qlonglong x = sqlite3_column_int64(st, i);
            anyValue = true;
            bigInt = bigInt || !fitsInt(x);
            values.append(QVariant(x));
            return;
        }
        case SQLITE_FLOAT:
            anyValue = anyReal = true;
            values.append(QVariant(sqlite3_column_double(st, i)));
            return;
        case SQLITE_BLOB:
            anyValue = anyBlob = true;
            values.append(QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)),
                                              sqlite3_column_bytes(st, i))));
            return;
        default:
            anyValue = anyText = true;
            values.append(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                      sqlite3_column_bytes(st, i)));
        }
    }

    // String wins over everything: a declared INTEGER column holding 1 and 'x' becomes String, and
    // one holding 1 and 2.5 becomes Float. A column with no values that is not declared integer
    // falls back to String, and the size is kept only for a declared text type.
    FieldDef field(const QString &name) const
    {
        if (kind == Decl::Text || anyText || anyBlob)
            return FieldDef{name, FieldType::String, kind == Decl::Text ? size : 0};
        if (kind == Decl::Real || anyReal)
            return FieldDef{name, FieldType::Float, 0};
        if (!anyValue && kind != Decl::Integer)
            return FieldDef{name, FieldType::String, 0};
        return FieldDef{name, bigInt ? FieldType::LargeInt : FieldType::Integer, 0};
    }

    // NULL stays invalid. A double shown as String keeps 15 significant digits, so 2.5 gives
    // "2.5". The int narrowing in the default branch only meets columns whose integers all passed
    // fitsInt.
    static QVariant as(const QVariant &v, FieldType type)
    {
        if (!v.isValid())
            return v;
        switch (type) {
        case FieldType::String:
            if (v.typeId() == QMetaType::Double)
                return QString::number(v.toDouble(), 'g', 15);
            if (v.typeId() == QMetaType::QByteArray)
                return QString::fromUtf8(v.toByteArray());
            return v.toString();
        case FieldType::LargeInt:
            return QVariant(qint64(v.toLongLong()));
        case FieldType::Float:
            return QVariant(v.toDouble());
        default:
            return QVariant(int(v.toLongLong()));
        }
    }
};

bool readSqlite(const QString &path, const QString &sql, DataPacket *packet, QString *error)
{
    sqlite3 *raw = nullptr;
    // The handle is wrapped before rc is checked, so it is closed even when opening fails and its
    // message can still be read.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    if (rc != SQLITE_OK ||
        sqlite3_prepare_v2(db.get(), text.constData(), -1, &st, &tail) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(db.get()));
        return false;
    }
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(st, sqlite3_finalize);
    // One statement only.
    if (!QByteArray(tail).trimmed().isEmpty()) {
        *error = QStringLiteral("more than one statement");
        return false;
    }
    const int cols = sqlite3_column_count(st);
    // Declared types are read from the prepared statement before any step runs.
    std::vector<Column> columns(static_cast<size_t>(cols));
    QStringList given;
    for (int c = 0; c < cols; ++c) {
        columns[size_t(c)].kind =
                declKind(sqlite3_column_decltype(st, c), &columns[size_t(c)].size);
        given.append(QString::fromUtf8(sqlite3_column_name(st, c)));
    }
    int step = SQLITE_ROW;
    qsizetype rows = 0;
    // Every row is buffered first, since a later value can still change a column's type.
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c)
            columns[size_t(c)].take(st, c);
        ++rows;
    }
    // On a step error, false is returned and *packet is left as it was.
    if (step != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errmsg(db.get()));
        return false;
    }
    const QStringList names = HostDb::uniqueFieldNames(given);
    DataPacket p;
    for (int c = 0; c < cols; ++c)
        p.fields.append(columns[size_t(c)].field(names.at(c)));
    for (qsizetype r = 0; r < rows; ++r) {
        PacketRecord rec;
        for (int c = 0; c < cols; ++c)
            rec.append(Column::as(columns[size_t(c)].values.at(r), p.fields.at(c).type));
        p.records.append(std::move(rec));
    }
    *packet = std::move(p);
    return true;
}

// ---- PostgreSQL: the column's type decides; whole numbers widen to 64 bits where one
// needs it.

FieldDef serverField(PGresult *res, int col, const QString &name)
{
    switch (PQftype(res, col)) {
    case 20: // int8
    case 21: // int2
    case 23: // int4
    case 26: // oid
        return FieldDef{name, FieldType::Integer, 0};
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return FieldDef{name, FieldType::Float, 0};
    case 16: // bool
        return FieldDef{name, FieldType::Boolean, 0};
    case 1042:   // bpchar
    case 1043: { // varchar
        // The type modifier of a bpchar or varchar includes a 4-byte header, so varchar(20)
        // reports 24 and gives size 20; an unlimited column reports -1 and gives 0.
        const int mod = PQfmod(res, col);
        return FieldDef{name, FieldType::String, mod > 4 ? mod - 4 : 0};
    }
    default:
        return FieldDef{name, FieldType::String, 0};
    }
}

bool readServer(const QString &url, const QString &sql, DataPacket *packet, QString *error)
{
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.toUtf8().constData()),
                                                      PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn.get()));
        return false;
    }
    // Read only, and one statement only (the extended protocol takes no more).
    PQclear(PQexec(conn.get(), "set default_transaction_read_only = on"));
    // No parameters and text result format, so every value arrives as text and is parsed below.
    std::unique_ptr<PGresult, decltype(&PQclear)> res(
            PQexecParams(conn.get(), sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr,
                         nullptr, 0),
            PQclear);
    if (PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
        *error = QString::fromUtf8(PQerrorMessage(conn.get()));
        return false;
    }
    PGresult *r = res.get();
    QStringList given;
    for (int c = 0; c < PQnfields(r); ++c)
        given.append(QString::fromUtf8(PQfname(r, c)));
    const QStringList names = HostDb::uniqueFieldNames(given);
    DataPacket p;
    // Each Integer column is scanned over all rows: a single value such as 3000000000 in an int8
    // column widens the whole column to LargeInt.
    for (int c = 0; c < PQnfields(r); ++c) {
        p.fields.append(serverField(r, c, names.at(c)));
        for (int row = 0; row < PQntuples(r); ++row) {
            if (p.fields[c].type == FieldType::Integer && !PQgetisnull(r, row, c) &&
                !fitsInt(QByteArray(PQgetvalue(r, row, c)).toLongLong()))
                p.fields[c].type = FieldType::LargeInt;
        }
    }
    for (int row = 0; row < PQntuples(r); ++row) {
        PacketRecord rec;
        for (int c = 0; c < PQnfields(r); ++c) {
            if (PQgetisnull(r, row, c)) {
                rec.append(QVariant());
                continue;
            }
            const QByteArray v(PQgetvalue(r, row, c), PQgetlength(r, row, c));
            // Values arrive as text, so a Boolean is true only for "t".
            switch (p.fields.at(c).type) {
            case FieldType::Integer:
                rec.append(QVariant(v.toInt()));
                break;
            case FieldType::LargeInt:
                rec.append(QVariant(qint64(v.toLongLong())));
                break;
            case FieldType::Float:
                rec.append(QVariant(v.toDouble()));
                break;
            case FieldType::Boolean:
                rec.append(QVariant(v == "t"));
                break;
            default:
                rec.append(QVariant(QString::fromUtf8(v)));
            }
        }
        p.records.append(std::move(rec));
    }
    *packet = std::move(p);
    return true;
}

} // namespace

namespace ReferencePacket {

bool read(const QString &target, const QString &sql, DataPacket *packet, QString *error)
{
    return target.startsWith(QLatin1String("postgres")) ? readServer(target, sql, packet, error)
                                                        : readSqlite(target, sql, packet, error);
}

} // namespace ReferencePacket
