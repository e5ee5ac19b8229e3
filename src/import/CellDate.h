#pragma once

// The date that a cell holds, whichever way the sheet wrote it: a date(-time) cell (a
// spreadsheet date number in a date format, or an .xls date), or a text in one of the forms
// people type, with or without a time of day after it (this program's own export writes
// "2010-03-15 00:00:00"):
//
//   2010-03-15    2010/3/15    2010年3月15日
//
// A number in a number format is no date, nor is a time of day alone, nor a day that does not
// exist (2010-02-30).

#include "import/Cell.h"

#include <QDate>

#include <optional>

namespace spreadsheet {

std::optional<QDate> cellDate(const Cell& cell);

// The same for a text alone; spaces and full-width spaces around it are ignored.
std::optional<QDate> dateFromText(const QString& text);

} // namespace spreadsheet
