/*
 * Converts field values between their text in a table file and their typed form. The parsers give
 * their verdict as a bool and demand that the whole text fits the form, so trailing characters
 * make them fail; numbers, booleans and dates get no trimming of blanks. Numbers and dates first
 * try a cheap reader for the common spelling and fall back to a general one. The date and time
 * readers share a position that small helpers move forward, and check the calendar at the end. The
 * append functions add to the caller's string and leave what it already holds.
 */
#include "store/ValueText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace store::valuetext {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads 1..maxDigits decimal digits at `pos`.
bool readNumber(std::string_view s, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits, int& out)
{
    // A digit past maxDigits stays unread, and the caller's next check refuses it: in
    // "2024-123-01" the month stops at 12 and the '-' expected next is a 3. The position may have
    // moved even when the result is false, so a caller must give up then and not try another form
    // from there.
    std::size_t start = pos;
    int value = 0;
    while (pos < s.size() && isDigit(s[pos]) && pos - start < maxDigits) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    if (pos - start < minDigits)
        return false;
    out = value;
    return true;
}

// Steps over `c` if it stands at the position and otherwise moves nothing, so the same call serves
// for required separators and, with its result ignored, for an optional final 'Z'.
bool expect(std::string_view s, std::size_t& pos, char c)
{
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// "hh:mm[:ss[.fffffffff]]" at `pos`.
bool readTimeOfDay(std::string_view s, std::size_t& pos, DateTime& out)
{
    int hour = 0, minute = 0, second = 0;
    if (!readNumber(s, pos, 1, 2, hour) || !expect(s, pos, ':') || !readNumber(s, pos, 1, 2, minute))
        return false;
    // Once the colon is there the seconds must follow: "10:30" is complete, "10:30:" is refused.
    if (expect(s, pos, ':') && !readNumber(s, pos, 1, 2, second))
        return false;
    std::uint32_t nanos = 0;
    std::uint8_t digits = 0;
    if (expect(s, pos, '.')) {
        while (pos < s.size() && isDigit(s[pos])) {
            // Nine digits stay below 2^32, so `nanos` cannot overflow; a tenth digit is refused,
            // not cut off.
            if (digits == 9)
                return false;
            nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return false;
        // Scales the fraction to nanoseconds: ".123" gives 123 with three digits, and six more
        // factors of ten make it 123000000.
        for (int i = digits; i < 9; ++i)
            nanos *= 10;
    }
    // Only the digits have been checked so far: "25:99" gets here, and the isValid call of the
    // callers has to refuse it.
    out.hour = hour;
    out.minute = minute;
    out.second = second;
    out.nanosecond = nanos;
    out.fractionDigits = digits;
    return true;
}

// Collects the digits from the last to the first and then writes them in reverse, after the zeros
// that are missing: 7 with width 4 gives "0007". The width is a minimum, so a longer number is
// written whole, and a negative one is written as zero.
void appendPadded(std::string& out, int value, int width)
{
    char buf[16];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 16);
    for (int i = n; i < width; ++i)
        out.push_back('0');
    while (n > 0)
        out.push_back(buf[--n]);
}

void appendFraction(std::string& out, const DateTime& dt)
{
    // A value that never had a written fraction but holds nanoseconds gets all nine digits, since
    // leaving them out would lose part of the time.
    int digits = dt.fractionDigits;
    if (digits == 0 && dt.nanosecond != 0)
        digits = 9;
    if (digits == 0)
        return;
    char buf[9];
    std::uint32_t v = dt.nanosecond;
    // All nine digits are laid out with leading zeros and then cut to the wanted count: 5000000 ns
    // with three digits is "005000000", written as ".005".
    for (int i = 8; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.push_back('.');
    out.append(buf, static_cast<std::size_t>(digits > 9 ? 9 : digits));
}

// std::to_chars writes a lower-case exponent mark; the files get an upper-case one, as in
// "1E+300".
void appendFloatText(std::string& out, const char* first, const char* last)
{
    for (const char* p = first; p != last; ++p)
        out.push_back(*p == 'e' ? 'E' : *p);
}

// Up to 18 digits cannot overflow: most whole numbers in a table are short, and this loop
// is cheaper for them than the general conversion.
bool parseShortInt64(std::string_view s, std::int64_t& out)
{
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    if (s.empty() || s.size() > 18)
        return false;
    std::int64_t value = 0;
    for (char c : s) {
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

} // namespace

// Strips a leading plus first, because neither of the two readers below takes one. Texts of up to
// 18 characters, sign included, are decided by the short loop alone; longer ones go to
// std::from_chars, which detects overflow.
bool parseInt64(std::string_view s, std::int64_t& out)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.size() <= 18)
        return parseShortInt64(s, out);
    if (s.empty() || (s.front() == '-' && s.size() == 1))
        return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops quietly at the first character that does not belong to the number, so the
    // end position has to be compared too: "1234567890123456789x" fails only here.
    return ec == std::errc() && ptr == s.data() + s.size();
}

// The first character after an optional plus must be a digit, so negative texts are refused, "-0"
// among them.
bool parseUInt64(std::string_view s, std::uint64_t& out)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || !isDigit(s.front()))
        return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

namespace {

// A plain decimal of at most 15 digits ("87.5", "-12", "3.25"), or false: its digits form a
// whole number that a double holds exactly, and so does the power of ten it is divided by, so
// that the one division is rounded as the general conversion rounds. The common form of scores.
bool parseShortDecimal(std::string_view s, double& out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !s.empty() && s.front() == '-';
    i += negative;
    std::uint64_t digits = 0;
    int count = 0;
    int fraction = -1; // digits after the point, once there is one
    // Long inputs may wrap `digits`, which is harmless for an unsigned type: the count of digits
    // refuses them after the loop. The point needs a digit before it, so ".5" is left to the
    // general conversion.
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (isDigit(c)) {
            digits = digits * 10 + std::uint64_t(c - '0');
            ++count;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0 && count > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    // A text ending in its point has fraction 0 and is left to the general conversion as well.
    // With at most 15 digits, one of them before the point, `fraction` is 14 at most and stays
    // inside the table of powers.
    if (count == 0 || count > 15 || fraction == 0)
        return false;
    // "87.5" arrives as 875 with one fraction digit and becomes 875 / 10. The sign is applied to
    // the double, so that "-0" keeps its negative zero.
    const double value = fraction > 0 ? double(digits) / powers[fraction] : double(digits);
    out = negative ? -value : value;
    return true;
}

} // namespace

bool parseDouble(std::string_view s, double& out)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (parseShortDecimal(s, out))
        return true;
    // Only digits, sign, point and exponent: keeps "inf", "nan" and hex floats out.
    bool anyDigit = false;
    for (char c : s) {
        if (isDigit(c))
            anyDigit = true;
        else if (c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E')
            return false;
    }
    if (!anyDigit)
        return false;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars reports numbers that are too large and too small with the same error, so the text
    // has to tell them apart: "1e-400" has a minus in its exponent and becomes zero, "1e400" has
    // none and is refused. Without an exponent, a first non-zero digit after the point means a
    // tiny number.
    if (ec == std::errc::result_out_of_range) {
        // Underflow to zero is still a number; overflow is not.
        std::size_t exponentAt = s.find_first_of("eE");
        bool underflow = exponentAt != std::string_view::npos
                             ? s.find('-', exponentAt) != std::string_view::npos
                             : s.find_first_of("123456789") > s.find('.');
        if (!underflow)
            return false;
        // The sign survives the underflow: "-1e-400" gives -0.0. The end position is set by hand
        // so that the check below accepts the text.
        value = s.front() == '-' ? -0.0 : 0.0;
        ptr = s.data() + s.size();
    } else if (ec != std::errc()) {
        return false;
    }
    // The character filter above lets texts such as "1.2.3" or "1-2" through; they are caught
    // here, because the conversion stops before their end.
    if (ptr != s.data() + s.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// Narrows a double to a single and refuses what would round to infinity, along with infinities and
// NaN. Values a little above the largest single are still accepted, as they round down to it.
bool toSingle(double d, float& out)
{
    constexpr double largest = std::numeric_limits<float>::max();
    // Half a unit in the last place above the largest single: below it, rounding gives the largest.
    constexpr double limit = largest + 0x1p103;
    if (!std::isfinite(d) || std::fabs(d) >= limit)
        return false;
    // Such a value lies between the largest single and the limit; its rounded result is set
    // directly and not left to the cast.
    if (std::fabs(d) > largest)
        out = d < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
    else
        out = static_cast<float>(d);
    return true;
}

// Accepts an optional sign, digits and at most one point, with at least one digit somewhere: "5."
// and ".5" pass, while "", "-", "." and "1e5" do not. The text is not converted, so its length is
// not limited.
bool isDecimalText(std::string_view s)
{
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    bool anyDigit = false;
    bool point = false;
    for (char c : s) {
        if (isDigit(c))
            anyDigit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return anyDigit;
}

bool parseBoolean(std::string_view s, bool& out)
{
    // Lowers only the letters of `a`, so `b` must be given in lower case.
    auto equalsNoCase = [](std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char c = a[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != b[i])
                return false;
        }
        return true;
    };
    if (equalsNoCase(s, "true") || s == "1" || s == "-1") {
        out = true;
        return true;
    }
    if (equalsNoCase(s, "false") || s == "0") {
        out = false;
        return true;
    }
    return false;
}

namespace {

// Two digits at `at`, or -1.
int twoDigits(std::string_view s, std::size_t at)
{
    // Reads two characters without a bounds check; the caller has already made sure that the text
    // is 19 long.
    if (!isDigit(s[at]) || !isDigit(s[at + 1]))
        return -1;
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// "yyyy-mm-ddThh:mm:ss" exactly, the form every writer of the format uses, read at fixed
// positions: dates are a tenth of the values in a typical table and the general reader below
// costs several times more. False for anything else, which the general reader then decides.
bool parseWrittenDateTime(std::string_view s, DateTime& out)
{
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return false;
    const int century = twoDigits(s, 0), year = twoDigits(s, 2), month = twoDigits(s, 5),
              day = twoDigits(s, 8);
    const int hour = twoDigits(s, 11), minute = twoDigits(s, 14), second = twoDigits(s, 17);
    // A failed pair is -1, which has its sign bit set, so the combined value is negative as soon
    // as one of the seven fields is bad.
    if ((century | year | month | day | hour | minute | second) < 0)
        return false;
    out = DateTime{century * 100 + year, month, day, hour, minute, second, 0, 0};
    return true;
}

} // namespace

// Takes the date with or without a time; `allowSpace` also permits a blank in place of the 'T'.
// `out` is assigned only after the calendar check, so a refused text leaves it as it was.
bool parseDateTime(std::string_view s, DateTime& out, bool allowSpace)
{
    DateTime fixed;
    if (parseWrittenDateTime(s, fixed)) {
        // The fixed form is final here: a date such as "2023-02-30T00:00:00" has the right shape
        // but no such day, and the general reader would refuse it too.
        if (!fixed.isValid())
            return false;
        out = fixed;
        return true;
    }
    DateTime dt;
    std::size_t pos = 0;
    // The year needs exactly four digits, while month and day may have one: "2024-1-5" is
    // accepted.
    if (!readNumber(s, pos, 4, 4, dt.year) || !expect(s, pos, '-') || !readNumber(s, pos, 1, 2, dt.month) ||
        !expect(s, pos, '-') || !readNumber(s, pos, 1, 2, dt.day))
        return false;
    dt.hour = dt.minute = dt.second = 0;
    if (pos < s.size() && (s[pos] == 'T' || (allowSpace && s[pos] == ' '))) {
        ++pos;
        if (!readTimeOfDay(s, pos, dt))
            return false;
        // The 'Z' is skipped without any conversion, since DateTime holds no time zone. It is
        // accepted only after a time, so "2024-01-05Z" fails the end check.
        expect(s, pos, 'Z');
    }
    if (pos != s.size() || !dt.isValid())
        return false;
    out = dt;
    return true;
}

bool parseTime(std::string_view s, DateTime& out)
{
    // Keeps the default date 1899-12-30 and fills in only the time, so that times read this way
    // compare by their time of day.
    DateTime dt; // the day zero
    std::size_t pos = 0;
    if (!readTimeOfDay(s, pos, dt))
        return false;
    expect(s, pos, 'Z');
    if (pos != s.size() || !dt.isValid())
        return false;
    out = dt;
    return true;
}

// Takes a GUID with or without braces, unless `requireBraces` is set, and always gives the braced
// upper-case form. Equal GUIDs therefore have equal text however they were spelled.
bool parseGuid(std::string_view s, std::string& out, bool requireBraces)
{
    bool braced = s.size() == 38 && s.front() == '{' && s.back() == '}';
    if (braced)
        s = s.substr(1, 36);
    else if (requireBraces || s.size() != 36)
        return false;
    std::string result;
    result.reserve(38);
    result.push_back('{');
    for (std::size_t i = 0; i < 36; ++i) {
        char c = s[i];
        // The positions of the hyphens count from after the opening brace, which has been cut off
        // by now.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (hexDigit(c) < 0) {
            return false;
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        result.push_back(c);
    }
    result.push_back('}');
    out = std::move(result);
    return true;
}

// Reads two hex digits per byte in either case and skips blanks and line breaks, even between the
// two digits of a byte. An empty text gives no bytes and succeeds.
bool parseHex(std::string_view s, Bytes& out)
{
    Bytes bytes;
    bytes.reserve(s.size() / 2);
    int high = -1;
    for (char c : s) {
        if (isSpace(c))
            continue;
        int d = hexDigit(c);
        if (d < 0)
            return false;
        // `high` holds the first digit of a pair, or -1 while none is waiting: "4F" stores 4, then
        // pushes 4 * 16 + 15 = 79.
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // A digit still waiting means an odd number of digits, and the whole text is refused.
    if (high >= 0)
        return false;
    out = std::move(bytes);
    return true;
}

void appendInt(std::string& out, std::int64_t v)
{
    // The longest result, the smallest 64-bit number, takes 20 characters with its sign, so the
    // conversion cannot run out of room and its error code needs no check.
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ptr);
}

void appendUInt(std::string& out, std::uint64_t v)
{
    char buf[24];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ptr);
}

// Writes up to 17 significant digits, enough for every finite double to read back unchanged,
// though not always the shortest form: 0.1 gives "0.10000000000000001". Zero is handled first so
// that a negative zero is written as "0".
void appendDouble(std::string& out, double v)
{
    if (v == 0) {
        out.push_back('0');
        return;
    }
    char buf[40];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    appendFloatText(out, buf, ptr);
}

void appendSingle(std::string& out, float v)
{
    if (v == 0) {
        out.push_back('0');
        return;
    }
    // Eight significant digits keep 0.1f as "0.1", where nine would show "0.100000001". Singles
    // below the smallest normal one get ten.
    int precision = std::fabs(v) < std::numeric_limits<float>::min() ? 10 : 8;
    char buf[40];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    appendFloatText(out, buf, ptr);
}

void appendDate(std::string& out, const DateTime& dt)
{
    appendPadded(out, dt.year, 4);
    out.push_back('-');
    appendPadded(out, dt.month, 2);
    out.push_back('-');
    appendPadded(out, dt.day, 2);
}

void appendTime(std::string& out, const DateTime& dt)
{
    appendPadded(out, dt.hour, 2);
    out.push_back(':');
    appendPadded(out, dt.minute, 2);
    out.push_back(':');
    appendPadded(out, dt.second, 2);
    appendFraction(out, dt);
}

void appendDateTime(std::string& out, const DateTime& dt, char separator)
{
    appendDate(out, dt);
    out.push_back(separator);
    appendTime(out, dt);
}

void appendHex(std::string& out, const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::size_t start = out.size();
    // The string grows once to its final size and is then filled in place, two characters per
    // byte, after what the caller already had there.
    out.resize(start + bytes.size() * 2);
    char* p = out.data() + start;
    for (std::uint8_t b : bytes) {
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
}

// Rounds a decimal text to `scale` fraction digits, with ties going to the even digit, working on
// characters so that no length loses precision. The text must already have the form isDecimalText
// accepts, as nothing is checked here. A negative scale counts as 0, and short fractions are
// filled with zeros: "1.2" at scale 4 gives "1.2000".
std::string roundDecimal(std::string_view s, int scale)
{
    if (scale < 0)
        scale = 0;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t point = s.find('.');
    std::string intPart(s.substr(0, point));
    std::string fracPart(point == std::string_view::npos ? std::string_view() : s.substr(point + 1));

    auto usz = static_cast<std::size_t>(scale);
    if (fracPart.size() > usz) {
        char decider = fracPart[usz];
        bool restNonZero = fracPart.find_first_not_of('0', usz + 1) != std::string::npos;
        fracPart.resize(usz);
        std::string digits = intPart + fracPart;
        bool lastOdd = !digits.empty() && ((digits.back() - '0') % 2 == 1);
        // A tie is a 5 with nothing but zeros after it, and goes up only if the last kept digit is
        // odd: at scale 0, "2.5" gives "2", "3.5" gives "4" and "2.51" gives "3".
        bool up = decider > '5' || (decider == '5' && (restNonZero || lastOdd));
        if (up) {
            // Carries through the nines from the right. "9.995" at scale 2 has the digits "999",
            // which turn into "000" and get a 1 in front: "1000", split below into "10" and "00".
            int i = static_cast<int>(digits.size()) - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i < 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[static_cast<std::size_t>(i)];
        }
        // Only the integer part can have grown, so the split counts `usz` digits from the end.
        intPart = digits.substr(0, digits.size() - usz);
        fracPart = digits.substr(digits.size() - usz);
    } else {
        fracPart.append(usz - fracPart.size(), '0');
    }
    // Drops leading zeros but leaves one for an empty or all-zero integer part: "007.5" becomes
    // "7.5", and ".5" becomes "0.5".
    std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? "0" : intPart.substr(firstNonZero);
    // Tested after rounding, so that "-0.004" at scale 2 gives "0.00" without a minus sign.
    bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;

    std::string result;
    if (negative && !zero)
        result.push_back('-');
    result += intPart;
    if (scale > 0) {
        result.push_back('.');
        result += fracPart;
    }
    return result;
}

// Gives the inclusive limits of an integer column type whose whole range fits in a signed 64-bit
// number. For other types it returns false and leaves `lo` and `hi` untouched, so they must not be
// read then.
bool integerRange(ColumnType type, std::int64_t& lo, std::int64_t& hi)
{
    switch (type) {
    case ColumnType::Int8:
        lo = -128;
        hi = 127;
        return true;
    case ColumnType::UInt8:
        lo = 0;
        hi = 255;
        return true;
    case ColumnType::Int16:
        lo = -32768;
        hi = 32767;
        return true;
    case ColumnType::UInt16:
        lo = 0;
        hi = 65535;
        return true;
    case ColumnType::Int32:
        lo = std::numeric_limits<std::int32_t>::min();
        hi = std::numeric_limits<std::int32_t>::max();
        return true;
    case ColumnType::UInt32:
        lo = 0;
        hi = std::numeric_limits<std::uint32_t>::max();
        return true;
    case ColumnType::Int64:
        lo = std::numeric_limits<std::int64_t>::min();
        hi = std::numeric_limits<std::int64_t>::max();
        return true;
    default:
        return false;
    }
}

} // namespace store::valuetext
