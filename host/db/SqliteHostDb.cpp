/*
 * Implements the SQLite back end's HostDb operations that need more than a one-line forward:
 * dialect translation through a cache, schema work handed to HostSchema on the raw connection, a
 * check for a month's two tables, an opener of read-only connections on the same file, and the
 * block-based row transfer between connections. A row block here is a ChunkBlock wrapping a byte
 * chunk that SqliteDb::queryChunks produced, so partsOfBlocks can unwrap the blocks that
 * queryBlocks made.
 */
#include "SqliteHostDb.h"

#include "HostSchema.h"
#include "SqlDialect.h"

bool SqliteHostDb::translate(const QString &sql, QString *out, QString *error) const
{
    // m_translations is handed the translator to call; *usedSchema is set as soon as the NOT NULL
    // lookup is consulted, which lets the cache tell schema-bound results from ones that hold for
    // any schema.
    return m_translations.translate(
            sql, out, error,
            [this](const QString &text, QString *translated, QString *why, bool *usedSchema) {
                // Null guards can be left out of rewrites on columns the schema declares
                // NOT NULL; such a translation holds only for the schema of the moment.
                const auto notNull = [this, usedSchema](const QString &table,
                                                        const QString &column) {
                    *usedSchema = true;
                    return m_db.columnNotNull(table, column);
                };
                return SqlDialect::translate(text, translated, why, notNull);
            });
}

bool SqliteHostDb::createSchema(QString *error)
{
    return HostSchema::createSchema(m_db.handle(), error);
}

bool SqliteHostDb::createMonthTables(const QString &yyyymm, QString *error)
{
    return HostSchema::createMonthTables(m_db.handle(), yyyymm, error);
}

bool SqliteHostDb::monthTablesExist(const QString &yyyymm, bool *exists, QString *error)
{
    *exists = false;
    // A text that is not a month succeeds with *exists false, so callers get "absent" rather than
    // an error for a bad month.
    if (!HostSchema::isMonth(yyyymm))
        return true;
    QVariant n;
    // Both names are counted in one query: 2 means the header and the line table both exist, while
    // 1 (only one of them) counts as absent.
    if (!m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type='table'"
                                    " and name in (?,?)"),
                     {HostSchema::headerTable(yyyymm), HostSchema::lineTable(yyyymm)}, &n, error))
        return false;
    *exists = n.toLongLong() == 2;
    return true;
}

HostDb::ReaderOpener SqliteHostDb::readerOpener() const
{
    const QString path = m_db.fileName();
    // An in-memory database has an empty file name, and a second connection cannot reach it, so
    // the empty function tells callers no reader can be opened.
    if (path.isEmpty())
        return {};
    // The path is captured by value, so the opener still works after this object is gone; each
    // call opens a new read-only connection and gives nullptr with *error on failure.
    return [path](QString *error) -> std::unique_ptr<HostDb> {
        auto reader = std::make_unique<SqliteHostDb>();
        if (!reader->openReadOnly(path, error))
            return nullptr;
        return reader;
    };
}

namespace {

/// SQLite's rows between connections: a chunk of them as the row pipe writes them.
struct ChunkBlock final : HostDb::RowBlock
{
    // The chunk is moved in whole from queryChunks and owned by the block until partsOfBlocks
    // moves it out again.
    std::vector<char> bytes;
};

} // namespace

bool SqliteHostDb::queryBlocks(const QString &sql, int firstRows, const BlockSink &sink,
                               QString *error)
{
    return m_db.queryChunks(
            sql, firstRows,
            [&sink](std::vector<char> &&chunk) {
                auto block = std::make_unique<ChunkBlock>();
                block->bytes = std::move(chunk);
                // The sink's result is passed straight back, so a false from it stops queryChunks
                // stepping the statement.
                return sink(std::move(block));
            },
            error);
}

bool SqliteHostDb::partsOfBlocks(const QString &fieldsSql, const BlockSource &next, int firstRows,
                                 int partRows, const PartSink &sink, QString *error)
{
    return m_db.partsOfChunks(
            fieldsSql,
            [&next](std::vector<char> *chunk, QString *why) {
                std::unique_ptr<RowBlock> block;
                // A false from next passes its error on through why and ends partsOfChunks.
                if (!next(&block, why))
                    return false;
                // Only this engine's queryBlocks() feeds this.
                if (auto *rows = dynamic_cast<ChunkBlock *>(block.get()))
                    *chunk = std::move(rows->bytes);
                return true;
            },
            firstRows, partRows, sink, error);
}
