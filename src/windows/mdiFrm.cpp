#include "windows/mdiFrm.h"

#include "app/ChildForm.h"
#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/ProcessService.h"
#include "app/ProgramInfo.h"
#include "app/Twips.h"
#include "store/AppPath.h"
#include "store/clsCurrentDb.h"
#include "windows/ReportMenu.h"
#include "windows/frmFind.h"

#include <QCloseEvent>
#include <QDir>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>

namespace app {

namespace {

// Set at the end of the constructor. The QPointer turns null by itself when the window is
// destroyed, so instance() then returns nullptr instead of a dangling pointer.
QPointer<mdiFrm> theMainWindow;

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

} // namespace

mdiFrm::mdiFrm(ChildWindowRegistry registry, QWidget* parent)
    : QMainWindow(parent), m_registry(std::move(registry))
{
    setObjectName(QStringLiteral("mdiFrm"));
    setWindowTitle(QStringLiteral("XML数据库-Quillon"));

    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("mdiArea"));
    m_area->setBackground(QColor(0xEF, 0xEF, 0xEF));
    setCentralWidget(m_area);
    buildMenus();
    // The export tells here where a workbook went. Made now, so that it never takes its
    // height from the inner area later.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setAccessibleName(QStringLiteral("状态栏"));

    // The layout gives the inner area's place and size; the menu bar and the status bar come
    // on top of that size.
    const QRect inner = twipsRect(1950, 1395, 11325, 6915);
    setGeometry(inner);
    layout()->activate();
    resize(size() + (inner.size() - m_area->size()));
    theMainWindow = this;
}

mdiFrm* mdiFrm::instance()
{
    return theMainWindow.data();
}

QMenu* mdiFrm::addMenu(const QString& objectName, const QString& caption)
{
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(objectName);
    return menu;
}

QAction* mdiFrm::addCommand(QMenu* menu, const QString& objectName, const QString& caption,
                            const QString& windowName)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(objectName);
    if (!windowName.isEmpty())
        connect(action, &QAction::triggered, this, [this, windowName] { openChild(windowName); });
    return action;
}

void mdiFrm::buildMenus()
{
    QMenu* system = addMenu(QStringLiteral("mnu_SysTem"), QStringLiteral("系统设置(&F)"));
    connect(addCommand(system, QStringLiteral("mnu_UserSetting"), QStringLiteral("用户管理(&U)")),
            &QAction::triggered, this, &mdiFrm::openUserSetting);
    connect(addCommand(system, QStringLiteral("mnu_LoginAgain"), QStringLiteral("重新登陆(&R)")),
            &QAction::triggered, this, &mdiFrm::loginAgain);
    connect(addCommand(system, QStringLiteral("mnu_About"), QStringLiteral("关于(&A)...")),
            &QAction::triggered, this, &mdiFrm::showAbout);
    connect(addCommand(system, QStringLiteral("mnu_Exit"), QStringLiteral("退出系统(&X)")),
            &QAction::triggered, this, &mdiFrm::exitProgram);

    QMenu* basic = addMenu(QStringLiteral("mnuAdd"), QStringLiteral("基本信息(&A)"));
    addCommand(basic, QStringLiteral("mnu_AddFolder"), QStringLiteral("学生信息录入(&M)..."),
               QStringLiteral("frmStudent"));
    QAction* find = addCommand(basic, QStringLiteral("mnu_AddSound"), QStringLiteral("学生信息查找(&E)"),
                               QStringLiteral("frmFind"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    find->setShortcutContext(Qt::WindowShortcut); // from anywhere in the main window
    // Ctrl+F as well, outside the menu: the search with its text focused, to type at once.
    auto* findAndType = new QAction(this);
    findAndType->setObjectName(QStringLiteral("actFindText"));
    findAndType->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAndType->setShortcutContext(Qt::WindowShortcut);
    addAction(findAndType);
    connect(findAndType, &QAction::triggered, this, [this] {
        if (QMdiSubWindow* sub = openChild(QStringLiteral("frmFind")))
            if (auto* search = qobject_cast<frmFind*>(sub->widget()))
                search->focusSearchText();
    });
    addCommand(basic, QStringLiteral("mnuClass"), QStringLiteral("班级信息管理"), QStringLiteral("frmClass"));
    addCommand(basic, QStringLiteral("mnuSubject"), QStringLiteral("科目信息管理"),
               QStringLiteral("frmSubject"));
    addCommand(basic, QStringLiteral("mnuImport"), QStringLiteral("数据导入…"), QStringLiteral("frmImport"));

    QMenu* exams = addMenu(QStringLiteral("mnubrowse"), QStringLiteral("考试信息(&B)"));
    addCommand(exams, QStringLiteral("mnuMark"), QStringLiteral("成绩录入"), QStringLiteral("frmExam"));
    addCommand(exams, QStringLiteral("mnuFindClass"), QStringLiteral("成绩查询"),
               QStringLiteral("frmViewExam"));

    addReportCommands(addMenu(QStringLiteral("mnuReport"), QStringLiteral("报表(&R)")), this);
}

QMdiSubWindow* mdiFrm::openChild(const QString& windowName)
{
    // A closed window may linger until its deletion; only a shown one is brought forward.
    if (QMdiSubWindow* open = m_open.value(windowName); open && !open->isHidden()) {
        m_area->setActiveSubWindow(open);
        open->raise();
        return open;
    }
    // Also reached when the remembered sub-window is closed but not yet deleted, so the old and
    // the new one can exist side by side for a moment.
    QWidget* window = m_registry.create(windowName);
    if (!window)
        return nullptr; // a window this build does not have yet
    QMdiSubWindow* sub = m_area->addSubWindow(window);
    // Without this attribute a closed child would only be hidden and stay in the area, and
    // closeEvent would take it for one that refused to close.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    auto* form = qobject_cast<ChildForm*>(window);
    if (form && !form->loadForm()) {
        // Refused at load: the window goes without ever being seen and runs no closing steps.
        m_area->removeSubWindow(sub);
        // Once removed, the sub-window no longer belongs to the area, so it has to be deleted
        // here; the form inside goes with it.
        sub->deleteLater();
        return nullptr;
    }
    // Recorded only after a successful load, so a refused window leaves no entry; a stale entry
    // under the same name is replaced.
    m_open.insert(windowName, sub);
    sub->show();
    m_area->setActiveSubWindow(sub);
    return sub;
}

void mdiFrm::openUserSetting()
{
    // The level is an optional number, and an empty one is unequal to 1, so a level that is no
    // number is turned away like any other.
    if (currentUserLevelNumber() != 1) {
        ShowMsg(AccessDenied, MsgInformation);
        return;
    }
    openChild(QStringLiteral("frmUser"));
}

void mdiFrm::loginAgain()
{
    store::CloseStore();
    // This run ends only once the new one has started; otherwise the user is asked to restart by
    // hand.
    if (!processService().startNewRun()) {
        ShowMsg(QStringLiteral("无法重新启动程序,请手动重新开启程序后登陆。"), MsgInformation);
        return;
    }
    processService().exitNow(0);
}

// The data folder is the one thing a user cannot see elsewhere once the program runs on a
// folder of its own (--data).
void mdiFrm::showAbout()
{
    const QString dataFolder = QDir(QString::fromStdString(store::AppPath())).absolutePath();
    ShowMsg(QStringLiteral("%1 学生信息管理\n版本 %2\n数据文件夹: %3")
                .arg(programName(), programVersion(), QDir::toNativeSeparators(dataFolder)),
            MsgInformation);
}

void mdiFrm::exitProgram()
{
    store::CloseStore();
    processService().exitNow(0);
}

void mdiFrm::closeEvent(QCloseEvent* event)
{
    // Each child window runs its own closing steps; one that refuses to close keeps the
    // main window open.
    m_area->closeAllSubWindows();
    // A child that refused is still in the list. Children that did close are not brought back.
    if (!m_area->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

} // namespace app
