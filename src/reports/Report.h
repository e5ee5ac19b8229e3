#pragma once

// A printed report as the page renderer sees it: a title, notes under it, the columns of its
// table and a run of lines of one fixed height, asked for one at a time, so that a report of
// 100,000 rows is drawn page by page without ever being held as text. Groups of lines (a
// student's report card) stay together on one page wherever they fit.

#include <QDate>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace reports {

struct ReportColumn {
    QString heading;
    double width = 1; // share of the table's width
    Qt::Alignment alignment = Qt::AlignLeft;
};

enum class LineKind {
    Cells,    // one text per column, ruled
    Headings, // the same, bold on a shaded ground (the column headings, a card's subjects)
    Text,     // cells[0] across the whole width, unruled
    Gap,      // nothing
};

struct ReportLine {
    LineKind kind = LineKind::Cells;
    QStringList cells;
};

struct ReportSpec {
    QString title;
    QStringList notes; // under the title on every page
    std::vector<ReportColumn> columns;
    bool headingsOnEveryPage = true; // the column headings head the table on every page
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double lineHeightMm = 7;
    int linesPerGroup = 1; // lines kept together on a page where they fit
    int groupsPerPage = 0; // at most this many groups to a page; 0: as many as fit
};

class Report {
public:
    explicit Report(ReportSpec spec) : m_spec(std::move(spec)) {}
    virtual ~Report() = default;
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const ReportSpec& spec() const { return m_spec; }
    virtual int lineCount() const = 0;
    virtual ReportLine line(int index) const = 0;

protected:
    // For a report that learns its title or notes from its data while it is made.
    ReportSpec& editSpec() { return m_spec; }

private:
    ReportSpec m_spec;
};

// What heads every page besides the report's own title.
struct PageHeading {
    QString school;
    QDate date;
};

// The school's name from [School] Name= of UserDefault.ini (or `otherFile`), else the credit
// without its leading dash; today's date.
PageHeading currentPageHeading(const QString& otherFile = QString());

// The page setup of a new report: A4, the report's orientation, 15 mm margins all round.
QPageLayout defaultPageLayout(const ReportSpec& spec);

} // namespace reports
