#pragma once

// The system's printing: writes a table view (a recordset's visible rows in their order,
// every column) to a new workbook file and opens it with the desktop's default program, where
// the user sees, prints and saves it.

#include <QString>

#include <functional>

class QWidget;

namespace store {
class Recordset;
}

namespace app {

// Writes the view and opens the workbook. Nothing happens for no view or a view without
// rows. Tells the user when the workbook cannot be written or opened. Returns the path of
// the workbook written, or an empty text when none was. Afterwards the view stands after its
// last row.
QString ExportToExcel(store::Recordset* view, QWidget* parent = nullptr);

// The seam that opens a written workbook with the desktop's default program; tests replace
// it to read the file back. Returns false when no program could open it.
using WorkbookOpener = std::function<bool(const QString& path)>;
// Installs an opener; an empty function restores the real one. Returns the previous one.
WorkbookOpener setWorkbookOpener(WorkbookOpener opener);

} // namespace app
