// The student entry window driven inside the real main window: fields typed into with real
// keys, the record edit bar's buttons and the grid's rows clicked with the mouse, and the
// table file read back through the store after every change. The message seam records what
// the user would read.

#include <QtTest>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "export/ExportToExcel.h"
#include "store/Recordset.h"
#include "support/CountingSource.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "support/XlsxReader.h"
#include "windows/ChildWindows.h"
#include "windows/frmStudent.h"
#include "windows/mdiFrm.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::TableRow;

namespace {

// The tests compare messages whole with QCOMPARE, so changing one punctuation mark in the window's
// wording fails them until the text here is changed too.
const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
const QString Required = QStringLiteral("必填项,不允许为空!");
// Expected for a class box that is empty, for a name no class has, for a name that differs just in
// case, and for a student whose ClassID is not in the class table.
const QString ClassWrong = QStringLiteral("您选择的班级信息错误,请确认");

// The refusal when a new student is given a number that another row already has, with the number
// set between two spaces.
QString duplicateOnAdd(const QString& number)
{
    return QStringLiteral("新增学号信息重复 ") + number + QStringLiteral(" 学号的信息! 无法保存...");
}

// The refusal when an edit leaves a different number in the number field. The test provokes it
// with 2024999, which no row holds, so the trigger is the change itself and not a clash.
QString changedOnEdit(const QString& number)
{
    return QStringLiteral("库中已经存在 ") + number + QStringLiteral(" 学号的信息! 无法保存...");
}

// The columns a test reads back, in this order.
const std::vector<std::string> Columns = {"id", "学号", "名字", "年龄", "ClassID"};

// Builds one full student row. Tests rely on the column positions, counted from 0: 1 is the
// number, 2 the name, 6 the address, 9 the date of birth and 10 the ClassID. Some erase or replace
// entry 9 by index, so a column inserted before it would make them change the wrong value.
TableRow student(int id, const QString& number, const QString& name, int age, const QString& classId)
{
    using store::Value;
    // Just the date parts are set. Read back as text the value is "2006-03-01 00:00:00", which the
    // date picker test expects for the student it leaves alone.
    store::DateTime birth;
    birth.year = 2006;
    birth.month = 3;
    birth.day = 1;
    return {{"id", Value::integer(id)},
            {"学号", testsupport::textOf(number)},
            {"名字", testsupport::textOf(name)},
            {"性别", testsupport::textOf(QStringLiteral("男"))},
            {"年龄", Value::integer(age)},
            {"联系电话", testsupport::textOf(QStringLiteral("13800000000"))},
            {"家庭地址", testsupport::textOf(QStringLiteral("北京市海淀区"))},
            {"民族", testsupport::textOf(QStringLiteral("汉"))},
            {"籍贯", testsupport::textOf(QStringLiteral("北京"))},
            {"出生年月日", Value::dateTime(birth)},
            {"ClassID", testsupport::textOf(classId)}};
}

// The values typed for a new student, by field.
struct Entry {
    // The seeded students have the numbers 2024001 to 2024003, so an entry with the defaults
    // passes the duplicate check and is saved. Tests that want a refusal override one field.
    QString number = QStringLiteral("2024100");
    QString name = QStringLiteral("新同学");
    // Kept as text because it is typed into the field. It differs from the seeded ages 18, 17 and
    // 18, so a search by age 16 finds just the new student.
    QString age = QStringLiteral("16");
    QString phone = QStringLiteral("13900000000");
    QString nation = QStringLiteral("汉");
    QString address = QStringLiteral("上海市浦东新区");
    QString native = QStringLiteral("上海");
    // The name as shown in the drop-down. The table stores the class's id instead, so with the
    // seeded classes 一班 ends up as ClassID "1".
    QString className = QStringLiteral("一班");
};

} // namespace

// Each test starts from three classes and three students written to a fresh program folder, with
// level 1 logged in and no window open. The window opens only when a test calls openStudent or
// openMainWindow, so a test can first replace a table file or change the level. Results are then
// checked in three places: the table file, the window's own recordset and grid, and the recorded
// messages.
class TestFrmStudent : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and again for each data row,
    // so no row sees what an earlier one saved.
    void init();
    void cleanup();

    // Qt Test pairs a slot ending in _data with the test of the same name by the name alone.
    // Renaming one without the other leaves the test without its rows.
    void levelGate_data();
    void levelGate();
    void opensWithItsLayoutAndShowsTheFirstStudent();
    void saveChecksInTheirOrder_data();
    void saveChecksInTheirOrder();
    void valueTheColumnCannotHoldIsRefused_data();
    void valueTheColumnCannotHoldIsRefused();
    void duplicateNumberOnAddTwiceThenAFreeOne();
    void changedNumberOnEditTwiceThenTheRememberedOneBack();
    void studentWhoseClassIsGoneShowsNoClassAndCannotBeSaved();
    void newIdIsTheLastRowsPlusOne_data();
    void newIdIsTheLastRowsPlusOne();
    void deleteTakesEveryRowWithTheNumber_data();
    void deleteTakesEveryRowWithTheNumber();
    void deleteRightAfterAnEditTakesTheSavedStudent_data();
    void deleteRightAfterAnEditTakesTheSavedStudent();
    void cancelAfterEditGivesTheGridBack();
    void gridDropsTypingAndOnlyAClickLoads();
    void datePickerShowsAndStoresTheDate();
    void untouchedDateOfBirthKeepsItsStoredValue_data();
    void untouchedDateOfBirthKeepsItsStoredValue();
    void classNameTypedKeyByKeyIsComparedExactly_data();
    void classNameTypedKeyByKeyIsComparedExactly();
    void printLeavesNoCurrentRowAndEditStillChangesTheRightRow();
    void gridFollowsTheWindowSize();
    void labelsStandLevelWithTheMiddleOfTheirFields();
    void firstRowsSavedIntoAnEmptyTableSizeTheColumns();
    void tableProblemsAreNamedAndNothingIsWritten_data();
    void tableProblemsAreNamedAndNothingIsWritten();
    void refusedWriteLeavesNoHalfAddedRow();
    void saveReadsTheTableOnceUnderItsLock_data();
    void saveReadsTheTableOnceUnderItsLock();
    void typedInputIsKeptAcrossAVisitToTheClassList();
    void classListProblemIsToldOnceAndAMessageBoxIsNoActivation();
    void levelTwoAddsAClassAndAStudentThenFindsAndPrintsIt();

private:
    // The table name is given without folder or extension, so "tblStudent" becomes the path of
    // tblStudent.xml in this test's program folder.
    QString file(const char* table) const { return m_folder->file(QString::fromLatin1(table) + ".xml"); }
    void writeStudents(const std::vector<TableRow>& rows) const;
    void writeClasses(const QStringList& idAndName) const;
    // Reads the file on disk and not the window's copy. A row comes back as its columns joined by
    // "|", for example "1|2024001|张三|18|1".
    QStringList fileRows() const { return testsupport::tableRows(file("tblStudent"), Columns); }
    void openMainWindow();
    app::frmStudent* openStudent();

    // Gives null when no field has that name. The callers use the result unchecked, so a renamed
    // control shows up as a crash and not as a failed comparison. It also needs m_form, so
    // openStudent has to come first.
    app::UsrText* field(const char* name) const
    {
        return m_form->findChild<app::UsrText*>(QLatin1String(name));
    }
    QComboBox* classBox() const { return m_form->findChild<QComboBox*>(QStringLiteral("ComClass")); }
    app::usrBar* bar() const { return m_form->findChild<app::usrBar*>(QStringLiteral("usrBar1")); }
    app::DataGrid* grid() const { return m_form->findChild<app::DataGrid*>(QStringLiteral("dg")); }
    bool saveEnabled() const
    {
        return bar()->findChild<QPushButton*>(QStringLiteral("IsBSave"))->isEnabled();
    }
    void clickBar(const char* button);
    void clickGridRow(int row);
    void type(app::UsrText* field, const QString& text);
    void typeClass(const QString& text);
    void typeClassKeyByKey(const QString& text);
    void enter(const Entry& entry);
    // Through 新增班级: the class list opened, the class added there; its window.
    QMdiSubWindow* addClassInTheClassList(const QString& name);
    // 打印明细 clicked, the workbook kept in the program folder; its path.
    QString printList();
    // Needs at least one recorded message: with a count of 0 it would ask for index -1. Most tests
    // compare the count first.
    QString lastMessage() const { return m_messages->prompt(m_messages->count() - 1); }

    // The window depends on the folder and the recorder, so it is declared after them. Members are
    // destroyed in reverse order, which matches the order cleanup uses.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    // A QPointer, because the main window owns the form. It turns null when the form is deleted,
    // and one test waits for exactly that after closing the sub window.
    QPointer<app::frmStudent> m_form;
};

void TestFrmStudent::init()
{
    // The folder has to exist first, since writeClasses and writeStudents below take their paths
    // from it.
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    // Level 1 may open the window and delete. Tests about other levels set their own before they
    // open the main window or trigger the action.
    app::setCurrentUserLevel(QStringLiteral("1"));
    // Ids 1 to 3 are taken, so a class added through the class list gets id 4, the value later
    // tests expect in ClassID.
    writeClasses({"1|一班", "2|二班", "3|三班"});
    writeStudents({student(1, "2024001", "张三", 18, "1"), student(2, "2024002", "李四", 17, "2"),
                   student(3, "2024003", "王五", 18, "1")});
}

void TestFrmStudent::cleanup()
{
    // The window goes first, while the recorder and the folder it may still use are there. One
    // test has already dropped the recorder by then; resetting an empty unique_ptr does nothing.
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    // The login state is global and not a member, so it would carry over into the next test if it
    // were not put back here.
    testsupport::resetLoginState();
}

void TestFrmStudent::writeStudents(const std::vector<TableRow>& rows) const
{
    // Tests call this again after init to replace the seeded students. It has to happen before
    // openStudent, because the window shows the rows it read when it opened.
    testsupport::writeTableRows(file("tblStudent"), QStringLiteral("tblStudent"), rows);
}

void TestFrmStudent::writeClasses(const QStringList& idAndName) const
{
    std::vector<TableRow> rows;
    for (const QString& row : idAndName) {
        // Each text must hold an id and a name around one bar, such as "1|一班". Without the bar
        // there is no fields[1] and the access below is out of range.
        const QStringList fields = row.split(QLatin1Char('|'));
        rows.push_back({{"id", store::Value::integer(fields[0].toLongLong())},
                        {"班级名称", testsupport::textOf(fields[1])}});
    }
    testsupport::writeTableRows(file("tblClass"), QStringLiteral("tblClass"), rows);
}

void TestFrmStudent::openMainWindow()
{
    m_main = testsupport::showMainWindow();
    // Focus and key events need an active window, so nothing is typed before this. A failed
    // QVERIFY in a helper leaves just the helper: the test is marked as failed but its next lines
    // still run.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// Opens the student window through the menu action, creating the main window first if there is
// none. A second call after the form was closed reuses the main window. It gives null when the
// form did not appear, so callers wrap it in QVERIFY to stop there.
app::frmStudent* TestFrmStudent::openStudent()
{
    if (!m_main)
        openMainWindow();
    m_main->findChild<QAction*>(QStringLiteral("mnu_AddFolder"))->trigger();
    m_form = m_main->findChild<app::frmStudent*>(QStringLiteral("frmStudent"));
    // If the action was refused, m_form is null here and is returned as it is. Otherwise the wait
    // makes sure the form is on screen, since clicks are aimed at laid out positions.
    if (m_form && !QTest::qWaitForWindowExposed(m_form))
        return nullptr;
    return m_form;
}

void TestFrmStudent::clickBar(const char* button)
{
    auto* found = bar()->findChild<QPushButton*>(QLatin1String(button));
    // A disabled button ignores the click. Without this check a test expecting that nothing is
    // written could pass although the save was never tried.
    QVERIFY2(found && found->isEnabled(), button);
    QTest::mouseClick(found, Qt::LeftButton);
}

void TestFrmStudent::clickGridRow(int row)
{
    QTableView* view = grid()->view();
    // Column 2 is the name. The rectangle is in viewport coordinates, so the click below must go
    // to the viewport and not to the view.
    const QRect cell = view->visualRect(view->model()->index(row, 2));
    // A cell scrolled out of sight would put the click outside the viewport, and no row would be
    // picked.
    QVERIFY(view->viewport()->rect().contains(cell.center()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void TestFrmStudent::type(app::UsrText* field, const QString& text)
{
    // Emptied directly: Ctrl+A is a character that the digits-only fields refuse aloud.
    field->setText(QString());
    // The inner line edit receives the input, since it is the widget that takes the focus and the
    // keys.
    QLineEdit* box = field->textBox();
    QTest::mouseClick(box, Qt::LeftButton);
    // The whole text travels in one key event with no key code, because Chinese characters have no
    // key of their own. For an empty text nothing is sent and the field stays cleared.
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    // Shows that the field accepted the text unchanged. When a later save refuses the value, as
    // with "1.2.3" for the age, the refusal comes from the save and not from the typing.
    QCOMPARE(field->Text(), text);
}

void TestFrmStudent::typeClass(const QString& text)
{
    QLineEdit* box = classBox()->lineEdit();
    QTest::mouseClick(box, Qt::LeftButton);
    // Selecting with Ctrl+A works here, unlike in the digits-only fields, because the drop-down's
    // editor is a plain line edit.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    QCOMPARE(classBox()->currentText(), text);
}

// One key event with its text per character, as a keyboard gives them; a completer, if the
// drop-down had one, would complete after every key.
void TestFrmStudent::typeClassKeyByKey(const QString& text)
{
    // Clears the box through typeClass first. The result is not compared here: the test looks at
    // the drop-down after the save, to see that neither typing nor saving changed the name.
    typeClass(QString());
    QLineEdit* box = classBox()->lineEdit();
    for (const QChar character : text) {
        // Characters below 0x80 have real keys, so "alpha" goes as five ordinary key clicks.
        // Others, such as 一, have none and go as text with an unknown key.
        if (character.unicode() < 0x80)
            QTest::keyClick(box, char(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

void TestFrmStudent::enter(const Entry& entry)
{
    // The field numbers do not follow the order on screen: 1 is the number, 5 the name, 2 the age,
    // 7 the nation, 3 the telephone, 10 the address and 4 the native place. Sex and date of birth
    // are not touched, so tests expect an empty sex and the time of the add.
    type(field("UsrText1"), entry.number);
    type(field("UsrText5"), entry.name);
    type(field("UsrText2"), entry.age);
    type(field("UsrText7"), entry.nation);
    type(field("UsrText3"), entry.phone);
    type(field("UsrText10"), entry.address);
    type(field("UsrText4"), entry.native);
    typeClass(entry.className);
}

// Gives null when the class list did not become the active window or when saving the class brought
// up a message. On success the class list stays in front, so the caller has to activate the
// student window again.
QMdiSubWindow* TestFrmStudent::addClassInTheClassList(const QString& name)
{
    QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("isButton3")), Qt::LeftButton);
    // Read straight after the click without waiting, so the button must open and activate the
    // class list before its handler returns.
    QMdiSubWindow* classWindow = m_main->mdiArea()->activeSubWindow();
    if (!classWindow || classWindow->widget()->objectName() != QLatin1String("frmClass"))
        return nullptr;
    auto* classBar = classWindow->widget()->findChild<app::usrBar*>(QStringLiteral("usrBar1"));
    QTest::mouseClick(classBar->findChild<QPushButton*>(QStringLiteral("IsBAddNew")), Qt::LeftButton);
    auto* className = classWindow->widget()->findChild<QLineEdit*>(QStringLiteral("txtClassName"));
    className->setFocus();
    // Emptied first so that the new name is not added to text the box already holds.
    className->clear();
    QTest::sendKeyEvent(QTest::Click, className, Qt::Key_unknown, name, Qt::NoModifier);
    // The count before the save is the yardstick, since earlier steps may have left messages. A
    // save that adds none is taken as done.
    const int before = m_messages->count();
    QTest::mouseClick(classBar->findChild<QPushButton*>(QStringLiteral("IsBSave")), Qt::LeftButton);
    return m_messages->count() == before ? classWindow : nullptr;
}

// Gives an empty path when no workbook was handed to the opener. Printing also moves the window's
// recordset to its end, which some tests use on purpose.
QString TestFrmStudent::printList()
{
    QString written;
    // Replaces the step that would open the finished workbook: the path is noted and success
    // reported, so no spreadsheet program starts. The lambda refers to a local variable, so the
    // previous opener has to be back before this function returns.
    const app::WorkbookOpener previous = app::setWorkbookOpener([&written](const QString& path) {
        written = path;
        return true;
    });
    // The workbook goes into the test's own folder. The setter returns the old folder, which is
    // put back below so that later exports are not redirected.
    const QString previousFolder = app::setExportFolder(m_folder->path());
    QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("isButton2")), Qt::LeftButton);
    app::setWorkbookOpener(previous);
    app::setExportFolder(previousFolder);
    return written;
}

void TestFrmStudent::levelGate_data()
{
    // The level is the text stored at login. 1 and 2 may open the window, 3 may not.
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("opens");
    QTest::newRow("super administrator") << QStringLiteral("1") << true;
    QTest::newRow("administrator") << QStringLiteral("2") << true;
    QTest::newRow("ordinary user") << QStringLiteral("3") << false;
}

void TestFrmStudent::levelGate()
{
    QFETCH(QString, level);
    QFETCH(bool, opens);
    // Replaces the level 1 that init has set. It comes before the main window is created, so
    // whichever moment the level is read at, it is the one under test.
    app::setCurrentUserLevel(level);
    openMainWindow();
    m_main->findChild<QAction*>(QStringLiteral("mnu_AddFolder"))->trigger();
    // Refusal means that no sub window is left behind at all, and not just that a message appears.
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), opens ? 1 : 0);
    if (!opens) {
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), AccessDenied);
        QCOMPARE(m_messages->style(0), int(app::MsgInformation));
    } else {
        QCOMPARE(m_messages->count(), 0);
    }
}

void TestFrmStudent::opensWithItsLayoutAndShowsTheFirstStudent()
{
    QVERIFY(openStudent());
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("学员信息录入--设计制作")));
    // The sub window fills the whole area of the main window from the start.
    QCOMPARE(m_form->parentWidget()->geometry().size(), m_main->mdiArea()->viewport()->size());

    // Labels with their exact captions, each naming its field.
    const QList<QPair<QString, QString>> labels = {{"学号", "UsrText1"},        {"所在班级", "ComClass"},
                                                   {"姓  名", "UsrText5"},      {"年 龄", "UsrText2"},
                                                   {"性  别", "usrCombo4"},     {"民  族", "UsrText7"},
                                                   {"联系电话", "UsrText3"},    {"家庭地址", "UsrText10"},
                                                   {"出生年月日", "DTPicker1"}, {"籍贯", "UsrText4"}};
    for (const auto& [caption, fieldName] : labels) {
        // The label is found by its caption, so a changed caption leaves this null and the check
        // below names the one that was not found.
        QLabel* label = nullptr;
        for (QLabel* candidate : m_form->findChildren<QLabel*>()) {
            if (candidate->text() == caption)
                label = candidate;
        }
        QVERIFY2(label, qPrintable(caption));
        // The buddy ties a caption to its input: a shortcut or a screen reader goes from the label
        // to the field. The accessible name is checked on the field itself.
        QVERIFY(label->buddy());
        QCOMPARE(label->buddy()->objectName(), fieldName);
        QVERIFY(!label->buddy()->accessibleName().isEmpty());
    }
    QCOMPARE(m_form->findChild<QGroupBox*>(QStringLiteral("frabaseInfo"))->title(),
             QStringLiteral("基本信息"));
    QCOMPARE(m_form->findChild<QGroupBox*>(QStringLiteral("fracomInfo"))->title(), QStringLiteral("其  它"));
    QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("isButton3"))->text(),
             QStringLiteral("新增班级"));
    QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("isButton2"))->text(),
             QStringLiteral("打印明细"));
    // One field is checked to the exact pixel, which also covers the conversion from twips to
    // pixels.
    QCOMPARE(field("UsrText1")->geometry(), app::twipsRect(960, 240, 4335, 300));
    for (QWidget* control :
         {static_cast<QWidget*>(bar()), static_cast<QWidget*>(grid()->view()),
          static_cast<QWidget*>(m_form->findChild<QPushButton*>(QStringLiteral("isButton2")))})
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));

    // These seven fields carry the tag "1", and they are the same seven that the save test expects
    // to be refused when empty.
    for (const char* name :
         {"UsrText1", "UsrText5", "UsrText2", "UsrText7", "UsrText3", "UsrText10", "UsrText4"})
        QCOMPARE(app::tagOf(field(name)), QStringLiteral("1"));
    // Number, age and telephone take number input. This does not make the age a valid integer, as
    // "1.2.3" can still be typed and has to be refused on saving.
    for (const char* name : {"UsrText1", "UsrText2", "UsrText3"})
        QVERIFY2(field(name)->isNumber(), name);
    for (const char* name : {"UsrText5", "UsrText7", "UsrText10", "UsrText4"})
        QVERIFY2(!field(name)->isNumber(), name);

    // The first activation filled the class list and showed the first student.
    QCOMPARE(classBox()->count(), 3);
    QCOMPARE(classBox()->itemText(2), QStringLiteral("三班"));
    QCOMPARE(field("UsrText1")->Text(), QStringLiteral("2024001"));
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("张三"));
    QCOMPARE(field("UsrText2")->Text(), QStringLiteral("18"));
    QCOMPARE(classBox()->currentText(), QStringLiteral("一班"));
    QCOMPARE(m_form->findChild<QComboBox*>(QStringLiteral("usrCombo4"))->currentText(), QStringLiteral("男"));
    QCOMPARE(grid()->model()->rowCount(), 3);
    // ClassID is the last of eleven columns, so its index is 10. The grid shows the stored id and
    // not the class name.
    QCOMPARE(grid()->model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("ClassID"));
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmStudent::saveChecksInTheirOrder_data()
{
    // From row to row one more field is filled in, and the focus shows which empty field was found
    // first. This pins the order: name, age, number, telephone, nation, address, native place, and
    // then the class.
    QTest::addColumn<QStringList>("emptyFields");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("message"); // empty: the student is written
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("classId");

    const QStringList all = {"UsrText1", "UsrText5",  "UsrText2", "UsrText3",
                             "UsrText7", "UsrText10", "UsrText4"};
    QTest::newRow("all empty: 姓名 first") << all << "一班" << Required << "UsrText5"
                                           << "";
    QTest::newRow("then 年龄") << QStringList{"UsrText1", "UsrText2",  "UsrText3",
                                              "UsrText7", "UsrText10", "UsrText4"}
                               << "一班" << Required << "UsrText2"
                               << "";
    QTest::newRow("then 学号") << QStringList{"UsrText1", "UsrText3", "UsrText7", "UsrText10", "UsrText4"}
                               << "一班" << Required << "UsrText1"
                               << "";
    QTest::newRow("then 联系电话") << QStringList{"UsrText3", "UsrText7", "UsrText10", "UsrText4"} << "一班"
                                   << Required << "UsrText3"
                                   << "";
    QTest::newRow("then 民族") << QStringList{"UsrText7", "UsrText10", "UsrText4"} << "一班" << Required
                               << "UsrText7"
                               << "";
    QTest::newRow("then 家庭地址") << QStringList{"UsrText10", "UsrText4"} << "一班" << Required
                                   << "UsrText10"
                                   << "";
    QTest::newRow("then 籍贯") << QStringList{"UsrText4"} << "一班" << Required << "UsrText4"
                               << "";
    // Both the native place and the class are wrong here. The required message has to win, so the
    // class is looked up after the empty fields.
    QTest::newRow("required before class") << QStringList{"UsrText4"} << "九班" << Required << "UsrText4"
                                           << "";
    // An empty focused column means that the focus is not checked for this row.
    QTest::newRow("empty class") << QStringList{} << "" << ClassWrong << ""
                                 << "";
    QTest::newRow("class nobody has") << QStringList{} << "九班" << ClassWrong << ""
                                      << "";
    // Spaces around the class name are ignored when it is looked up: "  二班 " is saved as class 2.
    QTest::newRow("class with spaces") << QStringList{} << "  二班 "
                                       << ""
                                       << ""
                                       << "2";
    QTest::newRow("class named exactly") << QStringList{} << "三班"
                                         << ""
                                         << ""
                                         << "3";
}

void TestFrmStudent::saveChecksInTheirOrder()
{
    QFETCH(QStringList, emptyFields);
    QFETCH(QString, className);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    QFETCH(QString, classId);
    QVERIFY(openStudent());
    const QStringList before = fileRows();

    clickBar("IsBAddNew");
    Entry entry;
    entry.className = className;
    // Everything is filled in first and the listed fields are emptied afterwards, so the rest
    // surely hold valid values and cannot cause the refusal.
    enter(entry);
    for (const QString& name : emptyFields)
        type(field(name.toLatin1().constData()), QString());
    clickBar("IsBSave");

    if (message.isEmpty()) {
        QCOMPARE(m_messages->count(), 0);
        // The last seeded id is 3, so the new row gets 4 and is appended after the unchanged rows.
        QCOMPARE(fileRows(), before + QStringList{"4|2024100|新同学|16|" + classId});
        QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
        QVERIFY(!m_form->isAdding());
        return;
    }
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(lastMessage(), message);
    // QTRY_COMPARE keeps the event loop running until the focus has arrived, as it may be moved
    // after the click has returned.
    if (!focused.isEmpty())
        QTRY_COMPARE(QApplication::focusWidget(), field(focused.toLatin1().constData())->textBox());
    QCOMPARE(fileRows(), before);
    // After a refusal the window must stay in the add with Save enabled, so that the user can
    // correct the field and try again.
    QVERIFY(saveEnabled());
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    QVERIFY(m_form->isAdding());
}

void TestFrmStudent::valueTheColumnCannotHoldIsRefused_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("age with two points") << "UsrText2"
                                         << "1.2.3"
                                         << "年龄 必须是整数,“1.2.3”不能保存,请重新输入!";
    // 21 digits against a limit of 20, one too many.
    QTest::newRow("telephone too long") << "UsrText3"
                                        << "123456789012345678901"
                                        << "联系电话 最多只能输入 20 个字符,请重新输入!";
    // 51 copies of one Chinese character against a limit of 50. The limit counts characters: in
    // UTF-8 this text would take 153 bytes.
    QTest::newRow("name too long") << "UsrText5" << QString(51, QChar(0x5F20))
                                   << "姓名 最多只能输入 50 个字符,请重新输入!";
}

void TestFrmStudent::valueTheColumnCannotHoldIsRefused()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QVERIFY(openStudent());
    // The raw bytes are compared instead of rows, so a rewrite that altered anything in the file
    // would be noticed too.
    const QByteArray before = testsupport::readAll(file("tblStudent"));

    // The same bad value is tried in an add and then in an edit, since a refusal has to undo
    // different things: a row just added in the first case, changed values in the second.
    for (const char* button : {"IsBAddNew", "IsBEdit"}) {
        if (QByteArray(button) == "IsBEdit") {
            // Leaves the add that was refused in the first round. Then row 1, 李四, is loaded so
            // that the edit starts from valid values.
            clickBar("IsBCancel");
            clickGridRow(1);
            clickBar("IsBEdit");
        } else {
            clickBar(button);
            enter(Entry());
        }
        type(field(fieldName.toLatin1().constData()), typed);
        // Drops anything recorded while typing, so the count of 1 below belongs to the save alone.
        m_messages->clear();
        clickBar("IsBSave");
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(lastMessage(), message);
        QCOMPARE(testsupport::readAll(file("tblStudent")), before);
        QCOMPARE(m_form->recordset()->recordCount(), 3); // no half-added row
        QVERIFY(saveEnabled());
        // The refused text stays in the field for the user to correct.
        QCOMPARE(field(fieldName.toLatin1().constData())->Text(), typed);
    }
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Editing));
    // The row being edited kept its values in the window's copy as in the file.
    QCOMPARE(testsupport::readAll(file("tblStudent")), before);
}

void TestFrmStudent::duplicateNumberOnAddTwiceThenAFreeOne()
{
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickBar("IsBAddNew");
    Entry entry;
    // The number of 李四, who is already in the table.
    entry.number = QStringLiteral("2024002");
    enter(entry);
    // Saved twice without any change, to show that the first refusal leaves nothing behind that
    // would let the second attempt through.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_messages->clear();
        clickBar("IsBSave");
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(lastMessage(), duplicateOnAdd(QStringLiteral("2024002")));
        QTRY_COMPARE(QApplication::focusWidget(), field("UsrText1")->textBox());
        QCOMPARE(testsupport::readAll(file("tblStudent")), before);
        QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    }
    type(field("UsrText1"), QStringLiteral("2024004"));
    m_messages->clear();
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows().last(), QStringLiteral("4|2024004|新同学|16|1"));
    // A successful save ends the add, so the bar goes back to idle.
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
    // The new row is the grid's current row.
    QCOMPARE(grid()->columnText(1), QStringLiteral("2024004"));
}

void TestFrmStudent::changedNumberOnEditTwiceThenTheRememberedOneBack()
{
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickGridRow(1);
    clickBar("IsBEdit");
    // The grid is locked during an edit, so no other student can be loaded over the one being
    // changed.
    QVERIFY(!grid()->isEnabled());
    // The name is changed as well. When the number is refused, the unchanged file shows that the
    // name was not saved on its own.
    type(field("UsrText5"), QStringLiteral("李四四"));
    type(field("UsrText1"), QStringLiteral("2024999")); // nobody has it
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_messages->clear();
        clickBar("IsBSave");
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(lastMessage(), changedOnEdit(QStringLiteral("2024999")));
        QTRY_COMPARE(QApplication::focusWidget(), field("UsrText1")->textBox());
        QCOMPARE(testsupport::readAll(file("tblStudent")), before);
        QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Editing));
    }
    // With the number the student had at the start of the edit, the save goes through and the new
    // name is written with it.
    type(field("UsrText1"), QStringLiteral("2024002"));
    m_messages->clear();
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows(),
             (QStringList{"1|2024001|张三|18|1", "2|2024002|李四四|17|2", "3|2024003|王五|18|1"}));
    QVERIFY(grid()->isEnabled());
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));

    // After the edit, a new student without a number is refused as any other.
    clickBar("IsBAddNew");
    Entry entry;
    // An empty number must be refused in an add even though an edit came before it; the number
    // kept from that edit must not stand in for it.
    entry.number.clear();
    enter(entry);
    m_messages->clear();
    clickBar("IsBSave");
    QCOMPARE(lastMessage(), Required);
}

void TestFrmStudent::studentWhoseClassIsGoneShowsNoClassAndCannotBeSaved()
{
    // Class 9 is not among the seeded classes 1 to 3, as if it had been deleted after the student
    // was entered.
    writeStudents({student(1, "2024001", "张三", 18, "1"), student(2, "2024002", "李四", 17, "9")});
    QVERIFY(openStudent());
    clickGridRow(1);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四"));
    // The box is empty and does not keep the class of the student shown before, which a careless
    // save would otherwise store.
    QCOMPARE(classBox()->currentText(), QString());
    clickBar("IsBEdit");
    clickBar("IsBSave");
    QCOMPARE(lastMessage(), ClassWrong);
    // The refused save leaves the old id 9 in the file instead of clearing it.
    QCOMPARE(fileRows().last(), QStringLiteral("2|2024002|李四|17|9"));

    // Choosing a class lets the save through.
    classBox()->setCurrentIndex(1);
    clickBar("IsBSave");
    QCOMPARE(fileRows().last(), QStringLiteral("2|2024002|李四|17|2"));
}

void TestFrmStudent::newIdIsTheLastRowsPlusOne_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("newId");
    QTest::newRow("empty table") << QList<int>{} << 1;
    // The id follows the last row and not the highest one: after 1, 5, 2 the new id is 2 + 1 = 3,
    // where the highest would give 6.
    QTest::newRow("1, 5, 2") << QList<int>{1, 5, 2} << 3;
}

void TestFrmStudent::newIdIsTheLastRowsPlusOne()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, newId);
    std::vector<TableRow> rows;
    for (int id : ids)
        rows.push_back(
            student(id, QStringLiteral("20240%1").arg(id), QStringLiteral("学生%1").arg(id), 18, "1"));
    // Written before the window opens, since the window takes its rows from the file at that
    // moment.
    writeStudents(rows);
    QVERIFY(openStudent());
    // With an empty table there is no row to show: the fields stay as they start.
    if (ids.isEmpty())
        QCOMPARE(field("UsrText1")->Text(), QString());
    clickBar("IsBAddNew");
    enter(Entry());
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows().size(), ids.size() + 1);
    QCOMPARE(fileRows().last(), QStringLiteral("%1|2024100|新同学|16|1").arg(newId));
    // The sex was left empty and is stored so.
    QCOMPARE(testsupport::tableRows(file("tblStudent"), {"性别"}).last(), QString());
    // A new student's date of birth starts as the date and time of the add.
    const QString birth = testsupport::tableRows(file("tblStudent"), {"出生年月日"}).last();
    // The format has whole seconds and no fraction. A stored value with a fraction would not parse
    // and would fail the check below.
    const QDateTime stored = QDateTime::fromString(birth, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(stored.isValid(), qPrintable(birth));
    // The clock runs on between the add and this check, so the two times cannot be equal. Up to
    // two minutes apart counts as the same moment.
    QVERIFY2(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(birth));
}

void TestFrmStudent::deleteTakesEveryRowWithTheNumber_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(app::MsgYes);
    QTest::newRow("no") << int(app::MsgNo);
}

void TestFrmStudent::deleteTakesEveryRowWithTheNumber()
{
    QFETCH(int, answer);
    // Rows 2 and 4 share the number 2024005 but have different names and ids. Deleting from row 2
    // has to take both, since rows are matched by number.
    writeStudents({student(1, "2024001", "张三", 18, "1"), student(2, "2024005", "李四", 17, "2"),
                   student(3, "2024003", "王五", 18, "1"), student(4, "2024005", "赵六", 19, "2")});
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickGridRow(1);
    // The answer is set before the click because the recorder replies while the click is still
    // being handled.
    m_messages->answer(answer);
    clickBar("IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("您确定要删除 学号:2024005 的信息?"));
    QCOMPARE(m_messages->style(0), int(app::MsgYesNoQuestion));
    if (answer == app::MsgNo) {
        // Answering no must leave the file byte for byte as it was, with both students still in
        // the grid.
        QCOMPARE(testsupport::readAll(file("tblStudent")), before);
        QCOMPARE(grid()->model()->rowCount(), 4);
        return;
    }
    QCOMPARE(fileRows(), (QStringList{"1|2024001|张三|18|1", "3|2024003|王五|18|1"}));
    QCOMPARE(grid()->model()->rowCount(), 2);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四")); // the fields keep the deleted student
}

void TestFrmStudent::deleteRightAfterAnEditTakesTheSavedStudent_data()
{
    QTest::addColumn<bool>("printedFirst"); // the print leaves no current row before the edit
    QTest::newRow("edited") << false;
    QTest::newRow("edited after a print") << true;
}

void TestFrmStudent::deleteRightAfterAnEditTakesTheSavedStudent()
{
    QFETCH(bool, printedFirst);
    QVERIFY(openStudent());
    clickGridRow(1);
    // Printing leaves the recordset at its end, so the edit that follows has to find its row by
    // itself and cannot rely on the current position.
    if (printedFirst)
        QVERIFY(!printList().isEmpty());
    clickBar("IsBEdit");
    type(field("UsrText3"), QStringLiteral("13911112222"));
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(testsupport::tableRows(file("tblStudent"), {"学号", "联系电话"}).at(1),
             QStringLiteral("2024002|13911112222"));

    // The window stands on the saved student: the grid's row and the recordset's.
    QCOMPARE(m_form->recordset()->currentIndex(), 1);
    QCOMPARE(grid()->view()->currentIndex().row(), 1);
    QCOMPARE(grid()->columnText(1), QStringLiteral("2024002"));
    m_messages->answer(app::MsgYes);
    clickBar("IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("您确定要删除 学号:2024002 的信息?"));
    QCOMPARE(fileRows(), (QStringList{"1|2024001|张三|18|1", "3|2024003|王五|18|1"}));
    QCOMPARE(grid()->model()->rowCount(), 2);
}

void TestFrmStudent::cancelAfterEditGivesTheGridBack()
{
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickGridRow(1);
    clickBar("IsBEdit");
    // The counterpart of the check after Cancel: without it the test could pass in a window that
    // never locks the grid.
    QVERIFY(!grid()->isEnabled());
    type(field("UsrText5"), QStringLiteral("李四四"));
    clickBar("IsBCancel");
    QVERIFY(grid()->isEnabled());
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四四")); // nothing is reloaded

    // A click picks another student again.
    clickGridRow(2);
    // The click replaces the text left over from the cancelled edit.
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("王五"));
    QCOMPARE(grid()->columnText(1), QStringLiteral("2024003"));
    QCOMPARE(testsupport::readAll(file("tblStudent")), before);
}

void TestFrmStudent::gridDropsTypingAndOnlyAClickLoads()
{
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickGridRow(1);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四"));
    QTableView* view = grid()->view();
    // Typing and F2 are the usual ways to start editing a cell. The next keys go to whichever
    // widget has the focus, because a cell editor would take it, and Return would then store the
    // text.
    QTest::keyClicks(view, "xyz");
    QTest::keyClick(view, Qt::Key_F2);
    QTest::keyClicks(QApplication::focusWidget(), "99");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid()->model()->cellText(1, 2), QStringLiteral("李四"));
    // A double click is the other usual way into a cell editor, so the same attempt is made again
    // from there.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                       view->visualRect(view->model()->index(1, 2)).center());
    QTest::keyClicks(QApplication::focusWidget(), "abc");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid()->model()->cellText(1, 2), QStringLiteral("李四"));

    // Arrow keys move the current row without reloading the fields.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    // The current row and the fields now differ on purpose: the grid stands on 王五 while the fields
    // still show 李四.
    QCOMPARE(grid()->columnText(1), QStringLiteral("2024003"));
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四"));
    clickGridRow(0);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("张三"));

    // A click during an add loads the clicked student.
    clickBar("IsBAddNew");
    QCOMPARE(field("UsrText5")->Text(), QString());
    // Unlike during an edit, the grid stays usable during an add.
    clickGridRow(2);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("王五"));
    QCOMPARE(testsupport::readAll(file("tblStudent")), before);
}

void TestFrmStudent::datePickerShowsAndStoresTheDate()
{
    TableRow noBirth = student(2, "2024002", "李四", 17, "2");
    // Removes the date column from the row altogether, so this student has no value there. The
    // index 9 depends on the column order in student().
    noBirth.erase(noBirth.begin() + 9); // 出生年月日
    writeStudents({student(1, "2024001", "张三", 18, "1"), noBirth});
    QVERIFY(openStudent());
    auto* picker = m_form->findChild<QDateTimeEdit*>(QStringLiteral("DTPicker1"));
    QVERIFY(picker->calendarPopup());
    QCOMPARE(picker->displayFormat(), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(picker->date(), QDate(2006, 3, 1));
    QCOMPARE(picker->text(), QStringLiteral("2006-03-01"));
    clickGridRow(1);
    // A student without a date gets this text for "not filled in" and not some default date.
    QCOMPARE(picker->text(), QStringLiteral("未填写"));

    // The save stores what the picker holds: typed over the day section.
    clickBar("IsBEdit");
    picker->setFocus();
    // Typed digits go into the selected section, so each section is chosen before its digits are
    // sent.
    picker->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(picker, "17");
    picker->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClicks(picker, "05");
    picker->setSelectedSection(QDateTimeEdit::YearSection);
    QTest::keyClicks(picker, "2007");
    // Checked before the save, so a wrong date in the file can be told apart from a date that was
    // typed wrongly.
    QCOMPARE(picker->date(), QDate(2007, 5, 17));
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    const QStringList birth = testsupport::tableRows(file("tblStudent"), {"出生年月日"});
    // The first ten characters are the date. The time part is left open because the picker shows
    // none.
    QCOMPARE(birth.last().left(10), QStringLiteral("2007-05-17"));
    QCOMPARE(birth.first(), QStringLiteral("2006-03-01 00:00:00"));
}

void TestFrmStudent::untouchedDateOfBirthKeepsItsStoredValue_data()
{
    QTest::addColumn<bool>("stored");      // false: the student has no date of birth
    QTest::addColumn<bool>("visitPicker"); // the focus passes through the picker on the way
    QTest::newRow("no date") << false << false;
    QTest::newRow("no date, picker visited") << false << true;
    QTest::newRow("date with a time and a fraction") << true << false;
    QTest::newRow("date with a time and a fraction, picker visited") << true << true;
}

void TestFrmStudent::untouchedDateOfBirthKeepsItsStoredValue()
{
    QFETCH(bool, stored);
    QFETCH(bool, visitPicker);
    TableRow edited = student(2, "2024002", "李四", 17, "2");
    if (stored) {
        store::DateTime birth;
        birth.year = 2006;
        birth.month = 3;
        birth.day = 1;
        birth.hour = 8;
        birth.minute = 30;
        birth.second = 15;
        // A quarter of a second with three digits, which reads back as ".250". The picker shows
        // only the date, so writing its visible value back would lose 08:30:15.250.
        birth.nanosecond = 250000000;
        birth.fractionDigits = 3;
        edited[9].second = store::Value::dateTime(birth);
    } else {
        edited.erase(edited.begin() + 9); // 出生年月日
    }
    writeStudents({student(1, "2024001", "张三", 18, "1"), edited});
    const QString birthBefore = testsupport::tableRows(file("tblStudent"), {"出生年月日"}).at(1);
    // Pins the starting value itself, so the comparison after the save cannot pass because the
    // fraction was already lost when the table was written.
    QCOMPARE(birthBefore, stored ? QStringLiteral("2006-03-01 08:30:15.250") : QString());
    QVERIFY(openStudent());
    auto* picker = m_form->findChild<QDateTimeEdit*>(QStringLiteral("DTPicker1"));
    clickGridRow(1);
    // No date shows as no date, not as a date the student does not have.
    QCOMPARE(picker->text(), stored ? QStringLiteral("2006-03-01") : QStringLiteral("未填写"));

    clickBar("IsBEdit");
    if (visitPicker) {
        // Passing through the picker with the Tab key must not count as entering a date, neither
        // for an empty value nor for one with a time.
        picker->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(picker->hasFocus());
    }
    type(field("UsrText3"), QStringLiteral("13911112222"));
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    // The changed telephone shows that a save really took place. With no date the expected text
    // ends in the bar, "13911112222|", because the second column is empty.
    QCOMPARE(testsupport::tableRows(file("tblStudent"), {"联系电话", "出生年月日"}).at(1),
             QStringLiteral("13911112222|") + birthBefore);
    QCOMPARE(picker->text(), stored ? QStringLiteral("2006-03-01") : QStringLiteral("未填写"));
}

void TestFrmStudent::printLeavesNoCurrentRowAndEditStillChangesTheRightRow()
{
    QVERIFY(openStudent());
    clickGridRow(1);
    const QString written = printList();
    QVERIFY(!written.isEmpty());
    const testsupport::Sheet sheet = testsupport::readSheet(written);
    // One heading row and three students. Sheet row 2 is therefore the second student, and its
    // column 2 the name.
    QCOMPARE(sheet.size(), 4);
    QCOMPARE(sheet[0][1], testsupport::Cell::of("学号"));
    QCOMPARE(sheet[2][2], testsupport::Cell::of("李四"));
    // The export runs through the window's recordset and leaves it after the last row. The fields
    // still show the student loaded before.
    QVERIFY(m_form->recordset()->atEnd());
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("李四"));

    // Edit and Save after the print still change the student shown.
    clickBar("IsBEdit");
    type(field("UsrText2"), QStringLiteral("20"));
    clickBar("IsBSave");
    // Just the second row has changed, although the recordset did not stand on it when the edit
    // began.
    QCOMPARE(fileRows(), (QStringList{"1|2024001|张三|18|1", "2|2024002|李四|20|2", "3|2024003|王五|18|1"}));
}

void TestFrmStudent::classNameTypedKeyByKeyIsComparedExactly_data()
{
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("classId"); // empty: no class has the typed name
    // Completion to a listed name would turn 一班 into 一班实验 here and store class 1. The expected id
    // is 2.
    QTest::newRow("the longer name listed first") << QStringList{"1|一班实验", "2|一班"} << "一班"
                                                  << "2";
    QTest::newRow("the longer name listed last") << QStringList{"1|一班", "2|一班实验"} << "一班"
                                                 << "1";
    // The comparison respects case, so "alpha" is not "Alpha" and the save is refused.
    QTest::newRow("a name in another case") << QStringList{"1|Alpha"} << "alpha"
                                            << "";
}

void TestFrmStudent::classNameTypedKeyByKeyIsComparedExactly()
{
    QFETCH(QStringList, classes);
    QFETCH(QString, typed);
    QFETCH(QString, classId);
    writeClasses(classes);
    QVERIFY(openStudent());
    const QByteArray before = testsupport::readAll(file("tblStudent"));
    clickBar("IsBAddNew");
    Entry entry;
    // Left empty so that enter does not send the name in one piece. It is typed key by key
    // afterwards, which is what could set off a completion.
    entry.className.clear();
    enter(entry);
    typeClassKeyByKey(typed);
    clickBar("IsBSave");
    if (!classId.isEmpty()) {
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(fileRows().last(), QStringLiteral("4|2024100|新同学|16|") + classId);
    } else {
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(lastMessage(), ClassWrong);
        QCOMPARE(testsupport::readAll(file("tblStudent")), before);
        QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    }
    // The drop-down still holds what was typed: nothing turned it into another listed name.
    QCOMPARE(classBox()->currentText(), typed);
}

void TestFrmStudent::gridFollowsTheWindowSize()
{
    QVERIFY(openStudent());
    QMdiSubWindow* sub = m_main->mdiArea()->activeSubWindow();
    QCOMPARE(bar()->pos(), app::twipsRect(120, 1920, 0, 0).topLeft());
    // The grid is 500 twips narrower than the sub window: 11295 - 500 = 10795 here and 9000 - 500
    // = 8500 below. Its top stays at 2225.
    sub->resize(app::twipsToPixels(11295, 5415));
    QCOMPARE(grid()->geometry(),
             QRect(0, app::twipsToPixels(2225), app::twipsToPixels(10795), app::twipsToPixels(2495)));

    // Too small for a height: the width still follows, the height stays.
    sub->resize(app::twipsToPixels(9000, 2400));
    QCOMPARE(grid()->geometry(),
             QRect(0, app::twipsToPixels(2225), app::twipsToPixels(8500), app::twipsToPixels(2495)));
}

void TestFrmStudent::labelsStandLevelWithTheMiddleOfTheirFields()
{
    QVERIFY(openStudent());
    int labels = 0;
    for (const QLabel* label : m_form->findChildren<QLabel*>()) {
        const QWidget* field = label->buddy();
        // Geometry is relative to the parent, so centres can be compared only when label and field
        // share one.
        if (!field || !label->isVisible() || field->parentWidget() != label->parentWidget())
            continue; // the grid's caption, hidden here
        ++labels;
        const int offset = label->geometry().center().y() - field->geometry().center().y();
        // One pixel is allowed because centres are rounded to whole pixels when a height is even.
        // A positive offset means that the label stands too low.
        QVERIFY2(qAbs(offset) <= 1, qPrintable(QStringLiteral("%1 stands %2 px below the middle of %3")
                                                   .arg(label->text())
                                                   .arg(offset)
                                                   .arg(field->objectName())));
    }
    // The number of captions in the layout test. It keeps this test from passing when the loop has
    // skipped the labels.
    QCOMPARE(labels, 10);
}

// The grid measures its columns when it first shows rows: once rows arrive in a window that
// opened on an empty table, the columns are as wide as when the window opens on those rows.
void TestFrmStudent::firstRowsSavedIntoAnEmptyTableSizeTheColumns()
{
    writeStudents({});
    QVERIFY(openStudent());
    QCOMPARE(grid()->model()->rowCount(), 0);
    clickBar("IsBAddNew");
    Entry entry;
    // Longer than the default address, so the column needs clearly more room than its heading
    // does.
    entry.address = QStringLiteral("上海市浦东新区世纪大道一百号");
    enter(entry);
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(grid()->model()->rowCount(), 1);

    QTableView* view = grid()->view();
    const int columns = grid()->model()->columnCount();
    QList<int> afterSave;
    for (int column = 0; column < columns; ++column)
        afterSave << view->columnWidth(column);
    // The saved texts show whole: none is cut to its heading's width.
    for (const int column : {1, 6}) {
        const QString text = grid()->model()->cellText(0, column);
        // Strictly less, since the cell needs some space around its text as well.
        QVERIFY2(view->fontMetrics().horizontalAdvance(text) < afterSave[column],
                 qPrintable(QStringLiteral("%1 in %2 px").arg(text).arg(afterSave[column])));
    }

    m_form->parentWidget()->close();
    // The form is deleted later by the event loop and not inside close(). Reopening before that
    // could find the old form instead of a new one.
    QTRY_VERIFY(!m_form);
    QVERIFY(openStudent());
    QList<int> atOpening;
    for (int column = 0; column < columns; ++column)
        atOpening << grid()->view()->columnWidth(column);
    // Both lists were measured on the same single row, once as it arrived through a save and once
    // as it was read at opening, so they have to match column by column.
    QCOMPARE(afterSave, atOpening);
}

void TestFrmStudent::tableProblemsAreNamedAndNothingIsWritten_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("content"); // empty: the file is missing
    QTest::addColumn<bool>("atOpening");
    // A problem in the student table keeps the window from opening. The class table has no such
    // row, because the window still opens without its classes; another test covers that.
    QTest::newRow("tblStudent missing at opening") << "tblStudent" << QByteArray() << true;
    QTest::newRow("tblStudent broken at opening") << "tblStudent" << QByteArray("<xml><rs:data>") << true;
    QTest::newRow("tblStudent gone at saving") << "tblStudent" << QByteArray() << false;
    QTest::newRow("tblClass missing at saving") << "tblClass" << QByteArray() << false;
    QTest::newRow("tblClass broken at saving") << "tblClass" << QByteArray("<xml>") << false;
}

void TestFrmStudent::tableProblemsAreNamedAndNothingIsWritten()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, content);
    QFETCH(bool, atOpening);
    const QString path = file(table.toLatin1().constData());
    // Removes the file and, if there is content, puts the broken text in its place. A failed
    // QVERIFY inside returns from the lambda and not from the test.
    const auto spoil = [&] {
        QFile::remove(path);
        if (!content.isEmpty())
            QVERIFY(testsupport::writeAll(path, content));
    };
    if (atOpening) {
        spoil();
        openMainWindow();
        m_main->findChild<QAction*>(QStringLiteral("mnu_AddFolder"))->trigger();
        QCOMPARE(m_main->mdiArea()->subWindowList().size(), 0);
        QCOMPARE(m_messages->count(), 1);
        // The message has to name the file in the form the system shows paths, so the separators
        // are converted before comparing.
        QVERIFY2(lastMessage().contains(QDir::toNativeSeparators(path)), qPrintable(lastMessage()));
        return;
    }
    QVERIFY(openStudent());
    clickBar("IsBAddNew");
    enter(Entry());
    // Done after the window has read its tables and the student is typed, so it is the save that
    // meets the problem.
    spoil();
    // Read after the file was spoiled. For the row where tblStudent is gone, the later comparison
    // shows that the save did not put a new table there.
    const QByteArray studentsBefore = testsupport::readAll(file("tblStudent"));
    m_messages->clear();
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(lastMessage().contains(QDir::toNativeSeparators(path)), qPrintable(lastMessage()));
    QCOMPARE(testsupport::readAll(file("tblStudent")), studentsBefore);
    // The window's copy keeps its three rows, without the student that could not be saved.
    QCOMPARE(m_form->recordset()->recordCount(), 3);
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("新同学"));
    QCOMPARE(classBox()->currentText(), QStringLiteral("一班"));
}

void TestFrmStudent::saveReadsTheTableOnceUnderItsLock_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("add") << "add"
                         << QStringList{"1|2024001|张三|18|1", "2|2024002|李四|17|2", "3|2024003|王五|18|1",
                                        "4|2024100|新同学|16|1"};
    QTest::newRow("edit") << "edit"
                          << QStringList{"1|2024001|张三|18|1", "2|2024002|李四|19|2", "3|2024003|王五|18|1"};
    QTest::newRow("delete") << "delete" << QStringList{"1|2024001|张三|18|1", "3|2024003|王五|18|1"};
}

void TestFrmStudent::saveReadsTheTableOnceUnderItsLock()
{
    // The save's own read of the table (under its lock, with the changes applied onto it) is
    // the only one: no look at the table beforehand to see that it is still there.
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    QVERIFY(openStudent());
    // Counting starts after the window is open, so the reads done at opening stay out of the
    // numbers below.
    const testsupport::CountedTables counted;
    if (change == QLatin1String("add")) {
        clickBar("IsBAddNew");
        enter(Entry());
        clickBar("IsBSave");
    } else if (change == QLatin1String("edit")) {
        clickGridRow(1);
        clickBar("IsBEdit");
        type(field("UsrText2"), QStringLiteral("19"));
        clickBar("IsBSave");
    } else {
        clickGridRow(1);
        m_messages->answer(app::MsgYes);
        clickBar("IsBDelData");
    }
    // This check reads the file as well, yet the read count below must still be 0, so it may not
    // go through the counted source.
    QCOMPARE(fileRows(), rows);
    // One save per change. A delete has to go through the same single step as an add or an edit.
    QCOMPARE(counted->saves("tblStudent"), 1);
    QCOMPARE(counted->reads("tblStudent"), 0);
}

void TestFrmStudent::refusedWriteLeavesNoHalfAddedRow()
{
    QVERIFY(openStudent());
    const QString path = file("tblStudent");
    const QByteArray before = testsupport::readAll(path);
    // A folder where the table was: the write cannot put its new file in place.
    QVERIFY(QFile::rename(path, path + ".kept"));
    QVERIFY(QDir().mkdir(path));

    clickBar("IsBAddNew");
    enter(Entry());
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(lastMessage().contains(QDir::toNativeSeparators(path)), qPrintable(lastMessage()));
    QCOMPARE(m_form->recordset()->recordCount(), 3);
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));

    // An edit and a delete refused by the disk leave the window's copy as the file is.
    clickBar("IsBCancel");
    clickGridRow(0);
    clickBar("IsBEdit");
    type(field("UsrText5"), QStringLiteral("张三丰"));
    clickBar("IsBSave");
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Editing));
    clickBar("IsBCancel");
    // Read from the grid's model: the refused name 张三丰 must not stay in the window's copy, or the
    // grid would show something the file does not hold.
    QCOMPARE(grid()->model()->cellText(0, 2), QStringLiteral("张三"));
    clickGridRow(1);
    m_messages->answer(app::MsgYes);
    clickBar("IsBDelData");
    // The delete was confirmed but could not be written, so all three rows have to be back in the
    // grid.
    QCOMPARE(grid()->model()->rowCount(), 3);

    // The disk takes writes again: the retried add is the only change.
    QVERIFY(QDir().rmdir(path));
    QVERIFY(QFile::rename(path + ".kept", path));
    QCOMPARE(testsupport::readAll(path), before);
    clickBar("IsBAddNew");
    enter(Entry());
    m_messages->clear();
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    // The new student gets id 4, so the attempts refused before did not use up an id or leave a
    // row that is written now.
    QCOMPARE(fileRows(), (QStringList{"1|2024001|张三|18|1", "2|2024002|李四|17|2", "3|2024003|王五|18|1",
                                      "4|2024100|新同学|16|1"}));
}

void TestFrmStudent::typedInputIsKeptAcrossAVisitToTheClassList()
{
    app::setCurrentUserLevel(QStringLiteral("2"));
    QVERIFY(openStudent());
    QMdiSubWindow* studentWindow = m_main->mdiArea()->activeSubWindow();
    clickBar("IsBAddNew");
    Entry entry;
    // No class has this name; it is just the start of 四班. The box must keep it as typed when the
    // list is filled again, without picking a listed name.
    entry.className = QStringLiteral("四");
    enter(entry);

    // 新增班级 opens the class list; a class is added there. Back in student entry (a click
    // on its window): the typed student is still there and the new class can be chosen.
    QMdiSubWindow* classWindow = addClassInTheClassList(QStringLiteral("四班"));
    QVERIFY(classWindow && classWindow != studentWindow);
    // The click lands in the student window and activates it as a user would, and that activation
    // refills the class list.
    QTest::mouseClick(m_form->findChild<QGroupBox*>(QStringLiteral("frabaseInfo")), Qt::LeftButton);
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow(), studentWindow);
    QCOMPARE(field("UsrText1")->Text(), entry.number);
    QCOMPARE(field("UsrText5")->Text(), entry.name);
    QCOMPARE(field("UsrText4")->Text(), entry.native);
    QCOMPARE(classBox()->currentText(), QStringLiteral("四"));
    // Three seeded classes and the one just added.
    QCOMPARE(classBox()->count(), 4);
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    classBox()->setCurrentIndex(classBox()->findText(QStringLiteral("四班")));
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows().last(), QStringLiteral("4|2024100|新同学|16|4"));

    // In idle mode, coming back shows the current student again.
    type(field("UsrText5"), QStringLiteral("改了没存"));
    QTest::mouseClick(m_form->findChild<QPushButton*>(QStringLiteral("isButton3")), Qt::LeftButton);
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), classWindow);
    QTest::mouseClick(m_form->findChild<QGroupBox*>(QStringLiteral("frabaseInfo")), Qt::LeftButton);
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow(), studentWindow);
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("新同学"));
    QCOMPARE(classBox()->currentText(), QStringLiteral("四班"));
}

void TestFrmStudent::classListProblemIsToldOnceAndAMessageBoxIsNoActivation()
{
    // Broken before opening. Unlike a broken student table this does not stop the window: it opens
    // with an empty class list and one message.
    QVERIFY(testsupport::writeAll(file("tblClass"), "<xml>"));
    QVERIFY(openStudent());
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(lastMessage().contains(QDir::toNativeSeparators(file("tblClass"))));
    QCOMPARE(classBox()->count(), 0);
    QMdiSubWindow* studentWindow = m_main->mdiArea()->activeSubWindow();

    // Another child window and back: the same problem is not told again.
    QTest::keyClick(m_main.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(m_main->mdiArea()->activeSubWindow() != studentWindow);
    m_main->mdiArea()->setActiveSubWindow(studentWindow);
    QCOMPARE(m_messages->count(), 1);

    // Mended meanwhile: the next activation fills the list.
    writeClasses({"1|一班", "2|二班"});
    QTest::keyClick(m_main.get(), Qt::Key_H, Qt::ControlModifier);
    m_main->mdiArea()->setActiveSubWindow(studentWindow);
    QCOMPARE(classBox()->count(), 2);
    // Reading the mended table brings no further message, so the count stays at the one from
    // opening.
    QCOMPARE(m_messages->count(), 1);

    // A real message box takes the activation from the main window for a while; closing it
    // is no activation, so what the fields show stays.
    m_messages.reset();
    app::setCurrentUserLevel(QStringLiteral("2"));
    type(field("UsrText5"), QStringLiteral("未保存"));
    bool boxSeen = false;
    // Has to be set up before the click, because clickBar does not return while the box is open.
    // The timer fires inside the box's own event loop and closes it with Escape.
    QTimer::singleShot(0, this, [&boxSeen] {
        QTRY_VERIFY(QApplication::activeModalWidget());
        boxSeen = true;
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    clickBar("IsBDelData"); // refused to level 2 with a box
    // Without this the test could pass with no box shown, and so without the activation ever
    // leaving the main window.
    QVERIFY(boxSeen);
    m_main->activateWindow();
    QTRY_VERIFY(m_main->isActiveWindow());
    QCOMPARE(m_main->mdiArea()->activeSubWindow(), studentWindow);
    // A reload would have put the stored name back, so the unsaved text shows that none took
    // place.
    QCOMPARE(field("UsrText5")->Text(), QStringLiteral("未保存"));
}

void TestFrmStudent::levelTwoAddsAClassAndAStudentThenFindsAndPrintsIt()
{
    app::setCurrentUserLevel(QStringLiteral("2"));
    QVERIFY(openStudent());
    QMdiSubWindow* studentWindow = m_main->mdiArea()->activeSubWindow();
    clickBar("IsBAddNew");
    Entry entry;
    // The class is left open on purpose. It does not exist yet and is chosen from the list after
    // it has been added.
    entry.className.clear();
    enter(entry);
    QVERIFY(addClassInTheClassList(QStringLiteral("五班")));
    QTest::mouseClick(m_form->findChild<QGroupBox*>(QStringLiteral("fracomInfo")), Qt::LeftButton);
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow(), studentWindow);
    QCOMPARE(field("UsrText5")->Text(), entry.name);
    classBox()->lineEdit()->setFocus();
    QTest::keyClick(classBox()->lineEdit(), Qt::Key_Down, Qt::AltModifier); // the list pops up
    QTRY_VERIFY(classBox()->view()->isVisible());
    // The new class is the last entry, so End reaches it without counting, and Return takes it.
    QTest::keyClick(classBox()->view(), Qt::Key_End);
    QTest::keyClick(classBox()->view(), Qt::Key_Return);
    QCOMPARE(classBox()->currentText(), QStringLiteral("五班"));
    clickBar("IsBSave");
    QCOMPARE(m_messages->count(), 0);

    // Found by number, name and age in student search.
    QTest::keyClick(m_main.get(), Qt::Key_H, Qt::ControlModifier);
    QWidget* search = m_main->mdiArea()->activeSubWindow()->widget();
    QCOMPARE(search->objectName(), QStringLiteral("frmFind"));
    auto* searchText = search->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    // Pairs the number of the option button with the text to search for: 0 for the student number,
    // 1 for the name, 2 for the age. The values occur in no seeded row, so each search must find
    // exactly one student.
    const QList<QPair<int, QString>> searches = {{0, entry.number}, {1, entry.name}, {2, entry.age}};
    for (const auto& [option, text] : searches) {
        QTest::mouseClick(search->findChild<QRadioButton*>(QStringLiteral("OptOp(%1)").arg(option)),
                          Qt::LeftButton);
        searchText->setText(text);
        QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("cmdFind")), Qt::LeftButton);
        const app::RecordsetModel* found = search->findChild<app::DataGrid*>(QStringLiteral("dg"))->model();
        QCOMPARE(found->rowCount(), 1);
        QCOMPARE(found->cellText(0, 1), entry.number);
        // Column 10 is ClassID. The added class got id 4, after the seeded 1 to 3.
        QCOMPARE(found->cellText(0, 10), QStringLiteral("4"));
    }

    // Printed from student entry: every student, the new one last with its class id.
    m_main->mdiArea()->setActiveSubWindow(studentWindow);
    const QString written = printList();
    const testsupport::Sheet sheet = testsupport::readSheet(written);
    // One heading row, three seeded students and the new one, which puts the new student in row 4.
    QCOMPARE(sheet.size(), 5);
    QCOMPARE(sheet[4][1], testsupport::Cell::of(entry.number));
    QCOMPARE(sheet[4][2], testsupport::Cell::of(entry.name));
    QCOMPARE(sheet[4][10], testsupport::Cell::of("4"));
}

// Creates the QApplication that the widgets need and runs the slots. The include below is required
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFrmStudent)
#include "tst_frmstudent.moc"
