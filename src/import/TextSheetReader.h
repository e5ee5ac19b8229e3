#pragma once

// A .csv or .txt file as one sheet of texts, the way spreadsheet programs save one:
//
// - Encoding: a UTF-8 BOM means UTF-8, a UTF-16 BOM UTF-16 (Excel's "Unicode text");
//   otherwise text that is valid UTF-8 is UTF-8 and anything else GB18030, the encoding of
//   Chinese Excel and WPS ("CSV (逗号分隔)"). Bytes that are neither are refused.
// - Separator: a tab when the first line has more tabs than commas outside quotes, else a comma.
// - Quoting as RFC 4180 has it: a field in double quotes may hold separators, line breaks and
//   doubled quotes (""); lines end in CRLF, LF or CR. A quote inside an unquoted field is an
//   ordinary character.
//
// Every field is a text cell, an empty field an empty cell; a blank line is an empty row, so
// row numbers stay those that a spreadsheet program shows.

#include "import/Sheet.h"

#include <QString>

namespace spreadsheet {

// Throws ReadError when the file cannot be read, passes 1 GB, is not text in one of those
// encodings, or ends inside a quoted field.
Sheet readTextSheet(const QString& path);

} // namespace spreadsheet
