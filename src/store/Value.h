#pragma once

// One field value of a recordset row: no value (null) or a value of one of the kinds that
// table files declare. Values are immutable; a column converts what is assigned to it into
// its declared kind (see Column::convert).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace store {

// The days of a month (1-12) of the Gregorian calendar.
constexpr int daysInMonth(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap);
}

// A calendar date with a time of day, as table files write it (no time zone).
struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
    // How many fraction digits the file wrote (0 when none); kept so that a value
    // read with "05.123000000" is shown and written back the same way.
    std::uint8_t fractionDigits = 0;

    // Equality and order ignore fractionDigits: it is how the value was written, not the value.
    bool operator==(const DateTime& other) const;
    std::strong_ordering operator<=>(const DateTime& other) const;

    // Checks the calendar: month 1-12, a day that the month has, 00:00:00-23:59:59.
    bool isValid() const;
};

// Exact decimal numbers (currency, decimal, numeric) are kept as their decimal text so that
// no digit is lost to binary floating point.
struct Decimal {
    std::string text;
    bool operator==(const Decimal& other) const = default;
};

// A GUID in its braced upper-case form, "{01234567-89AB-CDEF-0123-456789ABCDEF}".
struct Guid {
    std::string text;
    bool operator==(const Guid& other) const = default;
};

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    enum class Kind { Null, Boolean, Integer, Unsigned, Real, Decimal, DateTime, Text, Binary, Guid };

    Value() = default;
    static Value boolean(bool b);
    static Value integer(std::int64_t i);
    static Value unsignedInteger(std::uint64_t u);
    static Value real(double d);
    static Value decimal(std::string decimalText);
    static Value dateTime(const DateTime& dt);
    static Value text(std::string utf8);
    // The same from a character range, built in place (the reader's hot path).
    static Value text(const char* utf8, std::size_t size);
    static Value binary(Bytes bytes);
    static Value guid(std::string bracedText);
    // Builds the held object of type T (bool, std::int64_t, std::uint64_t, double, Decimal,
    // DateTime, std::string, Bytes or Guid) in place from `args`, with no temporary to move
    // from: the reader builds a million values for a large table, straight into their rows
    // with emplace_back(std::in_place_type<std::string>, text, size).
    template <class T, class... Args>
    explicit Value(std::in_place_type_t<T> kind, Args&&... args) : m_data(kind, std::forward<Args>(args)...)
    {
    }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Accessors for the kind the value holds; calling the wrong one is a programming error
    // (std::bad_variant_access).
    bool asBoolean() const { return std::get<bool>(m_data); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(m_data); }
    std::uint64_t asUnsigned() const { return std::get<std::uint64_t>(m_data); }
    double asReal() const { return std::get<double>(m_data); }
    const Decimal& asDecimal() const { return std::get<store::Decimal>(m_data); }
    const DateTime& asDateTime() const { return std::get<store::DateTime>(m_data); }
    const std::string& asText() const { return std::get<std::string>(m_data); }
    const Bytes& asBinary() const { return std::get<Bytes>(m_data); }
    const Guid& asGuid() const { return std::get<store::Guid>(m_data); }

    // The value's text form, as a caller gets it by appending the value to an empty text:
    // null gives "", whole numbers their decimal digits, real numbers their shortest exact
    // form with a "." point, booleans "True"/"False", dates "yyyy-mm-dd hh:mm:ss" (with the
    // fraction digits the file had), binary lower-case hex, GUIDs braced.
    std::string toText() const;

    // Same kind and same content. Null equals null.
    bool operator==(const Value& other) const = default;

private:
    using Data = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, store::Decimal,
                              store::DateTime, std::string, Bytes, store::Guid>;
    Data m_data;
};

// Shortest decimal text that reads back as exactly this double, with a "." point and no
// exponent unless the number needs one ("3.14159", "0.25", "1e+300").
std::string shortestDecimal(double d);

// Normalises an exact decimal text to its shortest form: ".0000" gives "0", "-.50" gives "-0.5".
std::string shortestDecimal(std::string_view decimalText);

} // namespace store
