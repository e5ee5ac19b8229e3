#pragma once

// What the benchmarks that write workbooks and report files share: the heap in use, a watch
// of its peak, and a main that runs them in a fresh folder with no program started to open
// what they write. Header only: each GUI benchmark is its own executable.

#include "BenchSupport.h"

#include "export/ExportToExcel.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdint>

namespace bench {

inline std::int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks + info.hblkhd);
}

// Highest heap use seen since reset(), sampled by the caller.
struct HeapWatch {
    std::int64_t base = 0;
    std::int64_t peak = 0;
    void reset()
    {
        base = heapInUse();
        peak = base;
    }
    void sample() { peak = std::max(peak, heapInUse()); }
    double growthMB() const { return double(peak - base) / (1024.0 * 1024.0); }
};

// Every file the runs wrote into the folder, removed between iterations.
inline void removeFilesIn(const QTemporaryDir& folder)
{
    QDir files(folder.path());
    for (const QString& name : files.entryList(QDir::Files | QDir::Hidden))
        files.remove(name);
}

// Runs the benchmarks with the export folder set to a fresh temporary folder (handed to the
// benchmarks through `folder`) and an opener that opens nothing.
inline int runWorkbookBenchmarks(int argc, char** argv, const char* program,
                                 void (*printRatios)(const MedianReporter& runs), QTemporaryDir*& folder)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    folder = &scratch;
    app::setExportFolder(scratch.path());
    app::setWorkbookOpener([](const QString&) { return true; });
    return runBenchmarks(argc, argv, program, printRatios, benchmark::ConsoleReporter::OO_Defaults);
}

} // namespace bench
