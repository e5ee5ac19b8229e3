#pragma once

// A recordset: one caller's in-memory copy of one table, with a current row, pending
// changes, an optional filter and an optional descending sort. Every recordset is
// independent of every other.
//
// Positions: the visible rows are the rows that pass the filter, in file order or in sort
// order. The current position is a visible row, or "at end" (past the last visible row), or
// "at beginning" (before the first). A new or reopened recordset stands on its first row.

#include "store/Table.h"
#include "store/Value.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class Recordset {
public:
    explicit Recordset(Table table);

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
    const Value& field(std::string_view columnName) const;
    const Value& field(int columnIndex) const;
    // Stores the value converted to the column's declared type (StoreError(BadValue) when it
    // cannot be held). The row becomes modified (a new row stays new).
    void setField(std::string_view columnName, const Value& value);
    void setField(int columnIndex, const Value& value);

    // Any visible row, for a grid.
    const Value& valueAt(int visibleRow, int columnIndex) const;
    void setValueAt(int visibleRow, int columnIndex, const Value& value);

    // Appends an empty row at the end (in file order) and makes it the current row.
    void addNew();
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
    void clearFilter();
    bool hasFilter() const;

    // Sort: visible rows in descending order of the column; rows with equal keys keep their
    // file order; rows without a value come last. Moves to the first visible row.
    void sortDescending(std::string_view columnName);
    void clearSort();

    // Close releases the rows; a closed recordset has no columns and no rows.
    void close();
    bool isOpen() const;

    // The table as it stands, for the writer.
    const Table& table() const;

private:
    void rebuildView();
    void sortView(); // sorts the visible rows by the sort column
    void requireCurrentRow() const;
    Row& rowOfVisible(int visibleRow);
    const Row& rowOfVisible(int visibleRow) const;
    void assign(std::size_t rowIndex, int columnIndex, const Value& value);

    Table m_table;
    bool m_open = true;
    std::vector<std::size_t> m_visible; // indexes into m_table.rows
    // Current position in m_visible: -1 before the first row, m_visible.size() after the last.
    long m_position = 0;
    // Set by deleteCurrent(): the position already names the row that followed the deleted one.
    bool m_currentDeleted = false;
    struct Filter {
        int column;
        Value value;
    };
    std::optional<Filter> m_filter;
    std::optional<int> m_sortColumn;
    // True while the visible rows are exactly what the filter gives: no row added, deleted or
    // changed since the view was built, so that a sort needs no new filter pass.
    bool m_viewMatchesRows = false;
};

} // namespace store
