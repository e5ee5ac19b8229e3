#pragma once

// The figures of one subject's scores: how many rows carry a score, their average, highest
// and lowest, the shares at or above the pass and the excellence marks, and how many scores
// fall in each score band. They are taken in one pass over a recordset's visible rows (the
// rows the score query shows); rows without a score are counted apart and left out of every
// other figure.

#include <QString>
#include <QStringList>

#include <array>

namespace store {
class Recordset;
class Value;
} // namespace store

namespace app {

// The marks from which a score counts as passed and as excellent (at or above them).
struct ScoreThresholds {
    double pass = 60;
    double excellent = 90;

    bool operator==(const ScoreThresholds& other) const = default;
};

// Pass and Excellent of section Statistics in UserDefault.ini (or `otherFile`). A key that is
// absent keeps its default; a value that is no number or not above zero, or a pass mark above
// the excellence mark, gives both defaults (60 and 90).
ScoreThresholds readScoreThresholds(const QString& otherFile = QString());

// The score bands of the chart. With the default marks: 0–59, 60–69, 70–79, 80–89, 90–100 and
// above 100. They follow the pass mark, taken as 60% of the full mark: the full mark is the
// pass mark / 0.6 (150 for a pass mark of 90), the first band ends below the pass mark, the
// next four are a tenth of the full mark wide, the fifth includes the full mark, and the last
// holds what lies above it. Negative scores count in the first band.
class ScoreBands {
public:
    static constexpr int Count = 6;
    static constexpr int AboveFull = Count - 1;

    explicit ScoreBands(const ScoreThresholds& thresholds = ScoreThresholds());

    int bandOf(double score) const
    {
        int band = 0;
        while (band < 4 && score >= m_bounds[static_cast<std::size_t>(band)])
            ++band;
        return band < 4 || score <= m_bounds[4] ? band : AboveFull;
    }
    // "0–59", …, "90–100", "高于100"; bounds that are not whole show one decimal.
    QString label(int band) const;
    QStringList labels() const;

private:
    // The lower bounds of bands 1 to 4, then the full mark.
    std::array<double, 5> m_bounds;
};

struct ScoreStatistics {
    int scored = 0;  // rows with a score
    int missing = 0; // rows without one
    double sum = 0;
    double highest = 0;
    double lowest = 0;
    int passed = 0;
    int excellent = 0;
    std::array<int, ScoreBands::Count> bandCounts{};

    // Counts one more row with a score; a row without one only adds to `missing`.
    void add(double score, const ScoreThresholds& thresholds, const ScoreBands& bands)
    {
        if (scored == 0) {
            highest = lowest = score;
        } else {
            highest = score > highest ? score : highest;
            lowest = score < lowest ? score : lowest;
        }
        ++scored;
        sum += score;
        passed += score >= thresholds.pass;
        excellent += score >= thresholds.excellent;
        ++bandCounts[static_cast<std::size_t>(bands.bandOf(score))];
    }

    // Meaningful only when scored > 0.
    double average() const { return sum / scored; }
    double passPercent() const { return 100.0 * passed / scored; }
    double excellentPercent() const { return 100.0 * excellent / scored; }
};

// The score a field holds: a number of any numeric kind, or a text that reads whole as a
// number. Null, other kinds, other texts and values that are not finite hold no score.
bool scoreOfValue(const store::Value& value, double* score);

// One pass over the visible rows of `rows`, reading the column `scoreColumn`.
ScoreStatistics computeScoreStatistics(const store::Recordset& rows, int scoreColumn,
                                       const ScoreThresholds& thresholds);

// The statistics line of the score query: "人数 N  平均分 x.x  最高分 x  最低分 x  及格率 x.x%
// 优秀率 x.x%", then "  缺考 N" when rows lack a score; only "缺考 N" when no row has a score,
// and empty without any row.
QString statisticsLine(const ScoreStatistics& statistics);

// A figure rounded to one decimal, halves away from zero ("78.3" for 78.25).
QString oneDecimal(double value);

} // namespace app
