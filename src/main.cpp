// Quillon: the student register. The run starts at the login window; a successful login
// opens the main window.

#include "app/DataFolder.h"
#include "app/FormServices.h"
#include "store/AppPath.h"
#include "windows/ChildWindows.h"
#include "windows/frmLogin.h"
#include "windows/mdiFrm.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));

    // Qt's own texts (context menus, dialog buttons) in Chinese as well.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // Re-login starts the new run with the same arguments, so it keeps the data folder.
    QString problem;
    const std::optional<QString> dataFolder = app::dataFolderArgument(QApplication::arguments(), &problem);
    if (!problem.isEmpty() ||
        (dataFolder && !app::useDataFolder(*dataFolder, QString::fromStdString(store::executableFolder()), &problem))) {
        app::ShowMsg(problem, app::MsgInformation);
        return 1;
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
