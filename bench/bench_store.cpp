// Store benchmarks. Student tables of 1,000 to 1,000,000 rows are generated with the
// declarations of the shipped tblStudent.xml, and a score table of 1,000,000 rows with those
// of tblExam.xml; opening (OpenXMl), saving (SaveXml) and a lookup of the last row
// (GetFieldValue) are measured beside their floors: for opening, reading the file and finding
// every quote in it with memchr (the scan floor), and pugixml parsing the same bytes from memory
// and visiting every attribute; for saving, writing the same bytes with fwrite, fsync and rename
// (the write floor), and pugixml saving the parsed document; the save, which keeps the version it
// replaces, also beside the same atomic write without backups. The memory a recordset holds, and
// the most a save uses, are counted with a counting allocator. Tables of 1,000 / 10,000 / 100,000
// columns are read too, to show that opening grows linearly with the number of columns. After the
// runs a table of ratios is printed (see README.md).

#include "BenchSupport.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Counting allocator: live and peak heap bytes, for operator new and for pugixml. Counting
// is switched on only around the memory measurement, so the timed loops pay one branch.

namespace {
bool g_counting = false;
std::int64_t g_live = 0;
std::int64_t g_peak = 0;

void noteAllocated(void* p)
{
    if (g_counting && p) {
        g_live += static_cast<std::int64_t>(malloc_usable_size(p));
        g_peak = std::max(g_peak, g_live);
    }
}

void noteFreed(void* p)
{
    if (g_counting && p)
        g_live -= static_cast<std::int64_t>(malloc_usable_size(p));
}

void* countedMalloc(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    noteAllocated(p);
    return p;
}

void countedFree(void* p)
{
    noteFreed(p);
    std::free(p);
}

void* countedNew(std::size_t size)
{
    void* p = countedMalloc(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// The aligned forms, which the large arrays of a table's columns use.
void* countedAlignedMalloc(std::size_t size, std::align_val_t alignment)
{
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    noteAllocated(p);
    return p;
}

void* countedAlignedNew(std::size_t size, std::align_val_t alignment)
{
    void* p = countedAlignedMalloc(size, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    return countedNew(size);
}
void* operator new[](std::size_t size)
{
    return countedNew(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc(size);
}
void operator delete(void* p) noexcept
{
    countedFree(p);
}
void operator delete[](void* p) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return countedAlignedNew(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return countedAlignedNew(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedMalloc(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAlignedMalloc(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    countedFree(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    countedFree(p);
}

namespace {

// ---------------------------------------------------------------------------------------
// Generated tables.

// The reader's parse flags: no whitespace or line-end normalisation, so that attribute
// values keep their raw TAB, CR and LF (see src/store/AdoXmlReader.cpp).
constexpr unsigned ReaderParseFlags = pugi::parse_minimal | pugi::parse_escapes;

const fs::path& benchRoot()
{
    static const fs::path root = bench::makeScratchFolder("quillon-bench");
    return root;
}

std::string studentNumber(int id)
{
    return std::to_string(2026000000LL + id);
}

using bench::Lcg;

// One row as the writer lays it out: a start tag that breaks before the next attribute
// once the line holds 108 bytes.
void appendStudentRow(std::string& out, int id, Lcg& random)
{
    static const char* const districts[] = {"北京市海淀区", "北京市朝阳区", "上海市浦东新区", "广州市天河区",
                                            "成都市武侯区", "西安市雁塔区", "南京市鼓楼区",   "杭州市西湖区"};
    static const char* const streets[] = {"学院路", "建国路", "人民大道", "中山路", "解放路", "文化街"};
    static const char* const nations[] = {"汉", "汉", "汉", "汉", "汉", "回", "满", "壮", "蒙古", "维吾尔"};
    static const char* const places[] = {"北京",     "河北保定", "山东济南", "河南郑州", "江苏南京",
                                         "浙江杭州", "四川成都", "湖南长沙", "宁夏银川", "广西南宁"};

    const int age = 14 + static_cast<int>(random.next(5));
    char phone[16];
    std::snprintf(phone, sizeof phone, "1%02u%08u", 30 + random.next(60), random.next(100000000));
    char birth[32];
    std::snprintf(birth, sizeof birth, "%04d-%02u-%02uT00:00:00", 2026 - age - 1, 1 + random.next(12),
                  1 + random.next(28));
    const std::string address = std::string(districts[random.next(8)]) + streets[random.next(6)] +
                                std::to_string(1 + random.next(300)) + "号";

    const std::pair<const char*, std::string> fields[] = {
        {"id", std::to_string(id)},
        {"学号", studentNumber(id)},
        {"名字", bench::randomChineseName(random)},
        {"性别", random.next(2) ? "男" : "女"},
        {"年龄", std::to_string(age)},
        {"联系电话", phone},
        {"家庭地址", address},
        {"民族", nations[random.next(10)]},
        {"籍贯", places[random.next(10)]},
        {"出生年月日", birth},
        {"ClassID", std::to_string(1 + random.next(12))},
    };
    std::size_t lineStart = out.size();
    out += "\t<z:row";
    for (const auto& [name, value] : fields) {
        if (out.size() - lineStart >= 108) {
            out += "\r\n";
            lineStart = out.size();
            out += "\t\t";
        }
        out += ' ';
        out += name;
        out += "='";
        out += value;
        out += '\'';
    }
    out += "/>\r\n";
}

struct GeneratedTable {
    fs::path folder; // holds tblStudent.xml
    fs::path file;
    std::string bytes;
};

const GeneratedTable& studentTable(int rows)
{
    static std::map<int, GeneratedTable> tables;
    auto found = tables.find(rows);
    if (found != tables.end())
        return found->second;

    GeneratedTable table;
    table.folder = benchRoot() / ("open-" + std::to_string(rows));
    fs::create_directories(table.folder);
    table.file = table.folder / "tblStudent.xml";
    table.bytes = bench::shippedTableHead("tblStudent");
    table.bytes.reserve(table.bytes.size() + static_cast<std::size_t>(rows) * 300);
    Lcg random{12345u};
    for (int id = 1; id <= rows; ++id)
        appendStudentRow(table.bytes, id, random);
    table.bytes += "</rs:data>\r\n</xml>";
    std::ofstream(table.file, std::ios::binary) << table.bytes;
    return tables.emplace(rows, std::move(table)).first->second;
}

// A score row as the score entry window writes it, with the student's number; scores from 0 to
// 100 in half points, one row in a hundred without a score.
void appendScoreRow(std::string& out, int id, Lcg& random)
{
    out += "\t<z:row id='";
    out += std::to_string(id);
    out += "' 科目='";
    for (const char* p = bench::Subjects[random.next(bench::SubjectCount)]; *p; ++p)
        out += *p == '\'' ? std::string("&#x27;") : std::string(1, *p);
    out += "' 学生='";
    out += bench::randomChineseName(random);
    out += std::to_string(random.next(500));
    out += '\'';
    if (random.next(100) != 0) {
        const std::uint32_t halfPoints = random.next(201);
        out += " 分数='";
        out += std::to_string(halfPoints / 2);
        if (halfPoints % 2)
            out += ".5";
        out += '\'';
    }
    out += " 学号='";
    out += studentNumber(static_cast<int>(random.next(500000)));
    out += "'/>\r\n";
}

const GeneratedTable& examTable(int rows)
{
    static std::map<int, GeneratedTable> tables;
    auto found = tables.find(rows);
    if (found != tables.end())
        return found->second;

    GeneratedTable table;
    table.folder = benchRoot() / ("exam-" + std::to_string(rows));
    fs::create_directories(table.folder);
    table.file = table.folder / "tblExam.xml";
    table.bytes = bench::shippedTableHead("tblExam");
    table.bytes.reserve(table.bytes.size() + static_cast<std::size_t>(rows) * 100);
    Lcg random{2026u};
    for (int id = 1; id <= rows; ++id)
        appendScoreRow(table.bytes, id, random);
    table.bytes += "</rs:data>\r\n</xml>";
    std::ofstream(table.file, std::ios::binary) << table.bytes;
    return tables.emplace(rows, std::move(table)).first->second;
}

void setProcessed(benchmark::State& state, int rows, std::size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * rows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.SetComplexityN(rows);
}

// ---------------------------------------------------------------------------------------
// Benchmarks.

// OpenXMl of `name` in the folder of `table`, then what the open recordset holds and the peak
// while it is read (pugixml included), counted in one more open.
void measureOpen(benchmark::State& state, const GeneratedTable& table, const char* name, int rows)
{
    store::setAppPathForTesting(table.folder.string());
    store::Db().OpenXMl(name); // warm-up: page cache and heap, untimed
    for (auto _ : state) {
        auto recordset = store::Db().OpenXMl(name);
        benchmark::DoNotOptimize(recordset.get());
    }
    setProcessed(state, rows, table.bytes.size());

    const std::int64_t before = g_live;
    g_peak = g_live;
    g_counting = true;
    auto recordset = store::Db().OpenXMl(name);
    const std::int64_t held = g_live - before;
    const std::int64_t peak = g_peak - before;
    const bool opened = recordset != nullptr;
    recordset.reset();
    g_counting = false;
    if (opened) {
        const auto fileSize = static_cast<double>(table.bytes.size());
        state.counters["held_bytes"] = static_cast<double>(held);
        state.counters["held_per_file_byte"] = static_cast<double>(held) / fileSize;
        state.counters["peak_per_file_byte"] = static_cast<double>(peak) / fileSize;
    }
    store::setAppPathForTesting({});
}

void BM_OpenXMl(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    measureOpen(state, studentTable(rows), "tblStudent", rows);
}

void BM_OpenExam(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    measureOpen(state, examTable(rows), "tblExam", rows);
}

// The floor for opening: the file read as the reader reads it, 64 KB at a time, and every quote
// in it found with memchr. Every value stands between two quotes, so no reader can do less and
// still find the values.
void measureScanFloor(benchmark::State& state, const GeneratedTable& table, int rows)
{
    std::vector<char> buffer(64 * 1024);
    const auto scan = [&]() -> std::size_t {
        const int fd = ::open(table.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        std::size_t quotes = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const char* p = buffer.data();
            const char* end = p + n;
            while ((p = static_cast<const char*>(std::memchr(p, '\'', static_cast<std::size_t>(end - p))))) {
                ++quotes;
                ++p;
            }
        }
        ::close(fd);
        return quotes;
    };
    if (scan() == 0) { // warm-up: page cache, untimed
        state.SkipWithError("the generated table cannot be read");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scan());
    setProcessed(state, rows, table.bytes.size());
}

void BM_ScanFloor(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    measureScanFloor(state, studentTable(rows), rows);
}

void BM_ScanFloorExam(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    measureScanFloor(state, examTable(rows), rows);
}

[[gnu::noinline]] std::size_t visitEveryAttribute(const pugi::xml_node& root)
{
    std::size_t total = 0;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        for (const pugi::xml_attribute& attribute : node.attributes())
            total += std::strlen(attribute.name()) + std::strlen(attribute.value());
        for (const pugi::xml_node& child : node.children())
            stack.push_back(child);
    }
    return total;
}

void BM_ParseFloor(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    {
        pugi::xml_document warmUp; // untimed, like the other benchmarks' first pass
        warmUp.load_buffer(table.bytes.data(), table.bytes.size(), ReaderParseFlags, pugi::encoding_utf8);
    }
    for (auto _ : state) {
        pugi::xml_document document;
        const auto result = document.load_buffer(table.bytes.data(), table.bytes.size(), ReaderParseFlags,
                                                 pugi::encoding_utf8);
        if (!result) {
            state.SkipWithError(result.description());
            break;
        }
        benchmark::DoNotOptimize(visitEveryAttribute(document));
    }
    setProcessed(state, rows, table.bytes.size());
}

void BM_GetFieldValue(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    store::setAppPathForTesting(table.folder.string());
    const std::string lastNumber = studentNumber(rows);
    store::GetFieldValue("tblStudent", "名字", "学号", lastNumber); // warm-up, untimed
    for (auto _ : state) {
        const store::Value name = store::GetFieldValue("tblStudent", "名字", "学号", lastNumber);
        if (name.isNull()) {
            state.SkipWithError("the last row's student number was not found");
            break;
        }
        benchmark::DoNotOptimize(name);
    }
    setProcessed(state, rows, table.bytes.size());
    store::setAppPathForTesting({});
}

fs::path saveFolder(int rows)
{
    const fs::path folder = benchRoot() / ("save-" + std::to_string(rows));
    fs::create_directories(folder);
    return folder;
}

// The program's save, which keeps the version it replaces in backup/. Timed once the folder
// holds as many versions as thinning keeps, so that every save also removes the oldest (and
// frees its space, as a save without backups frees the file it replaces). The saves follow
// each other within a second, so each backup name also needs the next free sequence number:
// the costliest case of the backup step.
void BM_SaveXml(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    store::setAppPathForTesting(table.folder.string());
    const auto recordset = store::Db().OpenXMl("tblStudent");
    const fs::path folder = saveFolder(rows);
    store::setAppPathForTesting(folder.string());
    for (int i = 0; i <= store::KeptNewest; ++i)
        store::SaveXml(*recordset, "tblStudent"); // warm-up, untimed
    for (auto _ : state)
        store::SaveXml(*recordset, "tblStudent");
    const auto fileSize = static_cast<std::size_t>(fs::file_size(folder / "tblStudent.xml"));
    setProcessed(state, rows, fileSize);

    // The most heap a save uses on top of the recordset it writes, in one more save.
    const std::int64_t before = g_live;
    g_peak = g_live;
    g_counting = true;
    store::SaveXml(*recordset, "tblStudent");
    const std::int64_t peak = g_peak - before;
    g_counting = false;
    state.counters["save_peak_bytes"] = static_cast<double>(peak);
    state.counters["save_peak_per_file_byte"] = static_cast<double>(peak) / static_cast<double>(fileSize);
    store::setAppPathForTesting({});
}

// The same save without backups: the atomic write of the table alone, as saves were before.
void BM_SaveWithoutBackups(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    store::setAppPathForTesting(table.folder.string());
    const auto recordset = store::Db().OpenXMl("tblStudent");
    store::setAppPathForTesting({});
    const fs::path folder = saveFolder(rows) / "plain";
    fs::create_directories(folder);
    const std::string path = (folder / "tblStudent.xml").string();
    store::writeTableFile(recordset->storage(), path); // warm-up, untimed
    for (auto _ : state)
        store::writeTableFile(recordset->storage(), path);
    setProcessed(state, rows, static_cast<std::size_t>(fs::file_size(path)));
}

// What the writer alone costs: the save's bytes made from the open recordset, a chunk at a time,
// and dropped, with no file.
void BM_FormatOnly(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    store::setAppPathForTesting(table.folder.string());
    const auto recordset = store::Db().OpenXMl("tblStudent");
    store::setAppPathForTesting({});
    std::size_t bytes = 0;
    const store::ByteSink drop = [&bytes](std::string_view chunk) { bytes += chunk.size(); };
    store::writeTable(recordset->storage(), "tblStudent.xml", drop); // warm-up, untimed
    for (auto _ : state) {
        bytes = 0;
        store::writeTable(recordset->storage(), "tblStudent.xml", drop);
        benchmark::DoNotOptimize(bytes);
    }
    setProcessed(state, rows, bytes);
}

void BM_SaveFloor(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    pugi::xml_document document;
    if (!document.load_buffer(table.bytes.data(), table.bytes.size(), ReaderParseFlags,
                              pugi::encoding_utf8)) {
        state.SkipWithError("the generated table does not parse");
        return;
    }
    const std::string path = (saveFolder(rows) / "floor.xml").string();
    document.save_file(path.c_str(), "\t", pugi::format_indent | pugi::format_no_declaration,
                       pugi::encoding_utf8);
    for (auto _ : state) {
        if (!document.save_file(path.c_str(), "\t", pugi::format_indent | pugi::format_no_declaration,
                                pugi::encoding_utf8)) {
            state.SkipWithError("pugixml could not save");
            break;
        }
    }
    setProcessed(state, rows, static_cast<std::size_t>(fs::file_size(path)));
}

// The floor for saving: the bytes that the save writes, already in memory, written to a new
// file in the same folder with fwrite, flushed to the disk with fsync and renamed over the file.
void BM_WriteFloor(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const GeneratedTable& table = studentTable(rows);
    store::setAppPathForTesting(table.folder.string());
    const fs::path folder = saveFolder(rows) / "floor";
    fs::create_directories(folder);
    const fs::path path = folder / "tblStudent.xml";
    {
        const auto recordset = store::Db().OpenXMl("tblStudent");
        store::writeTableFile(recordset->storage(), path.string());
    }
    store::setAppPathForTesting({});
    const std::string bytes = bench::readFile(path); // what SaveXml writes for this table
    const fs::path temporary = folder / ".tblStudent.xml.floor";
    // In pieces of the size of the save's own chunks (1 MB after the first): one write of hundreds
    // of megabytes runs slower here than the same bytes in pieces (the kernel throttles a writer of
    // much dirty data), and pieces of 1 MB a little faster than the 256 KB the floor used before.
    constexpr std::size_t Piece = 1024 * 1024;
    const auto write = [&] {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file)
            return false;
        bool written = true;
        for (std::size_t at = 0; written && at < bytes.size(); at += Piece) {
            const std::size_t size = std::min(Piece, bytes.size() - at);
            written = std::fwrite(bytes.data() + at, 1, size, file) == size;
        }
        written = written && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
        return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
    };
    write(); // warm-up, untimed
    for (auto _ : state) {
        if (!write()) {
            state.SkipWithError("the floor could not write its file");
            break;
        }
    }
    setProcessed(state, rows, bytes.size());
}

// A table of `columns` text columns and two rows, each row giving one value in every hundredth
// column. Declared inline in the row type, or (`byReference`) at the top of the schema and
// referenced from the row type.
const std::string& wideTable(int columns, bool byReference)
{
    static std::map<std::pair<int, bool>, std::string> tables;
    auto found = tables.find({columns, byReference});
    if (found != tables.end())
        return found->second;

    std::string bytes = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                        "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\r\n"
                        "<s:Schema id='RowsetSchema'>\r\n";
    auto declaration = [](int i) {
        return "\t<s:AttributeType name='c" + std::to_string(i) + "' rs:number='" + std::to_string(i + 1) +
               "'>\r\n\t\t<s:datatype dt:type='string' dt:maxLength='20'/>\r\n\t</s:AttributeType>\r\n";
    };
    if (byReference) {
        for (int i = 0; i < columns; ++i)
            bytes += declaration(i);
    }
    bytes += "<s:ElementType name='row' content='eltOnly'>\r\n";
    for (int i = 0; i < columns; ++i)
        bytes += byReference ? "\t<s:attribute type='c" + std::to_string(i) + "'/>\r\n" : declaration(i);
    bytes += "</s:ElementType>\r\n</s:Schema>\r\n<rs:data>\r\n";
    for (int row = 0; row < 2; ++row) {
        bytes += "\t<z:row";
        for (int i = row; i < columns; i += 100)
            bytes += " c" + std::to_string(i) + "='值" + std::to_string(i) + "'";
        bytes += "/>\r\n";
    }
    bytes += "</rs:data>\r\n</xml>";
    return tables.emplace(std::make_pair(columns, byReference), std::move(bytes)).first->second;
}

// Reading a table whose schema declares many columns: the declarations dominate.
void BM_OpenWideTable(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0));
    const std::string& bytes = wideTable(columns, state.range(1) != 0);
    store::readTable(bytes, "wide.xml"); // warm-up, untimed
    for (auto _ : state) {
        store::Table table = store::readTable(bytes, "wide.xml");
        benchmark::DoNotOptimize(table.schema.columns.data());
    }
    state.SetItemsProcessed(state.iterations() * columns);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetComplexityN(columns);
}

void sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

// Saves also at 1,000,000 rows: a save must grow linearly in time and memory that far.
void saveSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
}

void examSize(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000000)->Unit(benchmark::kMillisecond);
}

void columnCounts(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"columns", "byReference"})->Unit(benchmark::kMillisecond);
    for (const int byReference : {0, 1})
        for (const int columns : {1000, 10000, 100000})
            benchmark->Args({columns, byReference});
}

BENCHMARK(BM_OpenXMl)->Apply(sizes);
BENCHMARK(BM_ScanFloor)->Apply(sizes);
BENCHMARK(BM_ParseFloor)->Apply(sizes);
BENCHMARK(BM_OpenExam)->Apply(examSize);
BENCHMARK(BM_ScanFloorExam)->Apply(examSize);
BENCHMARK(BM_GetFieldValue)->Apply(sizes);
BENCHMARK(BM_SaveXml)->Apply(saveSizes);
BENCHMARK(BM_SaveWithoutBackups)->Apply(saveSizes);
BENCHMARK(BM_WriteFloor)->Apply(saveSizes);
BENCHMARK(BM_FormatOnly)->Apply(saveSizes);
BENCHMARK(BM_SaveFloor)->Apply(sizes);
BENCHMARK(BM_OpenWideTable)->Apply(columnCounts);

// ---------------------------------------------------------------------------------------
// The ratios that the goals are stated in.

void printRatios(const bench::MedianReporter& runs)
{
    std::ostringstream out;
    out << "\nRatios (goals: OpenXMl <= 1.5 x scan floor, held memory <= 0.8 x file size, SaveXml <= 1.3 x "
           "write floor,\nlinear growth in time and memory, save with backups <= 1.1 x without)\n";
    out << "rows      OpenXMl/scan  OpenXMl/parse  SaveXml/write  SaveXml/pugixml  GetFieldValue/OpenXMl  "
           "held/file  peak/file  save peak/file  OpenXMl ns/row  SaveXml ns/row  SaveXml/no backups\n";
    for (const int rows : {1000, 10000, 100000, 1000000}) {
        std::string n = "/";
        n += std::to_string(rows);
        char line[320];
        std::snprintf(line, sizeof line,
                      "%-9d %12.2f %14.2f %14.2f %16.2f %22.2f %10.2f %10.2f %15.3f %15.0f %15.0f %19.3f\n",
                      rows, runs.ratio("BM_OpenXMl" + n, "BM_ScanFloor" + n),
                      runs.ratio("BM_OpenXMl" + n, "BM_ParseFloor" + n),
                      runs.ratio("BM_SaveXml" + n, "BM_WriteFloor" + n),
                      runs.ratio("BM_SaveXml" + n, "BM_SaveFloor" + n),
                      runs.ratio("BM_GetFieldValue" + n, "BM_OpenXMl" + n),
                      runs.counter("BM_OpenXMl" + n, "held_per_file_byte"),
                      runs.counter("BM_OpenXMl" + n, "peak_per_file_byte"),
                      runs.counter("BM_SaveXml" + n, "save_peak_per_file_byte"),
                      runs.time("BM_OpenXMl" + n) * 1e6 / rows, runs.time("BM_SaveXml" + n) * 1e6 / rows,
                      runs.ratio("BM_SaveXml" + n, "BM_SaveWithoutBackups" + n));
        out << line;
    }
    // The score table: one subject name in twenty, short texts and a number per row.
    out << "\nScores (tblExam)\nrows      OpenXMl/scan  held/file  peak/file  OpenXMl ns/row\n";
    {
        const std::string n = "/1000000";
        char line[160];
        std::snprintf(line, sizeof line, "%-9d %12.2f %10.2f %10.2f %15.0f\n", 1000000,
                      runs.ratio("BM_OpenExam" + n, "BM_ScanFloorExam" + n),
                      runs.counter("BM_OpenExam" + n, "held_per_file_byte"),
                      runs.counter("BM_OpenExam" + n, "peak_per_file_byte"),
                      runs.time("BM_OpenExam" + n) * 1e6 / 1e6);
        out << line;
    }
    // Linear growth in the number of columns: the same time per column at every width.
    out << "\nWide tables (goal: linear growth, the same ns per column at every width)\n";
    out << "columns   ns/column inline  ns/column by reference\n";
    for (const int columns : {1000, 10000, 100000}) {
        const std::string n = "BM_OpenWideTable/columns:" + std::to_string(columns) + "/byReference:";
        char line[128];
        std::snprintf(line, sizeof line, "%-9d %16.0f %23.0f\n", columns, runs.time(n + "0") * 1e6 / columns,
                      runs.time(n + "1") * 1e6 / columns);
        out << line;
    }
    std::fputs(out.str().c_str(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    pugi::set_memory_management_functions(countedMalloc, countedFree);
    const int status = bench::runBenchmarks(argc, argv, "bench_store", printRatios);
    std::error_code ignored;
    fs::remove_all(benchRoot(), ignored);
    return status;
}
