#pragma once

// The system's printing: writes a table view (a recordset's visible rows in their order,
// every column) to a new workbook file and opens it with the desktop's default program, where
// the user sees, prints and saves it.

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

namespace store {
class Recordset;
}

namespace app {

// Writes the view and opens the workbook. Nothing happens for no view or a view without
// rows. Tells the user when the workbook cannot be written, when the view is longer than a
// sheet holds (nothing is written then) and, once, when texts were cut to the 32,767
// characters a cell holds. A failed or cancelled export leaves no file. Returns the path of
// the workbook written, or an empty text when none was. Afterwards the view stands after its
// last row, whether or not a workbook was written; the caller refreshes its grid.
// The workbook is opened without waiting for the desktop: once the opener has answered, a
// workbook that no program took is named in a message, one that a program took in the status
// bar of the main window that `parent` belongs to ("已导出到 <path>").
QString ExportToExcel(store::Recordset* view, QWidget* parent = nullptr);
// The same, with the name that begins the workbook's file name (such as "学生信息"); the
// file is then "<baseName>-yyyyMMdd-HHmmss.xlsx", with "-2", "-3" ... added when that name is
// taken, in exportFolder(). A character a file name cannot hold becomes "_". The other form
// uses "打印明细".
QString ExportToExcel(store::Recordset* view, const QString& baseName, QWidget* parent = nullptr);

// The seam that opens a written workbook in place of the desktop's default program; tests
// replace it to read the file back. Returns false when no program could open it.
using WorkbookOpener = std::function<bool(const QString& path)>;
// Installs an opener; an empty function restores the real one (openWithDesktopProgram).
// Returns the previous one.
WorkbookOpener setWorkbookOpener(WorkbookOpener opener);

// The folder workbooks are written to: the user's documents folder (XDG's documents folder on
// Linux), made when it is missing; the temporary folder only when it cannot be made. Tests
// point it elsewhere; an empty text restores the default. Returns the previous setting (empty
// for the default).
QString exportFolder();
QString setExportFolder(const QString& folder);

// The most data rows a sheet holds (1,048,575); a longer view is refused before anything is
// written. Tests lower it; 0 restores the real limit. Returns the previous limit.
int setSheetRowLimit(int rows);

// A view of more than this many rows shows a progress dialog that the user can cancel; a
// cancelled export leaves no file.
inline constexpr int ExportProgressRows = 5000;
// Called with the progress dialog each time it advances (tests cancel through it); an empty
// function removes it. Returns the previous one.
using ExportProgressHook = std::function<void(QProgressDialog& dialog, int rowsWritten)>;
ExportProgressHook setExportProgressHook(ExportProgressHook hook);

} // namespace app
