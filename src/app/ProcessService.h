#pragma once

// Ending the program and starting a new run of it, behind one seam that tests replace.

#include <QString>

#include <functional>

namespace app {

struct ProcessService {
    // Ends the run at once: no window runs its closing steps.
    std::function<void(int exitCode)> exitNow;
    // Starts a new run of the program's own executable; false when it could not be started.
    std::function<bool()> startNewRun;
};

// The real service: std::_Exit-like ending after flushing, QProcess::startDetached of
// QCoreApplication::applicationFilePath() with this run's arguments.
ProcessService& processService();
// Replaces the service (tests); an empty member keeps the real one. Returns the previous one.
ProcessService setProcessService(ProcessService service);

} // namespace app
