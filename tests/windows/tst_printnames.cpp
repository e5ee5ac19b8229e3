// The two "打印明细" buttons driven through the real main window: the score query's workbook
// is named after the chosen subject, the student list's "学生信息", and the main window's
// status bar says where each went.

#include <QtTest>

#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include "app/LoginState.h"
#include "support/ExamTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/WorkbookRecorder.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::WorkbookRecorder;

// Each test writes small tables into a fresh program folder, opens the real main window, reaches
// the child window through its menu command and hands it to printAndCheck. That helper clicks the
// print button and compares the file the workbook recorder saw with the expected name, folder and
// status text. The recorders must be in place before the window opens, and they outlive it in
// cleanup.
class TestPrintNames : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scoreQueryNamesTheSubject_data();
    void scoreQueryNamesTheSubject();
    void studentListIsStudentInformation();

private:
    // Clicks the window's "打印明细" and checks the one workbook it wrote: its name begins with
    // `prefix` and the time, and the status bar names it.
    void printAndCheck(QWidget* window, const QString& prefix);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<WorkbookRecorder> m_workbooks;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestPrintNames::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    m_workbooks = std::make_unique<WorkbookRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
}

void TestPrintNames::cleanup()
{
    // The window is destroyed before the recorders and the folder it works with.
    m_main.reset();
    m_workbooks.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestPrintNames::printAndCheck(QWidget* window, const QString& prefix)
{
    // Both windows give their print button this object name, which lets one helper serve them.
    auto* print = window->findChild<QPushButton*>(QStringLiteral("isButton2"));
    QVERIFY(print);
    QTest::mouseClick(print, Qt::LeftButton);

    // Success is reported in the status bar only; a message box here would mean the export failed
    // or asked something.
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(m_workbooks->opened().size(), 1);
    const QString path = m_workbooks->opened().first();
    // The prefix is escaped so that a character in a subject name cannot act as a pattern. For 数学
    // the name must be 数学成绩, a dash, eight digits, a dash, six digits and .xlsx, with nothing
    // before or after.
    const QRegularExpression name(
        QStringLiteral("^%1-\\d{8}-\\d{6}\\.xlsx$").arg(QRegularExpression::escape(prefix)));
    QVERIFY2(name.match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    // The file must lie directly in the recorder's folder. Both sides are made absolute so that
    // the form of the path does not matter.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_workbooks->folder()).absoluteFilePath());
    QCOMPARE(m_main->statusBar()->currentMessage(),
             QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(path)));
}

void TestPrintNames::scoreQueryNamesTheSubject_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("a subject") << "数学"
                               << "数学成绩";
    // The slash must come out as an underscore; left in, it would be read as a folder separator.
    QTest::newRow("a slash cannot reach another folder") << "语文/作文"
                                                         << "语文_作文成绩";
}

void TestPrintNames::scoreQueryNamesTheSubject()
{
    QFETCH(QString, subject);
    QFETCH(QString, prefix);
    testsupport::writeStudentTable(*m_folder, {QStringLiteral("张三")});
    testsupport::writeSubjectTable(*m_folder, {subject});
    // The score row refers to subject and student by their text, so these must match the two
    // tables written just before.
    testsupport::writeScoreTable(*m_folder, {{1, subject, QStringLiteral("张三"), 90.0}});
    m_main = testsupport::openScoreMainWindow();
    QWidget* window =
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuFindClass"), QStringLiteral("frmViewExam"));
    QVERIFY(window);
    auto* subjects = window->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    // With exactly one subject listed, item 0 is certain to be the one under test.
    QVERIFY(subjects && subjects->count() == 1);
    QTRY_VERIFY(window->isVisible());
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list widget around it.
    QTest::mouseClick(subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      subjects->visualItemRect(subjects->item(0)).center());
    QCOMPARE(subjects->currentRow(), 0);

    printAndCheck(window, prefix);
}

void TestPrintNames::studentListIsStudentInformation()
{
    m_folder->copyShippedTables();
    // Written after the shipped tables are copied, so that these two students are the ones the
    // window lists.
    testsupport::writeStudentTable(*m_folder, {QStringLiteral("张三"), QStringLiteral("李四")});
    m_main = testsupport::showMainWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    QWidget* window =
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnu_AddFolder"), QStringLiteral("frmStudent"));
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    printAndCheck(window, QStringLiteral("学生信息"));
    // One more than the two students written above.
    QCOMPARE(m_workbooks->lastSheet().size(), 3);
}

QTEST_MAIN(TestPrintNames)
#include "tst_printnames.moc"
