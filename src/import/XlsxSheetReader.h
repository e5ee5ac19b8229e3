#pragma once

// The cells of one worksheet part of an .xlsx, placed by their references (r="B7"), so that
// skipped cells and rows come out empty. What a cell holds follows its type: t="s" a shared
// string, t="inlineStr" its own text, t="str" a formula's text, t="b" a boolean, t="e" an
// error value as its text (#N/A), t="d" an ISO date, and a number otherwise, which is a date
// when its style's number format is one. A formula counts by its cached value; one without
// a value is empty.

#include "import/Sheet.h"
#include "import/ZipArchive.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace spreadsheet {

struct WorksheetContext {
    const std::vector<QString>& sharedStrings;
    const std::vector<bool>& dateStyles; // by style index: does its number format show a date?
    bool date1904 = false;               // serials count from 1904-01-01 (old Mac workbooks)
};

// The sheet's limits: Excel's own grid, and a cap on the cells held (the empty ones before a
// row's last value included) so that a small file naming far-apart cells cannot exhaust the
// memory.
inline constexpr unsigned MaxSheetRows = 1048576;
inline constexpr unsigned MaxSheetColumns = 16384;
inline constexpr std::size_t MaxSheetCells = 20'000'000;

// The rows of a worksheet part one at a time, as the part is unzipped and parsed a piece at a
// time: each row that has a value, in order, with its index (0 for the sheet's first row) and
// its cells up to its last value, which the sink may take over. `sheetName` names the sheet in
// messages. Throws ReadError, possibly after some rows were handed on, when the part is damaged,
// not well-formed, places a cell outside the grid or twice, or holds a number that is none.
using WorksheetRowSink = std::function<void(unsigned rowIndex, std::vector<Cell>& cells)>;
void readWorksheetRows(const ZipArchive& archive, const std::string& part, const WorksheetContext& context,
                       const QString& sheetName, const WorksheetRowSink& sink);

} // namespace spreadsheet
