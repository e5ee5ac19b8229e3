#pragma once

// The table writer's general way of writing a field value: any value a column holds, converted
// to the column's own kind first when it is held in another, in the form the recordset platform
// writes it, through the writer's output (ChunkedOutput.h). Also the line rule of start tags,
// which the document writer and the plain-row writer (PlainRowWriter.h) share. Not part of the
// store's public interface.

#include "store/ChunkedOutput.h"
#include "store/Table.h"
#include "store/Value.h"

#include <cstddef>
#include <string>

namespace store {

// The platform breaks a start tag before the next attribute once the line, counted with the
// line end before it, reaches this many bytes; long binary values are broken the same way.
inline constexpr std::size_t kLineLimit = 110;

class FieldWriter {
public:
    // `file` names the file in the errors of values that the format cannot hold.
    FieldWriter(ChunkedOutput& out, const std::string& file) : m_out(out), m_file(file) {}

    ChunkedOutput& out() { return m_out; }

    // A line end; the next line's length counts it.
    void newLine();
    // The separator before an attribute: a space, or a line break and `continuationTabs` tabs
    // once the line is long.
    void separator(int continuationTabs);

    // A value of `column` in a row element written at `depth` (long binary values continue one
    // tab deeper). Throws StoreError(BadValue) for a value that the format cannot hold.
    void value(const Column& column, const Value& v, int depth);
    // A number as the column's type writes it; a NaN, an infinity or a single too large is
    // refused with StoreError(BadValue).
    void real(const Column& column, double d);
    // A date, a time or both, by the column's type.
    void date(const Column& column, const DateTime& dt);

private:
    void binary(const Bytes& bytes, int depth);

    ChunkedOutput& m_out;
    const std::string& m_file;
    std::string m_scratch; // a number's text on its way to the output
};

} // namespace store
