/*
 * Converts the text of row fields to typed values and collects them in a ColumnTable. While
 * m_direct is set, a field goes straight into its column; otherwise it waits in m_values until one
 * of the end methods moves the buffered row out as a plain, deleted, inserted or modified row. A
 * buffered row runs beginRow(), its fields and forcenull lists, then its end method; an update
 * runs endOriginal(), optionally beginChangedRow() with more fields, then endUpdate(). Inserted
 * rows are held back until finish(), which must therefore come last. A value that does not fit its
 * column ends the work with a StoreError naming the file, row and column.
 */
#include "store/RowBuilder.h"

#include "store/StoreError.h"
#include "store/Utf8Check.h"
#include "store/ValueScan.h"
#include "store/ValueText.h"

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace store {

namespace {

bool isListSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of what the conversion gave.
template <class T> Value valueOf(T&& v)
{
    using Held = std::decay_t<T>;
    // The view is stored as text; any other type is named exactly through in_place_type, so a bool
    // or a 64-bit integer is held as that type and not converted to a neighbouring one.
    if constexpr (std::is_same_v<Held, std::string_view>)
        return Value::text(v.data(), v.size());
    else
        return Value(std::in_place_type<Held>, std::forward<T>(v));
}

} // namespace

RowBuilder::RowBuilder(ColumnTable& columns, const std::string& file, bool checkDecodedText)
    : m_table(columns), m_file(file), m_checkText(checkDecodedText)
{
    indexColumns();
}

// Builds the rows in a ColumnTable of the builder's own, made from the table's schema. The table
// is only written by finish(), so it must still exist then, and it keeps its old rows if reading
// throws before that.
RowBuilder::RowBuilder(Table& table, const std::string& file, bool checkDecodedText)
    : m_rows(&table), m_ownColumns(table.schema), m_table(m_ownColumns), m_file(file),
      m_checkText(checkDecodedText)
{
    indexColumns();
}

void RowBuilder::indexColumns()
{
    // Fills three lookups of equal order: name to index, index to target, index to row stamp. The
    // targets hold pointers to the column objects, so those must stay where they are while the
    // builder is in use.
    const std::vector<Column>& declared = m_table.schema.columns;
    m_byName.reserve(declared.size() * 2);
    m_targets.reserve(declared.size());
    for (std::size_t i = 0; i < declared.size(); ++i) {
        // emplace() keeps an entry that is already there, so of two columns with the same xmlName
        // the first one answers to it.
        m_byName.emplace(declared[i].xmlName, static_cast<int>(i));
        // Way::Other is the default and leads to convert(). Single, Date and Time stay there
        // because their values need rounding or trimming after parsing, and so does a whole-number
        // type for which integerRange() gives no range.
        Target target{&m_table.column(i), Way::Other, 0, 0};
        const ColumnType type = declared[i].type;
        if (type == ColumnType::Text)
            target.way = Way::Text;
        else if (type == ColumnType::Double)
            target.way = Way::Real;
        else if (type == ColumnType::DateTime)
            target.way = Way::DateTime;
        else if (isWholeNumberType(type) && valuetext::integerRange(type, target.lowest, target.highest))
            target.way = Way::WholeNumber;
        m_targets.push_back(target);
    }
    m_setInRow.assign(declared.size(), 0);
}

// Returns -1 for an undeclared name; callers must test for it before using the result as an index.
int RowBuilder::columnOf(std::string_view xmlName) const
{
    const auto found = m_byName.find(xmlName);
    return found == m_byName.end() ? -1 : found->second;
}

// m_assigned is sized and cleared only with keepAssigned, so a row that ends in endInsertedRow()
// must be begun with it: that method reads one flag per column.
void RowBuilder::beginRow(bool keepAssigned)
{
    ++m_rowNumber;
    m_direct = false;
    m_values.clear();
    // takeValues() moved the previous row's vector away together with its storage, so the space is
    // reserved again for each row.
    m_values.reserve(columnCount());
    m_keepAssigned = keepAssigned;
    if (keepAssigned)
        m_assigned.assign(columnCount(), false);
    m_expected = 0;
    m_inOrder = false;
    m_inOrderCount = 0;
    // A new stamp makes all marks of the previous row stale at once, so m_setInRow need not be
    // cleared for each row.
    ++m_rowStamp;
}

// A field that is not the next of a row read in order: it may stand twice (the columns of the
// row's in-order start have no stamp, and count as set), or follow a forcenull list that gave
// its column a value already.
void RowBuilder::setOutOfOrder(std::size_t column, std::string_view text, bool readAhead)
{
    m_inOrder = false;
    // With an in-order start of three fields, m_inOrderCount is 3: a second field for column 1 is
    // caught by the first test, a second one for column 5 by its stamp.
    if (column < m_inOrderCount || m_setInRow[column] == m_rowStamp)
        standsTwice(column);
    m_setInRow[column] = m_rowStamp;
    m_expected = column + 1;
    if (m_direct) {
        // The row being built is not yet in rowCount(). With 5 finished rows, a column of size 6
        // already has this row's value, which can only be replaced; pushing again would shift the
        // column against the others.
        if (m_targets[column].values->size() > m_table.rowCount())
            return replaceField(column, text);
        // Counts the columns that grew for this row, so a replaced field does not count again.
        ++m_pushedInRow;
        return pushFieldSlowly(column, text, readAhead);
    }
    if (m_keepAssigned)
        m_assigned[column] = true;
    setBufferedField(column, text);
}

void RowBuilder::standsTwice(std::size_t column) const
{
    fail(ErrorKind::Malformed, "row " + std::to_string(m_rowNumber) + ": the attribute '" + xmlName(column) +
                                   "' stands twice in one row");
}

void RowBuilder::badText(const Column& column) const
{
    fail(ErrorKind::Malformed, "row " + std::to_string(m_rowNumber) + ", column '" + column.name +
                                   "': a character reference is not a valid character");
}

// A field of a plain row, straight into its column: the common types without the general
// conversion, every check kept. The plain forms of numbers and dates are read inline; any other
// form goes to the general conversion, which takes it or tells what is wrong.
void RowBuilder::pushFieldSlowly(std::size_t column, std::string_view text, bool readAhead)
{
    const Target& target = m_targets[column];
    ColumnValues& values = *target.values;
    switch (target.way) {
    case Way::Text:
        if (m_checkText && !utf8::isValid(text))
            badText(m_table.schema.columns[column]);
        values.pushText(text, readAhead);
        return;
    case Way::WholeNumber: {
        long long v = 0;
        if (!scan::parsePlainInteger(text.data(), text.size(), v)) [[unlikely]] {
            std::int64_t general = 0;
            if (!valuetext::parseInt64(text, general))
                badValue(m_table.schema.columns[column], text, "a whole number that the column can hold");
            v = general;
        }
        // The range test covers both parsers: 300 reads well as a number but is refused for a
        // UInt8 column.
        if (v < target.lowest || v > target.highest) [[unlikely]]
            badValue(m_table.schema.columns[column], text, "a whole number that the column can hold");
        values.pushInteger(v);
        return;
    }
    case Way::Real: {
        double d = 0;
        if (!scan::parsePlainDecimal(text.data(), text.size(), d) && !valuetext::parseDouble(text, d))
            [[unlikely]]
            badValue(m_table.schema.columns[column], text, "a number");
        values.pushReal(d);
        return;
    }
    case Way::DateTime: {
        scan::PlainDate plain;
        if (scan::parsePlainDate(text.data(), text.size(), plain)) [[likely]] {
            values.pushPlainDate(plain.year, plain.month, plain.day, plain.hour, plain.minute, plain.second);
            return;
        }
        DateTime dt;
        if (!valuetext::parseDateTime(text, dt, false))
            badValue(m_table.schema.columns[column], text, "a date");
        values.pushDate(dt);
        return;
    }
    case Way::Other:
        break;
    }
    // Reached only for Way::Other. The types with a push method of their own are stored without
    // making a Value; the rest, such as unsigned 64-bit integers, decimals, GUIDs and binary data,
    // go through valueOf().
    convert(m_table.schema.columns[column], text, [&](auto&& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string_view>)
            values.pushText(value);
        else if constexpr (std::is_same_v<T, std::int64_t>)
            values.pushInteger(value);
        else if constexpr (std::is_same_v<T, double>)
            values.pushReal(value);
        else if constexpr (std::is_same_v<T, bool>)
            values.pushBoolean(value);
        else if constexpr (std::is_same_v<T, DateTime>)
            values.pushDate(value);
        else
            values.push(valueOf(std::forward<decltype(value)>(value)));
    });
}

// A column that has a value for this row already (a forcenull list before it) gets it replaced.
void RowBuilder::replaceField(std::size_t column, std::string_view text)
{
    ColumnValues& values = *m_targets[column].values;
    convert(m_table.schema.columns[column], text, [&](auto&& value) {
        // The index rowCount() is the row under construction. The value is set only after
        // convert() has accepted the text, so a bad text leaves the earlier value in place.
        values.set(m_table.rowCount(), valueOf(std::forward<decltype(value)>(value)));
    });
}

void RowBuilder::setBufferedField(std::size_t column, std::string_view text)
{
    // The buffer grows only as far as the highest column seen. With five columns and fields for 0
    // and 3, it goes from size 1 to 3 with nulls, then to 4, and takeValues() adds the last null.
    // In a changed row it already has full size, so the original value is overwritten.
    const Column& declared = m_table.schema.columns[column];
    if (column > m_values.size())
        m_values.resize(column); // the columns skipped are null
    if (column == m_values.size()) {
        m_values.emplace_back();
    }
    convert(declared, text,
            [&](auto&& value) { m_values[column] = valueOf(std::forward<decltype(value)>(value)); });
}

// Sets each column named in a whitespace-separated list to null, also over a value given earlier
// in the row. Names that are not declared are skipped. The columns get no stamp, so a later field
// for one of them replaces the null instead of counting as a duplicate.
void RowBuilder::forceNull(std::string_view names)
{
    m_inOrder = false;
    // A listed column may lie beyond what the buffer holds so far, so it gets its full size before
    // it is indexed.
    if (!m_direct)
        m_values.resize(columnCount());
    std::size_t pos = 0;
    while (pos < names.size()) {
        while (pos < names.size() && isListSpace(names[pos]))
            ++pos;
        std::size_t end = pos;
        while (end < names.size() && !isListSpace(names[end]))
            ++end;
        if (end > pos) {
            const int found = columnOf(names.substr(pos, end - pos));
            if (found >= 0) {
                const auto column = static_cast<std::size_t>(found);
                if (m_direct) {
                    ColumnValues& values = m_table.column(column);
                    // As in setOutOfOrder(), a column longer than rowCount() already has this
                    // row's value: it is overwritten, and only a column without one grows and is
                    // counted.
                    if (values.size() > m_table.rowCount()) {
                        values.set(m_table.rowCount(), Value());
                    } else {
                        values.pushNull();
                        ++m_pushedInRow;
                    }
                } else {
                    m_values[column] = Value();
                    if (m_keepAssigned)
                        m_assigned[column] = true;
                }
            }
        }
        pos = end;
    }
}

// Hands over one value per column and leaves m_values without usable content, so a row can be
// taken once; beginRow() or beginChangedRow() sets the buffer up again.
std::vector<Value> RowBuilder::takeValues()
{
    m_values.resize(columnCount()); // the columns that the row left out are null
    return std::move(m_values);
}

void RowBuilder::endBufferedPlainRow()
{
    m_table.appendRow(takeValues(), RowStatus::Unmodified, nullptr);
}

void RowBuilder::endDeletedRow()
{
    m_table.deletedRows.push_back(takeValues());
}

void RowBuilder::endInsertedRow()
{
    InsertedRow row{takeValues(), nullptr};
    // Remember explicit nulls (rs:forcenull) so that a rewrite keeps them.
    bool explicitNull = false;
    // A null that was assigned differs from a column that was left out, though both read as null.
    // One such null is enough to keep the flags of the whole row; without any, the row carries no
    // RowChange.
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
    // The original is kept aside for endUpdate(). Clearing the flag keeps a changed row of an
    // earlier update from being taken for this one's.
    m_original = takeValues();
    m_changedRowStarted = false;
}

void RowBuilder::beginChangedRow()
{
    // The changed row lists only what was assigned; everything else keeps the original value.
    m_direct = false;
    // A copy, because endUpdate() still needs m_original as the row's old values. m_rowNumber is
    // not advanced, so errors here name the row of the last beginRow().
    m_values = m_original;
    m_keepAssigned = true;
    m_assigned.assign(columnCount(), false);
    m_expected = 0;
    m_inOrder = false;
    m_inOrderCount = 0;
    ++m_rowStamp;
    m_changedRowStarted = true;
}

void RowBuilder::endUpdate()
{
    // An update without a changed row still becomes a modified row: its values equal the original
    // and no column is marked as assigned.
    if (!m_changedRowStarted) {
        m_values = m_original;
        m_assigned.assign(columnCount(), false);
    }
    auto change = std::make_unique<RowChange>();
    change->original = std::move(m_original);
    change->assigned = std::move(m_assigned);
    m_table.appendRow(takeValues(), RowStatus::Modified, std::move(change));
    m_original.clear();
    m_changedRowStarted = false;
}

void RowBuilder::finish()
{
    // Inserted rows land after all rows appended earlier, wherever they stood in the input, and
    // keep their own order.
    for (InsertedRow& row : m_inserted)
        m_table.appendRow(row.values, RowStatus::New, std::move(row.change));
    m_inserted.clear();
    m_table.shrink();
    // Only for a builder made from a Table: its rows and pending deletes are replaced as a whole,
    // while its schema is left alone.
    if (m_rows) {
        Table rows = m_table.toRows();
        m_rows->rows = std::move(rows.rows);
        m_rows->deletedRows = std::move(rows.deletedRows);
    }
}

// Does not return. The checks in this code rely on that and go on to use the parsed value without
// an else branch.
void RowBuilder::fail(ErrorKind kind, const std::string& problem) const
{
    throw StoreError(kind, m_file, problem);
}

void RowBuilder::badValue(const Column& column, std::string_view text, const char* what) const
{
    // Quotes at most 40 bytes of the text, so a long binary field does not flood the message; a
    // text of 45 bytes shows its first 40 and three dots.
    std::string shown(text.substr(0, 40));
    if (text.size() > 40)
        shown += "...";
    fail(ErrorKind::BadValue, "row " + std::to_string(m_rowNumber) + ", column '" + column.name + "': '" +
                                  shown + "' is not " + what);
}

// Reads `text` as a value of the column's type and hands it to `put`, in the type the value
// holds (a text as a view of `text`), so that the caller can keep it where it is kept.
template <class Put> void RowBuilder::convert(const Column& column, std::string_view s, Put&& put)
{
    switch (column.type) {
    case ColumnType::Text:
        if (m_checkText && !utf8::isValid(s))
            badText(column);
        put(s);
        return;
    case ColumnType::Boolean: {
        bool b = false;
        if (!valuetext::parseBoolean(s, b))
            badValue(column, s, "True or False");
        put(b);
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
        valuetext::integerRange(column.type, lo, hi);
        // The parser accepts the full 64-bit range, so the narrower limits of the column's type
        // are tested separately.
        if (!valuetext::parseInt64(s, v) || v < lo || v > hi)
            badValue(column, s, "a whole number that the column can hold");
        put(v);
        return;
    }
    case ColumnType::UInt64: {
        std::uint64_t v = 0;
        if (!valuetext::parseUInt64(s, v))
            badValue(column, s, "a whole number that the column can hold");
        put(v);
        return;
    }
    case ColumnType::Single:
    case ColumnType::Double: {
        double d = 0;
        if (!valuetext::parseDouble(s, d))
            badValue(column, s, "a number");
        // The value is rounded to single precision and kept as a double: 0.1 becomes about
        // 0.100000001490116, the same number that a float would hold.
        if (column.type == ColumnType::Single) {
            float single = 0;
            if (!valuetext::toSingle(d, single))
                badValue(column, s, "a single-precision number");
            d = static_cast<double>(single);
        }
        put(d);
        return;
    }
    case ColumnType::Currency:
    case ColumnType::Decimal:
        if (!valuetext::isDecimalText(s))
            badValue(column, s, "a decimal number");
        put(store::Decimal{std::string(s)});
        return;
    case ColumnType::DateTime:
    case ColumnType::Date: {
        DateTime dt;
        if (!valuetext::parseDateTime(s, dt, false))
            badValue(column, s, "a date");
        if (column.type == ColumnType::Date) // a date column holds no time of day
            dt = DateTime{dt.year, dt.month, dt.day, 0, 0, 0, 0, 0};
        put(dt);
        return;
    }
    case ColumnType::Time: {
        DateTime dt;
        // A full date with a time is accepted as well, but its date part is replaced by that of a
        // default DateTime, so equal times compare equal whatever day they came with.
        if (!valuetext::parseTime(s, dt)) {
            if (!valuetext::parseDateTime(s, dt, false))
                badValue(column, s, "a time of day");
            const DateTime dayZero;
            dt.year = dayZero.year; // a time column holds no date
            dt.month = dayZero.month;
            dt.day = dayZero.day;
        }
        put(dt);
        return;
    }
    case ColumnType::Guid: {
        std::string braced;
        if (!valuetext::parseGuid(s, braced, true))
            badValue(column, s, "a braced GUID");
        put(store::Guid{std::move(braced)});
        return;
    }
    case ColumnType::Binary: {
        Bytes bytes;
        if (!valuetext::parseHex(s, bytes))
            badValue(column, s, "hexadecimal binary data");
        put(std::move(bytes));
        return;
    }
    }
    // Every case above returns, so this is reached only for a column type that has no case, and
    // such a field is refused.
    badValue(column, s, "readable");
}

} // namespace store
