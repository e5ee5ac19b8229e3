// Score statistics benchmarks. Score tables of 100,000 and 1,000,000 rows over 20 subjects
// (scores 0 to 100 in half points, one row in a hundred without a score) are written with the
// declarations of the shipped tblExam.xml through the store's own writer.
//
// - BM_OpenXMl/N: Db().OpenXMl("tblExam"), then the recordset dropped: the floor.
// - BM_SubjectStatistics/N: what a choice adds to the score query: the marks read from
//   UserDefault.ini, one pass over the chosen subject's visible rows (the recordset filtered
//   and sorted as the window holds it, about N/20 rows) and the statistics line.
// - BM_EveryRowStatistics/N: the same pass over every row, unfiltered: a table of one subject.
// - BM_ChartFollows: the shown band chart following a new choice (bars, axes, one paint).
//
// After the runs the ratios to OpenXMl are printed; the goal is statistics <= 0.05 x OpenXMl.

#include "BenchSupport.h"

#include "app/ScoreStatistics.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/clsCurrentDb.h"
#include "windows/frmScoreChart.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

using bench::SubjectCount;
using bench::Subjects;

const fs::path& benchRoot()
{
    static const fs::path root = bench::makeScratchFolder("quillon-bench-statistics");
    return root;
}

// A program folder holding tblExam.xml of `rows` rows and a UserDefault.ini with the usual marks.
const fs::path& programFolder(int rows)
{
    static std::map<int, fs::path> folders;
    if (auto found = folders.find(rows); found != folders.end())
        return found->second;
    const fs::path folder = benchRoot() / ("exam-" + std::to_string(rows));
    fs::create_directories(folder);

    store::Recordset scores(store::readTableFile(QUILLON_SHIPPED_DATA_DIR "/tblExam.xml"));
    std::mt19937 random(2026u);
    std::uniform_int_distribution<int> subject(0, SubjectCount - 1), halfPoints(0, 200), percent(0, 99);
    for (int id = 1; id <= rows; ++id) {
        scores.addNew();
        scores.setField("id", store::Value::integer(id));
        scores.setField("科目", store::Value::text(Subjects[subject(random)]));
        scores.setField("学生", store::Value::text("学生" + std::to_string(id % 500)));
        if (percent(random) != 0)
            scores.setField("分数", store::Value::real(halfPoints(random) / 2.0));
    }
    scores.updateBatch();
    store::writeTableFile(scores.table(), (folder / "tblExam.xml").string());
    std::ofstream(folder / "UserDefault.ini")
        << "[UserDefault]\r\nUserName=admin\r\n[Statistics]\r\nPass=60\r\n"
           "Excellent=90\r\n";
    return folders.emplace(rows, folder).first->second;
}

std::unique_ptr<store::Recordset> openScores(benchmark::State& state)
{
    auto scores = store::Db().OpenXMl("tblExam");
    if (!scores)
        state.SkipWithError("tblExam did not open");
    return scores;
}

void BM_OpenXMl(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bench::UseFolder use(programFolder(rows));
    store::Db().OpenXMl("tblExam"); // warm-up: page cache and heap, untimed
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblExam");
        benchmark::DoNotOptimize(recordset.get());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// The marks, the pass and the line, as the query window takes them at every choice.
void measureStatistics(benchmark::State& state, const store::Recordset& rows)
{
    const int scoreColumn = rows.fieldIndex("分数");
    for (auto _ : state) {
        const app::ScoreThresholds marks = app::readScoreThresholds();
        const app::ScoreStatistics statistics = app::computeScoreStatistics(rows, scoreColumn, marks);
        QString line = app::statisticsLine(statistics);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * rows.recordCount());
    state.counters["visible_rows"] = rows.recordCount();
}

void BM_SubjectStatistics(benchmark::State& state)
{
    const bench::UseFolder use(programFolder(static_cast<int>(state.range(0))));
    auto scores = openScores(state);
    if (!scores)
        return;
    scores->setFilter("科目", store::Value::text("数学"));
    scores->sortDescending("分数");
    measureStatistics(state, *scores);
}

void BM_EveryRowStatistics(benchmark::State& state)
{
    const bench::UseFolder use(programFolder(static_cast<int>(state.range(0))));
    auto scores = openScores(state);
    if (scores)
        measureStatistics(state, *scores);
}

// The chart's part of a choice does not grow with the table: two subjects' bars in turn.
void BM_ChartFollows(benchmark::State& state)
{
    app::ScoreStatistics first;
    first.scored = 50;
    first.bandCounts = {5, 8, 12, 15, 9, 1};
    app::ScoreStatistics second;
    second.scored = 40;
    second.bandCounts = {10, 10, 10, 5, 5, 0};
    QWidget owner;
    app::frmScoreChart chart(&owner);
    chart.show();
    QApplication::processEvents();
    const app::ScoreBands bands;
    bool toggle = false;
    for (auto _ : state) {
        toggle = !toggle;
        chart.showSubject(toggle ? QStringLiteral("数学") : QStringLiteral("语文"), toggle ? &first : &second,
                          bands);
        chart.repaint();
        QApplication::processEvents();
    }
}

BENCHMARK(BM_OpenXMl)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubjectStatistics)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryRowStatistics)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartFollows)->Unit(benchmark::kMillisecond);

// The ratios that the goal is stated in.
void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\nRatios to OpenXMl of the same table (goal: subject statistics <= 0.05)\n"
                "rows       subject statistics  every-row statistics\n");
    for (const char* rows : {"100000", "1000000"}) {
        const std::string n = std::string("/") + rows;
        std::printf("%-9s %19.4f %21.4f\n", rows, runs.ratio("BM_SubjectStatistics" + n, "BM_OpenXMl" + n),
                    runs.ratio("BM_EveryRowStatistics" + n, "BM_OpenXMl" + n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int status = bench::runBenchmarks(argc, argv, "bench_statistics", printRatios);
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return status;
}
