/*
 * Checks the form helpers against real Qt widgets: the credit in window titles, message boxes,
 * required fields, the top-most flag, fitting a child window, tags, the user level and twips.
 * ShowMsg is watched in two ways: a MessageRecorder takes the place of the box while it is in
 * scope and hands out queued answers, or answerBox is armed beforehand and works the real modal
 * box. buildWindow turns a short layout string into a window for CheckRequired. Windows are found
 * by AppendCredit itself, so what is open at the time of the call decides what changes.
 */
#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/Twips.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace app;

namespace {

// The expected title after AppendCredit. The separator is added although the credit starts with a
// dash of its own, so "A" becomes "A--" followed by the rest of the credit.
QString withCredit(const QString& caption) { return caption + QLatin1Char('-') + CreditText(); }

// What the test saw of a real message box before answering it.
struct SeenBox {
    // Stays false when no real box came up, which tells that case apart from a box with empty
    // texts.
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Once the modal box is up, notes what it shows and answers it: "Esc" and "Return" press
// that key, anything else clicks the button with that text.
void answerBox(const QString& press, SeenBox* seen)
{
    // Has to be armed before the call that opens the box: that call blocks in an event loop of its
    // own, and the timer fires inside it. The struct behind the pointer must outlive the box.
    QTimer::singleShot(0, qApp, [press, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // No modal box is up yet, so another try is queued for a later turn of the event loop.
            // There is no limit on the tries, so each use needs a call that really opens a box.
            answerBox(press, seen);
            return;
        }
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen->buttons << button->text();
        // The order of the buttons depends on the platform's style. Sorting here and in
        // realMessageBox_data makes the lists comparable.
        seen->buttons.sort();
        if (press == QLatin1String("Esc") || press == QLatin1String("Return")) {
            // The key goes to the box and not to a button, so it is the box's own choice of
            // default and escape button that is tested.
            QTest::keyClick(box, press == QLatin1String("Esc") ? Qt::Key_Escape : Qt::Key_Return);
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        box->done(-1); // no such button: close it so that the comparison reports the fault
    });
}

// A window built from items "kind:name:tag:text" separated by "|", created in that order.
// "group:name" opens a group box that holds the items up to "end".
std::unique_ptr<QWidget> buildWindow(const QString& layout)
{
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("测试窗口"));
    auto* start = new QPushButton(QStringLiteral("开始"), window.get());
    start->setObjectName(QStringLiteral("start"));
    // A layout constructed with a widget installs itself there, which is why window->layout() is
    // valid on the next line.
    new QVBoxLayout(window.get());
    window->layout()->addWidget(start);
    // A stack of the open containers with the innermost last. In "group:g|edit:b:1:|end|edit:c:1:"
    // the field b goes into g, and c goes into the window again.
    QList<QWidget*> parents{window.get()};
    for (const QString& item : layout.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Parts that are left out read as empty strings through value(), so "end" and "group:g"
        // need no further colons.
        const QStringList part = item.split(QLatin1Char(':'));
        const QString kind = part.value(0);
        const QString name = part.value(1);
        const QString tag = part.value(2);
        const QString text = part.value(3);
        QWidget* parent = parents.last();
        if (kind == QLatin1String("end")) {
            parents.removeLast();
            continue;
        }
        QWidget* control = nullptr;
        if (kind == QLatin1String("edit")) {
            control = new QLineEdit(text, parent);
        } else if (kind == QLatin1String("field")) {
            auto* field = new UsrText(parent);
            field->setText(text);
            control = field;
        } else if (kind == QLatin1String("combo")) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setEditText(text);
            // The inner line edit gets the same tag as the combo box itself gets below. A walk
            // that went into the drop-down would therefore find a required field there.
            setTag(combo->lineEdit(), tag);
            control = combo;
        } else if (kind == QLatin1String("date")) {
            auto* date = new QDateTimeEdit(parent);
            // The picker's inner line edit is tagged for the same reason; checkRequired empties it
            // before the call.
            setTag(date->findChild<QLineEdit*>(), tag);
            control = date;
        } else if (kind == QLatin1String("list")) {
            control = new QListWidget(parent);
        } else if (kind == QLatin1String("bar")) {
            // The bar's own parts are not fields of the window, whatever they carry.
            auto* bar = new usrBar(parent);
            setTag(new QLineEdit(bar), QStringLiteral("1"));
            control = bar;
        } else if (kind == QLatin1String("group")) {
            auto* group = new QGroupBox(name, parent);
            new QVBoxLayout(group);
            // The variable parent was read before this append, so the group box itself is still
            // laid out in the outer container while the items after it go inside.
            parents.append(group);
            control = group;
        }
        // A kind that matches no branch leaves the pointer null and stops here in a debug build.
        Q_ASSERT(control);
        control->setObjectName(name);
        if (kind != QLatin1String("group"))
            setTag(control, tag);
        parent->layout()->addWidget(control);
    }
    return window;
}

} // namespace

// Qt Test runs a slot ending in _data first and then its partner once for each row added there.
// The column names and types must match those given to QFETCH.
class TestFormServices : public QObject {
    Q_OBJECT

private slots:
    void creditText();
    void appendCredit_data();
    void appendCredit();
    void appendCreditReachesOpenWindows();
    void showMsgGoesThroughSeam_data();
    void showMsgGoesThroughSeam();
    void recorderAnswersInOrder();
    void realMessageBox_data();
    void realMessageBox();
    void checkRequired_data();
    void checkRequired();
    void setTopMost_data();
    void setTopMost();
    void fitChild_data();
    void fitChild();
    void tags();
    void levelNumber_data();
    void levelNumber();
    void twips_data();
    void twips();
};

void TestFormServices::creditText()
{
    // The fixed beginning is compared, and the length check demands that something follows it; the
    // remaining wording is left open.
    QVERIFY(CreditText().startsWith(QStringLiteral("-设计制作")));
    QVERIFY(CreditText().size() > QStringLiteral("-设计制作").size());
}

void TestFormServices::appendCredit_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");

    // The credit brings its own dash, so two dashes stand in a row.
    QTest::newRow("plain caption") << QStringLiteral("用户登陆") << QStringLiteral("用户登陆--") + CreditText().mid(1);
    // The separator is added to an empty caption too, so the title begins with two dashes.
    QTest::newRow("empty caption") << QString() << withCredit(QString());
    // A title that already contains the credit is expected back unchanged, wherever in the title
    // it stands; the next row has text on both sides of it.
    QTest::newRow("credit at the end") << withCredit(QStringLiteral("用户登陆")) << withCredit(QStringLiteral("用户登陆"));
    QTest::newRow("credit in the middle") << QStringLiteral("前") + CreditText() + QStringLiteral("后")
                                          << QStringLiteral("前") + CreditText() + QStringLiteral("后");
    // The search is for the whole credit with its leading dash. Here mid(1) has cut that dash off,
    // so the credit is added although nearly all of it is there.
    QTest::newRow("credit without its dash is not the credit")
        << QStringLiteral("A") + CreditText().mid(1) << withCredit(QStringLiteral("A") + CreditText().mid(1));
    // The comparison respects case. The row needs at least one lower-case letter in the credit,
    // because otherwise toUpper would return the credit itself and nothing would be added.
    QTest::newRow("credit in other case is not the credit")
        << CreditText().toUpper() + QStringLiteral("x") << withCredit(CreditText().toUpper() + QStringLiteral("x"));
}

void TestFormServices::appendCredit()
{
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    QWidget window;
    window.setWindowTitle(caption);
    window.show();
    AppendCredit();
    QCOMPARE(window.windowTitle(), expected);
    // Windows call this more than once in a run, so a second call must find the credit and add
    // nothing.
    AppendCredit();
    QCOMPARE(window.windowTitle(), expected);
}

void TestFormServices::appendCreditReachesOpenWindows()
{
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("XML数据库-Quillon"));
    // The main window takes ownership of the area, and the area of its sub-windows, so nothing
    // made with new here is deleted by hand.
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.show();
    auto* shownChild = new QWidget;
    shownChild->setWindowTitle(QStringLiteral("成绩录入"));
    QMdiSubWindow* shown = area->addSubWindow(shownChild);
    shown->show();
    // Loading: in the area, not yet shown.
    auto* loadingChild = new QWidget;
    loadingChild->setWindowTitle(QStringLiteral("学生信息"));
    QMdiSubWindow* loading = area->addSubWindow(loadingChild);

    QWidget notYetShown; // a top-level window still in its loading steps, made top-most first
    notYetShown.setWindowTitle(QStringLiteral("用户登陆"));
    SetTopMost(&notYetShown, -1);
    QWidget closed;
    closed.setWindowTitle(QStringLiteral("已关闭"));
    closed.show();
    // Closing only hides this window. The object lives on as a top-level widget until the end of
    // the test, so AppendCredit comes across it and has to leave it alone.
    closed.close();

    AppendCredit();
    QCOMPARE(main.windowTitle(), withCredit(QStringLiteral("XML数据库-Quillon")));
    // A sub-window follows the title of the widget inside it. Both titles are read, so a credit
    // put on each of them in turn would show up here twice.
    QCOMPARE(shown->windowTitle(), withCredit(QStringLiteral("成绩录入")));
    QCOMPARE(shownChild->windowTitle(), withCredit(QStringLiteral("成绩录入")));
    QCOMPARE(loading->windowTitle(), withCredit(QStringLiteral("学生信息")));
    QCOMPARE(loadingChild->windowTitle(), withCredit(QStringLiteral("学生信息")));
    QCOMPARE(notYetShown.windowTitle(), withCredit(QStringLiteral("用户登陆")));
    QCOMPARE(closed.windowTitle(), QStringLiteral("已关闭"));

    AppendCredit();
    QCOMPARE(main.windowTitle(), withCredit(QStringLiteral("XML数据库-Quillon")));
    QCOMPARE(loading->windowTitle(), withCredit(QStringLiteral("学生信息")));
}

void TestFormServices::showMsgGoesThroughSeam_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("answer");

    QTest::newRow("information") << int(MsgInformation) << int(MsgOk);
    QTest::newRow("yes and no, No") << int(MsgYesNoQuestion) << int(MsgNo);
    QTest::newRow("yes and no, Yes") << int(MsgYesNoQuestion) << int(MsgYes);
    QTest::newRow("OK and cancel, Cancel") << int(MsgOkCancelQuestion) << int(MsgCancel);
}

void TestFormServices::showMsgGoesThroughSeam()
{
    QFETCH(int, style);
    QFETCH(int, answer);
    // From here to the end of the scope messages go to the recorder and no box opens, so the test
    // cannot block.
    testsupport::MessageRecorder recorder;
    recorder.answer(answer);
    QCOMPARE(ShowMsg(QStringLiteral("您确定要删除 张三 的信息?"), style), answer);
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.prompt(0), QStringLiteral("您确定要删除 张三 的信息?"));
    // ShowMsg takes no title from its caller; the credit serves as the title.
    QCOMPARE(recorder.title(0), CreditText());
    QCOMPARE(recorder.style(0), style);
}

void TestFormServices::recorderAnswersInOrder()
{
    {
        testsupport::MessageRecorder outer;
        {
            testsupport::MessageRecorder recorder;
            // Answers are handed out first in, first out: the first message gets No, the second
            // Cancel.
            recorder.answer({MsgNo, MsgCancel});
            QCOMPARE(ShowMsg(QStringLiteral("一"), MsgYesNoQuestion), int(MsgNo));
            // presentMessage is the level below ShowMsg and takes the title from its caller, so
            // "Quillon" is recorded instead of the credit.
            QCOMPARE(presentMessage({QStringLiteral("二"), QStringLiteral("Quillon"), 0}), int(MsgCancel));
            QCOMPARE(ShowMsg(QStringLiteral("三"), MsgInformation), int(MsgOk)); // queue empty: OK
            QCOMPARE(recorder.count(), 3);
            QCOMPARE(recorder.title(1), QStringLiteral("Quillon"));
            QCOMPARE(recorder.style(1), 0);
            recorder.clear();
            QCOMPARE(recorder.count(), 0);
        }
        // The inner recorder gave the seam back to the outer one.
        outer.answer(MsgYes);
        QCOMPARE(ShowMsg(QStringLiteral("四"), MsgYesNoQuestion), int(MsgYes));
        QCOMPARE(outer.count(), 1);
    }
    // And the outer one to the real box.
    SeenBox seen;
    // With both recorders gone the next ShowMsg opens a real modal box. Unless the answer is armed
    // first, the call would wait for a user.
    answerBox(QStringLiteral("确定"), &seen);
    QCOMPARE(ShowMsg(QStringLiteral("五"), MsgInformation), int(MsgOk));
    QVERIFY(seen.shown);
}

void TestFormServices::realMessageBox_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QStringList>("buttons"); // sorted
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("answer");

    const QStringList ok{QStringLiteral("确定")};
    const QStringList yesNo = QStringList{QStringLiteral("是"), QStringLiteral("否")};
    const QStringList okCancel = QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    // Works on its own copy and sorts in the same way as answerBox, so the expected lists stay
    // readable in the source.
    auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    const int information = QMessageBox::Information;
    const int question = QMessageBox::Question;
    // Styles and answers are plain numbers here and not the Msg constants, so the rows pin down
    // the values themselves: 1 for OK, 2 for Cancel, 6 for Yes and 7 for No.
    QTest::newRow("64 OK") << 64 << QStringLiteral("确定") << ok << information << 1;
    // A box with OK alone has no Cancel to fall back on, so Escape gives the same answer as the
    // button.
    QTest::newRow("64 Escape") << 64 << QStringLiteral("Esc") << ok << information << 1;
    QTest::newRow("36 Yes") << 36 << QStringLiteral("是") << sorted(yesNo) << question << 6;
    QTest::newRow("36 No") << 36 << QStringLiteral("否") << sorted(yesNo) << question << 7;
    // Return presses the default button, which makes Yes the answer of a user who only confirms.
    QTest::newRow("36 Return takes Yes") << 36 << QStringLiteral("Return") << sorted(yesNo) << question << 6;
    QTest::newRow("33 OK") << 33 << QStringLiteral("确定") << sorted(okCancel) << question << 1;
    QTest::newRow("33 Cancel") << 33 << QStringLiteral("取消") << sorted(okCancel) << question << 2;
    QTest::newRow("33 Escape is Cancel") << 33 << QStringLiteral("Esc") << sorted(okCancel) << question << 2;
    // Style 0 still brings the OK button; only the icon is absent.
    QTest::newRow("0 OK without icon") << 0 << QStringLiteral("确定") << ok << int(QMessageBox::NoIcon) << 1;
}

void TestFormServices::realMessageBox()
{
    QFETCH(int, style);
    QFETCH(QString, press);
    QFETCH(QStringList, buttons);
    QFETCH(int, icon);
    QFETCH(int, answer);
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowActive(&owner));

    SeenBox seen;
    // The order matters: ShowMsg below does not return until the box has been answered.
    answerBox(press, &seen);
    QCOMPARE(ShowMsg(QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有9机会!"), style), answer);
    QVERIFY(seen.shown);
    QCOMPARE(seen.title, CreditText());
    // The prompt went in with a carriage return and line feed, and the box must hold the line feed
    // alone.
    QCOMPARE(seen.text, QStringLiteral("您输入的用户或密码不正确,请重新输入!\n还有9机会!"));
    QCOMPARE(seen.buttons, buttons);
    QCOMPARE(int(seen.icon), icon);
}

void TestFormServices::checkRequired_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("focused"); // the field reported; "start" when none

    // An empty field is reported only when its tag is 1. Here all three are empty, with no tag, 0
    // and 2, and the check passes.
    QTest::newRow("no required fields") << QStringLiteral("edit:a::|field:b:0:|edit:c:2:") << true
                                        << QStringLiteral("start");
    QTest::newRow("required fields filled") << QStringLiteral("edit:a:1:x|field:b:1:张三") << true
                                            << QStringLiteral("start");
    // Both b and c are empty, yet one message is expected and the focus goes to b, the first in
    // creation order.
    QTest::newRow("two empty, the first reported")
        << QStringLiteral("edit:a:1:x|edit:b:1:|field:c:1:") << false << QStringLiteral("b");
    QTest::newRow("empty input field first") << QStringLiteral("field:c:1:|edit:b:1:") << false
                                             << QStringLiteral("c");
    // The text is tested as it stands, without trimming, so three spaces count as filled in.
    QTest::newRow("spaces are not empty") << QStringLiteral("edit:a:1:   |field:b:1: ") << true
                                          << QStringLiteral("start");
    // The inner editors of the drop-down and the date picker carry the tag 1 as well, so the row
    // fails if the walk goes into them.
    QTest::newRow("drop-down, date and list never tested")
        << QStringLiteral("combo:a:1:|date:d:1:|list:l:1:") << true << QStringLiteral("start");
    // The tag is compared as text and not as a number: "1 " and "01" would both convert to 1, but
    // neither marks a required field.
    QTest::newRow("tags other than 1") << QStringLiteral("edit:a:1 :|edit:b:01:|field:c: 1:|edit:d:一:") << true
                                       << QStringLiteral("start");
    // The walk enters a group box where it stands among its neighbours. Both b and c are empty,
    // and b is reported because the group comes before c.
    QTest::newRow("field inside a group box")
        << QStringLiteral("edit:a:1:x|group:g|edit:b:1:|end|edit:c:1:") << false << QStringLiteral("b");
    // The reverse case: a stands before the group, so it is reported ahead of b. Together the two
    // rows rule out a walk that takes group boxes first or last.
    QTest::newRow("group box in its turn")
        << QStringLiteral("edit:a:1:|group:g|edit:b:1:|end") << false << QStringLiteral("a");
    // Two levels deep: a in g is filled, then b in h inside g is found empty before the walk comes
    // back out to c.
    QTest::newRow("nested group boxes")
        << QStringLiteral("group:g|edit:a:1:x|group:h|field:b:1:|end|end|edit:c:1:") << false
        << QStringLiteral("b");
    QTest::newRow("record edit bar passed over") << QStringLiteral("bar:bar:1:|edit:c:1:") << false
                                                 << QStringLiteral("c");
    // The line edit within the bar is empty and tagged 1, and so is the bar itself; still there is
    // nothing to report.
    QTest::newRow("record edit bar alone") << QStringLiteral("bar:bar:1:") << true << QStringLiteral("start");
}

void TestFormServices::checkRequired()
{
    QFETCH(QString, layout);
    QFETCH(bool, passes);
    QFETCH(QString, focused);
    testsupport::resetLoginState();
    std::unique_ptr<QWidget> window = buildWindow(layout);
    window->show();
    // A widget reports focus only in an active window, so the focus checks below would fail before
    // this point.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* start = window->findChild<QPushButton*>(QStringLiteral("start"));
    // A known starting point: when the check passes, the focus must still be on this button
    // afterwards.
    start->setFocus();
    QVERIFY(start->hasFocus());
    // An empty inner box of the date picker, so that the row shows the walk stays out of it.
    if (auto* date = window->findChild<QDateTimeEdit*>()) {
        auto* inner = date->findChild<QLineEdit*>();
        // The picker would refill it at once.
        const QSignalBlocker quiet(inner);
        inner->setValidator(nullptr);
        inner->clear();
        QVERIFY(inner->text().isEmpty());
    }

    testsupport::MessageRecorder recorder;
    QCOMPARE(CheckRequired(window.get()), passes);
    // One message however many fields are empty, since the check stops at the first.
    QCOMPARE(recorder.count(), passes ? 0 : 1);
    if (!passes) {
        QCOMPARE(recorder.prompt(0), QStringLiteral("必填项,不允许为空!"));
        QCOMPARE(recorder.style(0), int(MsgInformation));
        QCOMPARE(recorder.title(0), CreditText());
    }
    auto* target = window->findChild<QWidget*>(focused);
    QVERIFY(target);
    // Moving the focus may take a turn of the event loop, so the test waits for it instead of
    // asking once.
    QTRY_VERIFY(target->hasFocus());
}

void TestFormServices::setTopMost_data()
{
    QTest::addColumn<int>("before"); // applied first; 0 for nothing
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("onTop");

    QTest::newRow("-1 keeps it on top") << 0 << -1 << true << true;
    QTest::newRow("-1 twice") << -1 << -1 << true << true;
    // The window is first made top-most with -1 and then returned with -2, so the flag has to be
    // seen going away again.
    QTest::newRow("-2 returns it") << -1 << -2 << true << false;
    // Values other than -1 and -2 keep the state, whichever it is: on stays on for 0 and 3, off
    // stays off for 1.
    QTest::newRow("0 changes nothing") << -1 << 0 << true << true;
    QTest::newRow("1 changes nothing") << 0 << 1 << true << false;
    QTest::newRow("3 changes nothing") << -1 << 3 << true << true;
    // The flag must take effect on a hidden window without showing it.
    QTest::newRow("-1 before the window is shown") << 0 << -1 << false << true;
}

void TestFormServices::setTopMost()
{
    QFETCH(int, before);
    QFETCH(int, flag);
    QFETCH(bool, shown);
    QFETCH(bool, onTop);
    QWidget window;
    window.setGeometry(120, 90, 240, 160);
    if (shown) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    if (before != 0)
        SetTopMost(&window, before);
    // Read after the preparing call, so the comparisons below measure the second SetTopMost alone.
    const Qt::WindowFlags flags = window.windowFlags();
    const QRect geometry = window.geometry();

    SetTopMost(&window, flag);
    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    // For a value without effect the whole set of flags must be equal, not just the top-most one.
    if (flag != -1 && flag != -2)
        QCOMPARE(window.windowFlags(), flags);
    // QWidget::setWindowFlags hides a visible window. Position, size and visibility are therefore
    // compared, so that a window left hidden or moved by the change is noticed.
    QCOMPARE(window.geometry(), geometry);
    QCOMPARE(window.isVisible(), shown);
}

void TestFormServices::fitChild_data()
{
    QTest::addColumn<bool>("passSubWindow"); // else the child window inside it
    QTest::addColumn<bool>("whileLoading");  // before the sub-window is first shown

    // While a form is loading its sub-window exists but has not been shown, so the fit must work
    // without a visible window.
    QTest::newRow("child window while loading") << false << true;
    QTest::newRow("child window when shown") << false << false;
    QTest::newRow("sub-window itself") << true << true;
}

void TestFormServices::fitChild()
{
    QFETCH(bool, passSubWindow);
    QFETCH(bool, whileLoading);
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("XML数据库-Quillon"));
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(420, 300);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    auto* child = new QWidget;
    child->setWindowTitle(QStringLiteral("成绩查询"));
    child->resize(100, 80);
    QMdiSubWindow* sub = area->addSubWindow(child);
    sub->setWindowTitle(child->windowTitle());
    if (!whileLoading) {
        sub->show();
        // Moved away from the corner, so that the fit has to reset the position as well as the
        // size.
        sub->move(30, 20);
    }
    // Whichever of the two is passed in, it is the sub-window that has to fill the area.
    FitChild(passSubWindow ? static_cast<QWidget*>(sub) : child);
    // In the loading rows this is the first show, and it must not replace the fitted geometry with
    // a default one.
    sub->show();
    QCoreApplication::processEvents();

    // Sub-windows live in the viewport's coordinates, so the expected rectangle starts at (0, 0)
    // and has the viewport's size, not that of the area with its frame.
    const QRect inner(QPoint(0, 0), area->viewport()->size());
    QCOMPARE(sub->geometry(), inner);
    QCOMPARE(sub->windowTitle(), withCredit(QStringLiteral("成绩查询")));
    // The main window was never passed to FitChild, yet it carries the credit: fitting a child
    // also updates the other open windows.
    QCOMPARE(main.windowTitle(), withCredit(QStringLiteral("XML数据库-Quillon")));

    // Nothing refits the child when the main window grows.
    main.resize(800, 600);
    // Waits until the viewport has really grown both ways. Without this the comparison below could
    // pass before the resize had arrived.
    QTRY_VERIFY(area->viewport()->width() > inner.width() && area->viewport()->height() > inner.height());
    QCoreApplication::processEvents();
    QCOMPARE(sub->geometry(), inner);
}

void TestFormServices::tags()
{
    QLineEdit box;
    QCOMPARE(tagOf(&box), QString());
    setTag(&box, QStringLiteral("1"));
    QCOMPARE(tagOf(&box), QStringLiteral("1"));
    // The tag is kept as a dynamic property named "Tag", so it can also be read without tagOf.
    QCOMPARE(box.property("Tag").toString(), QStringLiteral("1"));
    // A null widget is allowed and gives the same empty string as a widget without a tag.
    QCOMPARE(tagOf(nullptr), QString());
}

void TestFormServices::levelNumber_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("number"); // -100: no number

    QTest::newRow("1") << QStringLiteral("1") << 1;
    QTest::newRow("2") << QStringLiteral("2") << 2;
    QTest::newRow("3") << QStringLiteral("3") << 3;
    QTest::newRow("empty") << QString() << -100;
    QTest::newRow("letter") << QStringLiteral("x") << -100;
    // The whole text has to be a number: "1.5" and "1a" are refused, not cut down to 1.
    QTest::newRow("fraction") << QStringLiteral("1.5") << -100;
    QTest::newRow("digit and letter") << QStringLiteral("1a") << -100;
}

void TestFormServices::levelNumber()
{
    QFETCH(QString, level);
    QFETCH(int, number);
    setCurrentUserLevel(level);
    // The text is kept as it was set, even when it gives no number.
    QCOMPARE(CurrentUserLevel(), level);
    const std::optional<int> read = currentUserLevelNumber();
    QCOMPARE(read.has_value(), number != -100);
    if (read)
        QCOMPARE(*read, number);
    // The level is shared by the whole process, so it is cleared for whatever runs next; the two
    // lines below check that a cleared state has neither a level nor a login.
    testsupport::resetLoginState();
    QVERIFY(!currentUserLevelNumber());
    QVERIFY(!LoginOk());
}

void TestFormServices::twips_data()
{
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");

    // A twip is 1/1440 inch, so at 96 dots per inch one pixel is 1440 / 96 = 15 twips.
    QTest::newRow("one pixel") << 15 << 1;
    // 7 / 15 is about 0.47 and rounds down to 0, while 8 / 15 in the next row is about 0.53 and
    // rounds up to 1. An exact half cannot occur, because 15 is odd.
    QTest::newRow("just under half a pixel") << 7 << 0;
    QTest::newRow("just over half a pixel") << 8 << 1;
    // 4125 / 15 = 275 and, in the next row, 1275 / 15 = 85, both without a remainder.
    QTest::newRow("login width") << 4125 << 275;
    QTest::newRow("login height") << 1275 << 85;
    QTest::newRow("one inch") << 1440 << 96;
    QTest::newRow("zero") << 0 << 0;
}

void TestFormServices::twips()
{
    QFETCH(int, twips);
    QFETCH(int, pixels);
    // The expected numbers hold only at this density, so a screen with another one fails here and
    // not in the sums below.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 96.0);
    QCOMPARE(twipsToPixels(twips), pixels);
    // The two sides are rounded separately: 8 twips give 1 pixel, and the doubled 16 give 1 as
    // well, not 2.
    QCOMPARE(twipsToPixels(twips, twips * 2), QSize(pixels, twipsToPixels(twips * 2)));
    // The way back is exact but does not restore a rounded value: 8 twips become 1 pixel, and that
    // becomes 15 twips.
    QCOMPARE(pixelsToTwips(pixels), pixels * 15);
    // Left, top and width are fixed at 1680 / 15 = 112, 120 / 15 = 8 and 2295 / 15 = 153; only the
    // height comes from the row.
    QCOMPARE(twipsRect(1680, 120, 2295, twips), QRect(112, 8, 153, pixels));
}

// The widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestFormServices)
#include "tst_formservices.moc"
