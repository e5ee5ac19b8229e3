#include "controls/UsrText.h"

#include "app/DigitsOnly.h"
#include "app/FormServices.h"
#include "app/Twips.h"
#include "controls/OleColor.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>

namespace app {

namespace {

constexpr int EnterCode = 13;
constexpr int BackspaceCode = 8;

const QString DefaultText = QStringLiteral("Text1");
// The digits-only box carries the program's own name, not the credit that ShowMsg uses.
const QString DigitsOnlyTitle = QStringLiteral("Quillon");

const QString KeyBackColor = QStringLiteral("BackColor");
const QString KeyForeColor = QStringLiteral("ForeColor");
const QString KeyEnabled = QStringLiteral("Enabled");
const QString KeyFont = QStringLiteral("Font");
const QString KeyAppearance = QStringLiteral("Appearance");
const QString KeyAlignment = QStringLiteral("Alignment");
const QString KeyText = QStringLiteral("Text");
const QString KeyIsStyle = QStringLiteral("isStyle");
const QString KeyIsColorGetFocus = QStringLiteral("isColorGetFocus");
const QString KeyIsNumber = QStringLiteral("IsNumber"); // spelled with a capital I in the definitions
const QString KeyIsChangeColorGetFocus = QStringLiteral("isChangeColorGetFocus");

// The control characters of the box's editing shortcuts (Ctrl+A, C, V, X, Y, Z): they edit
// the text rather than type into it, and a paste is judged by what it puts in.
bool isEditingShortcut(int code)
{
    return code == 1 || code == 3 || code == 22 || code == 24 || code == 25 || code == 26;
}

bool digitsOnlyAllows(int code)
{
    return isDigitOrPoint(char32_t(code)) || code == EnterCode || code == BackspaceCode ||
           isEditingShortcut(code);
}

// The box's standard menu wires its paste entry straight to the box (by name in some Qt
// versions); the entry that lets go of that connection is the paste entry.
bool releasesBoxPaste(QAction* action, QLineEdit* box)
{
    if (QObject::disconnect(action, &QAction::triggered, box, &QLineEdit::paste)) {
        return true;
    }
    const QMetaObject* actionMeta = action->metaObject();
    const QMetaObject* boxMeta = box->metaObject();
    return QObject::disconnect(action, actionMeta->method(actionMeta->indexOfSignal("triggered()")), box,
                               boxMeta->method(boxMeta->indexOfSlot("paste()")));
}

// Shift state as the event arguments carry it: 1 Shift, 2 Ctrl, 4 Alt.
int shiftMask(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= 1;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= 2;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= 4;
    }
    return mask;
}

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

int buttonMask(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

struct KeyCodeEntry {
    int key;
    int code;
    int keypadCode; // the code of the same key on the numeric keypad
};

// Keys whose desktop code is not their own Qt value. Shifted digits report their digit key;
// punctuation reports the key it sits on.
constexpr KeyCodeEntry keyCodes[] = {
    {Qt::Key_Backspace, 8, 8},      {Qt::Key_Tab, 9, 9},
    {Qt::Key_Backtab, 9, 9},        {Qt::Key_Clear, 12, 12},
    {Qt::Key_Return, 13, 13},       {Qt::Key_Enter, 13, 13},
    {Qt::Key_Shift, 16, 16},        {Qt::Key_Control, 17, 17},
    {Qt::Key_Alt, 18, 18},          {Qt::Key_Pause, 19, 19},
    {Qt::Key_CapsLock, 20, 20},     {Qt::Key_Escape, 27, 27},
    {Qt::Key_Space, 32, 32},        {Qt::Key_PageUp, 33, 33},
    {Qt::Key_PageDown, 34, 34},     {Qt::Key_End, 35, 35},
    {Qt::Key_Home, 36, 36},         {Qt::Key_Left, 37, 37},
    {Qt::Key_Up, 38, 38},           {Qt::Key_Right, 39, 39},
    {Qt::Key_Down, 40, 40},         {Qt::Key_Insert, 45, 45},
    {Qt::Key_Delete, 46, 46},       {Qt::Key_NumLock, 144, 144},
    {Qt::Key_ScrollLock, 145, 145}, {Qt::Key_ParenRight, '0', '0'},
    {Qt::Key_Exclam, '1', '1'},     {Qt::Key_At, '2', '2'},
    {Qt::Key_NumberSign, '3', '3'}, {Qt::Key_Dollar, '4', '4'},
    {Qt::Key_Percent, '5', '5'},    {Qt::Key_AsciiCircum, '6', '6'},
    {Qt::Key_Ampersand, '7', '7'},  {Qt::Key_Asterisk, '8', 106},
    {Qt::Key_ParenLeft, '9', '9'},  {Qt::Key_Plus, 187, 107},
    {Qt::Key_Minus, 189, 109},      {Qt::Key_Period, 190, 110},
    {Qt::Key_Slash, 191, 111},      {Qt::Key_Semicolon, 186, 186},
    {Qt::Key_Colon, 186, 186},      {Qt::Key_Equal, 187, 187},
    {Qt::Key_Comma, 188, 188},      {Qt::Key_Less, 188, 188},
    {Qt::Key_Underscore, 189, 189}, {Qt::Key_Greater, 190, 190},
    {Qt::Key_Question, 191, 191},   {Qt::Key_QuoteLeft, 192, 192},
    {Qt::Key_AsciiTilde, 192, 192}, {Qt::Key_BracketLeft, 219, 219},
    {Qt::Key_BraceLeft, 219, 219},  {Qt::Key_Backslash, 220, 220},
    {Qt::Key_Bar, 220, 220},        {Qt::Key_BracketRight, 221, 221},
    {Qt::Key_BraceRight, 221, 221}, {Qt::Key_Apostrophe, 222, 222},
    {Qt::Key_QuoteDbl, 222, 222},
};

// The desktop's virtual key code of a key, which the key events carry: letters and digits
// are their upper-case ASCII codes, the other keys have codes of their own (0 if none).
int virtualKeyCode(const QKeyEvent* event)
{
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        return 96 + (key - Qt::Key_0);
    }
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        return 112 + (key - Qt::Key_F1);
    }
    for (const KeyCodeEntry& entry : keyCodes) {
        if (entry.key == key) {
            return keypad ? entry.keypadCode : entry.code;
        }
    }
    return 0;
}

// The characters a key press types, as character codes: Enter 13, Backspace 8, Escape 27,
// Ctrl with a letter its control code. Keys that type nothing (arrows, Delete, function
// keys, Alt combinations) give an empty text; Tab belongs to the focus chain.
QString typedText(const QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(EnterCode));
    case Qt::Key_Backspace:
        return QString(QChar(BackspaceCode));
    case Qt::Key_Escape:
        return QString(QChar(27));
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return {};
    default:
        break;
    }
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) {
            return QString(QChar(key - Qt::Key_A + 1));
        }
        return {};
    }
    // Ctrl+Alt is AltGr on some keyboards and types a character; Alt alone types none.
    if (held != Qt::KeyboardModifiers() && held != (Qt::ControlModifier | Qt::AltModifier)) {
        return {};
    }
    QString text = event->text();
    text.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    return text;
}

quint32 colorValue(const QVariant& value, quint32 fallback)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok ? quint32(number) : fallback;
}

int intValue(const QVariant& value, int fallback)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

} // namespace

UsrText::UsrText(QWidget* parent)
    : QWidget(parent), m_backColor(OleWindowBackground), m_foreColor(OleWindowText)
{
    // Marks the field for the required-field check, which reads its Text and does not walk
    // into it.
    setProperty("quillonInputField", true);

    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("txtText1"));
    m_box->setText(DefaultText);
    m_box->move(0, 0);
    m_box->installEventFilter(this);
    setFocusPolicy(m_box->focusPolicy());
    setFocusProxy(m_box);
    setMinimumHeight(twipsToPixels(MinimumHeightTwips));
    applyColors();

    // A window that takes the focus back while inactive (after a modal box) gives no
    // focus-out to the field it left; the field follows the window's focus here too.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_hasFieldFocus && now && now != m_box && now->window() == m_box->window()) {
            loseFocus();
        }
    });
}

QString UsrText::Text() const
{
    return m_box->text();
}

void UsrText::setText(const QString& text)
{
    m_box->setText(text);
    emit propertyChanged(KeyText);
}

void UsrText::setBackColor(quint32 color)
{
    m_backColor = color;
    applyColors();
    emit propertyChanged(KeyBackColor);
}

void UsrText::setForeColor(quint32 color)
{
    m_foreColor = color;
    applyColors();
    emit propertyChanged(KeyForeColor);
}

bool UsrText::boxEnabled() const
{
    return m_box->isEnabled();
}

void UsrText::setBoxEnabled(bool enabled)
{
    m_box->setEnabled(enabled);
    emit propertyChanged(KeyEnabled);
}

QFont UsrText::boxFont() const
{
    return m_box->font();
}

void UsrText::setBoxFont(const QFont& font)
{
    m_box->setFont(font);
    emit propertyChanged(KeyFont);
}

void UsrText::setAppearance(int appearance)
{
    m_appearance = appearance;
    m_box->setFrame(appearance != 0);
    emit propertyChanged(KeyAppearance);
}

void UsrText::setAlignment(int alignment)
{
    m_alignment = alignment;
    const Qt::Alignment horizontal = alignment == 1   ? Qt::AlignRight
                                     : alignment == 2 ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
    m_box->setAlignment(horizontal | Qt::AlignVCenter);
    emit propertyChanged(KeyAlignment);
}

void UsrText::setIsStyle(int style)
{
    m_isStyle = style;
    emit propertyChanged(KeyIsStyle);
}

void UsrText::setIsColorGetFocus(quint32 color)
{
    m_isColorGetFocus = color;
    emit propertyChanged(KeyIsColorGetFocus);
}

void UsrText::setIsNumber(bool digitsOnly)
{
    // Intended: the only property whose change the host is not told about.
    m_isNumber = digitsOnly;
}

void UsrText::setIsChangeColorGetFocus(bool change)
{
    m_isChangeColorGetFocus = change;
    emit propertyChanged(KeyIsChangeColorGetFocus);
}

QFont UsrText::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

void UsrText::loadSettings(const PropertyBag& bag)
{
    m_backColor = colorValue(bag.read(KeyBackColor), OleWindowBackground);
    m_foreColor = colorValue(bag.read(KeyForeColor), OleWindowText);
    applyColors();
    m_box->setEnabled(bag.read(KeyEnabled, true).toBool());

    QFont font; // with nothing set, the box follows the window's font
    const QVariant storedFont = bag.read(KeyFont);
    if (storedFont.typeId() == QMetaType::QFont) {
        font = storedFont.value<QFont>();
    } else if (storedFont.typeId() == QMetaType::QString) {
        font.fromString(storedFont.toString());
    }
    m_box->setFont(font);

    m_appearance = intValue(bag.read(KeyAppearance), 1);
    m_box->setFrame(m_appearance != 0);
    m_alignment = intValue(bag.read(KeyAlignment), 0);
    m_box->setAlignment((m_alignment == 1   ? Qt::AlignRight
                         : m_alignment == 2 ? Qt::AlignHCenter
                                            : Qt::AlignLeft) |
                        Qt::AlignVCenter);
    m_box->setText(bag.read(KeyText, DefaultText).toString());
    m_isStyle = intValue(bag.read(KeyIsStyle), DefaultIsStyle);
    m_isColorGetFocus = colorValue(bag.read(KeyIsColorGetFocus), DefaultColorGetFocus);
    m_isNumber = bag.read(KeyIsNumber, false).toBool();
    m_isChangeColorGetFocus = bag.read(KeyIsChangeColorGetFocus, true).toBool();
}

void UsrText::saveSettings(PropertyBag& bag) const
{
    if (m_backColor != OleWindowBackground) {
        bag.write(KeyBackColor, m_backColor);
    }
    if (m_foreColor != OleWindowText) {
        bag.write(KeyForeColor, m_foreColor);
    }
    if (!m_box->isEnabled()) {
        bag.write(KeyEnabled, false);
    }
    if (m_box->font() != ambientFont()) {
        bag.write(KeyFont, m_box->font());
    }
    if (m_appearance != 1) {
        bag.write(KeyAppearance, m_appearance);
    }
    if (m_alignment != 0) {
        bag.write(KeyAlignment, m_alignment);
    }
    if (m_box->text() != DefaultText) {
        bag.write(KeyText, m_box->text());
    }
    if (m_isStyle != DefaultIsStyle) {
        bag.write(KeyIsStyle, qint32(m_isStyle));
    }
    if (m_isColorGetFocus != DefaultColorGetFocus) {
        bag.write(KeyIsColorGetFocus, m_isColorGetFocus);
    }
    if (m_isNumber) {
        bag.write(KeyIsNumber, true);
    }
    if (!m_isChangeColorGetFocus) {
        bag.write(KeyIsChangeColorGetFocus, false);
    }
}

QSize UsrText::sizeHint() const
{
    const QSize boxHint = m_box->sizeHint();
    return {boxHint.width(), qMax(boxHint.height(), minimumHeight())};
}

void UsrText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (height() < minimumHeight()) {
        resize(width(), minimumHeight());
        return;
    }
    m_box->setGeometry(0, 0, width(), height());
}

void UsrText::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors(); // system colours follow the window's palette
    }
}

void UsrText::applyColors()
{
    const QPalette inherited = palette();
    QColor back = oleToColor(m_backColor, inherited);
    QColor fore = oleToColor(m_foreColor, inherited);
    QPalette boxPalette = m_box->palette();
    boxPalette.setColor(QPalette::Base, back.isValid() ? back : inherited.color(QPalette::Base));
    boxPalette.setColor(QPalette::Text, fore.isValid() ? fore : inherited.color(QPalette::Text));
    m_box->setPalette(boxPalette);
}

bool UsrText::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box) {
        return QWidget::eventFilter(watched, event);
    }
    QObject* box = m_box;
    switch (event->type()) {
    case QEvent::KeyPress:
        return filterKeyPress(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return filterKeyRelease(static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod:
        return filterInputMethod(static_cast<QInputMethodEvent*>(event));
    case QEvent::FocusIn: {
        // The box does its own focus handling first (it selects on a Tab focus, and a mouse
        // focus leaves the cursor where it stood); the field's rules then win.
        const bool hadSelection = m_box->hasSelectedText();
        box->event(event);
        gainFocus(static_cast<QFocusEvent*>(event)->reason(), hadSelection);
        return true;
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            loseFocus();
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return filterMouse(static_cast<QMouseEvent*>(event));
    case QEvent::ContextMenu:
        return filterContextMenu(static_cast<QContextMenuEvent*>(event));
    case QEvent::Drop:
        return filterDrop(static_cast<QDropEvent*>(event));
    default:
        return false;
    }
}

bool UsrText::filterKeyPress(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        return false;
    }
    int keyCode = virtualKeyCode(event);
    int shift = shiftMask(event->modifiers());
    const int pressedCode = keyCode;
    emit KeyDown(keyCode, shift);

    const QString typed = typedText(event);
    if (typed.isEmpty()) {
        // A key without a character is dropped when the owner cleared its code.
        if (pressedCode != 0 && keyCode == 0) {
            return true;
        }
    } else {
        QString kept;
        if (typeCharacters(typed, kept)) {
            insertCharacters(kept);
            return true;
        }
    }
    // Unchanged: the box handles the key itself, its shortcuts included; a paste (Ctrl+V,
    // Shift+Insert) first has its text judged.
    return event->matches(QKeySequence::Paste) && refusesPasted(QGuiApplication::clipboard()->text());
}

bool UsrText::filterKeyRelease(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        return false;
    }
    int keyCode = virtualKeyCode(event);
    int shift = shiftMask(event->modifiers());
    const int releasedCode = keyCode;
    emit KeyUp(keyCode, shift);
    return releasedCode != 0 && keyCode == 0;
}

bool UsrText::filterInputMethod(QInputMethodEvent* event)
{
    // Text composed by an input method is typed too and goes through the same steps.
    if (event->commitString().isEmpty()) {
        return false;
    }
    QString kept;
    if (!typeCharacters(event->commitString(), kept)) {
        return false;
    }
    kept.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
    QInputMethodEvent replacement(event->preeditString(), event->attributes());
    replacement.setCommitString(kept, event->replacementStart(), event->replacementLength());
    static_cast<QObject*>(m_box)->event(&replacement);
    return true;
}

bool UsrText::typeCharacters(const QString& typed, QString& kept)
{
    int tabsDue = 0;
    bool changed = false;
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype width = typed.at(i).isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        const QString character = typed.mid(i, width);
        const int code = int(character.toUcs4().value(0));
        if (code == EnterCode && (m_isStyle == 2 || m_isStyle == 0)) {
            ++tabsDue;
        }
        const int result = typeCharacter(code);
        if (result != code) {
            changed = true;
        }
        if (result == code) {
            kept += character;
        } else if (result > 0) {
            const char32_t replacement = char32_t(result);
            kept += QString::fromUcs4(&replacement, 1);
        }
        i += width;
    }
    // Queued only now: an owner's handler that opens a modal box runs an event loop, which
    // would otherwise take the Tab while the box is up.
    for (; tabsDue > 0; --tabsDue) {
        queueTab();
    }
    return changed;
}

int UsrText::typeCharacter(int code)
{
    if (code == EnterCode) {
        emit EnterClick();
    }
    emit KeyPress(code);
    // The filter judges the code as the owner left it: a code the owner cleared to 0 is
    // a control character too and gets the box.
    if (m_isNumber && !digitsOnlyAllows(code)) {
        showDigitsOnlyMessage();
        code = 0;
    }
    return code;
}

void UsrText::showDigitsOnlyMessage()
{
    presentMessage({digitsOnlyMessage(), DigitsOnlyTitle, 0});
}

bool UsrText::holdsRefusedCharacter(const QString& text) const
{
    if (!m_isNumber || m_box->isReadOnly()) {
        return false;
    }
    return !holdsOnlyDigits(text);
}

bool UsrText::refusesPasted(const QString& text)
{
    if (!holdsRefusedCharacter(text)) {
        return false;
    }
    showDigitsOnlyMessage();
    return true;
}

void UsrText::pasteFromClipboard()
{
    if (!refusesPasted(QGuiApplication::clipboard()->text())) {
        m_box->paste();
    }
}

bool UsrText::filterContextMenu(QContextMenuEvent* event)
{
    if (!m_isNumber || m_box->contextMenuPolicy() != Qt::DefaultContextMenu) {
        return false;
    }
    // The box's own menu, with its paste entry routed through the filter.
    QMenu* menu = m_box->createStandardContextMenu();
    if (!menu) {
        return false;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (releasesBoxPaste(action, m_box)) {
            connect(action, &QAction::triggered, this, &UsrText::pasteFromClipboard);
        }
    }
    menu->popup(event->globalPos());
    event->accept();
    return true;
}

bool UsrText::filterDrop(QDropEvent* event)
{
    const QString dropped = event->mimeData()->text();
    if (dropped.isNull() || !holdsRefusedCharacter(dropped)) {
        return false;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    // Ends the drop cursor the drag showed, as a drag that leaves does.
    QDragLeaveEvent leave;
    static_cast<QObject*>(m_box)->event(&leave);
    // Shown once the drop has returned, so that the drag's source is not kept waiting
    // while the box is read.
    QMetaObject::invokeMethod(this, &UsrText::showDigitsOnlyMessage, Qt::QueuedConnection);
    return true;
}

void UsrText::insertCharacters(const QString& characters)
{
    if (m_box->isReadOnly()) {
        return;
    }
    for (QChar c : characters) {
        if (c.unicode() == BackspaceCode) {
            m_box->backspace();
        } else if (c.unicode() >= 32 && c.unicode() != 127) {
            m_box->insert(QString(c));
        }
    }
}

void UsrText::queueTab()
{
    // Posted, so it reaches the box only after the owner's EnterClick and KeyPress
    // handlers have returned; the box then moves on as a Tab press would, from wherever
    // the window's focus stands by then.
    QCoreApplication::postEvent(m_box, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
}

bool UsrText::filterMouse(QMouseEvent* event)
{
    const QPointF position = event->position();
    int shift = shiftMask(event->modifiers());
    // Positions are reported in twips, the unit of every layout in the program.
    float x = float(pixelsToTwips(qRound(position.x())));
    float y = float(pixelsToTwips(qRound(position.y())));
    int button = 0;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        button = buttonCode(event->button());
        emit MouseDown(button, shift, x, y);
        if (m_selectAfterMousePress) {
            // A click that brought the focus: the box places its cursor first, then the
            // field selects its text so that the click does not undo the selection.
            m_selectAfterMousePress = false;
            static_cast<QObject*>(m_box)->event(event);
            selectWholeText();
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        m_skipNextClick = true;
        emit DblClick();
        return false;
    case QEvent::MouseMove:
        button = buttonMask(event->buttons());
        emit MouseMove(button, shift, x, y);
        return false;
    case QEvent::MouseButtonRelease:
        button = buttonCode(event->button());
        emit MouseUp(button, shift, x, y);
        if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
            refusesPasted(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
            return true; // the selection paste of the middle button
        }
        if (event->button() == Qt::LeftButton && m_box->rect().contains(position.toPoint())) {
            // The release that ends a double click is not a further click.
            if (m_skipNextClick) {
                m_skipNextClick = false;
            } else {
                emit Click();
            }
        }
        return false;
    default:
        return false;
    }
}

void UsrText::gainFocus(Qt::FocusReason reason, bool hadSelection)
{
    if (m_hasFieldFocus) {
        return; // back from a modal box or a popup: the field was never left
    }
    m_hasFieldFocus = true;
    if (m_isChangeColorGetFocus) {
        m_backColor = m_isColorGetFocus;
        applyColors();
    }
    if (m_isStyle == 1 || m_isStyle == 2) {
        selectWholeText();
        m_selectAfterMousePress = reason == Qt::MouseFocusReason;
    } else if (!hadSelection) {
        m_box->deselect();
    }
}

void UsrText::loseFocus()
{
    if (!m_hasFieldFocus) {
        return;
    }
    m_hasFieldFocus = false;
    m_selectAfterMousePress = false;
    m_skipNextClick = false;
    if (m_isChangeColorGetFocus) {
        // Intended: the window background, not the BackColor the field had before.
        m_backColor = OleWindowBackground;
        applyColors();
    }
}

void UsrText::selectWholeText()
{
    m_box->setSelection(0, int(m_box->text().size()));
}

} // namespace app
