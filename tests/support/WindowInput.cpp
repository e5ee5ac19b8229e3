/*
 * Drives the windows through Qt's test events: helpers find a widget by object name, check it,
 * then send keys or clicks. A failed check returns from the helper alone, so the calling test runs
 * on unless it looks at the failure state itself.
 */
#include "support/WindowInput.h"

#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "windows/mdiFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace testsupport {

void typeInto(QWidget* box, const QString& text)
{
    QVERIFY(box);
    box->setFocus(Qt::MouseFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(box); line && !line->hasSelectedText())
        line->clear();
    // One event carries the whole text, so characters without a key of their own, such as Chinese
    // ones, can be typed.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

void typeIntoField(QWidget* window, const char* field, const QString& text)
{
    auto* found = window->findChild<app::UsrText*>(QLatin1String(field));
    QVERIFY2(found, field);
    // Emptied directly: Ctrl+A is a character that the digits-only fields refuse aloud.
    found->setText(QString());
    QTest::mouseClick(found->textBox(), Qt::LeftButton);
    QTest::sendKeyEvent(QTest::Click, found->textBox(), Qt::Key_unknown, text, Qt::NoModifier);
    // Catches a field that refused or changed some of the characters.
    QCOMPARE(found->Text(), text);
}

void clickButton(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(button && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickBar(QWidget* window, const char* button)
{
    auto* bar = window->findChild<app::usrBar*>(QStringLiteral("usrBar1"));
    QVERIFY(bar);
    // Searching from the bar keeps a button of the same name elsewhere in the window from being
    // clicked.
    clickButton(bar, button);
}

void chooseByKeyboard(QComboBox* dropDown, int index)
{
    QVERIFY(dropDown && index >= 0 && index < dropDown->count());
    // Its list opened with Alt+Down, walked from the top and taken with Enter.
    QWidget* keys = dropDown->isEditable() ? static_cast<QWidget*>(dropDown->lineEdit()) : dropDown;
    // An editable drop-down takes its keys in the line edit, a plain one in itself.
    keys->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keys, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(dropDown->view()->isVisible());
    QTest::keyClick(dropDown->view(), Qt::Key_Home);
    // Home selects row 0, so index 2 takes two presses of Down.
    for (int step = 0; step < index; ++step)
        QTest::keyClick(dropDown->view(), Qt::Key_Down);
    QTest::keyClick(dropDown->view(), Qt::Key_Return);
    QTRY_VERIFY(!dropDown->view()->isVisible());
    // Also catches a walk that ended on another row, for instance because a disabled item was
    // skipped.
    QCOMPARE(dropDown->currentIndex(), index);
    QCOMPARE(dropDown->currentText(), dropDown->itemText(index));
}

QWidget* openedWindow(const app::mdiFrm& main, const char* name)
{
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList()) {
        // A closed window can stay in the list while hidden, so hidden ones are passed over.
        if (sub->widget() && sub->widget()->objectName() == QLatin1String(name) && !sub->isHidden()) {
            if (!QTest::qWaitForWindowExposed(sub))
                qWarning("%s was not shown", name);
            return sub->widget();
        }
    }
    return nullptr;
}

void runCommand(app::mdiFrm& main, const char* name)
{
    auto* action = main.findChild<QAction*>(QLatin1String(name));
    // Without this check a wrong name would lead to a call through a null pointer.
    QVERIFY2(action, name);
    action->trigger();
}

} // namespace testsupport
