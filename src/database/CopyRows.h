#pragma once

// The rows of a COPY ... TO STDOUT in PostgreSQL's binary format, as they arrive, and their
// reading into a table's columns.
//
// A read of a large table comes in parts, each over a connection of its own; a part keeps its
// data as received and where each field stands, so that the columns can then be filled apart
// from each other, each by one thread, in the order of the rows.

#include "store/ColumnTable.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database {

class CopyRows {
public:
    // Rows of `columns` fields each, of `table` (for messages).
    CopyRows(std::size_t columns, std::string table);

    // One piece as the server sends it (a row; the first one after the file header). Throws
    // StoreError(Unreadable) for data that is not such a row.
    void take(std::string_view piece);

    std::size_t rowCount() const { return m_rows; }
    // The value of a field in the server's binary form; none for null.
    std::optional<std::string_view> field(std::size_t row, std::size_t column) const
    {
        const std::size_t at = m_fields[row * m_columns + column];
        if (at == Null)
            return std::nullopt;
        return std::string_view(m_data).substr(at + 4, lengthAt(at));
    }

private:
    static constexpr std::size_t Null = std::size_t(-1);
    std::size_t lengthAt(std::size_t at) const;
    [[noreturn]] void refuse(const char* problem) const;

    std::size_t m_columns;
    std::string m_table;
    std::string m_data;
    std::vector<std::size_t> m_fields; // where each field's length stands, or Null
    std::size_t m_rows = 0;
    bool m_headerRead = false;
    bool m_ended = false;
};

// Appends the rows of every part, in the order of the parts, to `rows`, whose declarations say
// each column's type (read as DatabaseTables.h's selectExpression() asks for it). The columns
// are filled on several threads when there are many rows. Throws StoreError(BadValue) for a
// value that its column cannot hold.
void appendRows(store::ColumnTable& rows, const std::vector<CopyRows>& parts, const std::string& table);

} // namespace database
