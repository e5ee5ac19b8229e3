#pragma once

// Real input for the windows of a whole-program test: typing (Chinese included) into a
// window's fields, clicking its buttons and the record edit bar's, choosing a drop-down item
// with the keyboard, and finding the child windows open in the main window. Each helper
// records a test failure when what it needs is not there.

#include <QString>

class QComboBox;
class QWidget;

namespace app {
class mdiFrm;
}

namespace testsupport {

// Gives the box the focus and types the text as one key event; a text box's old text goes
// first unless it is selected (then the typing replaces the selection).
void typeInto(QWidget* box, const QString& text);
// Empties the input field (UsrText) named `field` of the window, clicks into it and types.
void typeIntoField(QWidget* window, const char* field, const QString& text);
// Clicks the enabled push button named `name` of the window.
void clickButton(QWidget* window, const char* name);
// Clicks a button of the window's record edit bar ("IsBSave").
void clickBar(QWidget* window, const char* button);
// Chooses the drop-down's item from its list with the keyboard, so that its text is the item's.
void chooseByKeyboard(QComboBox* dropDown, int index);

// The shown child window of that name, or nullptr.
QWidget* openedWindow(const app::mdiFrm& main, const char* name);
// Triggers the main window's command (its QAction) of that object name.
void runCommand(app::mdiFrm& main, const char* name);

} // namespace testsupport
