#pragma once

// A recordset: one caller's in-memory copy of one table, with a current row, pending
// changes, an optional filter and an optional sort. Every recordset is
// independent of every other. The table is kept as columns (ColumnTable.h); fields are handed
// out as values, never as references into the storage.
//
// Positions: the visible rows are the rows that pass the filter, in file order or in sort
// order. The current position is a visible row, or "at end" (past the last visible row), or
// "at beginning" (before the first). A new or reopened recordset stands on its first row.

#include "store/ColumnTable.h"
#include "store/Table.h"
#include "store/Value.h"
#include "store/VisibleRows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Recordset {
public:
    explicit Recordset(const Table& table);
    explicit Recordset(ColumnTable table);
    Recordset(const Recordset& other);
    Recordset& operator=(const Recordset& other);
    Recordset(Recordset&&) noexcept = default;
    Recordset& operator=(Recordset&&) noexcept = default;

    // Columns in declared order.
    int fieldCount() const;
    const Column& column(int index) const;
    const std::vector<Column>& columns() const;
    // Index of a column by its name; throws StoreError(UnknownColumn) when not declared.
    int fieldIndex(std::string_view columnName) const;

    // Position.
    bool atEnd() const;       // past the last visible row; true at once without visible rows
    bool atBeginning() const; // before the first visible row; true at once without visible rows
    void moveFirst();
    void moveNext(); // from "at end" it stays at end
    void movePrevious();
    void moveLast();
    int recordCount() const;     // visible rows
    int currentIndex() const;    // the current visible row, or -1 at end, at beginning or after a delete
    void moveTo(int visibleRow); // -1 or recordCount() means at end

    // Fields of the current row. Throws StoreError(NoCurrentRow) at end or beginning,
    // StoreError(UnknownColumn) for an undeclared name.
    Value field(std::string_view columnName) const;
    Value field(int columnIndex) const;
    // Stores the value converted to the column's declared type (StoreError(BadValue) when it
    // cannot be held). The row becomes modified (a new row stays new).
    void setField(std::string_view columnName, const Value& value);
    void setField(int columnIndex, const Value& value);

    // Any visible row, for a grid.
    Value valueAt(int visibleRow, int columnIndex) const;
    // The same field when it holds a real number, straight from its column, with no value made:
    // for passes over many rows. False (and `out` untouched) for a null or any other kind.
    bool realAt(int visibleRow, int columnIndex, double& out) const;
    void setValueAt(int visibleRow, int columnIndex, const Value& value);

    // Appends an empty row at the end (in file order) and makes it the current row.
    void addNew();
    // Appends new rows at the end, as addNew() followed by an assignment of each value that is
    // not null would, in one pass: the values (one per column) converted as setField converts
    // them, each row new, the last one current. StoreError(BadValue) for a value the column
    // cannot hold: the rows before its row stay appended. With `idColumn`, the rows take the ids
    // firstId, firstId + 1, ... there, whatever they hold in it.
    void appendNewRows(const std::vector<std::vector<Value>>& rows, int idColumn = -1,
                       std::int64_t firstId = 0);
    // Ends the edit of the current row. Values are stored as they are assigned, so this only
    // marks the end of an edit; kept for the callers that follow that pattern.
    void update();
    // Removes the current row. The position stays where the row was, so moveNext() goes on
    // to the row that followed it; until then there is no current row. A new row simply
    // disappears; any other row becomes a pending delete with its original values.
    void deleteCurrent();
    // Deletes, as deleteCurrent() would, every visible row whose field in the column
    // satisfies `matches`, in one pass, and leaves the position at end. Returns how many rows
    // went. Walking and deleting row by row costs a move of all later rows per delete.
    std::size_t deleteVisibleWhere(int columnIndex, const std::function<bool(const Value&)>& matches);
    // Turns every pending change into plain rows and forgets pending deletes.
    void updateBatch();

    // Filter: only rows whose column equals the value stay visible. The value is converted
    // to the column's declared type first (StoreError(BadValue) when it cannot be); a null
    // field never matches. Setting a filter moves to the first visible row.
    void setFilter(std::string_view columnName, const Value& value);
    // Filter by a rule of the caller's: only the rows for which `keeps` is true stay visible.
    // It is asked about each row by the row's index in table().rows (file order), so that the
    // caller can keep what it knows of each row beside the table. Replaces a column filter, as
    // a column filter replaces it; moves to the first visible row.
    void setFilter(std::function<bool(std::size_t row)> keeps);
    void clearFilter();
    bool hasFilter() const;

    // Sort: visible rows in descending order of the column; rows with equal keys keep their
    // file order; rows without a value come last. Moves to the first visible row.
    void sortDescending(std::string_view columnName);
    // Sort by an order of the caller's: visible rows by ascending (or descending) ranks[row],
    // a row named by its index in table().rows; equal ranks keep their file order, and rows
    // the ranks do not reach (added since) come last. Replaces a column sort, as a column sort
    // replaces it. Moves to the first visible row.
    void sortByRank(std::vector<std::uint32_t> ranks, bool descending);
    void clearSort();

    // Close releases the rows; a closed recordset has no columns and no rows.
    void close();
    bool isOpen() const;

    // The declarations, as read.
    const Schema& schema() const;
    // The table as it stands, as columns: what the writer writes.
    const ColumnTable& storage() const;
    // The table as it stands, as rows. Made at the first call and kept up to date with every
    // change from then on (so that a reference to it stays good as long as the recordset), at
    // the cost of a second copy of the table: callers that can go through the fields should.
    const Table& table() const;

private:
    void rebuildView();
    void sortView(); // sorts the visible rows by the sort column or the ranks
    void sortViewByRank();
    void resortView(); // after the sort changed
    void requireCurrentRow() const;
    std::size_t rowOfVisible(int visibleRow) const; // the row in file order
    void assign(std::size_t rowIndex, int columnIndex, const Value& value);
    void removeRows(const std::vector<bool>& doomed); // and the pending deletes they make
    void mirrorRow(std::size_t row) const;            // the row form follows a changed row

    ColumnTable m_table;
    mutable std::unique_ptr<Table> m_rows; // the row form, once asked for
    bool m_open = true;
    VisibleRows m_visible; // rows in file order
    // Current position in m_visible: -1 before the first row, m_visible.size() after the last.
    long m_position = 0;
    // Set by deleteCurrent(): the position already names the row that followed the deleted one.
    bool m_currentDeleted = false;
    struct Filter {
        int column;
        Value value;
    };
    std::optional<Filter> m_filter;
    std::function<bool(std::size_t)> m_keeps; // the caller's filter, when set
    std::optional<int> m_sortColumn;
    struct RankSort {
        std::vector<std::uint32_t> ranks;
        bool descending;
    };
    std::optional<RankSort> m_rankSort;
    // True while the visible rows are exactly what the filter gives: no row added, deleted or
    // changed since the view was built, so that a sort needs no new filter pass.
    bool m_viewMatchesRows = false;
};

} // namespace store
