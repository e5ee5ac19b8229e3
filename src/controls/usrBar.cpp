#include "controls/usrBar.h"

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/Twips.h"
#include "controls/FormBuilder.h"

#include <QFont>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace app {

namespace {
constexpr int ButtonWidthTwips = 735;
constexpr int ButtonHeightTwips = 300;
} // namespace

usrBar::usrBar(QWidget* parent) : QWidget(parent)
{
    // The required-field check passes over the bar as one control.
    setProperty("quillonComposite", true);

    setFont(buttonFont());

    m_addNew = addButton(QStringLiteral("IsBAddNew"), QStringLiteral("新增"), 0);
    m_edit = addButton(QStringLiteral("IsBEdit"), QStringLiteral("编辑"), 840);
    m_delData = addButton(QStringLiteral("IsBDelData"), QStringLiteral("删除"), 1680);
    m_save = addButton(QStringLiteral("IsBSave"), QStringLiteral("保存"), 2520);
    m_cancel = addButton(QStringLiteral("IsBCancel"), QStringLiteral("取消"), 3360);
    m_close = addButton(QStringLiteral("IsBClose"), QStringLiteral("关闭"), 4200);
    m_save->setEnabled(false);

    // Whatever size a layout offers, the bar keeps the size of its row of buttons.
    setFixedSize(twipsToPixels(WidthTwips, HeightTwips));

    connect(m_addNew, &QPushButton::clicked, this, &usrBar::addNewClicked);
    connect(m_edit, &QPushButton::clicked, this, &usrBar::editClicked);
    connect(m_delData, &QPushButton::clicked, this, &usrBar::delDataClicked);
    connect(m_save, &QPushButton::clicked, this, &usrBar::saveClicked);
    connect(m_cancel, &QPushButton::clicked, this, &usrBar::cancelClicked);
    connect(m_close, &QPushButton::clicked, this, &usrBar::closeClicked);
}

QPushButton* usrBar::addButton(const QString& name, const QString& caption, int leftTwips)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setGeometry(twipsRect(leftTwips, 0, ButtonWidthTwips, ButtonHeightTwips));
    pressOnEnter(button);
    return button;
}

bool usrBar::DelInfo(const QString& str1)
{
    if (str1.isEmpty()) {
        return true;
    }
    const QString prompt = QStringLiteral("您确定要删除 ") + str1 + QStringLiteral(" 的信息?");
    return ShowMsg(prompt, MsgYesNoQuestion) != MsgNo;
}

void usrBar::SaveStatic(bool blnVar)
{
    m_saveResult = blnVar;
}

void usrBar::AddNewEnable()
{
    m_addOnly = true;
}

void usrBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AppendCredit();
}

void usrBar::setIdleButtons()
{
    m_addNew->setEnabled(true);
    m_edit->setEnabled(true);
    m_delData->setEnabled(true);
    m_save->setEnabled(false);
    m_cancel->setEnabled(true);
}

void usrBar::setEditingButtons()
{
    m_addNew->setEnabled(false);
    m_edit->setEnabled(false);
    m_delData->setEnabled(false);
    m_save->setEnabled(true);
}

// Every click tells the window first and lets its handler run to its end, so the window
// still sees the edit state of before the click (the Save handler relies on it). A handler
// may close the window; the bar then has nothing left to do.

void usrBar::addNewClicked()
{
    QPointer<usrBar> self(this);
    emit AddNew();
    if (!self) {
        return;
    }
    if (m_addOnly) {
        m_addNew->setEnabled(false);
        return;
    }
    m_state = Adding;
    setEditingButtons();
}

void usrBar::editClicked()
{
    QPointer<usrBar> self(this);
    emit Edit();
    if (!self) {
        return;
    }
    m_state = Editing;
    setEditingButtons();
}

void usrBar::delDataClicked()
{
    // Only the super administrator deletes; a level that is not a number is refused as well.
    if (currentUserLevelNumber() != 1) {
        ShowMsg(QStringLiteral("你没有权限删除"), MsgInformation);
        return;
    }
    QPointer<usrBar> self(this);
    emit DelData();
    if (!self) {
        return;
    }
    m_save->setEnabled(false);
}

void usrBar::saveClicked()
{
    QPointer<usrBar> self(this);
    emit Save();
    if (!self) {
        return;
    }
    // A failed save keeps the mode, so the next 保存 reaches the window in the same one.
    if (m_saveResult) {
        m_state = Idle;
        setIdleButtons();
    }
}

void usrBar::cancelClicked()
{
    QPointer<usrBar> self(this);
    emit Cancel();
    if (!self) {
        return;
    }
    m_state = Idle;
    setIdleButtons();
}

void usrBar::closeClicked()
{
    QPointer<usrBar> self(this);
    emit CloseForm();
    if (!self) {
        return;
    }
    // In the main window a record window is an MDI child; window() would be the main window.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(ancestor)) {
            child->close();
            return;
        }
    }
    window()->close();
}

} // namespace app
