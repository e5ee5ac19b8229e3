/*
 * Runs the sign-in dialogue: attemptLogin passes the typed name and password to checkLogin and
 * acts on the outcome. A success stores the login state before it closes the window, and
 * closeEvent reads that state to tell a login from a cancelled close, so the order matters. A
 * rejected pair counts towards MaxAttempts, and the last one ends the process. Trouble with the
 * user table or the level shows a message and costs no attempt. Focus returns to the password box
 * whenever a name is already filled in.
 */
#include "windows/frmLogin.h"

#include "app/FormServices.h"
#include "app/LoginCheck.h"
#include "app/LoginState.h"
#include "app/ProcessService.h"
#include "app/Twips.h"
#include "app/modIni.h"
#include "controls/FormBuilder.h"
#include "controls/UsrText.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace app {

namespace {

// The constructor reads and closeEvent writes under this one key, so a name saved by one run is
// offered by the next.
const QString RememberedNameKey = QStringLiteral("UserName");

// A small key drawn in code, so the window needs no picture file.
QPixmap keyPicture()
{
    // 40 by 47 pixels is the label's 600 by 705 twips at 15 twips to the pixel; change both
    // together.
    QPixmap picture(40, 47);
    // A new pixmap holds undefined pixels until it is filled.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 90, 20), 2));
    painter.setBrush(QColor(230, 185, 60));
    painter.drawEllipse(QRectF(6, 3, 26, 22));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(15, 9, 8, 8));
    painter.setBrush(QColor(230, 185, 60));
    // The shaft starts at y 24, just inside the ring that ends at 25, so no gap shows between
    // them.
    painter.drawRect(QRectF(16, 24, 6, 20));
    painter.drawRect(QRectF(22, 34, 7, 4));
    painter.drawRect(QRectF(22, 40, 5, 4));
    return picture;
}

// Halves go to the even number, as the placement rule asks.
int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The name as the account look-up matched it: spaces around it are not part of it (other
// white space is).
QString withoutSurroundingSpaces(const QString& name)
{
    // The kept part is [first, last). For "  admin " (8 characters) first stops at 2 and last at
    // 7, giving 5 characters; a name of spaces alone ends with first == last and gives an empty
    // string.
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name[first] == u' ')
        ++first;
    while (last > first && name[last - 1] == u' ')
        --last;
    return name.mid(first, last - first);
}

} // namespace

// CustomizeWindowHint switches off the default title bar buttons, so with only the title asked
// for, 取消 and Esc are the ways out that the window itself offers.
frmLogin::frmLogin(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登陆"));
    setFixedSize(twipsToPixels(4125, 1275));
    buildLayout();

    const QString rememberedName = ReadIni(RememberedNameKey, QStringLiteral("admin"));
    SetTopMost(this, -1);
    AppendCredit();
    placeOnScreen();
    m_user->setText(rememberedName);
}

void frmLogin::buildLayout()
{
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgKey"));
    picture->setPixmap(keyPicture());
    picture->setGeometry(twipsRect(120, 120, 600, 705));

    QLabel* userLabel = addLabel(this, QStringLiteral("lblUser(0)"), QStringLiteral("用户名:"), QRect(960, 180, 0, 0));
    QLabel* passwordLabel = addLabel(this, QStringLiteral("lblUser(1)"), QStringLiteral("密码:"), QRect(960, 540, 0, 0));

    m_user = addInputField(this, QStringLiteral("TxtUser"), QRect(1680, 120, 2295, 300));
    m_user->setFont(QFont(QStringLiteral("宋体"), 9));
    nameFieldByLabel(userLabel, m_user);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPws"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    m_password->setGeometry(twipsRect(1680, 480, 2295, 300));
    // Needed for eventFilter to see this box's focus and key events before the box handles them.
    m_password->installEventFilter(this);
    nameFieldByLabel(passwordLabel, m_password);

    m_ok = addButton(this, QStringLiteral("IsBOK"), QStringLiteral("登陆"), QRect(1680, 840, 855, 375));
    m_cancel = addButton(this, QStringLiteral("IsBCancel"), QStringLiteral("取消"), QRect(3000, 840, 975, 375));
    connect(m_ok, &QPushButton::clicked, this, &frmLogin::attemptLogin);
    connect(m_cancel, &QPushButton::clicked, this, &frmLogin::cancel);
    // Esc is 取消 from anywhere in the window, as in a dialog.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &frmLogin::cancel);

    // The four calls close a ring: password, 登陆, 取消, name, and back to the password.
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_user);
    setTabOrder(m_user, m_password);
}

void frmLogin::placeOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->geometry();
    const QSize outer = frameGeometry().size();
    // Centred across, with a quarter of the free height above: a 120 pixel high window on a 1080
    // pixel screen gets 240 above and 720 below. A free width of 1645 gives 822.5, which rounds to
    // 822.
    move(available.x() + roundHalfEven((available.width() - outer.width()) / 2.0),
         available.y() + roundHalfEven((available.height() - outer.height()) / 4.0));
}

void frmLogin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame's size is known only once the window is on the screen: place it again.
    if (!m_placedWithFrame) {
        // Set once, so that showing the window again does not undo a move by the user.
        m_placedWithFrame = true;
        placeOnScreen();
    }
}

void frmLogin::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This event comes both when the window gains and when it loses activation; only the gain may
    // set the focus.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    if (!m_user->Text().isEmpty())
        focusPasswordBox();
    else
        m_user->setFocus(Qt::OtherFocusReason);
}

bool frmLogin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password) {
        if (event->type() == QEvent::FocusIn) {
            // After the box's own focus handling, which a mouse click would otherwise use to
            // place the cursor and drop the selection.
            QTimer::singleShot(0, m_password, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                attemptLogin();
                // The key is used up here, so the box does not handle Enter a second time.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogin::focusPasswordBox()
{
    m_password->setFocus(Qt::OtherFocusReason);
    m_password->selectAll();
}

void frmLogin::attemptLogin()
{
    const LoginOutcome outcome = checkLogin(m_user->Text(), m_password->text());
    switch (outcome.result) {
    case LoginOutcome::Result::Accepted:
        // The state must be complete before close(), which runs closeEvent at once; with LoginOk()
        // still false there, no name would be saved and loginSucceeded would not be emitted.
        setLoginOk(true);
        setCurrentUserLevel(outcome.level);
        setCurrentUserName(withoutSurroundingSpaces(m_user->Text()));
        // The password is not kept once it has been checked; setText also drops the box's undo
        // history, which clear() would keep holding the typed characters.
        m_password->setText(QString());
        close();
        return;
    case LoginOutcome::Result::Rejected:
        // The only outcome that counts as a failed attempt; the cases below leave the count alone
        // and go on to the password box.
        reportFailedAttempt();
        return;
    case LoginOutcome::Result::UserTableMissing:
        ShowMsg(QStringLiteral("找不到用户表文件 %1,无法登陆,请与管理员联系!").arg(outcome.detail), MsgInformation);
        break;
    case LoginOutcome::Result::UserTableBroken:
        ShowMsg(QStringLiteral("用户表文件无法读取,无法登陆,请与管理员联系!\r\n%1").arg(outcome.detail), MsgInformation);
        break;
    case LoginOutcome::Result::LevelInvalid:
        ShowMsg(QStringLiteral("该用户的用户级别无效,无法登陆,请与管理员联系!"), MsgInformation);
        break;
    }
    focusPasswordBox();
}

void frmLogin::reportFailedAttempt()
{
    ++m_failedAttempts;
    // The first failure leaves 10 - 1 = 9 chances and the tenth leaves 0. Nothing here sets the
    // count back, as a success closes the window.
    const int chancesLeft = MaxAttempts - m_failedAttempts;
    if (chancesLeft == 0) {
        ShowMsg(QStringLiteral("连续10没输入正确的用户名或密码,请重新开启程序运行,若在次无法成功登入,请与管理员联系!"),
                MsgInformation);
        processService().exitNow(GaveUpExitStatus);
        return;
    }
    ShowMsg(QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有%1机会!").arg(chancesLeft), MsgInformation);
    focusPasswordBox();
}

void frmLogin::cancel()
{
    // No login is recorded at this point, so closeEvent neither saves the name nor emits the
    // signal before the process is told to exit.
    close();
    processService().exitNow(CancelledExitStatus);
}

void frmLogin::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!LoginOk())
        return;
    // Saves the name as typed, while the current user name has its surrounding spaces removed. It
    // is written before the signal, so the receiver runs with the name already stored.
    WriteIni(RememberedNameKey, m_user->Text());
    emit loginSucceeded();
}

} // namespace app
