#pragma once

// Builds the rows of a table from the row elements of a table file's data section: the
// values of each row from the texts of its attributes, and the row states from the block
// the row stands in (plain, changed, inserted, deleted). Both ways of reading the data
// section (the quick scanner and the XML tree) feed it, so that they give the same rows
// and the same errors. The values go straight into the table's columns (ColumnTable.h): a
// plain row's texts become numbers, dates and texts in their arrays, with no value object on
// the way. Not part of the store's public interface.

#include "store/ColumnTable.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/ValueScan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace store {

class RowBuilder {
public:
    // Into the columns of `columns`, whose schema is read. `checkDecodedText`: text values may
    // hold bytes from character references that are no valid UTF-8, so each one is checked.
    RowBuilder(ColumnTable& columns, const std::string& file, bool checkDecodedText);
    // Into the rows of `table` (whose schema is read), which finish() gives them to.
    RowBuilder(Table& table, const std::string& file, bool checkDecodedText);

    // The column whose attribute name is `xmlName`, or -1.
    int columnOf(std::string_view xmlName) const;
    // Values stand in column order, so the column after the last one set is almost always
    // the next; checking it first saves a look-up.
    std::size_t expectedColumn() const { return m_expected; }
    const std::string& xmlName(std::size_t column) const { return m_table.schema.columns[column].xmlName; }
    std::size_t columnCount() const { return m_table.schema.columns.size(); }
    // How many row elements were read so far.
    std::size_t rowsRead() const { return m_rowNumber; }
    // Room for about this many rows, so that the columns of a large table do not move as it is read.
    void expectRows(std::size_t rows) { m_table.reserve(rows); }

    // One row element: begin, its attributes in file order, then the end that says where
    // the row stood. `keepAssigned` remembers which columns the row named (for new rows). A
    // plain row (no pending change, endPlainRow) begins with beginPlainRow.
    void beginPlainRow()
    {
        // A row begun again without its end is read again (the scanner read on in the middle of
        // it): the values it pushed are there, and its fields take the way that replaces them.
        const bool again = m_direct && m_inOrderCount + m_pushedInRow > 0;
        ++m_rowNumber;
        m_direct = true;
        m_inOrder = !again;
        m_inOrderCount = 0;
        m_keepAssigned = false;
        m_expected = 0;
        m_pushedInRow = 0;
        ++m_rowStamp;
    }
    void beginRow(bool keepAssigned = false);
    void setField(std::size_t column, std::string_view text) { set(column, text, false); }
    // The same for a text of which 64 bytes from text.data() on may be read (the scanner's window
    // holds them): short texts are then looked up and copied in whole blocks.
    [[gnu::always_inline]] void setFieldReadAhead(std::size_t column, std::string_view text)
    {
        set(column, text, true);
    }
    // An rs:forcenull list: the columns named there are null (and count as assigned).
    void forceNull(std::string_view names);

    void endPlainRow()
    {
        if (!m_direct)
            return endBufferedPlainRow();
        if (m_inOrderCount + m_pushedInRow == m_targets.size())
            m_table.endFullRow();
        else
            m_table.endPushedRow();
        m_direct = false;
        m_inOrder = false;
        m_inOrderCount = 0;
        m_pushedInRow = 0;
    }
    void endDeletedRow();
    void endInsertedRow();
    // A changed row (rs:update) is its original, then optionally the row of the fields
    // assigned since: endOriginal, [beginChangedRow, fields,] endUpdate.
    void endOriginal();
    void beginChangedRow();
    void endUpdate();

    // Puts the new rows after the others, where a rewrite puts its one insert block (and hands
    // the rows to the table given to the constructor, if one was).
    void finish();

private:
    // The next column of a plain row whose fields came in order so far straight into its column:
    // it cannot stand twice, nor have a value for this row already, so that neither is looked
    // at. Any other field takes the way that looks.
    [[gnu::always_inline]] void set(std::size_t column, std::string_view text, bool readAhead)
    {
        if (m_inOrder && column == m_inOrderCount) [[likely]] {
            ++m_inOrderCount;
            m_expected = column + 1;
            return pushField(column, text, readAhead);
        }
        setOutOfOrder(column, text, readAhead);
    }
    void setOutOfOrder(std::size_t column, std::string_view text, bool readAhead);
    void endBufferedPlainRow();
    template <class Put> void convert(const Column& column, std::string_view text, Put&& put);
    [[noreturn, gnu::cold]] void fail(ErrorKind kind, const std::string& problem) const;
    [[noreturn, gnu::cold]] void badValue(const Column& column, std::string_view text,
                                          const char* what) const;
    std::vector<Value> takeValues();
    void indexColumns();
    // A field of a plain row, straight into its column: the plain forms of the common types
    // here, inline in the scanner's loop; any other form, and every fault, by pushFieldSlowly,
    // which reads the text again.
    [[gnu::always_inline]] void pushField(std::size_t column, std::string_view text, bool readAhead)
    {
        const Target& target = m_targets[column];
        ColumnValues& values = *target.values;
        switch (target.way) {
        case Way::Text:
            if (m_checkText)
                break;
            values.pushText(text, readAhead);
            return;
        case Way::WholeNumber: {
            long long v = 0;
            if (!scan::parsePlainInteger(text.data(), text.size(), v) || v < target.lowest ||
                v > target.highest)
                break;
            values.pushInteger(v);
            return;
        }
        case Way::Real: {
            double d = 0;
            if (!scan::parsePlainDecimal(text.data(), text.size(), d))
                break;
            values.pushReal(d);
            return;
        }
        case Way::DateTime: {
            scan::PlainDate plain;
            if (!scan::parsePlainDate(text.data(), text.size(), plain))
                break;
            values.pushPlainDate(plain.year, plain.month, plain.day, plain.hour, plain.minute, plain.second);
            return;
        }
        case Way::Other:
            break;
        }
        pushFieldSlowly(column, text, readAhead);
    }
    void pushFieldSlowly(std::size_t column, std::string_view text, bool readAhead);
    void replaceField(std::size_t column, std::string_view text);
    void setBufferedField(std::size_t column, std::string_view text);
    [[noreturn, gnu::cold]] void standsTwice(std::size_t column) const;
    [[noreturn, gnu::cold]] void badText(const Column& column) const;

    // How a plain row's field goes into its column: the common types by a short way.
    enum class Way : std::uint8_t { Text, WholeNumber, Real, DateTime, Other };
    struct Target {
        ColumnValues* values;
        Way way;
        std::int64_t lowest, highest; // the range of a whole-number column
    };
    std::vector<Target> m_targets;

    Table* m_rows = nullptr;  // where finish() puts the rows, if anywhere
    ColumnTable m_ownColumns; // the columns built for m_rows
    ColumnTable& m_table;
    const std::string& m_file;
    bool m_checkText;
    std::unordered_map<std::string_view, int> m_byName;

    // The row being built. A plain row goes straight into the columns; the rows of the blocks of
    // pending changes are gathered here first.
    bool m_direct = false;
    std::vector<Value> m_values;  // empty at the start of a fresh row; full over an original
    std::vector<bool> m_assigned; // the columns that the row names, when that is kept
    bool m_keepAssigned = false;
    std::size_t m_expected = 0;
    std::size_t m_rowNumber = 0; // for errors: counts the row elements read so far
    // Which columns this row element has set already: m_setInRow[i] == m_rowStamp. A stamp
    // per row saves clearing the list for every row.
    std::vector<std::uint32_t> m_setInRow;
    std::uint32_t m_rowStamp = 0;
    std::size_t m_pushedInRow = 0; // columns of a plain row that have their value pushed, out of order
    // A plain row's fields came in column order from the first on, with nothing else: the
    // columns before m_inOrderCount have their value, and no stamp in m_setInRow.
    bool m_inOrder = false;
    std::size_t m_inOrderCount = 0;

    std::vector<Value> m_original; // of the update being read
    bool m_changedRowStarted = false;
    struct InsertedRow {
        std::vector<Value> values;
        std::unique_ptr<RowChange> change;
    };
    std::vector<InsertedRow> m_inserted;
};

} // namespace store
