#include "database/PgTableSource.h"

#include "database/CopyRows.h"
#include "database/RowWrites.h"
#include "store/ApplyChanges.h"
#include "store/StoreError.h"

#include <algorithm>
#include <thread>

namespace database {

namespace {

// A unique violation on id is met only by a writer that took no lock; beyond a few tries the
// save gives up rather than loop.
constexpr int SaveAttempts = 5;
// Rows per INSERT statement: well under the 65535 parameters a statement may carry.
constexpr std::size_t RowsPerInsert = 500;
// A read of a table of at least two parts of this many rows goes over several connections at
// once, one part of the order column's range each: most of a large read is the server's one
// process turning rows into the COPY format, which several processes then share.
constexpr std::int64_t RowsPerPart = 12500;
constexpr std::int64_t MostParts = 4;
// The further connections stay this long after a read in parts, for the reads that follow.
constexpr std::chrono::seconds HelpersKeptFor(60);

std::string columnList(const TableDeclaration& table)
{
    std::string list;
    for (const store::Column& column : table.schema.columns) {
        if (!list.empty())
            list += ", ";
        list += quoted(column.name);
    }
    return list;
}

// "$n::type" for the column, n counted from `next`.
std::string parameterOf(const store::Column& column, int& next)
{
    return "$" + std::to_string(next++) + "::" + sqlType(column.type);
}

// The first row, in the order added, equal in every column to the row as read (the id is one of
// them, so where the table has ids this is the row of that id, unchanged).
std::string rowAsRead(const TableDeclaration& table, int& next)
{
    std::string sql = "(SELECT " + quoted(OrderColumn) + " FROM " + quoted(table.name) + " WHERE ";
    bool first = true;
    for (const store::Column& column : table.schema.columns) {
        if (!first)
            sql += " AND ";
        first = false;
        sql += quoted(column.name) + " IS NOT DISTINCT FROM " + parameterOf(column, next);
    }
    return sql + " ORDER BY " + quoted(OrderColumn) + " LIMIT 1)";
}

void appendParameters(std::vector<Parameter>& parameters, const TableDeclaration& table,
                      const std::vector<store::Value>& row)
{
    for (std::size_t k = 0; k < table.schema.columns.size(); ++k)
        parameters.push_back(sqlText(row[k], table.name, table.schema.columns[k]));
}

store::SaveResult conflictWith(std::vector<store::Value> row, std::unique_ptr<store::Recordset> fresh)
{
    store::SaveResult result;
    result.kind = store::SaveResult::Kind::Conflict;
    result.conflictRow = std::move(row);
    result.fresh = std::move(fresh);
    return result;
}

} // namespace

PgTableSource::PgTableSource(const std::string& url, std::vector<TableDeclaration> tables)
    : m_connection(url), m_helpers(m_connection, HelpersKeptFor), m_tables(std::move(tables))
{
}

void PgTableSource::fail(const std::string& table, const StatementError& error, bool writing) const
{
    std::string problem = "database " + m_connection.shownAddress() + ": " + error.what();
    if (writing)
        problem += "; nothing was written";
    throw store::StoreError(writing && !error.connectionLost() ? store::ErrorKind::WriteRefused
                                                               : store::ErrorKind::Unreadable,
                            table, problem);
}

const TableDeclaration& PgTableSource::declared(const std::string& table) const
{
    const TableDeclaration* found = findTable(m_tables, table);
    if (!found)
        throw store::StoreError(store::ErrorKind::Unreadable, table, "no such table in the database");
    return *found;
}

void PgTableSource::makeSchema()
{
    if (m_schemaMade)
        return;
    m_connection.begin();
    try {
        // Two programs starting on a new database at once would both create the tables.
        m_connection.exec("SELECT pg_advisory_xact_lock(7150322)");
        std::string sql;
        for (const TableDeclaration& table : m_tables)
            sql += createStatements(table);
        m_connection.exec(sql);
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
    m_schemaMade = true;
}

std::string PgTableSource::copyStatement(const TableDeclaration& table, const std::string& rest) const
{
    std::string select;
    for (const store::Column& column : table.schema.columns)
        select += (select.empty() ? "" : ", ") + selectExpression(column);
    return "COPY (SELECT " + select + " FROM " + quoted(table.name) + rest +
           ") TO STDOUT WITH (FORMAT binary)";
}

void PgTableSource::copyPart(PgConnection& connection, const std::string& sql, CopyRows& part)
{
    connection.copyOut(sql, [&part](std::string_view piece) { part.take(piece); });
}

std::vector<CopyRows> PgTableSource::readInParts(const TableDeclaration& table)
{
    const std::string order = quoted(OrderColumn);
    const std::string ordered = " ORDER BY " + order;
    const std::size_t width = table.schema.columns.size();
    std::vector<CopyRows> parts;
    // One snapshot for every part: the parts together are the table at one moment, as one
    // statement would see it. The snapshot is exported only when there are parts to share it.
    PgResult span =
        m_connection.begin("ISOLATION LEVEL REPEATABLE READ, READ ONLY",
                           "SELECT min(" + order + "), max(" + order + "), CASE WHEN max(" + order +
                               ") - min(" + order + ") >= " + std::to_string(2 * RowsPerPart) +
                               " THEN pg_export_snapshot() END FROM " + quoted(table.name));
    try {
        const std::string_view snapshot = span.isNull(0, 2) ? std::string_view() : span.text(0, 2);
        if (snapshot.empty() ||
            snapshot.find_first_not_of("0123456789ABCDEFabcdef-") != std::string_view::npos) {
            parts.emplace_back(width, table.name);
            copyPart(m_connection, copyStatement(table, ordered), parts.back());
            m_connection.commit();
            return parts;
        }
        const std::int64_t first = std::stoll(std::string(span.text(0, 0)));
        const std::int64_t last = std::stoll(std::string(span.text(0, 1)));
        const std::int64_t count = std::min<std::int64_t>(MostParts, (last - first + 1) / RowsPerPart);
        const std::int64_t step = (last - first + 1 + count - 1) / count;
        std::vector<std::string> statements;
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t from = first + k * step;
            const std::int64_t to = std::min(last, from + step - 1);
            statements.push_back(copyStatement(table, " WHERE " + order + " BETWEEN " + std::to_string(from) +
                                                          " AND " + std::to_string(to) + ordered));
            parts.emplace_back(width, table.name);
        }
        const std::vector<PgConnection*> helpers = m_helpers.take(statements.size() - 1);
        struct Released {
            ReadConnections& connections;
            ~Released() { connections.release(); }
        } released{m_helpers};
        const std::string takeSnapshot = "SET TRANSACTION SNAPSHOT '" + std::string(snapshot) + "'";
        std::vector<char> helped(statements.size(), 0); // not vector<bool>: each thread sets its own
        {
            // The first part here, each other one over a connection of its own at the same time.
            std::vector<std::jthread> threads;
            for (std::size_t k = 1; k < statements.size(); ++k) {
                threads.emplace_back([&, k] {
                    PgConnection& helper = *helpers[k - 1];
                    try {
                        helper.begin("ISOLATION LEVEL REPEATABLE READ, READ ONLY", takeSnapshot);
                        copyPart(helper, statements[k], parts[k]);
                        helper.commit();
                        helped[k] = 1;
                    } catch (...) {
                        helper.rollback();
                    }
                });
            }
            copyPart(m_connection, statements[0], parts[0]);
        }
        // A part that no other connection could read (the server full, say) is read here, in
        // the same snapshot.
        for (std::size_t k = 1; k < statements.size(); ++k) {
            if (!helped[k]) {
                parts[k] = CopyRows(width, table.name);
                copyPart(m_connection, statements[k], parts[k]);
            }
        }
        m_connection.commit();
    } catch (...) {
        m_connection.rollback();
        throw;
    }
    return parts;
}

std::unique_ptr<store::Recordset> PgTableSource::readRows(const TableDeclaration& table, bool lastOnly)
{
    std::vector<CopyRows> parts;
    if (lastOnly || m_connection.inTransaction()) {
        // A save's reads: on its own connection, which sees what the save has locked.
        parts.emplace_back(table.schema.columns.size(), table.name);
        copyPart(m_connection,
                 copyStatement(table, " ORDER BY " + quoted(OrderColumn) + (lastOnly ? " DESC LIMIT 1" : "")),
                 parts.back());
    } else {
        parts = readInParts(table);
    }
    store::ColumnTable rows(table.schema);
    appendRows(rows, parts, table.name);
    rows.shrink();
    return std::make_unique<store::Recordset>(std::move(rows));
}

std::unique_ptr<store::Recordset> PgTableSource::read(const std::string& table)
{
    const TableDeclaration* found = findTable(m_tables, table);
    if (!found)
        return nullptr; // as a missing file: the caller decides
    try {
        makeSchema();
        return readRows(*found, false);
    } catch (const StatementError& error) {
        fail(table, error, false);
    }
}

void PgTableSource::insertRows(const TableDeclaration& table,
                               const std::vector<std::vector<store::Value>>& rows)
{
    const std::string head = "INSERT INTO " + quoted(table.name) + " (" + columnList(table) + ") VALUES ";
    for (std::size_t from = 0; from < rows.size(); from += RowsPerInsert) {
        const std::size_t to = std::min(rows.size(), from + RowsPerInsert);
        std::string sql = head;
        std::vector<Parameter> parameters;
        int next = 1;
        for (std::size_t row = from; row < to; ++row) {
            sql += row == from ? "(" : ", (";
            for (std::size_t k = 0; k < table.schema.columns.size(); ++k)
                sql += (k ? ", " : "") + parameterOf(table.schema.columns[k], next);
            sql += ")";
            appendParameters(parameters, table, rows[row]);
        }
        m_connection.exec(sql, parameters);
    }
}

std::optional<std::vector<store::Value>> PgTableSource::writeChanges(const TableDeclaration& table,
                                                                     const RowWrites& changes)
{
    // Each row is found again by its values as read: a row another run changed is not touched.
    const std::string name = quoted(table.name);
    for (const std::vector<store::Value>& deleted : changes.deletes) {
        int next = 1;
        std::vector<Parameter> parameters;
        appendParameters(parameters, table, deleted);
        const std::string sql =
            "DELETE FROM " + name + " WHERE " + quoted(OrderColumn) + " = " + rowAsRead(table, next);
        if (m_connection.exec(sql, parameters).touched() == 1)
            continue;
        // Not there as read: gone already (as the user wanted), or changed by another run.
        const int id = table.schema.indexOf("id");
        if (id < 0 || deleted[std::size_t(id)].isNull())
            continue;
        const std::string there = "SELECT 1 FROM " + name + " WHERE " + quoted("id") + " = " +
                                  "$1::" + sqlType(table.schema.columns[std::size_t(id)].type);
        if (m_connection
                .exec(there,
                      {sqlText(deleted[std::size_t(id)], table.name, table.schema.columns[std::size_t(id)])})
                .rows() > 0)
            return deleted;
    }
    for (const store::ChangedRow& update : changes.updates) {
        int next = 1;
        std::string sql = "UPDATE " + name + " SET ";
        for (std::size_t k = 0; k < table.schema.columns.size(); ++k)
            sql += (k ? ", " : "") + quoted(table.schema.columns[k].name) + " = " +
                   parameterOf(table.schema.columns[k], next);
        sql += " WHERE " + quoted(OrderColumn) + " = " + rowAsRead(table, next);
        std::vector<Parameter> parameters;
        appendParameters(parameters, table, update.current);
        appendParameters(parameters, table, update.original);
        if (m_connection.exec(sql, parameters).touched() != 1)
            return update.original;
    }
    insertRows(table, changes.inserts);
    return std::nullopt;
}

store::SaveResult PgTableSource::saveOnce(const TableDeclaration& table, const store::TableChanges& changes,
                                          const store::WholeTableCheck& check)
{
    m_connection.exec("LOCK TABLE " + quoted(table.name) + " IN SHARE ROW EXCLUSIVE MODE");
    store::SaveResult result;
    std::unique_ptr<store::Recordset> found;
    if (check) {
        // The check sees the whole table with the changes applied, so it is read under the lock
        // and merged in memory by the files' own rules before anything is written.
        found = readRows(table, false);
        auto merged = std::make_unique<store::Recordset>(*found);
        if (std::optional<std::vector<store::Value>> conflict = store::applyChanges(*merged, changes))
            return conflictWith(std::move(*conflict), std::move(found));
        if (std::string refusal = check(*merged); !refusal.empty()) {
            result.kind = store::SaveResult::Kind::Refused;
            result.refusal = std::move(refusal);
            result.fresh = std::move(found);
            return result;
        }
        merged->updateBatch();
        result.fresh = std::move(merged);
    } else {
        // Without a check only the last row is needed (for the id rule): the lock is held for
        // as short a time as the writes take, and the table is read afresh once it is let go.
        found = readRows(table, true);
    }
    if (std::optional<std::vector<store::Value>> conflict =
            writeChanges(table, rowWrites(*found, table.schema, changes)))
        return conflictWith(std::move(*conflict), nullptr);
    m_connection.commit();
    return result;
}

store::SaveResult PgTableSource::save(const std::string& table, const store::TableChanges& changes,
                                      const store::WholeTableCheck& check)
{
    const TableDeclaration& declaration = declared(table);
    store::SaveResult result;
    for (int attempt = 1;; ++attempt) {
        try {
            makeSchema();
            m_connection.begin();
            result = saveOnce(declaration, changes, check);
            if (result.kind != store::SaveResult::Kind::Saved)
                m_connection.rollback();
            break;
        } catch (const StatementError& error) {
            m_connection.rollback();
            if (error.sqlState() == UniqueViolation && attempt < SaveAttempts)
                continue;
            fail(table, error, true);
        } catch (...) {
            m_connection.rollback();
            throw;
        }
    }
    if (!result.fresh) {
        try {
            result.fresh = readRows(declaration, false);
        } catch (const StatementError& error) {
            const bool saved = result.kind == store::SaveResult::Kind::Saved;
            throw store::StoreError(store::ErrorKind::Unreadable, table,
                                    std::string(saved ? "the changes were saved, but " : "") +
                                        "the table could not be read again from database " +
                                        m_connection.shownAddress() + ": " + error.what());
        }
    }
    return result;
}

std::vector<std::unique_ptr<store::Recordset>> PgTableSource::readAll()
{
    std::vector<std::unique_ptr<store::Recordset>> read;
    try {
        makeSchema();
        m_connection.begin();
        m_connection.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        for (const TableDeclaration& table : m_tables)
            read.push_back(readRows(table, false));
        m_connection.commit();
    } catch (const StatementError& error) {
        m_connection.rollback();
        fail(m_tables.empty() ? std::string() : m_tables.front().name, error, false);
    } catch (...) {
        m_connection.rollback();
        throw;
    }
    return read;
}

void PgTableSource::fillEmpty(const std::vector<const store::Table*>& rows)
{
    std::string current;
    try {
        makeSchema();
        m_connection.begin();
        std::string names;
        for (const TableDeclaration& table : m_tables)
            names += (names.empty() ? "" : ", ") + quoted(table.name);
        m_connection.exec("LOCK TABLE " + names + " IN SHARE ROW EXCLUSIVE MODE");
        for (const TableDeclaration& table : m_tables) {
            current = table.name;
            if (m_connection.exec("SELECT 1 FROM " + quoted(table.name) + " LIMIT 1").rows() > 0)
                throw store::StoreError(store::ErrorKind::WriteRefused, table.name,
                                        "the database already holds rows of this table; nothing was written");
        }
        for (std::size_t k = 0; k < m_tables.size(); ++k) {
            const TableDeclaration& table = m_tables[k];
            current = table.name;
            std::vector<std::vector<store::Value>> values;
            values.reserve(rows[k]->rows.size());
            for (const store::Row& row : rows[k]->rows)
                values.push_back(row.values);
            insertRows(table, values);
            const PgResult counted = m_connection.exec("SELECT count(*) FROM " + quoted(table.name));
            if (std::to_string(values.size()) != counted.text(0, 0))
                throw store::StoreError(store::ErrorKind::WriteRefused, table.name,
                                        std::to_string(values.size()) + " rows given, " +
                                            std::string(counted.text(0, 0)) +
                                            " counted in the database; nothing was written");
        }
        m_connection.commit();
    } catch (const StatementError& error) {
        m_connection.rollback();
        fail(current, error, true);
    } catch (...) {
        m_connection.rollback();
        throw;
    }
}

std::size_t PgTableSource::rowCount(const std::string& table)
{
    const TableDeclaration& declaration = declared(table);
    try {
        makeSchema();
        const PgResult counted = m_connection.exec("SELECT count(*) FROM " + quoted(declaration.name));
        return std::stoull(std::string(counted.text(0, 0)));
    } catch (const StatementError& error) {
        fail(table, error, false);
    }
}

} // namespace database
