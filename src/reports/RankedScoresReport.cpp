/*
 * Lists one subject's scores with their ranks. The constructor does the work: it filters and sorts
 * the recordset, finds the columns, then derives ranks and statistics, so that line() only formats
 * one row. m_ranks runs parallel to the recordset's rows, so the recordset must not be sorted or
 * filtered again afterwards.
 */
#include "reports/RankedScoresReport.h"

#include "app/ExamTable.h"
#include "app/SubjectScores.h"
#include "reports/Ranking.h"
#include "reports/StudentRegister.h"
#include "store/Recordset.h"

namespace reports {

namespace {

// The order of these columns is the order in which line() appends its cells; both leave out 学号 on
// the same condition.
ReportSpec rankedSpec(bool withNumbers, const QString& subject)
{
    ReportSpec spec;
    spec.title = QStringLiteral("成绩单 - ") + subject;
    spec.columns.push_back({QStringLiteral("名次"), 0.8, Qt::AlignHCenter});
    if (withNumbers)
        spec.columns.push_back({QStringLiteral("学号"), 1.6, Qt::AlignLeft});
    spec.columns.push_back({QStringLiteral("学生"), 1.8, Qt::AlignLeft});
    spec.columns.push_back({QStringLiteral("分数"), 1.0, Qt::AlignRight});
    return spec;
}

} // namespace

// The base class is initialised before m_scores, so the schema is read from `scores` while it
// still owns the recordset.
RankedScoresReport::RankedScoresReport(std::unique_ptr<store::Recordset> scores, const QString& subject,
                                       const app::ScoreThresholds& thresholds)
    : Report(rankedSpec(scores->schema().indexOf(app::examtable::StudentNumber) >= 0, subject)),
      m_scores(std::move(scores))
{
    app::keepSubjectHighestFirst(*m_scores, subject);
    if (m_scores->schema().indexOf(app::examtable::StudentNumber) >= 0)
        m_numberColumn = m_scores->fieldIndex(app::examtable::StudentNumber);
    m_studentColumn = m_scores->fieldIndex(app::examtable::Student);
    m_scoreColumn = m_scores->fieldIndex(app::examtable::Score);

    const int rows = m_scores->recordCount();
    // A row without a usable score keeps an empty optional, which competitionRanks() turns into
    // rank 0 and line() prints as an empty cell.
    std::vector<std::optional<double>> values(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        double score = 0;
        if (app::scoreOfValue(m_scores->valueAt(row, m_scoreColumn), &score))
            values[std::size_t(row)] = score;
    }
    m_ranks = competitionRanks(values);
    m_statistics = app::computeScoreStatistics(*m_scores, m_scoreColumn, thresholds);
    const QString figures = app::statisticsLine(m_statistics);
    if (!figures.isEmpty())
        editSpec().notes = {figures};
}

// Defined here because the header only forward-declares Recordset, and unique_ptr needs the
// complete type to delete it.
RankedScoresReport::~RankedScoresReport() = default;

int RankedScoresReport::lineCount() const
{
    return m_scores->recordCount();
}

ReportLine RankedScoresReport::line(int index) const
{
    const int rank = m_ranks[std::size_t(index)];
    ReportLine line;
    line.cells << (rank > 0 ? QString::number(rank) : QString());
    if (m_numberColumn >= 0)
        line.cells << trimmedText(*m_scores, index, m_numberColumn);
    line.cells << printedValue(*m_scores, index, m_studentColumn)
               << printedValue(*m_scores, index, m_scoreColumn);
    return line;
}

} // namespace reports
