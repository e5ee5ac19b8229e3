#pragma once

// The text a person reads for a field value: what the table tool's CSV dump writes, what
// the grid shows for everything but dates, and what the spreadsheet export writes where a
// spreadsheet cell has no such type.

#include "store/Table.h"
#include "store/Value.h"

#include <string>

namespace store {

// Null gives ""; whole numbers their digits; real numbers their shortest exact form (single
// precision columns the shortest form of their float); exact decimals without trailing zeros;
// dates "yyyy-mm-dd hh:mm:ss[.fraction]", a date-only column its date, a time-only column its
// time; booleans "True"/"False"; binary lower-case hex; GUIDs braced.
std::string fieldText(const Column& column, const Value& value);

} // namespace store
