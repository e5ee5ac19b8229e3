/*
 * Builds the typed values of table fields and turns them back into text. Each factory names the
 * alternative it stores, and toText switches on that kind to choose the matching formatter.
 * Numbers that are real or decimal pass through the two shortestDecimal overloads, which drop
 * digits that carry no value. DateTime comparison and range checks stand apart from this and work
 * on the plain calendar fields.
 */
#include "store/Value.h"

#include "store/ValueText.h"

#include <charconv>
#include <tuple>

namespace store {

bool DateTime::operator==(const DateTime& other) const
{
    return std::tie(year, month, day, hour, minute, second, nanosecond) ==
           std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second,
                    other.nanosecond);
}

std::strong_ordering DateTime::operator<=>(const DateTime& other) const
{
    // Compares from the year down to the nanosecond, so the first differing field decides; the
    // order is chronological for valid values. Equality uses the same fields and therefore agrees
    // with it.
    return std::tie(year, month, day, hour, minute, second, nanosecond) <=>
           std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second,
                    other.nanosecond);
}

bool DateTime::isValid() const
{
    // The month is checked before daysInMonth is asked about it. Year 0 is accepted.
    if (year < 0 || year > 9999 || month < 1 || month > 12)
        return false;
    if (day < 1 || day > daysInMonth(year, month))
        return false;
    // A leap second, written as second 60, is refused.
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           nanosecond < 1000000000u;
}

Value Value::boolean(bool b)
{
    // Naming the type stores exactly this alternative, with no overload choice or conversion
    // between bool, integers and double.
    return Value(std::in_place_type<bool>, b);
}
Value Value::integer(std::int64_t i)
{
    return Value(std::in_place_type<std::int64_t>, i);
}
Value Value::unsignedInteger(std::uint64_t u)
{
    return Value(std::in_place_type<std::uint64_t>, u);
}
Value Value::real(double d)
{
    return Value(std::in_place_type<double>, d);
}
Value Value::decimal(std::string decimalText)
{
    // The text is stored as given, unchecked and with its zeros; toText shortens it later.
    return Value(std::in_place_type<store::Decimal>, store::Decimal{std::move(decimalText)});
}
Value Value::dateTime(const DateTime& dt)
{
    return Value(std::in_place_type<store::DateTime>, dt);
}
Value Value::text(std::string utf8)
{
    return Value(std::in_place_type<std::string>, std::move(utf8));
}
Value Value::text(const char* utf8, std::size_t size)
{
    // Takes exactly size bytes, so the text needs no terminator and may contain NUL bytes.
    return Value(std::in_place_type<std::string>, utf8, size);
}
Value Value::binary(Bytes bytes)
{
    return Value(std::in_place_type<Bytes>, std::move(bytes));
}
Value Value::guid(std::string bracedText)
{
    return Value(std::in_place_type<store::Guid>, store::Guid{std::move(bracedText)});
}

std::string Value::toText() const
{
    std::string out;
    switch (kind()) {
    case Kind::Null:
        // Null gives empty text, the same as an empty Text value, so callers that must tell them
        // apart have to test for null first.
        break;
    case Kind::Boolean:
        out = asBoolean() ? "True" : "False";
        break;
    case Kind::Integer:
        valuetext::appendInt(out, asInteger());
        break;
    case Kind::Unsigned:
        valuetext::appendUInt(out, asUnsigned());
        break;
    case Kind::Real:
        out = shortestDecimal(asReal());
        break;
    case Kind::Decimal:
        // The explicit view selects the text overload, so the decimal never passes through a
        // double and keeps all its significant digits.
        out = shortestDecimal(std::string_view(asDecimal().text));
        break;
    case Kind::DateTime:
        valuetext::appendDateTime(out, asDateTime(), ' ');
        break;
    case Kind::Text:
        out = asText();
        break;
    case Kind::Binary:
        valuetext::appendHex(out, asBinary());
        break;
    case Kind::Guid:
        out = asGuid().text;
        break;
    }
    return out;
}

std::string shortestDecimal(double d)
{
    if (d == 0)
        return "0"; // negative zero too: it reads back equal
    char buf[40];
    // Without a format or precision, to_chars writes the fewest digits that read back as the same
    // double: 0.1 gives "0.1", and very large or small values may come out with an exponent. The
    // longest such form fits easily in 40 bytes.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc())
        return {};
    return std::string(buf, ptr);
}

std::string shortestDecimal(std::string_view text)
{
    // Text that is not a plain decimal is returned unchanged instead of being rejected.
    if (!valuetext::isDecimalText(text))
        return std::string(text);
    bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text.remove_prefix(1);
    std::size_t point = text.find('.');
    std::string_view intPart = text.substr(0, point);
    std::string_view fracPart = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);

    // Only leading zeros of the whole part and trailing zeros of the fraction go: "-007.500"
    // becomes "-7.5", while "100" stays "100".
    std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string_view::npos ? std::string_view() : intPart.substr(firstNonZero);
    std::size_t lastNonZero = fracPart.find_last_not_of('0');
    fracPart =
        lastNonZero == std::string_view::npos ? std::string_view() : fracPart.substr(0, lastNonZero + 1);

    // Nothing is left of a zero such as "-0.00", so its sign is dropped too, as in the double
    // overload.
    if (intPart.empty() && fracPart.empty())
        return "0";
    std::string out;
    // The 3 covers a sign, a lone zero before the point and the point itself.
    out.reserve(intPart.size() + fracPart.size() + 3);
    if (negative)
        out.push_back('-');
    // A fraction without a whole part gets one zero back, so ".50" becomes "0.5".
    if (intPart.empty())
        out.push_back('0');
    else
        out.append(intPart);
    if (!fracPart.empty()) {
        out.push_back('.');
        out.append(fracPart);
    }
    return out;
}

} // namespace store
