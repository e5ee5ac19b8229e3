#include "store/Recordset.h"

#include "store/StoreError.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace store {

namespace {

// Kinds that compare with each other; values of different groups order by group.
enum class KindGroup { Null, Boolean, Number, DateTime, Text, Binary, Guid };

KindGroup groupOf(Value::Kind kind)
{
    switch (kind) {
    case Value::Kind::Null:
        return KindGroup::Null;
    case Value::Kind::Boolean:
        return KindGroup::Boolean;
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
    case Value::Kind::Real:
    case Value::Kind::Decimal:
        return KindGroup::Number;
    case Value::Kind::DateTime:
        return KindGroup::DateTime;
    case Value::Kind::Text:
        return KindGroup::Text;
    case Value::Kind::Binary:
        return KindGroup::Binary;
    case Value::Kind::Guid:
        return KindGroup::Guid;
    }
    return KindGroup::Null;
}

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares two exact decimal texts by value ("1.50" equals "1.5", "-2" is below "-1.9").
int compareDecimalText(std::string_view aText, std::string_view bText)
{
    const std::string a = shortestDecimal(aText);
    const std::string b = shortestDecimal(bText);
    const bool aNegative = !a.empty() && a.front() == '-';
    const bool bNegative = !b.empty() && b.front() == '-';
    if (aNegative != bNegative)
        return aNegative ? -1 : 1;
    std::string_view aDigits(a), bDigits(b);
    if (aNegative) {
        aDigits.remove_prefix(1);
        bDigits.remove_prefix(1);
    }
    const std::size_t aPoint = std::min(aDigits.find('.'), aDigits.size());
    const std::size_t bPoint = std::min(bDigits.find('.'), bDigits.size());
    int magnitude = threeWay(aPoint, bPoint); // more whole digits is larger (no leading zeros)
    if (magnitude == 0)
        magnitude = threeWay(aDigits.substr(0, aPoint), bDigits.substr(0, bPoint));
    if (magnitude == 0) {
        // Fractions without trailing zeros compare digit by digit as text.
        const std::string_view aFraction =
            aPoint < aDigits.size() ? aDigits.substr(aPoint + 1) : std::string_view();
        const std::string_view bFraction =
            bPoint < bDigits.size() ? bDigits.substr(bPoint + 1) : std::string_view();
        magnitude = threeWay(aFraction, bFraction);
    }
    return aNegative ? -magnitude : magnitude;
}

double toDouble(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Integer:
        return static_cast<double>(v.asInteger());
    case Value::Kind::Unsigned:
        return static_cast<double>(v.asUnsigned());
    case Value::Kind::Real:
        return v.asReal();
    case Value::Kind::Decimal: {
        const std::string& text = v.asDecimal().text;
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        return d;
    }
    default:
        return 0;
    }
}

std::string wholeNumberText(const Value& v)
{
    return v.kind() == Value::Kind::Integer ? std::to_string(v.asInteger()) : std::to_string(v.asUnsigned());
}

int compareNumbers(const Value& a, const Value& b)
{
    using K = Value::Kind;
    const K ka = a.kind();
    const K kb = b.kind();
    if (ka == K::Integer && kb == K::Integer)
        return threeWay(a.asInteger(), b.asInteger());
    if (ka == K::Unsigned && kb == K::Unsigned)
        return threeWay(a.asUnsigned(), b.asUnsigned());
    if ((ka == K::Integer && kb == K::Unsigned) || (ka == K::Unsigned && kb == K::Integer)) {
        const std::int64_t i = ka == K::Integer ? a.asInteger() : b.asInteger();
        const std::uint64_t u = ka == K::Unsigned ? a.asUnsigned() : b.asUnsigned();
        const int integerVsUnsigned = i < 0 ? -1 : threeWay(static_cast<std::uint64_t>(i), u);
        return ka == K::Integer ? integerVsUnsigned : -integerVsUnsigned;
    }
    if (ka != K::Real && kb != K::Real) {
        // Decimal with decimal or with a whole number: exact.
        const std::string aText = ka == K::Decimal ? a.asDecimal().text : wholeNumberText(a);
        const std::string bText = kb == K::Decimal ? b.asDecimal().text : wholeNumberText(b);
        return compareDecimalText(aText, bText);
    }
    return threeWay(toDouble(a), toDouble(b));
}

// Orders two values by what they hold: numbers numerically, text by code points (UTF-8 bytes
// compare in code point order), dates chronologically.
int compareValues(const Value& a, const Value& b)
{
    const KindGroup ga = groupOf(a.kind());
    const KindGroup gb = groupOf(b.kind());
    if (ga != gb)
        return threeWay(static_cast<int>(ga), static_cast<int>(gb));
    switch (ga) {
    case KindGroup::Null:
        return 0;
    case KindGroup::Boolean:
        return threeWay(a.asBoolean(), b.asBoolean());
    case KindGroup::Number:
        return compareNumbers(a, b);
    case KindGroup::DateTime:
        return threeWay(a.asDateTime(), b.asDateTime());
    case KindGroup::Text: {
        const int order = a.asText().compare(b.asText());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    case KindGroup::Binary:
        return threeWay(a.asBinary(), b.asBinary());
    case KindGroup::Guid:
        return threeWay(a.asGuid().text, b.asGuid().text);
    }
    return 0;
}

[[noreturn]] void throwUnknownColumn(std::string_view name)
{
    throw StoreError(ErrorKind::UnknownColumn, std::string(), "no column named '" + std::string(name) + "'");
}

} // namespace

Recordset::Recordset(const Table& table) : m_table(ColumnTable::fromRows(table))
{
    rebuildView();
}

Recordset::Recordset(ColumnTable table) : m_table(std::move(table))
{
    rebuildView();
}

// A copy has no row form of its own until it is asked for one.
Recordset::Recordset(const Recordset& other)
    : m_table(other.m_table), m_open(other.m_open), m_visible(other.m_visible), m_position(other.m_position),
      m_currentDeleted(other.m_currentDeleted), m_filter(other.m_filter), m_keeps(other.m_keeps),
      m_sortColumn(other.m_sortColumn), m_rankSort(other.m_rankSort),
      m_viewMatchesRows(other.m_viewMatchesRows)
{
}

Recordset& Recordset::operator=(const Recordset& other)
{
    if (this != &other) {
        Recordset copy(other);
        *this = std::move(copy);
    }
    return *this;
}

int Recordset::fieldCount() const
{
    return static_cast<int>(m_table.schema.columns.size());
}

const Column& Recordset::column(int index) const
{
    if (index < 0 || index >= fieldCount())
        throwUnknownColumn("#" + std::to_string(index));
    return m_table.schema.columns[static_cast<std::size_t>(index)];
}

const std::vector<Column>& Recordset::columns() const
{
    return m_table.schema.columns;
}

int Recordset::fieldIndex(std::string_view columnName) const
{
    const int index = m_table.schema.indexOf(columnName);
    if (index < 0)
        throwUnknownColumn(columnName);
    return index;
}

bool Recordset::atEnd() const
{
    return m_visible.empty() || m_position >= static_cast<long>(m_visible.size());
}

bool Recordset::atBeginning() const
{
    return m_visible.empty() || m_position < 0;
}

void Recordset::moveFirst()
{
    moveTo(0);
}

void Recordset::moveNext()
{
    if (m_currentDeleted) {
        // The position already names the row that followed the deleted one.
        m_currentDeleted = false;
        return;
    }
    if (!atEnd())
        ++m_position;
}

void Recordset::movePrevious()
{
    m_currentDeleted = false;
    if (m_position >= 0)
        --m_position;
    if (m_visible.empty())
        m_position = -1;
}

void Recordset::moveLast()
{
    if (m_visible.empty())
        moveTo(-1);
    else
        moveTo(recordCount() - 1);
}

int Recordset::recordCount() const
{
    return static_cast<int>(m_visible.size());
}

int Recordset::currentIndex() const
{
    if (m_currentDeleted || atEnd() || atBeginning())
        return -1;
    return static_cast<int>(m_position);
}

void Recordset::moveTo(int visibleRow)
{
    m_currentDeleted = false;
    if (visibleRow < 0 || visibleRow >= recordCount())
        m_position = static_cast<long>(m_visible.size());
    else
        m_position = visibleRow;
}

Value Recordset::field(std::string_view columnName) const
{
    return field(fieldIndex(columnName));
}

Value Recordset::field(int columnIndex) const
{
    requireCurrentRow();
    column(columnIndex); // range check
    return m_table.value(m_visible[static_cast<std::size_t>(m_position)],
                         static_cast<std::size_t>(columnIndex));
}

void Recordset::setField(std::string_view columnName, const Value& value)
{
    setField(fieldIndex(columnName), value);
}

void Recordset::setField(int columnIndex, const Value& value)
{
    requireCurrentRow();
    assign(m_visible[static_cast<std::size_t>(m_position)], columnIndex, value);
}

Value Recordset::valueAt(int visibleRow, int columnIndex) const
{
    column(columnIndex);
    return m_table.value(rowOfVisible(visibleRow), static_cast<std::size_t>(columnIndex));
}

bool Recordset::realAt(int visibleRow, int columnIndex, double& out) const
{
    column(columnIndex); // range check
    const ColumnValues& values = m_table.column(static_cast<std::size_t>(columnIndex));
    const std::size_t row = rowOfVisible(visibleRow);
    if (values.storage() != ColumnValues::Storage::Real || values.isNull(row))
        return false;
    out = values.real(row);
    return true;
}

void Recordset::setValueAt(int visibleRow, int columnIndex, const Value& value)
{
    assign(rowOfVisible(visibleRow), columnIndex, value);
}

void Recordset::addNew()
{
    if (!m_open)
        throw StoreError(ErrorKind::NoCurrentRow, std::string(), "the recordset is closed");
    m_table.appendRow(RowStatus::New);
    if (m_rows)
        m_rows->rows.emplace_back(std::vector<Value>(m_table.schema.columns.size()), RowStatus::New);
    m_viewMatchesRows = false;
    // The new row is visible and current whatever the filter or sort says, until they are set again.
    m_visible.push_back(m_table.rowCount() - 1);
    m_position = static_cast<long>(m_visible.size()) - 1;
    m_currentDeleted = false;
}

void Recordset::appendNewRows(const std::vector<std::vector<Value>>& rows, int idColumn, std::int64_t firstId)
{
    if (!m_open)
        throw StoreError(ErrorKind::NoCurrentRow, std::string(), "the recordset is closed");
    if (rows.empty())
        return;
    const std::vector<Column>& declared = columns();
    const std::size_t columnCount = declared.size();
    std::vector<std::int64_t> maxLengths;
    for (const Column& column : declared)
        maxLengths.push_back(column.declaredMaxLength());
    m_table.reserve(m_table.rowCount() + rows.size());
    m_viewMatchesRows = false;
    // Per column, the value to store: the row's own where the column holds it as it is (a text
    // in a text column, checked for its length only), else its converted form.
    std::vector<const Value*> stored(columnCount);
    std::vector<Value> converted(columnCount);
    const Value none;
    std::int64_t id = firstId;
    for (const std::vector<Value>& row : rows) {
        // Every value of the row is checked before the row goes in, so that none is half added.
        for (std::size_t c = 0; c < columnCount; ++c) {
            const Value* value = c < row.size() ? &row[c] : &none;
            if (int(c) == idColumn) {
                converted[c] = declared[c].convertForAssignment(Value::integer(id++), maxLengths[c]);
                value = &converted[c];
            } else if (value->isNull()) {
                value = &none;
            } else if (declared[c].type == ColumnType::Text && value->kind() == Value::Kind::Text) {
                declared[c].checkAssignedLength(*value, maxLengths[c]);
            } else {
                converted[c] = declared[c].convertForAssignment(*value, maxLengths[c]);
                value = &converted[c];
            }
            stored[c] = value;
        }
        for (std::size_t c = 0; c < columnCount; ++c)
            m_table.column(c).push(*stored[c]);
        m_table.endFullRow();
        const std::size_t added = m_table.rowCount() - 1;
        m_table.setPending(added, RowStatus::New, nullptr);
        if (m_rows) {
            std::vector<Value> values;
            for (const Value* value : stored)
                values.push_back(*value);
            m_rows->rows.emplace_back(std::move(values), RowStatus::New);
        }
        m_visible.push_back(added);
    }
    m_position = static_cast<long>(m_visible.size()) - 1;
    m_currentDeleted = false;
}

void Recordset::update()
{
    // Assignments are stored at once; there is no edit buffer to flush.
}

void Recordset::deleteCurrent()
{
    requireCurrentRow();
    const std::size_t position = static_cast<std::size_t>(m_position);
    const std::size_t rowIndex = m_visible[position];
    std::vector<bool> doomed(m_table.rowCount(), false);
    doomed[rowIndex] = true;
    removeRows(doomed);
    m_viewMatchesRows = false;
    m_visible.removeTableRow(position, rowIndex);
    m_currentDeleted = true;
}

std::size_t Recordset::deleteVisibleWhere(int columnIndex, const std::function<bool(const Value&)>& matches)
{
    column(columnIndex);
    m_viewMatchesRows = false;
    const std::size_t rows = m_table.rowCount();
    std::vector<bool> doomed(rows, false);
    std::size_t count = 0;
    for (std::size_t k = 0; k < m_visible.size(); ++k) {
        const std::size_t rowIndex = m_visible[k];
        if (!matches(m_table.value(rowIndex, static_cast<std::size_t>(columnIndex))))
            continue;
        doomed[rowIndex] = true;
        ++count;
    }
    if (count > 0) {
        // Old row index -> new row index, for the rows that stay.
        std::vector<std::size_t> newIndex(rows);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            newIndex[i] = kept;
            if (!doomed[i])
                ++kept;
        }
        removeRows(doomed);
        if (m_visible.allRows()) {
            m_visible.setAll(kept); // every row that stays, still in order
        } else {
            std::vector<std::size_t>& visible = m_visible.list();
            std::erase_if(visible, [&doomed](std::size_t index) { return doomed[index]; });
            for (std::size_t& index : visible)
                index = newIndex[index];
        }
    }
    m_position = static_cast<long>(m_visible.size());
    m_currentDeleted = false;
    return count;
}

// A new row simply disappears; any other becomes a pending delete with its original values.
void Recordset::removeRows(const std::vector<bool>& doomed)
{
    const std::size_t deletedBefore = m_table.deletedRows.size();
    for (std::size_t row = 0; row < doomed.size(); ++row) {
        if (!doomed[row] || m_table.status(row) == RowStatus::New)
            continue;
        const RowChange* change = m_table.change(row);
        m_table.deletedRows.push_back(change ? change->original : m_table.rowValues(row));
    }
    m_table.removeRows(doomed);
    if (!m_rows)
        return;
    m_rows->deletedRows.insert(m_rows->deletedRows.end(),
                               m_table.deletedRows.begin() + static_cast<std::ptrdiff_t>(deletedBefore),
                               m_table.deletedRows.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows->rows.size(); ++i) {
        if (!doomed[i]) {
            if (kept != i)
                m_rows->rows[kept] = std::move(m_rows->rows[i]);
            ++kept;
        }
    }
    m_rows->rows.erase(m_rows->rows.begin() + static_cast<std::ptrdiff_t>(kept), m_rows->rows.end());
}

void Recordset::updateBatch()
{
    m_table.commit();
    if (!m_rows)
        return;
    for (Row& row : m_rows->rows) {
        row.status = RowStatus::Unmodified;
        row.change.reset();
    }
    m_rows->deletedRows.clear();
}

void Recordset::setFilter(std::string_view columnName, const Value& value)
{
    const int index = fieldIndex(columnName);
    Value converted = m_table.schema.columns[static_cast<std::size_t>(index)].convert(value);
    m_filter = Filter{index, std::move(converted)};
    m_keeps = nullptr;
    rebuildView();
}

void Recordset::setFilter(std::function<bool(std::size_t row)> keeps)
{
    m_filter.reset();
    m_keeps = std::move(keeps);
    rebuildView();
}

void Recordset::clearFilter()
{
    m_filter.reset();
    m_keeps = nullptr;
    rebuildView();
}

bool Recordset::hasFilter() const
{
    return m_filter.has_value() || m_keeps != nullptr;
}

void Recordset::sortDescending(std::string_view columnName)
{
    m_sortColumn = fieldIndex(columnName);
    m_rankSort.reset();
    resortView();
}

void Recordset::sortByRank(std::vector<std::uint32_t> ranks, bool descending)
{
    m_sortColumn.reset();
    m_rankSort = RankSort{std::move(ranks), descending};
    resortView();
}

void Recordset::resortView()
{
    if (!m_viewMatchesRows) {
        rebuildView();
        return;
    }
    // The visible rows are still what the filter gave (nothing changed since): sorting them
    // is enough, without filtering every row again.
    sortView();
    m_position = 0;
    m_currentDeleted = false;
}

void Recordset::clearSort()
{
    m_sortColumn.reset();
    m_rankSort.reset();
    rebuildView();
}

void Recordset::close()
{
    m_table = ColumnTable();
    m_rows.reset();
    m_visible.clear();
    m_filter.reset();
    m_keeps = nullptr;
    m_sortColumn.reset();
    m_rankSort.reset();
    m_position = 0;
    m_currentDeleted = false;
    m_viewMatchesRows = false;
    m_open = false;
}

bool Recordset::isOpen() const
{
    return m_open;
}

const Schema& Recordset::schema() const
{
    return m_table.schema;
}

const ColumnTable& Recordset::storage() const
{
    return m_table;
}

const Table& Recordset::table() const
{
    if (!m_rows)
        m_rows = std::make_unique<Table>(m_table.toRows());
    return *m_rows;
}

void Recordset::rebuildView()
{
    const std::size_t count = m_table.rowCount();
    m_visible.clear(m_filter || m_keeps ? count : 0);
    if (m_filter && m_filter->value.kind() == Value::Kind::Text) {
        // The common filter, a text column against a text: equal bytes, with no value made per
        // row; in a column of few texts, equal codes.
        const ColumnValues& column = m_table.column(static_cast<std::size_t>(m_filter->column));
        const std::string& wanted = m_filter->value.asText();
        if (column.storage() == ColumnValues::Storage::Codes) {
            const int code = column.dictionary().find(wanted);
            for (std::size_t i = 0; code >= 0 && i < count; ++i)
                if (column.code(i) == code && !column.isNull(i))
                    m_visible.push_back(i);
        } else if (column.storage() == ColumnValues::Storage::Text) {
            for (std::size_t i = 0; i < count; ++i)
                if (!column.isNull(i) && column.text(i) == wanted)
                    m_visible.push_back(i);
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const Value field = column.value(i);
                if (field.kind() == Value::Kind::Text && field.asText() == wanted)
                    m_visible.push_back(i);
            }
        }
    } else if (m_keeps) {
        for (std::size_t i = 0; i < count; ++i)
            if (m_keeps(i))
                m_visible.push_back(i);
    } else if (m_filter) {
        const ColumnValues& column = m_table.column(static_cast<std::size_t>(m_filter->column));
        for (std::size_t i = 0; i < count; ++i) {
            // A null filter value matches nothing, and a null field never matches.
            if (m_filter->value.isNull() || column.isNull(i))
                continue;
            if (compareValues(column.value(i), m_filter->value) == 0)
                m_visible.push_back(i);
        }
    } else {
        m_visible.setAll(count);
    }
    if (m_sortColumn || m_rankSort)
        sortView();
    m_position = 0;
    m_currentDeleted = false;
    m_viewMatchesRows = true;
}

namespace {

constexpr std::uint64_t SignBit = std::uint64_t(1) << 63;

// Unsigned forms of numbers that order as the numbers do.
std::uint64_t orderKey(double d)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d == 0 ? 0.0 : d); // -0 equals +0
    return (bits & SignBit) ? ~bits : bits | SignBit;
}

std::uint64_t orderKey(std::int64_t i)
{
    return static_cast<std::uint64_t>(i) ^ SignBit;
}

// Sorts rows[0, n) by keys[0, n), highest key first; rows with equal keys keep the order they
// came in. A least significant digit radix sort, one byte at a time, passing over the bytes that
// all keys share (scores differ in few): linear in the number of rows, and it compares nothing.
// Keys that differ in no more than 32 neighbouring bits (scores of a few hundred values, ids of
// one range) go packed with their row into one word, so that each pass moves half the bytes.
// `keys` is used up.
void sortRowsDescending(std::vector<std::uint64_t>& keys, std::size_t* rows)
{
    const std::size_t count = keys.size();
    if (count < 2)
        return;
    std::uint64_t differing = 0;
    const std::uint64_t first = ~keys.front();
    for (std::uint64_t& key : keys) {
        key = ~key; // ascending complements are descending keys
        differing |= key ^ first;
    }
    if (differing == 0)
        return; // one key: the rows stay in the order they came in
    const int low = std::countr_zero(differing);
    const int high = 63 - std::countl_zero(differing);
    const bool packed = high - low < 32 && count <= std::numeric_limits<std::uint32_t>::max();

    if (packed) {
        std::array<std::array<std::size_t, 256>, 4> histograms{};
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint64_t bits = (keys[k] >> low) & 0xFFFFFFFFu;
            keys[k] = (bits << 32) | std::uint64_t(rows[k]);
            for (int digit = 0; digit < 4; ++digit)
                ++histograms[digit][(bits >> (8 * digit)) & 0xFF];
        }
        std::vector<std::uint64_t> buffer(count);
        for (int digit = 0; digit < 4; ++digit) {
            std::array<std::size_t, 256>& starts = histograms[digit];
            const int shift = 32 + 8 * digit;
            if (starts[(keys.front() >> shift) & 0xFF] == count)
                continue; // every key has this byte
            std::size_t offset = 0;
            for (std::size_t& start : starts)
                offset += std::exchange(start, offset);
            for (const std::uint64_t word : keys)
                buffer[starts[(word >> shift) & 0xFF]++] = word;
            keys.swap(buffer);
        }
        for (std::size_t k = 0; k < count; ++k)
            rows[k] = static_cast<std::size_t>(keys[k] & 0xFFFFFFFFu);
        return;
    }

    using KeyedRows = std::vector<std::pair<std::uint64_t, std::size_t>>;
    KeyedRows keyed(count);
    std::array<std::array<std::size_t, 256>, 8> histograms{};
    for (std::size_t k = 0; k < count; ++k) {
        keyed[k] = {keys[k], rows[k]};
        for (int digit = 0; digit < 8; ++digit)
            ++histograms[digit][(keys[k] >> (8 * digit)) & 0xFF];
    }
    KeyedRows buffer(count);
    for (int digit = 0; digit < 8; ++digit) {
        std::array<std::size_t, 256>& starts = histograms[digit];
        if (starts[(keyed.front().first >> (8 * digit)) & 0xFF] == count)
            continue; // every key has this byte
        std::size_t offset = 0;
        for (std::size_t& start : starts)
            offset += std::exchange(start, offset);
        for (const auto& pair : keyed)
            buffer[starts[(pair.first >> (8 * digit)) & 0xFF]++] = pair;
        keyed.swap(buffer);
    }
    for (std::size_t k = 0; k < count; ++k)
        rows[k] = keyed[k].second;
}

} // namespace

void Recordset::sortView()
{
    // In file order first (a view sorted before may be sorted again), so that equal keys end
    // up in file order.
    std::vector<std::size_t>& visible = m_visible.list();
    if (!std::is_sorted(visible.begin(), visible.end()))
        std::sort(visible.begin(), visible.end());
    if (m_rankSort) {
        sortViewByRank();
        return;
    }

    const ColumnValues& column = m_table.column(static_cast<std::size_t>(*m_sortColumn));
    // One pass over the rows: those without a value set apart (they go last, in file order),
    // the others kept at the front in file order, with the keys of a column of one kind of
    // number (floats for scores, whole numbers for ids) taken on the way.
    std::vector<std::size_t> withoutValue;
    std::vector<std::uint64_t> keys;
    const auto storage = column.storage();
    bool onlyOneKindOfNumber = storage == ColumnValues::Storage::Real ||
                               storage == ColumnValues::Storage::Integer32 ||
                               storage == ColumnValues::Storage::Integer64;
    if (onlyOneKindOfNumber)
        keys.reserve(visible.size());
    std::size_t valued = 0;
    for (std::size_t k = 0; k < visible.size(); ++k) {
        const std::size_t row = visible[k];
        if (column.isNull(row)) {
            withoutValue.push_back(row);
            continue;
        }
        visible[valued++] = row;
        if (!onlyOneKindOfNumber)
            continue;
        if (storage == ColumnValues::Storage::Real) {
            const double d = column.real(row);
            if (std::isnan(d))
                onlyOneKindOfNumber = false; // a NaN orders by the general comparison
            else
                keys.push_back(orderKey(d));
        } else {
            keys.push_back(orderKey(column.integer(row)));
        }
    }

    if (onlyOneKindOfNumber) {
        sortRowsDescending(keys, visible.data());
    } else {
        // Any other mix of values: the general comparison, one value apart from its row.
        std::vector<std::pair<Value, std::size_t>> values;
        values.reserve(valued);
        for (std::size_t k = 0; k < valued; ++k)
            values.emplace_back(column.value(visible[k]), visible[k]);
        std::stable_sort(values.begin(), values.end(),
                         [](const auto& a, const auto& b) { return compareValues(a.first, b.first) > 0; });
        for (std::size_t k = 0; k < valued; ++k)
            visible[k] = values[k].second;
    }
    std::copy(withoutValue.begin(), withoutValue.end(),
              visible.begin() + static_cast<std::ptrdiff_t>(valued));
}

void Recordset::sortViewByRank()
{
    // Keys that order highest first in the wanted order, 0 for rows the ranks do not reach.
    const std::vector<std::uint32_t>& ranks = m_rankSort->ranks;
    const bool descending = m_rankSort->descending;
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t>& visible = m_visible.list();
    keys.reserve(visible.size());
    for (const std::size_t row : visible) {
        std::uint64_t key = 0;
        if (row < ranks.size())
            key = descending ? std::uint64_t(ranks[row]) + 1 : (std::uint64_t(1) << 32) - ranks[row];
        keys.push_back(key);
    }
    sortRowsDescending(keys, visible.data());
}

void Recordset::requireCurrentRow() const
{
    if (!m_open)
        throw StoreError(ErrorKind::NoCurrentRow, std::string(), "the recordset is closed");
    if (m_currentDeleted)
        throw StoreError(ErrorKind::NoCurrentRow, std::string(), "the current row was deleted");
    if (atEnd() || atBeginning())
        throw StoreError(ErrorKind::NoCurrentRow, std::string(), "no current row");
}

std::size_t Recordset::rowOfVisible(int visibleRow) const
{
    if (visibleRow < 0 || visibleRow >= recordCount())
        throw StoreError(ErrorKind::NoCurrentRow, std::string(),
                         "row " + std::to_string(visibleRow) + " is not a visible row");
    return m_visible[static_cast<std::size_t>(visibleRow)];
}

void Recordset::assign(std::size_t rowIndex, int columnIndex, const Value& value)
{
    // Convert before touching the row, so that a refused value leaves the recordset as it was.
    Value converted = column(columnIndex).convertForAssignment(value);
    m_viewMatchesRows = false; // a changed value may no longer pass the filter
    const std::size_t col = static_cast<std::size_t>(columnIndex);
    const std::size_t columnCount = m_table.columnCount();
    PendingRow* pending = m_table.pending(rowIndex);
    if (!pending || pending->status == RowStatus::Unmodified) {
        // The first change of a row since the open or the last commit: its original values go
        // to the overlay.
        auto change = std::make_unique<RowChange>();
        change->original = m_table.rowValues(rowIndex);
        change->assigned.assign(columnCount, false);
        m_table.setPending(rowIndex, RowStatus::Modified, std::move(change));
        pending = m_table.pending(rowIndex);
    }
    if (pending->status == RowStatus::New && !pending->change && converted.isNull()) {
        // A null assigned to a new row is written back as an explicit null, as the platform does.
        pending->change = std::make_unique<RowChange>();
        pending->change->assigned.assign(columnCount, false);
    }
    if (pending->change && col < pending->change->assigned.size())
        pending->change->assigned[col] = true;
    m_table.column(col).set(rowIndex, converted);
    mirrorRow(rowIndex);
}

void Recordset::mirrorRow(std::size_t row) const
{
    if (m_rows)
        m_rows->rows[row] = m_table.row(row);
}

} // namespace store
