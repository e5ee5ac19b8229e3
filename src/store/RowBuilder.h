#pragma once

// Builds the rows of a table from the row elements of a table file's data section: the
// values of each row from the texts of its attributes, and the row states from the block
// the row stands in (plain, changed, inserted, deleted). Both ways of reading the data
// section (the quick scanner and the XML tree) feed it, so that they give the same rows
// and the same errors. Not part of the store's public interface.

#include "store/StoreError.h"
#include "store/Table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class RowBuilder {
public:
    // `checkDecodedText`: text values may hold bytes from character references that are no
    // valid UTF-8, so each one is checked.
    RowBuilder(Table& table, const std::string& file, bool checkDecodedText);

    // The column whose attribute name is `xmlName`, or -1.
    int columnOf(std::string_view xmlName) const;
    // Values stand in column order, so the column after the last one set is almost always
    // the next; checking it first saves a look-up.
    std::size_t expectedColumn() const { return m_expected; }
    const std::string& xmlName(std::size_t column) const { return m_table.schema.columns[column].xmlName; }
    std::size_t columnCount() const { return m_table.schema.columns.size(); }

    // One row element: begin, its attributes in file order, then the end that says where
    // the row stood. `keepAssigned` remembers which columns the row named (for new rows).
    void beginRow(bool keepAssigned = false);
    void setField(std::size_t column, std::string_view text);
    // An rs:forcenull list: the columns named there are null (and count as assigned).
    void forceNull(std::string_view names);

    void endPlainRow();
    void endDeletedRow();
    void endInsertedRow();
    // A changed row (rs:update) is its original, then optionally the row of the fields
    // assigned since: endOriginal, [beginChangedRow, fields,] endUpdate.
    void endOriginal();
    void beginChangedRow();
    void endUpdate();

    // Puts the new rows after the others, where a rewrite puts its one insert block.
    void finish();

private:
    template <class Put> void convert(const Column& column, std::string_view text, Put&& put);
    [[noreturn]] void fail(ErrorKind kind, const std::string& problem) const;
    [[noreturn]] void badValue(const Column& column, std::string_view text, const char* what) const;
    std::vector<Value> takeValues();

    Table& m_table;
    const std::string& m_file;
    bool m_checkText;
    std::unordered_map<std::string_view, int> m_byName;

    // The row being built.
    std::vector<Value> m_values;  // empty at the start of a fresh row; full over an original
    std::vector<bool> m_assigned; // the columns that the row names, when that is kept
    bool m_keepAssigned = false;
    std::size_t m_expected = 0;
    std::size_t m_rowNumber = 0; // for errors: counts the row elements read so far
    // Which columns this row element has set already: m_setInRow[i] == m_rowStamp. A stamp
    // per row saves clearing the list for every row.
    std::vector<std::uint32_t> m_setInRow;
    std::uint32_t m_rowStamp = 0;

    std::vector<Value> m_original; // of the update being read
    bool m_changedRowStarted = false;
    std::vector<Row> m_inserted;
};

} // namespace store
