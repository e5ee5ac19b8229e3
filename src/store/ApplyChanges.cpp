#include "store/ApplyChanges.h"

#include "store/StoreError.h"
#include "store/TableOperations.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace store {

namespace {

bool sameColumnNames(const Schema& a, const Schema& b)
{
    return std::equal(a.columns.begin(), a.columns.end(), b.columns.begin(), b.columns.end(),
                      [](const Column& x, const Column& y) { return x.name == y.name; });
}

// The table with the changes' declarations, its values moved over by column name.
void takeDeclarations(Recordset& fresh, const Schema& schema)
{
    const Schema& had = fresh.schema();
    for (const Column& column : had.columns) {
        if (schema.indexOf(column.name) < 0)
            throw StoreError(ErrorKind::UnknownColumn, std::string(),
                             "the table declares a column that the changed copy lacks: " + column.name);
    }
    std::vector<int> from;
    for (const Column& column : schema.columns)
        from.push_back(had.indexOf(column.name));
    const ColumnTable& rows = fresh.storage();
    ColumnTable table(schema);
    table.reserve(rows.rowCount());
    std::vector<Value> values(schema.columns.size());
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        for (std::size_t column = 0; column < from.size(); ++column)
            values[column] = from[column] < 0 ? Value() : rows.value(row, std::size_t(from[column]));
        table.appendRow(values, RowStatus::Unmodified, nullptr);
    }
    fresh = Recordset(std::move(table));
}

// Finds the fresh row that a row as read is, each fresh row at most once.
class FreshRows {
public:
    enum class Found { Same, Changed, Gone };

    FreshRows(const ColumnTable& rows, int idColumn)
        : m_rows(rows), m_id(idColumn), m_claimed(rows.rowCount())
    {
    }

    Found find(const std::vector<Value>& asRead, std::size_t& row)
    {
        if (m_id >= 0 && !asRead[std::size_t(m_id)].isNull())
            return findById(asRead, row);
        // Without an id the row is the first one equal in every column.
        for (std::size_t candidate = 0; candidate < m_rows.rowCount(); ++candidate) {
            if (!m_claimed[candidate] && m_rows.rowValues(candidate) == asRead)
                return claim(candidate, row);
        }
        return Found::Gone;
    }

private:
    Found findById(const std::vector<Value>& asRead, std::size_t& row)
    {
        if (m_byId.empty()) {
            for (std::size_t candidate = 0; candidate < m_rows.rowCount(); ++candidate) {
                const Value id = m_rows.value(candidate, std::size_t(m_id));
                if (!id.isNull())
                    m_byId[id.toText()].push_back(candidate);
            }
        }
        const Value& id = asRead[std::size_t(m_id)];
        const auto sameId = m_byId.find(id.toText());
        if (sameId == m_byId.end())
            return Found::Gone;
        // Ids may repeat in a table: the row is the one still as read, if any is.
        bool another = false;
        for (const std::size_t candidate : sameId->second) {
            if (m_claimed[candidate] || m_rows.value(candidate, std::size_t(m_id)) != id)
                continue;
            if (m_rows.rowValues(candidate) == asRead)
                return claim(candidate, row);
            another = true;
        }
        return another ? Found::Changed : Found::Gone;
    }

    Found claim(std::size_t candidate, std::size_t& row)
    {
        m_claimed[candidate] = true;
        row = candidate;
        return Found::Same;
    }

    const ColumnTable& m_rows;
    int m_id;
    std::vector<bool> m_claimed;
    std::unordered_map<std::string, std::vector<std::size_t>> m_byId;
};

} // namespace

std::optional<std::vector<Value>> applyChanges(Recordset& fresh, const TableChanges& changes)
{
    if (changes.empty())
        return std::nullopt;
    if (!sameColumnNames(fresh.schema(), changes.schema))
        takeDeclarations(fresh, changes.schema);
    const int idColumn = changes.schema.indexOf("id");

    // Every row is found before anything changes, so that a conflict leaves the table as it is.
    FreshRows rows(fresh.storage(), idColumn);
    std::vector<std::pair<std::size_t, const ChangedRow*>> changedRows;
    for (const ChangedRow& change : changes.changed) {
        std::size_t row = 0;
        if (rows.find(change.original, row) != FreshRows::Found::Same)
            return change.original; // changed by another run since, or gone
        changedRows.emplace_back(row, &change);
    }
    std::vector<std::size_t> deletedRows;
    for (const std::vector<Value>& deleted : changes.deleted) {
        std::size_t row = 0;
        switch (rows.find(deleted, row)) {
        case FreshRows::Found::Same:
            deletedRows.push_back(row);
            break;
        case FreshRows::Found::Changed:
            return deleted;
        case FreshRows::Found::Gone:
            break; // gone already, as the user wanted
        }
    }

    for (const auto& [row, change] : changedRows) {
        for (std::size_t column = 0; column < change->current.size(); ++column) {
            if (change->current[column] != change->original[column])
                fresh.setValueAt(int(row), int(column), change->current[column]);
        }
    }
    // The id rule on the table as it stands now, not on the copy the rows were added to: each new
    // row's id is the one before it plus one.
    if (!changes.added.empty())
        fresh.appendNewRows(changes.added, idColumn, idColumn >= 0 ? nextId(fresh) : 0);
    std::sort(deletedRows.rbegin(), deletedRows.rend());
    for (const std::size_t row : deletedRows) {
        fresh.moveTo(int(row));
        fresh.deleteCurrent();
    }
    fresh.moveFirst();
    return std::nullopt;
}

} // namespace store
