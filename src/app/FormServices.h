#pragma once

// The services every window uses: the credit in captions, the message box, the required
// field check and window placement.

#include "app/Credit.h"

#include <QString>

#include <functional>

class QWidget;
class QMdiSubWindow;

namespace app {

// Message box styles (button set plus icon) and the answers, with the platform's values.
enum MsgStyle : int {
    MsgInformation = 64,   // OK, information icon
    MsgYesNoQuestion = 36, // Yes and No, question icon
    MsgOkCancelQuestion = 33, // OK and Cancel, question icon
};
enum MsgAnswer : int { MsgOk = 1, MsgCancel = 2, MsgYes = 6, MsgNo = 7 };

// Gives every open top-level window and every open child window whose caption lacks
// CreditText the suffix "-" + CreditText. Calling it again changes nothing.
void AppendCredit();

// Shows a modal message box titled CreditText and returns the code of the pressed button.
int ShowMsg(const QString& prompt, int style);

// Walks the window's controls in their layout order; at the first input field or plain text
// box whose tag is exactly "1" and whose text is empty, shows "必填项,不允许为空!", gives it
// the focus and returns false. Returns true when there is none.
// Layout order is creation order: a depth-first walk of the child widgets in QObject order,
// entering frames and group boxes, not drop-downs, spin and date boxes, lists or grids.
// The program's composite controls mark themselves with dynamic properties, so that this
// walk needs no knowledge of their classes:
//   "quillonInputField" = true: one input field; its value is the property "Text";
//   "quillonComposite" = true: passed over whole (the record edit bar).
bool CheckRequired(QWidget* window);

// -1 keeps the window above all others, -2 returns it to the normal order; any other flag
// does nothing. Position and size are kept.
void SetTopMost(QWidget* window, int flag);

// Moves a child window of the main window to the top left of the main window's inner area,
// gives it that area's size, then calls AppendCredit.
void FitChild(QWidget* childWindow);

// The seam every modal box goes through. The real one draws a QMessageBox with Chinese
// button texts; tests install a recorder that answers with a scripted code.
struct MessageRequest {
    QString prompt;
    QString title;
    int style = MsgInformation; // for the digits-only box: 0 (only OK, no icon)
};
using MessagePresenter = std::function<int(const MessageRequest&)>;
// Installs a presenter; an empty function restores the real one. Returns the previous one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);
// Shows a box through the current presenter (ShowMsg and the digits-only box use it).
int presentMessage(const MessageRequest& request);

// The tag of a control, the free text every control carries (a dynamic property "Tag").
QString tagOf(const QWidget* control);
void setTag(QWidget* control, const QString& tag);

} // namespace app
