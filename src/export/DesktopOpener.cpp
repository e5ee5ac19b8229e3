#include "export/DesktopOpener.h"

#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

#ifdef Q_OS_WIN
#include <QDesktopServices>
#include <QUrl>
#endif

namespace app {

namespace {

constexpr int DefaultWaitLimit = 10000;

int& waitLimitSlot()
{
    static int limit = 0;
    return limit;
}

#ifndef Q_OS_WIN
#ifdef Q_OS_MACOS
const QString OpenerProgram = QStringLiteral("open");
#else
const QString OpenerProgram = QStringLiteral("xdg-open");
#endif
#endif

} // namespace

int setOpenerWaitLimit(int milliseconds)
{
    return std::exchange(waitLimitSlot(), milliseconds);
}

void openWithDesktopProgram(const QString& path, OpenReport done)
{
#ifdef Q_OS_WIN
    done(QDesktopServices::openUrl(QUrl::fromLocalFile(path)));
#else
    // No parent: the opener deletes itself when it ends, and one still running when the
    // program ends is left to run rather than killed with it.
    auto* opener = new QProcess;
    opener->setProgram(OpenerProgram);
    opener->setArguments({path});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);

    // Whichever comes first reports: the end of the opener, its failure to start, or the
    // wait limit; the others then change nothing.
    auto report = [done = std::make_shared<OpenReport>(std::move(done))](bool opened) {
        if (*done)
            std::exchange(*done, OpenReport())(opened);
    };
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         report(false);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, report](int exitCode, QProcess::ExitStatus status) {
                         report(status == QProcess::NormalExit && exitCode == 0);
                         opener->deleteLater();
                     });
    const int limit = waitLimitSlot() > 0 ? waitLimitSlot() : DefaultWaitLimit;
    QTimer::singleShot(limit, opener, [report] { report(true); });
    opener->start();
#endif
}

} // namespace app
