/*
 * Holds the scaffolding the benchmark programs share: files on disk, the switch of the program
 * folder, and the collecting of results. runBenchmarks drives the flow: the library hands finished
 * runs to ReportRuns, which prints them and fills the maps, and the callback reads the maps
 * through time, counter and ratio once the last benchmark is done. The file helpers throw on
 * failure, and an exception that reaches runBenchmarks becomes status 1.
 */
#include "BenchSupport.h"

#include "store/AppPath.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace bench {

fs::path makeScratchFolder(const std::string& name)
{
    fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string shippedTableHead(const char* table)
{
    const std::string shipped = readFile(fs::path(QUILLON_SHIPPED_DATA_DIR) / (std::string(table) + ".xml"));
    const std::string marker = "<rs:data>\r\n";
    const auto at = shipped.find(marker);
    if (at == std::string::npos)
        throw std::runtime_error(std::string("the shipped ") + table + ".xml has no <rs:data> line");
    // The cut falls after the marker's line end, so callers append rows directly and must close
    // the elements themselves.
    return shipped.substr(0, at + marker.size());
}

UseFolder::UseFolder(const fs::path& folder)
{
    store::setAppPathForTesting(folder.string());
}

UseFolder::~UseFolder()
{
    // Sets an empty path, not the one in force before, so two of these objects must not overlap.
    store::setAppPathForTesting({});
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median)
            continue;
        // The run name leaves out the aggregate suffix, so single repetitions and their median
        // share one key. Repetitions of 5, 6 and 9 ms overwrite each other, then the median stores
        // 6, and m_fromMedian keeps later single runs from replacing it.
        const std::string name = run.run_name.str();
        if (!median && m_fromMedian.count(name))
            continue;
        if (median)
            m_fromMedian.insert(name);
        m_times[name] = run.GetAdjustedRealTime();
        m_counters[name] = run.counters;
    }
}

double MedianReporter::time(const std::string& name) const
{
    const auto found = m_times.find(name);
    return found == m_times.end() ? 0.0 : found->second;
}

double MedianReporter::counter(const std::string& name, const std::string& counter) const
{
    const auto run = m_counters.find(name);
    if (run == m_counters.end())
        return 0.0;
    const auto found = run->second.find(counter);
    return found == run->second.end() ? 0.0 : found->second.value;
}

double MedianReporter::ratio(const std::string& measured, const std::string& floor) const
{
    const double base = time(floor);
    return base > 0 ? time(measured) / base : 0.0;
}

int runBenchmarks(int& argc, char** argv, const char* program,
                  void (*printRatios)(const MedianReporter& runs),
                  benchmark::ConsoleReporter::OutputOptions options)
{
    // Initialize takes the flags it knows out of argc and argv, so whatever is left afterwards
    // counts as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    try {
        MedianReporter reporter(options);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        printRatios(reporter);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}

std::string randomChineseName(Lcg& random)
{
    static const char* const surnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                           "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "欧阳"};
    static const char* const givenNames[] = {"伟", "芳", "娜", "敏",   "静",   "丽",  "强",
                                             "磊", "军", "洋", "勇",   "艳",   "杰",  "娟",
                                             "涛", "明", "超", "秀英", "子涵", "浩然"};
    // Both bounds must equal the array lengths. Separate statements fix the order of the two
    // draws, which a single expression would leave open.
    std::string name = surnames[random.next(20)];
    name += givenNames[random.next(20)];
    return name;
}

} // namespace bench
