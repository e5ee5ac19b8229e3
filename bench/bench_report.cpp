// Printed report benchmark. A score table of one subject with 10,000 and 100,000 rows
// (Chinese names, a 学号 each, scores 0 to 100 in half points so that many tie, one row in a
// hundred without a score) is generated in memory with the declarations of the shipped
// tblExam.xml.
//
// - BM_WorkbookExport/N: the score query's "打印明细" of those rows: ExportToExcel of the view
//   filtered to the subject and sorted highest first (opener seam recording, no program
//   started). The view is sorted before the timing starts.
// - BM_RankedPdf/N: the ranked list of the same rows laid out and written as a PDF file: the
//   report made from a fresh copy of the table (filter, sort, ranks, the statistics line),
//   every page counted and drawn, the file written and put in place. The copy is made before
//   the timing starts.
//
// While the PDF is written the heap in use is sampled after every page (mallinfo2), from
// just before the writing began: it shows that laying out and writing do not grow with the
// number of rows. After the runs a table of ratios is printed; the goals are PDF <= 3 x the
// workbook at 10,000 rows and the same heap growth at 10,000 and 100,000 rows.

#include "WorkbookBench.h"

#include "app/SubjectScores.h"
#include "export/ExportToExcel.h"
#include "reports/PdfFile.h"
#include "reports/RankedScoresReport.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

QTemporaryDir* g_folder = nullptr;
const QString Subject = QStringLiteral("数学");

const store::Table& scoreTable(int rows)
{
    static std::map<int, store::Table> tables;
    if (auto found = tables.find(rows); found != tables.end())
        return found->second;
    store::Table table = store::readTableFile(std::string(QUILLON_SHIPPED_DATA_DIR) + "/tblExam.xml");
    table.rows.reserve(std::size_t(rows));
    bench::Lcg random{2026};
    for (int i = 1; i <= rows; ++i) {
        using store::Value;
        char number[32];
        std::snprintf(number, sizeof number, "2026%06d", i);
        std::vector<Value> values;
        values.push_back(Value::integer(i));
        values.push_back(Value::text(Subject.toStdString()));
        values.push_back(Value::text(bench::randomChineseName(random)));
        values.push_back(random.next(100) == 0 ? Value() : Value::real(random.next(201) / 2.0));
        values.push_back(Value::text(number));
        table.rows.emplace_back(std::move(values));
    }
    return tables.emplace(rows, std::move(table)).first->second;
}

void BM_WorkbookExport(benchmark::State& state)
{
    const int rows = int(state.range(0));
    store::Recordset view(scoreTable(rows));
    app::keepSubjectHighestFirst(view, Subject);
    for (auto _ : state) {
        if (app::ExportToExcel(&view, QStringLiteral("数学成绩")).isEmpty())
            state.SkipWithError("the export wrote no workbook");
        state.PauseTiming();
        bench::removeFilesIn(*g_folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_RankedPdf(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString path = g_folder->filePath(QStringLiteral("ranked.pdf"));
    const reports::PageHeading heading{QStringLiteral("第一中学"), QDate(2026, 6, 30)};
    bench::HeapWatch watch;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<store::Recordset>(scoreTable(rows));
        state.ResumeTiming();
        reports::RankedScoresReport report(std::move(copy), Subject, app::ScoreThresholds());
        watch.reset();
        reports::writeReportPdf(report, heading, path, reports::ExistingFile::Refuse,
                                [&](int drawn, int count) {
                                    watch.sample();
                                    pages = count;
                                    return drawn > 0;
                                });
        state.PauseTiming();
        state.counters["heap_growth_MB"] = watch.growthMB();
        state.counters["pages"] = pages;
        state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
        bench::removeFilesIn(*g_folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_WorkbookExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RankedPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string runName(const char* benchmark, int rows)
{
    return std::string(benchmark) + '/' + std::to_string(rows) + "/real_time";
}

void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\n%8s  %8s  %12s  %10s  %10s  %16s\n", "rows", "pages", "workbook ms", "PDF ms", "PDF/xlsx",
                "PDF heap MB");
    for (const int rows : {10000, 100000}) {
        const std::string workbook = runName("BM_WorkbookExport", rows);
        const std::string pdf = runName("BM_RankedPdf", rows);
        if (!runs.has(pdf))
            continue;
        std::printf("%8d  %8.0f  %12.1f  %10.1f  %10.2f  %16.2f\n", rows, runs.counter(pdf, "pages"),
                    runs.time(workbook), runs.time(pdf), runs.ratio(pdf, workbook),
                    runs.counter(pdf, "heap_growth_MB"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runWorkbookBenchmarks(argc, argv, "bench_report", printRatios, g_folder);
}
