#include "app/FormServices.h"

#include "app/StudentRules.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include <vector>

namespace app {

namespace {

const char* const TagProperty = "Tag";
// Set by the program's own composite controls: an input field counts as one control with
// its Text; any other composite is passed over as a whole.
const char* const InputFieldProperty = "quillonInputField";
const char* const CompositeProperty = "quillonComposite";
const char* const TextProperty = "Text";

// A window counts as open from its creation (windows fit themselves and take the credit
// while they load, before they are shown) until it is hidden or closed.
bool isOpen(const QWidget* window)
{
    return !window->isHidden() || !window->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool isDocumentWindow(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Widget || type == Qt::Window || type == Qt::Dialog;
}

void appendCreditTo(QWidget* window)
{
    const QString credit = CreditText();
    const QString caption = window->windowTitle();
    if (caption.contains(credit))
        return;
    // The credit starts with its own dash, so captions end "...--设计制作..." on purpose.
    window->setWindowTitle(caption + QLatin1Char('-') + credit);
}

struct ButtonChoice {
    const char16_t* text;
    QMessageBox::ButtonRole role;
    int answer;
};

// The button sets of the platform's box styles (style modulo 16), with their answer codes.
std::vector<ButtonChoice> buttonsFor(int style)
{
    const ButtonChoice ok{u"确定", QMessageBox::AcceptRole, MsgOk};
    const ButtonChoice cancel{u"取消", QMessageBox::RejectRole, MsgCancel};
    const ButtonChoice abort{u"终止", QMessageBox::RejectRole, 3};
    const ButtonChoice retry{u"重试", QMessageBox::AcceptRole, 4};
    const ButtonChoice ignore{u"忽略", QMessageBox::AcceptRole, 5};
    const ButtonChoice yes{u"是", QMessageBox::YesRole, MsgYes};
    const ButtonChoice no{u"否", QMessageBox::NoRole, MsgNo};
    switch (style & 0x0F) {
    case 1:
        return {ok, cancel};
    case 2:
        return {abort, retry, ignore};
    case 3:
        return {yes, no, cancel};
    case 4:
        return {yes, no};
    case 5:
        return {retry, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon iconFor(int style)
{
    switch (style & 0xF0) {
    case 16:
        return QMessageBox::Critical;
    case 32:
        return QMessageBox::Question;
    case 48:
        return QMessageBox::Warning;
    case 64:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int showMessageBox(const MessageRequest& request)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(request.title);
    box.setTextFormat(Qt::PlainText);
    QString prompt = request.prompt;
    prompt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(prompt);
    box.setIcon(iconFor(request.style));

    std::vector<std::pair<QAbstractButton*, int>> answers;
    for (const ButtonChoice& choice : buttonsFor(request.style)) {
        QPushButton* button = box.addButton(QString::fromUtf16(choice.text), choice.role);
        answers.emplace_back(button, choice.answer);
        if (choice.answer == MsgCancel)
            box.setEscapeButton(button);
    }
    box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
    if (answers.size() == 1)
        box.setEscapeButton(answers.front().first);

    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : answers) {
        if (button == clicked)
            return answer;
    }
    // Closed without a button: the answer of the escape button, else of the first one.
    for (const auto& [button, answer] : answers) {
        if (button == box.escapeButton())
            return answer;
    }
    return answers.front().second;
}

MessagePresenter& currentPresenter()
{
    static MessagePresenter presenter = showMessageBox;
    return presenter;
}

// Controls the required-field walk does not enter: their inner parts are not fields of the
// window (a drop-down's edit box, a date picker's text, a grid's cell editor).
bool hasOwnInnerControls(const QWidget* control)
{
    return qobject_cast<const QComboBox*>(control) || qobject_cast<const QAbstractSpinBox*>(control) ||
           qobject_cast<const QAbstractItemView*>(control) || qobject_cast<const QTextEdit*>(control) ||
           qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QMdiArea*>(control);
}

bool isRequired(const QWidget* control) { return tagOf(control) == QLatin1String("1"); }

// Depth-first in creation order, which is the order the window lays its controls out in.
QWidget* firstEmptyRequired(const QObject* parent)
{
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow())
            continue;
        if (control->property(InputFieldProperty).toBool()) {
            if (isRequired(control) && control->property(TextProperty).toString().isEmpty())
                return control;
            continue;
        }
        if (control->property(CompositeProperty).toBool() || hasOwnInnerControls(control))
            continue;
        if (auto* box = qobject_cast<QLineEdit*>(control)) {
            if (isRequired(box) && box->text().isEmpty())
                return box;
            continue;
        }
        if (QWidget* inner = firstEmptyRequired(control))
            return inner;
    }
    return nullptr;
}

QMdiSubWindow* subWindowOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    }
    return nullptr;
}

} // namespace

void AppendCredit()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || !isDocumentWindow(window) || !isOpen(window))
            continue;
        appendCreditTo(window);
        for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
            for (QMdiSubWindow* sub : area->findChildren<QMdiSubWindow*>()) {
                if (sub->mdiArea() != area || !isOpen(sub))
                    continue;
                appendCreditTo(sub);
                // The child window's own caption follows, so that both tell the same.
                if (QWidget* inner = sub->widget())
                    inner->setWindowTitle(sub->windowTitle());
            }
        }
    }
}

int ShowMsg(const QString& prompt, int style) { return presentMessage({prompt, CreditText(), style}); }

bool CheckRequired(QWidget* window)
{
    if (!window)
        return true;
    QWidget* empty = firstEmptyRequired(window);
    if (!empty)
        return true;
    ShowMsg(requiredFieldMessage(), MsgInformation);
    // After the box, which gives the focus back to where it was when it opened.
    empty->setFocus(Qt::OtherFocusReason);
    return false;
}

void SetTopMost(QWidget* window, int flag)
{
    if (!window || (flag != -1 && flag != -2))
        return;
    QWidget* top = window->window();
    const bool onTop = flag == -1;
    if (top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const QRect geometry = top->geometry();
    const bool wasVisible = top->isVisible();
    const bool neverShownOrHidden = !top->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Changing the flags hides the window and may move it: put it back as it was.
    top->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (top->geometry() != geometry)
        top->setGeometry(geometry);
    if (wasVisible)
        top->show();
    else if (neverShownOrHidden)
        top->setAttribute(Qt::WA_WState_ExplicitShowHide, false); // still loading: counts as open
}

void FitChild(QWidget* childWindow)
{
    if (QMdiSubWindow* sub = childWindow ? subWindowOf(childWindow) : nullptr) {
        if (QMdiArea* area = sub->mdiArea())
            sub->setGeometry(QRect(QPoint(0, 0), area->viewport()->size()));
    }
    AppendCredit();
}

MessagePresenter setMessagePresenter(MessagePresenter presenter)
{
    MessagePresenter previous = currentPresenter();
    currentPresenter() = presenter ? std::move(presenter) : MessagePresenter(showMessageBox);
    return previous;
}

int presentMessage(const MessageRequest& request) { return currentPresenter()(request); }

QString tagOf(const QWidget* control)
{
    return control ? control->property(TagProperty).toString() : QString();
}

void setTag(QWidget* control, const QString& tag)
{
    if (control)
        control->setProperty(TagProperty, tag);
}

} // namespace app
