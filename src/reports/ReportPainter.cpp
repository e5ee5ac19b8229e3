/*
 * Splits a report into pages and paints them onto a paged device. renderReport() has paginate()
 * work out the line range of every page from the device's height, then a single PageDrawer draws
 * page after page, fetching each line from the report when its turn comes. Backgrounds are painted
 * at once, while the cell texts are flushed and the collected rules drawn at the end of each page.
 * The frame constants serve both the page capacity and the drawing, so a change to one has to keep
 * the two in step.
 */
#include "reports/ReportPainter.h"

#include "reports/CellText.h"
#include "reports/ReportFont.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QList>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QStaticText>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// The page frame, in millimetres and points.
constexpr double SchoolMm = 9;
constexpr double TitleMm = 8;
constexpr double InfoMm = 5.5; // one note, the first with the date beside it
constexpr double GapMm = 2;
constexpr double FooterMm = 8;
constexpr double PaddingMm = 1.5;
constexpr double RuleMm = 0.2;
constexpr double SchoolPoints = 15;
constexpr double TitlePoints = 13;
constexpr double InfoPoints = 9;
constexpr double BodyPoints = 10;

const QColor HeadingGround(0xE8, 0xE8, 0xE8);

// Both the page capacity and the drawer ask this, so the room set aside for a heading line matches
// what is drawn.
bool hasHeadingLine(const ReportSpec& spec)
{
    return spec.headingsOnEveryPage &&
           std::any_of(spec.columns.begin(), spec.columns.end(),
                       [](const ReportColumn& column) { return !column.heading.isEmpty(); });
}

int infoLines(const ReportSpec& spec)
{
    // At least one, because the print date stands on the first info line even when there are no
    // notes.
    return std::max(1, int(spec.notes.size()));
}

// Has to add up the same bands that PageDrawer::draw() steps through before the first line;
// otherwise the last lines would run into the footer or leave a hole.
double frameAboveLinesMm(const ReportSpec& spec)
{
    return SchoolMm + TitleMm + InfoMm * infoLines(spec) + GapMm +
           (hasHeadingLine(spec) ? spec.lineHeightMm : 0);
}

double pixelsPerMm(int dpi)
{
    // At 600 dpi this is about 23.6 pixels to the millimetre.
    return dpi / 25.4;
}

// A text that stands on every page, laid out once.
struct FixedText {
    // Kept with the text because drawStaticText() uses the painter's current font, which has to be
    // the one the text was laid out in.
    QFont font;
    QStaticText text;
};

// One page after another onto the painter's device.
class PageDrawer {
public:
    // Works out everything that is the same on every page. The report, the heading and the painter
    // are held by reference and must outlive the drawer.
    PageDrawer(QPainter& painter, const Report& report, const PageHeading& heading,
               const QPagedPaintDevice& device)
        : m_painter(painter), m_report(report), m_spec(report.spec()), m_heading(heading),
          m_xMm(pixelsPerMm(device.logicalDpiX())), m_yMm(pixelsPerMm(device.logicalDpiY())),
          m_width(device.width()), m_height(device.height()),
          m_cells(painter, reportFont(BodyPoints), PaddingMm * m_xMm),
          m_boldCells(painter, reportFont(BodyPoints, true), PaddingMm * m_xMm),
          m_infoText(painter, reportFont(InfoPoints), 0),
          m_rulePen(Qt::black, RuleMm * m_xMm, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin)
    {
        double total = 0;
        for (const ReportColumn& column : m_spec.columns)
            total += column.width;
        double x = 0;
        m_columnEdges.append(0);
        for (const ReportColumn& column : m_spec.columns) {
            // Widths are shares, not lengths: 1, 1 and 2 on a width of 400 give the edges 0, 100,
            // 200 and 400. There is one edge more than there are columns, hence the `c + 1` in the
            // loops over them.
            x += total > 0 ? column.width / total * m_width : 0;
            m_columnEdges.append(x);
        }
        m_lineHeight = m_spec.lineHeightMm * m_yMm;
        m_dateText = QStringLiteral("打印日期 ") + m_heading.date.toString(QStringLiteral("yyyy-MM-dd"));
        // The bold texts of every page are shaped once, not on each of a few thousand pages.
        m_school = fixedText(reportFont(SchoolPoints, true), m_heading.school, m_width);
        m_title = fixedText(reportFont(TitlePoints, true), m_spec.title, m_width);
        if (hasHeadingLine(m_spec)) {
            // drawFixed() centres without padding, so the padding of both sides is taken off the
            // width at which a heading is cut short.
            const double padding = 2 * PaddingMm * m_xMm;
            for (int c = 0; c + 1 < m_columnEdges.size(); ++c)
                m_headings.push_back(fixedText(reportFont(BodyPoints, true),
                                               m_spec.columns[std::size_t(c)].heading,
                                               m_columnEdges[c + 1] - m_columnEdges[c] - padding));
        }
    }

    void draw(int page, const Pagination& pages)
    {
        m_painter.setPen(Qt::black);
        double y = 0;
        drawFixed(m_school, QRectF(0, y, m_width, SchoolMm * m_yMm));
        y += SchoolMm * m_yMm;
        drawFixed(m_title, QRectF(0, y, m_width, TitleMm * m_yMm));
        y += TitleMm * m_yMm;
        for (int i = 0; i < infoLines(m_spec); ++i) {
            const QRectF band(0, y, m_width, InfoMm * m_yMm);
            // The first note gives up the right-hand quarter of its band to the date, which is
            // drawn on the same line; later notes have the full width.
            if (i < m_spec.notes.size())
                m_infoText.draw(i == 0 ? band.adjusted(0, 0, -band.width() / 4, 0) : band, m_spec.notes[i],
                                Qt::AlignLeft);
            if (i == 0)
                m_infoText.draw(band, m_dateText, Qt::AlignRight);
            y += InfoMm * m_yMm;
        }
        y += GapMm * m_yMm;

        if (!m_headings.empty())
            y = drawColumnHeadings(y);
        // Pagination gives an empty report one page with no lines, so this text has a page to
        // stand on.
        if (m_report.lineCount() == 0)
            y = drawLine({LineKind::Text, {QStringLiteral("(无记录)")}}, y);
        for (int line = pages.firstLine(page); line < pages.endLine(page); ++line)
            y = drawLine(m_report.line(line), y);
        // Ends the column rules at the last line drawn and resets m_runTop, so the next page
        // starts a run of its own.
        closeRuledRun(y);

        // Placed from the bottom edge and not from `y`, so the footer stays put on a page that is
        // not full.
        m_infoText.draw(QRectF(0, m_height - FooterMm * m_yMm, m_width, FooterMm * m_yMm),
                        QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages.pageCount()),
                        Qt::AlignHCenter);
        // Texts and rules come after all the fills, so no shaded ground covers them. The pen is
        // set back to black for the texts, as the previous page left the rule pen in place.
        m_painter.setPen(Qt::black);
        m_cells.flush();
        m_boldCells.flush();
        m_infoText.flush();
        m_painter.setPen(m_rulePen);
        m_painter.drawLines(m_rules);
        // Without this the next page would repeat this page's rules.
        m_rules.clear();
    }

private:
    FixedText fixedText(const QFont& font, const QString& text, double width) const
    {
        // A column narrower than its padding would give a negative width, so it is raised to 0.
        FixedText fixed{font, QStaticText(QFontMetricsF(font, m_painter.device())
                                              .elidedText(text, Qt::ElideRight, std::max(0.0, width)))};
        // By default QStaticText guesses whether a text is rich text; a name or title containing
        // markup characters must print literally.
        fixed.text.setTextFormat(Qt::PlainText);
        fixed.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Laid out now at the device's resolution, so that its size centres it before it is drawn.
        fixed.text.prepare(m_painter.transform(), QFont(font, m_painter.device()));
        return fixed;
    }

    // Centred in the band.
    void drawFixed(const FixedText& fixed, const QRectF& band)
    {
        m_painter.setFont(fixed.font);
        const QSizeF size = fixed.text.size();
        m_painter.drawStaticText(QPointF(band.left() + (band.width() - size.width()) / 2,
                                         band.top() + (band.height() - size.height()) / 2),
                                 fixed.text);
    }

    double drawColumnHeadings(double top)
    {
        // Opens the run that the first ruled line continues, so the column rules pass through
        // heading and table in one stroke.
        openRuledRun(top);
        m_painter.fillRect(QRectF(0, top, m_width, m_lineHeight), HeadingGround);
        for (int c = 0; c + 1 < m_columnEdges.size(); ++c)
            drawFixed(m_headings[std::size_t(c)],
                      QRectF(m_columnEdges[c], top, m_columnEdges[c + 1] - m_columnEdges[c], m_lineHeight));
        m_rules.append(QLineF(0, top + m_lineHeight, m_width, top + m_lineHeight));
        return top + m_lineHeight;
    }

    // A run is a stretch of ruled lines with nothing unruled between them. Only its first line
    // adds a top rule, since every further line starts at the bottom rule of the one before.
    void openRuledRun(double top)
    {
        if (m_runTop >= 0)
            return;
        m_runTop = top;
        m_rules.append(QLineF(0, top, m_width, top));
    }

    // Draws the line at `top`; returns where the next one begins.
    double drawLine(const ReportLine& line, double top)
    {
        const double bottom = top + m_lineHeight;
        switch (line.kind) {
        case LineKind::Gap:
            // The run ends at the top of this line, so the column rules do not cross it. A gap
            // draws nothing but still takes up a full line's height.
            closeRuledRun(top);
            break;
        case LineKind::Text:
            closeRuledRun(top);
            m_cells.draw(QRectF(0, top, m_width, m_lineHeight), line.cells.value(0), Qt::AlignLeft);
            break;
        case LineKind::Cells:
        case LineKind::Headings: {
            const bool headings = line.kind == LineKind::Headings;
            openRuledRun(top);
            if (headings)
                m_painter.fillRect(QRectF(0, top, m_width, m_lineHeight), HeadingGround);
            CellText& text = headings ? m_boldCells : m_cells;
            for (int c = 0; c + 1 < m_columnEdges.size(); ++c) {
                const QRectF cell(m_columnEdges[c], top, m_columnEdges[c + 1] - m_columnEdges[c],
                                  m_lineHeight);
                // Headings are centred whatever the column's alignment.
                const Qt::Alignment alignment =
                    headings ? Qt::AlignHCenter : m_spec.columns[std::size_t(c)].alignment;
                // value() gives an empty string past the end of the list, so a line with fewer
                // cells than columns still gets its full grid.
                text.draw(cell, line.cells.value(c), alignment);
            }
            m_rules.append(QLineF(0, bottom, m_width, bottom));
            break;
        }
        }
        return bottom;
    }

    // The column rules of the ruled lines that end at `bottom`, drawn as one line each.
    void closeRuledRun(double bottom)
    {
        if (m_runTop < 0)
            return;
        // A heading and three lines of height 20 starting at 100 get rules from 100 to 180, one
        // for each column edge, instead of four pieces per edge.
        for (const double x : m_columnEdges)
            m_rules.append(QLineF(x, m_runTop, x, bottom));
        m_runTop = -1;
    }

    QPainter& m_painter;
    const Report& m_report;
    const ReportSpec& m_spec;
    const PageHeading& m_heading;
    // m_xMm must stay declared before the CellText members and m_rulePen: members are initialised
    // in declaration order, and those use it.
    double m_xMm;
    double m_yMm;
    double m_width;
    double m_height;
    double m_lineHeight = 0;
    CellText m_cells;
    CellText m_boldCells;
    CellText m_infoText;
    FixedText m_school;
    FixedText m_title;
    std::vector<FixedText> m_headings; // of the columns, when the report heads its table with them
    QPen m_rulePen;
    QList<double> m_columnEdges;
    QList<QLineF> m_rules;
    // Top of the open run, or negative when there is none; 0 is a valid position.
    double m_runTop = -1;
    QString m_dateText;
};

} // namespace

// Turns the line count into page ranges, each from a first line up to but not including an end
// line. Both limits are raised to at least 1, so the steps below cannot be 0 and the loops end.
Pagination::Pagination(const ReportSpec& spec, int lineCount, int linesPerPage)
{
    const int pageLines = std::max(1, linesPerPage);
    const int groupLines = std::max(1, spec.linesPerGroup);
    if (groupLines <= pageLines) {
        // With 30 lines to a page and groups of 9, three groups fit and the step is 27, so 63
        // lines give 0-27, 27-54 and 54-63. A groupsPerPage of 2 would lower the step to 18.
        int groups = pageLines / groupLines;
        if (spec.groupsPerPage > 0)
            groups = std::min(groups, spec.groupsPerPage);
        const int step = groups * groupLines;
        for (int first = 0; first < lineCount; first += step) {
            m_firstLines.push_back(first);
            m_endLines.push_back(std::min(lineCount, first + step));
        }
    } else {
        // A group longer than a page runs on over whole pages of its own.
        for (int group = 0; group < lineCount; group += groupLines) {
            const int end = std::min(lineCount, group + groupLines);
            // With 30 lines to a page, two groups of 40 give 0-30, 30-40, 40-70 and 70-80: a new
            // group starts a new page even when the last one has room. groupsPerPage plays no part
            // here.
            for (int first = group; first < end; first += pageLines) {
                m_firstLines.push_back(first);
                m_endLines.push_back(std::min(end, first + pageLines));
            }
        }
    }
    // An empty report still gets one page, with the empty range 0-0.
    if (m_firstLines.empty()) {
        m_firstLines.push_back(0);
        m_endLines.push_back(0);
    }
}

int linesPerPage(const ReportSpec& spec, const QPagedPaintDevice& device)
{
    // A4 upright with 15 mm margins leaves about 267 mm. With one info line, a heading line and
    // lines of 7 mm, the frame takes 31.5 mm and the footer 8, so 227.5 / 7 gives 32 lines.
    const double pageMm = device.height() / pixelsPerMm(device.logicalDpiY());
    const double bodyMm = pageMm - frameAboveLinesMm(spec) - FooterMm;
    // The small allowance keeps a page that holds exactly N lines from losing one to rounding.
    return std::max(1, int(std::floor(bodyMm / spec.lineHeightMm + 1e-6)));
}

Pagination paginate(const Report& report, const QPagedPaintDevice& device)
{
    return Pagination(report.spec(), report.lineCount(), linesPerPage(report.spec(), device));
}

RenderResult renderReport(const Report& report, const PageHeading& heading, QPagedPaintDevice& device,
                          const PageProgress& progress)
{
    const Pagination pages = paginate(report, device);
    QPainter painter;
    if (!painter.begin(&device))
        return RenderResult::Failed;
    PageDrawer drawer(painter, report, heading, device);
    for (int page = 0; page < pages.pageCount(); ++page) {
        // begin() has already opened the first page, so newPage() is called only from the second
        // on.
        if (page > 0 && !device.newPage()) {
            painter.end();
            return RenderResult::Failed;
        }
        drawer.draw(page, pages);
        // Asked after every page, the last one included, so a refusal there still cancels the
        // whole run. An empty callback means nobody is asked.
        if (progress && !progress(page + 1, pages.pageCount())) {
            painter.end();
            return RenderResult::Cancelled;
        }
    }
    // The device may finish its output only in end(), so the run counts as done only when that
    // succeeds too.
    return painter.end() ? RenderResult::Done : RenderResult::Failed;
}

} // namespace reports
