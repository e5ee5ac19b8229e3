// User administration driven inside the real main window through its real widgets, over real
// table files: the layout, the checks of 添加 in their order, the tests when a field is left,
// deleting, new passwords typed into the grid, the user table's failures, and the two ways back
// in for an administrator: an account made here, and one that the table tool gives back.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

#include "app/LoginCheck.h"
#include "app/LoginState.h"
#include "app/PasswordHash.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/ChildWindows.h"
#include "windows/frmLogin.h"
#include "windows/frmUser.h"
#include "windows/mdiFrm.h"

#include <memory>
#include <optional>

using testsupport::MessageRecorder;
using testsupport::ProcessRecorder;
using testsupport::ProgramFolder;

namespace {

// These texts are compared whole with the recorded prompts, full-width punctuation included, so a
// wording changed in the program has to be changed here as well.
const QString PasswordsDiffer = QStringLiteral("输入的密码二次不一致,请确认!");
const QString RequiredEmpty = QStringLiteral("必填项,不允许为空!");
const QString NoSuchLevel = QStringLiteral("请选择合法的职位!");
const QString NameTaken = QStringLiteral("库里已经有改用名,请输入新的用户名称!");
const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

// Compared as one string with the text of lblLabel1: the \r\n line ends and the blanks that line
// up the colons count as much as the words.
const QString HelpText = QStringLiteral("简单说明:\r\n"
                                        "  为保证数据的安全性,该系统采用三种用户级别来判定级别.\r\n"
                                        "\r\n"
                                        "  超级管理员 : 添加删除用户,修改删除库中数据,查看数据!\r\n"
                                        "  管理员     : 修改删除数据,查看数据!\r\n"
                                        "  普通用户   : 查看数据!\r\n"
                                        "\r\n"
                                        "(由于系统功能不是很多所以没加入更多的权限设定)\r\n");

// A copy of one row as the file holds it, independent of the window and of the recordset it was
// read from. The id fields and the level are kept apart because addsAccount() checks them against
// each other.
struct StoredAccount {
    qint64 id = 0;
    QString name;
    QString password;
    qint64 userId = 0;
    qint64 level = 0;
};

// Reads the file afresh at each call, so a test sees what was really written and not what the grid
// shows. The rows stay in file order, and callers count on that: the fixture's teacher is
// accounts[1], and an account just added is accounts.back().
std::vector<StoredAccount> storedAccounts(const QString& path)
{
    std::vector<StoredAccount> accounts;
    store::Recordset users(store::readTableFile(path.toStdString()));
    for (users.moveFirst(); !users.atEnd(); users.moveNext()) {
        accounts.push_back({users.field("id").asInteger(),
                            QString::fromStdString(users.field("UserName").asText()),
                            QString::fromStdString(users.field("Password").asText()),
                            users.field("UserID").asInteger(), users.field("UserLevel").asInteger()});
    }
    return accounts;
}

// The comparison is exact, so "Teacher" and "teacher" are two accounts and blanks count. An empty
// optional means that no row has the name, which is how a deletion is checked.
std::optional<StoredAccount> storedAccount(const QString& path, const QString& name)
{
    for (const StoredAccount& account : storedAccounts(path))
        if (account.name == name)
            return account;
    return std::nullopt;
}

// A missing file gives the same empty array as an empty one. userTableProblemsAtOpening()
// therefore checks the file's existence separately before it compares the bytes.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Asks the login check directly, without a login window. Each outcome other than Accepted counts
// as false, so a false result does not say why the login failed.
bool logsIn(const QString& name, const QString& password)
{
    return app::checkLogin(name, password).result == app::LoginOutcome::Result::Accepted;
}

} // namespace

// Each test works on its own program folder and opens its own main window. openUserWindow() opens
// the user window by its menu command and fills the widget pointers; after that the tests act
// through events on these widgets and judge the result by the recorded messages, the grid and the
// bytes of the table file. A slot whose name ends in _data supplies the rows for the test of the
// same name.
class TestFrmUser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function and
    // again around each of its data rows. A row therefore starts with the three fixture accounts
    // whatever the row before it did.
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndGrid();
    void addChecksInOrder_data();
    void addChecksInOrder();
    void addsAccount_data();
    void addsAccount();
    void leavingAFieldTestsIt_data();
    void leavingAFieldTestsIt();
    void cancelAndCloseBoxAreSilent_data();
    void cancelAndCloseBoxAreSilent();
    void enterMovesOnAndPasswordBoxesSelectAll();
    void deleteAccount_data();
    void deleteAccount();
    void deletingTheLoggedInAccountSucceeds();
    void gridRefusesNameAndLevelEdits_data();
    void gridRefusesNameAndLevelEdits();
    void passwordTypedIntoTheGridHoldsAtNextLogin();
    void leavingPasswordCellWithoutTypingChangesNothing_data();
    void leavingPasswordCellWithoutTypingChangesNothing();
    void userTableProblemsAtOpening_data();
    void userTableProblemsAtOpening();
    void userTableGoneBeforeAChange_data();
    void userTableGoneBeforeAChange();
    void onlySuperAdministratorsOpenIt();
    void ordinaryUserMadeHereLogsInWithItsLevel();
    void superAdministratorBackThroughTheTool();

private:
    void writeAccounts();
    void openUserWindow();
    QMdiSubWindow* userSubWindow() const;
    // Needs the folder made by init(); the path changes with each test, so it must not be kept
    // from one to the next.
    QString usersFile() const { return m_folder->file(QStringLiteral("tblUser.xml")); }
    void typeText(QWidget* target, const QString& text);
    void typeLevel(const QString& level);
    void fillForm(const QString& name, const QString& password, const QString& confirmation,
                  const QString& level);
    QPoint cellCentre(int row, int column) const;
    void clickCell(int row, int column);
    // For the cases where the field being left has a test of its own; the other clicks use
    // QTest::mouseClick().
    void clickAsAPersonWould(QWidget* button);
    int rowOf(const QString& name) const;
    bool editorOpen() const;
    void logInThroughTheLoginWindow(const QString& name, const QString& password);

    // The hashes belong to the clear passwords "admin" and "pupil", the same words as the account
    // names, which is what the login checks later use.
    QString m_adminHash;
    QString m_pupilHash;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<ProcessRecorder> m_process;
    std::unique_ptr<app::mdiFrm> m_main;
    // Becomes null by itself when the window is deleted. The plain pointers below do not: they
    // point at children of this form and are good only while it lives, until openUserWindow() sets
    // them again.
    QPointer<app::frmUser> m_form;
    app::UsrText* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmation = nullptr;
    QComboBox* m_level = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    app::DataGrid* m_grid = nullptr;
    // The table view inside m_grid. Keyboard focus rests on it, and mouse events for cells go to
    // its viewport.
    QTableView* m_view = nullptr;
};

void TestFrmUser::initTestCase()
{
    // Hashing is slow on purpose: one hash per fixture account for the whole suite.
    m_adminHash = app::hashPassword(QStringLiteral("admin"));
    m_pupilHash = app::hashPassword(QStringLiteral("pupil"));
    // A failure here makes Qt Test skip all the test functions, so an empty hash cannot get into
    // the fixture tables and fail tests far from the cause.
    QVERIFY(!m_adminHash.isEmpty() && !m_pupilHash.isEmpty());
}

void TestFrmUser::init()
{
    // The login state belongs to the whole process and not to a window, so it is reset both before
    // and after a test.
    testsupport::resetLoginState();
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    m_process = std::make_unique<ProcessRecorder>();
    // Stands in for a login as super administrator: with another level such as "2" the window
    // refuses to open. Tests about other levels overwrite this before they open a window.
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
    // Comes after the folder has been made, since the table is written into it.
    writeAccounts();
}

void TestFrmUser::cleanup()
{
    // The main window goes first, while the recorders and the folder with the table files still
    // exist, so whatever it does on closing still meets them. The folder goes last of the four.
    m_main.reset();
    m_process.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

// An account with a clear password from an older file among the hashed ones.
void TestFrmUser::writeAccounts()
{
    // The order of the rows matters. Levels 1, 2 and 3 stand in rows 0, 1 and 2, which
    // layoutAndGrid() checks as row + 1, and admin, being first, is the account expected to be
    // current after an addition or a deletion.
    testsupport::writeUserTable(
        *m_folder, {
                       {QStringLiteral("admin"), m_adminHash, store::Value::integer(1)},
                       {QStringLiteral("teacher"), QStringLiteral("Lehrer"), store::Value::integer(2)},
                       {QStringLiteral("pupil"), m_pupilHash, store::Value::integer(3)},
                   });
}

// A QVERIFY that fails in here returns from this helper only, not from the test that called it.
// Callers therefore ask QTest::currentTestFailed() right afterwards and return, or they would go
// on with null pointers or those of an earlier window.
void TestFrmUser::openUserWindow()
{
    m_main = testsupport::showMainWindow();
    // Without an active window QApplication::focusWidget() is null, and the focus checks in the
    // tests could not work.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    auto* command = m_main->findChild<QAction*>(QStringLiteral("mnu_UserSetting"));
    QVERIFY(command);
    command->trigger();
    // Null if the command opened no window; the check after it stops the helper before the form is
    // used.
    m_form = m_main->findChild<app::frmUser*>(QStringLiteral("frmUser"));
    QVERIFY(m_form);
    m_name = m_form->findChild<app::UsrText*>(QStringLiteral("UsrUserName"));
    m_password = m_form->findChild<QLineEdit*>(QStringLiteral("txtPws1(0)"));
    m_confirmation = m_form->findChild<QLineEdit*>(QStringLiteral("txtPws1(1)"));
    m_level = m_form->findChild<QComboBox*>(QStringLiteral("ComUserLevel"));
    m_add = m_form->findChild<QPushButton*>(QStringLiteral("IsBAddUser"));
    m_delete = m_form->findChild<QPushButton*>(QStringLiteral("IsBDel"));
    m_cancel = m_form->findChild<QPushButton*>(QStringLiteral("IsBCancel"));
    m_grid = m_form->findChild<app::DataGrid*>(QStringLiteral("dgUser"));
    // One check for all of them, placed before the first use: the next line already goes through
    // m_grid.
    QVERIFY(m_name && m_password && m_confirmation && m_level && m_add && m_delete && m_cancel && m_grid);
    m_view = m_grid->view();
    QTRY_VERIFY(m_form->isVisible());
}

// Finds the frame that the main window's area puts round the form. Hidden ones are passed over, so
// a window that is closed but still listed does not count as open; without a visible one the
// result is null.
QMdiSubWindow* TestFrmUser::userSubWindow() const
{
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == QLatin1String("frmUser") && !sub->isHidden())
            return sub;
    return nullptr;
}

// Typed as a keyboard would, Chinese included, into the widget after giving it the focus.
void TestFrmUser::typeText(QWidget* target, const QString& text)
{
    // Taking the focus also makes the field that had it before a field that was left, so that
    // field's own test may run as a result of this call.
    target->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(QApplication::focusWidget());
    // The event goes to the widget that really holds the focus, which for the name is the box
    // inside the UsrText. One event carries the whole text, because QTest::keyClicks() sends
    // single Latin-1 characters and would lose Chinese ones.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, text, Qt::NoModifier);
}

// Replaces the whole level text: everything is selected first, so typing overwrites it. An empty
// text cannot be typed, so Delete removes the selection instead. The focus stays in the drop-down,
// whose test is therefore still to come when this returns.
void TestFrmUser::typeLevel(const QString& level)
{
    m_level->setFocus(Qt::OtherFocusReason);
    m_level->lineEdit()->selectAll();
    if (level.isEmpty())
        QTest::keyClick(m_level, Qt::Key_Delete);
    else
        typeText(m_level, level);
}

// Sets the texts without moving the focus or sending keys, so no field is left while the form is
// being filled. What a test sees afterwards comes from its own next action.
void TestFrmUser::fillForm(const QString& name, const QString& password, const QString& confirmation,
                           const QString& level)
{
    m_name->setText(name);
    m_password->setText(password);
    m_confirmation->setText(confirmation);
    m_level->setEditText(level);
}

// The point is in viewport coordinates, so it fits only mouse events sent to the view's viewport.
// The row has to exist; -1 from rowOf() names no cell.
QPoint TestFrmUser::cellCentre(int row, int column) const
{
    return m_view->visualRect(m_grid->model()->index(row, column)).center();
}

// The click makes its row the current one, and it is the current row that 删除 acts on.
void TestFrmUser::clickCell(int row, int column)
{
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
}

// Events run between press and release, as they do for a person: what the press does to the
// focus has its effects before the click.
void TestFrmUser::clickAsAPersonWould(QWidget* button)
{
    QTest::mousePress(button, Qt::LeftButton);
    // Handles the events waiting at this moment, among them what a field queued when the press
    // took the focus from it. QTest::mouseClick() would send press and release without such a
    // pause.
    QTest::qWait(0);
    QTest::mouseRelease(button, Qt::LeftButton);
}

// Gives the first row with exactly this name, or -1. Rows are looked up by name when they are
// needed, as adding and deleting change the grid.
int TestFrmUser::rowOf(const QString& name) const
{
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        if (m_grid->model()->cellText(row, 0) == name)
            return row;
    return -1;
}

// A cell's editor is a line edit placed in the viewport. Qt hides a finished editor at once and
// deletes it later, so a hidden one may still be found and must not count as open.
bool TestFrmUser::editorOpen() const
{
    for (const QLineEdit* editor : m_view->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible())
            return true;
    return false;
}

// The window lives only for this call; what remains of the login is read from app::LoginOk() and
// app::CurrentUserLevel(). As in openUserWindow(), a failed check returns from here only, so
// callers test the login state themselves.
void TestFrmUser::logInThroughTheLoginWindow(const QString& name, const QString& password)
{
    app::frmLogin login;
    login.show();
    login.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    auto* user = login.findChild<app::UsrText*>(QStringLiteral("TxtUser"));
    auto* box = login.findChild<QLineEdit*>(QStringLiteral("txtPws"));
    auto* ok = login.findChild<QPushButton*>(QStringLiteral("IsBOK"));
    QVERIFY(user && box && ok);
    user->setText(name);
    box->clear();
    // Sent key by key, which is enough here because the passwords given to this helper are plain
    // ASCII.
    QTest::keyClicks(box, password);
    QTest::mouseClick(ok, Qt::LeftButton);
}

void TestFrmUser::layoutAndGrid()
{
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("系统用户设置")));
    // A fixed dialog border: a close box only, and a size the user cannot change.
    QMdiSubWindow* sub = userSubWindow();
    QVERIFY(sub);
    QVERIFY(!(sub->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal smallest and largest sizes are what keeps the user from resizing it.
    QCOMPARE(sub->minimumSize(), sub->maximumSize());
    QCOMPARE(sub->size(), m_main->mdiArea()->viewport()->size());
    QVERIFY(m_form->findChild<QGroupBox*>(QStringLiteral("Frame1")));

    // The place in this list is the number in the label's object name: entry 0 belongs to lbl(0)
    // and entry 3 to lbl(3).
    const QList<std::pair<QString, QWidget*>> labels = {
        {QStringLiteral("用户名:"), m_name},
        {QStringLiteral("用户密码:"), m_password},
        {QStringLiteral("在输入一次:"), m_confirmation},
        {QStringLiteral("用户级别:"), m_level},
    };
    for (int i = 0; i < labels.size(); ++i) {
        auto* label = m_form->findChild<QLabel*>(QStringLiteral("lbl(%1)").arg(i));
        QVERIFY(label);
        QCOMPARE(label->text(), labels[i].first);
        // The buddy ties a label to its field for keyboard use, so a label with the right text
        // beside the wrong field still fails.
        QCOMPARE(label->buddy(), labels[i].second);
        QVERIFY(!labels[i].second->accessibleName().isEmpty());
    }
    QCOMPARE(m_form->findChild<QLabel*>(QStringLiteral("lbl(4)"))->text(),
             QStringLiteral("您可以直接修改表格中的密码来更改对应用户的密码!"));
    QCOMPARE(m_form->findChild<QLabel*>(QStringLiteral("lblLabel1"))->text(), HelpText);
    // Layout positions are given in twips, 1440 to the inch, and converted here, so no pixel count
    // is tied to one screen resolution.
    QCOMPARE(m_name->geometry(), app::twipsRect(1440, 360, 1695, 300));
    // The frame fills the window at the size the main window gives it (no grey strip beside
    // it), and the grid the frame below the fields, keeping the layout's margins to its edges.
    auto* frame = m_form->findChild<QGroupBox*>(QStringLiteral("Frame1"));
    QCOMPARE(frame->geometry(), m_form->rect());
    const QRect grid = m_grid->geometry();
    // Only the corner is compared, which is why width and height are passed as 0. The grid's size
    // follows from its margins to the right and bottom edges, checked next.
    QCOMPARE(grid.topLeft(), app::twipsRect(240, 2880, 0, 0).topLeft());
    // Uses x + width and not QRect::right(), which is one less: a rectangle at x 10 that is 100
    // wide ends at 110 here, while right() gives 109.
    QCOMPARE(frame->width() - (grid.x() + grid.width()), app::twipsToPixels(360));
    QCOMPARE(frame->height() - (grid.y() + grid.height()), app::twipsToPixels(120));

    QCOMPARE(m_name->Text(), QString());
    QCOMPARE(app::tagOf(m_name), QStringLiteral("1"));
    for (QLineEdit* box : {m_password, m_confirmation}) {
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->text(), QString());
        QCOMPARE(app::tagOf(box), QStringLiteral("1"));
    }
    QCOMPARE(m_level->currentText(), QStringLiteral("普通用户"));
    // 管理员 is not in the list, although the field accepts it when it is typed, as addsAccount()
    // shows with level 2.
    QCOMPARE(m_level->count(), 2);
    QCOMPARE(m_level->itemText(0), QStringLiteral("普通用户"));
    QCOMPARE(m_level->itemText(1), QStringLiteral("超级管理员"));
    QCOMPARE(m_add->text(), QStringLiteral("添加"));
    QCOMPARE(m_delete->text(), QStringLiteral("删除"));
    QCOMPARE(m_cancel->text(), QStringLiteral("取消"));
    QCOMPARE(m_add->font().family(), QStringLiteral("Verdana"));

    // Three fixed columns; the 密码 column shows one mask for every row, never what is stored.
    QCOMPARE(m_grid->caption(), QStringLiteral("系统用户信息设置"));
    app::RecordsetModel* model = m_grid->model();
    QCOMPARE(model->columnCount(), 3);
    const QStringList headings = {QStringLiteral("用户名"), QStringLiteral("密码"),
                                  QStringLiteral("用户级别")};
    for (int column = 0; column < 3; ++column)
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headings[column]);
    QCOMPARE(model->rowCount(), 3);
    const QStringList names = {QStringLiteral("admin"), QStringLiteral("teacher"), QStringLiteral("pupil")};
    // Taken from the first row and then expected in all three. The stored passwords differ in kind
    // and length, two hashes and one clear text, so an equal mask gives away nothing about them.
    const QString mask = model->cellText(0, 1);
    QVERIFY(!mask.isEmpty());
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(model->cellText(row, 0), names[row]);
        QCOMPARE(model->cellText(row, 1), mask);
        QCOMPARE(model->cellText(row, 2), QString::number(row + 1));
        const QString stored = storedAccount(usersFile(), names[row])->password;
        // What is stored must not come out by another road either: these roles feed the cell, its
        // editor, its tool tip and the accessibility interface. The test looks for the stored text
        // anywhere inside the value, not just for equality.
        for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole, Qt::AccessibleTextRole})
            QVERIFY(!model->data(model->index(row, 1), role).toString().contains(stored));
    }

    // The tab order follows the layout.
    m_name->setFocus(Qt::OtherFocusReason);
    const QList<QWidget*> order = {m_password, m_confirmation, m_level, m_add, m_delete, m_cancel, m_view};
    for (QWidget* next : order) {
        // Sent to whichever widget has the focus now, since the name's focus lies in its inner
        // box. The grid ends the list, and there it is the view that receives the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    // Walking past the empty name and the preset level raises no message.
    QCOMPARE(m_messages->count(), 0);
}

// Where a row breaks two rules at once, the expected message shows which check comes first. An
// empty name with "abc" against "abd" reports the passwords, and the taken name "admin" with the
// level "boss" reports the level.
void TestFrmUser::addChecksInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused"); // the object name of the control that gets the focus

    const QString ordinary = QStringLiteral("普通用户");
    QTest::newRow("passwords differ, before the empty name")
        << ""
        << "abc"
        << "abd" << ordinary << PasswordsDiffer << "txtPws1(0)";
    QTest::newRow("confirmation empty") << "neu"
                                        << "abc"
                                        << "" << ordinary << PasswordsDiffer << "txtPws1(0)";
    QTest::newRow("name empty") << ""
                                << "abc"
                                << "abc" << ordinary << RequiredEmpty << "UsrUserName";
    // Two empty passwords are equal and so pass the comparison; the check for required fields has
    // to catch them, and it puts the focus in the first of the two boxes.
    QTest::newRow("both passwords empty") << "neu"
                                          << ""
                                          << "" << ordinary << RequiredEmpty << "txtPws1(0)";
    // Blanks alone count as an empty name.
    QTest::newRow("name of spaces only") << "   "
                                         << "abc"
                                         << "abc" << ordinary << RequiredEmpty << "UsrUserName";
    // The level is compared as typed, without trimming: "管理员 " with its blank is refused although
    // "管理员" is a valid level.
    QTest::newRow("level with a trailing space") << "neu"
                                                 << "abc"
                                                 << "abc"
                                                 << "管理员 " << NoSuchLevel << "ComUserLevel";
    QTest::newRow("level empty") << "neu"
                                 << "abc"
                                 << "abc"
                                 << "" << NoSuchLevel << "ComUserLevel";
    QTest::newRow("level before the taken name") << "admin"
                                                 << "abc"
                                                 << "abc"
                                                 << "boss" << NoSuchLevel << "ComUserLevel";
    // For this check the name is trimmed: "  teacher " becomes "teacher", which the fixture holds.
    // The field itself keeps its blanks, as the last check of the test shows.
    QTest::newRow("name taken once trimmed") << "  teacher "
                                             << "abc"
                                             << "abc" << ordinary << NameTaken << "UsrUserName";
}

void TestFrmUser::addChecksInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, level);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    // The whole file is kept for comparison, which also reveals changes in columns that the grid
    // does not show.
    const QByteArray before = bytesOf(usersFile());

    fillForm(name, password, confirmation, level);
    m_name->setFocus(Qt::OtherFocusReason);
    // The press takes the focus from the name field, so that field's own test can run before the
    // click on 添加. The single message expected below shows that a refusal is not given twice.
    clickAsAPersonWould(m_add);

    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), message);
    QCOMPARE(m_messages->style(0), 64);
    QWidget* expected = m_form->findChild<QWidget*>(focused);
    QVERIFY(expected);
    // A compound control such as UsrText hands the focus on to its inner box, so either the
    // control or its focus proxy is accepted.
    QTRY_VERIFY(QApplication::focusWidget() == expected ||
                QApplication::focusWidget() == expected->focusProxy());
    QCOMPARE(bytesOf(usersFile()), before);
    QCOMPARE(m_grid->model()->rowCount(), 3);
    QCOMPARE(m_name->Text(), name); // nothing is emptied after a refusal
}

// The stored level follows from the text: 超级管理员 gives 1, 管理员 gives 2 and 普通用户 gives 3.
void TestFrmUser::addsAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("level"); // typed; empty: the drop-down keeps its "普通用户"
    QTest::addColumn<int>("storedLevel");
    QTest::addColumn<bool>("byEnter"); // false: 添加 clicked; true: Enter from the level to 添加, then on it

    QTest::newRow("管理员 typed") << "李老师"
                                  << "管理员" << 2 << false;
    QTest::newRow("超级管理员 typed") << "boss"
                                      << "超级管理员" << 1 << false;
    QTest::newRow("the level shown at opening") << "xiaoming"
                                                << "" << 3 << false;
    // Accepted beside the fixture's "teacher", because names are compared with regard to letter
    // case.
    QTest::newRow("name differing only in letter case") << "Teacher"
                                                        << "" << 3 << false;
    // Trimming serves only to look for a taken name; what goes into the file is the text as typed,
    // blanks included.
    QTest::newRow("name kept with its spaces") << " 张三 "
                                               << "" << 3 << false;
    QTest::newRow("Enter on the focused 添加") << "王老师"
                                               << "管理员" << 2 << true;
}

void TestFrmUser::addsAccount()
{
    QFETCH(QString, name);
    QFETCH(QString, level);
    QFETCH(int, storedLevel);
    QFETCH(bool, byEnter);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const QString password = QStringLiteral("Geheim-42");

    typeText(m_name, name);
    typeText(m_password, password);
    typeText(m_confirmation, password);
    if (!level.isEmpty())
        typeLevel(level);
    // Noted before the account is added, to show later that the drop-down still has the same text
    // and did not fall back to its first entry.
    const QString levelText = m_level->currentText();
    if (byEnter) {
        m_level->setFocus();
        // The first Enter only moves on from the level to 添加; it takes a second one on the button
        // to add the account.
        QTest::keyClick(m_level, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), m_add);
        QTest::keyClick(m_add, Qt::Key_Return);
    } else {
        QTest::mouseClick(m_add, Qt::LeftButton);
    }
    QCOMPARE(m_messages->count(), 0);

    const std::vector<StoredAccount> accounts = storedAccounts(usersFile());
    QCOMPARE(accounts.size(), std::size_t(4));
    const StoredAccount& added = accounts.back();
    // Numbering goes on from the last fixture row, accounts[2], so the new id is that row's id
    // plus one.
    QCOMPARE(added.id, accounts[2].id + 1);
    QCOMPARE(added.name, name);
    QCOMPARE(added.level, qint64(storedLevel));
    // A new account gets the same number in UserID as in UserLevel.
    QCOMPARE(added.userId, added.level);
    // The password must not be stored in clear, must be recognised as a hash and must match what
    // was typed. The two logins after that go through the whole check, the second with a password
    // that differs in its last character.
    QVERIFY(added.password != password);
    QVERIFY(app::isHashedPassword(added.password));
    QVERIFY(app::verifyPassword(password, added.password));
    QVERIFY(logsIn(name, password));
    QVERIFY(!logsIn(name, QStringLiteral("Geheim-43")));
    // The clear password of the older account stays as it was.
    QCOMPARE(accounts[1].password, QStringLiteral("Lehrer"));

    // Emptied for the next account; the level stays.
    QCOMPARE(m_name->Text(), QString());
    QCOMPARE(m_password->text(), QString());
    QCOMPARE(m_confirmation->text(), QString());
    // Not even the boxes' undo history keeps the password.
    for (QLineEdit* box : {m_password, m_confirmation}) {
        // A line edit offers no undo while it hides its text, so the box is switched to normal
        // display first; otherwise undo() would do nothing and the check would prove nothing.
        box->setEchoMode(QLineEdit::Normal);
        box->undo();
        QCOMPARE(box->text(), QString());
    }
    QCOMPARE(m_level->currentText(), levelText);
    // The window, fitted again, is still shown; its grid shows the table again, the new account
    // at its end and the first one current.
    QVERIFY(userSubWindow());
    QCOMPARE(m_grid->model()->rowCount(), 4);
    QCOMPARE(m_grid->model()->cellText(3, 0), name);
    // columnText() reads from the current row, so this shows that the first account is current.
    QCOMPARE(m_grid->columnText(0), QStringLiteral("admin"));
}

void TestFrmUser::leavingAFieldTestsIt_data()
{
    QTest::addColumn<bool>("levelField"); // false: the name field
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: none

    // The leading blank is trimmed before the comparison, so " admin" counts as the taken "admin".
    QTest::newRow("taken name") << false << " admin" << NameTaken;
    QTest::newRow("new name") << false << "neu"
                              << "";
    // Leaving the name empty is silent and counts as accepted at this point; only 添加 insists on a
    // name.
    QTest::newRow("empty name") << false << ""
                                << "";
    // The beginning of a valid level is not enough: "管理" is refused although "管理员" is accepted.
    QTest::newRow("no such level") << true << "管理" << NoSuchLevel;
    QTest::newRow("管理员 typed") << true << "管理员"
                                  << "";
}

void TestFrmUser::leavingAFieldTestsIt()
{
    QFETCH(bool, levelField);
    QFETCH(QString, text);
    QFETCH(QString, message);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    // The two fields hold the focus differently: the drop-down has it itself, while the name field
    // passes it to its inner text box.
    QWidget* field = levelField ? static_cast<QWidget*>(m_level) : m_name->textBox();
    if (levelField)
        typeLevel(text);
    else if (!text.isEmpty())
        typeText(m_name, text);
    else
        m_name->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), field);

    QTest::keyClick(field, Qt::Key_Tab);
    // The field's test may run only once the focus has moved, so waiting events are handled before
    // the messages are counted. Without this, the silent cases could pass too early.
    QTest::qWait(0);
    if (message.isEmpty()) {
        QCOMPARE(m_messages->count(), 0);
        QTRY_VERIFY(QApplication::focusWidget() != field);
        // One comparison serves both fields. For the level the value is 2, as 管理员 is the only
        // valid level among the rows; for the name, true becomes 1.
        QCOMPARE(levelField ? m_form->levelValue() : int(m_form->nameAccepted()), levelField ? 2 : 1);
        return;
    }
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), message);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // After a refusal both read 0: no level recognised, or the name not accepted.
    QCOMPARE(levelField ? m_form->levelValue() : int(m_form->nameAccepted()), 0);
}

// Each row leaves the focus in a field that would object, or in the empty name, so that going away
// is what causes the field to be left.
void TestFrmUser::cancelAndCloseBoxAreSilent_data()
{
    QTest::addColumn<bool>("levelField");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("closeBox"); // false: 取消

    QTest::newRow("取消, empty name field") << false << "" << false;
    QTest::newRow("取消, taken name") << false << "admin" << false;
    QTest::newRow("取消, no such level") << true << "x" << false;
    QTest::newRow("close box, taken name") << false << "admin" << true;
    QTest::newRow("close box, no such level") << true << "x" << true;
}

void TestFrmUser::cancelAndCloseBoxAreSilent()
{
    QFETCH(bool, levelField);
    QFETCH(QString, text);
    QFETCH(bool, closeBox);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = bytesOf(usersFile());
    typeText(m_password, QStringLiteral("secret"));
    QTest::qWait(0); // the name field, left for the password box, has been tested
    // The field is left last, when the window goes.
    if (levelField) {
        typeLevel(text);
    } else {
        m_name->setText(text);
        m_name->setFocus(Qt::OtherFocusReason);
    }
    // The doubtful text is in place, but its field still has the focus, so nothing may have been
    // said yet.
    QTest::qWait(0);
    QCOMPARE(m_messages->count(), 0);

    // The close box goes through the subwindow, while 取消 is pressed with events running in
    // between. Both take the focus from the field, and its test has to stay quiet because the
    // window is going.
    if (closeBox)
        userSubWindow()->close();
    else
        clickAsAPersonWould(m_cancel);
    QTRY_VERIFY(m_main->mdiArea()->subWindowList().isEmpty());
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(bytesOf(usersFile()), before);
}

void TestFrmUser::enterMovesOnAndPasswordBoxesSelectAll()
{
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    typeText(m_password, QStringLiteral("abc"));
    QTest::keyClick(m_password, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), m_confirmation);
    QTest::keyClicks(m_confirmation, QStringLiteral("abc"));
    // The Enter key of the number pad must move on just as Return does in the box before.
    QTest::keyClick(m_confirmation, Qt::Key_Enter);
    QTRY_COMPARE(QApplication::focusWidget(), m_level);
    QTest::keyClick(m_level, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), m_add);
    QTest::qWait(0); // the drop-down's test, once the focus has moved
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(storedAccounts(usersFile()).size(), std::size_t(3)); // Enter adds nothing

    // A password box selects its whole text when the focus comes back to it.
    for (QLineEdit* box : {m_password, m_confirmation}) {
        // Any earlier selection is removed first, so the three selected characters of "abc" can
        // come only from the focus returning.
        box->deselect();
        box->setFocus(Qt::BacktabFocusReason);
        QTRY_COMPARE(box->selectionLength(), 3);
        QCOMPARE(box->selectionStart(), 0);
    }

    // Enter leaves a drop-down naming no level, as Tab does, and its test speaks.
    typeLevel(QStringLiteral("x"));
    // The message appears and the focus goes back to the drop-down, the same result as leaving it
    // with Tab.
    QTest::keyClick(m_level, Qt::Key_Return);
    QTRY_COMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), NoSuchLevel);
    QTRY_COMPARE(QApplication::focusWidget(), m_level);
}

void TestFrmUser::deleteAccount_data()
{
    QTest::addColumn<int>("answer");
    QTest::addRow("OK deletes") << int(app::MsgOk);
    QTest::addRow("Cancel keeps") << int(app::MsgCancel);
}

void TestFrmUser::deleteAccount()
{
    QFETCH(int, answer);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = bytesOf(usersFile());
    // The click lands in the level column on purpose: the question must still name the account,
    // which comes from the first column of the current row.
    clickCell(rowOf(QStringLiteral("teacher")), 2);
    QCOMPARE(m_grid->columnText(0), QStringLiteral("teacher"));
    // Set before the click, because the question is asked and answered while the click is being
    // handled.
    m_messages->answer(answer);
    QTest::mouseClick(m_delete, Qt::LeftButton);

    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("您确认要删除 用户:teacher的相关信息?"));
    QCOMPARE(m_messages->style(0), 33);
    if (answer == app::MsgCancel) {
        QCOMPARE(bytesOf(usersFile()), before);
        QCOMPARE(m_grid->model()->rowCount(), 3);
        return;
    }
    const std::vector<StoredAccount> accounts = storedAccounts(usersFile());
    QCOMPARE(accounts.size(), std::size_t(2));
    QCOMPARE(accounts[0].name, QStringLiteral("admin"));
    QCOMPARE(accounts[1].name, QStringLiteral("pupil"));
    // The account that stays keeps its hash unchanged, so rewriting the file did not touch its
    // password.
    QCOMPARE(accounts[1].password, m_pupilHash);
    QCOMPARE(m_grid->model()->rowCount(), 2);
    QCOMPARE(m_grid->columnText(0), QStringLiteral("admin"));
    QVERIFY(!logsIn(QStringLiteral("teacher"), QStringLiteral("Lehrer")));
}

// An administrator may delete the account in use, even as the only one of level 1. No answer is
// set for the question here, and the deletion goes ahead.
void TestFrmUser::deletingTheLoggedInAccountSucceeds()
{
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QTest::mouseClick(m_delete, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY(!storedAccount(usersFile(), QStringLiteral("admin")));
    QVERIFY(!logsIn(QStringLiteral("admin"), QStringLiteral("admin")));
    // The run keeps its level: the window stays usable.
    QCOMPARE(app::CurrentUserLevel(), QStringLiteral("1"));
    QCOMPARE(m_grid->model()->rowCount(), 2);
}

// Typing over a cell and double-clicking it are the two ways that open the editor in the password
// column; neither may do so in the columns beside it.
void TestFrmUser::gridRefusesNameAndLevelEdits_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("doubleClick"); // false: typing over the cell

    QTest::newRow("用户名, typing") << 0 << false;
    QTest::newRow("用户名, double click") << 0 << true;
    QTest::newRow("用户级别, typing") << 2 << false;
    QTest::newRow("用户级别, double click") << 2 << true;
}

void TestFrmUser::gridRefusesNameAndLevelEdits()
{
    QFETCH(int, column);
    QFETCH(bool, doubleClick);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = bytesOf(usersFile());
    const int row = rowOf(QStringLiteral("teacher"));
    const QString shown = m_grid->model()->cellText(row, column);
    clickCell(row, column);
    if (doubleClick)
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
    // The keys go to whatever holds the focus. Had an editor opened, it would take "9zz" and
    // Return would commit it, so a wrongly editable cell would show in the cell text or the file.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9zz"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    QVERIFY(!editorOpen());
    // The focus on the view itself confirms that no editor took it.
    QCOMPARE(QApplication::focusWidget(), m_view);
    QCOMPARE(m_grid->model()->cellText(row, column), shown);
    QCOMPARE(bytesOf(usersFile()), before);
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmUser::passwordTypedIntoTheGridHoldsAtNextLogin()
{
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const int row = rowOf(QStringLiteral("teacher"));
    const QString mask = m_grid->model()->cellText(row, 1);
    clickCell(row, 1);
    // This key opens the editor and becomes its first character. The "eu-Pass 5" typed next
    // completes "Neu-Pass 5", the password checked below.
    QTest::keyClick(m_view, 'N');
    // The cast gives null if the key opened no editor, and the check stops the test before it is
    // used.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->echoMode(), QLineEdit::Password); // the new password is not shown as it is typed
    QTest::keyClicks(editor, QStringLiteral("eu-Pass 5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!editorOpen());
    QCOMPARE(m_messages->count(), 0);

    // Written at once and hashed; the grid still shows only the mask.
    const StoredAccount teacher = storedAccount(usersFile(), QStringLiteral("teacher")).value();
    QVERIFY(app::isHashedPassword(teacher.password));
    QVERIFY(app::verifyPassword(QStringLiteral("Neu-Pass 5"), teacher.password));
    QCOMPARE(teacher.level, qint64(2));
    QCOMPARE(m_grid->model()->cellText(row, 1), mask);
    // The file read back must hold the new password as its settled content, not as a change still
    // waiting.
    QVERIFY(!store::readTableFile(usersFile().toStdString()).hasPendingChanges());

    // 取消 closes the window without taking back the password, which was written when the editor
    // closed.
    QTest::mouseClick(m_cancel, Qt::LeftButton);
    QTRY_VERIFY(m_main->mdiArea()->subWindowList().isEmpty());
    QVERIFY(logsIn(QStringLiteral("teacher"), QStringLiteral("Neu-Pass 5")));
    QVERIFY(!logsIn(QStringLiteral("teacher"), QStringLiteral("Lehrer")));
    QVERIFY(logsIn(QStringLiteral("admin"), QStringLiteral("admin")));
}

void TestFrmUser::leavingPasswordCellWithoutTypingChangesNothing_data()
{
    QTest::addColumn<bool>("byEnter"); // false: by a click on another cell
    // Both ways close an editor, and so could commit its empty text as a new password.
    QTest::newRow("Enter on the empty editor") << true;
    QTest::newRow("click on another cell") << false;
}

void TestFrmUser::leavingPasswordCellWithoutTypingChangesNothing()
{
    QFETCH(bool, byEnter);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    const QByteArray before = bytesOf(usersFile());
    const int row = rowOf(QStringLiteral("teacher"));
    clickCell(row, 1);
    // Opens the editor without typing a character, unlike a key press, which would already put one
    // in.
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString()); // nothing stored is put into the editor
    if (byEnter)
        QTest::keyClick(editor, Qt::Key_Return);
    else
        clickCell(rowOf(QStringLiteral("pupil")), 0);
    QTRY_VERIFY(!editorOpen());
    QCOMPARE(bytesOf(usersFile()), before);
    QCOMPARE(m_messages->count(), 0);
    // The old clear password still logs in, so the empty editor was not taken as an empty
    // password.
    QVERIFY(logsIn(QStringLiteral("teacher"), QStringLiteral("Lehrer")));
}

void TestFrmUser::userTableProblemsAtOpening_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << QByteArray() << "找不到数据表文件";
    QTest::newRow("not a table") << QByteArray("<xml>not a table") << "不能使用";
    // "TBLCLASS" is a marker and not file content: the test replaces it with the shipped tblClass
    // table, which can be read but has other columns.
    QTest::newRow("without the Password column") << QByteArray("TBLCLASS") << "缺少程序需要的列";
}

void TestFrmUser::userTableProblemsAtOpening()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    // Removes the table that init() wrote. The "missing" row needs no more than this, and
    // QFile::rename() below would fail if the target still existed.
    QFile::remove(usersFile());
    if (content == "TBLCLASS") {
        m_folder->copyShippedTable(QStringLiteral("tblClass"));
        QVERIFY(QFile::rename(m_folder->file(QStringLiteral("tblClass.xml")), usersFile()));
        // From here on content holds the real bytes, so the last check can compare the file with
        // them.
        content = bytesOf(usersFile());
    } else if (!content.isEmpty()) {
        // Closed at the end of this block, so the bytes are on disk before the window reads them.
        QFile file(usersFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // openUserWindow() does not fit here, since it demands a window that opens and stays; here the
    // window is expected to be gone again.
    m_main = std::make_unique<app::mdiFrm>(app::childWindows());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_main->findChild<QAction*>(QStringLiteral("mnu_UserSetting"))->trigger();

    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(app::tableFilePath("tblUser")),
             qPrintable(m_messages->prompt(0)));
    QVERIFY2(m_messages->prompt(0).contains(reason), qPrintable(m_messages->prompt(0)));
    QTRY_VERIFY(m_main->mdiArea()->subWindowList().isEmpty());
    // A missing table is not created and an unusable one is neither replaced nor altered: the file
    // is as it was before the attempt.
    QCOMPARE(QFile::exists(usersFile()), !content.isEmpty());
    QCOMPARE(bytesOf(usersFile()), content);
}

void TestFrmUser::userTableGoneBeforeAChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("add") << "add";
    QTest::newRow("delete") << "delete";
    QTest::newRow("password in the grid") << "password";
}

void TestFrmUser::userTableGoneBeforeAChange()
{
    QFETCH(QString, change);
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    // Taken away after the window has loaded its rows, so the grid still shows accounts while the
    // next change finds no file.
    QVERIFY(QFile::remove(usersFile()));
    int messages = 1;
    if (change == QLatin1String("add")) {
        fillForm(QStringLiteral("neu"), QStringLiteral("abc"), QStringLiteral("abc"),
                 QStringLiteral("管理员"));
        QTest::mouseClick(m_add, Qt::LeftButton);
        // After the failure the form keeps what was entered, unlike after a successful addition,
        // which empties the name.
        QCOMPARE(m_name->Text(), QStringLiteral("neu"));
    } else if (change == QLatin1String("delete")) {
        clickCell(rowOf(QStringLiteral("pupil")), 0);
        QTest::mouseClick(m_delete, Qt::LeftButton);
        messages = 2; // the question, then why nothing was deleted
    } else {
        clickCell(rowOf(QStringLiteral("pupil")), 1);
        QTest::keyClick(m_view, 'x');
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!editorOpen());
    }
    QCOMPARE(m_messages->count(), messages);
    QCOMPARE(m_messages->prompt(messages - 1), app::tableMissingMessage("tblUser"));
    // Writing must not bring the file back, which would leave a table made from the window's rows.
    QVERIFY(!QFile::exists(usersFile()));
    // The window's rows are what the file held: nothing added, deleted or changed.
    QTRY_COMPARE(m_grid->model()->rowCount(), 3);
    store::Recordset* shown = m_grid->dataSource();
    QVERIFY(shown);
    // Reads the stored value from the recordset, because the grid's password column shows only the
    // mask. For the "password" change this proves that the typed "x" did not stay in the row.
    QTRY_COMPARE(QString::fromStdString(
                     shown->valueAt(rowOf(QStringLiteral("pupil")), shown->fieldIndex("Password")).asText()),
                 m_pupilHash);
}

void TestFrmUser::onlySuperAdministratorsOpenIt()
{
    // Replaces the level "1" from init() before a window exists.
    app::setCurrentUserLevel(QStringLiteral("2"));
    m_main = std::make_unique<app::mdiFrm>(app::childWindows());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // Opened past the menu's gate, the window still refuses.
    QVERIFY(!m_main->openChild(QStringLiteral("frmUser")));
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), AccessDenied);
    QVERIFY(m_main->mdiArea()->subWindowList().isEmpty());
}

void TestFrmUser::ordinaryUserMadeHereLogsInWithItsLevel()
{
    // The other windows need their tables as well. writeAccounts() comes second so that the
    // fixture accounts are what tblUser.xml holds in the end.
    m_folder->copyShippedTables();
    writeAccounts();
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    // No level is typed, so the drop-down's preset 普通用户 applies; it is stored as 3, the level the
    // login reports further down.
    typeText(m_name, QStringLiteral("xiaoming"));
    typeText(m_password, QStringLiteral("Xm-2024"));
    typeText(m_confirmation, QStringLiteral("Xm-2024"));
    QTest::mouseClick(m_add, Qt::LeftButton);
    QCOMPARE(m_messages->count(), 0);
    m_main.reset();

    // Re-login: a new run starts at the login window.
    testsupport::resetLoginState();
    logInThroughTheLoginWindow(QStringLiteral("xiaoming"), QStringLiteral("Xm-2024"));
    QVERIFY(app::LoginOk());
    QCOMPARE(app::CurrentUserLevel(), QStringLiteral("3"));

    m_main = std::make_unique<app::mdiFrm>(app::childWindows());
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    // The commands are triggered directly, and each has to end in a refusal with no window open.
    // The last message is the one compared, since others may come before it.
    for (const char* refused : {"mnu_AddFolder", "mnuClass", "mnuSubject", "mnu_UserSetting"}) {
        m_messages->clear();
        m_main->findChild<QAction*>(QLatin1String(refused))->trigger();
        QVERIFY2(m_messages->count() >= 1 && m_messages->prompt(m_messages->count() - 1) == AccessDenied,
                 refused);
        QVERIFY2(m_main->mdiArea()->subWindowList().isEmpty(), refused);
    }
    // The windows stay open from one command to the next, so the expected number rises from 1 to
    // 3.
    int open = 0;
    for (const char* allowed : {"mnu_AddSound", "mnuMark", "mnuFindClass"}) {
        m_messages->clear();
        m_main->findChild<QAction*>(QLatin1String(allowed))->trigger();
        QVERIFY2(m_main->mdiArea()->subWindowList().size() == ++open, allowed);
        // Other messages are tolerated, such as a window reporting on its data; only a refusal for
        // lack of rights fails the test.
        for (const app::MessageRequest& request : m_messages->requests())
            QVERIFY2(request.prompt != AccessDenied, allowed);
    }
}

void TestFrmUser::superAdministratorBackThroughTheTool()
{
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    // The only super administrator goes.
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QTest::mouseClick(m_delete, Qt::LeftButton);
    // Confirms that the tool starts from a table without a level 1 account, so the rescue cannot
    // be credited to one left over.
    for (const StoredAccount& account : storedAccounts(usersFile()))
        QVERIFY(account.level != 1);
    // The program's window is gone before the tool changes the same file.
    m_main.reset();

    QVERIFY(QFile::exists(QStringLiteral(QUILLON_TABLES_TOOL)));
    QProcess tool;
    // The arguments are the command, the table file, the new name and the level. The password is
    // not among them; it follows on standard input.
    tool.start(QStringLiteral(QUILLON_TABLES_TOOL),
               {QStringLiteral("adduser"), usersFile(), QStringLiteral("rescue"), QStringLiteral("1")});
    QVERIFY(tool.waitForStarted());
    tool.write("Zurueck-1\n");
    // Ends the tool's input, so it cannot go on waiting for more after the password line.
    tool.closeWriteChannel();
    // Allows 30 seconds. The exit code means something only once the process has ended, so this is
    // checked first.
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);

    testsupport::resetLoginState();
    logInThroughTheLoginWindow(QStringLiteral("rescue"), QStringLiteral("Zurueck-1"));
    QVERIFY(app::LoginOk());
    QCOMPARE(app::CurrentUserLevel(), QStringLiteral("1"));
    m_messages->clear();
    // The second window of this test: all widget pointers are set anew, as the first window's
    // widgets went with its main window.
    openUserWindow();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(rowOf(QStringLiteral("rescue")) >= 0);
}

// Supplies main() with a QApplication and runs the slots above. The class is declared in this
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestFrmUser)
#include "tst_frmuser.moc"
