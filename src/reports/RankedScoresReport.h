#pragma once

// One subject's scores as the score query lists them (highest first, equal scores in file
// order, rows without a score last), with 名次 first (equal scores share a rank: 1, 2, 2, 4)
// and the query's statistics line above the table.

#include "app/ScoreStatistics.h"
#include "reports/Report.h"

#include <memory>
#include <vector>

namespace store {
class Recordset;
}

namespace reports {

class RankedScoresReport : public Report {
public:
    // `scores` is tblExam as read; it is filtered and sorted here.
    RankedScoresReport(std::unique_ptr<store::Recordset> scores, const QString& subject,
                       const app::ScoreThresholds& thresholds);
    ~RankedScoresReport() override;

    int lineCount() const override;
    ReportLine line(int index) const override;

    const app::ScoreStatistics& statistics() const { return m_statistics; }

private:
    std::unique_ptr<store::Recordset> m_scores;
    int m_numberColumn = -1; // 学号, in a table that has it
    int m_studentColumn = -1;
    int m_scoreColumn = -1;
    std::vector<int> m_ranks; // 0: no score
    app::ScoreStatistics m_statistics;
};

} // namespace reports
