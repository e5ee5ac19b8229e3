/*
 * Turns one column of a recordset into counts, average, extremes, pass shares and band counts, and
 * formats them as a line of text. The thresholds are read first and then determine both the pass
 * counts and the band bounds. computeScoreStatistics reads each visible row once and either adds
 * its score or counts it as missing. statisticsLine divides by the number of scores only after
 * checking that there are some. Band labels are derived from the same bounds that sort the scores,
 * so the two cannot drift apart.
 */
#include "app/ScoreStatistics.h"

#include "app/modIni.h"
#include "store/Recordset.h"
#include "store/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace app {

namespace {

const QString StatisticsSection = QStringLiteral("Statistics");

// A mark set in the file; `fallback` when the key is absent, nothing when it is unusable.
bool readMark(const QString& key, double fallback, const QString& otherFile, double* mark)
{
    // The empty default makes an absent key and a blank value look alike; both take the fallback.
    const QString text = ReadIni(key, QString(), otherFile, StatisticsSection).trimmed();
    if (text.isEmpty()) {
        *mark = fallback;
        return true;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return false;
    *mark = value;
    return true;
}

bool isWhole(double value)
{
    return value == std::floor(value);
}

QString markText(double value)
{
    // 75 is shown as "75", and 58.33 as "58.3".
    return isWhole(value) ? QString::number(static_cast<long long>(value)) : oneDecimal(value);
}

// The highest mark shown for a band that ends below `next`: one less when both are whole.
QString upperText(double lower, double next)
{
    // Bounds 60 and 70 give "69"; bounds 50 and 58.33 give "58.3", because subtracting one would
    // leave a gap between fractional bands.
    return markText(isWhole(lower) && isWhole(next) ? next - 1 : next);
}

bool numberOfText(std::string_view text, double* number)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
    // The whole text has to be consumed, so "85分" is refused although it begins with a number.
    // from_chars can also yield infinity or NaN, which the last test rejects.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(*number);
}

} // namespace

ScoreThresholds readScoreThresholds(const QString& otherFile)
{
    const ScoreThresholds defaults;
    ScoreThresholds read;
    // The marks stand or fall together. Pass 80 with Excellent absent gives 80 and 90, but Pass 95
    // with Excellent absent exceeds 90 and brings back both defaults.
    if (!readMark(QStringLiteral("Pass"), defaults.pass, otherFile, &read.pass) ||
        !readMark(QStringLiteral("Excellent"), defaults.excellent, otherFile, &read.excellent) ||
        read.pass > read.excellent)
        return defaults;
    return read;
}

ScoreBands::ScoreBands(const ScoreThresholds& thresholds)
{
    // Sixths of the pass mark are tenths of the full mark; 60 and 90 give whole bounds exactly.
    const double pass = thresholds.pass;
    // A pass mark of 90 gives 90, 105, 120, 135 and 150. Multiplying before dividing keeps 60 * 7
    // / 6 at exactly 70.
    m_bounds = {pass, pass * 7 / 6, pass * 8 / 6, pass * 9 / 6, pass * 10 / 6};
}

QString ScoreBands::label(int band) const
{
    const auto bound = [this](int index) { return m_bounds[static_cast<std::size_t>(index)]; };
    if (band == 0)
        return QStringLiteral("0–") + upperText(0, bound(0));
    if (band < 4)
        return markText(bound(band - 1)) + QStringLiteral("–") + upperText(bound(band - 1), bound(band));
    // The full mark belongs to this band, so its upper end is shown as it is and not lowered by
    // one: "90–100".
    if (band == 4)
        return markText(bound(3)) + QStringLiteral("–") + markText(bound(4));
    return QStringLiteral("高于") + markText(bound(4));
}

QStringList ScoreBands::labels() const
{
    QStringList all;
    for (int band = 0; band < Count; ++band)
        all << label(band);
    return all;
}

// The score may have been written even when the result is false, as for a real that is not finite,
// so callers must test the result before using it.
bool scoreOfValue(const store::Value& value, double* score)
{
    using Kind = store::Value::Kind;
    switch (value.kind()) {
    case Kind::Integer:
        *score = static_cast<double>(value.asInteger());
        return true;
    case Kind::Unsigned:
        *score = static_cast<double>(value.asUnsigned());
        return true;
    case Kind::Real:
        *score = value.asReal();
        return std::isfinite(*score);
    case Kind::Decimal:
        return numberOfText(value.asDecimal().text, score);
    case Kind::Text:
        return numberOfText(value.asText(), score);
    default:
        return false;
    }
}

ScoreStatistics computeScoreStatistics(const store::Recordset& rows, int scoreColumn,
                                       const ScoreThresholds& thresholds)
{
    // Built once from the thresholds that add() also receives, so bands and pass counts rest on
    // the same pass mark.
    const ScoreBands bands(thresholds);
    ScoreStatistics statistics;
    const int count = rows.recordCount();
    for (int row = 0; row < count; ++row) {
        double score = 0;
        // Scores are real numbers in the shipped table, read straight from their column; other
        // kinds take the longer way.
        const bool scored = rows.realAt(row, scoreColumn, score)
                                ? std::isfinite(score)
                                : scoreOfValue(rows.valueAt(row, scoreColumn), &score);
        if (!scored) {
            ++statistics.missing;
            continue;
        }
        statistics.add(score, thresholds, bands);
    }
    return statistics;
}

QString oneDecimal(double value)
{
    const double rounded = std::round(value * 10) / 10;
    // -0.0 would print as "-0.0".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 1);
}

QString statisticsLine(const ScoreStatistics& statistics)
{
    const QString missing = QStringLiteral("缺考 %1").arg(statistics.missing);
    // A subject whose rows all lack a score still shows how many are absent.
    if (statistics.scored == 0)
        return statistics.missing > 0 ? missing : QString();
    const auto number = [](double value) { return QString::fromStdString(store::shortestDecimal(value)); };
    QString line =
        QStringLiteral("人数 %1  平均分 %2  最高分 %3  最低分 %4  及格率 %5%  优秀率 %6%")
            .arg(statistics.scored)
            .arg(oneDecimal(statistics.average()), number(statistics.highest), number(statistics.lowest),
                 oneDecimal(statistics.passPercent()), oneDecimal(statistics.excellentPercent()));
    if (statistics.missing > 0)
        line += QStringLiteral("  ") + missing;
    return line;
}

} // namespace app
