#pragma once

// The program's single-line input field: an inner text box that takes a focus colour,
// selects its text on focus, turns Enter into a move to the next field, can refuse every
// character but digits and the point (typed, pasted or dropped), and passes its mouse and
// key events on by reference.

#include "controls/PropertyBag.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QLineEdit;
class QKeyEvent;
class QMouseEvent;
class QInputMethodEvent;
class QContextMenuEvent;
class QDropEvent;

namespace app {

class UsrText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ boxEnabled WRITE setBoxEnabled)
    Q_PROPERTY(QFont Font READ boxFont WRITE setBoxFont)
    Q_PROPERTY(int Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int isStyle READ isStyle WRITE setIsStyle)
    Q_PROPERTY(quint32 isColorGetFocus READ isColorGetFocus WRITE setIsColorGetFocus)
    Q_PROPERTY(bool isNumber READ isNumber WRITE setIsNumber)
    Q_PROPERTY(bool isChangeColorGetFocus READ isChangeColorGetFocus WRITE setIsChangeColorGetFocus)

public:
    static constexpr int DefaultIsStyle = 2;
    static constexpr quint32 DefaultColorGetFocus = 14608364; // 0x00DEE7EC
    static constexpr int MinimumHeightTwips = 300;

    explicit UsrText(QWidget* parent = nullptr);

    QLineEdit* textBox() const { return m_box; }

    QString Text() const;
    void setText(const QString& text);
    quint32 BackColor() const { return m_backColor; }
    void setBackColor(quint32 color);
    quint32 ForeColor() const { return m_foreColor; }
    void setForeColor(quint32 color);
    bool boxEnabled() const;
    void setBoxEnabled(bool enabled);
    QFont boxFont() const;
    void setBoxFont(const QFont& font);
    int Appearance() const { return m_appearance; } // 0 flat, 1 three-dimensional
    void setAppearance(int appearance);
    int Alignment() const { return m_alignment; } // 0 left, 1 right, 2 centred
    void setAlignment(int alignment);

    // 0: Enter moves on; 1: select on focus; 2: both; any other value: neither.
    int isStyle() const { return m_isStyle; }
    void setIsStyle(int style);
    quint32 isColorGetFocus() const { return m_isColorGetFocus; }
    void setIsColorGetFocus(quint32 color);
    bool isNumber() const { return m_isNumber; }
    void setIsNumber(bool digitsOnly);
    bool isChangeColorGetFocus() const { return m_isChangeColorGetFocus; }
    void setIsChangeColorGetFocus(bool change);

    // The field's stored settings in a window definition; absent keys give the defaults.
    // Loading raises no propertyChanged; saving leaves out values equal to their defaults.
    void loadSettings(const PropertyBag& bag);
    void saveSettings(PropertyBag& bag) const;

    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void KeyUp(int& KeyCode, int& Shift);
    void MouseDown(int& Button, int& Shift, float& X, float& Y);
    void MouseMove(int& Button, int& Shift, float& X, float& Y);
    void MouseUp(int& Button, int& Shift, float& X, float& Y);
    void EnterClick();
    // A property was set; names it by its settings key.
    void propertyChanged(const QString& settingsKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool filterKeyPress(QKeyEvent* event);
    bool filterKeyRelease(QKeyEvent* event);
    bool filterInputMethod(QInputMethodEvent* event);
    bool filterMouse(QMouseEvent* event);
    bool filterContextMenu(QContextMenuEvent* event);
    bool filterDrop(QDropEvent* event);
    // Runs each character through the typed-character steps; returns the characters that
    // survive and whether any was changed or dropped.
    bool typeCharacters(const QString& typed, QString& kept);
    int typeCharacter(int code);
    void insertCharacters(const QString& characters);
    void showDigitsOnlyMessage();
    // Pasted and dropped text is judged whole by the typed characters' rule: one refused
    // character refuses all of it. refusesPasted tells the user when it refuses.
    bool holdsRefusedCharacter(const QString& text) const;
    bool refusesPasted(const QString& text);
    void pasteFromClipboard();
    void queueTab();
    void gainFocus(Qt::FocusReason reason, bool hadSelection);
    void loseFocus();
    void selectWholeText();
    void applyColors();
    QFont ambientFont() const;

    QLineEdit* m_box = nullptr;
    quint32 m_backColor;
    quint32 m_foreColor;
    int m_appearance = 1;
    int m_alignment = 0;
    int m_isStyle = DefaultIsStyle;
    quint32 m_isColorGetFocus = DefaultColorGetFocus;
    bool m_isNumber = false;
    bool m_isChangeColorGetFocus = true;
    // The field keeps its focus behaviour across a modal box or a popup menu, which take
    // the platform focus for a moment without the user leaving the field.
    bool m_hasFieldFocus = false;
    bool m_selectAfterMousePress = false;
    bool m_skipNextClick = false;
};

} // namespace app
