// The score query window driven through its real widgets inside the real main window, over
// real table files: the subject list, the rows of the chosen subject highest first, every
// choice reading the file afresh (also what the score entry window has just recorded), a
// quote in a subject name, an unusable score table, the print to a workbook, and every control
// inside the window as it fits the main window.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "store/Recordset.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/StoreTestSupport.h"
#include "support/WorkbookRecorder.h"
#include "windows/frmViewExam.h"

#include <memory>
#include <tuple>

using testsupport::Cell;
using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::ScoreRow;
using testsupport::Sheet;
using Scores = std::vector<ScoreRow>;

namespace {

// Stored twice in the subject table by init(), so tests tell the two entries apart by list row,
// not by text.
const QString Math = QStringLiteral("数学");
// Holds a lone apostrophe as well as a quoted pair, so a row filter that puts the name between
// single quotes unescaped would break or match nothing.
const QString Quoted = QStringLiteral("O'Brien's 'x'");

// Equal scores keep file order next to each other; a row without a score comes last.
const Scores ExamRows{
    {1, Math, QStringLiteral("张三"), 90.0},
    {2, QStringLiteral("语文"), QStringLiteral("张三"), 85.0},
    {3, Math, QStringLiteral("李四"), 9.5},
    {4, Math, QStringLiteral("王五"), 90.0},
    {5, Math, QStringLiteral("赵六"), std::nullopt},
    {6, Quoted, QStringLiteral("李四"), 70.0},
    {7, Math, QStringLiteral("钱七"), 100.5},
    {8, Quoted, QStringLiteral("王五"), 75.0},
};

} // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each data row.
// The window is not opened there: every test calls openWindow() itself, so that it can first
// replace a table or install a recorder.
class TestFrmViewExam : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingListsTheSubjectsAndShowsNoRows();
    void choosingShowsTheSubjectHighestFirst_data();
    void choosingShowsTheSubjectHighestFirst();
    void everyChoiceReadsTheFileAfresh();
    void scoreRecordedInEntryShowsAtTheNextChoice();
    void unusableScoreTable();
    void closingWithAndWithoutAResult();
    void printWritesTheRowsAsShown_data();
    void printWritesTheRowsAsShown();
    void scoresRecordedCorrectedQueriedAndPrinted();
    void everyControlLiesInsideTheWindow_data();
    void everyControlLiesInsideTheWindow();

private:
    // These two helpers return void because QVERIFY and QCOMPARE leave the enclosing function with
    // a bare return; shownIds() returns a value and therefore holds no checks.
    void openWindow();
    void clickSubject(int listRow);
    QStringList shownIds() const;

    // Declared in the order they are needed, so that member destruction, which runs in reverse,
    // also takes the main window before the recorder and the folder.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    // This pointer and the three below are borrowed from the widget tree under m_main. They are
    // stale once m_main is reset, until the next openWindow() looks them up again.
    app::frmViewExam* m_window = nullptr;
    QListWidget* m_subjects = nullptr;
    QPushButton* m_print = nullptr;
    app::DataGrid* m_grid = nullptr;
};

// Gives each data row a new folder with its own three tables, so a test may rewrite or delete a
// table without touching the next one.
void TestFrmViewExam::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    // The login state is set through free functions and does not belong to the window, so it has
    // to be in place before openWindow() and is put back in cleanup().
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));
    testsupport::writeStudentTable(*m_folder, {QStringLiteral("张三"), QStringLiteral("李四")});
    // 数学 twice: both entries show the same rows.
    testsupport::writeSubjectTable(*m_folder,
                                   {Math, QStringLiteral("语文"), Quoted, QStringLiteral("物理"), Math});
    testsupport::writeScoreTable(*m_folder, ExamRows);
}

void TestFrmViewExam::cleanup()
{
    // The main window goes first, so that whatever its windows do while being destroyed still
    // finds the recorder and the folder.
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

// Reaches the window through the main window's menu command, as a user does, then finds the
// controls by object name; renaming a control in the window breaks the lookup here.
void TestFrmViewExam::openWindow()
{
    m_main = testsupport::openScoreMainWindow();
    m_window = qobject_cast<app::frmViewExam*>(testsupport::runWindowCommand(
        *m_main, QStringLiteral("mnuFindClass"), QStringLiteral("frmViewExam")));
    QVERIFY(m_window);
    m_subjects = m_window->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    m_print = m_window->findChild<QPushButton*>(QStringLiteral("isButton2"));
    m_grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(m_subjects && m_print && m_grid);
    // Showing may need the event loop, so this retries until the window is visible; mouse clicks
    // need the geometry of a shown widget.
    QTRY_VERIFY(m_window->isVisible());
}

void TestFrmViewExam::clickSubject(int listRow)
{
    // item() gives null for a row outside the list, so a wrong row number stops here and not in
    // visualItemRect().
    QListWidgetItem* item = m_subjects->item(listRow);
    QVERIFY(item);
    // A list widget receives its mouse events in the viewport, and visualItemRect() is in viewport
    // coordinates, so the click goes there and not to the list itself.
    QTest::mouseClick(m_subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      m_subjects->visualItemRect(item).center());
    // Compares the row because the text 数学 would also match the other entry.
    QCOMPARE(m_subjects->currentRow(), listRow);
}

// Reads the id column, column 0, from the grid's model from top to bottom, so one comparison
// covers both which rows are shown and their order. No rows give an empty list.
QStringList TestFrmViewExam::shownIds() const
{
    QStringList ids;
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        ids << m_grid->model()->cellText(row, 0);
    return ids;
}

void TestFrmViewExam::openingListsTheSubjectsAndShowsNoRows()
{
    openWindow();
    QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("成绩查询")));
    QStringList listed;
    for (int row = 0; row < m_subjects->count(); ++row)
        listed << m_subjects->item(row)->text();
    QCOMPARE(listed, (QStringList{Math, QStringLiteral("语文"), Quoted, QStringLiteral("物理"), Math}));
    // Filling the list must not select an entry, since a selection would already run a query; the
    // two null checks below confirm that none ran.
    QCOMPARE(m_subjects->currentRow(), -1);
    QCOMPARE(m_grid->dataSource(), nullptr);
    QCOMPARE(m_window->result(), nullptr);
    QCOMPARE(m_messages->count(), 0);

    auto* label = m_window->findChild<QLabel*>(QStringLiteral("Label2"));
    QVERIFY(label);
    // The buddy link and the accessible names are what a screen reader announces for these
    // controls.
    QCOMPARE(label->buddy(), m_subjects);
    QCOMPARE(m_subjects->accessibleName(), QStringLiteral("科目信息"));
    QVERIFY(!m_print->accessibleName().isEmpty());
    QVERIFY(!m_grid->view()->accessibleName().isEmpty());
}

void TestFrmViewExam::choosingShowsTheSubjectHighestFirst_data()
{
    QTest::addColumn<int>("listRow");
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<QStringList>("ids");
    // Scores 100.5, 90, 90, 9.5 and none. Sorted as text, 100.5 would fall behind 9.5, so this
    // order proves a numeric sort; ids 1 and 4 tie at 90 and keep file order.
    const QStringList mathIds{"7", "1", "4", "3", "5"};
    QTest::newRow("by mouse") << 0 << false << mathIds;
    QTest::newRow("by keyboard") << 0 << true << mathIds;
    QTest::newRow("the same subject listed again") << 4 << false << mathIds;
    // Id 8 has 75 and id 6 has 70, so the result is also the reverse of file order.
    QTest::newRow("quotes in the name") << 2 << false << QStringList{"8", "6"};
    // Reached by keyboard, the selection passes subjects that do have rows, so an empty grid here
    // also shows that the earlier rows were replaced.
    QTest::newRow("subject without scores") << 3 << true << QStringList{};
}

void TestFrmViewExam::choosingShowsTheSubjectHighestFirst()
{
    QFETCH(int, listRow);
    QFETCH(bool, byKeyboard);
    QFETCH(QStringList, ids);
    openWindow();

    if (byKeyboard) {
        m_subjects->setFocus(Qt::TabFocusReason);
        // Nothing is current after opening, so Home gives a known start at row 0; from there
        // listRow presses of Down reach the wanted row.
        QTest::keyClick(m_subjects, Qt::Key_Home);
        for (int row = 0; row < listRow; ++row)
            QTest::keyClick(m_subjects, Qt::Key_Down);
        QCOMPARE(m_subjects->currentRow(), listRow);
    } else {
        clickSubject(listRow);
    }

    QCOMPARE(shownIds(), ids);
    QCOMPARE(m_messages->count(), 0);
    // A subject without scores still yields a result object with no rows; null is kept for nothing
    // chosen or a failed read.
    QVERIFY(m_grid->dataSource());
    // Compares pointers: the grid must be bound to the window's own result, not to a second copy.
    QCOMPARE(m_grid->dataSource(), m_window->result());
    // The grid shows every column, as the table declares them.
    QCOMPARE(m_grid->model()->columnCount(), 5);
    QCOMPARE(m_grid->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("分数"));
    QCOMPARE(m_grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("学号"));
}

// Rewrites the score table while the window is open, so rows cached from the first choice would
// show up as missing ids.
void TestFrmViewExam::everyChoiceReadsTheFileAfresh()
{
    openWindow();
    clickSubject(1);
    QCOMPARE(shownIds(), QStringList{"2"});

    Scores changed = ExamRows;
    changed.push_back({9, QStringLiteral("语文"), QStringLiteral("李四"), 99.0});
    changed.push_back({10, Math, QStringLiteral("孙八"), 95.0});
    testsupport::writeScoreTable(*m_folder, changed);

    // Enter on the chosen subject reads it again.
    QTest::keyClick(m_subjects, Qt::Key_Return);
    // The new 99 goes above the 85 of id 2, without the current row having changed.
    QCOMPARE(shownIds(), (QStringList{"9", "2"}));
    QTest::keyClick(m_subjects, Qt::Key_Up);
    // Up moves from row 1 to row 0, and the added 95 of id 10 lands between 100.5 and the two 90s.
    QCOMPARE(shownIds(), (QStringList{"7", "10", "1", "4", "3", "5"}));
}

void TestFrmViewExam::scoreRecordedInEntryShowsAtTheNextChoice()
{
    openWindow();
    clickSubject(1);
    QCOMPARE(shownIds(), QStringList{"2"});

    // Both windows are open in the same main window, so the entry window writes the file while the
    // query window holds its earlier result.
    QWidget* entry =
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuMark"), QStringLiteral("frmExam"));
    QVERIFY(entry);
    auto* person = entry->findChild<QComboBox*>(QStringLiteral("comClass"));
    auto* subject = entry->findChild<QComboBox*>(QStringLiteral("comSubject"));
    auto* score = entry->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    auto* record = entry->findChild<QPushButton*>(QStringLiteral("isButton1"));
    QVERIFY(person && subject && score && record);
    person->lineEdit()->setText(QStringLiteral("李四"));
    subject->lineEdit()->setText(QStringLiteral("语文"));
    score->setFocus(Qt::TabFocusReason);
    // The keys go to the text box inside the control, which is the widget that edits the text.
    QTest::keyClicks(score->textBox(), QStringLiteral("88.5"));
    QTest::mouseClick(record, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 0);

    // The query window still shows what it read; the next choice reads the new row.
    QCOMPARE(shownIds(), QStringList{"2"});
    // Row 1 is already current, so the choice moves away and back to make it a real change of
    // subject.
    clickSubject(0);
    clickSubject(1);
    // The table ended at id 8, so the recorded row is 9, and its 88.5 ranks above 85.
    QCOMPARE(shownIds(), (QStringList{"9", "2"}));
    QCOMPARE(m_grid->model()->cellText(0, 3), QStringLiteral("88.5"));
}

void TestFrmViewExam::unusableScoreTable()
{
    openWindow();
    // A good result comes first, so the null checks below prove that the failed read clears the
    // old rows and does not leave them under the new subject.
    clickSubject(0);
    QVERIFY(QFile::remove(m_folder->file(QStringLiteral("tblExam.xml"))));

    clickSubject(1);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(
                 QDir::toNativeSeparators(m_folder->file(QStringLiteral("tblExam.xml")))),
             qPrintable(m_messages->prompt(0)));
    QCOMPARE(m_grid->dataSource(), nullptr);
    QCOMPARE(m_window->result(), nullptr);
    // The failed read must not leave a new, empty table in place of the missing one.
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("tblExam.xml"))));
}

void TestFrmViewExam::closingWithAndWithoutAResult()
{
    for (const bool chosen : {false, true}) {
        openWindow();
        if (chosen)
            clickSubject(0);
        // Compared byte for byte after closing: the query window only reads, so even a rewrite
        // with the same rows would fail.
        const QByteArray before = testsupport::readAll(m_folder->file(QStringLiteral("tblExam.xml")));
        // QPointer turns null when the widget is destroyed, which shows that closing deletes the
        // window and does not merely hide it. Deletion can wait for the event loop, hence the
        // retry.
        QPointer<QWidget> window = m_window;
        m_main->mdiArea()->closeAllSubWindows();
        QTRY_VERIFY(!window);
        QCOMPARE(testsupport::readAll(m_folder->file(QStringLiteral("tblExam.xml"))), before);
        // The second pass opens a new main window, while the message recorder stays and covers
        // both passes.
        m_main.reset();
    }
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmViewExam::printWritesTheRowsAsShown_data()
{
    QTest::addColumn<int>("listRow"); // -1: nothing chosen
    QTest::addColumn<Sheet>("sheet"); // empty: no workbook
    // Builds one expected row in the column order of the headings. A missing score becomes an
    // empty cell, not 0, and the last cell is empty because the rows carry no 学号.
    const auto row = [](int id, const QString& subject, const char* student, std::optional<double> score) {
        return QList<Cell>{Cell::of(id), Cell::of(subject), Cell::of(student),
                           score ? Cell::of(*score) : Cell(), Cell()};
    };
    const QList<Cell> headings{Cell::of("id"), Cell::of("科目"), Cell::of("学生"), Cell::of("分数"),
                               Cell::of("学号")};
    QTest::newRow("nothing chosen") << -1 << Sheet{};
    QTest::newRow("subject without scores") << 3 << Sheet{};
    QTest::newRow("highest first") << 0
                                   << Sheet{headings,
                                            row(7, Math, "钱七", 100.5),
                                            row(1, Math, "张三", 90.0),
                                            row(4, Math, "王五", 90.0),
                                            row(3, Math, "李四", 9.5),
                                            row(5, Math, "赵六", std::nullopt)};
}

void TestFrmViewExam::printWritesTheRowsAsShown()
{
    QFETCH(int, listRow);
    QFETCH(Sheet, sheet);
    // In place before the print button is clicked, so that the workbook is recorded.
    testsupport::WorkbookRecorder workbooks;
    openWindow();
    if (listRow >= 0)
        clickSubject(listRow);
    // Taken before printing, because walking through the rows to write them could move the grid's
    // current row.
    const int currentRow = m_grid->view()->currentIndex().row();

    QTest::mouseClick(m_print, Qt::LeftButton);

    QCOMPARE(m_messages->count(), 0);
    // Nothing chosen and no rows end alike: no message, no workbook opened and no file written.
    if (sheet.isEmpty()) {
        QVERIFY(workbooks.opened().isEmpty());
        QVERIFY(workbooks.files().isEmpty());
        return;
    }
    QCOMPARE(workbooks.opened().size(), 1);
    QString error;
    const Sheet written = workbooks.lastSheet(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Sizes are checked first, so the loop below cannot index past the end of the written sheet.
    QCOMPARE(written.size(), sheet.size());
    for (int r = 0; r < sheet.size(); ++r)
        QCOMPARE(written[r], sheet[r]);
    // The grid still shows the rows where it stood.
    QCOMPARE(shownIds(), (QStringList{"7", "1", "4", "3", "5"}));
    QCOMPARE(m_grid->view()->currentIndex().row(), currentRow);
}

// The whole road for an ordinary user: four scores recorded, one corrected in the grid, the
// subject listed highest first and printed in that order.
void TestFrmViewExam::scoresRecordedCorrectedQueriedAndPrinted()
{
    // Starts from an empty table, so the recorded rows get ids 1 to 4 in the order they are
    // entered.
    testsupport::writeScoreTable(*m_folder, {});
    testsupport::WorkbookRecorder workbooks;
    openWindow();
    QWidget* entry =
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuMark"), QStringLiteral("frmExam"));
    QVERIFY(entry);
    auto* person = entry->findChild<QComboBox*>(QStringLiteral("comClass"));
    auto* subject = entry->findChild<QComboBox*>(QStringLiteral("comSubject"));
    auto* score = entry->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    auto* record = entry->findChild<QPushButton*>(QStringLiteral("isButton1"));
    auto* grid = entry->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(person && subject && score && record && grid);
    // The person and the subject chosen from their lists with the keyboard.
    const auto choose = [](QComboBox* dropDown, int index) {
        dropDown->setFocus(Qt::TabFocusReason);
        // Steps from wherever the last choice left the list, in either direction; from no
        // selection, -1, one Down reaches 0.
        while (dropDown->currentIndex() > index)
            QTest::keyClick(dropDown, Qt::Key_Up);
        while (dropDown->currentIndex() < index)
            QTest::keyClick(dropDown, Qt::Key_Down);
    };
    // Each entry holds person index, subject index and typed score: 张三 and 李四 get 80 and 90 in 数学,
    // then 70 and 60 in 语文.
    for (const auto& [student, course, typed] :
         {std::tuple{0, 0, "80"}, std::tuple{1, 0, "90"}, std::tuple{0, 1, "70"}, std::tuple{1, 1, "60"}}) {
        choose(person, student);
        choose(subject, course);
        score->setFocus(Qt::TabFocusReason);
        // Without this the digits could be added to a score left over from the previous round.
        score->textBox()->clear();
        QTest::keyClicks(score->textBox(), QString::fromLatin1(typed));
        QTest::mouseClick(record, Qt::LeftButton);
    }
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(grid->model()->rowCount(), 4);

    // 张三's 数学 score (the first row) corrected to 95.
    QTableView* view = grid->view();
    const QModelIndex first = grid->model()->index(0, 3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(first).center());
    QTest::keyClick(view, Qt::Key_F2);
    // The view returns the open editor for this cell, or null if F2 did not start editing.
    QWidget* editor = view->indexWidget(first);
    QVERIFY(editor);
    // Selecting everything first makes 95 replace the old 80 and not extend it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("95"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit can reach the model after the key event has returned, so the check retries.
    QTRY_COMPARE(grid->model()->cellText(0, 3), QStringLiteral("95"));

    // The entry window was used last, so the query window's frame, its parent, is brought to the
    // front before it is clicked.
    m_main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_window->parentWidget()));
    clickSubject(0);
    // With the original 80 the order would be 2, 1; only the corrected 95, read from the file,
    // puts id 1 above the 90 of id 2.
    QCOMPARE(shownIds(), (QStringList{"1", "2"}));
    QTest::mouseClick(m_print, Qt::LeftButton);
    QCOMPARE(workbooks.opened().size(), 1);
    const Sheet written = workbooks.lastSheet();
    // One heading row and two 数学 rows; the 语文 scores must not be printed.
    QCOMPARE(written.size(), 3);
    QCOMPARE(written[1], (QList<Cell>{Cell::of(1), Cell::of(Math), Cell::of("张三"), Cell::of(95), Cell()}));
    QCOMPARE(written[2], (QList<Cell>{Cell::of(2), Cell::of(Math), Cell::of("李四"), Cell::of(90), Cell()}));
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmViewExam::everyControlLiesInsideTheWindow_data()
{
    QTest::addColumn<QSize>("growth"); // of the main window, then of the query window
    // A default QSize is -1 by -1 and so counts as empty, which skips the resizing step.
    QTest::newRow("default size") << QSize();
    QTest::newRow("larger") << QSize(300, 200);
}

void TestFrmViewExam::everyControlLiesInsideTheWindow()
{
    QFETCH(QSize, growth);
    openWindow();
    clickSubject(0);
    auto* sub = qobject_cast<QMdiSubWindow*>(m_window->parentWidget());
    QVERIFY(sub);
    // Fitted to the main window's inner area, not at the size of its layout.
    QCOMPARE(sub->size(), m_main->mdiArea()->viewport()->size());
    if (!growth.isEmpty()) {
        // The frame around the window keeps its thickness, so the inner window must grow by
        // exactly the same amount; the retry gives the layout time to follow.
        const QSize before = m_window->size();
        m_main->resize(m_main->size() + growth);
        sub->resize(sub->size() + growth);
        QTRY_COMPARE(m_window->size(), before + growth);
    }

    // The geometry of a direct child is in its parent's coordinates, the same as contentsRect(),
    // so the two compare without mapping.
    const QRect inside = m_window->contentsRect();
    int controls = 0;
    for (const QWidget* control : m_window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Separate top-level windows and hidden widgets take no room in the layout.
        if (control->isWindow() || control->isHidden())
            continue;
        ++controls;
        QVERIFY2(inside.contains(control->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 beyond %6x%7")
                                .arg(control->objectName())
                                .arg(control->x())
                                .arg(control->y())
                                .arg(control->width())
                                .arg(control->height())
                                .arg(inside.width())
                                .arg(inside.height())));
    }
    // Keeps the loop from passing because it found nothing to check; adding or removing a visible
    // control means changing this number.
    QCOMPARE(controls, 6);
}

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFrmViewExam)
#include "tst_frmviewexam.moc"
