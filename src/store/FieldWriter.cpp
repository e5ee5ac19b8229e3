/*
 * Turns a field value into attribute text by its column's type and puts it into a ChunkedOutput.
 * The value must be of the kind its column calls for; if not, it is converted and sent through
 * again before the branch for its kind writes it. The output keeps the line length, so breaks
 * between attributes and inside binary values depend on what was written before.
 */
#include "store/FieldWriter.h"

#include "store/StoreError.h"
#include "store/ValueText.h"

#include <cmath>

namespace store {

namespace {

// Gives the kind that value() writes for a column without converting. Types without a case fall to
// Integer, so a new type that holds anything else needs its own case.
Value::Kind naturalKind(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return Value::Kind::Text;
    case ColumnType::Boolean:
        return Value::Kind::Boolean;
    case ColumnType::UInt64:
        return Value::Kind::Unsigned;
    case ColumnType::Single:
    case ColumnType::Double:
        return Value::Kind::Real;
    case ColumnType::Currency:
    case ColumnType::Decimal:
        return Value::Kind::Decimal;
    case ColumnType::DateTime:
    case ColumnType::Date:
    case ColumnType::Time:
        return Value::Kind::DateTime;
    case ColumnType::Guid:
        return Value::Kind::Guid;
    case ColumnType::Binary:
        return Value::Kind::Binary;
    default:
        return Value::Kind::Integer;
    }
}

} // namespace

void FieldWriter::newLine()
{
    m_out.append("\r\n");
    m_out.startLine(2);
}

// The length is tested before the attribute is written, so a line may run past the limit. At 109
// only a space follows; at 110 a break, the tabs and then the space as well.
void FieldWriter::separator(int continuationTabs)
{
    if (m_out.lineLength() >= kLineLimit) {
        newLine();
        m_out.tabs(continuationTabs);
    }
    m_out.push(' ');
}

void FieldWriter::value(const Column& column, const Value& v, int depth)
{
    if (v.kind() != naturalKind(column.type)) {
        // Held in another kind than the column's (set without conversion): convert now so
        // that what is written reads back; Column::convert refuses what cannot be held.
        Value converted = column.convert(v);
        value(column, converted, depth);
        return;
    }
    switch (v.kind()) {
    case Value::Kind::Null:
        break;
    case Value::Kind::Text:
        m_out.escaped(v.asText());
        break;
    case Value::Kind::Boolean:
        m_out.append(v.asBoolean() ? "True" : "False");
        break;
    case Value::Kind::Integer:
        m_out.integer(v.asInteger());
        break;
    case Value::Kind::Unsigned:
        m_out.unsignedInteger(v.asUnsigned());
        break;
    case Value::Kind::Real:
        real(column, v.asReal());
        break;
    case Value::Kind::Decimal:
        // Goes out as held, whereas fieldText shortens a decimal for display.
        m_out.escaped(v.asDecimal().text);
        break;
    case Value::Kind::DateTime:
        date(column, v.asDateTime());
        break;
    case Value::Kind::Guid:
        m_out.escaped(v.asGuid().text);
        break;
    case Value::Kind::Binary:
        binary(v.asBinary(), depth);
        break;
    }
}

void FieldWriter::date(const Column& column, const DateTime& dt)
{
    if (column.type == ColumnType::Date)
        m_out.date(dt);
    else if (column.type == ColumnType::Time)
        m_out.time(dt);
    else
        m_out.dateTime(dt, 'T');
}

void FieldWriter::real(const Column& column, double d)
{
    if (!std::isfinite(d))
        throw StoreError(ErrorKind::BadValue, m_file,
                         "column '" + column.name + "' holds a number that the file cannot hold (" +
                             (std::isnan(d) ? std::string("not a number") : std::string("infinite")) + ")");
    if (column.type == ColumnType::Single) {
        float single = 0;
        if (!valuetext::toSingle(d, single))
            throw StoreError(ErrorKind::BadValue, m_file,
                             "column '" + column.name +
                                 "' holds a number too large for a single-precision column");
        // Written from the float, not from the double that carries it, so the digits are those of
        // single precision.
        m_scratch.clear();
        valuetext::appendSingle(m_scratch, single);
        m_out.append(m_scratch);
        return;
    }
    // A null end means no short form was put down: nothing is committed, and the text is built in
    // m_scratch instead.
    if (char* end = ChunkedOutput::putShortDouble(m_out.room(24), d)) {
        m_out.commit(end);
        return;
    }
    m_scratch.clear();
    valuetext::appendDouble(m_scratch, d);
    m_out.append(m_scratch);
}

// Lower-case hex, broken inside the value once the line is long (the reader skips the
// whitespace again).
void FieldWriter::binary(const Bytes& bytes, int depth)
{
    static const char hex[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        // Tested once per byte, so its two digits stay on one line. At length 108 the pair still
        // fits, making exactly 110; a continuation line, counted from 0, therefore takes 55 bytes.
        if (m_out.lineLength() + 2 > kLineLimit) {
            m_out.append("\r\n");
            m_out.tabs(depth + 1);
            m_out.startLine(0); // here neither the line end nor the tabs count
        }
        m_out.push(hex[b >> 4]);
        m_out.push(hex[b & 15]);
    }
}

} // namespace store
