// The class list and the subject list driven inside the real main window: opened from its
// menu, items clicked with the mouse, names typed into the name box, the record edit bar's
// buttons clicked. After every change the table file is read back through the store. The
// cases that both lists share run once for each.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/TableAccess.h"
#include "app/Twips.h"
#include "controls/usrBar.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "windows/ChildWindows.h"
#include "windows/ReferenceListForm.h"
#include "windows/mdiFrm.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;

namespace {

// These texts are compared whole, so a changed character or punctuation mark in the program's
// messages fails the tests that expect them.
const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
const QString Required = QStringLiteral("必填项,不允许为空!");
const QString NoDeleteRight = QStringLiteral("你没有权限删除");

// What the two windows are, as the user meets them.
struct ListWindow {
    // Object name of the form inside its subwindow. It also serves as the test data value from
    // which the whole record is looked up.
    QString window;
    // Object name of the menu action in the main window. openList() triggers the action directly
    // instead of walking the menu.
    QString command;
    // Used twice: as the base name of the XML file and as the table name the rows are declared
    // under when they are written.
    QString table;
    // The name column's key in the store, a std::string because the row helpers take their column
    // names in that form.
    std::string column;
    // Just the beginning of the window title, which goes on with a fixed suffix.
    QString caption;
    // Text of the label beside the name box, and also the box's accessible name.
    QString label;
    // Message shown when an added name is already in the table.
    QString duplicate;
    // The one difference in behaviour between the two lists: after a No to the delete question the
    // subject list is read again from the file, while the class list stays as it was.
    bool rebuiltAfterDeclinedDelete;
};

// The result refers to a static record, so a pointer to it stays valid for the whole run. Any name
// other than "frmClass" yields the subject list, so a misspelt name is not reported here.
const ListWindow& listWindow(const QString& window)
{
    static const ListWindow classes{QStringLiteral("frmClass"),
                                    QStringLiteral("mnuClass"),
                                    QStringLiteral("tblClass"),
                                    "班级名称",
                                    QStringLiteral("班级信息管理"),
                                    QStringLiteral("班级名称"),
                                    QStringLiteral("您选择的班级信息重复"),
                                    false};
    static const ListWindow subjects{QStringLiteral("frmSubject"),           QStringLiteral("mnuSubject"),
                                     QStringLiteral("tblSubject"),           "科目",
                                     QStringLiteral("科目信息管理"),         QStringLiteral("科目名称"),
                                     QStringLiteral("您选择的科目信息重复"), true};
    return window == classes.window ? classes : subjects;
}

// The calling _data slot must have added its "window" column first. Without a case name the rows
// are called "frmClass" and "frmSubject"; with one, "frmClass: " and the case name. Qt Test copies
// the row name, so the local byte array may go out of scope.
void addBothWindows(const char* caseName = nullptr)
{
    for (const char* window : {"frmClass", "frmSubject"}) {
        const QByteArray name = caseName ? QByteArray(window) + ": " + caseName : QByteArray(window);
        QTest::newRow(name.constData()) << QString::fromLatin1(window);
    }
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data; a test without such a slot runs once. A test picks its list with use(), writes the
// table file, opens the window, acts through mouse and keyboard, then compares the file, the list,
// the bar and the recorded messages.
class TestFrmList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithItsLayoutAndItsRowsInFileOrder_data();
    void opensWithItsLayoutAndItsRowsInFileOrder();
    void repeatedIdIsShownOnceAndRenamedTogether_data();
    void repeatedIdIsShownOnceAndRenamedTogether();
    void addingToAnEmptyTableGivesIdOne_data();
    void addingToAnEmptyTableGivesIdOne();
    void idAfterDeletingTheLastRowIsTheLastRowsPlusOne_data();
    void idAfterDeletingTheLastRowIsTheLastRowsPlusOne();
    void duplicateNameIsRefusedOnlyWhenExact_data();
    void duplicateNameIsRefusedOnlyWhenExact();
    void renameToAnotherRowsNameIsAccepted_data();
    void renameToAnotherRowsNameIsAccepted();
    void deletionTakesEveryRowNamedAsTheBoxSays_data();
    void deletionTakesEveryRowNamedAsTheBoxSays();
    void declinedDeletion_data();
    void declinedDeletion();
    void editWithoutClickingAnItemWritesTheTableUnchanged_data();
    void editWithoutClickingAnItemWritesTheTableUnchanged();
    void emptyNameIsRequiredAndTheAddStaysPending_data();
    void emptyNameIsRequiredAndTheAddStaysPending();
    void tooLongNameIsRefusedAndNothingWritten();
    void levelTwoIsRefusedDeletionByTheBar_data();
    void levelTwoIsRefusedDeletionByTheBar();
    void levelThreeIsRefusedAtOpening_data();
    void levelThreeIsRefusedAtOpening();
    void tableThatCannotBeReadClosesTheWindow_data();
    void tableThatCannotBeReadClosesTheWindow();
    void saveRefusedByTheDiskLeavesTableAndListAsTheyWere_data();
    void saveRefusedByTheDiskLeavesTableAndListAsTheyWere();
    void closingKeepsWhatOtherRunsSaved_data();
    void closingKeepsWhatOtherRunsSaved();
    void tableUnreadableMeanwhileIsNotOverwrittenAtClosing();
    void listViewFollowsTheWindowSize();

private:
    // Has to come before writeList(), tablePath(), fileRows() and openList(), which all read
    // through m_window.
    void use(const QString& window) { m_window = &listWindow(window); }
    // For the class list this is tblClass.xml in the test's program folder.
    QString tablePath() const { return m_folder->file(m_window->table + QStringLiteral(".xml")); }
    // Rows as "id|name", written through the store with the window's own declarations.
    void writeList(const QStringList& rows, const QString& declaredAs = QString()) const;
    // Reads the file on disk and not the window's memory, so a change that was shown but not saved
    // is noticed. A row comes back as "1|甲", without the "a" that items() shows before the id.
    QStringList fileRows() const { return testsupport::tableRows(tablePath(), {"id", m_window->column}); }
    void openMainWindow();
    app::ReferenceListForm* openList();
    QStringList items() const;
    void clickButton(const char* name);
    void clickItem(const QString& text);
    void typeName(const QString& text);
    // Both windows use the same object names for their controls, so "txtClassName" is right for
    // the subject list as well.
    QLineEdit* nameBox() const { return m_form->findChild<QLineEdit*>(QStringLiteral("txtClassName")); }
    QListWidget* list() const { return m_form->findChild<QListWidget*>(QStringLiteral("lvw")); }
    app::usrBar* bar() const { return m_form->findChild<app::usrBar*>(QStringLiteral("usrBar1")); }
    // The save button doubles as a sign that an add or edit is still pending: it is disabled once
    // the bar is back to Idle.
    bool saveEnabled() const
    {
        return bar()->findChild<QPushButton*>(QStringLiteral("IsBSave"))->isEnabled();
    }
    // A window closed from its bar may leave this list a little later, which is why the closing
    // tests wait for 0 with QTRY_COMPARE.
    int windowsOpen() const { return int(m_main->mdiArea()->subWindowList().size()); }

    // Not owned; points at one of the two static records in listWindow().
    const ListWindow* m_window = nullptr;
    // Holds the table files. Each data row gets a new folder, so no rows are carried from one case
    // to the next.
    std::unique_ptr<ProgramFolder> m_folder;
    // Records the program's messages and gives the answers queued with answer(), so a question
    // does not wait for a user.
    std::unique_ptr<MessageRecorder> m_messages;
    // Stays null until openList() first needs it, which lets a test set the user level and write
    // the table beforehand.
    std::unique_ptr<app::mdiFrm> m_main;
    // A QPointer, because the window can be closed and deleted during a test; it then turns null
    // instead of dangling.
    QPointer<app::ReferenceListForm> m_form;
};

// Runs before each data row, not just once per test. Level 1 may delete; the tests for other
// levels change it before they open the list.
void TestFrmList::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
}

void TestFrmList::cleanup()
{
    // The main window goes first, so that whatever its child windows do on their way out still
    // finds the recorder and the folder.
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    // The login state is shared by the whole process; without the reset a level set by one test
    // would reach beyond it.
    testsupport::resetLoginState();
}

// "3|丙" becomes id 3 and name 丙. Each row needs its "|", since the second field is read unchecked.
// Names are not trimmed, so "4|甲 " keeps its trailing space. An empty list writes a table without
// rows, and an empty declaredAs stands for the window's own table name.
void TestFrmList::writeList(const QStringList& rows, const QString& declaredAs) const
{
    std::vector<testsupport::TableRow> table;
    for (const QString& row : rows) {
        const QStringList fields = row.split(QLatin1Char('|'));
        table.push_back({{"id", store::Value::integer(fields[0].toLongLong())},
                         {m_window->column, testsupport::textOf(fields[1])}});
    }
    testsupport::writeTableRows(tablePath(), declaredAs.isEmpty() ? m_window->table : declaredAs, table);
}

void TestFrmList::openMainWindow()
{
    m_main = testsupport::showMainWindow();
    // QApplication::focusWidget() gives nothing while no window of the program is active, so the
    // focus checks depend on this wait. A failed QVERIFY in a helper is recorded but leaves just
    // the helper; the calling test goes on.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

// Returns null when the action does not exist or when no window of the wanted name is open after
// the trigger. The tests for refused users and unreadable tables expect that null.
app::ReferenceListForm* TestFrmList::openList()
{
    if (!m_main)
        openMainWindow();
    auto* command = m_main->findChild<QAction*>(m_window->command);
    if (!command)
        return nullptr;
    // The search below starts as soon as this returns, so the window must already be open by then,
    // or already refused.
    command->trigger();
    // A window closed a moment ago may linger until its deletion: take the open one.
    m_form = nullptr;
    // Subwindows come in creation order and a later match replaces an earlier one, so a reopened
    // window wins over a closed one still in the list.
    for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList()) {
        // A subwindow whose inner widget is already gone returns null here.
        if (sub->widget() && sub->widget()->objectName() == m_window->window)
            m_form = qobject_cast<app::ReferenceListForm*>(sub->widget());
    }
    // A window that never gets exposed is just a warning; the test goes on and judges by its own
    // checks.
    if (m_form && !QTest::qWaitForWindowExposed(m_form))
        qWarning("the list window was not shown");
    return m_form;
}

// Gives each item as key and text in display order. The key is the letter "a" followed by the
// row's id, so the row "3|丙" shows up as "a3|丙".
QStringList TestFrmList::items() const
{
    QStringList shown;
    for (int i = 0; i < list()->count(); ++i) {
        const QListWidgetItem* item = list()->item(i);
        shown << item->data(app::ReferenceListForm::KeyRole).toString() + QLatin1Char('|') + item->text();
    }
    return shown;
}

void TestFrmList::clickButton(const char* name)
{
    auto* button = bar()->findChild<QPushButton*>(QString::fromLatin1(name));
    // A click on a disabled button would do nothing and the test would fail later for no visible
    // reason; this check names the button instead.
    QVERIFY2(button && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestFrmList::clickItem(const QString& text)
{
    // An exact match keeps "甲" apart from "甲 ". If several items carry the same text, the first is
    // clicked.
    const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    const QRect place = list()->visualItemRect(found.first());
    // The click goes to a point, not to an item, so an item scrolled out of view would be missed.
    // Item views take their mouse events on the viewport, hence the target below.
    QVERIFY(list()->viewport()->rect().contains(place.center()));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
}

void TestFrmList::typeName(const QString& text)
{
    QLineEdit* box = nameBox();
    box->setFocus();
    // Selecting all and deleting replaces the old text the way a user would, including the
    // "ClassName" a new window starts with.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // The whole name travels as the text of one key event, because Chinese characters have no key
    // of their own to press.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    // Shows that the box took the full text, so a later refusal of a long name comes from saving
    // and not from the box cutting it.
    QCOMPARE(box->text(), text);
}

void TestFrmList::opensWithItsLayoutAndItsRowsInFileOrder_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::opensWithItsLayoutAndItsRowsInFileOrder()
{
    QFETCH(QString, window);
    use(window);
    // The ids are out of order on purpose: a list sorted by id or by name would not come out as 3,
    // 1, 2.
    writeList({"3|丙", "1|甲", "2|乙"});
    // Compared again at the end: opening the list and picking items must not rewrite the file, not
    // even with equal content.
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    QVERIFY(m_form->windowTitle().startsWith(m_window->caption + QStringLiteral("--设计制作")));
    QCOMPARE(m_main->mdiArea()->activeSubWindow()->widget(), m_form.data());
    auto* label = m_form->findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(label);
    QCOMPARE(label->text(), m_window->label);
    QCOMPARE(label->buddy(), nameBox());
    // Places are given in twips, 1440 to the inch, so 120 is 8 pixels at 96 dots per inch.
    QCOMPARE(label->geometry(), app::twipsRect(120, 120, 735, 255));
    QCOMPARE(nameBox()->geometry(), app::twipsRect(1200, 120, 1815, 270));
    // The box shows this text in both windows until an item is picked or an add clears it.
    QCOMPARE(nameBox()->text(), QStringLiteral("ClassName"));
    QCOMPARE(app::tagOf(nameBox()), QStringLiteral("1"));
    QCOMPARE(nameBox()->accessibleName(), m_window->label);
    // Just the corner is compared; the zero width and height merely fill up the rectangle.
    QCOMPARE(bar()->pos(), app::twipsRect(3120, 120, 0, 0).topLeft());
    QVERIFY(!bar()->accessibleName().isEmpty());
    QVERIFY(!list()->accessibleName().isEmpty());
    QCOMPARE(list()->viewMode(), QListView::ListMode);
    QCOMPARE(list()->iconSize(), QSize(16, 16));

    // File order, keyed by id, each with the small picture.
    QCOMPARE(items(), (QStringList{"a3|丙", "a1|甲", "a2|乙"}));
    for (int i = 0; i < list()->count(); ++i) {
        const QIcon icon = list()->item(i)->icon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
    }
    // Nothing is selected at the start and the window's tag holds no id. Saving an edit in that
    // state changes no row, as a later test shows.
    QCOMPARE(list()->currentItem(), nullptr);
    QVERIFY(app::tagOf(m_form).isEmpty());

    // A click puts the name into the box and its id into the window's tag.
    clickItem(QStringLiteral("甲"));
    QCOMPARE(nameBox()->text(), QStringLiteral("甲"));
    QCOMPARE(app::tagOf(m_form), QStringLiteral("1"));
    // The keyboard reaches the next item and takes it with Enter.
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Return);
    QCOMPARE(nameBox()->text(), QStringLiteral("乙"));
    QCOMPARE(app::tagOf(m_form), QStringLiteral("2"));
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(testsupport::readAll(tablePath()), before);
}

void TestFrmList::repeatedIdIsShownOnceAndRenamedTogether_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::repeatedIdIsShownOnceAndRenamedTogether()
{
    QFETCH(QString, window);
    use(window);
    // Two rows share id 5. The list shows the first one's name and leaves 乙 out, yet the rename
    // goes by id and therefore reaches both rows.
    writeList({"5|甲", "5|乙", "6|丙"});
    QVERIFY(openList());
    QCOMPARE(items(), (QStringList{"a5|甲", "a6|丙"}));

    clickItem(QStringLiteral("甲"));
    clickButton("IsBEdit");
    typeName(QStringLiteral("丁"));
    clickButton("IsBSave");
    QCOMPARE(fileRows(), (QStringList{"5|丁", "5|丁", "6|丙"}));
    QCOMPARE(items(), (QStringList{"a5|丁", "a6|丙"}));
}

void TestFrmList::addingToAnEmptyTableGivesIdOne_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::addingToAnEmptyTableGivesIdOne()
{
    QFETCH(QString, window);
    use(window);
    // With no last row to count from, the first id is 1.
    writeList({});
    QVERIFY(openList());
    QCOMPARE(list()->count(), 0);

    // 新增 from the keyboard: the name is typed straight after it.
    auto* addNew = bar()->findChild<QPushButton*>(QStringLiteral("IsBAddNew"));
    addNew->setFocus(Qt::TabFocusReason);
    // Space goes to the button as a key press, so the focus must have arrived before it is sent.
    QTRY_COMPARE(QApplication::focusWidget(), addNew);
    QTest::keyClick(addNew, Qt::Key_Space);
    QCOMPARE(nameBox()->text(), QString());
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    QTRY_COMPARE(QApplication::focusWidget(), nameBox());
    // Sent to whichever widget has the focus, not to the box by name, which proves that no click
    // is needed between the button and typing.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                        QStringLiteral("高一(1)班"), Qt::NoModifier);
    QCOMPARE(nameBox()->text(), QStringLiteral("高一(1)班"));
    clickButton("IsBSave");

    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows(), QStringList{"1|高一(1)班"});
    QCOMPARE(items(), QStringList{"a1|高一(1)班"});
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
    QVERIFY(!saveEnabled());
    // The saved name stays in the box after the add is over.
    QCOMPARE(nameBox()->text(), QStringLiteral("高一(1)班"));
}

void TestFrmList::idAfterDeletingTheLastRowIsTheLastRowsPlusOne_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::idAfterDeletingTheLastRowIsTheLastRowsPlusOne()
{
    QFETCH(QString, window);
    use(window);
    // The new id is the last row's id plus one, not a counter that remembers deleted rows. With 3
    // deleted the last row is 2, so the next add gets 3 again.
    writeList({"1|一", "2|二", "3|三"});
    QVERIFY(openList());

    clickItem(QStringLiteral("三"));
    QCOMPARE(app::tagOf(m_form), QStringLiteral("3"));
    // The answer has to be queued before the click, because the question comes up while the click
    // is being handled.
    m_messages->answer(app::MsgYes);
    clickButton("IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), QStringLiteral("您确定要删除 名称:三 的信息?"));
    QCOMPARE(m_messages->style(0), 36);
    QCOMPARE(fileRows(), (QStringList{"1|一", "2|二"}));
    QCOMPARE(items(), (QStringList{"a1|一", "a2|二"}));

    clickButton("IsBAddNew");
    typeName(QStringLiteral("四"));
    clickButton("IsBSave");
    QCOMPARE(fileRows(), (QStringList{"1|一", "2|二", "3|四"}));
    QCOMPARE(items(), (QStringList{"a1|一", "a2|二", "a3|四"}));
}

void TestFrmList::duplicateNameIsRefusedOnlyWhenExact_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("added");
    for (const char* window : {"frmClass", "frmSubject"}) {
        // The byte array returned here lives until the end of the full newRow statement, so its
        // constData() is still valid when Qt Test copies the name.
        const auto row = [window](const char* name) { return QByteArray(window) + ": " + name; };
        QTest::newRow(row("same name").constData())
            << QString::fromLatin1(window) << QStringLiteral("Math") << false;
        // A trailing space makes a different name: the comparison neither trims nor, as the next
        // row shows, ignores letter case.
        QTest::newRow(row("trailing space").constData())
            << QString::fromLatin1(window) << QStringLiteral("Math ") << true;
        QTest::newRow(row("other letter case").constData())
            << QString::fromLatin1(window) << QStringLiteral("math") << true;
        QTest::newRow(row("same Chinese name").constData())
            << QString::fromLatin1(window) << QStringLiteral("语文") << false;
    }
}

void TestFrmList::duplicateNameIsRefusedOnlyWhenExact()
{
    QFETCH(QString, window);
    QFETCH(QString, typed);
    QFETCH(bool, added);
    use(window);
    writeList({"1|Math", "2|语文"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    clickButton("IsBAddNew");
    typeName(typed);
    clickButton("IsBSave");
    if (added) {
        QCOMPARE(m_messages->count(), 0);
        // The typed name is stored as it is, so "Math " ends up as "3|Math " with its space.
        QCOMPARE(fileRows(), (QStringList{"1|Math", "2|语文", "3|" + typed}));
    } else {
        QCOMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), m_window->duplicate);
        QCOMPARE(m_messages->style(0), 64);
        // A refused duplicate writes nothing at all; the file is the same byte for byte.
        QCOMPARE(testsupport::readAll(tablePath()), before);
    }
    // Either way the add is over and the list rebuilt.
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
    QVERIFY(!saveEnabled());
    QCOMPARE(list()->count(), added ? 3 : 2);
    // The refused name also stays in the box, although the add itself has ended. An empty or too
    // long name is handled differently: there the add stays pending.
    QCOMPARE(nameBox()->text(), typed);
}

void TestFrmList::renameToAnotherRowsNameIsAccepted_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::renameToAnotherRowsNameIsAccepted()
{
    QFETCH(QString, window);
    use(window);
    // The duplicate check belongs to adding. Row 2 may be renamed to 丙 although row 3 already has
    // that name, and both rows remain.
    writeList({"1|甲", "2|乙", "3|丙"});
    QVERIFY(openList());

    clickItem(QStringLiteral("乙"));
    clickButton("IsBEdit");
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Editing));
    typeName(QStringLiteral("丙"));
    clickButton("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|丙", "3|丙"}));
    QCOMPARE(items(), (QStringList{"a1|甲", "a2|丙", "a3|丙"}));
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
    // The window still holds the id of the renamed row after the list was rebuilt.
    QCOMPARE(app::tagOf(m_form), QStringLiteral("2"));
}

void TestFrmList::deletionTakesEveryRowNamedAsTheBoxSays_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::deletionTakesEveryRowNamedAsTheBoxSays()
{
    QFETCH(QString, window);
    use(window);
    // Rows 1 and 3 are named exactly 甲. Row 4 has a trailing space and has to survive, which shows
    // that deletion compares names as strictly as adding does.
    writeList({"1|甲", "2|乙", "3|甲", "4|甲 "});
    QVERIFY(openList());

    // The clicked item is 乙, but the box says 甲: both rows named exactly 甲 go.
    clickItem(QStringLiteral("乙"));
    // Typed without pressing the edit button first: the box takes input in the idle state too, and
    // deletion goes by what it holds at that moment.
    typeName(QStringLiteral("甲"));
    m_messages->answer(app::MsgYes);
    clickButton("IsBDelData");
    QCOMPARE(m_messages->prompt(0), QStringLiteral("您确定要删除 名称:甲 的信息?"));
    QCOMPARE(fileRows(), (QStringList{"2|乙", "4|甲 "}));
    QCOMPARE(items(), (QStringList{"a2|乙", "a4|甲 "}));
}

void TestFrmList::declinedDeletion_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::declinedDeletion()
{
    QFETCH(QString, window);
    use(window);
    writeList({"1|甲", "2|乙"});
    QVERIFY(openList());
    // Another run changes the file meanwhile; only a rebuilt list shows it.
    writeList({"1|甲", "2|乙", "3|丙"});
    // Taken after the second write, so the comparison below shows that declining left the other
    // run's row alone.
    const QByteArray before = testsupport::readAll(tablePath());

    clickItem(QStringLiteral("甲"));
    m_messages->answer(app::MsgNo);
    clickButton("IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(testsupport::readAll(tablePath()), before);
    // The third row is in the file but was not there when the list was loaded, so seeing it means
    // the list was read again.
    if (m_window->rebuiltAfterDeclinedDelete)
        QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙", "a3|丙"}));
    else
        QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙"}));
    QCOMPARE(nameBox()->text(), QStringLiteral("甲"));
}

void TestFrmList::editWithoutClickingAnItemWritesTheTableUnchanged_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::editWithoutClickingAnItemWritesTheTableUnchanged()
{
    QFETCH(QString, window);
    use(window);
    writeList({"1|甲", "2|乙"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    // No item was clicked, so there is no id to match. The save goes through without a message,
    // the typed 丙 reaches no row, and the bar returns to Idle as after a real edit.
    clickButton("IsBEdit");
    typeName(QStringLiteral("丙"));
    clickButton("IsBSave");
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|乙"}));
    QCOMPARE(testsupport::readAll(tablePath()), before);
    QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙"}));
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
}

void TestFrmList::emptyNameIsRequiredAndTheAddStaysPending_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::emptyNameIsRequiredAndTheAddStaysPending()
{
    QFETCH(QString, window);
    use(window);
    writeList({"1|甲"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    clickButton("IsBAddNew");
    // The add has just cleared the box, so this saves an empty name.
    clickButton("IsBSave");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), Required);
    QTRY_COMPARE(QApplication::focusWidget(), nameBox());
    QCOMPARE(testsupport::readAll(tablePath()), before);
    // The refusal leaves the add open and puts the focus back into the box, so the user can type a
    // name and save again without starting over.
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));
    QVERIFY(saveEnabled());

    // The second 保存 adds as the first would have.
    QTest::sendKeyEvent(QTest::Click, nameBox(), Qt::Key_unknown, QStringLiteral("乙"), Qt::NoModifier);
    clickButton("IsBSave");
    // Still the one message from the first attempt; the second save raised none.
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|乙"}));
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Idle));
}

void TestFrmList::tooLongNameIsRefusedAndNothingWritten()
{
    use(QStringLiteral("frmClass"));
    writeList({"1|甲"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    clickButton("IsBAddNew");
    // A Chinese character is used so that the limit is seen to count characters and not bytes: 50
    // of them take 150 bytes in UTF-8 and are accepted below.
    typeName(QString(51, QChar(0x73ED))); // the column holds 50 characters
    clickButton("IsBSave");
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).startsWith(QStringLiteral("班级名称 最多只能输入 50 个字符")),
             qPrintable(m_messages->prompt(0)));
    QCOMPARE(testsupport::readAll(tablePath()), before);
    QCOMPARE(bar()->CurrentSate(), int(app::usrBar::Adding));

    // The refused add is still pending, so replacing the text and saving again is enough. Exactly
    // 50 characters pass, and the row gets id 2.
    typeName(QString(50, QChar(0x73ED)));
    clickButton("IsBSave");
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|" + QString(50, QChar(0x73ED))}));
}

void TestFrmList::levelTwoIsRefusedDeletionByTheBar_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::levelTwoIsRefusedDeletionByTheBar()
{
    QFETCH(QString, window);
    use(window);
    // Set before the window opens.
    app::setCurrentUserLevel(QStringLiteral("2"));
    writeList({"1|甲", "2|乙"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    clickItem(QStringLiteral("甲"));
    // No answer is queued, because the refusal comes in place of the delete question and is the
    // single message recorded.
    clickButton("IsBDelData");
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), NoDeleteRight);
    QCOMPARE(testsupport::readAll(tablePath()), before);
    QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙"}));

    // Level 2 still adds.
    clickButton("IsBAddNew");
    typeName(QStringLiteral("丙"));
    clickButton("IsBSave");
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|乙", "3|丙"}));
}

void TestFrmList::levelThreeIsRefusedAtOpening_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("readable");
    for (const char* window : {"frmClass", "frmSubject"}) {
        const auto row = [window](const char* name) { return QByteArray(window) + ": " + name; };
        // Qt Test stores a plain string literal as a QString, which matches the type of the
        // "level" column.
        QTest::newRow(row("table").constData()) << QString::fromLatin1(window) << "3" << true;
        QTest::newRow(row("broken table").constData()) << QString::fromLatin1(window) << "3" << false;
        // A level that is no known level is refused as well.
        QTest::newRow(row("level not a number").constData()) << QString::fromLatin1(window) << "x" << true;
    }
}

void TestFrmList::levelThreeIsRefusedAtOpening()
{
    QFETCH(QString, window);
    QFETCH(QString, level);
    QFETCH(bool, readable);
    use(window);
    app::setCurrentUserLevel(level);
    writeList({"1|甲", "2|乙"});
    // Line ends that a rewrite would change, or a file the window would complain about if it
    // read it: either way nothing may touch it.
    QByteArray bytes = testsupport::readAll(tablePath());
    // The second case keeps just the first half of the file, which is no longer complete XML.
    bytes = readable ? bytes.replace("\r\n", "\n") : bytes.left(bytes.size() / 2);
    QVERIFY(testsupport::writeAll(tablePath(), bytes));

    QCOMPARE(openList(), nullptr);
    QCOMPARE(m_messages->count(), 1);
    // For the broken table too the one message is about rights and not about the file, so the
    // level is checked before the table is read.
    QCOMPARE(m_messages->prompt(0), AccessDenied);
    QCOMPARE(m_messages->style(0), 64);
    QCOMPARE(windowsOpen(), 0);
    // Deferred deletions wait for an event loop that this test does not run, so they are carried
    // out here; otherwise the refused form could still be found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_main->findChild<app::ReferenceListForm*>());
    QCOMPARE(testsupport::readAll(tablePath()), bytes);
    // The table must be the one file in the folder, hidden ones included, so a leftover temporary
    // or backup file would fail the test.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{m_window->table + ".xml"});
}

void TestFrmList::tableThatCannotBeReadClosesTheWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("problem");
    for (const char* window : {"frmClass", "frmSubject"}) {
        for (const char* problem : {"missing", "truncated", "no name column"})
            QTest::newRow((QByteArray(window) + ": " + problem).constData())
                << QString::fromLatin1(window) << QString::fromLatin1(problem);
    }
}

void TestFrmList::tableThatCannotBeReadClosesTheWindow()
{
    QFETCH(QString, window);
    QFETCH(QString, problem);
    use(window);
    // For "missing" neither branch applies and no file is written at all.
    if (problem == QLatin1String("truncated")) {
        writeList({"1|甲", "2|乙"});
        const QByteArray bytes = testsupport::readAll(tablePath());
        QVERIFY(testsupport::writeAll(tablePath(), bytes.left(bytes.size() - 40)));
    } else if (problem == QLatin1String("no name column")) {
        // The other list's table under this one's name.
        const QString other = m_window->table == QLatin1String("tblClass") ? "tblSubject" : "tblClass";
        // The row has an id but no name column, so the file is readable XML that does not fit this
        // window.
        testsupport::writeTableRows(tablePath(), other, {{{"id", store::Value::integer(1)}}});
    }
    const QByteArray before = testsupport::readAll(tablePath());

    QCOMPARE(openList(), nullptr);
    QCOMPARE(windowsOpen(), 0);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(QDir::toNativeSeparators(tablePath())),
             qPrintable(m_messages->prompt(0)));
    // Checked apart from the content, so that a window which answers a missing table by creating
    // one is caught.
    QCOMPARE(QFile::exists(tablePath()), problem != QLatin1String("missing"));
    QCOMPARE(testsupport::readAll(tablePath()), before);
}

void TestFrmList::saveRefusedByTheDiskLeavesTableAndListAsTheyWere_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("change");
    for (const char* window : {"frmClass", "frmSubject"}) {
        for (const char* change : {"add", "rename", "delete"})
            QTest::newRow((QByteArray(window) + ": " + change).constData())
                << QString::fromLatin1(window) << QString::fromLatin1(change);
    }
}

void TestFrmList::saveRefusedByTheDiskLeavesTableAndListAsTheyWere()
{
    QFETCH(QString, window);
    QFETCH(QString, change);
    use(window);
    writeList({"1|甲", "2|乙"});
    const QByteArray before = testsupport::readAll(tablePath());
    QVERIFY(openList());

    // A folder where the table was: the write cannot put its new file in place.
    QVERIFY(QFile::rename(tablePath(), tablePath() + ".kept"));
    // The folder takes the table's own path, while the real table waits under the name ending in
    // ".kept".
    QVERIFY(QDir().mkdir(tablePath()));
    QCOMPARE(testsupport::readAll(tablePath() + ".kept"), before);
    clickItem(QStringLiteral("乙"));
    if (change == QLatin1String("delete")) {
        m_messages->answer(app::MsgYes);
        clickButton("IsBDelData");
    } else {
        clickButton(change == QLatin1String("add") ? "IsBAddNew" : "IsBEdit");
        typeName(QStringLiteral("丙"));
        clickButton("IsBSave");
    }
    // The last message is the refusal in all three cases. A delete has shown its question before
    // it, so a fixed index would not do.
    const QString refusal = m_messages->prompt(m_messages->count() - 1);
    QVERIFY2(refusal.contains(QDir::toNativeSeparators(tablePath())), qPrintable(refusal));
    // The list must not run ahead of the file: neither the added name, the new name nor the
    // deletion may show after a failed write.
    QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙"}));
    // An add or edit stays pending after the failure, so the same save can be tried again. A
    // deletion has no such state.
    if (change != QLatin1String("delete")) {
        QVERIFY(saveEnabled());
        QCOMPARE(bar()->CurrentSate(),
                 int(change == QLatin1String("add") ? app::usrBar::Adding : app::usrBar::Editing));
    }

    // The disk takes writes again: a retried 保存 does the change once; a failed delete stays undone.
    QVERIFY(QDir().rmdir(tablePath()));
    QVERIFY(QFile::rename(tablePath() + ".kept", tablePath()));
    // Forgets the refusal, so the count of 0 below speaks for the retry alone.
    m_messages->clear();
    if (change == QLatin1String("delete")) {
        // Closing must not carry out the deletion that failed before.
        clickButton("IsBClose");
        QCOMPARE(fileRows(), (QStringList{"1|甲", "2|乙"}));
    } else {
        clickButton("IsBSave");
        QCOMPARE(m_messages->count(), 0);
        // The add appears once, with id 3, although saving was pressed twice.
        QCOMPARE(fileRows(), change == QLatin1String("add") ? (QStringList{"1|甲", "2|乙", "3|丙"})
                                                            : (QStringList{"1|甲", "2|丙"}));
    }
}

void TestFrmList::closingKeepsWhatOtherRunsSaved_data()
{
    QTest::addColumn<QString>("window");
    addBothWindows();
}

void TestFrmList::closingKeepsWhatOtherRunsSaved()
{
    QFETCH(QString, window);
    use(window);
    writeList({"1|甲"});
    QVERIFY(openList());
    // Another run adds a row after this window loaded its list: the close has nothing of its
    // own to save and leaves the file as that run wrote it.
    writeList({"1|甲", "2|乙"});
    // The bytes are compared as well as the rows, since a close that saved again could write the
    // same rows in another form.
    const QByteArray written = testsupport::readAll(tablePath());

    clickButton("IsBClose");
    QTRY_COMPARE(windowsOpen(), 0);
    QCOMPARE(fileRows(), (QStringList{"1|甲", "2|乙"}));
    QCOMPARE(testsupport::readAll(tablePath()), written);
    QCOMPARE(m_messages->count(), 0);

    // Opened again: a fresh window, name box and list.
    QVERIFY(openList());
    QCOMPARE(nameBox()->text(), QStringLiteral("ClassName"));
    // The other run's row shows now, because opening reads the table afresh.
    QCOMPARE(items(), (QStringList{"a1|甲", "a2|乙"}));
    // The main window's close box closes it through the same steps.
    writeList({"1|丙"});
    // The open list still holds 甲 and 乙 while the file has 丙 alone; writing the list back on
    // closing would bring the old rows back.
    m_main->close();
    QCOMPARE(fileRows(), QStringList{"1|丙"});
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmList::tableUnreadableMeanwhileIsNotOverwrittenAtClosing()
{
    // The subject list rebuilds after a declined deletion, so it notices a broken file.
    use(QStringLiteral("frmSubject"));
    writeList({"1|甲"});
    QVERIFY(openList());
    // An element that is opened and never closed, so it cannot be read as XML.
    const QByteArray broken("<xml>");
    QVERIFY(testsupport::writeAll(tablePath(), broken));

    clickItem(QStringLiteral("甲"));
    m_messages->answer(app::MsgNo);
    clickButton("IsBDelData");
    // The first message is the delete question, the second the complaint about the file, which
    // comes from rebuilding the list after the No.
    QCOMPARE(m_messages->count(), 2);
    QVERIFY(m_messages->prompt(1).contains(QDir::toNativeSeparators(tablePath())));
    // The list is left empty when the rebuild fails, instead of showing rows that could not be
    // confirmed.
    QCOMPARE(list()->count(), 0);

    // An add asks for the table again and stops while it cannot be read.
    clickButton("IsBAddNew");
    typeName(QStringLiteral("乙"));
    clickButton("IsBSave");
    QCOMPARE(m_messages->count(), 3);
    // The add is still pending, so the window is closed below with unsaved input. Even then it
    // neither writes the file nor raises another message.
    QVERIFY(saveEnabled());

    clickButton("IsBClose");
    QTRY_COMPARE(windowsOpen(), 0);
    QCOMPARE(testsupport::readAll(tablePath()), broken);
    QCOMPARE(m_messages->count(), 3);
}

void TestFrmList::listViewFollowsTheWindowSize()
{
    use(QStringLiteral("frmClass"));
    writeList({"1|甲"});
    QVERIFY(openList());
    QMdiSubWindow* sub = m_main->mdiArea()->activeSubWindow();
    // The list opens filling the whole main area, so the first size check below uses that area's
    // size.
    QCOMPARE(sub->geometry(), QRect(QPoint(0, 0), m_main->mdiArea()->viewport()->size()));

    // The list's place for a given outer window size, worked out in twips. At 15 twips to the
    // pixel, 600 by 400 pixels are 9000 by 6000 twips, which leaves 8500 for the width and 4880
    // for the height. The top edge follows the bar instead of the window size.
    const auto expected = [&](QSize outer) {
        return QRect(app::twipsToPixels(240), bar()->geometry().bottom() + 1,
                     app::twipsToPixels(app::pixelsToTwips(outer.width()) - 500),
                     app::twipsToPixels(app::pixelsToTwips(outer.height()) - 120 - 1000));
    };
    QCOMPARE(list()->geometry(), expected(sub->size()));
    // A second check of the top edge that does not depend on the bar's measured geometry.
    QCOMPARE(list()->y(), app::twipsToPixels(120 + 305));

    sub->resize(600, 400);
    QTRY_COMPARE(list()->geometry(), expected(QSize(600, 400)));

    // Too small for either size: those steps are skipped, the top is still placed.
    const QSize kept = list()->size();
    // By the sums above, 20 by 30 pixels give 300 - 500 and 450 - 1120 twips, both below zero, so
    // the list keeps its earlier size.
    sub->resize(20, 30);
    // Lets the pending resize events through first. QTRY_COMPARE would not help, since an
    // unchanged size matches at once, before anything was handled.
    QTest::qWait(0);
    QCOMPARE(list()->size(), kept);
    QCOMPARE(list()->y(), app::twipsToPixels(120 + 305));
    QCOMPARE(m_messages->count(), 0);
}

// Creates the QApplication that widgets need and runs the test slots. The class is declared in a
// .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestFrmList)
#include "tst_frmlist.moc"
