#pragma once

// The school's statistics table: for each subject one row per class with the score query's
// figures over that class's scores (人数, 平均分, 最高分, 最低分, 及格率, 优秀率, 缺考), then
// the rows that no class can be named for, then the whole school.
//
// A score row is placed in its student's class through the student: by 学号 where the row
// has one, else by name. Rows whose name two students share, without a 学号, are counted apart
// as "重名 N" and never given to either; rows that name no student as "未登记 N"; students
// whose class is not in tblClass under "未分班". The school's row counts every row of the
// subject, so it holds exactly the score query's figures.

#include "app/ScoreStatistics.h"
#include "reports/Report.h"

#include <optional>
#include <vector>

namespace store {
class Recordset;
}

namespace reports {

class StatisticsSummaryReport : public Report {
public:
    struct Row {
        QString subject;
        QString group; // the class's name, "未分班", "重名 N", "未登记 N" or "全校"
        std::optional<app::ScoreStatistics> figures; // none for a count-only row
    };

    StatisticsSummaryReport(const store::Recordset& students, const store::Recordset& classes,
                            const store::Recordset& subjects, const store::Recordset& scores,
                            const app::ScoreThresholds& thresholds);

    const std::vector<Row>& rows() const { return m_rows; }

    int lineCount() const override { return int(m_rows.size()); }
    ReportLine line(int index) const override;

private:
    std::vector<Row> m_rows;
};

} // namespace reports
