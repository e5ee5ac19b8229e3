// The record edit bar driven by real clicks on its buttons, with a window's handlers that
// record what they see and report their save results.

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/Twips.h"
#include "controls/usrBar.h"
#include "support/MessageRecorder.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using app::usrBar;

namespace {

// The five buttons whose enabled state moves, left to right: 新增 编辑 删除 保存 取消.
const QStringList MovingButtons{"IsBAddNew", "IsBEdit", "IsBDelData", "IsBSave", "IsBCancel"};

// Finds the button by its object name anywhere below the bar and returns null when there is none.
// Callers other than buttonsLaidOut use the result unchecked, so a renamed button crashes them
// instead of failing with a message.
QPushButton* button(const usrBar* bar, const QString& name)
{
    return bar->findChild<QPushButton*>(name);
}

// "1" for an enabled button, "0" for a disabled one, in the order above.
QString enabledStates(const usrBar* bar)
{
    // One character per entry of MovingButtons: "11101" means that Save alone is disabled, "00011"
    // that only Save and Cancel can be clicked. The close button has no place in the string.
    QString states;
    for (const QString& name : MovingButtons) {
        states += button(bar, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return states;
}

// A record window's side of the bar: records every event with the edit state it sees,
// and answers each Save from a script: 1 stored, 0 not stored, -1 no report, 2 stored and
// then not stored (two reports).
struct RecordWindow {
    QWidget window;
    // Child of window, which deletes it; the tests only borrow the pointer.
    usrBar* bar;
    QStringList events;
    // One entry is used up per Save click, from the front; an empty list counts as -1.
    QList<int> saveReports;

    // Connects every signal of the bar before any click. The handlers note the state at the moment
    // of the signal, so an entry such as "AddNew@0" also shows that the bar raises the event
    // before it changes its state.
    RecordWindow()
    {
        // The title must be set before the window is shown, because showing appends the credit
        // text to whatever is there.
        window.setWindowTitle(QStringLiteral("学生信息"));
        bar = new usrBar(&window);
        bar->setObjectName(QStringLiteral("usrBar1"));
        // The returned slot holds its own copy of the name, since it outlives the constructor, and
        // reads the state only when the signal arrives.
        auto record = [this](const QString& name) {
            return [this, name] { events << QStringLiteral("%1@%2").arg(name).arg(bar->CurrentSate()); };
        };
        QObject::connect(bar, &usrBar::AddNew, &window, record(QStringLiteral("AddNew")));
        QObject::connect(bar, &usrBar::Edit, &window, record(QStringLiteral("Edit")));
        QObject::connect(bar, &usrBar::DelData, &window, record(QStringLiteral("DelData")));
        QObject::connect(bar, &usrBar::Cancel, &window, record(QStringLiteral("Cancel")));
        QObject::connect(bar, &usrBar::CloseForm, &window, record(QStringLiteral("CloseForm")));
        QObject::connect(bar, &usrBar::Save, &window, [this] {
            events << QStringLiteral("Save@%1").arg(bar->CurrentSate());
            const int report = saveReports.isEmpty() ? -1 : saveReports.takeFirst();
            // Success followed by failure within one Save event: the bar may act on the outcome
            // only after the handler has returned, or the first report would already have ended
            // the edit.
            if (report == 2) {
                bar->SaveStatic(true);
                bar->SaveStatic(false);
            } else if (report >= 0) {
                bar->SaveStatic(report == 1);
            }
        });
    }

    // Returns false if the window does not appear in time, so callers wrap it in QVERIFY before
    // they send clicks.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // A real mouse click, so a disabled button ignores it and no event is recorded.
    void click(const QString& name) { QTest::mouseClick(button(bar, name), Qt::LeftButton); }
};

} // namespace

class TestUsrBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void buttonsLaidOut();
    void stateTable_data();
    void stateTable();
    void deleteRefusedBelowSuperAdministrator_data();
    void deleteRefusedBelowSuperAdministrator();
    void delInfo_data();
    void delInfo();
    void focusedButtonPressedByKey_data();
    void focusedButtonPressedByKey();
    void closeRunsHandlerBeforeMdiChildCloses();
    void closeClosesTopLevelWindow();
    void keepsItsSize();
    void showingAppendsCredit();
};

// Runs before each test function and each data row. The user level is shared by the whole program,
// so without this reset a level set by deleteRefusedBelowSuperAdministrator would leak into later
// tests. Level "1" is the one that may delete.
void TestUsrBar::init()
{
    app::setCurrentUserLevel(QStringLiteral("1"));
}

// The bar is never shown here, so layout, captions, fonts and enabled states must be complete once
// it is constructed.
void TestUsrBar::buttonsLaidOut()
{
    usrBar bar;
    QVERIFY(bar.property("quillonComposite").toBool());
    // Left edges in twips, 840 apart: a button 735 wide and a gap of 105. The last button ends at
    // 4200 + 735 = 4935, the bar width that keepsItsSize expects.
    const struct {
        const char* name;
        const char* caption;
        int left;
    } expected[] = {{"IsBAddNew", "新增", 0},  {"IsBEdit", "编辑", 840},    {"IsBDelData", "删除", 1680},
                    {"IsBSave", "保存", 2520}, {"IsBCancel", "取消", 3360}, {"IsBClose", "关闭", 4200}};
    for (const auto& e : expected) {
        QPushButton* b = button(&bar, QString::fromLatin1(e.name));
        // Stops on a missing button before the lines below dereference it.
        QVERIFY2(b, e.name);
        QCOMPARE(b->text(), QString::fromUtf8(e.caption));
        QCOMPARE(b->geometry(), app::twipsRect(e.left, 0, 735, 300));
        QCOMPARE(b->font().family(), QStringLiteral("Verdana"));
        QCOMPARE(b->font().pointSizeF(), 8.25);
    }
    QCOMPARE(bar.CurrentSate(), 0);
    // Cancel is enabled even when nothing is being edited; Save is the only one of the five that
    // is off.
    QCOMPARE(enabledStates(&bar), QStringLiteral("11101"));
    QVERIFY(button(&bar, QStringLiteral("IsBClose"))->isEnabled());
}

// Each row gives the clicks, the answers to the Save events among them, and how often AddNewEnable
// is called beforehand. State 0 is idle, 1 adding and 2 editing; the number after @ is the state
// before that click took effect.
void TestUsrBar::stateTable_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<int>>("saveReports");
    QTest::addColumn<int>("addNewEnableCalls");
    QTest::addColumn<QStringList>("expectedEvents");
    QTest::addColumn<int>("expectedState");
    QTest::addColumn<QString>("expectedEnabled"); // 新增 编辑 删除 保存 取消

    const QString add = QStringLiteral("IsBAddNew");
    const QString edit = QStringLiteral("IsBEdit");
    const QString del = QStringLiteral("IsBDelData");
    const QString save = QStringLiteral("IsBSave");
    const QString cancel = QStringLiteral("IsBCancel");

    QTest::newRow("new bar") << QStringList{} << QList<int>{} << 0 << QStringList{} << 0 << "11101";
    QTest::newRow("cancel on idle") << QStringList{cancel} << QList<int>{} << 0 << QStringList{"Cancel@0"}
                                    << 0 << "11101";
    QTest::newRow("add") << QStringList{add} << QList<int>{} << 0 << QStringList{"AddNew@0"} << 1 << "00011";
    QTest::newRow("edit") << QStringList{edit} << QList<int>{} << 0 << QStringList{"Edit@0"} << 2 << "00011";
    QTest::newRow("add, cancel") << QStringList{add, cancel} << QList<int>{} << 0
                                 << QStringList{"AddNew@0", "Cancel@1"} << 0 << "11101";
    QTest::newRow("add, stored") << QStringList{add, save} << QList<int>{1} << 0
                                 << QStringList{"AddNew@0", "Save@1"} << 0 << "11101";
    // A failed save leaves the bar in state 2 with Save and Cancel enabled, so the user can
    // correct the record and save again, as the next row does.
    QTest::newRow("edit, not stored")
        << QStringList{edit, save} << QList<int>{0} << 0 << QStringList{"Edit@0", "Save@2"} << 2 << "00011";
    QTest::newRow("edit, not stored, stored") << QStringList{edit, save, save} << QList<int>{0, 1} << 0
                                              << QStringList{"Edit@0", "Save@2", "Save@2"} << 0 << "11101";
    // Had the first report counted, the row would end in state 0 with "11101"; it stays in state 1
    // because the later false replaces the true.
    QTest::newRow("reported twice: the last counts")
        << QStringList{add, save} << QList<int>{2} << 0 << QStringList{"AddNew@0", "Save@1"} << 1 << "00011";
    QTest::newRow("no report before any save")
        << QStringList{edit, save} << QList<int>{-1} << 0 << QStringList{"Edit@0", "Save@2"} << 2 << "00011";
    // The first save reports success. The second reports nothing, so the bar still holds that
    // success and returns from state 2 to 0.
    QTest::newRow("no report keeps the previous outcome")
        << QStringList{add, save, edit, save} << QList<int>{1, -1} << 0
        << QStringList{"AddNew@0", "Save@1", "Edit@0", "Save@2"} << 0 << "11101";
    QTest::newRow("delete by level 1")
        << QStringList{del} << QList<int>{} << 0 << QStringList{"DelData@0"} << 0 << "11101";
    // After AddNewEnable, a click on the add button disables that button but leaves the state at
    // 0, so editing and deleting stay possible: "01101" instead of "00011".
    QTest::newRow("add-only: add") << QStringList{add} << QList<int>{} << 1 << QStringList{"AddNew@0"} << 0
                                   << "01101";
    // A second call changes nothing, so AddNewEnable switches the mode on and does not toggle it.
    QTest::newRow("add-only twice: add")
        << QStringList{add} << QList<int>{} << 2 << QStringList{"AddNew@0"} << 0 << "01101";
    // Cancel arrives with state 0, since adding never left it, and still enables the add button
    // again.
    QTest::newRow("add-only: add, cancel") << QStringList{add, cancel} << QList<int>{} << 1
                                           << QStringList{"AddNew@0", "Cancel@0"} << 0 << "11101";
    // Edit is reachable straight after adding and is seen with state 0. It then moves to state 2
    // as usual, and the stored save enables the add button again.
    QTest::newRow("add-only: add, edit, stored")
        << QStringList{add, edit, save} << QList<int>{1} << 1 << QStringList{"AddNew@0", "Edit@0", "Save@2"}
        << 0 << "11101";
    // The final add still ends in state 0 with "01101", so neither an edit nor a cancel ends the
    // add-only mode.
    QTest::newRow("add-only: edit keeps its mode")
        << QStringList{edit, cancel, add} << QList<int>{} << 1
        << QStringList{"Edit@0", "Cancel@2", "AddNew@0"} << 0 << "01101";
}

// Replays one row: mode calls first, then the clicks, then a comparison of events, state and
// buttons.
void TestUsrBar::stateTable()
{
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, saveReports);
    QFETCH(int, addNewEnableCalls);
    QFETCH(QStringList, expectedEvents);
    QFETCH(int, expectedState);
    QFETCH(QString, expectedEnabled);

    testsupport::MessageRecorder recorder;
    RecordWindow w;
    QVERIFY(w.show());
    w.saveReports = saveReports;
    for (int i = 0; i < addNewEnableCalls; ++i) {
        w.bar->AddNewEnable();
    }
    for (const QString& name : clicks) {
        // A click on a disabled button would vanish silently; this check names the button that the
        // row could not press.
        QVERIFY2(button(w.bar, name)->isEnabled(), qPrintable(name));
        w.click(name);
    }
    QCOMPARE(w.events, expectedEvents);
    QCOMPARE(w.bar->CurrentSate(), expectedState);
    QCOMPARE(enabledStates(w.bar), expectedEnabled);
    // No row may raise a message, including the failed saves and the delete by level 1.
    QCOMPARE(recorder.count(), 0);
}

// Text that is no number and an empty level are refused like the levels 2 and 3, so an unreadable
// level never grants the right to delete.
void TestUsrBar::deleteRefusedBelowSuperAdministrator_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("administrator") << QStringLiteral("2");
    QTest::newRow("ordinary user") << QStringLiteral("3");
    QTest::newRow("not a number") << QStringLiteral("x");
    QTest::newRow("nobody logged in") << QString();
}

void TestUsrBar::deleteRefusedBelowSuperAdministrator()
{
    QFETCH(QString, level);
    // Replaces the level "1" that init has just set; it has to happen before the click.
    app::setCurrentUserLevel(level);
    testsupport::MessageRecorder recorder;
    RecordWindow w;
    QVERIFY(w.show());
    w.click(QStringLiteral("IsBDelData"));
    // The refusal comes before the signal: the window never hears of the delete and cannot act on
    // it.
    QCOMPARE(w.events, QStringList{});
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.prompt(0), QStringLiteral("你没有权限删除"));
    QCOMPARE(recorder.style(0), 64);
    QCOMPARE(recorder.title(0), app::CreditText());
    // The delete button stays enabled after the refusal, so the right is checked at the click and
    // not shown in the button's state.
    QCOMPARE(enabledStates(w.bar), QStringLiteral("11101"));
}

// Only the answer 7 cancels the delete; 6 and 2 both let it go on. The first row also prepares 7,
// so its result true shows that empty text skips the question altogether.
void TestUsrBar::delInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty text, not asked") << QString() << 7 << false << true;
    QTest::newRow("yes") << QStringLiteral("名称:一班") << 6 << true << true;
    QTest::newRow("no") << QStringLiteral("名称:一班") << 7 << true << false;
    QTest::newRow("box closed otherwise") << QStringLiteral("学号:1001") << 2 << true << true;
}

void TestUsrBar::delInfo()
{
    QFETCH(QString, text);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, expected);
    testsupport::MessageRecorder recorder;
    // The answer must be in place before DelInfo runs, because DelInfo asks and returns within one
    // call.
    recorder.answer(answer);
    usrBar bar;
    QCOMPARE(bar.DelInfo(text), expected);
    QCOMPARE(recorder.count(), asked ? 1 : 0);
    if (asked) {
        // The text is set between two fixed parts, so the row "yes" asks "您确定要删除 名称:一班 的信息?".
        QCOMPARE(recorder.prompt(0), QStringLiteral("您确定要删除 ") + text + QStringLiteral(" 的信息?"));
        QCOMPARE(recorder.style(0), 36);
    }
}

void TestUsrBar::focusedButtonPressedByKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// A push button reacts to Space by itself, while Return and Enter need support from the bar or the
// button; all three must give exactly one AddNew.
void TestUsrBar::focusedButtonPressedByKey()
{
    QFETCH(int, key);
    testsupport::MessageRecorder recorder;
    RecordWindow w;
    QVERIFY(w.show());
    QPushButton* addNew = button(w.bar, QStringLiteral("IsBAddNew"));
    addNew->setFocus(Qt::TabFocusReason);
    // The application has no focus widget until the window is active, which may come later than
    // its exposure, hence the wait.
    QTRY_COMPARE(QApplication::focusWidget(), addNew);
    QTest::keyClick(addNew, Qt::Key(key));
    QCOMPARE(w.events, QStringList{QStringLiteral("AddNew@0")});
    QCOMPARE(w.bar->CurrentSate(), 1);
}

// The bar sits in a form inside an MDI child. Its close button must raise CloseForm while the
// child is still open and then close that child only, not the main window around it.
void TestUsrBar::closeRunsHandlerBeforeMdiChildCloses()
{
    QMainWindow main;
    auto* area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto* form = new QWidget;
    auto* bar = new usrBar(form);
    QMdiSubWindow* child = area->addSubWindow(form);
    // The check for a null pointer further down depends on this attribute: without it the closed
    // child would be hidden and never deleted.
    QVERIFY(child->testAttribute(Qt::WA_DeleteOnClose));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(child->isVisible());

    QStringList seen;
    // Records "late" if the child is already hidden when the handler runs, which would leave the
    // owner no chance to act before the close.
    connect(bar, &usrBar::CloseForm, this, [&] {
        seen << (child->isVisible() ? QStringLiteral("CloseForm, child open") : QStringLiteral("late"));
    });
    QPointer<QMdiSubWindow> watched(child);
    QTest::mouseClick(button(bar, QStringLiteral("IsBClose")), Qt::LeftButton);
    QCOMPARE(seen, QStringList{QStringLiteral("CloseForm, child open")});
    // Qt deletes a closed window through the event loop, so the pointer turns null only after
    // events have run.
    QTRY_VERIFY(watched.isNull());
    QVERIFY(main.isVisible());
    QVERIFY(area->subWindowList().isEmpty());
}

// The same close button without an MDI area. The window is a plain member of RecordWindow and is
// not deleted on close, so the test looks at its visibility.
void TestUsrBar::closeClosesTopLevelWindow()
{
    RecordWindow w;
    QVERIFY(w.show());
    w.click(QStringLiteral("IsBClose"));
    QCOMPARE(w.events, QStringList{QStringLiteral("CloseForm@0")});
    QVERIFY(!w.window.isVisible());
}

void TestUsrBar::keepsItsSize()
{
    RecordWindow w;
    // The width is that of the six buttons with their gaps; the height of 305 twips is 5 more than
    // that of a button.
    const QSize barSize = app::twipsToPixels(4935, 305);
    // Asks for a larger width and a smaller height. The position must be taken over while both
    // sizes are ignored.
    w.bar->setGeometry(app::twipsRect(120, 120, 6000, 300));
    QCOMPARE(w.bar->size(), barSize);
    // Only the corner matters here; the size of 1 by 1 just completes the rectangle for the
    // conversion.
    QCOMPARE(w.bar->pos(), app::twipsRect(120, 120, 1, 1).topLeft());
    w.bar->resize(10, 10);
    QCOMPARE(w.bar->size(), barSize);
}

void TestUsrBar::showingAppendsCredit()
{
    RecordWindow w;
    QVERIFY(!w.window.windowTitle().contains(app::CreditText()));
    QVERIFY(w.show());
    // The comparison covers the whole title, so a credit added twice would fail as well.
    QCOMPARE(w.window.windowTitle(), QStringLiteral("学生信息-") + app::CreditText());
}

QTEST_MAIN(TestUsrBar)
#include "tst_usrbar.moc"
