// The input field driven with real key, mouse and focus events on a shown window.

#include "app/Twips.h"
#include "controls/OleColor.h"
#include "controls/PropertyBag.h"
#include "controls/UsrText.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using app::UsrText;

namespace {

// An OLE colour holds blue, green and red from the high byte to the low one: DE is 222, E7 is 231
// and EC is 236, here given to QColor in the order red, green, blue.
const QColor FocusColor(236, 231, 222); // 0x00DEE7EC
const QString DigitsOnlyMessage = QStringLiteral("该控件只能允许输入数字");

// A window with a plain box before and after the field, in tab order.
struct FieldWindow {
    // Owns the three boxes below as its children; the pointers stay valid as long as the
    // FieldWindow.
    QWidget window;
    QLineEdit* before;
    UsrText* field;
    QLineEdit* after;

    // Qt's tab order follows the order of creation, so before, field and after must be created in
    // this sequence for the Tab tests to hold.
    FieldWindow()
    {
        before = new QLineEdit(&window);
        before->setObjectName(QStringLiteral("before"));
        before->setGeometry(0, 0, 100, 24);
        field = new UsrText(&window);
        field->setObjectName(QStringLiteral("UsrText1"));
        field->setGeometry(app::twipsRect(0, 600, 2000, 300));
        after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        after->setGeometry(0, 100, 100, 24);
        window.resize(300, 200);
    }

    // Waits for activation and not just exposure, because QApplication::focusWidget() stays null
    // while no window of the program is active.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The line edit inside the field is what receives keys and clicks, so the tests send their
    // events here and read the results from the field.
    QLineEdit* box() const { return field->textBox(); }
    // The background is read from the palettes, so the tests need no screen pixels; windowBase is
    // what an uncoloured field should match.
    QColor boxBase() const { return box()->palette().color(QPalette::Base); }
    QColor windowBase() const { return window.palette().color(QPalette::Base); }

    // Enters the field with a real Tab key, so focus arrives as it does for a user, with the
    // reason that selection on entry may depend on.
    void tabInto()
    {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
    }
};

// Counts the Tab presses that reach any widget while a modal box is open.
class TabsWhileModal : public QObject {
public:
    // A filter on the application object sees the events of every widget. Qt removes it when this
    // object is destroyed, so it counts only within the test that creates it.
    TabsWhileModal() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
            QApplication::activeModalWidget()) {
            // A key press handed on to parent widgets may be counted more than once; the test
            // relies only on zero or not zero.
            ++count;
        }
        // Events pass on unchanged, since the filter only watches.
        return false;
    }
};

} // namespace

// There is no init(): the tests build their own fields as locals. The clipboard outlives a test,
// so those that paste put their own text there first.
class TestUsrText : public QObject {
    Q_OBJECT

private slots:
    void newFieldDefaults();
    void colourValues();
    void innerBoxCoversField();
    void focusGoesToInnerBox();
    void styleOnFocusAndEnter_data();
    void styleOnFocusAndEnter();
    void enterOrder();
    void enterMovesOnAfterOwnersModalBox();
    void digitsOnlyFilter_data();
    void digitsOnlyFilter();
    void digitsOnlyBackspaceAndEnter();
    void composedTextIsFilteredToo();
    void keyPressCodeChangedByOwner();
    void textSetIsNotFiltered();
    void pastedTextIsFiltered_data();
    void pastedTextIsFiltered();
    void middleClickPasteIsFiltered();
    void editingShortcutsPassDigitsOnlyFilter();
    void focusColours();
    void focusColourReplacesBackColor();
    void noColourChangeWhenSwitchedOff();
    void otherWindowKeepsFieldFocusState();
    void minimumHeight();
    void saveSkipsDefaults();
    void saveWritesEmptyText();
    void loadMatchesKeysWhateverCase();
    void saveLoadRoundTrip();
    void propertyNotifications_data();
    void propertyNotifications();
    void keyEventsPassedOn();
    void keyDownCodeClearedDropsKey();
    void mouseEventsPassedOn();
};

// These are the values that saveSettings leaves out and loadSettings puts back for absent keys, so
// a changed default also changes what stored settings mean.
void TestUsrText::newFieldDefaults()
{
    UsrText field;
    QCOMPARE(field.Text(), QStringLiteral("Text1"));
    QCOMPARE(field.isStyle(), 2);
    // The decimal form of 0x00DEE7EC, the colour that FocusColor describes.
    QCOMPARE(field.isColorGetFocus(), 14608364u);
    QVERIFY(!field.isNumber());
    QVERIFY(field.isChangeColorGetFocus());
    QCOMPARE(field.BackColor(), app::OleWindowBackground);
    QCOMPARE(field.ForeColor(), app::OleWindowText);
    QCOMPARE(field.textBox()->objectName(), QStringLiteral("txtText1"));
    QVERIFY(field.property("quillonInputField").toBool());
    // Text is also reachable by name through Qt's property system, as propertyNotifications needs.
    QCOMPARE(field.property("Text").toString(), QStringLiteral("Text1"));
}

void TestUsrText::colourValues()
{
    QPalette palette;
    // Values that no real palette is likely to hold, so a match below must come from this palette.
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    // The high bit marks a system colour and the low byte picks it: 5 gives the palette's Base, 8
    // its Text. Without the high bit the value is a plain colour and the palette plays no part.
    QCOMPARE(app::oleToColor(0x80000005u, palette), QColor(1, 2, 3));
    QCOMPARE(app::oleToColor(0x80000008u, palette), QColor(4, 5, 6));
    QCOMPARE(app::oleToColor(0x00DEE7ECu, palette), FocusColor);
    QCOMPARE(app::colorToOle(FocusColor), 0x00DEE7ECu);
    QCOMPARE(app::systemOleColor(QPalette::Base), std::optional<quint32>(0x80000005u));
    // A system index with no palette counterpart gives an invalid QColor, which callers can test
    // for, and not some default colour.
    QVERIFY(!app::oleToColor(0x800000FFu, palette).isValid());

    // A field in the window's text colour follows the window's palette.
    QWidget window;
    UsrText field(&window);
    // The new palette is set after the field exists, so the text colour must be looked up again on
    // the change and not kept from construction.
    palette = window.palette();
    palette.setColor(QPalette::Text, QColor(9, 9, 9));
    window.setPalette(palette);
    QCOMPARE(field.textBox()->palette().color(QPalette::Text), QColor(9, 9, 9));
}

void TestUsrText::innerBoxCoversField()
{
    FieldWindow w;
    QVERIFY(w.show());
    // Set after showing, so the inner box has to follow a later resize. Its geometry is relative
    // to the field, hence the corner 0, 0 although the field sits at 10, 10.
    w.field->setGeometry(10, 10, 123, 40);
    QCOMPARE(w.box()->geometry(), QRect(0, 0, 123, 40));
}

void TestUsrText::focusGoesToInnerBox()
{
    FieldWindow w;
    QVERIFY(w.show());
    // Focus given to the field itself must land on the inner box, or typing would go nowhere.
    w.field->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.box());
    // Tab and Backtab pass through the field once each way.
    QTest::keyClick(w.box(), Qt::Key_Tab);
    // One Tab is enough to leave; if the field were a tab stop beside its inner box, a second
    // would be needed.
    QCOMPARE(QApplication::focusWidget(), w.after);
    QTest::keyClick(w.after, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.box());
    QTest::keyClick(w.box(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.before);
}

// Styles 1 and 2 select the text on entry, styles 0 and 2 move on with Enter, so the four rows
// cover every combination of the two.
void TestUsrText::styleOnFocusAndEnter_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<bool>("enterMoves");
    QTest::newRow("0: moves, no selection") << 0 << false << true;
    QTest::newRow("1: selects, stays") << 1 << true << false;
    QTest::newRow("2: selects and moves") << 2 << true << true;
    QTest::newRow("3: neither") << 3 << false << false;
}

// Tries one style on entry by Tab, on entry by mouse and on Enter. Style and text are set before
// the window is shown, so the first focus already meets them.
void TestUsrText::styleOnFocusAndEnter()
{
    QFETCH(int, style);
    QFETCH(bool, selects);
    QFETCH(bool, enterMoves);
    FieldWindow w;
    w.field->setIsStyle(style);
    w.field->setText(QStringLiteral("123"));
    QVERIFY(w.show());

    w.tabInto();
    QCOMPARE(QApplication::focusWidget(), w.box());
    QCOMPARE(w.box()->selectedText(), selects ? QStringLiteral("123") : QString());

    // A click also brings the focus; the click itself must not undo the selection.
    w.after->setFocus();
    // The focus was moved away just before, so this click is a real entry. A plain line edit would
    // drop the selection and place the cursor at the click.
    QTest::mouseClick(w.box(), Qt::LeftButton, {}, QPoint(3, w.box()->height() / 2));
    QCOMPARE(QApplication::focusWidget(), w.box());
    QCOMPARE(w.box()->selectedText(), selects ? QStringLiteral("123") : QString());

    QSignalSpy enterClicks(w.field, &UsrText::EnterClick);
    QTest::keyClick(w.box(), Qt::Key_Return);
    // EnterClick comes once for every style, also for those that keep the focus.
    QCOMPARE(enterClicks.count(), 1);
    // The move to the next box happens after the key has been handled. Running the events first
    // also gives styles 1 and 3 the chance to move wrongly before the check.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), enterMoves ? static_cast<QWidget*>(w.after) : w.box());
    // The Return key types nothing, even when the whole text is selected and a typed character
    // would replace it.
    QCOMPARE(w.field->Text(), QStringLiteral("123"));
}

// Fixes the sequence an owner can rely on: EnterClick, then KeyPress with code 13, both while the
// inner box still has the focus, and only then the move to the next box.
void TestUsrText::enterOrder()
{
    FieldWindow w;
    QVERIFY(w.show());
    w.field->setFocus();
    QStringList seen;
    connect(w.field, &UsrText::EnterClick, this,
            [&] { seen << QStringLiteral("EnterClick@") + QApplication::focusWidget()->objectName(); });
    connect(w.field, &UsrText::KeyPress, this, [&](int& code) {
        seen << QStringLiteral("KeyPress%1@").arg(code) + QApplication::focusWidget()->objectName();
    });
    QTest::keyClick(w.box(), Qt::Key_Return);
    QCOMPARE(seen,
             (QStringList{QStringLiteral("EnterClick@txtText1"), QStringLiteral("KeyPress13@txtText1")}));
    QTRY_COMPARE(QApplication::focusWidget(), w.after);
}

// The owner opens a message box from its EnterClick handler. The move to the next box must wait
// until that box is closed; a Tab sent earlier would end up in the message box and leave the field
// where it was.
void TestUsrText::enterMovesOnAfterOwnersModalBox()
{
    FieldWindow w;
    QVERIFY(w.show());
    w.field->setFocus();
    TabsWhileModal tabs;
    QWidget* ownerFocusDuringBox = nullptr;
    bool boxSeen = false;
    connect(w.field, &UsrText::EnterClick, this, [&] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quillon"), QStringLiteral("学号已存在"),
                        QMessageBox::Ok, &w.window);
        // exec() blocks, so the work inside the box is queued beforehand and runs in the box's own
        // event loop.
        QTimer::singleShot(0, &box, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget() == &box);
            // Gives a move that was queued too early its chance to run now, so that tabs.count
            // would catch it.
            QCoreApplication::processEvents(); // the box's loop runs a round while it is read
            boxSeen = true;
            // Asks the window for the focus it remembers; the application's focus widget is inside
            // the message box at this moment.
            ownerFocusDuringBox = w.window.focusWidget();
            // Closes the box through its default button; exec() returns only after this.
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
        });
        box.exec();
    });
    QTest::keyClick(w.box(), Qt::Key_Return);
    // Shows that the checks within the box were really reached; without it a box that never became
    // active could leave the other comparisons without meaning.
    QVERIFY(boxSeen);
    QCOMPARE(tabs.count, 0);
    QCOMPARE(ownerFocusDuringBox, w.box());
    QTRY_COMPARE(w.window.focusWidget(), w.after);
    // Offscreen gives the activation back to no window by itself once the box is gone.
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(QApplication::focusWidget(), w.after);
}

// Digits and points pass, even several points, so the result need not be a valid number. Every
// refused character gives a message of its own and the others are kept: "4 5" becomes "45" with
// one refusal.
void TestUsrText::digitsOnlyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("refusals");
    QTest::newRow("digits and points") << QStringLiteral("1.2.3") << QStringLiteral("1.2.3") << 0;
    QTest::newRow("minus") << QStringLiteral("7-") << QStringLiteral("7") << 1;
    QTest::newRow("letter") << QStringLiteral("a") << QString() << 1;
    QTest::newRow("space") << QStringLiteral("4 5") << QStringLiteral("45") << 1;
}

void TestUsrText::digitsOnlyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, expectedText);
    QFETCH(int, refusals);
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    // Removes the default "Text1", which would otherwise be part of the result.
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    // Sends one key per character, so the filter decides on each of them separately.
    QTest::keyClicks(w.box(), typed);
    QCOMPARE(w.field->Text(), expectedText);
    QCOMPARE(recorder.count(), refusals);
    for (int i = 0; i < recorder.count(); ++i) {
        QCOMPARE(recorder.prompt(i), DigitsOnlyMessage);
        QCOMPARE(recorder.title(i), QStringLiteral("Quillon"));
        QCOMPARE(recorder.style(i), 0);
    }
}

// Covers keys that are no digits but have to work in a digits-only field: Backspace, Return, Home
// and Delete raise no message.
void TestUsrText::digitsOnlyBackspaceAndEnter()
{
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    w.field->setText(QStringLiteral("12"));
    QVERIFY(w.show());
    w.field->setFocus();
    // Entry selects the whole text in the default style. Placing the cursor at the end drops the
    // selection, so Backspace removes only the 2 and not "12".
    w.box()->end(false);
    QSignalSpy enterClicks(w.field, &UsrText::EnterClick);
    QTest::keyClick(w.box(), Qt::Key_Backspace);
    QCOMPARE(w.field->Text(), QStringLiteral("1"));
    QTest::keyClick(w.box(), Qt::Key_Return);
    QCOMPARE(enterClicks.count(), 1);
    // Keys that type nothing are not characters and reach the box unfiltered.
    QTest::keyClick(w.box(), Qt::Key_Home);
    // Home has put the cursor before the remaining 1, so Delete empties the field.
    QTest::keyClick(w.box(), Qt::Key_Delete);
    QCOMPARE(w.field->Text(), QString());
    QCOMPARE(recorder.count(), 0);
    // A keyboard paste of a letter is refused like the typed letter.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // The box is empty at this point, so any text found afterwards would come from the paste.
    QTest::keyClick(w.box(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.field->Text(), QString());
    QCOMPARE(recorder.count(), 1);
}

// An input method delivers finished text without a key press, so a filter on keys alone would miss
// it.
void TestUsrText::composedTextIsFilteredToo()
{
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("5五"));
    QApplication::sendEvent(w.box(), &composed);
    // The digit is kept and only the other character is dropped, with one message. Pasted text is
    // treated differently: there one refused character rejects the whole.
    QCOMPARE(w.field->Text(), QStringLiteral("5"));
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.prompt(0), DigitsOnlyMessage);
}

// KeyPress hands the code over by reference and the box types whatever the owner leaves in it. Of
// "axbxc", both x become 0 and vanish and b becomes B, which leaves "aBc".
void TestUsrText::keyPressCodeChangedByOwner()
{
    FieldWindow w;
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    connect(w.field, &UsrText::KeyPress, this, [](int& code) {
        if (code == 'x') {
            code = 0; // dropped
        } else if (code == 'b') {
            code = 'B'; // replaced
        }
    });
    QTest::keyClicks(w.box(), QStringLiteral("axbxc"));
    QCOMPARE(w.field->Text(), QStringLiteral("aBc"));
}

// The filter applies to what the user enters. Text set by the program is taken as it is, letters
// included, and without a message.
void TestUsrText::textSetIsNotFiltered()
{
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    w.field->setText(QStringLiteral("abc"));
    QCOMPARE(w.field->Text(), QStringLiteral("abc"));
    QCOMPARE(recorder.count(), 0);
}

// Three ways to insert text times three cases, nine rows in all. The field starts with "7" and the
// cursor behind it, so an accepted "12.5" gives "712.5" and a refused text leaves "7".
void TestUsrText::pastedTextIsFiltered_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("digitsOnly");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("refused");
    for (const char* route : {"Ctrl+V", "menu", "drop"}) {
        const QString name = QString::fromLatin1(route);
        QTest::addRow("%s, digits", route)
            << name << true << QStringLiteral("12.5") << QStringLiteral("712.5") << false;
        // One refused character refuses the whole text.
        QTest::addRow("%s, digits and a letter", route)
            << name << true << QStringLiteral("1a") << QStringLiteral("7") << true;
        QTest::addRow("%s, plain field", route)
            << name << false << QStringLiteral("abc") << QStringLiteral("7abc") << false;
    }
}

void TestUsrText::pastedTextIsFiltered()
{
    QFETCH(QString, route);
    QFETCH(bool, digitsOnly);
    QFETCH(QString, pasted);
    QFETCH(QString, expectedText);
    QFETCH(bool, refused);
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(digitsOnly);
    w.field->setText(QStringLiteral("7"));
    QVERIFY(w.show());
    w.field->setFocus();
    // Drops the selection made on entry; otherwise the inserted text would replace the "7" instead
    // of following it.
    w.box()->end(false);

    if (route == QLatin1String("drop")) {
        QMimeData dragged;
        dragged.setText(pasted);
        // The centre of the text cursor, so the dropped text is inserted behind the "7" like the
        // pasted one.
        const QPoint at = w.box()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        // A drop is preceded by a drag entering the widget, so the box gets both events in that
        // order.
        QApplication::sendEvent(w.box(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(w.box(), &drop);
        // A refused drop is left unaccepted, so the source of the drag learns that its text was
        // not taken.
        QCOMPARE(drop.isAccepted(), !refused);
    } else {
        QApplication::clipboard()->setText(pasted);
        if (route == QLatin1String("Ctrl+V")) {
            QTest::keyClick(w.box(), Qt::Key_V, Qt::ControlModifier);
        } else {
            // Through the window, which turns a right click into the box's context menu.
            QTest::mouseClick(w.window.windowHandle(), Qt::RightButton, {},
                              w.box()->mapTo(&w.window, QPoint(4, 6)));
            QMenu* menu = nullptr;
            // The menu may open only after further events, so the search for it is repeated until
            // it appears.
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
            QAction* paste = nullptr;
            for (QAction* action : menu->actions()) {
                // Qt adds the shortcut behind the caption, so only the start is compared, and in
                // Qt's own translation.
                if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
                    paste = action;
                }
            }
            QVERIFY(paste);
            // Clicks the entry itself instead of triggering the action, so the whole route of a
            // user is tested.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(paste).center());
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
    }
    // Waits for the message in the refused rows; where none is expected the count of 0 holds at
    // once.
    QTRY_COMPARE(recorder.count(), refused ? 1 : 0);
    QCOMPARE(w.field->Text(), expectedText);
    if (refused) {
        QCOMPARE(recorder.prompt(0), DigitsOnlyMessage);
        QCOMPARE(recorder.title(0), QStringLiteral("Quillon"));
    }
}

void TestUsrText::middleClickPasteIsFiltered()
{
    if (!QApplication::clipboard()->supportsSelection()) {
        QSKIP("the platform has no selection to paste with the middle button (run under xcb)");
    }
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    // The selection buffer is separate from the clipboard and is what the middle button pastes.
    QApplication::clipboard()->setText(QStringLiteral("1a"), QClipboard::Selection);
    QTest::mouseClick(w.box(), Qt::MiddleButton, {}, QPoint(4, 6));
    QCOMPARE(w.field->Text(), QString());
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.prompt(0), DigitsOnlyMessage);
    QApplication::clipboard()->setText(QStringLiteral("12"), QClipboard::Selection);
    QTest::mouseClick(w.box(), Qt::MiddleButton, {}, QPoint(4, 6));
    QCOMPARE(w.field->Text(), QStringLiteral("12"));
    // The count still stands at the one refusal of "1a", so the paste of "12" raised no message.
    QCOMPARE(recorder.count(), 1);
}

// With Control held, a letter key may carry a control character as its text, which a digits-only
// filter would refuse. Select all, copy, cut, paste and undo must pass it.
void TestUsrText::editingShortcutsPassDigitsOnlyFilter()
{
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    w.field->setIsNumber(true);
    w.field->setText(QStringLiteral("123"));
    QVERIFY(w.show());
    w.field->setFocus();
    w.box()->end(false);
    // Without this, text left by an earlier test could make the check after the copy pass.
    QApplication::clipboard()->clear();

    QTest::keyClick(w.box(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(w.box()->selectedText(), QStringLiteral("123"));
    QTest::keyClick(w.box(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123"));
    QTest::keyClick(w.box(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(w.field->Text(), QString());
    QTest::keyClick(w.box(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.box(), Qt::Key_V, Qt::ControlModifier);
    // The cut emptied the field, so two pastes give "123123". The undo below takes back one of
    // them and leaves "123".
    QCOMPARE(w.field->Text(), QStringLiteral("123123"));
    QTest::keyClick(w.box(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.field->Text(), QStringLiteral("123"));
    QCOMPARE(recorder.count(), 0);

    // Any other control character is still refused.
    QTest::keyClick(w.box(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.prompt(0), DigitsOnlyMessage);
    QCOMPARE(w.field->Text(), QStringLiteral("123"));
}

// Follows the background through entry by Tab, leaving by Tab and entry by mouse. The BackColor
// property itself changes along with the visible colour.
void TestUsrText::focusColours()
{
    FieldWindow w;
    QVERIFY(w.show());
    QCOMPARE(w.boxBase(), w.windowBase());
    w.tabInto();
    QCOMPARE(w.boxBase(), FocusColor);
    QCOMPARE(w.field->BackColor(), 0x00DEE7ECu);
    QTest::keyClick(w.box(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.after);
    QCOMPARE(w.boxBase(), w.windowBase());
    QCOMPARE(w.field->BackColor(), app::OleWindowBackground);
    // Entering by mouse colours it as well.
    QTest::mouseClick(w.box(), Qt::LeftButton);
    QCOMPARE(w.boxBase(), FocusColor);
}

void TestUsrText::focusColourReplacesBackColor()
{
    FieldWindow w;
    // Red sits in the low byte of an OLE colour, so this is pure red.
    w.field->setBackColor(0x000000FFu);
    QCOMPARE(w.boxBase(), QColor(255, 0, 0));
    QVERIFY(w.show());
    w.tabInto();
    QCOMPARE(w.boxBase(), FocusColor);
    w.after->setFocus(Qt::TabFocusReason);
    // Intended: the field returns to the window background, not to its red.
    QCOMPARE(w.field->BackColor(), app::OleWindowBackground);
    QCOMPARE(w.boxBase(), w.windowBase());
}

// With the switch off, neither entering nor leaving may touch the colour. In particular, leaving
// must not reset it to the window background as it does with the switch on.
void TestUsrText::noColourChangeWhenSwitchedOff()
{
    FieldWindow w;
    w.field->setIsChangeColorGetFocus(false);
    w.field->setBackColor(0x000000FFu);
    QVERIFY(w.show());
    w.tabInto();
    QCOMPARE(w.field->BackColor(), 0x000000FFu);
    QCOMPARE(w.boxBase(), QColor(255, 0, 0));
    QTest::keyClick(w.box(), Qt::Key_Tab);
    QCOMPARE(w.field->BackColor(), 0x000000FFu);
    QCOMPARE(w.boxBase(), QColor(255, 0, 0));
}

void TestUsrText::otherWindowKeepsFieldFocusState()
{
    // A message box takes the platform focus for a moment; the user never left the field,
    // so on return it keeps its cursor and is not selected again.
    FieldWindow w;
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    QTest::keyClicks(w.box(), QStringLiteral("12"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The field keeps its focus colour while another window is active, since it is still the
    // focused box of its own window.
    QCOMPARE(w.boxBase(), FocusColor);
    other.close();
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(QApplication::focusWidget(), w.box());
    // The default style selects the text on entry. If the return counted as a new entry, "12"
    // would be selected and the 3 typed below would replace it, giving "3" instead of "123".
    QVERIFY(!w.box()->hasSelectedText());
    QTest::keyClick(w.box(), Qt::Key_3);
    QCOMPARE(w.field->Text(), QStringLiteral("123"));
    // While the window is inactive the focus moves to another box: the field is left.
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // In an inactive window this changes only which box is to get the focus later, so the field
    // cannot rely on an ordinary loss of focus to drop its colour.
    w.after->setFocus();
    other.close();
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(QApplication::focusWidget(), w.after);
    QCOMPARE(w.boxBase(), w.windowBase());
}

void TestUsrText::minimumHeight()
{
    FieldWindow w;
    w.field->setGeometry(app::twipsRect(0, 0, 150, 200));
    QVERIFY(w.show());
    // The requested height of 200 twips is raised to 300. The width of 150 stays as asked, so only
    // the height has a lower limit, and the inner box fills the corrected size.
    QCOMPARE(w.field->height(), app::twipsToPixels(300));
    QCOMPARE(w.field->width(), app::twipsToPixels(150));
    QCOMPARE(w.box()->geometry(), w.field->rect());
}

void TestUsrText::saveSkipsDefaults()
{
    QWidget window;
    UsrText field(&window);
    app::PropertyBag bag;
    field.saveSettings(bag);
    // On failure this prints the first key that was written; value(0) also copes with an empty
    // list.
    QVERIFY2(bag.isEmpty(), qPrintable(bag.entries().value(0).first));
}

// Empty text differs from the default "Text1" and must be stored. Left out, it would come back as
// "Text1" on loading.
void TestUsrText::saveWritesEmptyText()
{
    UsrText field;
    field.setText(QString());
    app::PropertyBag bag;
    field.saveSettings(bag);
    QCOMPARE(bag.entries().size(), 1);
    QCOMPARE(bag.entries().at(0).first, QStringLiteral("Text"));
    QVERIFY(bag.contains(QStringLiteral("Text")));
    // The fallback "absent" tells a stored empty text apart from a missing key.
    QCOMPARE(bag.read(QStringLiteral("Text"), QStringLiteral("absent")).toString(), QString());
}

void TestUsrText::loadMatchesKeysWhateverCase()
{
    testsupport::MessageRecorder recorder;
    FieldWindow w;
    // Text and style are moved away from their defaults first, to show that loading resets
    // properties whose keys are absent and does not leave the old values.
    w.field->setText(QStringLiteral("old"));
    w.field->setIsStyle(0);
    app::PropertyBag bag;
    // The keys differ in case from those that saveSettings writes, "IsNumber" and "BackColor".
    bag.write(QStringLiteral("isnumber"), true);
    bag.write(QStringLiteral("BACKCOLOR"), 0x00FF0000u);
    QSignalSpy notifications(w.field, &UsrText::propertyChanged);
    w.field->loadSettings(bag);
    // Loading is not an edit, so it raises no propertyChanged even though several values change.
    QCOMPARE(notifications.count(), 0);
    QVERIFY(w.field->isNumber());
    QCOMPARE(w.field->BackColor(), 0x00FF0000u);
    QCOMPARE(w.boxBase(), QColor(0, 0, 255));
    // Absent keys give the defaults.
    QCOMPARE(w.field->Text(), QStringLiteral("Text1"));
    QCOMPARE(w.field->isStyle(), 2);

    QVERIFY(w.show());
    w.field->setFocus();
    // Moves the cursor to the end and drops the selection made on entry, so that typing adds to
    // "Text1".
    QTest::keyClick(w.box(), Qt::Key_End);
    QTest::keyClicks(w.box(), QStringLiteral("a9"));
    // The loaded digits-only setting is in force: the a is refused with one message and the 9 is
    // added. The letters already in the text stay.
    QCOMPARE(w.field->Text(), QStringLiteral("Text19"));
    QCOMPARE(recorder.count(), 1);
}

// Every property gets a value other than its default, because saveSettings skips defaults and a
// skipped key would not be tested.
void TestUsrText::saveLoadRoundTrip()
{
    QWidget window;
    UsrText field(&window);
    QFont bigger = window.font();
    bigger.setPointSize(bigger.pointSize() + 5);
    field.setBackColor(0x00112233u);
    // A system colour has to survive as its index and not be turned into the plain colour it
    // stands for at the moment.
    field.setForeColor(0x80000012u);
    field.setBoxEnabled(false);
    field.setBoxFont(bigger);
    field.setAppearance(0);
    field.setAlignment(1);
    field.setText(QStringLiteral("张三"));
    field.setIsStyle(3);
    field.setIsColorGetFocus(0x00ABCDEFu);
    field.setIsNumber(true);
    field.setIsChangeColorGetFocus(false);
    app::PropertyBag bag;
    field.saveSettings(bag);

    QStringList keys;
    for (const auto& entry : bag.entries()) {
        keys << entry.first;
    }
    // Fixes the order as well as the spelling of the keys. IsNumber is written with a capital
    // although the property is called isNumber.
    QCOMPARE(keys, (QStringList{"BackColor", "ForeColor", "Enabled", "Font", "Appearance", "Alignment",
                                "Text", "isStyle", "isColorGetFocus", "IsNumber", "isChangeColorGetFocus"}));

    // Has the same parent as the saved field, so both start from the same inherited font.
    UsrText loaded(&window);
    loaded.loadSettings(bag);
    QCOMPARE(loaded.BackColor(), 0x00112233u);
    QCOMPARE(loaded.ForeColor(), 0x80000012u);
    QVERIFY(!loaded.boxEnabled());
    QCOMPARE(loaded.boxFont(), bigger);
    QCOMPARE(loaded.Appearance(), 0);
    // Checks the inner box as well as the stored number: Appearance 0 removes its frame, and
    // Alignment 1 puts the text to the right.
    QVERIFY(!loaded.textBox()->hasFrame());
    QCOMPARE(loaded.Alignment(), 1);
    QVERIFY(loaded.textBox()->alignment() & Qt::AlignRight);
    QCOMPARE(loaded.Text(), QStringLiteral("张三"));
    QCOMPARE(loaded.isStyle(), 3);
    QCOMPARE(loaded.isColorGetFocus(), 0x00ABCDEFu);
    QVERIFY(loaded.isNumber());
    QVERIFY(!loaded.isChangeColorGetFocus());
}

void TestUsrText::propertyNotifications_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("settingsKey"); // empty: no notification
    // fromValue keeps the unsigned type of the literal, so the value read back from the property
    // can be compared as an equal QVariant.
    QTest::newRow("BackColor") << "BackColor" << QVariant::fromValue(0x000000FFu) << "BackColor";
    QTest::newRow("ForeColor") << "ForeColor" << QVariant::fromValue(0x00FF0000u) << "ForeColor";
    QTest::newRow("Enabled") << "Enabled" << QVariant(false) << "Enabled";
    QTest::newRow("Font") << "Font" << QVariant(QFont(QStringLiteral("Serif"), 17)) << "Font";
    QTest::newRow("Appearance") << "Appearance" << QVariant(0) << "Appearance";
    QTest::newRow("Alignment") << "Alignment" << QVariant(2) << "Alignment";
    QTest::newRow("Text") << "Text" << QVariant(QStringLiteral("x")) << "Text";
    QTest::newRow("isStyle") << "isStyle" << QVariant(1) << "isStyle";
    QTest::newRow("isColorGetFocus") << "isColorGetFocus" << QVariant::fromValue(0x00123456u)
                                     << "isColorGetFocus";
    // The one property that changes without a notification, so the expected key is empty.
    QTest::newRow("isNumber") << "isNumber" << QVariant(true) << "";
    QTest::newRow("isChangeColorGetFocus")
        << "isChangeColorGetFocus" << QVariant(false) << "isChangeColorGetFocus";
}

void TestUsrText::propertyNotifications()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QString, settingsKey);
    UsrText field;
    QSignalSpy notifications(&field, &UsrText::propertyChanged);
    // setProperty returns true only for a declared property, so a misspelt name fails here instead
    // of creating a dynamic one.
    QVERIFY(field.setProperty(qPrintable(property), value));
    QCOMPARE(field.property(qPrintable(property)), value);
    if (settingsKey.isEmpty()) {
        QCOMPARE(notifications.count(), 0);
    } else {
        // One change gives exactly one signal, with the settings key as its argument.
        QCOMPARE(notifications.count(), 1);
        QCOMPARE(notifications.at(0).at(0).toString(), settingsKey);
    }
}

// Records what the owner sees of a shifted letter and of an arrow key. The codes are 16 for Shift,
// 65 for A and 37 for Left, and the second number is 1 while Shift is held.
void TestUsrText::keyEventsPassedOn()
{
    FieldWindow w;
    w.field->setText(QString());
    QVERIFY(w.show());
    w.field->setFocus();
    QList<QList<int>> downs;
    QList<QList<int>> ups;
    QList<int> presses;
    connect(w.field, &UsrText::KeyDown, this, [&](int& code, int& shift) { downs.append({code, shift}); });
    connect(w.field, &UsrText::KeyUp, this, [&](int& code, int& shift) { ups.append({code, shift}); });
    connect(w.field, &UsrText::KeyPress, this, [&](int& code) { presses.append(code); });
    QTest::keyClick(w.box(), 'A', Qt::ShiftModifier);
    QTest::keyClick(w.box(), Qt::Key_Left);
    // Shift goes down first (16) and comes up without the Shift state, as the desktop reports it.
    QCOMPARE(downs, (QList<QList<int>>{{16, 1}, {65, 1}, {37, 0}}));
    QCOMPARE(ups, (QList<QList<int>>{{65, 1}, {16, 0}, {37, 0}}));
    QCOMPARE(presses, QList<int>{'A'}); // the arrow types no character
    QCOMPARE(w.field->Text(), QStringLiteral("A"));
}

void TestUsrText::keyDownCodeClearedDropsKey()
{
    FieldWindow w;
    w.field->setText(QStringLiteral("ab"));
    QVERIFY(w.show());
    w.field->setFocus();
    // With the cursor in front and nothing selected, a Delete that got through would leave "b".
    w.box()->home(false);
    connect(w.field, &UsrText::KeyDown, this, [](int& code, int&) {
        if (code == 46) {
            code = 0; // the owner swallows Delete
        }
    });
    QTest::keyClick(w.box(), Qt::Key_Delete);
    QCOMPARE(w.field->Text(), QStringLiteral("ab"));
    QTest::keyClick(w.box(), Qt::Key_Right);
    // Right still moves the cursor, so only the key whose code was set to 0 is dropped.
    QCOMPARE(w.box()->cursorPosition(), 1);
}

void TestUsrText::mouseEventsPassedOn()
{
    FieldWindow w;
    QVERIFY(w.show());
    QStringList seen;
    // Builds one recorder per signal. The signals pass their arguments by reference so that owners
    // can change them; the recorder only reads them.
    auto record = [&](const QString& name) {
        return [&seen, name](int& button, int& shift, float& x, float& y) {
            seen << QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(button).arg(shift).arg(x).arg(y);
        };
    };
    connect(w.field, &UsrText::MouseDown, this, record(QStringLiteral("down")));
    connect(w.field, &UsrText::MouseUp, this, record(QStringLiteral("up")));
    connect(w.field, &UsrText::MouseMove, this, record(QStringLiteral("move")));
    connect(w.field, &UsrText::Click, this, [&] { seen << QStringLiteral("click"); });
    connect(w.field, &UsrText::DblClick, this, [&] { seen << QStringLiteral("dblclick"); });

    const QPoint at(4, 6);
    // Positions reach the owner in twips, so the expected texts are converted from the pixel
    // position of the click.
    const QString x = QString::number(app::pixelsToTwips(4));
    const QString y = QString::number(app::pixelsToTwips(6));
    QTest::mouseClick(w.box(), Qt::LeftButton, Qt::ShiftModifier, at);
    QCOMPARE(seen, (QStringList{"down 1 1 " + x + " " + y, "up 1 1 " + x + " " + y, "click"}));

    seen.clear();
    QTest::mouseClick(w.box(), Qt::RightButton, {}, at);
    // The right button is reported as 2 and gives no click, unlike the left one above.
    QCOMPARE(seen, (QStringList{"down 2 0 " + x + " " + y, "up 2 0 " + x + " " + y}));
    // Close the context menu that the right click may have opened.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        // A menu left open would take the mouse events of the steps below.
        popup->close();
    }

    // A double click: the release that ends it is not a further click.
    seen.clear();
    QTest::mouseClick(w.box(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.box(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(w.box(), Qt::LeftButton, {}, at);
    // The second press is reported as dblclick without a down of its own, and the up that follows
    // it brings no second click.
    QCOMPARE(seen, (QStringList{"down 1 0 " + x + " " + y, "up 1 0 " + x + " " + y, "click", "dblclick",
                                "up 1 0 " + x + " " + y}));

    seen.clear();
    QTest::mouseMove(w.box(), QPoint(8, 6));
    // The move may be delivered late and together with others, so the test waits until the
    // expected entry is among those seen. Button 0 means that none is held.
    QTRY_VERIFY2(seen.contains("move 0 0 " + QString::number(app::pixelsToTwips(8)) + " " + y),
                 qPrintable(seen.join(", ")));
}

QTEST_MAIN(TestUsrText)
#include "tst_usrtext.moc"
