#include "windows/frmUser.h"

#include "accounts/UserAccounts.h"
#include "app/FixedChildFrame.h"
#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/PasswordHash.h"
#include "app/StudentRules.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/FormBuilder.h"
#include "controls/PasswordBox.h"
#include "controls/UsrText.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace app {

namespace {

const QString SuperAdministratorName = QStringLiteral("超级管理员");
const QString AdministratorName = QStringLiteral("管理员");
const QString OrdinaryUserName = QStringLiteral("普通用户");

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
const QString PasswordsDiffer = QStringLiteral("输入的密码二次不一致,请确认!");
const QString NoSuchLevel = QStringLiteral("请选择合法的职位!");
const QString NameTaken = QStringLiteral("库里已经有改用名,请输入新的用户名称!");
const QString NameNotText = QStringLiteral("用户名不能含有控制字符,请重新输入!");
const QString HashFailed = QStringLiteral("内存不足,无法加密保存新密码,用户信息没有改动!");

// Eight lines, each ending in CR LF, the last one too.
const QString HelpText = QStringLiteral("简单说明:\r\n"
                                        "  为保证数据的安全性,该系统采用三种用户级别来判定级别.\r\n"
                                        "\r\n"
                                        "  超级管理员 : 添加删除用户,修改删除库中数据,查看数据!\r\n"
                                        "  管理员     : 修改删除数据,查看数据!\r\n"
                                        "  普通用户   : 查看数据!\r\n"
                                        "\r\n"
                                        "(由于系统功能不是很多所以没加入更多的权限设定)\r\n");

// Every row shows this in the 密码 column, whatever it stores.
const QString PasswordMask = QStringLiteral("******");

const std::string UserTable = accounts::UserTable;

// The grid's place in the frame: its left and top as laid out, and the frame's margins to its
// right and below it, which it keeps whatever the window's size.
constexpr int GridLeftTwips = 240;
constexpr int GridTopTwips = 2880;
constexpr int GridRightMarginTwips = 360;
constexpr int GridBottomMarginTwips = 120;

constexpr int NameGridColumn = 0;
constexpr int PasswordGridColumn = 1;

// The columns the window reads and writes: a table without one of them is not used.
const std::initializer_list<std::string_view> UserColumns{accounts::IdColumn, accounts::NameColumn,
                                                          accounts::PasswordColumn, accounts::UserIdColumn,
                                                          accounts::LevelColumn};

std::unique_ptr<store::Recordset> openUserTable()
{
    return openTableOrExplain(UserTable, UserColumns);
}

// Exactly one of the three names: "管理员 " names no level.
qint16 levelNamed(const QString& text)
{
    if (text == SuperAdministratorName)
        return accounts::SuperAdministrator;
    if (text == AdministratorName)
        return accounts::Administrator;
    if (text == OrdinaryUserName)
        return accounts::OrdinaryUser;
    return 0;
}

bool isEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

frmUser::frmUser(QWidget* parent) : ChildForm(parent)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("系统用户设置"));
    resize(twipsToPixels(9150, 6405));
    buildControls();
}

frmUser::~frmUser()
{
    m_grid->setDataSource(nullptr);
}

void frmUser::buildControls()
{
    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twipsRect(0, 0, 9135, 6375));
    m_frame = frame;

    // Created in layout order: the required-field check and the tab order follow it.
    m_userName = addInputField(frame, QStringLiteral("UsrUserName"), QRect(1440, 360, 1695, 300));
    m_userName->setFont(QFont(QStringLiteral("宋体"), 9));
    m_userName->setText(QString());
    setTag(m_userName, QStringLiteral("1"));
    addLabel(frame, QStringLiteral("lbl(0)"), QStringLiteral("用户名:"), QRect(240, 420, 0, 0), m_userName);

    m_password = addPasswordBox(frame, QStringLiteral("txtPws1(0)"), QRect(1440, 800, 1695, 300));
    setTag(m_password, QStringLiteral("1"));
    addLabel(frame, QStringLiteral("lbl(1)"), QStringLiteral("用户密码:"), QRect(240, 860, 0, 0), m_password);

    m_confirmation = addPasswordBox(frame, QStringLiteral("txtPws1(1)"), QRect(1440, 1240, 1695, 300));
    setTag(m_confirmation, QStringLiteral("1"));
    addLabel(frame, QStringLiteral("lbl(2)"), QStringLiteral("在输入一次:"), QRect(240, 1300, 0, 0),
             m_confirmation);

    m_level = addDropDown(frame, QStringLiteral("ComUserLevel"), QRect(1440, 1680, 1695, 300));
    m_level->addItems({OrdinaryUserName, SuperAdministratorName});
    m_level->setEditText(OrdinaryUserName);
    addLabel(frame, QStringLiteral("lbl(3)"), QStringLiteral("用户级别:"), QRect(240, 1740, 0, 0), m_level);

    m_add =
        addButton(frame, QStringLiteral("IsBAddUser"), QStringLiteral("添加"), QRect(240, 2160, 735, 300));
    m_delete =
        addButton(frame, QStringLiteral("IsBDel"), QStringLiteral("删除"), QRect(1215, 2160, 735, 300));
    m_cancel =
        addButton(frame, QStringLiteral("IsBCancel"), QStringLiteral("取消"), QRect(2190, 2160, 735, 300));

    addLabel(frame, QStringLiteral("lbl(4)"),
             QStringLiteral("您可以直接修改表格中的密码来更改对应用户的密码!"), QRect(240, 2520, 0, 0));
    QLabel* help = addLabel(frame, QStringLiteral("lblLabel1"), HelpText, QRect(3840, 600, 4815, 1575));
    help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The layout's height holds the eight lines in the original small font only; a larger
    // screen font must not cut the last lines off.
    help->resize(help->width(), std::max(help->height(), help->sizeHint().height()));

    m_grid = new DataGrid(frame);
    m_grid->setObjectName(QStringLiteral("dgUser"));
    m_grid->setGeometry(twipsRect(GridLeftTwips, GridTopTwips, 8535, 3375));
    m_grid->setCaption(QStringLiteral("系统用户信息设置"));
    m_grid->setAccessibleName(QStringLiteral("系统用户信息设置"));
    m_grid->setColumns({
        GridColumn{QStringLiteral("用户名"), QString::fromLatin1(accounts::NameColumn), QString(), {}},
        GridColumn{QStringLiteral("密码"), QString::fromLatin1(accounts::PasswordColumn), PasswordMask,
                   [this](const QString& typed) { return hashedCellPassword(typed); }},
        GridColumn{QStringLiteral("用户级别"), QString::fromLatin1(accounts::LevelColumn), QString(), {}},
    });

    connect(m_add, &QPushButton::clicked, this, &frmUser::addUser);
    connect(m_delete, &QPushButton::clicked, this, &frmUser::deleteUser);
    connect(m_cancel, &QPushButton::clicked, this, &frmUser::cancel);
    connect(m_grid, &DataGrid::BeforeColEdit, this, &frmUser::beforeColEdit);
    connect(m_grid, &DataGrid::AfterColUpdate, this, &frmUser::afterColUpdate);

    m_userName->textBox()->installEventFilter(this);
    m_password->installEventFilter(this);
    m_confirmation->installEventFilter(this);
    m_level->installEventFilter(this);
}

void frmUser::resizeEvent(QResizeEvent* event)
{
    ChildForm::resizeEvent(event);
    fitToWindow();
}

// The frame fills the window and the grid the frame below the fields: the main window gives the
// window its inner area's size, which is neither the layout's width nor its height.
void frmUser::fitToWindow()
{
    if (!m_grid)
        return; // still being built
    m_frame->setGeometry(rect());
    const QPoint topLeft(twipsToPixels(GridLeftTwips), twipsToPixels(GridTopTwips));
    const QPoint bottomRight =
        QPoint(m_frame->width(), m_frame->height()) -
        QPoint(twipsToPixels(GridRightMarginTwips), twipsToPixels(GridBottomMarginTwips));
    m_grid->setGeometry(topLeft.x(), topLeft.y(), std::max(bottomRight.x() - topLeft.x(), 0),
                        std::max(bottomRight.y() - topLeft.y(), 0));
}

bool frmUser::loadForm()
{
    // The main window offers this window to super administrators only; it holds to that itself.
    if (currentUserLevelNumber() != accounts::SuperAdministrator) {
        ShowMsg(AccessDenied, MsgInformation);
        return false;
    }
    return openUsers();
}

bool frmUser::openUsers()
{
    FitFixedChild(this);
    // The grid lets go of the old recordset, which goes before the file is read again.
    m_grid->setDataSource(nullptr);
    m_users.reset();
    std::unique_ptr<store::Recordset> users = openUserTable();
    m_grid->setDataSource(users.get());
    m_users = std::move(users);
    return m_users != nullptr;
}

void frmUser::levelTest()
{
    if (m_closing)
        return;
    m_levelValue = levelNamed(m_level->currentText());
    if (m_levelValue == 0) {
        ShowMsg(NoSuchLevel, MsgInformation);
        m_level->setFocus();
    }
}

void frmUser::nameTest()
{
    if (m_closing)
        return;
    m_nameAccepted = true;
    // A blank name is never taken: 添加 refuses it as an empty required field.
    const std::string name = m_userName->Text().toStdString();
    if (accounts::isBlankName(name))
        return;
    // The file as it stands, not the window's copy.
    const std::unique_ptr<store::Recordset> users = openUserTable();
    if (!users) {
        m_nameAccepted = false;
        return;
    }
    if (accounts::nameTaken(*users, name)) {
        ShowMsg(NameTaken, MsgInformation);
        m_userName->setFocus();
        m_nameAccepted = false;
    }
}

// Whether leaving the name field or the level drop-down runs its test. Not when the focus goes
// to 取消 (the user is leaving), nor when a click on 添加 takes it (the add runs both tests in
// their turn), nor when it leaves the window (a message box, a menu, another window).
bool frmUser::testsOnFocusLoss(const QFocusEvent* event) const
{
    if (m_closing)
        return false;
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return false;
    // Qt names the widget that takes the focus before the one that loses it hears of it.
    QWidget* next = QApplication::focusWidget();
    if (!next || !isAncestorOf(next) || next == m_cancel)
        return false;
    return !(next == m_add && reason == Qt::MouseFocusReason);
}

bool frmUser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // Once the focus has arrived where it goes: a test that puts it back must not do so
        // while it is still on its way.
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (watched == m_userName->textBox() && testsOnFocusLoss(focus))
            QTimer::singleShot(0, this, &frmUser::nameTest);
        else if (watched == m_level && testsOnFocusLoss(focus))
            QTimer::singleShot(0, this, &frmUser::levelTest);
    } else if ((watched == m_password || watched == m_confirmation || watched == m_level) && isEnter(event)) {
        // Enter moves on as Tab does; the input field does so by itself.
        focusNextChild();
        return true;
    }
    return ChildForm::eventFilter(watched, event);
}

void frmUser::addUser()
{
    if (m_password->text() != m_confirmation->text()) {
        ShowMsg(PasswordsDiffer, MsgInformation);
        m_password->setFocus();
        return;
    }
    if (!CheckRequired(this))
        return;
    const QString name = m_userName->Text();
    const std::string nameText = name.toStdString();
    // A name of spaces only would let an empty name log in.
    if (accounts::isBlankName(nameText)) {
        ShowMsg(requiredFieldMessage(), MsgInformation);
        m_userName->setFocus();
        return;
    }
    levelTest();
    if (m_levelValue == 0)
        return;
    nameTest();
    if (!m_nameAccepted)
        return;
    if (!m_users && !openUsers())
        return;

    const QString hashed = hashPassword(m_password->text());
    if (hashed.isEmpty()) {
        ShowMsg(HashFailed, MsgInformation);
        return;
    }
    auto before = std::make_unique<store::Recordset>(*m_users);
    m_grid->setDataSource(nullptr); // rows change under it
    accounts::AccountProblem problem = accounts::AccountProblem::None;
    try {
        problem = accounts::appendAccount(*m_users, nameText, hashed.toStdString(), m_levelValue);
    } catch (const store::StoreError& error) {
        // An id the table's column cannot hold: the table, not the name, is the problem.
        restoreUsers(std::move(before));
        ShowMsg(tableProblemMessage(UserTable, error), MsgInformation);
        return;
    }
    if (problem != accounts::AccountProblem::None) {
        restoreUsers(std::move(before));
        const store::Column& nameColumn = m_users->column(m_users->fieldIndex(accounts::NameColumn));
        if (problem == accounts::AccountProblem::NameTooLong) {
            try {
                nameColumn.convertForAssignment(store::Value::text(nameText));
            } catch (const store::StoreError& error) {
                ShowMsg(refusedValueMessage(QStringLiteral("用户名"), name, nameColumn, error),
                        MsgInformation);
            }
        } else {
            // The window's copy may hold a name the file no longer has, or text pasted in.
            ShowMsg(problem == accounts::AccountProblem::NameTaken ? NameTaken : NameNotText, MsgInformation);
        }
        m_userName->setFocus();
        return;
    }
    // The name is tested again on the table as it stands, with the accounts of other runs: the
    // new account is the last row there.
    const auto nameFree = [nameText](const store::Recordset& merged) {
        return accounts::findAccount(merged, nameText) != merged.recordCount() - 1 ? NameTaken.toStdString()
                                                                                   : std::string();
    };
    if (!saveUsers(std::move(before), nameFree)) {
        // Nothing was written: the fields stay for another try.
        m_userName->setFocus();
        return;
    }
    m_userName->setText(QString());
    wipePasswordBox(m_password);
    wipePasswordBox(m_confirmation);
    openUsers();
}

void frmUser::deleteUser()
{
    if (!m_users || m_users->currentIndex() < 0)
        return; // no account shown, none to delete
    const QString name = m_grid->columnText(NameGridColumn);
    if (ShowMsg(QStringLiteral("您确认要删除 用户:") + name + QStringLiteral("的相关信息?"),
                MsgOkCancelQuestion) == MsgCancel)
        return;
    auto before = std::make_unique<store::Recordset>(*m_users);
    m_grid->setDataSource(nullptr); // rows change under it
    try {
        // Every account with exactly that name, the logged-in one and the last super
        // administrator included: the table tool's adduser gives one back.
        store::deleteMatchingRows(*m_users, accounts::NameColumn, name.toStdString());
    } catch (const store::StoreError& error) {
        restoreUsers(std::move(before));
        ShowMsg(tableProblemMessage(UserTable, error), MsgInformation);
        return;
    }
    if (!saveUsers(std::move(before)))
        return;
    openUsers();
}

void frmUser::cancel()
{
    // Set first, so that the focus leaving the fields as the window goes tests nothing.
    m_closing = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void frmUser::beforeColEdit(int columnIndex, bool& cancelEdit)
{
    // Names and levels are never changed in the grid.
    cancelEdit = columnIndex != PasswordGridColumn;
    if (!cancelEdit && m_users)
        m_beforeCellEdit = std::make_unique<store::Recordset>(*m_users);
}

store::Value frmUser::hashedCellPassword(const QString& typed)
{
    const QString hashed = hashPassword(typed);
    if (!hashed.isEmpty())
        return store::Value::text(hashed.toStdString());
    // Never an empty or a clear password: the row keeps the one it has.
    m_cellHashFailed = true;
    return m_users->field(accounts::PasswordColumn);
}

void frmUser::afterColUpdate(int columnIndex)
{
    if (columnIndex != PasswordGridColumn)
        return;
    if (m_cellHashFailed) {
        m_cellHashFailed = false;
        ShowMsg(HashFailed, MsgInformation);
        return;
    }
    // Written at once, so that the new password holds at the next login. Whatever happens, the
    // rows then are what the file holds (the grid tells of an edit after its editor has closed,
    // so the data source may change here).
    saveUsers(std::move(m_beforeCellEdit));
}

bool frmUser::saveUsers(std::unique_ptr<store::Recordset> before, const store::WholeTableCheck& check)
{
    // A file that went missing or was damaged since the window read it is not written over.
    SavedChanges saved = saveChangesOrExplain(*m_users, UserTable, check, UserColumns);
    // The table as it stands (with the change, or after a conflict without it); after a failed
    // write the rows as they were before the change.
    if (saved.fresh) {
        const int current = m_users->currentIndex();
        if (current >= 0 && current < saved.fresh->recordCount())
            saved.fresh->moveTo(current);
        restoreUsers(std::move(saved.fresh));
    } else if (before)
        restoreUsers(std::move(before));
    return saved.saved();
}

void frmUser::restoreUsers(std::unique_ptr<store::Recordset> before)
{
    m_grid->setDataSource(before.get());
    m_users = std::move(before);
}

void frmUser::closeEvent(QCloseEvent* event)
{
    // However the window goes, the focus-loss tests stay silent and no password stays behind.
    m_closing = true;
    wipePasswordBox(m_password);
    wipePasswordBox(m_confirmation);
    m_grid->setDataSource(nullptr);
    m_users.reset();
    m_beforeCellEdit.reset();
    ChildForm::closeEvent(event);
}

} // namespace app
