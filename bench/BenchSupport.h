// What the benchmarks share: generated tables' scaffolding (a scratch folder, file reading and
// writing, the shipped declarations, a small repeatable random source) and a reporter that
// keeps each run's time for the ratio lines printed after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

// A new folder named `name`-<process id> under the temporary folder.
std::filesystem::path makeScratchFolder(const std::string& name);

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// A shipped table's declarations, up to and including the "<rs:data>" line.
std::string shippedTableHead(const char* table);

// The same numbers on every run, so that every run measures the same table.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

// A Chinese name from twenty surnames and twenty given names: the surname drawn first.
std::string randomChineseName(Lcg& random);

// The subjects of generated score tables, one with a quote that the writer escapes.
inline constexpr int SubjectCount = 20;
inline constexpr const char* Subjects[SubjectCount] = {
    "语文", "数学", "英语",     "物理",     "化学",     "生物", "历史", "地理", "政治",        "音乐",
    "美术", "体育", "信息技术", "通用技术", "心理健康", "书法", "劳动", "科学", "O'Neil 写作", "综合实践"};

// Points the program folder at the generated tables while it lives.
class UseFolder {
public:
    explicit UseFolder(const std::filesystem::path& folder);
    ~UseFolder();
    UseFolder(const UseFolder&) = delete;
    UseFolder& operator=(const UseFolder&) = delete;
};

// Console output as usual; remembers each run's time in the benchmark's time unit and its
// counters, by run name ("BM_OpenXMl/1000", "BM_Export/10000/real_time"). With
// --benchmark_repetitions the median counts; otherwise the one run does.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(OutputOptions options = OO_Tabular) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    bool has(const std::string& name) const { return m_times.count(name) != 0; }
    // 0 when the run did not happen or failed.
    double time(const std::string& name) const;
    double counter(const std::string& name, const std::string& counter) const;
    // measured / floor, 0 when either is missing.
    double ratio(const std::string& measured, const std::string& floor) const;

private:
    std::map<std::string, double> m_times;
    std::map<std::string, benchmark::UserCounters> m_counters;
    std::set<std::string> m_fromMedian;
};

// Runs the benchmarks the command line names through a MedianReporter, then printRatios
// with what it kept. An unknown argument ends the run with 1 before any benchmark; an error
// thrown on the way is reported on standard error as "<program>: <what>" and ends it with 1.
int runBenchmarks(int& argc, char** argv, const char* program,
                  void (*printRatios)(const MedianReporter& runs),
                  benchmark::ConsoleReporter::OutputOptions options = benchmark::ConsoleReporter::OO_Tabular);

} // namespace bench
