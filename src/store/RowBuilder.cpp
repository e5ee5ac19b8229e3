/*
 * Turns the attribute texts of one row after another into typed values and puts the finished rows
 * into a table. A caller begins a row, sets fields or forces nulls, then picks the ending that
 * fits: plain, deleted or inserted. An update takes more steps: begin and end the original,
 * optionally begin the changed row and set its fields, then end the update. The row in hand
 * gathers in m_values, which takeValues fills up with nulls and hands over. Bad input ends in a
 * StoreError that names the file.
 */
#include "store/RowBuilder.h"

#include "store/StoreError.h"
#include "store/Utf8Check.h"
#include "store/ValueText.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace store {

namespace {

bool isListSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// The schema must be complete by now: the names and the marks per column are set up here once, so
// a column added later would have neither.
RowBuilder::RowBuilder(Table& table, const std::string& file, bool checkDecodedText)
    : m_table(table), m_file(file), m_checkText(checkDecodedText)
{
    const std::vector<Column>& columns = table.schema.columns;
    m_byName.reserve(columns.size() * 2);
    for (std::size_t i = 0; i < columns.size(); ++i)
        m_byName.emplace(columns[i].xmlName, static_cast<int>(i));
    m_setInRow.assign(columns.size(), 0);
}

// Gives -1 for a name the schema does not have, so test the result before using it as an index.
int RowBuilder::columnOf(std::string_view xmlName) const
{
    const auto found = m_byName.find(xmlName);
    return found == m_byName.end() ? -1 : found->second;
}

void RowBuilder::beginRow(bool keepAssigned)
{
    // beginChangedRow leaves this number alone, so errors in both halves of an update name the
    // same row.
    ++m_rowNumber;
    m_values.clear();
    m_values.reserve(columnCount()); // the row keeps this block: exactly one value per column
    m_keepAssigned = keepAssigned;
    if (keepAssigned)
        m_assigned.assign(columnCount(), false);
    m_expected = 0;
    // A new stamp makes the previous row's marks stale at once, so m_setInRow needs no clearing
    // per row.
    ++m_rowStamp;
}

// Fields may come in any order, but the column must be below columnCount(), as it indexes the
// vectors directly. Example: with one value held, setting column 3 first adds nulls for columns 1
// and 2, then builds the value at the end; if column 1 follows, its null is replaced in place.
void RowBuilder::setField(std::size_t column, std::string_view text)
{
    if (m_setInRow[column] == m_rowStamp)
        fail(ErrorKind::Malformed, "row " + std::to_string(m_rowNumber) + ": the attribute '" +
                                       xmlName(column) + "' stands twice in one row");
    m_setInRow[column] = m_rowStamp;
    m_expected = column + 1;
    if (m_keepAssigned)
        m_assigned[column] = true;

    const Column& declared = m_table.schema.columns[column];
    if (column > m_values.size())
        m_values.resize(column); // the columns skipped are null
    if (column == m_values.size()) {
        // The usual case: the value is built in its place at the end of the row.
        convert(declared, text, [&](auto kind, auto&&... args) {
            m_values.emplace_back(kind, std::forward<decltype(args)>(args)...);
        });
    } else {
        convert(declared, text, [&](auto kind, auto&&... args) {
            // A changed row comes here too, since its m_values starts as a full copy of the
            // original.
            m_values[column] = Value(kind, std::forward<decltype(args)>(args)...);
        });
    }
}

// Call it after the row's fields: a null written here replaces a value set before, while a later
// setField would replace the null. Names the schema lacks are skipped.
void RowBuilder::forceNull(std::string_view names)
{
    m_values.resize(columnCount());
    std::size_t pos = 0;
    while (pos < names.size()) {
        while (pos < names.size() && isListSpace(names[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < names.size() && !isListSpace(names[end]))
            ++end;
        if (end > pos) {
            const int column = columnOf(names.substr(pos, end - pos));
            if (column >= 0) {
                m_values[static_cast<std::size_t>(column)] = Value();
                // Marking the null as assigned tells it apart from a column that the row left out.
                if (m_keepAssigned)
                    m_assigned[static_cast<std::size_t>(column)] = true;
            }
        }
        pos = end;
    }
}

std::vector<Value> RowBuilder::takeValues()
{
    m_values.resize(columnCount()); // the columns that the row left out are null
    return std::move(m_values);
}

void RowBuilder::endPlainRow()
{
    m_table.rows.emplace_back(takeValues(), RowStatus::Unmodified);
}

// Only the values are kept, in deletedRows; the row does not enter m_table.rows.
void RowBuilder::endDeletedRow()
{
    m_table.deletedRows.push_back(takeValues());
}

// Needs a row begun with keepAssigned, because m_assigned is read by column. The row waits in
// m_inserted until finish().
void RowBuilder::endInsertedRow()
{
    Row row(takeValues(), RowStatus::New);
    // Remember explicit nulls (rs:forcenull) so that a rewrite keeps them.
    bool explicitNull = false;
    for (std::size_t i = 0; i < row.values.size() && !explicitNull; ++i)
        explicitNull = m_assigned[i] && row.values[i].isNull();
    if (explicitNull) {
        row.change = std::make_unique<RowChange>();
        row.change->assigned = std::move(m_assigned);
    }
    m_inserted.push_back(std::move(row));
}

void RowBuilder::endOriginal()
{
    m_original = takeValues();
    m_changedRowStarted = false;
}

void RowBuilder::beginChangedRow()
{
    // The changed row lists only what was assigned; everything else keeps the original value.
    m_values = m_original;
    m_keepAssigned = true;
    m_assigned.assign(columnCount(), false);
    m_expected = 0;
    // The original has already marked its columns; a new stamp lets the changed row set them
    // again.
    ++m_rowStamp;
    m_changedRowStarted = true;
}

void RowBuilder::endUpdate()
{
    // Without a changed row the original stands in for it: the row is still stored as Modified,
    // with no column marked as assigned.
    if (!m_changedRowStarted) {
        m_values = m_original;
        m_assigned.assign(columnCount(), false);
    }
    auto change = std::make_unique<RowChange>();
    // This gives m_original away, so the copies taken from it must come earlier.
    change->original = std::move(m_original);
    change->assigned = std::move(m_assigned);
    Row row(takeValues(), RowStatus::Modified);
    row.change = std::move(change);
    m_table.rows.push_back(std::move(row));
    m_original.clear();
    m_changedRowStarted = false;
}

// Call it after the last row. Inserted rows end up behind all the others, wherever they stood in
// the input.
void RowBuilder::finish()
{
    for (Row& row : m_inserted)
        m_table.rows.push_back(std::move(row));
    m_inserted.clear();
}

// Never returns; convert() relies on this, as a failed check there would otherwise run on into
// put.
void RowBuilder::fail(ErrorKind kind, const std::string& problem) const
{
    throw StoreError(kind, m_file, problem);
}

void RowBuilder::badValue(const Column& column, std::string_view text, const char* what) const
{
    // Long text is cut to keep the message short: 45 bytes show as the first 40 and three dots,
    // while exactly 40 show whole.
    std::string shown(text.substr(0, 40));
    if (text.size() > 40)
        shown += "...";
    fail(ErrorKind::BadValue, "row " + std::to_string(m_rowNumber) + ", column '" + column.name + "': '" +
                                  shown + "' is not " + what);
}

// Reads `text` as a value of the column's type and hands what the value is built from to
// `put` (an in-place type tag and its constructor arguments), so that the caller can build
// the value where it is kept.
template <class Put> void RowBuilder::convert(const Column& column, std::string_view s, Put&& put)
{
    switch (column.type) {
    case ColumnType::Text:
        if (m_checkText && !utf8::isValid(s))
            fail(ErrorKind::Malformed, "row " + std::to_string(m_rowNumber) + ", column '" + column.name +
                                           "': a character reference is not a valid character");
        put(std::in_place_type<std::string>, s.data(), s.size());
        return;
    case ColumnType::Boolean: {
        bool b = false;
        if (!valuetext::parseBoolean(s, b))
            badValue(column, s, "True or False");
        put(std::in_place_type<bool>, b);
        return;
    }
    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
    case ColumnType::UInt32:
    case ColumnType::Int64: {
        std::int64_t v = 0;
        std::int64_t lo = 0, hi = 0;
        // Both bounds are inclusive, and the narrower integer types share one 64-bit parse.
        valuetext::integerRange(column.type, lo, hi);
        if (!valuetext::parseInt64(s, v) || v < lo || v > hi)
            badValue(column, s, "a whole number that the column can hold");
        put(std::in_place_type<std::int64_t>, v);
        return;
    }
    // Kept apart from the signed types because its values go up to 18446744073709551615, beyond
    // the int64 limit of 9223372036854775807.
    case ColumnType::UInt64: {
        std::uint64_t v = 0;
        if (!valuetext::parseUInt64(s, v))
            badValue(column, s, "a whole number that the column can hold");
        put(std::in_place_type<std::uint64_t>, v);
        return;
    }
    case ColumnType::Single:
    case ColumnType::Double: {
        double d = 0;
        if (!valuetext::parseDouble(s, d))
            badValue(column, s, "a number");
        if (column.type == ColumnType::Single) {
            float single = 0;
            if (!valuetext::toSingle(d, single))
                badValue(column, s, "a single-precision number");
            // Widening the float back keeps its rounding, so 0.1 is stored as about 0.100000001,
            // the value a single really holds.
            d = static_cast<double>(single);
        }
        put(std::in_place_type<double>, d);
        return;
    }
    case ColumnType::Currency:
    case ColumnType::Decimal:
        if (!valuetext::isDecimalText(s))
            badValue(column, s, "a decimal number");
        // The text itself is stored, so no digit is lost to binary rounding.
        put(std::in_place_type<store::Decimal>, store::Decimal{std::string(s)});
        return;
    case ColumnType::DateTime:
    case ColumnType::Date: {
        DateTime dt;
        if (!valuetext::parseDateTime(s, dt, false))
            badValue(column, s, "a date");
        if (column.type == ColumnType::Date) // a date column holds no time of day
            dt = DateTime{dt.year, dt.month, dt.day, 0, 0, 0, 0, 0};
        put(std::in_place_type<store::DateTime>, dt);
        return;
    }
    case ColumnType::Time: {
        DateTime dt;
        if (!valuetext::parseTime(s, dt)) {
            // A full date and time is accepted as well; its date is then replaced by that of a
            // default DateTime, so that only the time of day counts.
            if (!valuetext::parseDateTime(s, dt, false))
                badValue(column, s, "a time of day");
            const DateTime dayZero;
            dt.year = dayZero.year; // a time column holds no date
            dt.month = dayZero.month;
            dt.day = dayZero.day;
        }
        put(std::in_place_type<store::DateTime>, dt);
        return;
    }
    case ColumnType::Guid: {
        std::string braced;
        if (!valuetext::parseGuid(s, braced, true))
            badValue(column, s, "a braced GUID");
        put(std::in_place_type<store::Guid>, store::Guid{std::move(braced)});
        return;
    }
    case ColumnType::Binary: {
        Bytes bytes;
        if (!valuetext::parseHex(s, bytes))
            badValue(column, s, "hexadecimal binary data");
        put(std::in_place_type<Bytes>, std::move(bytes));
        return;
    }
    }
    // Each case above returns or throws, so only a type without a case gets here.
    badValue(column, s, "readable");
}

} // namespace store
