#pragma once

// Draws a report page by page onto a paged device: a PDF writer, a printer or the preview's
// printer. The pages are counted first from the fixed line height (so that every page can say
// "第 N 页 共 M 页"), then each is drawn and handed to the device before the next is begun,
// so that nothing of a page is kept once it is written.
//
// Every page carries the school's name, the report's title, its notes and the date, the
// column headings where the report has them, its lines, and the page number at the foot. A
// line is never split between pages; a group of lines (a report card) moves to the next page
// whole when it does not fit, and runs on over pages only when it is longer than a page.

#include "reports/Report.h"

#include <functional>
#include <vector>

class QPagedPaintDevice;

namespace reports {

// Which lines each page holds.
class Pagination {
public:
    Pagination(const ReportSpec& spec, int lineCount, int linesPerPage);

    int pageCount() const { return int(m_firstLines.size()); } // at least 1, for a report without lines
    int firstLine(int page) const { return m_firstLines[std::size_t(page)]; }
    int endLine(int page) const { return m_endLines[std::size_t(page)]; }

private:
    std::vector<int> m_firstLines;
    std::vector<int> m_endLines;
};

// How many lines of the report a page of the device holds, at its page layout as it stands.
int linesPerPage(const ReportSpec& spec, const QPagedPaintDevice& device);

// The report's pages on the device.
Pagination paginate(const Report& report, const QPagedPaintDevice& device);

// Called after each page with the pages drawn so far and their number; false stops the run.
using PageProgress = std::function<bool(int pagesDrawn, int pageCount)>;

enum class RenderResult {
    Done,
    Cancelled, // the progress said stop: the device holds the pages drawn until then
    Failed,    // the device could not be painted on
};

// Draws every page of the report onto the device, at the device's page layout as it stands.
RenderResult renderReport(const Report& report, const PageHeading& heading, QPagedPaintDevice& device,
                          const PageProgress& progress = {});

} // namespace reports
