// One school day through the real windows, from the login window on, over a fresh program
// folder holding a copy of the shipped tables: the super administrator logs in, adds a class
// and two subjects, two students in the class, two scores each, corrects one in the grid,
// queries the subject highest first and prints it, and makes an ordinary user and an
// administrator; Re-login as each of them meets every level gate. The windows are made as
// the program makes them (the login window, then the main window with every child window
// registered), commands go through the menus' access keys or their actions, and after every
// step the table files are read with the table tool, as an administrator would read them.

#include <QtTest>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTableView>

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/modIni.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "support/TableTool.h"
#include "support/WindowInput.h"
#include "support/WorkbookRecorder.h"
#include "windows/ChildWindows.h"
#include "windows/frmLogin.h"
#include "windows/mdiFrm.h"

#include <memory>

using testsupport::Cell;
using testsupport::chooseByKeyboard;
using testsupport::clickBar;
using testsupport::clickButton;
using testsupport::MessageRecorder;
using testsupport::ProcessRecorder;
using testsupport::ProgramFolder;
using testsupport::typeInto;
using testsupport::typeIntoField;

namespace {

// Both texts are compared in full with what the message recorder caught. AccessDenied is expected
// when a command is refused before its window opens, NoDeleteRight when the window is open but its
// delete button is refused.
const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
const QString NoDeleteRight = QStringLiteral("你没有权限删除");
const QString ClassName = QStringLiteral("高一(1)班");

// The tables tableFiles() reads for its before and after comparison. Their order here does not
// matter, since the contents go into a hash keyed by table name.
const QStringList Tables = {QStringLiteral("tblClass"), QStringLiteral("tblSubject"),
                            QStringLiteral("tblStudent"), QStringLiteral("tblExam"),
                            QStringLiteral("tblUser")};

// What is typed for one student, all as text because it goes in through key presses. `female`
// picks the entry of the sex drop-down: 0 gives 男 in the table, 1 gives 女.
struct Student {
    QString number, name, age, phone, nation, address, native;
    bool female;
};

// The order matters: the rows get ids 1 and 2 in tblStudent, and recordScores() picks the same
// students by drop-down index 0 and 1.
const Student Students[] = {
    {"2024001", "张三", "16", "13800000001", "汉", "北京市海淀区", "北京", false},
    {"2024002", "李四", "15", "13800000002", "回", "上海市浦东新区", "上海", true},
};

} // namespace

// One slot runs the whole day because its steps build on each other: the students need the class,
// the scores need the students and subjects, and the re-logins need the accounts. QtTest calls
// init() and cleanup() around each test function, so separate slots would start again from a fresh
// folder. The steps share the folder, the recorders and m_main, which logIn() sets and reLogin()
// replaces.
class TestSchoolDay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneSchoolDay();

private:
    // Steps of the day, in order; each checks the tables it changed.
    void logIn(const QString& name, const QString& password);
    void addClassAndSubjects();
    void addStudents();
    void recordScores();
    void correctScoreInTheGrid();
    void queryAndPrint();
    void addAccounts();
    void reLogin(const QString& name, const QString& password, const QString& level);
    void ordinaryUserMeetsTheGates();
    void administratorMayNotDelete();

    // Commands and windows
    void commandByAccessKeys(Qt::Key menuKey, Qt::Key itemKey);
    void command(const char* name) { testsupport::runCommand(*m_main, name); }
    QWidget* openedWindow(const char* name) const { return testsupport::openedWindow(*m_main, name); }
    QWidget* activeWindow() const;
    void addListName(const char* listCommand, const QString& name);

    // What the table tool reads in the folder.
    void checkTable(const QString& table, const QStringList& columns, const QStringList& expected);
    QHash<QString, QByteArray> tableFiles() const;

    // Made in init() and taken down in cleanup() in a fixed order, rather than left to the
    // destructor of the test object.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<ProcessRecorder> m_process;
    std::unique_ptr<testsupport::WorkbookRecorder> m_workbooks;
    // A QPointer because the window is set to delete itself on close: the pointer then turns null
    // instead of dangling, and deleting it again in cleanup() does nothing.
    QPointer<app::mdiFrm> m_main;
};

// The login state goes back to its start first, since it belongs to the process and not to the
// folder. The tables are copied before any window can read them.
void TestSchoolDay::init()
{
    testsupport::resetLoginState();
    m_folder = std::make_unique<ProgramFolder>();
    m_folder->copyShippedTables();
    m_messages = std::make_unique<MessageRecorder>();
    m_process = std::make_unique<ProcessRecorder>();
    m_workbooks = std::make_unique<testsupport::WorkbookRecorder>();
}

// The reverse of init(): the main window goes first, while the recorders and the folder its child
// windows work with still exist. This also runs after a failed step, when m_main may be null.
void TestSchoolDay::cleanup()
{
    delete m_main.data();
    m_workbooks.reset();
    m_process.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestSchoolDay::oneSchoolDay()
{
    // `auto` with braces makes an initializer list of member function pointers, called below in
    // this order. A new step belongs after the steps whose rows it uses.
    const auto steps = {&TestSchoolDay::addClassAndSubjects, &TestSchoolDay::addStudents,
                        &TestSchoolDay::recordScores,        &TestSchoolDay::correctScoreInTheGrid,
                        &TestSchoolDay::queryAndPrint,       &TestSchoolDay::addAccounts};
    logIn(QStringLiteral("admin"), QStringLiteral("admin"));
    QCOMPARE(app::CurrentUserLevel(), QStringLiteral("1"));
    for (const auto step : steps) {
        // A failed QVERIFY or QCOMPARE returns only from the step it stands in, so the loop has to
        // ask before it goes on. Without this the next step would run on tables and windows that
        // are not as it expects.
        if (QTest::currentTestFailed())
            return;
        (this->*step)();
    }
    if (QTest::currentTestFailed())
        return;
    // Nothing in the super administrator's part of the day may have raised a message, the export
    // in queryAndPrint() included.
    QCOMPARE(m_messages->count(), 0);

    // Name and password must match the accounts made in addAccounts(). Level 3 is the ordinary
    // user, level 2 below the administrator.
    reLogin(QStringLiteral("xiaoming"), QStringLiteral("Xm-2024"), QStringLiteral("3"));
    ordinaryUserMeetsTheGates();
    if (QTest::currentTestFailed())
        return;
    reLogin(QStringLiteral("laoshi"), QStringLiteral("Ls-2024"), QStringLiteral("2"));
    administratorMayNotDelete();
}

// The run starts as the program starts: the login window, which hands over to a main window
// with every child window registered.
void TestSchoolDay::logIn(const QString& name, const QString& password)
{
    // The window deletes itself once closed, so the test holds it through a QPointer and reads
    // that pointer turning null as the sign that the login is over.
    auto* login = new app::frmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<app::frmLogin> watched(login);
    // The main window is made inside the signal, that is, while the Return key below is being
    // handled. `this` as context ends the connection with the test object.
    connect(login, &app::frmLogin::loginSucceeded, this, [this] {
        m_main = new app::mdiFrm(app::childWindows());
        m_main->setAttribute(Qt::WA_DeleteOnClose);
        m_main->show();
    });
    login->show();
    login->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(login));

    auto* user = login->findChild<app::UsrText*>(QStringLiteral("TxtUser"));
    auto* box = login->findChild<QLineEdit*>(QStringLiteral("txtPws"));
    QVERIFY(user && box);
    // The remembered name is offered; another is typed over it.
    if (user->Text() != name) {
        typeInto(user->textBox(), name);
        QTest::keyClick(user->textBox(), Qt::Key_Return); // on to the password box
    }
    // Checked whether or not a name was typed. keyClicks() sends to the box it is given whatever
    // has the focus, so without this line a login window that leaves the focus elsewhere would
    // pass unnoticed.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    QTest::keyClicks(box, password);
    QTest::keyClick(box, Qt::Key_Return);

    // Deletion on close waits for the event loop, hence the retrying check. LoginOk() and m_main
    // are read after it, when the hand-over has finished.
    QTRY_VERIFY(!watched);
    QVERIFY(app::LoginOk());
    QVERIFY(m_main);
    m_main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QCOMPARE(m_main->windowTitle(), QStringLiteral("XML数据库-Quillon"));
    // The name is written to the settings at login. This is what the next login window offers, and
    // why the typing above depends on the name already shown.
    QCOMPARE(app::ReadIni(QStringLiteral("UserName")), name);
}

void TestSchoolDay::addClassAndSubjects()
{
    addListName("mnuClass", ClassName);
    // Rows come back as the chosen columns joined by bars, so the new class reads "1|高一(1)班". The
    // whole table is compared: id 1 as the sole row also shows that the copied table started
    // without rows.
    checkTable(QStringLiteral("tblClass"), {"id", "班级名称"}, {"1|" + ClassName});
    addListName("mnuSubject", QStringLiteral("数学"));
    addListName("mnuSubject", QStringLiteral("语文"));
    checkTable(QStringLiteral("tblSubject"), {"id", "科目"}, {"1|数学", "2|语文"});
}

void TestSchoolDay::addStudents()
{
    commandByAccessKeys(Qt::Key_A, Qt::Key_M); // 基本信息(&A) → 学生信息录入(&M)...
    QWidget* entry = openedWindow("frmStudent");
    QVERIFY(entry);
    auto* classBox = entry->findChild<QComboBox*>(QStringLiteral("ComClass"));
    auto* sex = entry->findChild<QComboBox*>(QStringLiteral("usrCombo4"));
    QVERIFY(classBox && sex);
    // The drop-down is filled from the table, so one entry means the entry window has read the
    // class saved in the step before.
    QCOMPARE(classBox->count(), 1); // the class added a moment ago

    for (const Student& student : Students) {
        // A new record is begun before the fields are filled and saved after them, once per
        // student, in the same window.
        clickBar(entry, "IsBAddNew");
        typeIntoField(entry, "UsrText1", student.number);
        typeIntoField(entry, "UsrText5", student.name);
        typeIntoField(entry, "UsrText2", student.age);
        typeIntoField(entry, "UsrText7", student.nation);
        typeIntoField(entry, "UsrText3", student.phone);
        typeIntoField(entry, "UsrText10", student.address);
        typeIntoField(entry, "UsrText4", student.native);
        // The entry is chosen by index, not by its text. The expected rows below tie index 0 to 男
        // and index 1 to 女.
        chooseByKeyboard(sex, student.female ? 1 : 0);
        chooseByKeyboard(classBox, 0); // the class chosen from the drop-down's list
        QCOMPARE(classBox->currentText(), ClassName);
        clickBar(entry, "IsBSave");
        QCOMPARE(m_messages->count(), 0);
    }
    // The class was chosen by name but is stored as its id: 高一(1)班 becomes 1 in ClassID. The
    // address and native place are typed too, yet are not among the columns compared here.
    checkTable(QStringLiteral("tblStudent"),
               {"id", "学号", "名字", "性别", "年龄", "联系电话", "民族", "ClassID"},
               {"1|2024001|张三|男|16|13800000001|汉|1", "2|2024002|李四|女|15|13800000002|回|1"});
    auto* grid = entry->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QCOMPARE(grid->model()->rowCount(), 2);
}

void TestSchoolDay::recordScores()
{
    command("mnuMark");
    QWidget* entry = openedWindow("frmExam");
    QVERIFY(entry);
    // Despite its object name, this drop-down lists the students: the count of 2 below matches the
    // two students, while there is a single class.
    auto* person = entry->findChild<QComboBox*>(QStringLiteral("comClass"));
    auto* subject = entry->findChild<QComboBox*>(QStringLiteral("comSubject"));
    auto* score = entry->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    QVERIFY(person && subject && score);
    QCOMPARE(person->count(), 2);
    QCOMPARE(subject->count(), 2);
    // 张三 and 李四 in 数学, then in 语文.
    const struct {
        // Both numbers are drop-down indexes. {1, 1, "81.5"} is 李四 in 语文, and its fraction has to
        // survive the way into the file.
        int student, subject;
        const char* score;
    } scores[] = {{0, 0, "88"}, {1, 0, "92"}, {0, 1, "75"}, {1, 1, "81.5"}};
    for (const auto& entered : scores) {
        chooseByKeyboard(person, entered.student);
        chooseByKeyboard(subject, entered.subject);
        // The box is emptied first, so the digits typed stand alone whatever the previous entry
        // left there; otherwise "92" could end up behind "88".
        score->textBox()->setFocus();
        score->textBox()->clear();
        QTest::keyClicks(score->textBox(), QString::fromLatin1(entered.score));
        clickButton(entry, "isButton1");
        QCOMPARE(m_messages->count(), 0);
    }
    // A score row holds the names of subject and student as text, with the student number beside
    // them, not the ids of their rows. Ids follow the order of entry, 1 to 4.
    checkTable(QStringLiteral("tblExam"), {"id", "科目", "学生", "分数", "学号"},
               {"1|数学|张三|88|2024001", "2|数学|李四|92|2024002", "3|语文|张三|75|2024001",
                "4|语文|李四|81.5|2024002"});
}

void TestSchoolDay::correctScoreInTheGrid()
{
    // The score window is still the active one from recordScores(). A step put between the two
    // that opens another window would fail here.
    QWidget* entry = activeWindow();
    QVERIFY(entry && entry->objectName() == QLatin1String("frmExam"));
    auto* grid = entry->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(grid);
    QTableView* view = grid->view();
    // 张三's 数学 score, the first row, typed over.
    const QModelIndex cell = grid->model()->index(0, 3);
    // Mouse events go to the viewport, since the cells are drawn there. The click makes the cell
    // current, which F2 then opens for editing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
    QCOMPARE(view->currentIndex(), cell);
    QTest::keyClick(view, Qt::Key_F2);
    // While a cell is being edited, indexWidget() returns its editor; null here means that F2
    // opened none.
    QWidget* editor = view->indexWidget(cell);
    QVERIFY(editor);
    // Selects the old 88 so that the 95 replaces it rather than being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("95"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor may hand its value over through the event loop after Return, so the model is
    // polled. The table file is read only once the model shows the new score.
    QTRY_COMPARE(grid->model()->cellText(0, 3), QStringLiteral("95"));
    QCOMPARE(m_messages->count(), 0);
    checkTable(QStringLiteral("tblExam"), {"id", "科目", "学生", "分数", "学号"},
               {"1|数学|张三|95|2024001", "2|数学|李四|92|2024002", "3|语文|张三|75|2024001",
                "4|语文|李四|81.5|2024002"});
}

void TestSchoolDay::queryAndPrint()
{
    // Taken before the window opens, so the comparison at the end covers opening, querying and
    // printing together.
    const QHash<QString, QByteArray> before = tableFiles();
    command("mnuFindClass");
    QWidget* query = openedWindow("frmViewExam");
    QVERIFY(query);
    auto* subjects = query->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    auto* grid = query->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QVERIFY(subjects && grid);
    QCOMPARE(subjects->count(), 2);
    QListWidgetItem* math = subjects->item(0);
    QCOMPARE(math->text(), QStringLiteral("数学"));
    QTest::mouseClick(subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      subjects->visualItemRect(math).center());
    // Highest first: the corrected score is now ahead.
    QCOMPARE(grid->model()->rowCount(), 2);
    // Column 2 is the student. With 88 as first entered, 李四's 92 would lead; with the corrected 95
    // 张三 does.
    QCOMPARE(grid->model()->cellText(0, 2), QStringLiteral("张三"));
    QCOMPARE(grid->model()->cellText(1, 2), QStringLiteral("李四"));

    clickButton(query, "isButton2");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(m_workbooks->opened().size(), 1);
    QString error;
    const testsupport::Sheet sheet = m_workbooks->lastSheet(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Ids and scores are expected as numbers, student numbers as text: 2024001 must not turn into
    // a numeric cell.
    const testsupport::Sheet expected = {
        {Cell::of("id"), Cell::of("科目"), Cell::of("学生"), Cell::of("分数"), Cell::of("学号")},
        {Cell::of(1), Cell::of("数学"), Cell::of("张三"), Cell::of(95), Cell::of("2024001")},
        {Cell::of(2), Cell::of("数学"), Cell::of("李四"), Cell::of(92), Cell::of("2024002")},
    };
    // Compared first, so that the loop below cannot index past the end of a shorter sheet.
    QCOMPARE(sheet.size(), expected.size());
    for (int row = 0; row < expected.size(); ++row)
        QCOMPARE(sheet[row], expected[row]);
    // A query reads and prints; it writes no table.
    QCOMPARE(tableFiles(), before);
}

void TestSchoolDay::addAccounts()
{
    commandByAccessKeys(Qt::Key_F, Qt::Key_U); // 系统设置(&F) → 用户管理(&U)
    QWidget* users = openedWindow("frmUser");
    QVERIFY(users);
    auto* level = users->findChild<QComboBox*>(QStringLiteral("ComUserLevel"));
    QVERIFY(level);
    const struct {
        const char* name;
        const char* password;
        const char* level; // typed; empty: the drop-down's own 普通用户
    } accounts[] = {{"xiaoming", "Xm-2024", ""}, {"laoshi", "Ls-2024", "管理员"}};
    for (const auto& account : accounts) {
        typeIntoField(users, "UsrUserName", QString::fromUtf8(account.name));
        // Both password boxes get the same text. The parentheses are part of the object names,
        // "(0)" and "(1)".
        typeInto(users->findChild<QLineEdit*>(QStringLiteral("txtPws1(0)")),
                 QString::fromUtf8(account.password));
        typeInto(users->findChild<QLineEdit*>(QStringLiteral("txtPws1(1)")),
                 QString::fromUtf8(account.password));
        if (*account.level) {
            // The level box already shows a text, so it is selected for the typed level to take
            // its place. For xiaoming this is skipped and the shown 普通用户 stands.
            level->lineEdit()->selectAll();
            typeInto(level->lineEdit(), QString::fromUtf8(account.level));
        }
        QCOMPARE(level->currentText(), QString::fromUtf8(*account.level ? account.level : "普通用户"));
        clickButton(users, "IsBAddUser");
        QCOMPARE(m_messages->count(), 0);
    }
    // The level names are stored as numbers: 普通用户 gives 3 and 管理员 gives 2, each in both UserID and
    // UserLevel. The admin row comes from the shipped table.
    checkTable(QStringLiteral("tblUser"), {"id", "UserName", "UserID", "UserLevel"},
               {"1|admin|1|1", "2|xiaoming|3|3", "3|laoshi|2|2"});
    // The passwords are stored hashed, never as typed.
    const testsupport::ToolRun dump = testsupport::runTableTool({"dump", m_folder->file("tblUser.xml")});
    QCOMPARE(dump.exitCode, 0);
    QVERIFY(!dump.output.contains("Xm-2024") && !dump.output.contains("Ls-2024"));
    // The mark opens each stored Argon2id hash, so three of them are one for each row: admin,
    // xiaoming and laoshi.
    QCOMPARE(dump.output.count("$argon2id$"), 3);
}

// Re-login ends this run after starting a new one; the new run is made here as the program
// would make it: nothing of the old run's windows or login state is left.
void TestSchoolDay::reLogin(const QString& name, const QString& password, const QString& level)
{
    // Counted against the values before the command, because the process recorder lives through
    // both re-logins: the first goes from 0 to 1, the second from 1 to 2.
    const int runsBefore = m_process->newRunsStarted();
    const int exitsBefore = m_process->exitCalls();
    commandByAccessKeys(Qt::Key_F, Qt::Key_R); // 系统设置(&F) → 重新登陆(&R)
    QCOMPARE(m_process->newRunsStarted(), runsBefore + 1);
    QCOMPARE(m_process->exitCalls(), exitsBefore + 1);

    delete m_main.data(); // the old run ends at once, without the child windows' closing steps
    testsupport::resetLoginState();
    // Cleared before the login, so the zero checked at the end speaks for the new run alone.
    m_messages->clear();
    logIn(name, password);
    QCOMPARE(app::CurrentUserLevel(), level);
    QCOMPARE(m_messages->count(), 0);
}

void TestSchoolDay::ordinaryUserMeetsTheGates()
{
    const QHash<QString, QByteArray> before = tableFiles();
    // 用户管理 through its access keys; student entry and the two lists through their commands.
    commandByAccessKeys(Qt::Key_F, Qt::Key_U);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AccessDenied);
    QCOMPARE(m_messages->style(0), int(app::MsgInformation));
    for (const char* refused : {"mnu_AddFolder", "mnuClass", "mnuSubject"}) {
        // Cleared for each command, so the count of 1 and prompt 0 belong to this command and not
        // to the one before.
        m_messages->clear();
        command(refused);
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(m_messages->prompt(0) == AccessDenied, refused);
        QVERIFY2(m_main->mdiArea()->subWindowList().isEmpty(), refused);
    }
    // Search (also by Ctrl+H), score entry and score query open.
    m_messages->clear();
    QTest::keyClick(m_main, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(openedWindow("frmFind"));
    command("mnuMark");
    QVERIFY(openedWindow("frmExam"));
    command("mnuFindClass");
    QVERIFY(openedWindow("frmViewExam"));
    QCOMPARE(m_main->mdiArea()->subWindowList().size(), 3);
    QCOMPARE(m_messages->count(), 0);
    // The search shows the students the day added.
    auto* found = openedWindow("frmFind")->findChild<app::DataGrid*>(QStringLiteral("dg"));
    QCOMPARE(found->model()->rowCount(), 2);
    // Compared byte for byte: neither the refused commands nor the windows that opened may have
    // rewritten a table.
    QCOMPARE(tableFiles(), before);
}

void TestSchoolDay::administratorMayNotDelete()
{
    const QHash<QString, QByteArray> before = tableFiles();
    // The account window stays closed to level 2 as it does to level 3; the class list below is
    // where the two levels differ.
    commandByAccessKeys(Qt::Key_F, Qt::Key_U);
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AccessDenied);

    m_messages->clear();
    command("mnuClass");
    QWidget* classes = openedWindow("frmClass");
    QVERIFY(classes);
    QCOMPARE(m_messages->count(), 0);
    auto* list = classes->findChild<QListWidget*>(QStringLiteral("lvw"));
    QVERIFY(list && list->count() == 1);
    // The row is clicked first so that the delete button has a class to act on, and the message is
    // about the right to delete.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(0)).center());
    clickBar(classes, "IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), NoDeleteRight);
    QCOMPARE(tableFiles(), before);
    checkTable(QStringLiteral("tblClass"), {"id", "班级名称"}, {"1|" + ClassName});
}

// Alt with the menu's key opens the drop-down menu, then the item's key goes to that menu itself.
// It returns once no popup is open, so the next key press does not land in a closing menu.
void TestSchoolDay::commandByAccessKeys(Qt::Key menuKey, Qt::Key itemKey)
{
    // The offscreen platform leaves the activation with a drop-down's closed list.
    m_main->activateWindow();
    QTRY_VERIFY(m_main->isActiveWindow());
    QTest::keyClick(m_main, menuKey, Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QTest::keyClick(menu, itemKey);
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// The widget inside the active child window, not its frame; null when no child window is active.
QWidget* TestSchoolDay::activeWindow() const
{
    QMdiSubWindow* sub = m_main->mdiArea()->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

// Serves the class list and the subject list alike, as both use the same object names,
// txtClassName and lvw. The window stays open afterwards, and the name must show in its list as
// well as reach the file.
void TestSchoolDay::addListName(const char* listCommand, const QString& name)
{
    command(listCommand);
    QWidget* list = activeWindow();
    QVERIFY(list);
    clickBar(list, "IsBAddNew");
    typeInto(list->findChild<QLineEdit*>(QStringLiteral("txtClassName")), name);
    clickBar(list, "IsBSave");
    QCOMPARE(m_messages->count(), 0);
    auto* items = list->findChild<QListWidget*>(QStringLiteral("lvw"));
    QVERIFY(!items->findItems(name, Qt::MatchExactly).isEmpty());
}

// Compares the whole table in file order, so a missing, extra or moved row fails too. On failure
// the message shows the rows found, joined by " ; ".
void TestSchoolDay::checkTable(const QString& table, const QStringList& columns, const QStringList& expected)
{
    QString error;
    const QStringList rows = testsupport::dumpedRows(m_folder->file(table + ".xml"), columns, &error);
    QVERIFY2(error.isEmpty(), qPrintable(table + ": " + error));
    QVERIFY2(rows == expected, qPrintable(table + ": " + rows.join(QStringLiteral(" ; "))));
}

// The raw bytes of each file in Tables, so even a rewrite with unchanged rows shows if it alters
// the layout.
QHash<QString, QByteArray> TestSchoolDay::tableFiles() const
{
    QHash<QString, QByteArray> files;
    for (const QString& table : Tables)
        files.insert(table, testsupport::readAll(m_folder->file(table + ".xml")));
    return files;
}

QTEST_MAIN(TestSchoolDay)
#include "tst_schoolday.moc"
