/*
 * Turns a window's changes into rows ready to be written, without touching the database itself.
 * Columns are matched by name once, then every updated, deleted and added row passes through that
 * one mapping. Added rows are numbered last, counting up from the id that follows the found rows.
 */
#include "database/RowWrites.h"

#include "store/StoreError.h"
#include "store/TableOperations.h"

#include <string>

namespace database {

namespace {

// The changes' rows in the table's column order, each value in its column's kind.
class ColumnMap {
public:
    ColumnMap(const store::Schema& from, const store::Schema& to) : m_to(to)
    {
        // Changes with columns (name, id) against a table (id, name, note) give [1, 0, -1].
        m_index.assign(to.columns.size(), -1);
        for (std::size_t k = 0; k < from.columns.size(); ++k) {
            const int at = to.indexOf(from.columns[k].name);
            if (at < 0)
                throw store::StoreError(store::ErrorKind::UnknownColumn, std::string(),
                                        "no column '" + from.columns[k].name + "' in the database");
            m_index[static_cast<std::size_t>(at)] = static_cast<int>(k);
        }
    }
    std::vector<store::Value> map(const std::vector<store::Value>& row) const
    {
        std::vector<store::Value> out(m_index.size());
        for (std::size_t k = 0; k < m_index.size(); ++k) {
            const int from = m_index[k];
            // A column the changes lack, or a row too short to reach it, leaves a default Value in
            // its place.
            if (from >= 0 && std::size_t(from) < row.size())
                out[k] = m_to.columns[k].convert(row[std::size_t(from)]);
        }
        return out;
    }

private:
    const store::Schema& m_to;
    std::vector<int> m_index; // for each column of the table, its index in the changes, or -1
};

} // namespace

RowWrites rowWrites(const store::Recordset& found, const store::Schema& table,
                    const store::TableChanges& changes)
{
    const ColumnMap columns(changes.schema, table);
    RowWrites out;
    for (const store::ChangedRow& change : changes.changed)
        out.updates.push_back({columns.map(change.original), columns.map(change.current)});
    for (const std::vector<store::Value>& deleted : changes.deleted)
        out.deletes.push_back(columns.map(deleted));
    const int idColumn = table.indexOf("id");
    // The next id is worked out only when rows are added, so a save of updates and deletes alone
    // never depends on the last id. If it is 42, two added rows get 42 and 43, replacing whatever
    // id they carried.
    std::int64_t id = idColumn >= 0 && !changes.added.empty() ? store::nextId(found) : 0;
    for (const std::vector<store::Value>& added : changes.added) {
        out.inserts.push_back(columns.map(added));
        if (idColumn >= 0)
            out.inserts.back()[std::size_t(idColumn)] = store::Value::integer(id++);
    }
    return out;
}

} // namespace database
