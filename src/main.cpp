// Quillon: the student register. The run starts at the login window; a successful login
// opens the main window.

#include "windows/frmLogin.h"
#include "windows/mdiFrm.h"
#include "windows/ChildWindows.h"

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
