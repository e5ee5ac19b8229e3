#pragma once

// A report of the 报表 menu on screen and on paper: Qt's print preview of its pages, from
// which the user prints to any printer the system knows, or saves a PDF file ("另存为PDF...").
// Long reports show a progress dialog that can be cancelled; a PDF that is cancelled or
// fails leaves no file behind.

#include "reports/Report.h"

#include <QString>

#include <functional>

class QPrinter;
class QProgressDialog;
class QWidget;

namespace app {

// Opens the preview of the report over `parent` (modal) and returns when it is closed.
void previewReport(const reports::Report& report, QWidget* parent);

// Draws every page onto the printer, as the preview does for itself and when it prints. A
// printer that writes a PDF file writes it under a temporary name beside it, named as the
// file only when every page is drawn. Returns false when cancelled or failed (a failure is told).
bool printReport(const reports::Report& report, const reports::PageHeading& heading, QPrinter& printer,
                 QWidget* parent);

// Writes the report as a PDF file at `path`, replacing a file there (the user chose it), and
// tells the user where it went or why it could not be written. True when it was written.
bool saveReportPdf(const reports::Report& report, const reports::PageHeading& heading, const QString& path,
                   QWidget* parent);

// A report of more pages than this shows its progress while it is drawn.
inline constexpr int ReportProgressPages = 20;

// Called with the progress dialog each time a page is drawn (tests cancel through it); an
// empty function removes it. Returns the previous one.
using ReportProgressHook = std::function<void(QProgressDialog& dialog, int pagesDrawn)>;
ReportProgressHook setReportProgressHook(ReportProgressHook hook);

// Asks where "另存为PDF..." saves, offering `suggested`; an empty answer saves nothing. Tests
// answer it in place of the file dialog; an empty function restores the file dialog.
using PdfPathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
PdfPathChooser setPdfPathChooser(PdfPathChooser chooser);

} // namespace app
