// The student search window driven inside the real main window: the search text typed with
// real keys, the options and buttons clicked with the mouse, the grid read as the user sees
// it. Every search reads the table file afresh, so a student saved in student entry after the
// search window opened is found by the next search.

#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>

#include "app/LoginState.h"
#include "app/Twips.h"
#include "controls/DataGrid.h"
#include "controls/RecordsetModel.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "support/FindWindowFixture.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "windows/ChildWindows.h"
#include "windows/frmFind.h"
#include "windows/frmStudent.h"
#include "windows/mdiFrm.h"

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::TableRow;

namespace {

// Builds one row for tblStudent. An age of nullopt leaves the 年龄 field out of the row altogether,
// so it is absent rather than 0. ClassID is the text 1 for every student, the id of the one class
// that init writes.
TableRow student(int id, const QString& number, const QString& name, std::optional<int> age)
{
    TableRow row = {{"id", store::Value::integer(id)},
                    {"学号", testsupport::textOf(number)},
                    {"名字", testsupport::textOf(name)},
                    {"ClassID", testsupport::textOf(QStringLiteral("1"))}};
    if (age)
        row.push_back({"年龄", store::Value::integer(*age)});
    return row;
}

} // namespace

// Each test, and each data row of a test, runs between init and cleanup, so it starts from newly
// written tables and no recorded messages. A test opens the window with openFind, drives it with
// option, typeSearch and click, and reads the result with numbersShown. QObject stands first among
// the bases because moc requires it.
class TestFrmFind : public QObject, protected testsupport::FindWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithEveryStudentAndTheNumberOption();
    void searchFindsEqualValuesOnly_data();
    void searchFindsEqualValuesOnly();
    void allAfterASearchShowsEveryStudentAgain();
    void studentSavedInEntryAfterOpeningIsFoundByTheNextSearch();
    void unreadableTableIsNamedAndShowsNoRows();
    void manyStudentsStayInSight_data();
    void manyStudentsStayInSight();

private:
    // Index 0 is 学号, 1 is 名字 and 2 is 年龄. The index is part of the object name, so 1 looks up
    // OptOp(1).
    QRadioButton* option(int index) const
    {
        return m_form->findChild<QRadioButton*>(QStringLiteral("OptOp(%1)").arg(index));
    }
    void typeSearch(const QString& text) const;
};

void TestFrmFind::cleanup()
{
    closeEverything();
}

void TestFrmFind::init()
{
    // The folder comes first because the tables below are written into it. Folder, recorder, login
    // state and tables are all in place before a test opens a window.
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3")); // every level may search
    // The rows are near misses of one another: 张三 begins 张三丰, O'Brien and OBrien differ by the
    // quote, and student 4 has spaces around the number, an empty name and no age. A search that
    // trims, matches parts or treats a missing age as a value would return a wrong row.
    testsupport::writeTableRows(
        m_folder->file(QStringLiteral("tblStudent.xml")), QStringLiteral("tblStudent"),
        {student(1, "2024001", "张三", 18), student(2, "2024002", "O'Brien", 17),
         student(3, "2024003", "张三丰", 18), student(4, " 2024004 ", "", std::nullopt),
         student(5, "2024005", "OBrien", 20)});
    testsupport::writeTableRows(
        m_folder->file(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"),
        {{{"id", store::Value::integer(1)}, {"班级名称", testsupport::textOf("一班")}}});
}

// Replaces the search text: the click focuses the box, Ctrl+A and Delete empty it, and the new
// text arrives as one key event. A failed comparison in here leaves only this helper; the calling
// test goes on, already marked as failed.
void TestFrmFind::typeSearch(const QString& text) const
{
    auto* field = m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
    QLineEdit* box = field->textBox();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    // Chinese characters have no key code, so the whole text travels in an event with an unknown
    // key. For an empty text the box stays as Delete left it, which the rows for an empty 名字 and
    // 年龄 rely on.
    if (!text.isEmpty())
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
    QCOMPARE(field->Text(), text);
}

void TestFrmFind::opensWithEveryStudentAndTheNumberOption()
{
    QVERIFY(openFind());
    QVERIFY(m_form->windowTitle().startsWith(QStringLiteral("学生信息查找--设计制作")));
    QCOMPARE(m_form->parentWidget()->geometry().size(), m_main->mdiArea()->viewport()->size());
    // The inner parentheses keep the macro from taking the commas inside the braces as argument
    // separators. The order is that of the table file, and the spaces around 2024004 must survive.
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024002", "2024003", " 2024004 ", "2024005"}));
    QCOMPARE(grid()->model()->columnCount(), 11);
    QCOMPARE(grid()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("名字"));
    // Below the search row, as far from the window's right and bottom edges as from its left.
    const QRect place = grid()->geometry();
    QCOMPARE(place.topLeft(), app::twipsRect(120, 720, 0, 0).topLeft());
    QCOMPARE(m_form->width() - (place.x() + place.width()), place.x());
    // The bottom gap is compared with the left gap, not the top one, because the search row lies
    // above the grid.
    QCOMPARE(m_form->height() - (place.y() + place.height()), place.x());
    const QStringList captions = {"学号", "名字", "年龄"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(option(i)->text(), captions[i]);
        QCOMPARE(option(i)->isChecked(), i == 0);
    }
    QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("cmdFind"))->text(), QStringLiteral("查找"));
    QCOMPARE(m_form->findChild<QPushButton*>(QStringLiteral("cmdAll"))->text(), QStringLiteral("全部"));
    auto* label = m_form->findChild<QLabel*>(QStringLiteral("lbl"));
    QCOMPARE(label->text(), QStringLiteral("信息"));
    QCOMPARE(label->buddy(), m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1")));
    // One text field serves all three options, so it must not be limited to digits: names are
    // typed into it too.
    QVERIFY(!m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->isNumber());
    QVERIFY(!grid()->view()->accessibleName().isEmpty());
    QVERIFY(
        !m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->textBox()->accessibleName().isEmpty());
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmFind::searchFindsEqualValuesOnly_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("学号 one student") << 0 << "2024003" << QStringList{"2024003"};
    QTest::newRow("学号 nobody") << 0 << "2024999" << QStringList{};
    QTest::newRow("学号 as typed, spaces kept") << 0 << " 2024004 " << QStringList{" 2024004 "};
    QTest::newRow("学号 without its spaces") << 0 << "2024004" << QStringList{};
    QTest::newRow("名字 with a quote") << 1 << "O'Brien" << QStringList{"2024002"};
    // Set between quotes in a filter, this text would become 名字 = 'x' or 名字 <> '' and list the
    // four students who have a name. The empty result shows that it is compared as a plain value.
    QTest::newRow("名字 quote as an expression") << 1 << "x' or 名字 <> '" << QStringList{};
    QTest::newRow("名字 part of a name") << 1 << "张" << QStringList{};
    QTest::newRow("名字 whole name only") << 1 << "张三" << QStringList{"2024001"};
    // For 名字 an empty search is a real value and finds student 4, whose name is stored as empty
    // text. For 年龄, further down, empty text is no number and finds nobody, not even student 4
    // without an age.
    QTest::newRow("名字 empty") << 1 << "" << QStringList{" 2024004 "};
    QTest::newRow("年龄 18") << 2 << "18" << QStringList{"2024001", "2024003"};
    QTest::newRow("年龄 18.0") << 2 << "18.0" << QStringList{"2024001", "2024003"};
    QTest::newRow("年龄 not a number") << 2 << "十八" << QStringList{};
    QTest::newRow("年龄 1.2.3") << 2 << "1.2.3" << QStringList{};
    QTest::newRow("年龄 empty") << 2 << "" << QStringList{};
    QTest::newRow("年龄 beyond the column") << 2 << "99999999999" << QStringList{};
}

void TestFrmFind::searchFindsEqualValuesOnly()
{
    QFETCH(int, option);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QVERIFY(openFind());
    // The fetched local named option hides the member function, so this-> is needed to reach the
    // button.
    QTest::mouseClick(this->option(option), Qt::LeftButton);
    QVERIFY(this->option(option)->isChecked());
    typeSearch(text);
    click("cmdFind");
    QCOMPARE(numbersShown(), found);
    QCOMPARE(grid()->model()->columnCount(), 11); // headings even without rows
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmFind::allAfterASearchShowsEveryStudentAgain()
{
    QVERIFY(openFind());
    typeSearch(QStringLiteral("2024001"));
    // Enter moves on; it does not search.
    QTest::keyClick(m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->textBox(), Qt::Key_Return);
    QCOMPARE(numbersShown().size(), 5);
    click("cmdFind");
    QCOMPARE(numbersShown(), QStringList{"2024001"});
    click("cmdAll");
    QCOMPARE(numbersShown().size(), 5);
    // The search text and option stay as the user left them.
    QCOMPARE(m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->Text(), QStringLiteral("2024001"));
    QVERIFY(option(0)->isChecked());
}

void TestFrmFind::studentSavedInEntryAfterOpeningIsFoundByTheNextSearch()
{
    // Replaces the level 3 from init, before any window opens, because this test also saves
    // through student entry.
    app::setCurrentUserLevel(QStringLiteral("2"));
    QVERIFY(openFind());
    QMdiSubWindow* findWindow = m_main->mdiArea()->activeSubWindow();

    m_main->findChild<QAction*>(QStringLiteral("mnu_AddFolder"))->trigger();
    auto* entry = m_main->findChild<app::frmStudent*>(QStringLiteral("frmStudent"));
    QVERIFY(entry);
    auto* bar = entry->findChild<app::usrBar*>(QStringLiteral("usrBar1"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("IsBAddNew")), Qt::LeftButton);
    // Three of these values matter to the searches below: the number 2024100, the name 新同学 and the
    // age 16. No student from init has this name or age, so each search must return exactly one
    // row.
    const QList<QPair<const char*, QString>> typed = {
        {"UsrText1", "2024100"}, {"UsrText5", "新同学"}, {"UsrText2", "16"},   {"UsrText7", "汉"},
        {"UsrText3", "139"},     {"UsrText10", "上海"},  {"UsrText4", "上海"},
    };
    for (const auto& [name, text] : typed)
        entry->findChild<app::UsrText*>(QLatin1String(name))->setText(text);
    entry->findChild<QComboBox*>(QStringLiteral("ComClass"))->setEditText(QStringLiteral("一班"));
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("IsBSave")), Qt::LeftButton);
    QCOMPARE(m_messages->count(), 0);

    m_main->mdiArea()->setActiveSubWindow(findWindow);
    QCOMPARE(numbersShown().size(), 5); // not before the next search
    QTest::mouseClick(option(1), Qt::LeftButton);
    typeSearch(QStringLiteral("新同学"));
    click("cmdFind");
    QCOMPARE(numbersShown(), QStringList{"2024100"});
    QTest::mouseClick(option(2), Qt::LeftButton);
    typeSearch(QStringLiteral("16"));
    click("cmdFind");
    QCOMPARE(numbersShown(), QStringList{"2024100"});
    click("cmdAll");
    QCOMPARE(numbersShown().size(), 6);
}

void TestFrmFind::unreadableTableIsNamedAndShowsNoRows()
{
    QVERIFY(openFind());
    const QString path = m_folder->file(QStringLiteral("tblStudent.xml"));
    // The table is damaged while the window is open, so the message appears only if 查找 really
    // reads the file again instead of using rows already in memory.
    QVERIFY(testsupport::writeAll(path, "<xml"));
    click("cmdFind");
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(m_messages->prompt(0).contains(QDir::toNativeSeparators(path)),
             qPrintable(m_messages->prompt(0)));
    QCOMPARE(grid()->model()->rowCount(), 0);
    // After a failed read the form must hold no recordset, so rows from the earlier read cannot be
    // mistaken for the current table.
    QVERIFY(!m_form->recordset());

    // The second way to fail is a missing file, met this time through 全部. It must bring its own
    // message, hence the count of 2 and prompt index 1.
    QFile::remove(path);
    click("cmdAll");
    QCOMPARE(m_messages->count(), 2);
    QVERIFY(m_messages->prompt(1).contains(QDir::toNativeSeparators(path)));
    QCOMPARE(grid()->model()->rowCount(), 0);
}

void TestFrmFind::manyStudentsStayInSight_data()
{
    QTest::addColumn<QSize>("mainWindowGrowth");
    QTest::newRow("default size") << QSize();
    QTest::newRow("larger main window") << QSize(300, 200);
}

// More students than the grid shows, and more columns: the grid's scroll bars and its last
// column scrolled into view lie inside the window, not beyond the main window's edge.
void TestFrmFind::manyStudentsStayInSight()
{
    QFETCH(QSize, mainWindowGrowth);
    std::vector<TableRow> students;
    for (int id = 1; id <= 60; ++id)
        students.push_back(student(id, QStringLiteral("2024%1").arg(id, 3, 10, QLatin1Char('0')),
                                   QStringLiteral("学生%1").arg(id), 18));
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblStudent.xml")),
                                QStringLiteral("tblStudent"), students);
    openMainWindow();
    m_main->resize(m_main->size() + mainWindowGrowth);
    QVERIFY(openFind());
    QCOMPARE(numbersShown().size(), 60);

    const QRect window = m_form->rect();
    // A widget's own geometry is relative to its parent. mapTo moves its top left corner into the
    // form's coordinates, so the rectangle can be compared with the form's.
    const auto inWindow = [this](const QWidget* widget) {
        return QRect(widget->mapTo(m_form, QPoint(0, 0)), widget->size());
    };
    QTableView* view = grid()->view();
    QVERIFY(window.contains(inWindow(grid())));
    QTRY_VERIFY(view->verticalScrollBar()->isVisible());
    QVERIFY(window.contains(inWindow(view->verticalScrollBar())));
    QVERIFY(window.contains(inWindow(view->viewport())));

    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QHeaderView* headings = view->horizontalHeader();
    const int last = grid()->model()->columnCount() - 1;
    QCOMPARE(grid()->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("ClassID"));
    // The section position already takes the scrolling into account. A section starting at 500 and
    // 80 wide ends at 580, which must not exceed the viewport's width.
    const int lastRight = headings->sectionViewportPosition(last) + headings->sectionSize(last);
    QVERIFY2(lastRight <= headings->viewport()->width(),
             qPrintable(QStringLiteral("%1 beyond %2").arg(lastRight).arg(headings->viewport()->width())));
    QVERIFY(window.contains(inWindow(headings->viewport())));
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestFrmFind)
#include "tst_frmfind.moc"
