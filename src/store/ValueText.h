#pragma once

// Lexical forms of field values: parsing the text of a table file (or of an assignment) and
// writing values the way the recordset platform writes them. Shared by the reader, the
// writer and the column conversion; not part of the store's public interface.

#include "store/Table.h"
#include "store/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace store::valuetext {

// Whole numbers: optional sign, decimal digits, nothing else.
bool parseInt64(std::string_view s, std::int64_t& out);
bool parseUInt64(std::string_view s, std::uint64_t& out);

// A real number in plain or exponent form; a leading "+" or "." is accepted. Rejects NaN and
// infinities and anything that overflows a double.
bool parseDouble(std::string_view s, double& out);

// Rounds a double to single precision. False when it lies beyond the largest single (values
// that round down to it, as the 8-digit written form of the largest single does, count).
bool toSingle(double d, float& out);

// An exact decimal: optional sign, digits with at most one ".", at least one digit, no exponent.
bool isDecimalText(std::string_view s);

// True/False in any letter case, or 1 / 0 / -1.
bool parseBoolean(std::string_view s, bool& out);

// "yyyy-mm-dd", optionally followed by "T" (or a space when `allowSpace`) and "hh:mm:ss" with
// an optional fraction of up to 9 digits and an optional "Z". The calendar is checked.
bool parseDateTime(std::string_view s, DateTime& out, bool allowSpace);
// "hh:mm:ss" with an optional fraction; the date part is left at the day zero.
bool parseTime(std::string_view s, DateTime& out);

// 8-4-4-4-12 hex digits; braces required when `requireBraces`. `out` gets the braced
// upper-case form.
bool parseGuid(std::string_view s, std::string& out, bool requireBraces);

// Hex digit pairs in either case; whitespace anywhere is skipped (files wrap long values).
bool parseHex(std::string_view s, Bytes& out);

// Writers. Each appends to `out`.
void appendInt(std::string& out, std::int64_t v);
void appendUInt(std::string& out, std::uint64_t v);
// 17 significant digits, trailing zeros dropped, capital E exponent ("3.1415899999999999",
// "1.7976931348623157E+308"); negative zero is written as "0".
void appendDouble(std::string& out, double v);
// 8 significant digits for single-precision values (10 for subnormal ones).
void appendSingle(std::string& out, float v);
// "yyyy-mm-dd" + separator + "hh:mm:ss" + the fraction digits the value carries.
void appendDateTime(std::string& out, const DateTime& dt, char separator);
void appendDate(std::string& out, const DateTime& dt);
void appendTime(std::string& out, const DateTime& dt);
void appendHex(std::string& out, const Bytes& bytes);

// Rounds an exact decimal text (isDecimalText) to `scale` fraction digits, half to even, and
// returns it with exactly `scale` digits after the point ("-1.5" at 2 gives "-1.50").
std::string roundDecimal(std::string_view decimalText, int scale);

// The smallest and largest value a whole-number column can hold; false for other types.
bool integerRange(ColumnType type, std::int64_t& lo, std::int64_t& hi);

} // namespace store::valuetext
