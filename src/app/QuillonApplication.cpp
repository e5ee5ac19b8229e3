#include "app/QuillonApplication.h"

#include "app/FormServices.h"
#include "app/ProgramInfo.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QtGlobal>

#include <csignal>
#include <exception>

namespace app {

namespace {

void tellUserWhatFailed(const QString& what)
{
    const QString prompt = QStringLiteral("操作失败: %1").arg(what);
    try {
        ShowMsg(prompt, MsgInformation);
    } catch (...) {
        // No box could be shown; the failure is still said somewhere.
        qCritical("%s", qUtf8Printable(prompt));
    }
}

// The program's icon in every size built in; each window, message box and child window
// takes the application's icon unless it has its own.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quillon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(programName());
    setApplicationVersion(programVersion());
    setWindowIcon(programIcon());
    // Under C.UTF-8 or an English desktop the calendar would show "July 2010 / Mon Tue".
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    if (m_qtTranslator.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslator);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool QuillonApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        tellUserWhatFailed(QString::fromUtf8(error.what()));
    } catch (...) {
        tellUserWhatFailed(QStringLiteral("未知错误"));
    }
    return false;
}

} // namespace app
