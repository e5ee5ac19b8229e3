// A save on a folder that several runs share, beside the save it replaces. Score tables of
// 10,000 and 100,000 rows are generated with the declarations of the shipped tblExam.xml; each
// iteration adds one score and saves it:
//
//   BM_SaveXml         the window's copy written whole (SaveXml, keeping the replaced version):
//                      the write alone, the floor of any save;
//   BM_CheckedSaveXml  a window's save before the shared save: the table read to see that it is
//                      still there and usable, then the window's copy written whole by SaveXml;
//   BM_SharedSave      a window's save now, through the file source: the table's lock, the one
//                      read of the file, the added row applied onto it, the merged table written
//                      as SaveXml writes it.
//
// The goal is a shared save within 1.3x of the window's save before it (BM_CheckedSaveXml);
// both ratios, to that save and to the write alone, are printed after the runs.
// Build with -DCMAKE_BUILD_TYPE=Release (QUILLON_BUILD_TYPE=Release scripts/build.sh) and run
// build/bin/bench_shared.

#include "BenchSupport.h"

#include "store/AdoXml.h"
#include "store/FileTableSource.h"
#include "store/TableChanges.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::filesystem::path tableFolder(int rows)
{
    static std::map<int, std::filesystem::path> made;
    if (auto found = made.find(rows); found != made.end())
        return found->second;
    const std::filesystem::path folder = bench::makeScratchFolder("bench_shared-" + std::to_string(rows));
    std::string text = bench::shippedTableHead("tblExam");
    bench::Lcg random{7};
    for (int row = 1; row <= rows; ++row) {
        text += "\t<z:row id='" + std::to_string(row) + "' 科目='" +
                bench::Subjects[random.next(18)] // the first 18 need no escape
                + "' 学生='" + bench::randomChineseName(random) + "' 分数='" +
                std::to_string(random.next(100)) + "' 学号='" + std::to_string(2026000000 + row) + "'/>\r\n";
    }
    text += "</rs:data>\r\n</xml>";
    bench::writeFile(folder / "tblExam.xml", text);
    made.emplace(rows, folder);
    return folder;
}

void addScore(store::Recordset& scores, int entry)
{
    scores.addNew();
    scores.setField("id", store::Value::integer(store::nextId(scores)));
    scores.setField("科目", store::Value::text("语文"));
    scores.setField("学生", store::Value::text("c-" + std::to_string(entry)));
    scores.setField("分数", store::Value::real(entry % 100));
}

// The window's copy, read once, gains a score and is written whole each time.
void BM_SaveXml(benchmark::State& state)
{
    const bench::UseFolder use(tableFolder(int(state.range(0))));
    std::unique_ptr<store::Recordset> copy = store::Db().OpenXMl("tblExam");
    int entry = 0;
    for (auto _ : state) {
        addScore(*copy, entry++);
        copy->updateBatch();
        benchmark::DoNotOptimize(store::SaveXml(*copy, "tblExam"));
    }
}

// The same, as a window saved it before: the look at the table first, then the whole copy.
void BM_CheckedSaveXml(benchmark::State& state)
{
    const bench::UseFolder use(tableFolder(int(state.range(0))));
    std::unique_ptr<store::Recordset> copy = store::Db().OpenXMl("tblExam");
    int entry = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store::Db().OpenXMl("tblExam"));
        addScore(*copy, entry++);
        copy->updateBatch();
        benchmark::DoNotOptimize(store::SaveXml(*copy, "tblExam"));
    }
}

// The same score saved as the windows save now: only the change goes, onto the file as it is.
void BM_SharedSave(benchmark::State& state)
{
    const bench::UseFolder use(tableFolder(int(state.range(0))));
    store::FileTableSource source;
    std::unique_ptr<store::Recordset> copy = source.read("tblExam");
    int entry = 0;
    for (auto _ : state) {
        addScore(*copy, entry++);
        store::SaveResult saved = source.save("tblExam", store::pendingChanges(*copy), {});
        if (saved.kind != store::SaveResult::Kind::Saved)
            state.SkipWithError("not saved");
        copy = std::move(saved.fresh);
    }
}

BENCHMARK(BM_SaveXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckedSaveXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nshared save / the window's save before it (a still-usable read + SaveXml; goal <= 1.30),"
                " and / the write alone (SaveXml):\n");
    for (const char* rows : {"10000", "100000"}) {
        const std::string shared = std::string("BM_SharedSave/") + rows;
        const std::string before = std::string("BM_CheckedSaveXml/") + rows;
        const std::string write = std::string("BM_SaveXml/") + rows;
        std::printf("  %6s rows: %.2f before, %.2f write alone\n", rows, reporter.ratio(shared, before),
                    reporter.ratio(shared, write));
    }
    benchmark::Shutdown();
    return 0;
}
