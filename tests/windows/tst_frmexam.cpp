// The score entry window driven through its real widgets inside the real main window, over
// real table files: the drop-downs, typing into them key by key, the id rule (and a last id
// that is no whole number), the duplicate refusal by 学号 or by name, students who share a
// name, a score table from before the 学号 column, the scores a number column can and cannot
// hold, an unusable score table, and corrections in the grid written to the file at once.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "store/Recordset.h"
#include "support/CountingSource.h"
#include "support/ExamTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/StoreTestSupport.h"
#include "support/WindowInput.h"
#include "windows/frmExam.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::ScoreRow;
using testsupport::StudentRow;
using Scores = std::vector<ScoreRow>;
using Students = std::vector<StudentRow>;

// Qt Test passes data columns through QVariant, so a type used in addColumn and QFETCH needs a
// metatype. The macro specializes a Qt template and has to stand at global scope, ahead of the
// first use of the type.
Q_DECLARE_METATYPE(Scores)
Q_DECLARE_METATYPE(Students)
Q_DECLARE_METATYPE(ScoreRow)

namespace {

// The expected texts are compared with the whole recorded prompt, so any change of wording in the
// window has to be repeated here. SharedName holds a %1 that the test fills with the name.
const QString AlreadyRecorded = QStringLiteral("已经录入过成绩了,您可以直接修改他的成绩!");
const QString Required = QStringLiteral("必填项,不允许为空!");
const QString SharedName = QStringLiteral("人员“%1”有重名,请从列表中选择带学号的一项!");

// These strings are built in the order they are written, and SharedNames below copies them while
// it is being built. Moving SharedNames above them would make it read strings that do not exist
// yet.
const QString Zhang = QStringLiteral("张伟");
const QString Li = QStringLiteral("李四");
const QString Math = QStringLiteral("数学");
// Two students named 张伟 and one 李四, each with a 学号.
const Students SharedNames{
    {Zhang, QStringLiteral("2026001")}, {Li, QStringLiteral("2026002")}, {Zhang, QStringLiteral("2026003")}};

QStringList itemsOf(const QComboBox* dropDown)
{
    QStringList items;
    for (int i = 0; i < dropDown->count(); ++i)
        items << dropDown->itemText(i);
    return items;
}

// Reads the headings from the model the grid shows and not from the file, so a comparison also
// tells whether the grid took over a column that a save has added.
QStringList headingsOf(const app::DataGrid* grid)
{
    QStringList headings;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        headings << grid->model()->headerData(column, Qt::Horizontal).toString();
    return headings;
}

// Positions in the order id, 科目, 学生, 分数, counted from 0. 学号 comes after them, so both numbers hold
// for a table with that column and for one without it.
constexpr int ScoreColumn = 3;
constexpr int StudentColumn = 2;

} // namespace

// Qt Test runs init, one test and cleanup for each data row, so nothing carries over from row to
// row. A test writes the tables it needs, calls openWindow, acts through the widgets and then
// compares messages, file and grid. A failed QVERIFY or QCOMPARE inside a helper leaves just that
// helper; the calling test goes on, with the failure recorded.
class TestFrmExam : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingFillsTheDropDownsEmpty_data();
    void openingFillsTheDropDownsEmpty();
    void recordingAppendsTheLastIdPlusOne_data();
    void recordingAppendsTheLastIdPlusOne();
    void secondScoreForAPairIsRefused();
    void pairsThatDifferAreNew_data();
    void pairsThatDifferAreNew();
    void scoreTexts_data();
    void scoreTexts();
    void emptyScoreIsRequired();
    void unusableScoreTable_data();
    void unusableScoreTable();
    void gridEditReachesTheFileAtOnce();
    void gridEditOfATableThatBecameUnusable_data();
    void gridEditOfATableThatBecameUnusable();
    void gridEditsChainedWithTab();
    void refusedGridEditChangesNothing();
    void studentsOfOneNameEachGetTheirScore();
    void duplicateTestByNumberOrName_data();
    void duplicateTestByNumberOrName();
    void sharedNameTypedAloneIsRefused();
    void fileWithoutTheNumberColumnGainsItWithTheNextScore();
    void gridEditOnAFileWithoutTheNumberColumn();
    void lastIdThatIsNoWholeNumber_data();
    void lastIdThatIsNoWholeNumber();
    void typedKeyByKeyIsTakenAsTyped_data();
    void typedKeyByKeyIsTakenAsTyped();

private:
    void openWindow();
    void typeInto(QComboBox* dropDown, const QString& text);
    void typeKeyByKey(QComboBox* dropDown, const QString& text);
    void editScoreInTheGrid(int row, const QString& typed);
    void typeScore(const QString& text);
    void record(const QString& person, const QString& subject, const QString& score);
    QModelIndex cell(int row, int column) const;
    void startCellEdit(int row, int column);
    QWidget* openEditor() const;
    // Reads the file again on each call, so what it returns is what was written to disk and not
    // the copy the grid holds.
    Scores fileRows() const { return testsupport::readScoreTable(*m_folder); }
    // The raw bytes of the score table. Comparing them before and after shows that a refused
    // action wrote nothing, which is stricter than comparing rows: a rewrite with the same rows
    // but another layout would show up too.
    QByteArray examFile() const
    {
        return testsupport::readAll(m_folder->file(QStringLiteral("tblExam.xml")));
    }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    // The window and its widgets belong to the main window. These plain pointers are set by
    // openWindow and are stale once cleanup has destroyed m_main, until the next openWindow sets
    // them again.
    app::frmExam* m_window = nullptr;
    QComboBox* m_person = nullptr;
    QComboBox* m_subject = nullptr;
    app::UsrText* m_score = nullptr;
    QPushButton* m_record = nullptr;
    app::DataGrid* m_grid = nullptr;
};

// The folder comes first because the tables are written into it, and the recorder stands ready
// before any window can show a message. A test that needs other tables or another level replaces
// these defaults before it calls openWindow.
void TestFrmExam::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3"));
    // 张三 is listed twice without a 学号. The drop-down then shows the bare name twice, and typing it
    // is accepted, unlike the shared names that do have numbers.
    testsupport::writeStudentTable(*m_folder,
                                   {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张三")});
    testsupport::writeSubjectTable(*m_folder, {QStringLiteral("数学"), QStringLiteral("语文")});
    // A table without rows, so the first score recorded in a test that keeps this default gets id
    // 1.
    testsupport::writeScoreTable(*m_folder, {});
}

// The window goes first, while the recorder and the table files it works with still exist. The
// login state is global to the process and is put back last, so the next test does not inherit the
// level this one set.
void TestFrmExam::cleanup()
{
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

// Opens the window by the menu command, as a user would, and looks up its widgets by object name.
// The tables have to be in place before this call, because the window reads them while opening.
void TestFrmExam::openWindow()
{
    m_main = testsupport::openScoreMainWindow();
    m_window = qobject_cast<app::frmExam*>(
        testsupport::runWindowCommand(*m_main, QStringLiteral("mnuMark"), QStringLiteral("frmExam")));
    QVERIFY(m_window);
    m_person = m_window->findChild<QComboBox*>(QStringLiteral("comClass"));
    m_subject = m_window->findChild<QComboBox*>(QStringLiteral("comSubject"));
    m_score = m_window->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    m_record = m_window->findChild<QPushButton*>(QStringLiteral("isButton1"));
    m_grid = m_window->findChild<app::DataGrid*>(QStringLiteral("dg"));
    // Checked together so that a renamed widget is reported here and not as a null pointer in the
    // middle of a test.
    QVERIFY(m_person && m_subject && m_score && m_record && m_grid);
    // Showing may need turns of the event loop, and the key and mouse events that follow need a
    // window on screen.
    QTRY_VERIFY(m_window->isVisible());
}

// Replaces the text of a drop-down with one key event that carries the whole text. The event goes
// straight to the line edit, so what happens between two characters is not exercised here;
// typeKeyByKey does that.
void TestFrmExam::typeInto(QComboBox* dropDown, const QString& text)
{
    dropDown->setFocus(Qt::TabFocusReason);
    // The window keeps its inputs after a recording, so a second entry in the same test would
    // otherwise be added to the first.
    dropDown->lineEdit()->clear();
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, dropDown->lineEdit(), Qt::Key_unknown, text, Qt::NoModifier);
    // Catches a drop-down that completes or changes the entry, before the test goes on with a text
    // it did not mean to type.
    QCOMPARE(dropDown->currentText(), text);
}

// One key event per character, each carrying its text, to the widget that has the focus, as a
// keyboard or an input method delivers them (QTest::keyClicks would drop Chinese).
void TestFrmExam::typeKeyByKey(QComboBox* dropDown, const QString& text)
{
    dropDown->setFocus(Qt::TabFocusReason);
    dropDown->lineEdit()->clear();
    for (const QChar character : text) {
        // The receiver is looked up again for each character, as the focus could move while
        // typing. The drop-down itself holds the focus, so its own key handling is part of the
        // path.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // ASCII characters go as ordinary key clicks, the others as an unknown key that carries
        // its text. In the subject alpha each letter is below 0x80 and takes the first branch; 王
        // is U+738B and takes the second.
        if (character.unicode() < 0x80)
            QTest::keyClick(focused, char(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focused, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

// Plain key clicks are enough here because the scores typed are digits and points. The comparison
// at the end shows that the box takes even 1.2.3 as typed, so the refusal of such a text comes
// from the record button and not from the input.
void TestFrmExam::typeScore(const QString& text)
{
    m_score->setFocus(Qt::TabFocusReason);
    m_score->textBox()->clear();
    QTest::keyClicks(m_score->textBox(), text);
    QCOMPARE(m_score->Text(), text);
}

// Fills the three inputs and clicks the button, but checks nothing about the outcome: the same
// call serves entries that are stored and entries that are refused.
void TestFrmExam::record(const QString& person, const QString& subject, const QString& score)
{
    typeInto(m_person, person);
    typeInto(m_subject, subject);
    typeScore(score);
    QTest::mouseClick(m_record, Qt::LeftButton);
}

// Types the score into a grid cell and ends the edit with Enter.
void TestFrmExam::editScoreInTheGrid(int row, const QString& typed)
{
    // The first key goes to the view, which opens the editor with it; the rest goes to the editor.
    // For 77 the view gets the first 7 and the editor the second. The text must hold at least one
    // character, since front() has no meaning on an empty string.
    startCellEdit(row, ScoreColumn);
    QTest::keyClick(m_grid->view(), typed.front().toLatin1());
    QWidget* editor = openEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor, typed.mid(1));
    QTest::keyClick(editor, Qt::Key_Return);
}

QModelIndex TestFrmExam::cell(int row, int column) const
{
    return m_grid->model()->index(row, column);
}

// Clicks a cell, which makes it the current one.
void TestFrmExam::startCellEdit(int row, int column)
{
    QTableView* view = m_grid->view();
    // An item view takes its mouse events on the viewport, and visualRect gives viewport
    // coordinates, so the two fit together. The cell has to be within the visible part of the grid
    // for the click to reach it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(cell(row, column)).center());
    QCOMPARE(view->currentIndex(), cell(row, column));
}

// Gives the editor open on the current cell, or null when there is no current cell or no editor on
// it. Callers ask again after each step that may move the current cell, since the editor then is
// another widget.
QWidget* TestFrmExam::openEditor() const
{
    const QModelIndex current = m_grid->view()->currentIndex();
    return current.isValid() ? m_grid->view()->indexWidget(current) : nullptr;
}

void TestFrmExam::openingFillsTheDropDownsEmpty_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("super administrator") << QStringLiteral("1");
    QTest::newRow("administrator") << QStringLiteral("2");
    QTest::newRow("ordinary user") << QStringLiteral("3");
}

void TestFrmExam::openingFillsTheDropDownsEmpty()
{
    QFETCH(QString, level);
    // Replaces the level set by init. It has to happen before the window opens for the opening to
    // take place under that level.
    app::setCurrentUserLevel(level);
    testsupport::writeScoreTable(*m_folder, {{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0}});
    openWindow();

    QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("考试信息管理")));
    QCOMPARE(m_messages->count(), 0);
    const QStringList students{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("张三")};
    const QStringList subjects{QStringLiteral("数学"), QStringLiteral("语文")};
    QStringList shownStudents, shownSubjects;
    for (int i = 0; i < m_person->count(); ++i)
        shownStudents << m_person->itemText(i);
    for (int i = 0; i < m_subject->count(); ++i)
        shownSubjects << m_subject->itemText(i);
    QCOMPARE(shownStudents, students);
    QCOMPARE(shownSubjects, subjects);
    // Filling an editable drop-down can select its first item. Here nothing may be chosen at the
    // start, neither by index nor by text, or a user could record a score for the first student
    // without having picked anyone.
    for (QComboBox* dropDown : {m_person, m_subject}) {
        QCOMPARE(dropDown->currentIndex(), -1);
        QCOMPARE(dropDown->currentText(), QString());
    }
    QCOMPARE(m_score->Text(), QString());
    QVERIFY(m_score->isNumber());
    QCOMPARE(app::tagOf(m_score), QStringLiteral("1"));

    // Every field is named by its label.
    for (const auto& [label, field] : {std::pair{"Label2(0)", static_cast<QWidget*>(m_person)},
                                       std::pair{"Label2(1)", static_cast<QWidget*>(m_subject)},
                                       std::pair{"Label2(2)", static_cast<QWidget*>(m_score)}}) {
        // The buddy ties the label to its field, and the field's accessible name has to equal the
        // label's text, so a changed caption must change both.
        auto* shown = m_window->findChild<QLabel*>(QString::fromLatin1(label));
        QVERIFY(shown);
        QCOMPARE(shown->buddy(), field);
        QCOMPARE(field->accessibleName(), shown->text());
    }
    QVERIFY(!m_record->accessibleName().isEmpty());
    QVERIFY(!m_grid->view()->accessibleName().isEmpty());

    // The grid shows every column of the table, headed by the column names.
    QCOMPARE(m_grid->model()->rowCount(), 1);
    QCOMPARE(headingsOf(m_grid),
             (QStringList{QStringLiteral("id"), QStringLiteral("科目"), QStringLiteral("学生"),
                          QStringLiteral("分数"), QStringLiteral("学号")}));
}

// The new id follows the last row in file order. With the ids 5 and 2 the result is 2 + 1 = 3,
// where the largest id would have given 6. An empty table starts at 1.
void TestFrmExam::recordingAppendsTheLastIdPlusOne_data()
{
    QTest::addColumn<Scores>("existing");
    QTest::addColumn<qint64>("newId");
    QTest::newRow("empty table") << Scores{} << qint64(1);
    QTest::newRow("the last row's id, not the largest")
        << Scores{{5, QStringLiteral("语文"), QStringLiteral("李四"), 80.0},
                  {2, QStringLiteral("语文"), QStringLiteral("张三"), 70.0}}
        << qint64(3);
}

void TestFrmExam::recordingAppendsTheLastIdPlusOne()
{
    QFETCH(Scores, existing);
    QFETCH(qint64, newId);
    testsupport::writeScoreTable(*m_folder, existing);
    openWindow();

    // The person chosen from the list with the keyboard, the subject typed.
    m_person->setFocus(Qt::TabFocusReason);
    // Nothing is selected yet, so the first Down goes from index -1 to item 0, which is 张三.
    QTest::keyClick(m_person, Qt::Key_Down);
    QCOMPARE(m_person->currentText(), QStringLiteral("张三"));
    typeInto(m_subject, QStringLiteral("数学"));
    typeScore(QStringLiteral("90"));
    {
        // The save's read under the table's lock serves the duplicate test and the grid too.
        const testsupport::CountedTables counted;
        // Counting begins after the window has opened, so the reads done while opening are left
        // out and the numbers below belong to this click.
        QTest::mouseClick(m_record, Qt::LeftButton);
        QCOMPARE(counted->saves("tblExam"), 1);
        QCOMPARE(counted->reads("tblExam"), 0);
    }

    QCOMPARE(m_messages->count(), 0);
    // The existing rows are part of the expectation, so the save is also checked for leaving them
    // unchanged and in their order.
    Scores expected = existing;
    expected.push_back({newId, QStringLiteral("数学"), QStringLiteral("张三"), 90.0});
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));

    // The inputs keep what was recorded; the grid shows the file afresh, on the new row.
    QCOMPARE(m_person->currentText(), QStringLiteral("张三"));
    QCOMPARE(m_subject->currentText(), QStringLiteral("数学"));
    QCOMPARE(m_score->Text(), QStringLiteral("90"));
    const int lastRow = int(expected.size()) - 1;
    QCOMPARE(m_grid->model()->rowCount(), int(expected.size()));
    QCOMPARE(m_grid->view()->currentIndex().row(), lastRow);
    QCOMPARE(m_grid->model()->cellText(lastRow, 0), QString::number(newId));
    // If changes were still pending here, the grid would hold something the file does not.
    QVERIFY(!m_grid->dataSource()->table().hasPendingChanges());
}

void TestFrmExam::secondScoreForAPairIsRefused()
{
    openWindow();
    record(QStringLiteral("李四"), QStringLiteral("语文"), QStringLiteral("81"));
    QCOMPARE(m_messages->count(), 0);
    // Taken after the first score is in the file, so the comparison below covers just the second
    // attempt.
    const QByteArray before = examFile();

    // Person and subject are still in their inputs from the first recording, so a new score alone
    // repeats the pair.
    typeScore(QStringLiteral("95"));
    QTest::mouseClick(m_record, Qt::LeftButton);

    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AlreadyRecorded);
    QCOMPARE(m_messages->style(0), int(app::MsgInformation));
    QCOMPARE(examFile(), before);
    QCOMPARE(m_grid->model()->rowCount(), 1);
}

// The pair is compared exactly: a trailing space or tom against Tom makes another student. In each
// row here the entry comes close to an existing row and is still recorded.
void TestFrmExam::pairsThatDifferAreNew_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("subject");
    QTest::newRow("name with a trailing space") << QStringLiteral("张三 ") << QStringLiteral("数学");
    QTest::newRow("same student, other subject") << QStringLiteral("张三") << QStringLiteral("语文");
    QTest::newRow("name in other letter case") << QStringLiteral("tom") << QStringLiteral("数学");
    // A row without a student never matches, not even an empty person.
    QTest::newRow("empty person") << QString() << QStringLiteral("数学");
    // Row 4 has 李四 but no subject at all. A missing subject does not equal an empty one, so this
    // pair is new as well.
    QTest::newRow("empty subject") << QStringLiteral("李四") << QString();
}

void TestFrmExam::pairsThatDifferAreNew()
{
    QFETCH(QString, person);
    QFETCH(QString, subject);
    // std::nullopt stands for a row that lacks the value, which is something else than an empty
    // text. The last id is 4, so the recorded row gets 5.
    const Scores existing{{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                          {2, QStringLiteral("数学"), QStringLiteral("Tom"), 60.0},
                          {3, QStringLiteral("数学"), std::nullopt, 50.0},
                          {4, std::nullopt, QStringLiteral("李四"), 40.0}};
    testsupport::writeScoreTable(*m_folder, existing);
    openWindow();

    record(person, subject, QStringLiteral("88"));

    QCOMPARE(m_messages->count(), 0);
    Scores expected = existing;
    expected.push_back({5, subject, person, 88.0});
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
}

// A text that starts with the point is a number: .5 is stored as 0.5. 1.2.3 and a single point are
// not, and for these rows the value column is not used.
void TestFrmExam::scoreTexts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("value");
    QTest::newRow("whole number") << QStringLiteral("100") << true << 100.0;
    QTest::newRow("decimal point") << QStringLiteral("92.5") << true << 92.5;
    QTest::newRow("point first") << QStringLiteral(".5") << true << 0.5;
    QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
    QTest::newRow("point alone") << QStringLiteral(".") << false << 0.0;
}

void TestFrmExam::scoreTexts()
{
    QFETCH(QString, typed);
    QFETCH(bool, stored);
    QFETCH(double, value);
    openWindow();
    const QByteArray before = examFile();

    record(QStringLiteral("张三"), QStringLiteral("数学"), typed);

    if (stored) {
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(testsupport::describe(fileRows()),
                 testsupport::describe(Scores{{1, QStringLiteral("数学"), QStringLiteral("张三"), value}}));
        return;
    }
    QCOMPARE(m_messages->count(), 1);
    // The message repeats the refused text, and the input keeps it, so the user can correct the
    // entry instead of typing it anew.
    QCOMPARE(m_messages->prompt(0), QStringLiteral("成绩 必须是数字,“%1”不能保存,请重新输入!").arg(typed));
    QCOMPARE(examFile(), before);
    QCOMPARE(m_score->Text(), typed);
}

void TestFrmExam::emptyScoreIsRequired()
{
    openWindow();
    const QByteArray before = examFile();

    record(QStringLiteral("张三"), QStringLiteral("数学"), QString());

    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), Required);
    // The focus has to be on the text box inside the score control, so the user can type the
    // missing score at once.
    QCOMPARE(QApplication::focusWidget(), m_score->textBox());
    QCOMPARE(examFile(), before);
}

void TestFrmExam::unusableScoreTable_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a table") << QByteArray("<xml><rs:data>");
}

void TestFrmExam::unusableScoreTable()
{
    QFETCH(QByteArray, content);
    const QString path = m_folder->file(QStringLiteral("tblExam.xml"));
    // init has written a usable table, which must go first: for the missing case nothing takes its
    // place.
    QFile::remove(path);
    if (!content.isEmpty()) {
        // The inner block closes the file before the window opens, so the content is fully on disk
        // when it is read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    openWindow();
    // Opening reports the unusable table once, and the attempt to record reports it a second time.
    // Both messages name the file, with the separators of the platform.
    QCOMPARE(m_messages->count(), 1);
    const QString fileName = QDir::toNativeSeparators(path);
    QVERIFY2(m_messages->prompt(0).contains(fileName), qPrintable(m_messages->prompt(0)));
    QCOMPARE(m_grid->model()->rowCount(), 0);

    record(QStringLiteral("张三"), QStringLiteral("数学"), QStringLiteral("90"));

    QCOMPARE(m_messages->count(), 2);
    QVERIFY2(m_messages->prompt(1).contains(fileName), qPrintable(m_messages->prompt(1)));
    // A missing table is not created by recording, and a damaged one is not written over. For the
    // missing file examFile gives an empty array, which equals the empty content.
    QCOMPARE(QFile::exists(path), !content.isEmpty());
    QCOMPARE(examFile(), content);
    QCOMPARE(m_person->currentText(), QStringLiteral("张三"));
    QCOMPARE(m_subject->currentText(), QStringLiteral("数学"));
    QCOMPARE(m_score->Text(), QStringLiteral("90"));
}

void TestFrmExam::gridEditReachesTheFileAtOnce()
{
    const Scores existing{{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                          {2, QStringLiteral("语文"), QStringLiteral("李四"), 80.0}};
    testsupport::writeScoreTable(*m_folder, existing);
    openWindow();
    // Kept to compare addresses, to see when the grid has changed to another record set. It must
    // not be dereferenced after the edit, as the old set may be gone by then.
    const store::Recordset* shownBefore = m_grid->dataSource();
    const testsupport::CountedTables counted;

    editScoreInTheGrid(1, QStringLiteral("77"));

    // Enter commits the editor once control is back in the event loop.
    Scores expected = existing;
    expected[1].score = 77.0;
    QTRY_COMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
    QCOMPARE(m_messages->count(), 0);

    // Then the grid shows the file afresh, still on the edited cell: the table as the save read
    // it under its lock, with no read before or after.
    QTRY_VERIFY(m_grid->dataSource() != shownBefore);
    QCOMPARE(m_grid->view()->currentIndex(), cell(1, ScoreColumn));
    // The record set has its own current row beside the view's current cell. After the reload both
    // have to point at the edited row.
    QCOMPARE(m_grid->dataSource()->currentIndex(), 1);
    QCOMPARE(m_grid->model()->cellText(1, ScoreColumn), QStringLiteral("77"));
    QCOMPARE(counted->saves("tblExam"), 1);
    QCOMPARE(counted->reads("tblExam"), 0);
}

void TestFrmExam::gridEditOfATableThatBecameUnusable_data()
{
    // The columns and rows are added to the data table of whichever test is being prepared, so the
    // same two kinds of unusable file serve here too.
    unusableScoreTable_data();
}

void TestFrmExam::gridEditOfATableThatBecameUnusable()
{
    // Told once, by the save; the file is not written over, and the grid lets go of its copy.
    QFETCH(QByteArray, content);
    testsupport::writeScoreTable(*m_folder, {{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0}});
    openWindow();
    const QString path = m_folder->file(QStringLiteral("tblExam.xml"));
    // The table goes bad after the window has opened, so the grid still holds a good copy. Saving
    // that copy would hide the damage, which is why the file has to stay as it is.
    QVERIFY(QFile::remove(path));
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    editScoreInTheGrid(0, QStringLiteral("77"));

    // The grid shows one row until the failed save, so this wait cannot end early, and the
    // messages are counted after the save has been tried.
    QTRY_COMPARE(m_grid->model()->rowCount(), 0);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(QDir::toNativeSeparators(path)),
             qPrintable(m_messages->prompt(0)));
    QCOMPARE(QFile::exists(path), !content.isEmpty());
    QCOMPARE(examFile(), content);
}

void TestFrmExam::gridEditsChainedWithTab()
{
    const Scores existing{{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0}};
    testsupport::writeScoreTable(*m_folder, existing);
    openWindow();
    const store::Recordset* shownBefore = m_grid->dataSource();

    // The chain starts in the text column 2 so that Tab leads to the score in column 3. A plain W
    // key types a small w, which becomes the student's name.
    startCellEdit(0, StudentColumn);
    QTest::keyClick(m_grid->view(), Qt::Key_W);
    QTest::keyClick(openEditor(), Qt::Key_Tab);

    // The first edit is in the file while the next cell's editor is open.
    Scores expected = existing;
    expected[0].student = QStringLiteral("w");
    // Compared without waiting: the save has to be done by the time Tab returns. An edit ended
    // with Enter is committed later, which is why those tests wait.
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
    // Gives queued work time to run. The grid must still have its old record set afterwards, since
    // a reload now would take away the editor that Tab has just opened.
    QTest::qWait(20);
    QWidget* editor = openEditor();
    QVERIFY(editor);
    QCOMPARE(m_grid->view()->currentIndex(), cell(0, ScoreColumn));
    QCOMPARE(m_grid->dataSource(), shownBefore);

    QTest::keyClicks(editor, QStringLiteral("66"));
    QTest::keyClick(editor, Qt::Key_Return);

    expected[0].score = 66.0;
    QTRY_COMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
    // The reload put off by the open editor comes once the last edit is finished, and the grid
    // then shows both corrections.
    QTRY_VERIFY(m_grid->dataSource() != shownBefore);
    QCOMPARE(m_grid->view()->currentIndex(), cell(0, ScoreColumn));
    QCOMPARE(m_grid->model()->cellText(0, StudentColumn), QStringLiteral("w"));
    QCOMPARE(m_grid->model()->cellText(0, ScoreColumn), QStringLiteral("66"));
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmExam::refusedGridEditChangesNothing()
{
    testsupport::writeScoreTable(*m_folder, {{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0}});
    openWindow();
    const QByteArray before = examFile();

    // The letters abc are typed into a number column: a opens the editor, bc follows, and the
    // refusal comes when Enter commits. The message names the column 分数, and the cell goes back to
    // 90.
    startCellEdit(0, ScoreColumn);
    QTest::keyClick(m_grid->view(), Qt::Key_A);
    QWidget* editor = openEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("bc"));
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_COMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(QStringLiteral("分数")), qPrintable(m_messages->prompt(0)));
    QCOMPARE(m_grid->model()->cellText(0, ScoreColumn), QStringLiteral("90"));
    QCOMPARE(examFile(), before);
}

void TestFrmExam::studentsOfOneNameEachGetTheirScore()
{
    testsupport::writeStudentTable(*m_folder, SharedNames);
    openWindow();
    // A shared name shows with the 学号; a name no one else has, as before.
    QCOMPARE(itemsOf(m_person), (QStringList{"张伟 (2026001)", "李四", "张伟 (2026003)"}));

    // Typed once for all three recordings, because the window keeps the subject.
    typeInto(m_subject, Math);
    // The items are taken in the order 0, 2, 1, so ids and rows have to follow the order of
    // recording and not that of the list. It also shows that each of the two 张伟 entries leads to
    // its own 学号.
    for (const auto& [item, score] : {std::pair{0, "90"}, std::pair{2, "85"}, std::pair{1, "88"}}) {
        testsupport::chooseByKeyboard(m_person, item);
        typeScore(QString::fromLatin1(score));
        QTest::mouseClick(m_record, Qt::LeftButton);
    }
    QCOMPARE(m_messages->count(), 0);
    const Scores expected{{1, Math, Zhang, 90.0, QStringLiteral("2026001")},
                          {2, Math, Zhang, 85.0, QStringLiteral("2026003")},
                          {3, Math, Li, 88.0, QStringLiteral("2026002")}};
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
    QCOMPARE(m_grid->model()->rowCount(), 3);

    // The first 张伟 again: his score is there already.
    const QByteArray before = examFile();
    testsupport::chooseByKeyboard(m_person, 0);
    typeScore(QStringLiteral("70"));
    QTest::mouseClick(m_record, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AlreadyRecorded);
    QCOMPARE(examFile(), before);
}

// A row with a 学号 is matched by that number, whatever its name says: a renamed student is still
// refused, and another 张伟 is let through. A row without one can be matched by name alone, so it
// blocks every student of that name.
void TestFrmExam::duplicateTestByNumberOrName_data()
{
    QTest::addColumn<Scores>("existing");
    QTest::addColumn<int>("chosen"); // the item of the person drop-down
    QTest::addColumn<bool>("refused");
    const QString first = QStringLiteral("2026001");
    QTest::newRow("same 学号") << Scores{{1, Math, Zhang, 90.0, first}} << 0 << true;
    QTest::newRow("same name, other 学号") << Scores{{1, Math, Zhang, 90.0, first}} << 2 << false;
    QTest::newRow("same 学号, name changed since")
        << Scores{{1, Math, QStringLiteral("张伟伟"), 90.0, first}} << 0 << true;
    QTest::newRow("same 学号, other subject")
        << Scores{{1, QStringLiteral("语文"), Zhang, 90.0, first}} << 0 << false;
    // Rows from before the column know the name only.
    QTest::newRow("row without 学号, same name") << Scores{{1, Math, Zhang, 90.0}} << 2 << true;
    QTest::newRow("row without 学号, other name") << Scores{{1, Math, Li, 90.0}} << 0 << false;
}

void TestFrmExam::duplicateTestByNumberOrName()
{
    QFETCH(Scores, existing);
    QFETCH(int, chosen);
    QFETCH(bool, refused);
    testsupport::writeStudentTable(*m_folder, SharedNames);
    testsupport::writeScoreTable(*m_folder, existing);
    openWindow();
    const QByteArray before = examFile();

    testsupport::chooseByKeyboard(m_person, chosen);
    typeInto(m_subject, Math);
    typeScore(QStringLiteral("77"));
    QTest::mouseClick(m_record, Qt::LeftButton);

    if (refused) {
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), AlreadyRecorded);
        QCOMPARE(examFile(), before);
        return;
    }
    QCOMPARE(m_messages->count(), 0);
    // The drop-down lists the students in table order, so the chosen item is also the index into
    // SharedNames. Each data row has one score with id 1, so a new row gets id 2.
    const StudentRow& student = SharedNames[std::size_t(chosen)];
    Scores expected = existing;
    expected.push_back({2, Math, student.name, 77.0, student.number});
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(expected));
}

void TestFrmExam::sharedNameTypedAloneIsRefused()
{
    testsupport::writeStudentTable(*m_folder, SharedNames);
    openWindow();
    const QByteArray before = examFile();

    record(Zhang, Math, QStringLiteral("90"));
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), SharedName.arg(Zhang));
    QCOMPARE(examFile(), before);
    // The user is led back to the drop-down to pick one of the two. It holds the focus itself,
    // unlike the score control, where the inner text box does.
    QCOMPARE(QApplication::focusWidget(), m_person);

    // Typed as the list shows it, the entry names its student.
    record(QStringLiteral("张伟 (2026003)"), Math, QStringLiteral("90"));
    // The count stays at the one message from the first attempt. That attempt wrote nothing, so
    // this score is the first row, with id 1.
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(testsupport::describe(fileRows()),
             testsupport::describe(Scores{{1, Math, Zhang, 90.0, QStringLiteral("2026003")}}));
}

void TestFrmExam::fileWithoutTheNumberColumnGainsItWithTheNextScore()
{
    testsupport::writeStudentTable(*m_folder, SharedNames);
    // The rows include a fraction and a missing score, so adding the column is also checked for
    // keeping such values as they were. The third row counts as a recorded pair even though it has
    // no score.
    testsupport::writeScoreTableWithoutNumbers(*m_folder, {{1, Math, QStringLiteral("张三"), 90.0},
                                                           {2, QStringLiteral("语文"), Li, 80.5},
                                                           {3, Math, Li, std::nullopt}});
    const QByteArray before = examFile();
    // Makes sure the starting file really lacks the column, since otherwise the rest would pass
    // without showing anything.
    QVERIFY(!before.contains("学号"));
    openWindow();
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(headingsOf(m_grid), (QStringList{"id", "科目", "学生", "分数"}));

    // Its rows are matched by name: 李四 has a 数学 row.
    testsupport::chooseByKeyboard(m_person, 1);
    typeInto(m_subject, Math);
    typeScore(QStringLiteral("60"));
    QTest::mouseClick(m_record, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AlreadyRecorded);
    QCOMPARE(examFile(), before);

    // Item 2 is 张伟 with the number 2026003. The subject is still 数学 from the refused attempt.
    testsupport::chooseByKeyboard(m_person, 2);
    typeScore(QStringLiteral("95"));
    QTest::mouseClick(m_record, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);

    // The file now declares 学号 as the shipped table does, after its own columns, which it
    // keeps as they were with every row; the new row carries the 学号.
    const QByteArray shipped = testsupport::readAll(testsupport::shippedTablePath(QStringLiteral("tblExam")));
    // Cuts the declaration of 学号 out of the shipped table, from its indentation to the line end
    // after its closing tag. indexOf gives where the closing tag starts, so its length is added to
    // take it in.
    const qsizetype from = shipped.indexOf("\t\t<s:AttributeType name='学号'");
    const QByteArray closing = "</s:AttributeType>\r\n";
    QVERIFY(from > 0);
    const QByteArray declaration = shipped.mid(from, shipped.indexOf(closing, from) + closing.size() - from);
    QByteArray expected = before;
    // The declaration goes in behind the last column, then the row behind the last row. The second
    // position is searched for after the first insertion, since that has moved everything behind
    // it. The new id is 3 + 1 = 4.
    expected.insert(expected.indexOf("\t\t<s:extends type='rs:rowbase'/>"), declaration);
    expected.insert(expected.indexOf("</rs:data>"),
                    "\t<z:row id='4' 科目='数学' 学生='张伟' 分数='95' 学号='2026003'/>\r\n");
    QCOMPARE(examFile(), expected);
    QCOMPARE(headingsOf(m_grid), (QStringList{"id", "科目", "学生", "分数", "学号"}));
    QCOMPARE(m_grid->model()->rowCount(), 4);
}

void TestFrmExam::gridEditOnAFileWithoutTheNumberColumn()
{
    testsupport::writeScoreTableWithoutNumbers(*m_folder, {{1, Math, QStringLiteral("张三"), 90.0}});
    openWindow();

    editScoreInTheGrid(0, QStringLiteral("66"));

    // A correction writes the table back with the columns it has.
    QTRY_COMPARE(testsupport::describe(fileRows()),
                 testsupport::describe(Scores{{1, Math, QStringLiteral("张三"), 66.0}}));
    // Unlike recording a score, correcting one in the grid does not bring the column in.
    QVERIFY(!examFile().contains("学号"));
    QCOMPARE(m_messages->count(), 0);
}

// Each row changes the declared type of the id column together with the last id, so the file
// itself stays readable and fails just when a new id has to be derived from 二 or 2.5.
void TestFrmExam::lastIdThatIsNoWholeNumber_data()
{
    QTest::addColumn<QByteArray>("idDeclaration");
    QTest::addColumn<QByteArray>("lastId");
    QTest::newRow("text") << QByteArray("dt:type='string' dt:maxLength='10'") << QByteArray("二");
    QTest::newRow("fraction") << QByteArray("dt:type='float' dt:maxLength='8'") << QByteArray("2.5");
}

void TestFrmExam::lastIdThatIsNoWholeNumber()
{
    QFETCH(QByteArray, idDeclaration);
    QFETCH(QByteArray, lastId);
    testsupport::writeScoreTable(*m_folder, {{1, Math, QStringLiteral("张三"), 90.0}, {2, Math, Li, 80.0}});
    const QString path = m_folder->file(QStringLiteral("tblExam.xml"));
    QByteArray bytes = examFile();
    const QByteArray intId = "dt:type='int' dt:maxLength='4'"; // the first column's, id
    // The first such declaration has to stand before the 科目 column, or the replacement below would
    // change the type of some other column.
    QVERIFY(bytes.indexOf(intId) >= 0 && bytes.indexOf(intId) < bytes.indexOf("name='科目'"));
    // Replaces by position, so just this first declaration changes, while another column with the
    // same type would keep it.
    bytes.replace(bytes.indexOf(intId), intId.size(), idDeclaration);
    bytes.replace("id='2'", "id='" + lastId + "'");
    QVERIFY(testsupport::writeAll(path, bytes));
    openWindow();
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(m_grid->model()->rowCount(), 2);

    record(QStringLiteral("张三"), QStringLiteral("语文"), QStringLiteral("70"));

    // Told like the other windows tell it; nothing written, and the window goes on.
    QCOMPARE(m_messages->count(), 1);
    const QString prompt = m_messages->prompt(0);
    // Compares the beginning alone, so the message may carry further details after this sentence.
    QVERIFY2(prompt.startsWith(QStringLiteral("数据表文件 %1 不能使用:数据表中有列类型不能保存的值。")
                                   .arg(QDir::toNativeSeparators(path))),
             qPrintable(prompt));
    QCOMPARE(examFile(), bytes);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QCOMPARE(m_score->Text(), QStringLiteral("70"));
}

void TestFrmExam::typedKeyByKeyIsTakenAsTyped_data()
{
    QTest::addColumn<Students>("students");
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<ScoreRow>("stored");
    // 王五 is the beginning of 王五六. If the drop-down completed the entry while it is typed, the
    // score would go to 王五六 with the number 2026011.
    const StudentRow longer{QStringLiteral("王五六"), QStringLiteral("2026011")};
    const StudentRow wang{QStringLiteral("王五"), QStringLiteral("2026012")};
    const QString typed = QStringLiteral("王五");
    // The longer name is listed first, where completing the typed start would land.
    QTest::newRow("a student whose name begins a longer listed one")
        << Students{longer, wang} << QStringList{Math} << typed << Math
        << ScoreRow{1, Math, typed, 90.0, wang.number};
    // A name that is not in the list is accepted and stored without a 学号, even though a listed
    // name begins with it.
    QTest::newRow("a person who is no student")
        << Students{longer} << QStringList{Math} << typed << Math << ScoreRow{1, Math, typed, 90.0};
    // The entry alpha must not be turned into the listed Alpha, neither in the stored row nor in
    // the input.
    QTest::newRow("a subject in other letter case")
        << Students{longer, wang} << QStringList{QStringLiteral("Alpha")} << typed << QStringLiteral("alpha")
        << ScoreRow{1, QStringLiteral("alpha"), typed, 90.0, wang.number};
}

void TestFrmExam::typedKeyByKeyIsTakenAsTyped()
{
    QFETCH(Students, students);
    QFETCH(QStringList, subjects);
    QFETCH(QString, person);
    QFETCH(QString, subject);
    QFETCH(ScoreRow, stored);
    testsupport::writeStudentTable(*m_folder, students);
    testsupport::writeSubjectTable(*m_folder, subjects);
    openWindow();

    typeKeyByKey(m_person, person);
    typeKeyByKey(m_subject, subject);
    typeScore(QStringLiteral("90"));
    QTest::mouseClick(m_record, Qt::LeftButton);

    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(testsupport::describe(fileRows()), testsupport::describe(Scores{stored}));
    // The inputs are checked after the recording as well, because a completion could also set in
    // when the focus leaves the drop-down or when the button is clicked.
    QCOMPARE(m_person->currentText(), person);
    QCOMPARE(m_subject->currentText(), subject);
}

// Supplies main with a QApplication, which the widgets need. As the Q_OBJECT class is defined in
// this .cpp, its moc output has to be included after it, or the meta-object would be missing at
// link time.
QTEST_MAIN(TestFrmExam)
#include "tst_frmexam.moc"
