// Export benchmark. tblStudent views of 10,000 and 100,000 rows are generated with the
// declarations of the shipped tblStudent.xml and realistic Chinese values; ExportToExcel
// writes each to a workbook (opener seam recording, no program started) beside a floor:
// libxlsxwriter in constant-memory mode writing the same cells directly, with the date texts
// made beforehand. The heap in use during the export is sampled every 1,000 rows
// (mallinfo2) to show that it does not grow with the number of rows. After the runs a table
// of ratios is printed.

#include "WorkbookBench.h"

#include "export/ExportToExcel.h"
#include "export/WorkbookWriter.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both benchmarks take their rows from students(), which builds a table of a given size once and
// keeps it, so the export and its floor write the same cells. Each run wraps the writing in a
// HeapWatch, stores the growth as the heap_growth_MB counter and empties the shared folder between
// iterations. printRatios then finds the kept times and counters by run name. The folder belongs
// to runWorkbookBenchmarks, which sets this pointer before any benchmark runs; the pointer is
// valid only until that function returns.
QTemporaryDir* g_folder = nullptr;

// The array's length comes from its type, so a list can grow or shrink without a count to keep in
// step. Each call uses up one draw, so an added or removed call changes every value generated
// after it.
template <std::size_t N> const char* pick(const char* const (&items)[N], bench::Lcg& random)
{
    return items[random.next(std::uint32_t(N))];
}

std::unique_ptr<store::Recordset> makeStudents(int rows)
{
    static const char* const Surnames[] = {"张", "王", "李", "赵", "刘",   "陈",
                                           "杨", "黄", "周", "吴", "欧阳", "司马"};
    static const char* const Given[] = {"伟", "芳", "娜", "敏", "静", "秀英", "丽",
                                        "强", "磊", "洋", "艳", "勇", "军"};
    static const char* const Places[] = {"北京市海淀区中关村大街", "上海市浦东新区世纪大道",
                                         "广东省广州市天河区体育西路", "四川省成都市武侯区人民南路",
                                         "湖北省武汉市洪山区珞喻路"};
    static const char* const Nations[] = {"汉族", "回族", "满族", "壮族", "蒙古族"};
    static const char* const Origins[] = {"北京", "上海", "广东广州", "四川成都", "湖北武汉", "浙江杭州"};

    // The columns come from the shipped file. Values are matched to them by position, so the
    // eleven pushes below have to stay in column order.
    store::Table table = store::readTableFile(std::string(QUILLON_SHIPPED_DATA_DIR) + "/tblStudent.xml");
    table.rows.reserve(std::size_t(rows));
    bench::Lcg random{12345};
    for (int i = 1; i <= rows; ++i) {
        using store::Value;
        std::vector<Value> values;
        values.reserve(11);
        values.push_back(Value::integer(i));
        char number[32];
        // Padding to six digits keeps the numbers equally long: 1 gives 2024000001 and 100000
        // gives 2024100000.
        std::snprintf(number, sizeof number, "2024%06d", i);
        values.push_back(Value::text(number));
        values.push_back(Value::text(std::string(pick(Surnames, random)) + pick(Given, random)));
        values.push_back(Value::text(random.next(2) ? "男" : "女"));
        // About one age in twenty is left empty; the others run from 14 to 18.
        values.push_back(random.next(20) == 0 ? Value() : Value::integer(14 + random.next(5)));
        // The two digits after the 1 run from 30 to 89 and the rest is padded to eight, so every
        // number has eleven digits.
        std::snprintf(number, sizeof number, "1%02u%08u", 30 + random.next(60), random.next(100000000));
        values.push_back(Value::text(number));
        values.push_back(
            Value::text(std::string(pick(Places, random)) + std::to_string(1 + random.next(999)) + "号"));
        values.push_back(Value::text(pick(Nations, random)));
        values.push_back(Value::text(pick(Origins, random)));
        // Of twenty equally likely kinds, 0 leaves the date empty, 1 adds a time of day and 2 to
        // 19 give a date at midnight, so both forms of date text occur.
        const std::uint32_t dateKind = random.next(20);
        if (dateKind == 0) {
            values.emplace_back();
        } else {
            // Braces evaluate their items from left to right, which fixes the order of the draws.
            // Days stop at 28 so that every month and year gives a real date.
            store::DateTime born{int(2000 + random.next(10)),
                                 int(1 + random.next(12)),
                                 int(1 + random.next(28)),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
            if (dateKind == 1) {
                born.hour = int(random.next(24));
                born.minute = int(random.next(60));
                born.second = int(random.next(60));
            }
            values.push_back(Value::dateTime(born));
        }
        values.push_back(Value::text(std::to_string(1 + random.next(30))));
        table.rows.emplace_back(std::move(values));
    }
    return std::make_unique<store::Recordset>(std::move(table));
}

store::Recordset& students(int rows)
{
    static std::map<int, std::unique_ptr<store::Recordset>> views;
    // A size asked for the first time gets a null entry here, filled just below. Entries are never
    // erased, so the returned reference holds until the program ends, and the library's repeated
    // calls of a benchmark don't generate the table again.
    auto& view = views[rows];
    if (!view)
        view = makeStudents(rows);
    return *view;
}

void BM_Export(benchmark::State& state)
{
    const int rows = int(state.range(0));
    store::Recordset& view = students(rows);
    bench::HeapWatch watch;
    // The hook refers to the local watch, so it has to be cleared before this function returns.
    app::setExportProgressHook([&](QProgressDialog&, int) { watch.sample(); });
    for (auto _ : state) {
        // The table is already on the heap and so falls into the base; only what the export adds
        // counts as growth.
        watch.reset();
        const QString path = app::ExportToExcel(&view, QStringLiteral("tblStudent"));
        watch.sample();
        if (path.isEmpty())
            state.SkipWithError("the export wrote no workbook");
        state.PauseTiming();
        // Each iteration overwrites the counter, so the last one's growth is reported.
        state.counters["heap_growth_MB"] = watch.growthMB();
        bench::removeFilesIn(*g_folder);
        state.ResumeTiming();
    }
    app::setExportProgressHook({});
    state.SetItemsProcessed(state.iterations() * rows);
}

// The same cells through libxlsxwriter with nothing between: texts straight from the
// values, numbers as doubles, the date texts made before the timing starts.
void BM_Floor(benchmark::State& state)
{
    const int rows = int(state.range(0));
    store::Recordset& view = students(rows);
    const int columns = view.fieldCount();
    // One flat array, row after row: with eleven columns, the date in column 9 of row 2 is at 2 *
    // 11 + 9 = 31. It is filled before the watch is reset, so it counts neither as time nor as
    // heap growth.
    std::vector<std::string> dates(std::size_t(rows) * std::size_t(columns));
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k)
            if (view.valueAt(r, k).kind() == store::Value::Kind::DateTime)
                dates[std::size_t(r) * std::size_t(columns) + std::size_t(k)] =
                    workbook::dateText(view.valueAt(r, k).asDateTime());
    const std::string path =
        QFile::encodeName(g_folder->filePath(QStringLiteral("floor.xlsx"))).toStdString();
    bench::HeapWatch watch;
    for (auto _ : state) {
        watch.reset();
        lxw_workbook_options options{};
        // In this mode a row is flushed once a later one begins, so cells must be written in
        // ascending row order, the header first.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (int k = 0; k < columns; ++k)
            worksheet_write_string(sheet, 0, lxw_col_t(k), view.column(k).name.c_str(), nullptr);
        for (int r = 0; r < rows; ++r) {
            const auto row = lxw_row_t(r + 1);
            for (int k = 0; k < columns; ++k) {
                const store::Value& value = view.valueAt(r, k);
                switch (value.kind()) {
                case store::Value::Kind::Integer:
                    worksheet_write_number(sheet, row, lxw_col_t(k), double(value.asInteger()), nullptr);
                    break;
                case store::Value::Kind::Text:
                    worksheet_write_string(sheet, row, lxw_col_t(k), value.asText().c_str(), nullptr);
                    break;
                case store::Value::Kind::DateTime:
                    worksheet_write_string(
                        sheet, row, lxw_col_t(k),
                        dates[std::size_t(r) * std::size_t(columns) + std::size_t(k)].c_str(), nullptr);
                    break;
                // Empty values write no cell.
                default:
                    break;
                }
            }
            if ((r + 1) % 1000 == 0)
                watch.sample();
        }
        // Taken while the workbook is still allocated, since workbook_close frees it.
        watch.sample();
        // Closing assembles the file, so it belongs inside the timing.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("libxlsxwriter could not write the workbook");
        state.PauseTiming();
        state.counters["heap_growth_MB"] = watch.growthMB();
        bench::removeFilesIn(*g_folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_Export)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// UseRealTime adds the "/real_time" ending. The result has to equal the reporter's key exactly, or
// printRatios drops the row without a word.
std::string runName(const char* benchmark, int rows)
{
    std::string name(benchmark);
    name += '/';
    name += std::to_string(rows);
    name += "/real_time";
    return name;
}

void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\n%8s  %12s  %12s  %14s  %18s  %18s\n", "rows", "export ms", "floor ms", "export/floor",
                "export heap MB", "floor heap MB");
    for (const int rows : {10000, 100000}) {
        const std::string exportName = runName("BM_Export", rows);
        const std::string floorName = runName("BM_Floor", rows);
        // A filter on the command line can leave out either run; its time would then read 0 and
        // spoil the division.
        if (!runs.has(exportName) || !runs.has(floorName))
            continue;
        std::printf("%8d  %12.1f  %12.1f  %14.2f  %18.2f  %18.2f\n", rows, runs.time(exportName),
                    runs.time(floorName), runs.time(exportName) / runs.time(floorName),
                    runs.counter(exportName, "heap_growth_MB"), runs.counter(floorName, "heap_growth_MB"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runWorkbookBenchmarks(argc, argv, "bench_export", printRatios, g_folder);
}
