#include "app/ProcessService.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// Ends the process without unwinding: no event loop teardown, so no window runs its
// closing steps. Buffered output is written first.
void exitAtOnce(int exitCode)
{
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

bool startOwnExecutable()
{
    // The same arguments as this run, so that a run on another data folder stays on it.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}

ProcessService withRealParts(ProcessService service)
{
    if (!service.exitNow)
        service.exitNow = exitAtOnce;
    if (!service.startNewRun)
        service.startNewRun = startOwnExecutable;
    return service;
}

ProcessService& currentService()
{
    static ProcessService service = withRealParts({});
    return service;
}

} // namespace

ProcessService& processService() { return currentService(); }

ProcessService setProcessService(ProcessService service)
{
    ProcessService previous = currentService();
    currentService() = withRealParts(std::move(service));
    return previous;
}

} // namespace app
