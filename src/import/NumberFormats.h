#pragma once

// Whether a cell's number format shows its number as a date or a time of day: the only way
// an .xlsx tells a date from a number.

#include <string_view>

namespace spreadsheet {

// The built-in formats that are dates or times: 14-22 and 45-47 everywhere, and 27-36 and
// 50-58, which Chinese, Japanese and Korean Excel define as dates (yyyy"年"m"月"d"日" is 31)
// and write by their number alone.
bool isBuiltInDateFormat(int id);

// A format code with a date or time token (y, m, d, h, s in either case) outside quoted
// texts, [bracketed] parts (colours, locales, elapsed time) and escaped characters:
// "yyyy/m/d" and "h:mm" are dates, "0.00", "#,##0\" 元\"" and "[Red]0" are not.
bool isDateFormatCode(std::string_view code);

} // namespace spreadsheet
