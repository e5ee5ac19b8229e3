// Import benchmark. Student workbooks of 1,000, 10,000 and 100,000 rows are written once by
// libxlsxwriter in its default mode (shared strings, as Excel saves), headed by the column
// names of the shipped tblStudent and the entry window's captions, with realistic Chinese
// values (names, addresses, native places, phone numbers, birth dates in a yyyy-mm-dd format,
// and one row in twenty without an age, which the import reports as an error).
//
//   BM_ReadXlsx/N     spreadsheet::readSheet of the workbook: the package's relationships and
//                     workbook part, the shared strings, the styles, the sheet, every cell
//   BM_Floor/N        libzip unzips xl/worksheets/sheet1.xml into memory and pugixml parses it
//                     in place with parse_minimal; nothing else
//   BM_Import/N       the whole import of the students (app::planImportFile and applyImport,
//                     the rows in error left out): read, check every row, save tblStudent
//                     with its backup into a program folder whose tblStudent is empty before
//                     each import; also the highest heap use of one import (every malloc is
//                     counted) per byte of the unzipped sheet part, peak_per_sheet_byte
//   BM_ImportFloor/N  BM_Floor's unzip and parse, then SaveXml of the table the import stores
//
// The reader unzips and scans the sheet a piece at a time (SheetDataScanner) and hands on one
// row at a time, which the import checks and stores as it comes: no document of the whole sheet
// is built, which is what most of the floor's time and memory go to at 100,000 rows. After the
// runs the ratios are printed. Run a Release build; the floors' large documents leave the heap
// in a state that slows what runs after them in the same process, so the import and its floor
// are best timed each in a process of its own (README.md):
//   build-release/bin/bench_import --benchmark_filter=BM_Import/ --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true    (and the same with BM_ImportFloor/)

#include "BenchSupport.h"

#include "app/ImportApply.h"
#include "app/ImportPlan.h"
#include "import/SheetFile.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

// ---------------------------------------------------------------------------------------
// Counting allocator: live and peak heap bytes of every allocation (Qt's strings, libzip's
// buffers, pugixml's document and the store's rows all come from malloc), switched on only
// around the memory measurement.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {
bool g_counting = false;
std::int64_t g_live = 0;
std::int64_t g_peak = 0;

void* counted(void* p)
{
    if (g_counting && p) {
        g_live += std::int64_t(malloc_usable_size(p));
        g_peak = std::max(g_peak, g_live);
    }
    return p;
}

void uncount(void* p)
{
    if (g_counting && p)
        g_live -= std::int64_t(malloc_usable_size(p));
}
} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    return counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size)
{
    return counted(__libc_calloc(count, size));
}
void* realloc(void* p, std::size_t size)
{
    uncount(p);
    return counted(__libc_realloc(p, size));
}
void* memalign(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    *out = counted(__libc_memalign(alignment, size));
    return *out ? 0 : 12; // ENOMEM
}
void free(void* p)
{
    uncount(p);
    __libc_free(p);
}
}

namespace {

std::filesystem::path g_folder;

template <std::size_t N> const char* pick(const char* const (&items)[N], bench::Lcg& random)
{
    return items[random.next(std::uint32_t(N))];
}

std::string writeStudents(int rows)
{
    static const char* const Places[] = {"北京市海淀区中关村大街", "上海市浦东新区世纪大道",
                                         "广东省广州市天河区体育西路", "四川省成都市武侯区人民南路",
                                         "湖北省武汉市洪山区珞喻路"};
    static const char* const Nations[] = {"汉族", "回族", "满族", "壮族", "蒙古族"};
    static const char* const Origins[] = {"北京", "上海", "广东广州", "四川成都", "湖北武汉", "浙江杭州"};
    // The table's own column names and the entry window's captions, as an import finds them.
    static const char* const Headers[] = {"id",       "学号", "名字", "性别",       "年龄", "联系电话",
                                          "家庭地址", "民族", "籍贯", "出生年月日", "班级"};

    const std::string path = (g_folder / ("students-" + std::to_string(rows) + ".xlsx")).string();
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "学生");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (lxw_col_t c = 0; c < 11; ++c)
        worksheet_write_string(sheet, 0, c, Headers[c], nullptr);
    bench::Lcg random{12345};
    char text[64];
    for (int i = 1; i <= rows; ++i) {
        const auto row = lxw_row_t(i);
        worksheet_write_number(sheet, row, 0, i, nullptr);
        std::snprintf(text, sizeof text, "2024%06d", i);
        worksheet_write_string(sheet, row, 1, text, nullptr);
        worksheet_write_string(sheet, row, 2, bench::randomChineseName(random).c_str(), nullptr);
        worksheet_write_string(sheet, row, 3, random.next(2) ? "男" : "女", nullptr);
        if (random.next(20) != 0)
            worksheet_write_number(sheet, row, 4, 14 + random.next(5), nullptr);
        std::snprintf(text, sizeof text, "1%02u%08u", 30 + random.next(60), random.next(100000000));
        worksheet_write_string(sheet, row, 5, text, nullptr);
        worksheet_write_string(
            sheet, row, 6,
            (std::string(pick(Places, random)) + std::to_string(1 + random.next(999)) + "号").c_str(),
            nullptr);
        worksheet_write_string(sheet, row, 7, pick(Nations, random), nullptr);
        worksheet_write_string(sheet, row, 8, pick(Origins, random), nullptr);
        if (random.next(20) != 0) {
            lxw_datetime born = {
                int(2000 + random.next(10)), int(1 + random.next(12)), int(1 + random.next(28)), 0, 0, 0};
            worksheet_write_datetime(sheet, row, 9, &born, date);
        }
        worksheet_write_string(sheet, row, 10, std::to_string(1 + random.next(30)).c_str(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("libxlsxwriter could not write " + path);
    return path;
}

const std::string& students(int rows)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[rows];
    if (path.empty())
        path = writeStudents(rows);
    return path;
}

void BM_ReadXlsx(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString path = QFile::decodeName(students(rows).c_str());
    for (auto _ : state) {
        const spreadsheet::Sheet sheet = spreadsheet::readSheet(path);
        if (sheet.rowCount() != rows + 1)
            state.SkipWithError("the sheet did not read back whole");
        benchmark::DoNotOptimize(sheet.rows.data());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

// One unzip and parse of the sheet part; false when either fails.
[[gnu::noinline]] bool unzipAndParseSheet(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    zip_stat_t stat;
    if (!archive || zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat) != 0) {
        zip_discard(archive);
        return false;
    }
    std::unique_ptr<char[]> bytes(new char[stat.size]);
    zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
    const bool read = file && zip_fread(file, bytes.get(), stat.size) == zip_int64_t(stat.size);
    if (file)
        zip_fclose(file);
    zip_discard(archive);
    pugi::xml_document document;
    const bool parsed = read && document.load_buffer_inplace(bytes.get(), stat.size, pugi::parse_minimal);
    benchmark::DoNotOptimize(document.first_child());
    return parsed;
}

void BM_Floor(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::string& path = students(rows);
    for (auto _ : state)
        if (!unzipAndParseSheet(path))
            state.SkipWithError("cannot read the sheet part");
    state.SetItemsProcessed(state.iterations() * rows);
}

// ---------------------------------------------------------------------------------------
// The whole import of a workbook of students: read, check, save.

// The program folder the imports write to: tblClass with the classes the workbooks name ("1"
// to "30"), tblStudent made empty again before every import.
const std::filesystem::path& programFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = g_folder / "program";
        std::filesystem::create_directories(made);
        const std::string tail = "</rs:data>\r\n</xml>\r\n";
        store::Recordset classes(
            store::readTable(bench::shippedTableHead("tblClass") + tail, "tblClass.xml"));
        for (int id = 1; id <= 30; ++id) {
            classes.addNew();
            classes.setField("id", store::Value::integer(id));
            classes.setField("班级名称", store::Value::text(std::to_string(id)));
        }
        classes.updateBatch();
        store::writeTableFile(classes.table(), (made / "tblClass.xml").string());
        return made;
    }();
    return folder;
}

void emptyStudentTable()
{
    // A new file, not the old one truncated: the old one is the newest backup's too (a link).
    const std::filesystem::path table = programFolder() / "tblStudent.xml";
    std::filesystem::remove(table);
    bench::writeFile(table, bench::shippedTableHead("tblStudent") + "</rs:data>\r\n</xml>\r\n");
}

// The rows a workbook leaves without an age are errors, left out as a clerk would choose.
const app::ImportOptions LeaveErrorsOut{false, false, true};

[[gnu::noinline]] app::ImportOutcome importStudents(const QString& path)
{
    app::ImportPlan plan = app::planImportFile(app::ImportKind::Students, path, 0, LeaveErrorsOut);
    return app::applyImport(plan, "bench", store::DateTime());
}

// The size of the sheet part unzipped, which the memory goal is stated against.
double sheetBytes(const std::string& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    zip_stat_t stat;
    const bool found = archive && zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat) == 0;
    zip_discard(archive);
    return found ? double(stat.size) : 0;
}

void BM_Import(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const QString path = QFile::decodeName(students(rows).c_str());
    const bench::UseFolder folder(programFolder());
    for (auto _ : state) {
        state.PauseTiming();
        emptyStudentTable();
        state.ResumeTiming();
        const app::ImportOutcome outcome = importStudents(path);
        if (!outcome.written || outcome.added + outcome.leftOut != rows)
            state.SkipWithError("the import did not store the workbook");
    }
    state.SetItemsProcessed(state.iterations() * rows);

    // One more import with the allocator counting: the highest heap use on the way.
    emptyStudentTable();
    g_live = g_peak = 0;
    g_counting = true;
    benchmark::DoNotOptimize(importStudents(path).added);
    g_counting = false;
    state.counters["peak_per_sheet_byte"] = double(g_peak) / sheetBytes(students(rows));
}

void BM_ImportFloor(benchmark::State& state)
{
    const int rows = int(state.range(0));
    const std::string& path = students(rows);
    const bench::UseFolder folder(programFolder());
    // The table an import stores, saved as the import saves it.
    emptyStudentTable();
    importStudents(QFile::decodeName(path.c_str()));
    const store::Recordset result(store::readTableFile((programFolder() / "tblStudent.xml").string()));
    for (auto _ : state) {
        state.PauseTiming();
        emptyStudentTable();
        state.ResumeTiming();
        if (!unzipAndParseSheet(path))
            state.SkipWithError("cannot read the sheet part");
        benchmark::DoNotOptimize(store::SaveXml(result, "tblStudent").backup.size());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_ReadXlsx)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string runName(const char* benchmark, int rows)
{
    return std::string(benchmark) + "/" + std::to_string(rows) + "/real_time";
}

void printRatios(const bench::MedianReporter& runs)
{
    std::printf("\n%8s  %12s  %12s  %12s\n", "rows", "read ms", "floor ms", "read/floor");
    for (const int rows : {10000, 100000}) {
        const std::string read = runName("BM_ReadXlsx", rows);
        const std::string floor = runName("BM_Floor", rows);
        if (!runs.has(read) || !runs.has(floor))
            continue;
        std::printf("%8d  %12.1f  %12.1f  %12.2f\n", rows, runs.time(read), runs.time(floor),
                    runs.ratio(read, floor));
    }
    std::printf("\n%8s  %12s  %12s  %14s  %14s  %12s\n", "rows", "import ms", "floor ms", "import/floor",
                "peak/sheet", "us per row");
    for (const int rows : {1000, 10000, 100000}) {
        const std::string import = runName("BM_Import", rows);
        const std::string floor = runName("BM_ImportFloor", rows);
        if (!runs.has(import) || !runs.has(floor))
            continue;
        std::printf("%8d  %12.1f  %12.1f  %14.2f  %14.2f  %12.2f\n", rows, runs.time(import),
                    runs.time(floor), runs.ratio(import, floor), runs.counter(import, "peak_per_sheet_byte"),
                    runs.time(import) * 1000.0 / rows);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_folder = bench::makeScratchFolder("bench_import");
    const int status = bench::runBenchmarks(argc, argv, "bench_import", printRatios);
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return status;
}
