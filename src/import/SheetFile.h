#pragma once

// What an import opens: a spreadsheet file, chosen by its suffix (any case).
//
//   .xlsx        Excel 2007 and later: any sheet of the workbook
//   .xls         Excel 97-2003: any sheet of the workbook
//   .csv / .txt  text in UTF-8 (with or without BOM), UTF-16 with BOM or GB18030, fields
//                separated by commas or tabs (whichever the first line has more of), quoted
//                as spreadsheet programs quote them; one sheet, every cell text or empty
//
// Every call reads the file afresh and throws ReadError, with a message that names the file,
// when it is missing, unreadable, malformed or of another kind. None of them writes anything.

#include "import/Sheet.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace spreadsheet {

// "xlsx", "xls", "csv", "txt".
QStringList supportedSuffixes();
// For a file dialog: "表格文件 (*.xlsx *.xls *.csv *.txt)".
QString fileDialogFilter();

// The names of the file's sheets in workbook order; a text file has one, its file name
// without the suffix.
QStringList sheetNames(const QString& path);

// One sheet by its position in sheetNames(); the first by default.
Sheet readSheet(const QString& path, int sheetIndex = 0);

// The same sheet a row at a time, for a reader that keeps only what it needs of a large file:
// each row that has a value, in order, with its index (0 for the sheet's first row) and its
// cells as readSheet gives them, which the sink may take over. An .xlsx sheet is unzipped and
// parsed a piece at a time and never held whole; the other kinds are read whole first. Returns
// the sheet's name. A file refused part way throws after some rows were handed on.
using RowSink = std::function<void(int rowIndex, std::vector<Cell>& cells)>;
QString readSheetRows(const QString& path, int sheetIndex, const RowSink& sink);

} // namespace spreadsheet
