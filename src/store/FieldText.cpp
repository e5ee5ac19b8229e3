#include "store/FieldText.h"

#include <charconv>
#include <string_view>
#include <system_error>

namespace store {

namespace {

// Single-precision columns hold their float exactly as a double; the shortest text that
// reads back as the same float is what the file meant ("4.325", not "4.324999809265137").
std::string singleText(double value)
{
    const auto narrow = static_cast<float>(value);
    if (static_cast<double>(narrow) != value)
        return shortestDecimal(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, narrow);
    if (result.ec != std::errc())
        return shortestDecimal(value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string fieldText(const Column& column, const Value& value)
{
    using Kind = Value::Kind;
    if (value.isNull())
        return {};
    if (value.kind() == Kind::Real && column.type == ColumnType::Single)
        return singleText(value.asReal());
    if (value.kind() == Kind::Decimal)
        return shortestDecimal(std::string_view(value.asDecimal().text));
    if (value.kind() == Kind::DateTime) {
        // toText gives "yyyy-mm-dd hh:mm:ss[.fraction]"; date-only and time-only columns
        // show their own half.
        const std::string text = value.toText();
        if (column.type == ColumnType::Date)
            return text.substr(0, 10);
        if (column.type == ColumnType::Time && text.size() > 11)
            return text.substr(11);
    }
    return value.toText();
}

} // namespace store
