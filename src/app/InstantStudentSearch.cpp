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

// The text of a field, empty for a value that holds none.
std::string_view textOf(const store::Value& value)
{
    return value.kind() == store::Value::Kind::Text ? std::string_view(value.asText()) : std::string_view();
}

} // namespace

std::optional<std::int64_t> searchedAge(const QString& text)
{
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

InstantStudentSearch::InstantStudentSearch(store::Recordset& students)
    : m_students(students), m_numberColumn(students.fieldIndex("学号")),
      m_nameColumn(students.fieldIndex("名字"))
{
    const std::vector<store::Row>& rows = m_students.table().rows;
    m_names.reserve(rows.size());
    for (const store::Row& row : rows)
        m_names.add(textOf(row.values[static_cast<std::size_t>(m_nameColumn)]));
}

void InstantStudentSearch::filter(Field field, const QString& text)
{
    if (text.isEmpty()) {
        m_students.clearFilter();
        return;
    }
    const std::vector<store::Row>& rows = m_students.table().rows;
    switch (field) {
    case Field::Number: {
        const std::string typed = text.toStdString(); // as typed, not trimmed
        const auto column = static_cast<std::size_t>(m_numberColumn);
        m_students.setFilter([&rows, typed, column](std::size_t row) {
            return textOf(rows[row].values[column]).starts_with(typed);
        });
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
    if (m_nameRanks.empty()) {
        std::vector<std::string_view> names;
        names.reserve(m_students.table().rows.size());
        for (const store::Row& row : m_students.table().rows)
            names.push_back(textOf(row.values[static_cast<std::size_t>(m_nameColumn)]));
        m_nameRanks = search::chineseOrderRanks(names);
    }
    m_students.sortByRank(m_nameRanks, *order == Qt::DescendingOrder);
}

} // namespace app
