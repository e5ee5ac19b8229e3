#pragma once

// The table writer's fast path: a row without pending changes (nearly every row of a save),
// formatted straight from the columns into the output's buffer, in the bytes the general path
// would write. What every row repeats (" name='", the whole field of each dictionary code and
// boolean) is made once per save; numbers, dates and short texts are formatted through a pointer
// into room taken for a group of fields at once. Values outside those fixed forms go the general
// way (FieldWriter.h). Not part of the store's public interface.

#include "store/ColumnTable.h"
#include "store/FieldWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

class PlainRowWriter {
public:
    // `names`: each column's attribute name in the rows, kept by reference, as `table` and
    // `fields` are; `rowElement`: "z:row" or the row type's own name.
    PlainRowWriter(const ColumnTable& table, const std::vector<std::string>& names,
                   const std::string& rowElement, FieldWriter& fields);

    // The row element of `row`, from its tab to its line end.
    void write(std::size_t row);

private:
    // How a plain row writes a column, decided once per save.
    enum class Form : std::uint8_t {
        Pieces,  // by code (Codes) or by value (Boolean): the whole field made beforehand
        Integer, // the attribute's start, then the digits
        Real,    // the same with a double
        Date,    // the same with a date, by the column's type
        Time,
        DateTime,
        Text,     // the same with the escaped text
        General,  // the attribute's start, then the value as rows with pending changes write it
        Unbounded // a name longer than a field's room: the whole field through the general path
    };
    // A run of bytes in m_pieces.
    struct Piece {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    struct PlainColumn {
        const ColumnValues* values = nullptr;
        std::size_t index = 0;
        Form form = Form::General;
        Piece start;               // " name='"
        std::vector<Piece> fields; // Pieces: " name='" + escaped value + "'" for each code, or False, True
        std::size_t room = 0;      // the most the field takes with a line break (a text up to kShortText)
        bool opensGroup = false;   // the room of its group is taken before it
        std::size_t ahead = 0;     // the room of this field and those after it in its group
    };

    Piece addPiece(std::string_view bytes);
    void plan();
    char* putPiece(char* p, Piece piece) const;
    char* writeFieldSlowly(char* p, const PlainColumn& plan, std::size_t row);
    void columnValue(const PlainColumn& plan, std::size_t row);

    const ColumnTable& m_table;
    const std::vector<std::string>& m_names;
    FieldWriter& m_fields;
    ChunkedOutput& m_out;
    std::string m_rowStart;           // "\t<z:row"
    std::vector<PlainColumn> m_plain; // how a row writes each column
    std::string m_pieces;             // what the rows copy, with kWordCopy bytes after the last
};

} // namespace store
