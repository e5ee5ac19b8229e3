/*
 * Reads cells at any position and trims the empty edges of a sheet.
 */
#include "import/Sheet.h"

namespace spreadsheet {

const Cell& Sheet::cell(int row, int column) const
{
    // Static, so the returned reference stays valid after the call.
    static const Cell empty;
    if (row < 0 || row >= rowCount() || column < 0)
        return empty;
    const std::vector<Cell>& cells = rows[std::size_t(row)];
    return std::size_t(column) < cells.size() ? cells[std::size_t(column)] : empty;
}

void Sheet::trim()
{
    // Cells go first: a row of empty cells only becomes an empty row here.
    for (std::vector<Cell>& cells : rows)
        while (!cells.empty() && cells.back().isEmpty())
            cells.pop_back();
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
}

} // namespace spreadsheet
