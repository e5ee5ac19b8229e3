// The main window driven through its real menus and keys: captions, menus and access keys,
// one window per kind, the level gate, 关于, Re-login, Exit and the close box.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "app/ChildForm.h"
#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/Twips.h"
#include "store/AppPath.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/mdiFrm.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProcessRecorder;

namespace {

// In the user administration test this is compared with the program's own wording. In the
// refused-load test FakeChild shows it itself, so there it only proves that the child's message
// came through once.
const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

// A child window that fits itself in like the real ones, and may refuse to open.
class FakeChild : public app::ChildForm {
public:
    // closings points at the test object's counter, shared by every fake child, and must outlive
    // the child, because closeEvent writes through it.
    FakeChild(const QString& caption, bool opens, int* closings) : m_opens(opens), m_closings(closings)
    {
        setWindowTitle(caption);
    }
    bool loadForm() override
    {
        // The refusal comes before FitChild, so a refused window has been neither fitted nor shown
        // when the caller gets false.
        if (!m_opens) {
            app::ShowMsg(AccessDenied, app::MsgInformation);
            return false;
        }
        app::FitChild(this);
        return true;
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Only a real close event is counted. A child that is merely deleted, or still open when
        // the test ends the run, leaves the counter alone, and this is how the tests tell an
        // orderly close from an abrupt end.
        ++*m_closings;
        event->accept();
    }

private:
    bool m_opens;
    int* m_closings;
};

} // namespace

// Each test sets what it needs to differ (level, refusal, working folder, process recorder) and
// then calls openMainWindow, which registers factories for fake children under the real window
// names. Commands are triggered by object name or key, and the outcome is read from m_created,
// m_closings, windowsOpen and the message and process recorders, so no real child window or new
// process is needed.
class TestMdiFrm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionMenusAndItems();
    void innerAreaHasTheLaidOutSize();
    void accessKeysOpenMenus_data();
    void accessKeysOpenMenus();
    void oneWindowPerKind();
    void ctrlHOpensStudentSearch();
    void userAdministrationGate_data();
    void userAdministrationGate();
    void windowRefusedAtLoadLeavesNothingOpen();
    void creditAfterTheFirstChildWindow();
    void aboutTellsProgramVersionAndDataFolder_data();
    void aboutTellsProgramVersionAndDataFolder();
    void reLoginStartsANewRunAndEndsThisOne();
    void reLoginThatCannotStartKeepsThisRun();
    void exitEndsTheRun();
    void closeBoxClosesEveryChildThroughItsOwnSteps();

private:
    // Called by each test rather than from init, so that level, data folder and recorders can be
    // changed before the window exists.
    void openMainWindow();
    QAction* command(const QString& name) const;
    int windowsOpen() const { return int(m_main->mdiArea()->subWindowList().size()); }

    std::unique_ptr<testsupport::ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<ProcessRecorder> m_process;
    std::unique_ptr<app::mdiFrm> m_main;
    // Factory calls by window name. A name that was never asked for reads as 0 through value().
    QHash<QString, int> m_created;
    int m_closings = 0;
    // The frmStudent factory reads this when it is called, not when it is registered, so it counts
    // as it stands at the moment the command runs.
    bool m_studentWindowOpens = true;
};

void TestMdiFrm::init()
{
    m_folder = std::make_unique<testsupport::ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    m_process = std::make_unique<ProcessRecorder>();
    // Qt Test runs all test functions and data rows on one object, so counts left by the previous
    // run would otherwise add to this one.
    m_created.clear();
    m_closings = 0;
    m_studentWindowOpens = true;
    app::setLoginOk(true);
    // Level 1 is the one that passes the user administration gate, so tests that are not about
    // levels are not stopped by it.
    app::setCurrentUserLevel(QStringLiteral("1"));
}

void TestMdiFrm::cleanup()
{
    // The main window goes first, while the recorders and the program folder are still in place,
    // so whatever it does on the way down still reaches them.
    m_main.reset();
    m_process.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestMdiFrm::openMainWindow()
{
    app::ChildWindowRegistry registry;
    for (const QString& name :
         {QStringLiteral("frmFind"), QStringLiteral("frmUser"), QStringLiteral("frmClass")}) {
        // name is captured by value, because the factory is kept and called long after the loop
        // variable is gone.
        registry.add(name, [this, name] {
            ++m_created[name];
            return new FakeChild(name, true, &m_closings);
        });
    }
    // Registered apart from the others because this window has its own caption and can be told to
    // refuse loading.
    registry.add(QStringLiteral("frmStudent"), [this] {
        ++m_created[QStringLiteral("frmStudent")];
        return new FakeChild(QStringLiteral("学员信息录入"), m_studentWindowOpens, &m_closings);
    });
    m_main = testsupport::showMainWindow(std::move(registry));
    // Key presses and shortcuts need an active window. A failure here leaves only this helper, not
    // the test that called it.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// Looks the command up by object name among all descendants of the main window. Callers use the
// result at once, so the warning is what tells which name was not found.
QAction* TestMdiFrm::command(const QString& name) const
{
    auto* action = m_main->findChild<QAction*>(name);
    if (!action)
        qWarning("no command %s", qPrintable(name));
    return action;
}

void TestMdiFrm::captionMenusAndItems()
{
    openMainWindow();
    QCOMPARE(m_main->windowTitle(), QStringLiteral("XML数据库-Quillon"));
    QCOMPARE(m_main->mdiArea()->background().color(), QColor(0xEF, 0xEF, 0xEF));

    // Texts are compared with their ampersands, so a moved access key fails just like a changed
    // caption, and the order of the items counts too.
    const QList<QPair<QString, QStringList>> expected = {
        {QStringLiteral("系统设置(&F)"), {"用户管理(&U)", "重新登陆(&R)", "关于(&A)...", "退出系统(&X)"}},
        {QStringLiteral("基本信息(&A)"),
         {"学生信息录入(&M)...", "学生信息查找(&E)", "班级信息管理", "科目信息管理", "数据导入…"}},
        {QStringLiteral("考试信息(&B)"), {"成绩录入", "成绩查询"}},
        {QStringLiteral("报表(&R)"), {"学生名册…", "成绩单…", "空白登分表…", "学生成绩单…", "成绩统计表…"}},
    };
    const QList<QAction*> menus = m_main->menuBar()->actions();
    // Checked before the loop, which indexes expected by the position of the real menu.
    QCOMPARE(menus.size(), expected.size());
    for (int m = 0; m < menus.size(); ++m) {
        QCOMPARE(menus[m]->text(), expected[m].first);
        QStringList items;
        // A separator is an action with empty text, so one added to a menu would turn up here as
        // an extra empty item and fail the comparison.
        for (QAction* item : menus[m]->menu()->actions()) {
            items << item->text();
            QVERIFY(item->isEnabled() && item->isVisible());
        }
        QCOMPARE(items, expected[m].second);
    }
    // mnu_AddSound is the command that opens the student search window, frmFind, whatever its name
    // suggests.
    QCOMPARE(command(QStringLiteral("mnu_AddSound"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
}

// The inner area is 11325 x 6915 twips; the menu bar above it and the status bar below it
// add to the window rather than taking from the area.
void TestMdiFrm::innerAreaHasTheLaidOutSize()
{
    openMainWindow();
    const QMdiArea* area = m_main->mdiArea();
    // A twip is 1/1440 inch, so at 96 dots per inch 15 twips make a pixel and the area comes to
    // 755 x 461.
    QCOMPARE(area->size(), app::twipsToPixels(11325, 6915));
    const QRect menuBar = m_main->menuBar()->geometry();
    QVERIFY(m_main->menuBar()->isVisible() && menuBar.height() > 0);
    // QRect::bottom() is the last row inside the rectangle: a bar at 0 with height 20 ends at 19
    // and the area may begin at 20. The strict comparison therefore allows touching but not
    // overlapping.
    QVERIFY2(menuBar.bottom() < area->geometry().top(), "the menu bar overlaps the inner area");
    const QStatusBar* statusBar = m_main->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    QVERIFY(statusBar && statusBar->isVisible());
    QVERIFY(!statusBar->accessibleName().isEmpty());
    QVERIFY(statusBar->geometry().top() > area->geometry().bottom());
    // An exact sum, so any gap or margin between the three parts fails as well.
    QCOMPARE(m_main->height(), menuBar.height() + area->height() + statusBar->height());
}

void TestMdiFrm::accessKeysOpenMenus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("menuName");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << QStringLiteral("mnu_SysTem");
    QTest::newRow("Alt+A") << int(Qt::Key_A) << QStringLiteral("mnuAdd");
    QTest::newRow("Alt+B") << int(Qt::Key_B) << QStringLiteral("mnubrowse");
    QTest::newRow("Alt+R") << int(Qt::Key_R) << QStringLiteral("mnuReport");
}

void TestMdiFrm::accessKeysOpenMenus()
{
    QFETCH(int, key);
    QFETCH(QString, menuName);
    openMainWindow();
    auto* menu = m_main->findChild<QMenu*>(menuName);
    QVERIFY(menu);
    QTest::keyClick(m_main.get(), Qt::Key(key), Qt::AltModifier);
    // The popup may only appear on a later turn of the event loop, so its visibility is polled.
    QTRY_VERIFY(menu->isVisible());
    // An open popup holds the keyboard and mouse, so it is closed before the window is taken down.
    menu->close();
}

void TestMdiFrm::oneWindowPerKind()
{
    openMainWindow();
    command(QStringLiteral("mnu_AddSound"))->trigger();
    // The second window takes the activation away from the first. Without it, the later check that
    // the command brings frmFind back to the front would pass even if nothing happened.
    command(QStringLiteral("mnuClass"))->trigger();
    QCOMPARE(windowsOpen(), 2);
    // subWindowList() lists by creation order unless told otherwise, so the first entry is
    // frmFind.
    QMdiSubWindow* find = m_main->mdiArea()->subWindowList().first();
    QVERIFY(m_main->mdiArea()->activeSubWindow() != find);

    command(QStringLiteral("mnu_AddSound"))->trigger();
    QCOMPARE(windowsOpen(), 2);
    QCOMPARE(m_created.value(QStringLiteral("frmFind")), 1);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), find);

    // Once closed, the command opens a new one, loaded again.
    find->close();
    // The closed subwindow may leave the list only after pending events have run, hence the
    // retrying comparison.
    QTRY_COMPARE(windowsOpen(), 1);
    command(QStringLiteral("mnu_AddSound"))->trigger();
    QCOMPARE(m_created.value(QStringLiteral("frmFind")), 2);
}

void TestMdiFrm::ctrlHOpensStudentSearch()
{
    openMainWindow();
    command(QStringLiteral("mnuClass"))->trigger();
    // The key goes to whatever has the focus, which may lie inside the open child, to show that
    // the shortcut works from there; with no focus widget it goes to the main window.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_main.get(), Qt::Key_H,
                    Qt::ControlModifier);
    QCOMPARE(m_created.value(QStringLiteral("frmFind")), 1);
    QCOMPARE(windowsOpen(), 2);
}

void TestMdiFrm::userAdministrationGate_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("opens");
    QTest::newRow("super administrator") << "1" << true;
    QTest::newRow("administrator") << "2" << false;
    QTest::newRow("ordinary user") << "3" << false;
}

void TestMdiFrm::userAdministrationGate()
{
    QFETCH(QString, level);
    QFETCH(bool, opens);
    app::setCurrentUserLevel(level);
    openMainWindow();
    command(QStringLiteral("mnu_UserSetting"))->trigger();
    QCOMPARE(windowsOpen(), opens ? 1 : 0);
    // A refused level leaves the count at 0: the gate acts before the window is even created,
    // unlike a refusal in loadForm.
    QCOMPARE(m_created.value(QStringLiteral("frmUser")), opens ? 1 : 0);
    QCOMPARE(m_messages->count(), opens ? 0 : 1);
    if (!opens) {
        QCOMPARE(m_messages->prompt(0), AccessDenied);
        QCOMPARE(m_messages->style(0), 64);
    }
}

void TestMdiFrm::windowRefusedAtLoadLeavesNothingOpen()
{
    m_studentWindowOpens = false;
    openMainWindow();
    command(QStringLiteral("mnu_AddFolder"))->trigger();
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AccessDenied);
    QCOMPARE(windowsOpen(), 0);
    QCOMPARE(m_closings, 0); // never shown, so no closing steps
    command(QStringLiteral("mnu_AddFolder"))->trigger();
    // The second attempt runs the factory again, so the refused window was not kept for reuse.
    QCOMPARE(m_created.value(QStringLiteral("frmStudent")), 2);
}

void TestMdiFrm::creditAfterTheFirstChildWindow()
{
    openMainWindow();
    QVERIFY(!m_main->windowTitle().contains(app::CreditText()));
    command(QStringLiteral("mnuClass"))->trigger();
    // The credit is appended to the caption only when a child opens, and the line before the
    // command proves it was absent until then.
    QCOMPARE(m_main->windowTitle(), QStringLiteral("XML数据库-Quillon-") + app::CreditText());
    QMdiSubWindow* child = m_main->mdiArea()->activeSubWindow();
    QVERIFY(child->windowTitle().endsWith(app::CreditText()));
    // Fitted into the inner area at this moment, and left alone when the main window grows.
    QCOMPARE(child->geometry(), QRect(QPoint(0, 0), m_main->mdiArea()->viewport()->size()));
    const QSize fitted = child->size();
    m_main->resize(m_main->size() + QSize(100, 80));
    QCOMPARE(child->size(), fitted);
}

void TestMdiFrm::aboutTellsProgramVersionAndDataFolder_data()
{
    QTest::addColumn<QString>("folder"); // empty: the test's own program folder
    QTest::newRow("program folder") << QString();
    QTest::newRow("folder given relative to the working folder") << QStringLiteral("data");
}

// Chosen by its access keys; the box names the folder in full, whatever form it was given in.
void TestMdiFrm::aboutTellsProgramVersionAndDataFolder()
{
    QFETCH(QString, folder);
    const QString previousWorkingFolder = QDir::currentPath();
    QString expectedFolder = m_folder->path();
    if (!folder.isEmpty()) {
        QVERIFY(QDir(m_folder->path()).mkdir(folder));
        // The working folder belongs to the whole process. Moving it into the program folder makes
        // the relative name "data" resolve to the folder just created.
        QVERIFY(QDir::setCurrent(m_folder->path()));
        store::setAppPathForTesting(folder.toStdString());
        expectedFolder = m_folder->file(folder);
    }
    openMainWindow();
    auto* system = m_main->findChild<QMenu*>(QStringLiteral("mnu_SysTem"));
    QTest::keyClick(m_main.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(system->isVisible());
    // With the menu open, the bare letter picks the item whose access key is A, which is 关于.
    QTest::keyClick(system, Qt::Key_A);
    // Put back before the comparisons, since a failed one returns from the test at once.
    QDir::setCurrent(previousWorkingFolder);

    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->style(0), int(app::MsgInformation));
    QCOMPARE(m_messages->title(0), app::CreditText());
    // Both values go into one arg() call, so a percent sign and digit inside the folder's path
    // would not be taken for a placeholder.
    const QString expected = QStringLiteral("Quillon 学生信息管理\n版本 %1\n数据文件夹: %2")
                                 .arg(QStringLiteral(QUILLON_PROJECT_VERSION),
                                      QDir::toNativeSeparators(QDir::cleanPath(expectedFolder)));
    QCOMPARE(m_messages->prompt(0), expected);
    // Guards the expectation itself: had it been relative, the comparison above would not prove
    // that the box shows the full path.
    QVERIFY(QDir::isAbsolutePath(expectedFolder));
    QCOMPARE(m_process->exitCalls(), 0);
    QCOMPARE(windowsOpen(), 0);
}

void TestMdiFrm::reLoginStartsANewRunAndEndsThisOne()
{
    openMainWindow();
    // An open child is needed here, or the count of closings would be 0 for want of anything to
    // close.
    command(QStringLiteral("mnuClass"))->trigger();
    command(QStringLiteral("mnu_LoginAgain"))->trigger();
    QCOMPARE(m_process->newRunsStarted(), 1);
    QCOMPARE(m_process->exitCalls(), 1);
    QCOMPARE(m_closings, 0); // ending at once skips the child windows' closing steps
    QCOMPARE(m_messages->count(), 0);
}

void TestMdiFrm::reLoginThatCannotStartKeepsThisRun()
{
    // Assignment alone would build the new recorder before destroying the old one, whose restoring
    // would then undo the new one's installation.
    m_process.reset(); // the recorder restores the real service as it goes
    m_process = std::make_unique<ProcessRecorder>(false);
    openMainWindow();
    command(QStringLiteral("mnu_LoginAgain"))->trigger();
    // The count includes an attempt that failed, so 1 means the start was tried exactly once.
    QCOMPARE(m_process->newRunsStarted(), 1);
    QCOMPARE(m_process->exitCalls(), 0);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(m_main->isVisible());
}

void TestMdiFrm::exitEndsTheRun()
{
    openMainWindow();
    command(QStringLiteral("mnuClass"))->trigger();
    command(QStringLiteral("mnu_Exit"))->trigger();
    QCOMPARE(m_process->exitCalls(), 1);
    QCOMPARE(m_process->newRunsStarted(), 0);
    QCOMPARE(m_closings, 0);
}

void TestMdiFrm::closeBoxClosesEveryChildThroughItsOwnSteps()
{
    openMainWindow();
    command(QStringLiteral("mnuClass"))->trigger();
    command(QStringLiteral("mnu_AddSound"))->trigger();
    // close() returns true only if the close was accepted, and each fake child accepts its own.
    QVERIFY(m_main->close());
    QCOMPARE(m_closings, 2);
    QVERIFY(!m_main->isVisible());
    // Closing by the box goes through the window alone and does not use the exit call that 退出系统
    // makes.
    QCOMPARE(m_process->exitCalls(), 0);
}

// The Q_OBJECT class is declared in this .cpp, so the moc output has to be included below it.
QTEST_MAIN(TestMdiFrm)
#include "tst_mdifrm.moc"
