// Quillon: the student register. The run starts at the login window; a successful login
// opens the main window.

#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/DatabaseSource.h"
#include "app/QuillonApplication.h"
#include "search/PinyinReadings.h"
#include "store/AppPath.h"
#include "windows/ChildWindows.h"
#include "windows/frmLogin.h"
#include "windows/mdiFrm.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    // Before the application object: --version and --help answer without a display.
    const app::CommandLine commandLine = app::readCommandLine(app::argumentsOf(argc, argv));
    if (const std::optional<int> exitStatus = app::answerCommandLine(commandLine, stdout, stderr))
        return *exitStatus;

    // The pinyin search's ICU rules compiled, and the characters of names read, on a thread of
    // their own while the login window is on screen: not at the first search.
    search::startPinyinWarmUp();

    // First: the guards against an exception reaching the event loop and the file-size signal.
    app::QuillonApplication application(argc, argv);

    // Re-login starts the new run with the same arguments, so it keeps the data folder.
    QString problem = commandLine.dataProblem;
    if (problem.isEmpty() && commandLine.dataFolder)
        app::useDataFolder(*commandLine.dataFolder, QString::fromStdString(store::executableFolder()),
                           &problem);
    // The settings file of the data folder may name a database; --db names one for this run.
    if (const QString database = app::databaseAddress(commandLine.databaseUrl);
        problem.isEmpty() && !database.isEmpty())
        app::useDatabase(database, &problem);
    if (!problem.isEmpty()) {
        app::reportStartupProblem(problem);
        return app::ExitStartFailed;
    }

    auto* login = new app::frmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(login, &app::frmLogin::loginSucceeded, &application, [] {
        auto* mainWindow = new app::mdiFrm(app::childWindows());
        mainWindow->setAttribute(Qt::WA_DeleteOnClose);
        mainWindow->show();
    });
    login->show();
    return QApplication::exec();
}
