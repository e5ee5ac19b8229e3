// The score trail and the subject locks through the score windows, driven through their real
// widgets inside the real main window over real table files: the trail row of every change
// (a recorded score, a grid correction, an undo, a redo), undo and redo with Ctrl+Z and Ctrl+Y
// refused after another run's change, a locked subject refusing every path until it is
// unlocked, a trail that cannot be written, and 修改记录 opened from a row's context menu and
// with F9 in the score entry and the score query, newest first.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "app/LoginState.h"
#include "app/ScoreCorrections.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/ScoreTrailLines.h"
#include "support/StoreTestSupport.h"
#include "windows/frmExam.h"
#include "windows/frmLogin.h"
#include "windows/frmScoreHistory.h"
#include "windows/frmViewExam.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::ScoreRow;
using Scores = std::vector<ScoreRow>;

// Lets a test data column hold an optional score. In undoRefusedAfterAnotherRunsChange an empty
// value stands for a deleted row, so "no score" needs no magic number.
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

const QString Locked = QStringLiteral("该科目成绩已锁定,如需修改请联系超级管理员。");
const QString Zhang = QStringLiteral("张伟");
const QString Li = QStringLiteral("李娜");
const QString Math = QStringLiteral("数学");
// Zero-based column of the score in the entry grid's model. Clicks and typed edits are aimed with
// it, so a column inserted before the score would send them to another cell.
constexpr int ScoreColumn = 3;

// Two scores of 数学 as the entry window writes them, with 学号.
const Scores TwoScores{{1, Math, Zhang, 85.0, QStringLiteral("2026001")},
                       {2, Math, Li, 90.0, QStringLiteral("2026002")}};

using trailtest::trail;

// Adds or lifts a lock through the store and tells no open window. A refusal in the tests below
// therefore shows that the window found the lock by itself.
void lock(const std::string& subject, bool locked)
{
    std::unique_ptr<store::Recordset> locks = store::openLockTable();
    if (locked)
        store::addLock(*locks, subject, "admin", store::localNow());
    else
        store::removeLocks(*locks, subject);
    store::SaveXml(*locks, store::locktable::Table);
}

// Another run changes the score of row `row` (or deletes the row) and saves the table.
void changeElsewhere(int row, std::optional<double> score)
{
    // Reads the table into a recordset of its own, so the open window's rows stay as they were and
    // it has to find the change in the file. With TwoScores, row 1 is 李娜.
    std::unique_ptr<store::Recordset> scores = store::Db().OpenXMl(store::examtable::Table);
    scores->moveTo(row);
    if (score)
        scores->setField(store::examtable::Score, store::Value::real(*score));
    else
        scores->deleteCurrent();
    store::SaveXml(*scores, store::examtable::Table);
}

// The rows a 修改记录 window shows: "时间|旧分数|新分数|用户".
QStringList shownChanges(const app::frmScoreHistory* window)
{
    // Reads the cells through the grid's model, in the order shown. An empty old score leaves two
    // bars side by side, as in "2026-03-01 08:00:00||80|teacher" for a newly recorded score.
    QStringList rows;
    const app::DataGrid* grid = window->grid();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            cells << grid->model()->cellText(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

// The helpers work on m_main, m_window and m_grid, so a test calls openEntry or openQuery before
// it records, edits, sends keys or asks for the history. Tables that a window should start from
// are written before it is opened. A check that fails inside a helper leaves that helper and marks
// the test as failed, but does not by itself return from the test.
class TestScoreTrail : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typoFixedWithUndoShowsInTheTrail();
    void trailNamesTheLoggedInUser();
    void undoAndRedoGoNewestFirst();
    void undoRefusedAfterAnotherRunsChange_data();
    void undoRefusedAfterAnotherRunsChange();
    void lockRefusesEveryPathUntilLifted_data();
    void lockRefusesEveryPathUntilLifted();
    void lockThatComesWhileTheCellIsOpen();
    void trailThatCannotBeWritten_data();
    void trailThatCannotBeWritten();
    void historyWindowShowsOneOwnerNewestFirst_data();
    void historyWindowShowsOneOwnerNewestFirst();

private:
    void openEntry();
    void openQuery();
    void record(const QString& person, const QString& score);
    void editScore(int row, const QString& typed);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // 修改记录… from the row's context menu, opened by a right click on it or by the menu key
    // with the row current.
    app::frmScoreHistory* historyByMenu(QWidget* form, app::DataGrid* grid, int row,
                                        const QString& way = QStringLiteral("right click"));
    app::frmScoreHistory* historyByF9(QWidget* form, app::DataGrid* grid, int row);
    QByteArray examFile() const
    {
        // Compares by raw bytes: equal contents before and after show that a refused step changed
        // nothing in the file, even in parts that fileRows would not report.
        return testsupport::readAll(m_folder->file(QStringLiteral("tblExam.xml")));
    }
    Scores fileRows() const { return testsupport::readScoreTable(*m_folder); }

    // Declared before the recorder and the main window, so the folder is also destroyed after
    // them, in the same order that cleanup spells out.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    // Neither pointer owns anything. Both are found through the open main window, so after m_main
    // is reset they must be fetched again by openEntry or openQuery before use.
    QWidget* m_window = nullptr;
    app::DataGrid* m_grid = nullptr;
};

// Runs before each test and each data row. The folder comes first because the tables are written
// into it; a test that needs other scores overwrites the score table before opening a window.
void TestScoreTrail::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));
    // This name ends the trail rows of changes made in the windows, as in "张伟 85>58 teacher". The
    // login state is set directly here; the login window itself is driven in
    // trailNamesTheLoggedInUser.
    app::setCurrentUserName(QStringLiteral("teacher"));
    // The list of corrections belongs to the process and not to a window. Left filled, it would
    // let Ctrl+Z in one test reach a correction made in an earlier one.
    app::correctionsOfThisRun().clear();
    testsupport::writeStudentTable(*m_folder,
                                   std::vector<testsupport::StudentRow>{{Zhang, QStringLiteral("2026001")},
                                                                        {Li, QStringLiteral("2026002")}});
    testsupport::writeSubjectTable(*m_folder, {Math, QStringLiteral("语文")});
    testsupport::writeScoreTable(*m_folder, TwoScores);
}

void TestScoreTrail::cleanup()
{
    // The main window goes first, while the tables it works on and the recorder that takes its
    // messages still exist. The folder goes last of the three.
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    app::correctionsOfThisRun().clear();
    testsupport::resetLoginState();
}

void TestScoreTrail::openEntry()
{
    m_main = testsupport::openScoreMainWindow();
    m_window = testsupport::runWindowCommand(*m_main, QStringLiteral("mnuMark"), QStringLiteral("frmExam"));
    QVERIFY(m_window);
    m_grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(m_grid);
    // Later steps click at positions computed from the grid's layout, so the window has to be on
    // screen before they start.
    QTRY_VERIFY(m_window->isVisible());
}

void TestScoreTrail::openQuery()
{
    // Keeps a main window that is already open. A test that wants a fresh one resets m_main
    // beforehand, as typoFixedWithUndoShowsInTheTrail does to play a second run.
    if (!m_main)
        m_main = testsupport::openScoreMainWindow();
    m_window =
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuFindClass"), QStringLiteral("frmViewExam"));
    QVERIFY(m_window);
    m_grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    auto* subjects = m_window->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    QVERIFY(m_grid && subjects);
    QTRY_VERIFY(m_window->isVisible());
    // The query grid has no data until a subject is picked. Item 0 is 数学, the first subject that
    // init writes, and the wait below holds the test until its rows have arrived.
    QTest::mouseClick(subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      subjects->visualItemRect(subjects->item(0)).center());
    QTRY_VERIFY(m_grid->dataSource());
}

// Fills in person, subject and score and presses the button. The subject is fixed to 数学. Nothing
// is awaited here, so callers wait for the file, the trail or the message they expect.
void TestScoreTrail::record(const QString& person, const QString& score)
{
    auto* personBox = m_window->findChild<QComboBox*>(QStringLiteral("comClass"));
    auto* subjectBox = m_window->findChild<QComboBox*>(QStringLiteral("comSubject"));
    auto* scoreField = m_window->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    QVERIFY(personBox && subjectBox && scoreField);
    for (auto [box, text] : {std::pair{personBox, person}, std::pair{subjectBox, Math}}) {
        box->setFocus(Qt::TabFocusReason);
        box->lineEdit()->clear();
        // keyClicks sends each character as Latin-1, which cannot carry Chinese names, so the
        // whole text goes in one key event without a key code. The score below is plain digits and
        // can be typed key by key.
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, text, Qt::NoModifier);
    }
    scoreField->setFocus(Qt::TabFocusReason);
    scoreField->textBox()->clear();
    QTest::keyClicks(scoreField->textBox(), score);
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("isButton1")), Qt::LeftButton);
}

// Clicks the score cell, types the score and ends the edit with Enter.
void TestScoreTrail::editScore(int row, const QString& typed)
{
    QTableView* view = m_grid->view();
    const QModelIndex cell = m_grid->model()->index(row, ScoreColumn);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    // The first key goes to the view and not to a cell, so the clicked cell must be the current
    // one or the edit would open elsewhere.
    QCOMPARE(view->currentIndex(), cell);
    // The first character opens the editor and the rest is typed into it: for "58" the view gets 5
    // and the editor gets 8. The text must not be empty and must be Latin-1.
    QTest::keyClick(view, typed.front().toLatin1());
    QWidget* editor = view->indexWidget(cell);
    QVERIFY(editor);
    QTest::keyClicks(editor, typed.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
    // Waits until the current cell has no open editor, so that a following edit or Ctrl+Z does not
    // land in this one. It says nothing about whether the score was accepted.
    QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
}

// A key to the grid, which has the focus as after a click into it.
void TestScoreTrail::key(int key, Qt::KeyboardModifiers modifiers)
{
    m_grid->view()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(m_grid->view(), Qt::Key(key), modifiers);
}

// Returns null when the menu does not open, lacks the entry, has another text on it or leaves
// another row current, so the caller's check on the window fails in each of these cases.
app::frmScoreHistory* TestScoreTrail::historyByMenu(QWidget* form, app::DataGrid* grid, int row,
                                                    const QString& way)
{
    QTableView* view = grid->view();
    const QPoint at = view->visualRect(grid->model()->index(row, 1)).center();
    // A right click through the window, which turns it into a context menu request.
    if (way == QLatin1String("menu key")) {
        // A request from the menu key carries no useful position, here twice (0, 0), so the row
        // has to be made current by a click and the view given the focus first.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        view->setFocus(Qt::MouseFocusReason);
        // As the window system delivers the menu key: a request to the widget with the focus.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(QApplication::focusWidget(), &request);
    } else {
        // Sent to the native window, because a click sent straight to a widget yields no context
        // menu request. The point is therefore converted from viewport to main window coordinates.
        QTest::mouseClick(m_main->windowHandle(), Qt::RightButton, {},
                          view->viewport()->mapTo(m_main.get(), at));
    }
    QMenu* menu = nullptr;
    // QTRY_VERIFY returns without a value when it fails, which does not compile in a function that
    // returns a pointer. The lambda called on the spot takes that return, and the null check after
    // it ends the helper.
    [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))); }();
    if (!menu)
        return nullptr;
    QAction* history = menu->findChild<QAction*>(QStringLiteral("mnuScoreHistory"));
    if (!history || history->text() != QStringLiteral("修改记录…"))
        return nullptr;
    // Clicks the entry where the menu draws it instead of triggering the action, so a disabled
    // entry would not open the window.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(history).center());
    [&] { QTRY_VERIFY(!QApplication::activePopupWidget()); }();
    if (view->currentIndex().row() != row)
        return nullptr; // the menu is about the row clicked
    return form->findChild<app::frmScoreHistory*>(QStringLiteral("frmScoreHistory"));
}

// The click makes the row current, and F9 then asks about the current row. The key is handled
// before keyClick returns, so the history window is looked up at once, as a child of the form.
app::frmScoreHistory* TestScoreTrail::historyByF9(QWidget* form, app::DataGrid* grid, int row)
{
    QTableView* view = grid->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(grid->model()->index(row, 1)).center());
    QTest::keyClick(view, Qt::Key_F9);
    return form->findChild<app::frmScoreHistory*>(QStringLiteral("frmScoreHistory"));
}

void TestScoreTrail::typoFixedWithUndoShowsInTheTrail()
{
    // Starts from an empty table, so the trail holds exactly the three changes made here: the
    // recording, the correction and its undo.
    testsupport::writeScoreTable(*m_folder, {});
    // The history window shows whole seconds, so a change at 10:00:00.9 reads 10:00:00 and would
    // seem earlier than a start at 10:00:00.7. One second of slack at each end allows for this.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    openEntry();
    record(Zhang, QStringLiteral("85"));
    QTRY_COMPARE(fileRows().size(), std::size_t(1));
    // The teacher types 58 for 85 in the grid, and takes it back with Ctrl+Z.
    editScore(0, QStringLiteral("58"));
    QTRY_COMPARE(fileRows()[0].score, std::optional<double>(58.0));
    key(Qt::Key_Z, Qt::ControlModifier);
    // Compared without waiting: the undo has to be saved by the time the key press has been
    // handled.
    QCOMPARE(fileRows()[0].score, std::optional<double>(85.0));
    QCOMPARE(m_grid->model()->cellText(0, ScoreColumn), QStringLiteral("85"));
    QCOMPARE(m_messages->count(), 0);
    const QDateTime end = QDateTime::currentDateTime().addSecs(1);

    // The head, in a run of its own, looks at the row in the score query.
    m_main.reset();
    // The user looking differs from the user who made the changes, so the "teacher" expected in
    // each row below must come from the trail and not from the current login.
    app::setCurrentUserName(QStringLiteral("head"));
    openQuery();
    app::frmScoreHistory* window = historyByMenu(m_window, m_grid, 0);
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("修改记录")));
    const QStringList shown = shownChanges(window);
    QCOMPARE(shown.size(), 3);
    QStringList withoutTimes;
    for (const QString& row : shown) {
        const QString time = row.section(QLatin1Char('|'), 0, 0);
        const QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(when >= start && when <= end, qPrintable(time));
        withoutTimes << row.section(QLatin1Char('|'), 1);
    }
    // From the top: the undo (58 to 85), the correction (85 to 58) and the first recording, whose
    // old score is empty.
    QCOMPARE(withoutTimes, (QStringList{"58|85|teacher", "85|58|teacher", "|85|teacher"}));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblOwner"))->text(),
             QStringLiteral("张伟 (2026001) 数学 的修改记录(最新的在前):"));
}

void TestScoreTrail::trailNamesTheLoggedInUser()
{
    // Drops the login that init set, so that the name found afterwards can only come from the
    // login window.
    testsupport::resetLoginState();
    testsupport::writeUserTable(*m_folder,
                                {{QStringLiteral("王老师"), QStringLiteral("pw"), store::Value::integer(3)}});
    testsupport::ProcessRecorder process;
    app::frmLogin login;
    login.show();
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    auto* user = login.findChild<app::UsrText*>(QStringLiteral("TxtUser"));
    auto* password = login.findChild<QLineEdit*>(QStringLiteral("txtPws"));
    QVERIFY(user && password);
    // Typed with the spaces that the account look-up passes over.
    user->setFocus(Qt::TabFocusReason);
    user->textBox()->clear();
    QTest::sendKeyEvent(QTest::Click, user->textBox(), Qt::Key_unknown, QStringLiteral(" 王老师 "),
                        Qt::NoModifier);
    password->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(password, QStringLiteral("pw"));
    QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("IsBOK")), Qt::LeftButton);
    QVERIFY(app::LoginOk());
    // The name is kept without the typed spaces, and it is this form that the trail row below must
    // carry.
    QCOMPARE(app::CurrentUserName(), QStringLiteral("王老师"));

    openEntry();
    editScore(0, QStringLiteral("58"));
    QTRY_COMPARE(trail(), QStringList{"张伟 85>58 王老师"});
}

void TestScoreTrail::undoAndRedoGoNewestFirst()
{
    openEntry();
    editScore(0, QStringLiteral("58"));
    editScore(1, QStringLiteral("91"));
    QTRY_COMPARE(trail().size(), 2);

    // Reads the saved file and not the grid, so each comparison below also shows that the step was
    // written. Every row must have a score, as the two rows here do.
    const auto scores = [this] {
        QStringList shown;
        for (const ScoreRow& row : fileRows())
            shown << QString::number(*row.score);
        return shown;
    };
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(scores(), (QStringList{"58", "90"}));
    // Undo also moves the grid to the cell it changed, here row 1, the newer of the two
    // corrections.
    QCOMPARE(m_grid->view()->currentIndex(), m_grid->model()->index(1, ScoreColumn));
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(scores(), (QStringList{"85", "90"}));
    key(Qt::Key_Z, Qt::ControlModifier); // nothing left to undo: nothing happens
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(scores(), (QStringList{"58", "90"}));
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(scores(), (QStringList{"58", "91"}));
    // Nothing is left to redo, so this press adds neither a message nor a trail row: two edits,
    // two undos and two redos make the six rows below.
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_messages->count(), 0);
    // Each step a save and a trail row of its own.
    QCOMPARE(trail(), (QStringList{"李娜 90>91 teacher", "张伟 85>58 teacher", "张伟 58>85 teacher",
                                   "李娜 91>90 teacher", "李娜 90>91 teacher", "张伟 85>58 teacher"}));

    // A new correction ends what could be redone.
    key(Qt::Key_Z, Qt::ControlModifier);
    // The undo just before took 91 back to 90 and could be redone. This edit of the other row
    // discards that step, so Ctrl+Y leaves 60 and 90 and does not bring 91 back.
    editScore(0, QStringLiteral("60"));
    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(scores(), (QStringList{"60", "90"}));
}

void TestScoreTrail::undoRefusedAfterAnotherRunsChange_data()
{
    QTest::addColumn<std::optional<double>>("elsewhere");
    QTest::addColumn<QString>("message");
    // The message names both the score now in the file, 95, and the score the correction had left,
    // 91. The difference between these two is what stops the undo.
    QTest::newRow("score changed")
        << std::optional<double>(95.0)
        << QStringLiteral("无法撤销:李娜 (2026002) 数学 的成绩此后已被改为 95,不是本次修改后的 91。");
    QTest::newRow("row deleted") << std::optional<double>()
                                 << QStringLiteral("无法撤销:李娜 (2026002) 数学 的成绩记录已不存在。");
}

void TestScoreTrail::undoRefusedAfterAnotherRunsChange()
{
    QFETCH(std::optional<double>, elsewhere);
    QFETCH(QString, message);
    openEntry();
    editScore(0, QStringLiteral("58"));
    editScore(1, QStringLiteral("91"));
    QTRY_COMPARE(trail().size(), 2);
    changeElsewhere(1, elsewhere);
    // Taken after the other run's save, so the comparisons at the end show that the refused undos
    // changed neither its result nor the trail.
    const QByteArray changed = examFile();
    const QStringList trailBefore = trail();

    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), message);
    // Refused again: the older correction of 张伟 is never undone past it.
    key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_messages->count(), 2);
    QCOMPARE(m_messages->prompt(1), message);
    QCOMPARE(examFile(), changed);
    QCOMPARE(trail(), trailBefore);
}

void TestScoreTrail::lockRefusesEveryPathUntilLifted_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("new score") << QStringLiteral("record");
    QTest::newRow("correction in the grid") << QStringLiteral("correct");
    QTest::newRow("undo") << QStringLiteral("undo");
    QTest::newRow("redo") << QStringLiteral("redo");
}

void TestScoreTrail::lockRefusesEveryPathUntilLifted()
{
    QFETCH(QString, path);
    // Leaves 李娜 alone in the table, so a score for 张伟 is a new one and 李娜 is row 0 of the grid.
    testsupport::writeScoreTable(*m_folder, {TwoScores[1]});
    openEntry();
    // Undo needs a correction to take back, and redo needs one that has been undone. Both are
    // prepared before the lock is set, since it would refuse these steps too.
    if (path == QLatin1String("undo") || path == QLatin1String("redo"))
        editScore(0, QStringLiteral("91"));
    if (path == QLatin1String("redo"))
        key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_messages->count(), 0);
    lock("数学", true);
    const QByteArray before = examFile();
    const QStringList trailBefore = trail();

    if (path == QLatin1String("correct")) {
        // Refused as the edit starts, before anything is typed.
        QTableView* view = m_grid->view();
        const QModelIndex cell = m_grid->model()->index(0, ScoreColumn);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
        QTest::keyClick(view, Qt::Key_9);
        QVERIFY(!view->indexWidget(cell));
    } else if (path == QLatin1String("record")) {
        record(Zhang, QStringLiteral("77"));
    } else {
        key(path == QLatin1String("redo") ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
    }
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), Locked);
    QCOMPARE(examFile(), before);
    QCOMPARE(trail(), trailBefore);

    // Lifted, the same step goes through.
    lock("数学", false);
    // Empties the recorder so that the count of 0 below covers the second attempt alone. For undo
    // and redo the same key must now work, so a refused step has to stay available instead of
    // being dropped.
    m_messages->clear();
    if (path == QLatin1String("record"))
        record(Zhang, QStringLiteral("77"));
    else if (path == QLatin1String("correct"))
        editScore(0, QStringLiteral("92"));
    else
        key(path == QLatin1String("redo") ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_messages->count(), 0);
    // Exactly one row more: the refused attempt left none behind, and the accepted one writes its
    // own.
    QTRY_COMPARE(trail().size(), trailBefore.size() + 1);
    QVERIFY(examFile() != before);
}

void TestScoreTrail::lockThatComesWhileTheCellIsOpen()
{
    openEntry();
    QTableView* view = m_grid->view();
    const QModelIndex cell = m_grid->model()->index(0, ScoreColumn);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QTest::keyClick(view, Qt::Key_5);
    QWidget* editor = view->indexWidget(cell);
    QVERIFY(editor);
    // The editor was opened while the subject was still free, so the check at the start of an edit
    // has already passed. The refusal has to come when Enter tries to save.
    lock("数学", true);
    const QByteArray before = examFile();
    QTest::keyClicks(editor, QStringLiteral("8"));
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), Locked);
    QCOMPARE(examFile(), before);
    QVERIFY(trail().isEmpty());
    // The grid shows the file again, without the refused edit.
    QTRY_COMPARE(m_grid->model()->cellText(0, ScoreColumn), QStringLiteral("85"));
}

void TestScoreTrail::trailThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("correction");
    QTest::newRow("new score") << false;
    QTest::newRow("correction") << true;
}

void TestScoreTrail::trailThatCannotBeWritten()
{
    QFETCH(bool, correction);
    // A folder where the trail's file should be: it can be neither read nor replaced.
    QVERIFY(QDir().mkdir(m_folder->file(QStringLiteral("tblExamHistory.xml"))));
    openEntry();
    Scores expected = TwoScores;
    if (correction) {
        editScore(0, QStringLiteral("58"));
        expected[0].score = 58.0;
    } else {
        // 王芳 is not in the student table that init writes, so the expected row has no 学号. Its
        // number 3 follows the two rows already there.
        record(QStringLiteral("王芳"), QStringLiteral("77"));
        expected.push_back({3, Math, QStringLiteral("王芳"), 77.0, std::nullopt});
    }
    QTRY_COMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).startsWith(QStringLiteral("成绩已保存,但修改记录无法写入: ")),
             qPrintable(m_messages->prompt(0)));
    QVERIFY2(m_messages->prompt(0).contains(QStringLiteral("tblExamHistory.xml")),
             qPrintable(m_messages->prompt(0)));
    // The score's own save stands.
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
    // The folder is still in place, so the failed write did not remove or replace it.
    QVERIFY(QFileInfo(m_folder->file(QStringLiteral("tblExamHistory.xml"))).isDir());
}

void TestScoreTrail::historyWindowShowsOneOwnerNewestFirst_data()
{
    QTest::addColumn<bool>("query");
    QTest::addColumn<QString>("way");
    // Two windows times three ways of asking give six rows, each named after its pair, such as
    // "score query, menu key".
    for (const bool query : {false, true}) {
        const char* window = query ? "score query, " : "score entry, ";
        for (const char* way : {"right click", "menu key", "F9"})
            QTest::newRow(qPrintable(QString::fromLatin1(window) + QString::fromLatin1(way)))
                << query << QString::fromLatin1(way);
    }
}

void TestScoreTrail::historyWindowShowsOneOwnerNewestFirst()
{
    QFETCH(bool, query);
    QFETCH(QString, way);
    // Takes student, number and subject, while the stored key is ordered subject, student, number.
    // An empty old score marks a newly recorded one.
    const auto changeOf = [](const QString& student, const char* number, const char* subject,
                             std::optional<std::string> old, std::optional<std::string> now) {
        return store::ScoreChange{store::Value::integer(1),
                                  {subject, student.toStdString(), number},
                                  std::move(old),
                                  std::move(now),
                                  0};
    };
    const store::DateTime early{2026, 3, 1, 8, 0, 0, 0, 0};
    const store::DateTime late{2026, 3, 2, 9, 30, 15, 0, 0};
    // Just the first of these belongs to the owner asked about. The others differ in one respect
    // or more: another student, another subject, or the same name and subject with another 学号, so
    // a match on the name alone would show too many rows.
    store::appendScoreHistory({changeOf(Zhang, "2026001", "数学", std::nullopt, "80"),
                               changeOf(Li, "2026002", "数学", std::nullopt, "90"),
                               changeOf(Zhang, "2026001", "语文", std::nullopt, "70"),
                               changeOf(Zhang, "2026009", "数学", std::nullopt, "10")},
                              "teacher", early);
    store::appendScoreHistory({changeOf(Zhang, "2026001", "数学", "80", "85")}, "head", late);

    if (query)
        openQuery(); // 数学 highest first: 李娜 90, then 张伟 85
    else
        openEntry();
    // The row of 张伟 in either window: the entry lists the table's order, while the query puts the
    // higher score of 李娜 above it.
    const int row = query ? 1 : 0;
    app::frmScoreHistory* window = way == QLatin1String("F9") ? historyByF9(m_window, m_grid, row)
                                                              : historyByMenu(m_window, m_grid, row, way);
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(shownChanges(window),
             (QStringList{"2026-03-02 09:30:15|80|85|head", "2026-03-01 08:00:00||80|teacher"}));
    QCOMPARE(window->grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("时间"));
    QVERIFY(!window->grid()->allowUpdate());

    // Asked about another row, the same window shows that row's trail; Esc closes it.
    QPointer<app::frmScoreHistory> same = window;
    // Now the row of 李娜, which is row 0 in the query and row 1 in the entry.
    app::frmScoreHistory* again = historyByF9(m_window, m_grid, query ? 0 : 1);
    QCOMPARE(again, same.data());
    QCOMPARE(shownChanges(again), QStringList{"2026-03-01 08:00:00||90|teacher"});
    QTRY_VERIFY(again->isActiveWindow());
    QTest::keyClick(again, Qt::Key_Escape);
    QTRY_VERIFY(!same);
    QCOMPARE(m_messages->count(), 0);
}

// Creates a QApplication, which the widgets need, and runs the private slots. The class is
// declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestScoreTrail)
#include "tst_scoretrail.moc"
