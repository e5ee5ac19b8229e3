#pragma once

// One sheet of a spreadsheet file as rows of cells. Row 0 is the sheet's first row (row 1 in
// the spreadsheet program) and column 0 its column A, whatever the file skipped: missing
// cells and rows are empty. A row holds its cells up to its last non-empty one, and the sheet
// ends with its last row that has any; so an empty sheet has no rows.

#include "import/Cell.h"

#include <QString>

#include <vector>

namespace spreadsheet {

struct Sheet {
    QString name; // the sheet's name in its workbook; a text file's name without its suffix
    std::vector<std::vector<Cell>> rows;

    int rowCount() const { return int(rows.size()); }
    // The cell at a position, an empty cell anywhere outside the rows read.
    const Cell& cell(int row, int column) const;
    // Drops the empty rows at the end and the empty cells at the end of each row.
    void trim();
};

} // namespace spreadsheet
