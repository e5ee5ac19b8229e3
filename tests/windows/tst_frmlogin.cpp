// The login window driven through its real widgets: remembered name, focus, Enter, the
// ten-attempt limit and its exit status, the account rules, the failures of the user table,
// and 取消 by click or Esc.

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "app/LoginState.h"
#include "app/PasswordHash.h"
#include "app/modIni.h"
#include "controls/UsrText.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "windows/frmLogin.h"

#include <memory>

using testsupport::Account;
using testsupport::MessageRecorder;
using testsupport::ProcessRecorder;
using testsupport::ProgramFolder;

namespace {

// %1 takes the attempts still left, 10 minus the number of failures so far: 9 after the first
// failure, 1 after the ninth.
const QString WrongEntry = QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!");
// Compared for equality with the recorded prompt, so a change to the window's wording has to be
// made here too.
const QString FinalFailure =
    QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!");

// Wraps a number the way the level column stores it. A default store::Value() stands for an
// account with no level at all.
store::Value level(int n)
{
    return store::Value::integer(n);
}

} // namespace

// Each test gets its own program folder, recorders and login state. init() does not open the
// window, so a test can put its user table and settings file in place first and then call
// openLogin().
class TestFrmLogin : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no row sees the files or failure count of another.
    void init();
    void cleanup();

    // A slot ending in _data fills the rows for the slot of the same name, which then runs once
    // per row. The two names must stay in step.
    void offersRememberedName_data();
    void offersRememberedName();
    void tenFailedAttemptsEndTheRun();
    void successAfterFailuresRemembersNameAsTyped();
    void accountRules_data();
    void accountRules();
    void enterInUserFieldMovesOnEnterInPasswordLogsIn();
    void enterOnFocusedButtonPressesIt_data();
    void enterOnFocusedButtonPressesIt();
    void userTableProblemsAreNotCountedAsFailures_data();
    void userTableProblemsAreNotCountedAsFailures();
    void accountWithoutLevelIsRefused();
    void longNameIsStoredWholeAndOfferedCut();
    void cancelEndsTheRunWithoutRemembering_data();
    void cancelEndsTheRunWithoutRemembering();
    void tabOrderAndPlacement();

private:
    void writeAccounts();
    void openLogin();
    void typePassword(const QString& password);
    void clickOk();

    // Declared in the order init() builds them, with the window last. Should cleanup() not run,
    // destruction in reverse order still takes the window before the recorders and the folder.
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<ProcessRecorder> m_process;
    std::unique_ptr<app::frmLogin> m_login;
    // Both point at children of m_login and are owned by it. They are valid only from openLogin()
    // until that window is replaced or reset.
    app::UsrText* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};

void TestFrmLogin::init()
{
    // The login result is reached through free functions and outlives a window, so it is reset
    // before the test as well as after it.
    testsupport::resetLoginState();
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    m_process = std::make_unique<ProcessRecorder>();
}

void TestFrmLogin::cleanup()
{
    // The window goes first, while the recorders and the folder it may still use exist.
    m_login.reset();
    m_process.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

// Each row serves a rule: a hashed and a clear password, names of spaces only and of nothing, two
// names that differ only in their outer spaces, and an account without a level. The order matters,
// since "dup " must stand before " dup" for the first-one-wins rows.
void TestFrmLogin::writeAccounts()
{
    testsupport::writeUserTable(
        *m_folder, {
                       {QStringLiteral("admin"), app::hashPassword(QStringLiteral("admin")), level(1)},
                       {QStringLiteral("clear"), QStringLiteral("Secret"), level(2)},
                       {QStringLiteral("   "), QStringLiteral("blank"), level(1)},
                       {QStringLiteral(""), QStringLiteral(""), level(1)},
                       {QStringLiteral("dup "), QStringLiteral("one"), level(3)},
                       {QStringLiteral(" dup"), QStringLiteral("two"), level(2)},
                       {QStringLiteral("nolevel"), QStringLiteral("pw"), store::Value()},
                   });
}

void TestFrmLogin::openLogin()
{
    // A second call in the same test builds the new window before the old one is destroyed, then
    // points m_user and m_password at the new one's children.
    m_login = std::make_unique<app::frmLogin>();
    m_user = m_login->findChild<app::UsrText*>(QStringLiteral("TxtUser"));
    m_password = m_login->findChild<QLineEdit*>(QStringLiteral("txtPws"));
    QVERIFY(m_user && m_password);
    m_login->show();
    m_login->activateWindow();
    // QApplication::focusWidget() reports a widget only while its window is active, so the focus
    // checks depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(m_login.get()));
}

void TestFrmLogin::typePassword(const QString& password)
{
    // Keys are added to what the box holds, so text left by a failed attempt has to go first.
    m_password->clear();
    QTest::keyClicks(m_password, password);
}

void TestFrmLogin::clickOk()
{
    auto* ok = m_login->findChild<QPushButton*>(QStringLiteral("IsBOK"));
    QVERIFY(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

void TestFrmLogin::offersRememberedName_data()
{
    QTest::addColumn<QByteArray>("iniContent"); // empty: no settings file
    QTest::addColumn<QString>("offeredName");
    QTest::addColumn<bool>("passwordBoxFocused");

    QTest::newRow("no settings file") << QByteArray() << QStringLiteral("admin") << true;
    QTest::newRow("remembered name") << QByteArray("[UserDefault]\r\nUserName=李老师\r\n")
                                     << QStringLiteral("李老师") << true;
    // A key that is present but empty counts as an answer: "admin" is not put in its place, and
    // the focus stays in the name box because there is still a name to type.
    QTest::newRow("empty name") << QByteArray("[UserDefault]\r\nUserName=\r\n") << QString() << false;
    QTest::newRow("other key only") << QByteArray("[UserDefault]\r\nOther=x\r\n") << QStringLiteral("admin")
                                    << true;
}

void TestFrmLogin::offersRememberedName()
{
    QFETCH(QByteArray, iniContent);
    QFETCH(QString, offeredName);
    QFETCH(bool, passwordBoxFocused);
    if (!iniContent.isEmpty()) {
        // The file object ends with this block, which flushes and closes it before openLogin()
        // reads the settings.
        QFile ini(m_folder->file(QStringLiteral("UserDefault.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(iniContent);
    }
    openLogin();
    QCOMPARE(m_user->Text(), offeredName);
    // m_user is a compound control, so the focus lands on the text box inside it and not on m_user
    // itself.
    QWidget* expected = passwordBoxFocused ? static_cast<QWidget*>(m_password) : m_user->textBox();
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    QVERIFY(m_login->windowTitle().startsWith(QStringLiteral("用户登陆--设计制作")));
    QVERIFY(m_login->windowFlags() & Qt::WindowStaysOnTopHint);
}

// With no settings file the window offers "admin", a real account, so only the password is wrong
// here. Nine attempts go by click and the tenth by Return, which shows that both ways feed the
// same count.
void TestFrmLogin::tenFailedAttemptsEndTheRun()
{
    writeAccounts();
    openLogin();
    for (int attempt = 1; attempt <= 9; ++attempt) {
        typePassword(QStringLiteral("wrong"));
        clickOk();
        QCOMPARE(m_messages->count(), attempt);
        // Recorded prompts count from 0 and attempts from 1. Attempt 3 is prompt 2 and must
        // announce 7 chances.
        QCOMPARE(m_messages->prompt(attempt - 1), WrongEntry.arg(10 - attempt));
        QCOMPARE(m_messages->style(attempt - 1), 64);
        // The recorder notes an exit request without ending the process, which is why the checks
        // after the tenth attempt can still run.
        QCOMPARE(m_process->exitCalls(), 0);
        // The password box has the focus again, its text selected for retyping.
        QTRY_COMPARE(QApplication::focusWidget(), m_password);
        QTRY_COMPARE(m_password->selectedText(), QStringLiteral("wrong"));
    }
    typePassword(QStringLiteral("wrong"));
    QTest::keyClick(m_password, Qt::Key_Return);
    QCOMPARE(m_messages->count(), 10);
    QCOMPARE(m_messages->prompt(9), FinalFailure);
    QCOMPARE(m_process->exitCalls(), 1);
    QCOMPARE(m_process->lastExitStatus(), 1); // a failed run, unlike 取消
    QVERIFY(!app::LoginOk());
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("UserDefault.ini"))));
}

void TestFrmLogin::successAfterFailuresRemembersNameAsTyped()
{
    writeAccounts();
    openLogin();
    // The spy records only signals emitted after it is connected, so it has to exist before the
    // successful click.
    QSignalSpy succeeded(m_login.get(), &app::frmLogin::loginSucceeded);
    for (int attempt = 0; attempt < 3; ++attempt) {
        typePassword(QStringLiteral("nope"));
        clickOk();
    }
    QCOMPARE(m_login->failedAttempts(), 3);
    // The spaces are ignored when the account is looked up but kept in the settings file, as the
    // ReadIni check below shows.
    m_user->setText(QStringLiteral("  admin "));
    typePassword(QStringLiteral("admin"));
    clickOk();
    QCOMPARE(succeeded.count(), 1);
    QVERIFY(app::LoginOk());
    QCOMPARE(app::CurrentUserLevel(), QStringLiteral("1"));
    QVERIFY(!m_login->isVisible());
    // The window is only hidden after a login, so the password must not remain in its box.
    QVERIFY(m_password->text().isEmpty());
    QCOMPARE(app::ReadIni(QStringLiteral("UserName")), QStringLiteral("  admin "));
    QCOMPARE(m_process->exitCalls(), 0);
}

void TestFrmLogin::accountRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // One column carries both outcomes: a level means success with that level, and an empty string
    // means one counted failure with one message.
    QTest::addColumn<QString>("level"); // empty: the attempt fails

    QTest::newRow("hashed password") << "admin"
                                     << "admin"
                                     << "1";
    QTest::newRow("wrong hashed password") << "admin"
                                           << "Admin"
                                           << "";
    QTest::newRow("name in another case") << "Admin"
                                          << "admin"
                                          << "";
    QTest::newRow("name with surrounding spaces") << " admin  "
                                                  << "admin"
                                                  << "1";
    QTest::newRow("clear password from an older file") << "clear"
                                                       << "Secret"
                                                       << "2";
    QTest::newRow("clear password compared exactly") << "clear"
                                                     << "secret"
                                                     << "";
    // The table does hold an account with an empty name and an empty password, so a plain lookup
    // would match. The refusal has to come from the rule that a name is needed.
    QTest::newRow("empty name with an empty-named account") << ""
                                                            << ""
                                                            << "";
    QTest::newRow("empty name with a spaces-named account") << ""
                                                            << "blank"
                                                            << "";
    // Two spaces come down to an empty name once trimmed, so the account named with three spaces
    // cannot be reached even with its right password.
    QTest::newRow("spaces as the name") << "  "
                                        << "blank"
                                        << "";
    QTest::newRow("first of two equal names wins") << "dup"
                                                   << "one"
                                                   << "3";
    // The search stops at the first name that matches. A wrong password there fails the attempt,
    // and the later " dup" row with password "two" is not tried.
    QTest::newRow("second of two equal names is not used") << "dup"
                                                           << "two"
                                                           << "";
    QTest::newRow("unknown name") << "nobody"
                                  << "admin"
                                  << "";
}

void TestFrmLogin::accountRules()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, level);
    writeAccounts();
    openLogin();
    // Replaces the offered "admin" in one step, so the outer spaces of a row reach the window
    // exactly as written.
    m_user->setText(name);
    typePassword(password);
    clickOk();
    QCOMPARE(app::LoginOk(), !level.isEmpty());
    QCOMPARE(app::CurrentUserLevel(), level);
    QCOMPARE(m_login->failedAttempts(), level.isEmpty() ? 1 : 0);
    QCOMPARE(m_messages->count(), level.isEmpty() ? 1 : 0);
}

void TestFrmLogin::enterInUserFieldMovesOnEnterInPasswordLogsIn()
{
    writeAccounts();
    openLogin();
    m_user->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), m_user->textBox());
    QTest::keyClick(m_user->textBox(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), m_password);
    // The password is still empty here, so had Return in the name box started a login, it would
    // have left a message and a counted failure.
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(m_login->failedAttempts(), 0);

    QTest::keyClicks(m_password, QStringLiteral("admin"));
    // Key_Enter is the keypad key and Key_Return the main one. This test uses one in each field.
    QTest::keyClick(m_password, Qt::Key_Enter);
    QVERIFY(app::LoginOk());
}

void TestFrmLogin::enterOnFocusedButtonPressesIt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("登陆 by Return") << QStringLiteral("IsBOK") << int(Qt::Key_Return);
    QTest::newRow("登陆 by Enter") << QStringLiteral("IsBOK") << int(Qt::Key_Enter);
    QTest::newRow("登陆 by Space") << QStringLiteral("IsBOK") << int(Qt::Key_Space);
}

void TestFrmLogin::enterOnFocusedButtonPressesIt()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    writeAccounts();
    openLogin();
    m_user->setText(QStringLiteral("admin"));
    typePassword(QStringLiteral("admin"));
    auto* focused = m_login->findChild<QPushButton*>(button);
    QVERIFY(focused);
    focused->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    // The key goes to the button and not to the password box, so a login here proves that the
    // button itself reacts to it.
    QTest::keyClick(focused, Qt::Key(key));
    QVERIFY(app::LoginOk());
}

// A table that is missing or cannot be read says nothing about the user's entry, so it must not
// use up one of the ten attempts.
void TestFrmLogin::userTableProblemsAreNotCountedAsFailures_data()
{
    QTest::addColumn<QByteArray>("tableContent"); // empty: no file at all
    QTest::addColumn<QString>("expectedStart");

    QTest::newRow("missing") << QByteArray() << QStringLiteral("找不到用户表文件");
    QTest::newRow("not a table") << QByteArray("<xml><broken") << QStringLiteral("用户表文件无法读取");
}

void TestFrmLogin::userTableProblemsAreNotCountedAsFailures()
{
    QFETCH(QByteArray, tableContent);
    QFETCH(QString, expectedStart);
    if (!tableContent.isEmpty()) {
        QFile table(m_folder->file(QStringLiteral("tblUser.xml")));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(tableContent);
    }
    openLogin();
    typePassword(QStringLiteral("admin"));
    clickOk();
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).startsWith(expectedStart), qPrintable(m_messages->prompt(0)));
    // The message must also name the file, so that the user can tell which one is at fault.
    QVERIFY(m_messages->prompt(0).contains(QStringLiteral("tblUser.xml")));
    QCOMPARE(m_login->failedAttempts(), 0);
    QVERIFY(!app::LoginOk());
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("UserDefault.ini"))));
}

// Name and password are right here, so this is no wrong entry: the account gets its own message
// and the failure count stays at 0.
void TestFrmLogin::accountWithoutLevelIsRefused()
{
    writeAccounts();
    openLogin();
    m_user->setText(QStringLiteral("nolevel"));
    typePassword(QStringLiteral("pw"));
    clickOk();
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("该用户的用户级别无效,无法登陆,请与管理员联系!"));
    QVERIFY(!app::LoginOk());
    QCOMPARE(m_login->failedAttempts(), 0);
}

void TestFrmLogin::longNameIsStoredWholeAndOfferedCut()
{
    const QString longName = QString(30, QChar(0x5F20)); // 30 × "张": 90 bytes of UTF-8
    // Writes a table with this single account in place of the usual ones.
    testsupport::writeUserTable(*m_folder, {{longName, QStringLiteral("pw"), level(2)}});
    openLogin();
    m_user->setText(longName);
    typePassword(QStringLiteral("pw"));
    clickOk();
    QVERIFY(app::LoginOk());
    QFile ini(m_folder->file(QStringLiteral("UserDefault.ini")));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(ini.readAll()).contains(longName));

    // Clears the first login so that the second window starts as it would in a new run, with only
    // the settings file carried over.
    testsupport::resetLoginState();
    openLogin();
    // Each of these characters takes 3 bytes, so 26 make 78 and a 27th would make 81. The cut
    // falls between whole characters.
    QCOMPARE(m_user->Text(), QString(26, QChar(0x5F20))); // 78 bytes, no character cut in half
}

void TestFrmLogin::cancelEndsTheRunWithoutRemembering_data()
{
    QTest::addColumn<QString>("focused"); // the widget with the focus; empty: name box's text box
    QTest::addColumn<bool>("byEscape");   // false: a click on 取消
    QTest::newRow("click on 取消") << QStringLiteral("IsBCancel") << false;
    QTest::newRow("Esc in the password box") << QStringLiteral("txtPws") << true;
    QTest::newRow("Esc in the name box") << QString() << true;
    QTest::newRow("Esc on 登陆") << QStringLiteral("IsBOK") << true;
}

void TestFrmLogin::cancelEndsTheRunWithoutRemembering()
{
    QFETCH(QString, focused);
    QFETCH(bool, byEscape);
    writeAccounts();
    openLogin();
    typePassword(QStringLiteral("admin")); // a right password changes nothing
    // The name box's inner text box is reached through m_user, so its row leaves the object name
    // empty.
    QWidget* target = focused.isEmpty() ? m_user->textBox() : m_login->findChild<QWidget*>(focused);
    QVERIFY(target);
    if (byEscape) {
        target->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Escape);
    } else {
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // Exactly one exit: hiding the window as part of cancelling must not ask for a second.
    QCOMPARE(m_process->exitCalls(), 1);
    QCOMPARE(m_process->lastExitStatus(), 0); // the user's own choice
    QVERIFY(!app::LoginOk());
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(!m_login->isVisible());
    QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("UserDefault.ini"))));
}

void TestFrmLogin::tabOrderAndPlacement()
{
    writeAccounts();
    openLogin();
    QTRY_COMPARE(QApplication::focusWidget(), m_password);
    // Starting from the password box, Tab wraps round to 登陆, then 取消, then the name box, and back
    // to where it began.
    const QList<QWidget*> expected = {m_login->findChild<QPushButton*>(QStringLiteral("IsBOK")),
                                      m_login->findChild<QPushButton*>(QStringLiteral("IsBCancel")),
                                      m_user->textBox(), m_password};
    for (QWidget* next : expected) {
        // Each key goes to whichever widget has the focus now, so a step relies on the one before
        // having arrived.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }

    // Centred across, a quarter of the free height down.
    const QRect screen = m_login->screen()->geometry();
    const QRect frame = m_login->frameGeometry();
    // The tolerance of one pixel absorbs integer division. On a screen 1080 high, a frame of 280
    // leaves 800 free and belongs at y = 200.
    QVERIFY(qAbs(frame.x() - (screen.width() - frame.width()) / 2) <= 1);
    QVERIFY(qAbs(frame.y() - (screen.height() - frame.height()) / 4) <= 1);
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFrmLogin)
#include "tst_frmlogin.moc"
