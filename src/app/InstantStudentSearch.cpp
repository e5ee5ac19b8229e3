/*
 * Filters and sorts a student recordset by handing it one verdict or one rank per row. The
 * constructor indexes all names in row order, so a position in the index, in a match vector and in
 * the ranks means the same row of the file. Number and name filters work out their verdicts before
 * setting the filter, while an age is compared by the recordset itself. The name order is computed
 * at the first sort and reused, so the rows must not change while the search lives.
 */
#include "app/InstantStudentSearch.h"

#include "search/NameCollation.h"
#include "store/Recordset.h"
#include "store/StoreError.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace app {

namespace {

// The text of a row's field straight from its column (no value made, no row copied), empty for
// a null or a value that is no text.
std::string_view textAt(const store::ColumnValues& column, std::size_t row)
{
    if (column.isNull(row))
        return {};
    switch (column.storage()) {
    case store::ColumnValues::Storage::Text:
    case store::ColumnValues::Storage::Codes:
        return column.text(row);
    case store::ColumnValues::Storage::Values: {
        // Held by reference because the returned view points into this value's text; a local copy
        // would be gone when the function returns.
        const store::Value& value = column.heldValue(row);
        return value.kind() == store::Value::Kind::Text ? std::string_view(value.asText())
                                                        : std::string_view();
    }
    default:
        return {};
    }
}

} // namespace

std::optional<std::int64_t> searchedAge(const QString& text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    // The range test keeps the cast below well defined and also refuses -2147483648. "18.0" gives
    // 18 and "1e2" gives 100, while "18.5" and "inf" give nothing.
    if (!isNumber || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

InstantStudentSearch::InstantStudentSearch(store::Recordset& students)
    : m_students(students), m_numberColumn(students.fieldIndex("学号")),
      m_nameColumn(students.fieldIndex("名字"))
{
    // Rows without a name are added as empty texts, since skipping one would shift the matches of
    // every later row.
    const store::ColumnValues& names = m_students.storage().column(static_cast<std::size_t>(m_nameColumn));
    m_names.reserve(names.size());
    for (std::size_t row = 0; row < names.size(); ++row)
        m_names.add(textAt(names, row));
}

void InstantStudentSearch::filter(Field field, const QString& text)
{
    if (text.isEmpty()) {
        m_students.clearFilter();
        return;
    }
    switch (field) {
    case Field::Number: {
        const std::string typed = text.toStdString(); // as typed, not trimmed
        const store::ColumnValues& numbers =
            m_students.storage().column(static_cast<std::size_t>(m_numberColumn));
        // One byte per row, shared by all copies of the filter. Typing "2026" keeps "2026001" but
        // not "12026001"; a row without a number has an empty text and is hidden.
        auto keeps = std::make_shared<std::vector<std::uint8_t>>(numbers.size());
        for (std::size_t row = 0; row < numbers.size(); ++row)
            (*keeps)[row] = textAt(numbers, row).starts_with(typed);
        m_students.setFilter([keeps](std::size_t row) { return row < keeps->size() && (*keeps)[row] != 0; });
        return;
    }
    case Field::Name: {
        const search::PinyinQuery query(text.toStdString());
        if (query.isEmpty()) {
            m_students.clearFilter();
            return;
        }
        // The recordset keeps the matches with its filter, whatever becomes of this search.
        auto keeps = std::make_shared<std::vector<std::uint8_t>>();
        m_names.match(query, *keeps);
        m_students.setFilter([keeps](std::size_t row) { return row < keeps->size() && (*keeps)[row] != 0; });
        return;
    }
    case Field::Age:
        if (const std::optional<std::int64_t> age = searchedAge(text)) {
            try {
                // If the column refuses the value with BadValue, control passes to the filter
                // below that hides every row; other store errors reach the caller.
                m_students.setFilter("年龄", store::Value::integer(*age));
                return;
            } catch (const store::StoreError& error) {
                if (error.kind() != store::ErrorKind::BadValue)
                    throw;
            }
        }
        // No number, or one the column cannot hold: no student has it.
        m_students.setFilter([](std::size_t) { return false; });
        return;
    }
}

void InstantStudentSearch::sortByName(std::optional<Qt::SortOrder> order)
{
    if (!order) {
        m_students.clearSort();
        return;
    }
    // Ranks cover all rows, visible or not, so they stay usable when the filter changes.
    if (m_nameRanks.empty()) {
        const store::ColumnValues& column =
            m_students.storage().column(static_cast<std::size_t>(m_nameColumn));
        // These views point into the column's storage and are needed only until the ranks are
        // made.
        std::vector<std::string_view> names;
        names.reserve(column.size());
        for (std::size_t row = 0; row < column.size(); ++row)
            names.push_back(textAt(column, row));
        m_nameRanks = search::chineseOrderRanks(names);
    }
    m_students.sortByRank(m_nameRanks, *order == Qt::DescendingOrder);
}

} // namespace app
