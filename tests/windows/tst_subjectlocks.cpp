// 成绩锁定 and 解除锁定 in the subject list's context menu, driven through the real window in
// the real main window over real table files: a super administrator locks a subject and lifts
// the lock again (who and when kept in tblExamLock.xml), the entry that applies is the one
// enabled, an administrator is refused, and the class list has no such menu.

#include <QtTest>

#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "app/LoginState.h"
#include "store/ScoreHistory.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"
#include "support/CountingSource.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/StoreTestSupport.h"
#include "support/TableRows.h"
#include "windows/ReferenceListForm.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;

// Drives the lock and unlock entries of the subject list by real mouse clicks and checks the
// messages shown and the lock table left behind. Before each test or data row, init() builds a
// program folder with two subjects and one class, logged in as level 1. A test then calls
// openList(), which creates the main window that menuOn() clicks through, and passes the menu it
// gets to choose(). Results are read back through the message recorder and locks(), which goes to
// the table and not to the window.
class TestSubjectLocks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void superAdministratorLocksAndUnlocks();
    void onlyLevelOneChangesLocks();
    void lockSetByAnotherRunMeanwhileStays_data();
    void lockSetByAnotherRunMeanwhileStays();
    void classListHasNoLockMenu();

private:
    QListWidget* openList(const char* command, const char* window);
    // Right-clicks the list's item and returns the menu that opens (nullptr when none does).
    QMenu* menuOn(QListWidget* list, int item);
    void choose(QMenu* menu, const char* action);
    QStringList locks() const;

    // Members are destroyed in reverse order, so the window goes before the recorder and the
    // folder, as in cleanup().
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestSubjectLocks::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
    // This name ends up in the locks made through the menu, hence the "语文|admin" the tests expect.
    app::setCurrentUserName(QStringLiteral("admin"));
    // The order matters: the tests address 数学 as item 0 and 语文 as item 1.
    testsupport::writeSubjectTable(*m_folder, {QStringLiteral("数学"), QStringLiteral("语文")});
    testsupport::writeTableRows(
        m_folder->file(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"),
        {{{"id", store::Value::integer(1)}, {"班级名称", testsupport::textOf(QStringLiteral("一班"))}}});
}

void TestSubjectLocks::cleanup()
{
    // The window goes first, while the folder and the recorder it was opened with still exist.
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

QListWidget* TestSubjectLocks::openList(const char* command, const char* window)
{
    m_main = testsupport::showMainWindow();
    // Failures are returned as nullptr because QVERIFY cannot be used in a function that returns a
    // value; the callers check the result.
    if (!QTest::qWaitForWindowActive(m_main.get()))
        return nullptr;
    QWidget* form =
        testsupport::runWindowCommand(*m_main, QString::fromLatin1(command), QString::fromLatin1(window));
    if (!form || !QTest::qWaitForWindowExposed(form))
        return nullptr;
    return form->findChild<QListWidget*>(QStringLiteral("lvw"));
}

QMenu* TestSubjectLocks::menuOn(QListWidget* list, int item)
{
    // visualItemRect() is in viewport coordinates, so the point is mapped from the viewport, not
    // from the list, to the main window.
    const QPoint at = list->visualItemRect(list->item(item)).center();
    // Through the window, which turns a right click into the item's context menu.
    QTest::mouseClick(m_main->windowHandle(), Qt::RightButton, {}, list->viewport()->mapTo(m_main.get(), at));
    // A fixed wait, not a wait for a popup, since no menu at all is a valid outcome here.
    QTest::qWait(50);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void TestSubjectLocks::choose(QMenu* menu, const char* action)
{
    QAction* chosen = menu->findChild<QAction*>(QString::fromLatin1(action));
    QVERIFY(chosen);
    QVERIFY(chosen->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    // Waits for the menu to close, so that a following menuOn() cannot pick up this one as the
    // active popup.
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// The locks as "科目|用户" lines.
QStringList TestSubjectLocks::locks() const
{
    QStringList lines;
    for (const store::SubjectLock& lock : store::subjectLocks(*store::openLockTable()))
        lines << QString::fromStdString(lock.subject + "|" + lock.user);
    return lines;
}

void TestSubjectLocks::superAdministratorLocksAndUnlocks()
{
    QListWidget* list = openList("mnuSubject", "frmSubject");
    QVERIFY(list);
    QMenu* menu = menuOn(list, 1);
    QVERIFY(menu);
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("mnuLockScores"))->text(), QStringLiteral("成绩锁定"));
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("mnuUnlockScores"))->isEnabled());
    choose(menu, "mnuLockScores");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("科目“语文”的成绩已锁定。"));
    QCOMPARE(locks(), QStringList{"语文|admin"});
    // front() has an element: the comparison above ends the test unless there is exactly one lock.
    const std::string time = store::subjectLocks(*store::openLockTable()).front().time;
    QVERIFY2(QDateTime::fromString(QString::fromStdString(time), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                     .secsTo(QDateTime::currentDateTime()) < 60,
             time.c_str());

    // Now 解除锁定 is the entry that applies.
    menu = menuOn(list, 1);
    QVERIFY(menu);
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("mnuLockScores"))->isEnabled());
    QCOMPARE(menu->findChild<QAction*>(QStringLiteral("mnuUnlockScores"))->text(),
             QStringLiteral("解除锁定"));
    choose(menu, "mnuUnlockScores");
    QCOMPARE(m_messages->prompt(1), QStringLiteral("科目“语文”已解除锁定。"));
    QVERIFY(locks().isEmpty());
}

void TestSubjectLocks::lockSetByAnotherRunMeanwhileStays_data()
{
    QTest::addColumn<bool>("lockedAtFirst"); // 语文: locked, and unlocked by this run
    QTest::addColumn<QStringList>("locksAfter");
    // The other run's 数学 is saved first and this run's 语文 is added to it, so both remain.
    QTest::newRow("lock") << false << QStringList{"数学|other", "语文|admin"};
    // 语文 is locked at the start, 数学 is added meanwhile, and unlocking removes 语文 alone.
    QTest::newRow("unlock") << true << QStringList{"数学|other"};
}

void TestSubjectLocks::lockSetByAnotherRunMeanwhileStays()
{
    QFETCH(bool, lockedAtFirst);
    QFETCH(QStringList, locksAfter);
    // Writes to the lock table directly, without the window; it serves both as the starting state
    // and as the other run.
    const auto lockAs = [](const std::string& subject, const std::string& user) {
        std::unique_ptr<store::Recordset> table = store::openLockTable();
        QVERIFY(store::addLock(*table, subject, user, store::localNow()));
        store::SaveXml(*table, "tblExamLock");
    };
    // Done before the window opens, so that the menu offers the unlock entry, which choose()
    // requires to be enabled.
    if (lockedAtFirst)
        lockAs("语文", "admin");
    QListWidget* list = openList("mnuSubject", "frmSubject");
    QVERIFY(list);
    QMenu* menu = menuOn(list, 1);
    QVERIFY(menu);
    // Another run locks 数学 right after this run read the lock table for its change.
    const testsupport::CountedTables counted;
    // Set only once the menu is open, so the read that sets it off comes from the chosen command
    // and not from an earlier step. A change saved from the rows of that first read would lose
    // 数学|other, and the last comparison would fail.
    counted->afterNextRead("tblExamLock", [&] { lockAs("数学", "other"); });
    choose(menu, lockedAtFirst ? "mnuUnlockScores" : "mnuLockScores");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), lockedAtFirst ? QStringLiteral("科目“语文”已解除锁定。")
                                                  : QStringLiteral("科目“语文”的成绩已锁定。"));
    QCOMPARE(locks(), locksAfter);
}

void TestSubjectLocks::onlyLevelOneChangesLocks()
{
    app::setCurrentUserLevel(QStringLiteral("2"));
    QListWidget* list = openList("mnuSubject", "frmSubject");
    QVERIFY(list);
    QMenu* menu = menuOn(list, 0);
    QVERIFY(menu);
    // The entry is enabled for level 2 as well, as choose() checks; the refusal comes only after
    // it is chosen.
    choose(menu, "mnuLockScores");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("权限不足,无法完成此动作!"));
    // init() writes no lock table, so a file here would mean the refused command had saved
    // something.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("tblExamLock.xml"))));
}

void TestSubjectLocks::classListHasNoLockMenu()
{
    QListWidget* list = openList("mnuClass", "frmClass");
    QVERIFY(list);
    // Makes sure there is an item to click, so that the missing menu below is not just the result
    // of an empty list.
    QCOMPARE(list->count(), 1);
    QVERIFY(!menuOn(list, 0));
}

QTEST_MAIN(TestSubjectLocks)
#include "tst_subjectlocks.moc"
