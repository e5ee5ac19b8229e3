// Column::convert: what an assignment to a field stores, converted to the column's declared
// type the way the recordset platform converts it (text parsed, numbers range-checked, real
// numbers rounded half to even into whole-number columns).

#include "store/StoreError.h"
#include "store/Table.h"
#include "store/ValueText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace store {

namespace {

const char* typeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return "text";
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Int8:
        return "i1";
    case ColumnType::UInt8:
        return "ui1";
    case ColumnType::Int16:
        return "i2";
    case ColumnType::UInt16:
        return "ui2";
    case ColumnType::Int32:
        return "int";
    case ColumnType::UInt32:
        return "ui4";
    case ColumnType::Int64:
        return "i8";
    case ColumnType::UInt64:
        return "ui8";
    case ColumnType::Single:
        return "r4";
    case ColumnType::Double:
        return "float";
    case ColumnType::Currency:
        return "currency";
    case ColumnType::Decimal:
        return "number";
    case ColumnType::DateTime:
        return "dateTime";
    case ColumnType::Date:
        return "date";
    case ColumnType::Time:
        return "time";
    case ColumnType::Guid:
        return "uuid";
    case ColumnType::Binary:
        return "bin.hex";
    }
    // Reached only when the value matches no enumerator, so refuse can still build its message.
    return "?";
}

// Ends every failed conversion in Column::convert by throwing. Because it is marked noreturn, the
// branches there can call it as a bare statement and then go on as if the value were good.
[[noreturn]] void refuse(const Column& column, const Value& value)
{
    // The value is cut to its first 40 bytes plus "...", so a huge text cannot swell the error
    // message.
    std::string shown = value.toText();
    if (shown.size() > 40)
        shown = shown.substr(0, 40) + "...";
    throw StoreError(ErrorKind::BadValue, std::string(),
                     "column '" + column.name + "' (" + typeName(column.type) + ") cannot hold the value '" +
                         shown + "'");
}

// Strips spaces and tabs only; line breaks stay. The result is a view into the caller's
// characters, so it must not outlive the text it was made from. A text of nothing but blanks gives
// an empty view.
std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// An exact decimal text for a real number: fixed notation, at most `maxFraction` digits.
std::string fixedText(double d, int maxFraction)
{
    // Large enough for the 28 fraction digits the callers ask for: the largest double has 309
    // digits before the point, so sign, digits, point and fraction need 339 characters.
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, maxFraction);
    if (ec != std::errc())
        return {};
    return std::string(buf, ptr);
}

// Whole-number value of an assignment, before the column's range check. False when the value
// is no number.
bool wholeNumber(const Value& value, bool& isUnsigned, std::int64_t& signedOut, std::uint64_t& unsignedOut)
{
    // The caller reads signedOut while this flag stays false and unsignedOut once it is true. It
    // turns true only for values above the signed 64-bit maximum, so a value that fits both types
    // always arrives as signed.
    isUnsigned = false;
    switch (value.kind()) {
    case Value::Kind::Integer:
        signedOut = value.asInteger();
        return true;
    case Value::Kind::Unsigned:
        if (value.asUnsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            signedOut = static_cast<std::int64_t>(value.asUnsigned());
        } else {
            isUnsigned = true;
            unsignedOut = value.asUnsigned();
        }
        return true;
    case Value::Kind::Boolean:
        signedOut = value.asBoolean() ? -1 : 0; // the platform's True is -1
        return true;
    case Value::Kind::Real: {
        double d = value.asReal();
        // Infinity and NaN have no whole-number value, and casting them to an integer would be
        // undefined.
        if (!std::isfinite(d))
            return false;
        // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        double r = std::nearbyint(d); // half to even in the default rounding mode
        // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is exclusive because
        // 2^63 itself does not fit, and the signed maximum, 2^63 - 1, cannot be written as a
        // double.
        if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) {
            signedOut = static_cast<std::int64_t>(r);
            return true;
        }
        // Values from 2^63 up to just below 2^64 fit only the unsigned type. The r >= 0 test keeps
        // out negatives below -2^63, which failed the test above too.
        if (r >= 0 && r < 18446744073709551616.0) {
            isUnsigned = true;
            unsignedOut = static_cast<std::uint64_t>(r);
            return true;
        }
        return false;
    }
    case Value::Kind::Decimal:
    case Value::Kind::Text: {
        std::string_view s =
            trimSpaces(value.kind() == Value::Kind::Text ? std::string_view(value.asText())
                                                         : std::string_view(value.asDecimal().text));
        // Integer parsing comes first so that long digit strings keep every digit; a double is
        // exact only up to 2^53.
        if (valuetext::parseInt64(s, signedOut))
            return true;
        if (valuetext::parseUInt64(s, unsignedOut)) {
            isUnsigned = true;
            return true;
        }
        // A decimal with a fraction is rounded as text, again without passing through a double,
        // and the rounded text is then tried as signed and as unsigned.
        if (valuetext::isDecimalText(s)) {
            std::string rounded = valuetext::roundDecimal(s, 0);
            if (valuetext::parseInt64(rounded, signedOut))
                return true;
            if (valuetext::parseUInt64(rounded, unsignedOut)) {
                isUnsigned = true;
                return true;
            }
            return false;
        }
        // Last resort for number texts in another notation. The recursive call passes a Real, so
        // it takes the rounding branch above and goes no deeper.
        double d = 0;
        if (valuetext::parseDouble(s, d))
            return wholeNumber(Value::real(d), isUnsigned, signedOut, unsignedOut);
        return false;
    }
    default:
        return false;
    }
}

// Counterpart of wholeNumber for columns that need a double. Integers beyond 2^53 may lose their
// last digits here. The out parameter may be written even when the result is false, so callers
// must test the result first.
bool realNumber(const Value& value, double& out)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        out = static_cast<double>(value.asInteger());
        return true;
    case Value::Kind::Unsigned:
        out = static_cast<double>(value.asUnsigned());
        return true;
    case Value::Kind::Boolean:
        out = value.asBoolean() ? -1.0 : 0.0;
        return true;
    case Value::Kind::Real:
        out = value.asReal();
        return std::isfinite(out);
    case Value::Kind::Decimal:
        return valuetext::parseDouble(value.asDecimal().text, out);
    case Value::Kind::Text:
        return valuetext::parseDouble(trimSpaces(value.asText()), out);
    default:
        return false;
    }
}

// The exact decimal text of a numeric assignment, or "" when the value is no number.
std::string decimalText(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
    case Value::Kind::Unsigned:
        return value.toText();
    case Value::Kind::Boolean:
        return value.asBoolean() ? "-1" : "0";
    case Value::Kind::Real:
        // The empty string is the refusal signal that the Currency and Decimal branches of convert
        // test for, so infinity and NaN end up refused.
        return std::isfinite(value.asReal()) ? fixedText(value.asReal(), 28) : std::string();
    case Value::Kind::Decimal:
    case Value::Kind::Text: {
        std::string_view s =
            trimSpaces(value.kind() == Value::Kind::Text ? std::string_view(value.asText())
                                                         : std::string_view(value.asDecimal().text));
        // Plain decimal text is taken over digit for digit. Through a double, "0.1" would come
        // back as 0.1000000000000000055511151231.
        if (valuetext::isDecimalText(s))
            return std::string(s);
        double d = 0;
        if (valuetext::parseDouble(s, d))
            return fixedText(d, 28);
        return {};
    }
    default:
        return {};
    }
}

// Counts the characters before the point, without the minus sign: "-123.45" gives 4 - 1 = 3, and
// ".0000" gives 0. A leading zero counts as a digit, so "0.5" gives 1.
std::size_t integerDigits(const std::string& text)
{
    std::size_t start = (!text.empty() && text.front() == '-') ? 1 : 0;
    std::size_t point = text.find('.');
    return (point == std::string::npos ? text.size() : point) - start;
}

// Whether a decimal text of the form [-]digits.dddd is within the currency range.
bool withinCurrency(const std::string& text)
{
    // The range is that of a signed 64-bit count of ten-thousandths, so the negative side reaches
    // one step further than the positive: -922337203685477.5808 fits, 922337203685477.5808 does
    // not.
    bool negative = !text.empty() && text.front() == '-';
    std::string magnitude = negative ? text.substr(1) : text;
    const std::string limit = negative ? "922337203685477.5808" : "922337203685477.5807";
    std::size_t intDigits = magnitude.find('.');
    if (intDigits == std::string::npos)
        intDigits = magnitude.size();
    // A text comparison is only right between numbers of equal length, so the count of integer
    // digits decides first. This relies on the text having no extra leading zeros.
    if (intDigits != 15)
        return intDigits < 15;
    return magnitude <= limit; // same layout: 15 digits, point, 4 digits
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before. The leap
    // day then falls at the very end of a year and does not shift the months.
    y -= m <= 2;
    // Rounds down for negative years too: year -1 gives (-1 - 399) / 400 = -1, where plain
    // division would give 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. The 153/5 slope reproduces the 31 and 30 day months:
    // April 1 gives (153 * 1 + 2) / 5 = 31. Adding -3 to an unsigned month wraps around and still
    // yields the right small number.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Exact inverse of daysFromCivil. Day 0 becomes 719468, which is era 4 and day 135080 of it; that
// is year 369 of the era and day 306 of the March-based year, so month index 10 and day 1:
// 1970-01-01.
void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// A number as the platform's date: whole days since 1899-12-30, the fraction as the time of
// day (its magnitude, also before the day zero).
bool dateFromNumber(double d, DateTime& out)
{
    // The upper bound is exclusive so that every time of day on 9999-12-31 is still accepted.
    if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) // 0100-01-01 .. 9999-12-31
        return false;
    // Truncating toward zero keeps the day and the time apart for negative numbers: -1.25 is day
    // -1 and 0.25 of a day, hence 1899-12-29 06:00:00.
    double whole = std::trunc(d);
    double seconds = std::round(std::fabs(d - whole) * 86400.0);
    // Rounding to whole seconds can fill up the day: 1.999999 gives 86399.9 seconds, rounded to
    // 86400, which becomes midnight of day 2, 1900-01-01. Without the carry the hour would be 24.
    if (seconds >= 86400.0) {
        seconds -= 86400.0;
        whole += d < 0 ? -1 : 1;
    }
    DateTime dt;
    civilFromDays(daysFromCivil(1899, 12, 30) + static_cast<std::int64_t>(whole), dt.year, dt.month, dt.day);
    auto secs = static_cast<int>(seconds);
    dt.hour = secs / 3600;
    dt.minute = secs / 60 % 60;
    dt.second = secs % 60;
    // The carry can move the date past the range tested at the top, as 2958465.999999 does, so the
    // finished date is checked again. The out parameter is written only on success.
    if (!dt.isValid())
        return false;
    out = dt;
    return true;
}

bool dateTimeOf(const Value& value, ColumnType type, DateTime& out)
{
    switch (value.kind()) {
    case Value::Kind::DateTime:
        out = value.asDateTime();
        return true;
    case Value::Kind::Text: {
        std::string_view s = trimSpaces(value.asText());
        if (valuetext::parseDateTime(s, out, true))
            return true;
        // A time without a date is accepted for Time columns only; a DateTime or Date column
        // refuses it.
        return type == ColumnType::Time && valuetext::parseTime(s, out);
    }
    // Numbers count days from 1899-12-30, so 2 is 1900-01-01. Only signed integers and reals are
    // read this way; unsigned, boolean and decimal values fall to the refusal.
    case Value::Kind::Integer:
        return dateFromNumber(static_cast<double>(value.asInteger()), out);
    case Value::Kind::Real:
        return dateFromNumber(value.asReal(), out);
    default:
        return false;
    }
}

} // namespace

// Branches on the column's type, not on the value's kind. Each path returns a value in the kind
// that column stores or leaves through refuse, so a caller never gets a half-converted value.
Value Column::convert(const Value& value) const
{
    // Null passes for every column type, so the helpers below never have to deal with it.
    if (value.isNull())
        return value;

    switch (type) {
    case ColumnType::Text:
        if (value.kind() == Value::Kind::Text)
            return value;
        return Value::text(value.toText());

    case ColumnType::Boolean: {
        if (value.kind() == Value::Kind::Boolean)
            return value;
        // Text is tried as a boolean word first and then as a number, where any nonzero number is
        // true.
        if (value.kind() == Value::Kind::Text) {
            bool b = false;
            if (valuetext::parseBoolean(trimSpaces(value.asText()), b))
                return Value::boolean(b);
            double d = 0;
            if (valuetext::parseDouble(trimSpaces(value.asText()), d))
                return Value::boolean(d != 0);
            refuse(*this, value);
        }
        double d = 0;
        if (value.kind() == Value::Kind::Unsigned)
            return Value::boolean(value.asUnsigned() != 0);
        if (realNumber(value, d))
            return Value::boolean(d != 0);
        refuse(*this, value);
    }

    case ColumnType::Int8:
    case ColumnType::UInt8:
    case ColumnType::Int16:
    case ColumnType::UInt16:
    case ColumnType::Int32:
    case ColumnType::UInt32:
    case ColumnType::Int64: {
        bool isUnsigned = false;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        std::int64_t lo = 0, hi = 0;
        valuetext::integerRange(type, lo, hi);
        // wholeNumber must run first, since the other tests read what it fills in. A set
        // isUnsigned means the value is above the signed 64-bit maximum and so beyond all of these
        // column types.
        if (!wholeNumber(value, isUnsigned, i, u) || isUnsigned || i < lo || i > hi)
            refuse(*this, value);
        return Value::integer(i);
    }

    case ColumnType::UInt64: {
        bool isUnsigned = false;
        std::int64_t i = 0;
        std::uint64_t u = 0;
        // Only negative values are out of range here. A boolean True arrives as -1 and is
        // therefore refused.
        if (!wholeNumber(value, isUnsigned, i, u) || (!isUnsigned && i < 0))
            refuse(*this, value);
        return Value::unsignedInteger(isUnsigned ? u : static_cast<std::uint64_t>(i));
    }

    case ColumnType::Single:
    case ColumnType::Double: {
        double d = 0;
        // The finite test is repeated because realNumber hands on the result of parsing a text or
        // decimal without checking it.
        if (!realNumber(value, d) || !std::isfinite(d))
            refuse(*this, value);
        if (type == ColumnType::Single) {
            float single = 0;
            if (!valuetext::toSingle(d, single))
                refuse(*this, value);
            // Widened back after narrowing, so the stored double is exactly what a single can
            // hold: 0.1 becomes 0.10000000149011612.
            d = static_cast<double>(single);
        }
        return Value::real(d);
    }

    case ColumnType::Currency: {
        std::string text = decimalText(value);
        if (text.empty())
            refuse(*this, value);
        // Rounding precedes the range check, so the value that would be stored is the one tested:
        // 922337203685477.58079 becomes 922337203685477.5808 and is refused.
        std::string rounded = valuetext::roundDecimal(text, 4);
        if (!withinCurrency(rounded))
            refuse(*this, value);
        return Value::decimal(shortestDecimal(std::string_view(rounded)));
    }

    case ColumnType::Decimal: {
        std::string text = decimalText(value);
        if (text.empty())
            refuse(*this, value);
        if (dbType == "numeric") {
            // Numeric columns keep every declared decimal and drop the leading zero: ".0000".
            std::string rounded = valuetext::roundDecimal(text, scale);
            if (scale > 0) {
                // Skips the minus sign, so that "-0.50" becomes "-.50". Only a lone zero directly
                // before the point is dropped; "10.50" starts with "10" and stays as it is.
                std::size_t zeroAt = rounded.front() == '-' ? 1 : 0;
                if (rounded.compare(zeroAt, 2, "0.") == 0)
                    rounded.erase(zeroAt, 1);
            }
            // The limit of 38 applies to the digits before the point alone; fraction digits are
            // not counted.
            if (integerDigits(rounded) > 38)
                refuse(*this, value);
            return Value::decimal(std::move(rounded));
        }
        std::string shortest = shortestDecimal(std::string_view(text));
        if (integerDigits(shortest) > 38)
            refuse(*this, value);
        return Value::decimal(std::move(shortest));
    }

    case ColumnType::DateTime:
    case ColumnType::Date:
    case ColumnType::Time: {
        DateTime dt;
        if (!dateTimeOf(value, type, dt))
            refuse(*this, value);
        // The unused half of the value is reset to fixed contents, so two assignments that differ
        // only in the part the column does not keep store the same value.
        if (type == ColumnType::Date) {
            dt.hour = dt.minute = dt.second = 0;
            dt.nanosecond = 0;
            dt.fractionDigits = 0;
        } else if (type == ColumnType::Time) {
            // The date comes from a default-constructed DateTime, whatever day the assigned value
            // carried.
            DateTime dayZero;
            dt.year = dayZero.year;
            dt.month = dayZero.month;
            dt.day = dayZero.day;
        }
        return Value::dateTime(dt);
    }

    case ColumnType::Guid: {
        if (value.kind() == Value::Kind::Guid)
            return value;
        std::string braced;
        // Only text can become a GUID. The text is parsed even if it already looks right, and what
        // is stored is the form parseGuid writes, not the caller's spelling.
        if (value.kind() != Value::Kind::Text ||
            !valuetext::parseGuid(trimSpaces(value.asText()), braced, false))
            refuse(*this, value);
        return Value::guid(std::move(braced));
    }

    case ColumnType::Binary: {
        if (value.kind() == Value::Kind::Binary)
            return value;
        Bytes bytes;
        if (value.kind() != Value::Kind::Text || !valuetext::parseHex(value.asText(), bytes))
            refuse(*this, value);
        return Value::binary(std::move(bytes));
    }
    }
    // Reached only for a type outside the cases above; it keeps the function from running off its
    // end without a value.
    refuse(*this, value);
}

} // namespace store

namespace store {

// Returns 0 for "no limit", which checkAssignedLength takes as nothing to check. Columns that are
// not text have no limit, whatever their attributes say.
std::int64_t Column::declaredMaxLength() const
{
    if (type != ColumnType::Text)
        return 0;
    const DeclaredAttributes& attributes = typeOnAttributeType ? attributeTypeAttributes : datatypeAttributes;
    for (const DeclaredAttribute& attribute : attributes) {
        // Files may bind the data type namespace to another prefix than "dt".
        const std::string_view qualified = attribute.name;
        // The suffix has 10 characters, and the size test must come first because a shorter name
        // would make the subtraction wrap around. "dt:maxLength" matches, a bare "maxLength" does
        // not.
        if (qualified.size() < 10 || qualified.substr(qualified.size() - 10) != ":maxLength")
            continue;
        std::int64_t length = 0;
        // A length that does not parse, or is zero or negative, is passed over and the search goes
        // on with the next attribute.
        if (valuetext::parseInt64(attribute.value, length) && length > 0)
            return length;
    }
    return 0;
}

// Looks the limit up in the attributes on each call; a caller that already has it can use the
// overload below.
Value Column::convertForAssignment(const Value& value) const
{
    return convertForAssignment(value, declaredMaxLength());
}

// The length is checked after the conversion, so a number assigned to a text column is measured by
// the text it turns into.
Value Column::convertForAssignment(const Value& value, std::int64_t maxLength) const
{
    Value converted = convert(value);
    checkAssignedLength(converted, maxLength);
    return converted;
}

void Column::checkAssignedLength(const Value& converted, std::int64_t maxLength) const
{
    if (maxLength <= 0 || converted.kind() != Value::Kind::Text)
        return;
    // A text never has more units than bytes: a short one needs no count.
    if (converted.asText().size() <= std::uint64_t(maxLength))
        return;
    // The platform counts a text's length in UTF-16 units: characters beyond the basic plane
    // count twice. Four-byte UTF-8 sequences are exactly those characters.
    std::int64_t units = 0;
    // The bytes must be read as unsigned: where char is signed, bytes from 0x80 up would be
    // negative and the 0xF0 test would never hold.
    for (const unsigned char c : converted.asText()) {
        // Counts every byte that starts a character and skips the continuation bytes, which have
        // the form 10xxxxxx. A two or three byte character thus counts 1, and a four byte one gets
        // its second unit from the test below.
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units;
    }
    if (units > maxLength)
        throw StoreError(ErrorKind::BadValue, std::string(),
                         "column '" + name + "' holds at most " + std::to_string(maxLength) +
                             " characters; the value has " + std::to_string(units));
}

} // namespace store
