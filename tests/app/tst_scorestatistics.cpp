// The statistics of a subject's scores as plain figures, each case worked by hand: the counts,
// the average, highest and lowest, the pass and excellence rates at their exact marks, the
// score bands (also above the full mark and for other marks), the line the score query shows,
// the kinds of value that hold a score, and the marks read from UserDefault.ini.

#include <QtTest>

#include "app/ScoreStatistics.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/Value.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

using app::ScoreBands;
using app::ScoreStatistics;
using app::ScoreThresholds;
using Scores = std::vector<std::optional<double>>;
using Bands = std::array<int, ScoreBands::Count>;

// Checks the score figures in app/ScoreStatistics.h against hand-worked results, from single
// values up to the finished line of text. The recordset cases go through examRows, which fills the
// shipped tblExam declarations with rows in memory, and statisticsOf, which runs the computation
// over the 分数 column. The smaller cases call the value reader, the rounding, the band labels and
// the settings reader directly. Each case builds its own recordset or temporary folder, so no case
// depends on another having run. The metatype declarations let these types travel through Qt
// Test's data columns.
Q_DECLARE_METATYPE(Scores)
Q_DECLARE_METATYPE(Bands)
Q_DECLARE_METATYPE(ScoreThresholds)
Q_DECLARE_METATYPE(store::Value)

namespace {

// tblExam with the shipped declarations and these rows: subject "数学", or "语文" for the
// rows listed in `otherSubject`.
store::Recordset examRows(const Scores& scores, const std::vector<int>& otherSubject = {})
{
    // The counts rely on tblExam shipping without rows: a row in that file would be added to what
    // each case expects.
    store::Recordset rows(store::readTableFile(QUILLON_SHIPPED_DATA_DIR "/tblExam.xml"));
    for (int i = 0; i < int(scores.size()); ++i) {
        rows.addNew();
        // Ids start at 1, but the positions in `otherSubject` start at 0, so {1, 3} marks the rows
        // with ids 2 and 4.
        rows.setField("id", store::Value::integer(i + 1));
        const bool other = std::find(otherSubject.begin(), otherSubject.end(), i) != otherSubject.end();
        rows.setField("科目", store::Value::text(other ? "语文" : "数学"));
        rows.setField("学生", store::Value::text("学生" + std::to_string(i + 1)));
        const auto& score = scores[static_cast<std::size_t>(i)];
        // A missing score is stored as a null value, not as 0. A 0 would count as scored and pull
        // down the average and the lowest score.
        rows.setField("分数", score ? store::Value::real(*score) : store::Value());
    }
    rows.updateBatch();
    return rows;
}

ScoreStatistics statisticsOf(const store::Recordset& rows, const ScoreThresholds& thresholds = {})
{
    // The computation takes a column position, so the name is looked up here. Omitted thresholds
    // mean the default marks, 60 to pass and 90 for excellent.
    return app::computeScoreStatistics(rows, rows.fieldIndex("分数"), thresholds);
}

} // namespace

// Qt Test finds the cases by name: it runs figures_data() once to fill the table, then figures()
// once for each row of it. A renamed slot needs its _data partner renamed too, or it loses its
// rows.
class TestScoreStatistics : public QObject {
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void onlyTheVisibleRowsCount();
    void bandLabels_data();
    void bandLabels();
    void valuesThatHoldAScore_data();
    void valuesThatHoldAScore();
    void oneDecimalRoundsHalvesUp_data();
    void oneDecimalRoundsHalvesUp();
    void thresholdsFromTheSettingsFile_data();
    void thresholdsFromTheSettingsFile();
};

// Bands lists the counts from the bottom up: below the pass mark, four equal steps up to the full
// mark, then above it. With the usual marks a 75 lands in the third place, 70–79.
void TestScoreStatistics::figures_data()
{
    // The types and order here must match the values streamed into each row, and each name and
    // type must match its QFETCH in figures().
    QTest::addColumn<Scores>("scores");
    QTest::addColumn<ScoreThresholds>("thresholds");
    QTest::addColumn<int>("scored");
    QTest::addColumn<int>("missing");
    QTest::addColumn<Bands>("bands");
    QTest::addColumn<QString>("line");
    const ScoreThresholds usual;
    const auto none = std::nullopt;

    QTest::newRow("no rows") << Scores{} << usual << 0 << 0 << Bands{} << QString();
    // With nothing scored there is no average to divide out, so the line holds the count of
    // missing scores and nothing else.
    QTest::newRow("only rows without a score")
        << Scores{none, none} << usual << 0 << 2 << Bands{} << QStringLiteral("缺考 2");
    QTest::newRow("one row") << Scores{75} << usual << 1 << 0 << Bands{0, 0, 1, 0, 0, 0}
                             << "人数 1  平均分 75.0  最高分 75  最低分 75  及格率 100.0%  优秀率 0.0%";
    // (80 + 59.5) / 2 = 69.75; the two rows without a score count nowhere else.
    QTest::newRow("missing scores")
        << Scores{80, none, 59.5, none} << usual << 2 << 2 << Bands{1, 0, 0, 1, 0, 0}
        << "人数 2  平均分 69.8  最高分 80  最低分 59.5  及格率 50.0%  优秀率 0.0%  缺考 2";
    // 60 passes and 90 is excellent; half a point less is not. (60+90+59.5+89.5)/4 = 74.75.
    QTest::newRow("exactly 60 and 90")
        << Scores{60, 90, 59.5, 89.5} << usual << 4 << 0 << Bands{1, 1, 0, 1, 1, 0}
        << "人数 4  平均分 74.8  最高分 90  最低分 59.5  及格率 75.0%  优秀率 25.0%";
    // 100 is still in 90–100; 320.5 / 4 = 80.125.
    QTest::newRow("above 100") << Scores{100, 100.5, 120, 0} << usual << 4 << 0 << Bands{1, 0, 0, 0, 1, 2}
                               << "人数 4  平均分 80.1  最高分 120  最低分 0  及格率 75.0%  优秀率 75.0%";
    // 215 / 3 = 71.67; 2/3 and 1/3 of the rows.
    QTest::newRow("thirds") << Scores{70, 95, 50} << usual << 3 << 0 << Bands{1, 0, 1, 0, 1, 0}
                            << "人数 3  平均分 71.7  最高分 95  最低分 50  及格率 66.7%  优秀率 33.3%";
    // 150-point papers: bands 0–89, 90–104, 105–119, 120–134, 135–150, above 150.
    // 825 / 7 = 117.86; 6/7 = 85.71% pass at 90, 3/7 = 42.86% excellent at 135.
    QTest::newRow("150-point marks")
        << Scores{135, 150, 89.5, 90, 104.5, 105, 151} << ScoreThresholds{90, 135} << 7 << 0
        << Bands{1, 2, 1, 0, 2, 1}
        << "人数 7  平均分 117.9  最高分 151  最低分 89.5  及格率 85.7%  优秀率 42.9%";
    // Another excellence mark changes the rate, not the bands.
    QTest::newRow("excellent at 85")
        << Scores{85, 84.5} << ScoreThresholds{60, 85} << 2 << 0 << Bands{0, 0, 0, 2, 0, 0}
        << "人数 2  平均分 84.8  最高分 85  最低分 84.5  及格率 100.0%  优秀率 50.0%";
    // More rows than the pass reads ahead: 0 to 99, then one without a score.
    Scores hundred;
    // The sum of 0 to 99 is 4950, so the average is 49.5. Sixty scores lie below 60 and ten in
    // each of the next four bands, which gives 40 passes and 10 excellent.
    for (int score = 0; score < 100; ++score)
        hundred.push_back(score);
    hundred.push_back(none);
    QTest::newRow("a hundred rows")
        << hundred << usual << 100 << 1 << Bands{60, 10, 10, 10, 10, 0}
        << "人数 100  平均分 49.5  最高分 99  最低分 0  及格率 40.0%  优秀率 10.0%  缺考 1";
    // (-5 + 0.25) / 2 = -2.375, shown as -2.4. Scores below zero fall into the lowest band, and
    // the highest and lowest keep their own decimals instead of being rounded to one.
    QTest::newRow("negative and fractional")
        << Scores{-5, 0.25} << usual << 2 << 0 << Bands{2, 0, 0, 0, 0, 0}
        << "人数 2  平均分 -2.4  最高分 0.25  最低分 -5  及格率 0.0%  优秀率 0.0%";
}

void TestScoreStatistics::figures()
{
    QFETCH(Scores, scores);
    QFETCH(ScoreThresholds, thresholds);
    QFETCH(int, scored);
    QFETCH(int, missing);
    QFETCH(Bands, bands);
    QFETCH(QString, line);

    const store::Recordset rows = examRows(scores);
    const ScoreStatistics statistics = statisticsOf(rows, thresholds);
    // The counts are compared before the text, so a wrong count is reported as such and not as a
    // difference somewhere in the line.
    QCOMPARE(statistics.scored, scored);
    QCOMPARE(statistics.missing, missing);
    QCOMPARE(statistics.bandCounts, bands);
    QCOMPARE(app::statisticsLine(statistics), line);
}

void TestScoreStatistics::onlyTheVisibleRowsCount()
{
    // Positions 1 and 3, the 90 and the missing score, belong to 语文. That leaves 40, 70 and 100
    // for 数学: sum 210, two passes, one excellent and nothing missing.
    store::Recordset rows = examRows({40, 90, 70, std::nullopt, 100}, {1, 3});
    rows.setFilter("科目", store::Value::text("数学"));
    // Sorting puts 100 first, unlike the order in which the rows were added. The highest and
    // lowest must come out the same whatever the order.
    rows.sortDescending("分数");
    const ScoreStatistics statistics = statisticsOf(rows);
    QCOMPARE(statistics.scored, 3);
    QCOMPARE(statistics.missing, 0);
    QCOMPARE(statistics.sum, 210.0);
    QCOMPARE(statistics.highest, 100.0);
    QCOMPARE(statistics.lowest, 40.0);
    QCOMPARE(statistics.passed, 2);
    QCOMPARE(statistics.excellent, 1);

    // No row has this subject, so the filter leaves nothing visible and the line is empty although
    // the table still holds rows.
    rows.setFilter("科目", store::Value::text("物理"));
    QCOMPARE(app::statisticsLine(statisticsOf(rows)), QString());
}

// The full mark is the pass mark divided by 0.6, and the stretch between them is cut into four: 90
// gives 150 and steps of 15. A band between two whole bounds is labelled up to one below the next
// bound, so 59.5 still counts under "0–59".
void TestScoreStatistics::bandLabels_data()
{
    QTest::addColumn<double>("pass");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("100-point papers")
        << 60.0 << QStringList{"0–59", "60–69", "70–79", "80–89", "90–100", "高于100"};
    QTest::newRow("150-point papers")
        << 90.0 << QStringList{"0–89", "90–104", "105–119", "120–134", "135–150", "高于150"};
    QTest::newRow("120-point papers")
        << 72.0 << QStringList{"0–71", "72–83", "84–95", "96–107", "108–120", "高于120"};
    // A pass mark of 50 stands for a full mark of 83⅓: bounds that are not whole keep a decimal.
    QTest::newRow("bounds that are not whole")
        << 50.0 << QStringList{"0–49", "50–58.3", "58.3–66.7", "66.7–75", "75–83.3", "高于83.3"};
}

void TestScoreStatistics::bandLabels()
{
    QFETCH(double, pass);
    QFETCH(QStringList, labels);
    // The excellence mark is set to 1.5 times the pass mark, as with 60 and 90. The expected
    // labels follow from the pass mark alone.
    const ScoreBands bands(ScoreThresholds{pass, pass * 1.5});
    QCOMPARE(bands.labels(), labels);
}

void TestScoreStatistics::valuesThatHoldAScore_data()
{
    // The score column is a placeholder of 0.0 in the rows that hold no score, and it is not
    // compared there.
    QTest::addColumn<store::Value>("value");
    QTest::addColumn<bool>("holds");
    QTest::addColumn<double>("score");
    QTest::newRow("real") << store::Value::real(87.5) << true << 87.5;
    QTest::newRow("integer") << store::Value::integer(-3) << true << -3.0;
    QTest::newRow("unsigned") << store::Value::unsignedInteger(120) << true << 120.0;
    QTest::newRow("decimal") << store::Value::decimal("99.25") << true << 99.25;
    // Blanks around a number are accepted, while a unit after it, as in "80分" below, makes the
    // whole text no score.
    QTest::newRow("number text") << store::Value::text(" 72.5 ") << true << 72.5;
    QTest::newRow("null") << store::Value() << false << 0.0;
    QTest::newRow("empty text") << store::Value::text("") << false << 0.0;
    QTest::newRow("other text") << store::Value::text("缺考") << false << 0.0;
    QTest::newRow("number and more") << store::Value::text("80分") << false << 0.0;
    // Number parsers commonly accept "nan". Counted as a score it would turn the sum and the
    // average into NaN, so it has to be refused, as does infinity.
    QTest::newRow("text nan") << store::Value::text("nan") << false << 0.0;
    QTest::newRow("infinite real") << store::Value::real(std::numeric_limits<double>::infinity()) << false
                                   << 0.0;
    QTest::newRow("boolean") << store::Value::boolean(true) << false << 0.0;
}

void TestScoreStatistics::valuesThatHoldAScore()
{
    QFETCH(store::Value, value);
    QFETCH(bool, holds);
    QFETCH(double, score);
    double read = 0;
    QCOMPARE(app::scoreOfValue(value, &read), holds);
    if (holds)
        QCOMPARE(read, score);
}

void TestScoreStatistics::oneDecimalRoundsHalvesUp_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // 78.25 is exact in binary, so this is a true tie; rounding halves to even would give 78.2.
    QTest::newRow("half up") << 78.25 << "78.3";
    QTest::newRow("below half") << 78.24 << "78.2";
    QTest::newRow("whole") << 100.0 << "100.0";
    // A negative half moves away from zero, to -2.3 and not -2.2. The next row rounds to zero and
    // must not keep its minus sign.
    QTest::newRow("negative half") << -2.25 << "-2.3";
    QTest::newRow("tiny negative") << -0.01 << "0.0";
}

void TestScoreStatistics::oneDecimalRoundsHalvesUp()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(app::oneDecimal(value), text);
}

void TestScoreStatistics::thresholdsFromTheSettingsFile_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<ScoreThresholds>("thresholds");
    const ScoreThresholds usual;
    QTest::newRow("no file") << QByteArray() << usual;
    QTest::newRow("no section") << QByteArray("[UserDefault]\nUserName=admin\n") << usual;
    QTest::newRow("150-point marks")
        << QByteArray("[UserDefault]\nUserName=admin\n[Statistics]\nPass=90\nExcellent=135\n")
        << ScoreThresholds{90, 135};
    // The single key changes just its own mark: pass becomes 72 and excellence stays at 90. This
    // row also covers CRLF line ends and blanks around the equals sign.
    QTest::newRow("names in any case, one key")
        << QByteArray("[statistics]\r\npass = 72\r\n") << ScoreThresholds{72, 90};
    QTest::newRow("decimal and quoted")
        << QByteArray("[Statistics]\nPass=\" 57.5 \"\nExcellent=85\n") << ScoreThresholds{57.5, 85};
    QTest::newRow("equal marks") << QByteArray("[Statistics]\nPass=80\nExcellent=80\n")
                                 << ScoreThresholds{80, 80};
    QTest::newRow("keys of another section")
        << QByteArray("[UserDefault]\nPass=70\nExcellent=95\n[Statistics]\n") << usual;
    // A value that cannot be used discards both marks, so the valid 135 is dropped too. An empty
    // value, in the next row, counts as not given and leaves the other mark in force.
    QTest::newRow("not a number") << QByteArray("[Statistics]\nPass=及格\nExcellent=135\n") << usual;
    QTest::newRow("empty value") << QByteArray("[Statistics]\nPass=\nExcellent=95\n")
                                 << ScoreThresholds{60, 95};
    QTest::newRow("pass above excellent") << QByteArray("[Statistics]\nPass=95\nExcellent=90\n") << usual;
    // The order of the marks is checked after defaults are filled in: 95 against the default 90 is
    // refused, and both marks return to the defaults.
    QTest::newRow("pass above the default excellence mark") << QByteArray("[Statistics]\nPass=95\n") << usual;
    QTest::newRow("zero") << QByteArray("[Statistics]\nPass=0\nExcellent=90\n") << usual;
    QTest::newRow("negative") << QByteArray("[Statistics]\nPass=60\nExcellent=-90\n") << usual;
    QTest::newRow("infinite") << QByteArray("[Statistics]\nPass=60\nExcellent=inf\n") << usual;
}

void TestScoreStatistics::thresholdsFromTheSettingsFile()
{
    QFETCH(QByteArray, file);
    QFETCH(ScoreThresholds, thresholds);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("UserDefault.ini"));
    // A null array means no file is written, so the reader gets a path that does not exist. The
    // QFile lives in this block because leaving it closes the file and flushes the bytes before
    // they are read back.
    if (!file.isNull()) {
        QFile out(path);
        // Opened without text mode, so the line ends reach the disk exactly as the case spells
        // them on every platform.
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file), file.size());
    }
    const ScoreThresholds read = app::readScoreThresholds(path);
    QCOMPARE(read.pass, thresholds.pass);
    QCOMPARE(read.excellent, thresholds.excellent);
}

// These cases need no windows, so the main function sets up a core application without a GUI.
QTEST_GUILESS_MAIN(TestScoreStatistics)
#include "tst_scorestatistics.moc"
