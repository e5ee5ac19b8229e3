// Grid benchmarks. A student table of 10,000 and 100,000 rows is generated with the
// declarations of the shipped tblStudent.xml (11 columns, Chinese names, addresses and places,
// a birth date). Measured side by side in one run:
//   BM_OpenXMl       Db().OpenXMl of the file (the floor the goal is stated against);
//   BM_GridShow      a new grid (of the student search window's size) given the open
//                    recordset as its data source and shown, until its cells have been painted;
//   BM_GridReplace   a shown grid given another open recordset of the same file (what a
//                    window does after every save), until it has painted again;
//   BM_GridScroll    the shown grid scrolled to another place of the table and painted.
// The goal: showing costs at most 0.2 x opening the same file. After the runs the ratios are
// printed (medians with --benchmark_repetitions). Runs under the offscreen platform.

#include "BenchSupport.h"

#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "store/AppPath.h"
#include "store/clsCurrentDb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTableView>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------
// The generated table.

const fs::path& benchRoot()
{
    static const fs::path root = bench::makeScratchFolder("quillon-bench-grid");
    return root;
}

using bench::Lcg;

void appendStudentRow(std::string& out, int id, Lcg& random)
{
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "欧阳"};
    static const char* const givenNames[] = {"伟", "芳",   "娜",   "敏",   "静",
                                             "强", "秀英", "子涵", "浩然", "明"};
    static const char* const districts[] = {"北京市海淀区", "上海市浦东新区", "广州市天河区",
                                            "成都市武侯区", "西安市雁塔区",   "杭州市西湖区"};
    static const char* const nations[] = {"汉", "汉", "汉", "回", "满", "壮", "蒙古"};
    static const char* const places[] = {"北京", "河北保定", "山东济南", "江苏南京", "四川成都", "宁夏银川"};

    const int age = 14 + static_cast<int>(random.next(5));
    char phone[16];
    std::snprintf(phone, sizeof phone, "1%02u%08u", 30 + random.next(60), random.next(100000000));
    char birth[32];
    std::snprintf(birth, sizeof birth, "%04d-%02u-%02uT00:00:00", 2026 - age - 1, 1 + random.next(12),
                  1 + random.next(28));
    out += "\t<z:row id='" + std::to_string(id) + "' 学号='" + std::to_string(2026000000LL + id) +
           "' 名字='" + surnames[random.next(10)] + givenNames[random.next(10)] + "' 性别='" +
           (random.next(2) ? "男" : "女") + "' 年龄='" + std::to_string(age) + "'\r\n\t\t 联系电话='" +
           phone + "' 家庭地址='" + districts[random.next(6)] + "学院路" +
           std::to_string(1 + random.next(300)) + "号' 民族='" + nations[random.next(7)] + "' 籍贯='" +
           places[random.next(6)] + "' 出生年月日='" + birth + "' ClassID='" +
           std::to_string(1 + random.next(12)) + "'/>\r\n";
}

// The folder that holds tblStudent.xml with this many rows.
const fs::path& studentFolder(int rows)
{
    static std::map<int, fs::path> folders;
    if (const auto found = folders.find(rows); found != folders.end())
        return found->second;
    const fs::path folder = benchRoot() / ("rows-" + std::to_string(rows));
    fs::create_directories(folder);
    std::string bytes = bench::shippedTableHead("tblStudent");
    Lcg random{12345u};
    for (int id = 1; id <= rows; ++id)
        appendStudentRow(bytes, id, random);
    bytes += "</rs:data>\r\n</xml>";
    std::ofstream(folder / "tblStudent.xml", std::ios::binary) << bytes;
    return folders.emplace(rows, folder).first->second;
}

std::unique_ptr<store::Recordset> openStudents(int rows)
{
    store::setAppPathForTesting(studentFolder(rows).string());
    auto recordset = store::Db().OpenXMl("tblStudent");
    if (!recordset || recordset->recordCount() != rows)
        throw std::runtime_error("the generated tblStudent.xml did not open with every row");
    return recordset;
}

// ---------------------------------------------------------------------------------------
// A grid in a window of the size a child window has, and a wait for its cells' paint.

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The student search window's grid, the largest that shows the student table: 11535 x 5415
// twips at (120, 720).
struct ShownGrid {
    QWidget window;
    app::DataGrid* grid;
    PaintWatch watch;

    ShownGrid()
    {
        const QRect place = app::twipsRect(120, 720, 11535, 5415);
        window.resize(place.right() + place.left(), place.bottom() + place.left());
        grid = new app::DataGrid(&window);
        grid->setGeometry(place);
        grid->view()->viewport()->installEventFilter(&watch);
    }

    // Returns once the cells have been painted (the paint runs inside processEvents).
    void waitForPaint()
    {
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// The timed steps, kept out of line so that a profiler can collect them alone
// (valgrind --toggle-collect='*showRecordset*').
[[gnu::noinline]] void showRecordset(ShownGrid& shown, store::Recordset* recordset)
{
    shown.watch.painted = false;
    shown.grid->setDataSource(recordset);
    shown.window.show();
    shown.waitForPaint();
}

void BM_OpenXMl(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    openStudents(rows); // warm-up: page cache and heap, untimed
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl("tblStudent");
        benchmark::DoNotOptimize(recordset.get());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_GridShow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const auto recordset = openStudents(rows);
    {
        ShownGrid warmUp; // fonts, styles and the platform's first window, untimed
        warmUp.grid->setDataSource(recordset.get());
        warmUp.window.show();
        warmUp.waitForPaint();
        warmUp.grid->setDataSource(nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownGrid>();
        state.ResumeTiming();
        showRecordset(*shown, recordset.get());
        state.PauseTiming();
        shown->grid->setDataSource(nullptr);
        shown.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_GridReplace(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    std::unique_ptr<store::Recordset> shownRows = openStudents(rows);
    ShownGrid shown;
    shown.grid->setDataSource(shownRows.get());
    shown.window.show();
    shown.waitForPaint();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<store::Recordset> fresh = store::Db().OpenXMl("tblStudent");
        fresh->moveTo(rows / 2); // the window keeps the user's row, far down the table
        state.ResumeTiming();
        showRecordset(shown, fresh.get());
        state.PauseTiming();
        shownRows = std::move(fresh);
        state.ResumeTiming();
    }
    shown.grid->setDataSource(nullptr);
    state.SetItemsProcessed(state.iterations() * rows);
}

// Scrolling: the shown grid jumps to another place of the table and paints it.
void BM_GridScroll(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const auto recordset = openStudents(rows);
    ShownGrid shown;
    showRecordset(shown, recordset.get());
    QScrollBar* bar = shown.grid->view()->verticalScrollBar();
    if (bar->maximum() < 1) {
        state.SkipWithError("the grid does not scroll");
        return;
    }
    Lcg random{7u};
    for (auto _ : state) {
        shown.watch.painted = false;
        // Always another place, so that there is something to paint.
        bar->setValue((bar->value() + 1 + int(random.next(std::uint32_t(bar->maximum())))) %
                      (bar->maximum() + 1));
        shown.waitForPaint();
    }
    shown.grid->setDataSource(nullptr);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_OpenXMl)->Apply(sizes);
BENCHMARK(BM_GridShow)->Apply(sizes);
BENCHMARK(BM_GridReplace)->Apply(sizes);
BENCHMARK(BM_GridScroll)->Apply(sizes);

// ---------------------------------------------------------------------------------------
// The ratios that the goal is stated in.

void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\nRatios to OpenXMl of the same file (goal: <= 0.2)\n");
    std::printf("rows      GridShow/OpenXMl  GridReplace/OpenXMl  OpenXMl ms  GridShow ms  GridReplace ms  "
                "GridScroll ms\n");
    for (const int rows : {10000, 100000}) {
        const std::string n = "/" + std::to_string(rows);
        std::printf("%-9d %16.3f %20.3f %11.1f %12.2f %15.2f %14.2f\n", rows,
                    runs.ratio("BM_GridShow" + n, "BM_OpenXMl" + n),
                    runs.ratio("BM_GridReplace" + n, "BM_OpenXMl" + n), runs.time("BM_OpenXMl" + n),
                    runs.time("BM_GridShow" + n), runs.time("BM_GridReplace" + n),
                    runs.time("BM_GridScroll" + n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int status = bench::runBenchmarks(argc, argv, "bench_grid", printRatios);
    store::setAppPathForTesting({});
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return status;
}
