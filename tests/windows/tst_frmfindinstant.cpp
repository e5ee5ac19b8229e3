// The student search window's box "即时查找(支持拼音)", driven inside the real main window with
// real keys and mouse clicks: off by default, and then the window is the exact search; on, the
// grid follows every keystroke (学号 by its beginning, 名字 by characters or pinyin, 年龄 as a
// whole number), the 名字 heading sorts the names in Chinese order, and the box's state is
// remembered in UserDefault.ini. Ctrl+F in the main window brings the search with its text
// focused.

#include <QtTest>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/LoginState.h"
#include "app/modIni.h"
#include "controls/DataGrid.h"
#include "controls/RecordsetModel.h"
#include "controls/UsrText.h"
#include "support/FindWindowFixture.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "windows/ChildWindows.h"
#include "windows/frmFind.h"
#include "windows/mdiFrm.h"

#include <memory>
#include <optional>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::TableRow;

namespace {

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

// The rows are chosen for the filters. 张三, 张三丰 and 赵四 share the initials zs, 2024104 to 2024106
// share a beginning, Anna Li is a Latin name, and 曾 has two readings: zeng as a surname, used by
// the filter, and ceng, used by the sort.
const std::vector<TableRow> Students = {
    student(1, "2024001", "张三", 18),    student(2, "2024002", "赵四", 17),
    student(3, "2024003", "张三丰", 18),  student(4, "2024104", "王小明", 20),
    student(5, "2024105", "Anna Li", 17), student(6, "2024106", "曾国藩", std::nullopt),
    student(7, "2025107", "李四", 19),
};

// The numbers of Students in file order, which is how an unfiltered and unsorted grid shows them.
// It has to be changed together with Students.
const QStringList EveryNumber = {"2024001", "2024002", "2024003", "2024104", "2024105", "2024106", "2025107"};

} // namespace

// The tests open the window, switch the instant box on by mouse, choose an option and type;
// numbersShown and shown then read the grid, with no click on 查找 needed while the box is on. init
// rewrites the student table for every test and data row. The helpers reach the widgets through
// m_form, so they work only while a search window is open.
class TestFrmFindInstant : public QObject, protected testsupport::FindWindowFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxIsOffByDefault();
    void boxOffKeepsTheExactSearch_data();
    void boxOffKeepsTheExactSearch();
    void gridFollowsTheTypedText_data();
    void gridFollowsTheTypedText();
    void everyKeystrokeOnTheWayKeepsTheStudent();
    void anotherOptionFiltersAgain();
    void findAndAllReadTheTableAfreshWithTheBoxOn();
    void boxIsRemembered();
    void nameHeadingSortsInChineseOrder();
    void ctrlFBringsTheSearchWithItsTextFocused();

private:
    // Looked up on every call, because boxIsRemembered closes the window and opens another, which
    // would leave a stored pointer dangling.
    QCheckBox* box() const { return m_form->findChild<QCheckBox*>(QStringLiteral("chkInstant")); }
    QLineEdit* textBox() const
    {
        return m_form->findChild<app::UsrText*>(QStringLiteral("UsrText1"))->textBox();
    }
    void choose(int option) const
    {
        auto* button = m_form->findChild<QRadioButton*>(QStringLiteral("OptOp(%1)").arg(option));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isChecked());
    }
    void clickHeading(int column) const;
    void clearText() const;
    // Key by key: Latin letters and digits as key clicks, other characters as typed text.
    void type(const QString& text) const;
};

void TestFrmFindInstant::cleanup()
{
    closeEverything();
}

void TestFrmFindInstant::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_folder->copyShippedTables();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("3")); // every level may search
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblStudent.xml")),
                                QStringLiteral("tblStudent"), Students);
}

// Clicks the middle of a heading, since a press near a section's border can resize the column
// instead. For a section that starts at 80 and is 60 wide the x is 110. The header is a scroll
// area, so its viewport takes the mouse event.
void TestFrmFindInstant::clickHeading(int column) const
{
    QHeaderView* headings = grid()->view()->horizontalHeader();
    const QPoint middle(headings->sectionViewportPosition(column) + headings->sectionSize(column) / 2,
                        headings->height() / 2);
    QTest::mouseClick(headings->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

void TestFrmFindInstant::clearText() const
{
    QTest::mouseClick(textBox(), Qt::LeftButton);
    QTest::keyClick(textBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(textBox(), Qt::Key_Delete);
    QCOMPARE(textBox()->text(), QString());
}

void TestFrmFindInstant::type(const QString& text) const
{
    for (const QChar c : text) {
        // ASCII characters can be given to keyClick directly. Others go in as the text of an event
        // with an unknown key, one character at a time, so the grid can react to each. Nothing is
        // cleared first: zs followed by a gives zsa.
        if (c.unicode() < 0x80)
            QTest::keyClick(textBox(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, textBox(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void TestFrmFindInstant::boxIsOffByDefault()
{
    QVERIFY(openFind());
    QVERIFY(box());
    QCOMPARE(box()->text(), QStringLiteral("即时查找(支持拼音)"));
    QVERIFY(!box()->isChecked());
    QVERIFY(!box()->accessibleName().isEmpty());
    // Beside 查找 and 全部, in the search row.
    const QRect all = m_form->findChild<QPushButton*>(QStringLiteral("cmdAll"))->geometry();
    QVERIFY(box()->geometry().left() > all.right());
    // The strip runs the full width of the form at the height of 全部. Touching it is enough to
    // count as the same row; the tops need not be equal.
    QVERIFY(box()->geometry().intersects(QRect(0, all.top(), m_form->width(), all.height())));
    QVERIFY(m_form->rect().contains(box()->geometry()));
    QVERIFY(box()->sizeHint().width() <= box()->width()); // the caption is not cut off
    QCOMPARE(numbersShown(), EveryNumber);
}

void TestFrmFindInstant::boxOffKeepsTheExactSearch_data()
{
    QTest::addColumn<bool>("turnedOnAndOff");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    // Each search runs twice, on a box never touched and on one switched on and off again, making
    // twelve rows. Both must give the same result, so switching off has to leave nothing behind.
    for (const bool turned : {false, true}) {
        const char* how = turned ? "after on and off: " : "never on: ";
        QTest::addRow("%s学号 beginning", how) << turned << 0 << "2024" << QStringList{};
        QTest::addRow("%s学号 whole", how) << turned << 0 << "2024003" << QStringList{"2024003"};
        QTest::addRow("%s名字 initials", how) << turned << 1 << "zs" << QStringList{};
        QTest::addRow("%s名字 one character", how) << turned << 1 << "张" << QStringList{};
        QTest::addRow("%s名字 whole name", how) << turned << 1 << "张三" << QStringList{"2024001"};
        QTest::addRow("%s年龄", how) << turned << 2 << "18" << QStringList{"2024001", "2024003"};
    }
}

// Typing filters nothing, 查找 finds equal values only, a heading click sorts nothing.
void TestFrmFindInstant::boxOffKeepsTheExactSearch()
{
    QFETCH(bool, turnedOnAndOff);
    QFETCH(int, option);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QVERIFY(openFind());
    if (turnedOnAndOff) {
        QTest::mouseClick(box(), Qt::LeftButton);
        QVERIFY(box()->isChecked());
        // A sort by 名字 and a filter are both active before the box goes off: z is typed under 学号,
        // the default option, and matches no number. The check after the second click then shows
        // that both are undone.
        clickHeading(2);
        type(QStringLiteral("z"));
        QTest::mouseClick(box(), Qt::LeftButton);
        QVERIFY(!box()->isChecked());
        QCOMPARE(numbersShown(), EveryNumber); // back as the window opens
        // The z is still in the box and would otherwise become part of the search text typed next.
        clearText();
    }
    choose(option);
    type(text);
    QCOMPARE(numbersShown(), EveryNumber);
    click("cmdFind");
    QCOMPARE(numbersShown(), found);
    click("cmdAll");
    clickHeading(2);
    QCOMPARE(numbersShown(), EveryNumber);
    QVERIFY(!grid()->view()->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmFindInstant::gridFollowsTheTypedText_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");

    QTest::newRow("学号 by its beginning") << 0 << "20241" << QStringList{"2024104", "2024105", "2024106"};
    QTest::newRow("学号 whole") << 0 << "2025107" << QStringList{"2025107"};
    // 107 ends 2025107, but for 学号 only the beginning counts.
    QTest::newRow("学号 not the end") << 0 << "107" << QStringList{};
    // zhang san, zhang san feng and zhao si all give z and s in successive syllables; 曾国藩 gives z
    // and g.
    QTest::newRow("名字 initials") << 1 << "zs" << QStringList{"2024001", "2024002", "2024003"};
    QTest::newRow("名字 whole pinyin") << 1 << "zhangsan" << QStringList{"2024001", "2024003"};
    QTest::newRow("名字 mix") << 1 << "zhangs" << QStringList{"2024001", "2024003"};
    // The match may start at a later character: xiao covers 小 and m begins 明, without the surname
    // 王.
    QTest::newRow("名字 inside") << 1 << "xiaom" << QStringList{"2024104"};
    QTest::newRow("名字 initials inside") << 1 << "sf" << QStringList{"2024003"};
    QTest::newRow("名字 upper case") << 1 << "LS" << QStringList{"2025107"};
    QTest::newRow("名字 a character") << 1 << "张" << QStringList{"2024001", "2024003"};
    QTest::newRow("名字 a surname's reading") << 1 << "zeng" << QStringList{"2024106"};
    QTest::newRow("名字 a Latin name") << 1 << "anna l" << QStringList{"2024105"};
    QTest::newRow("名字 nobody") << 1 << "qian" << QStringList{};
    QTest::newRow("年龄") << 2 << "18" << QStringList{"2024001", "2024003"};
    // An age is compared as a whole, so the 1 on the way to 18 finds nobody, unlike a partial 学号.
    QTest::newRow("年龄 digits on the way") << 2 << "1" << QStringList{};
    QTest::newRow("年龄 not a number") << 2 << "abc" << QStringList{};
}

void TestFrmFindInstant::gridFollowsTheTypedText()
{
    QFETCH(int, option);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    QVERIFY(box()->isChecked());
    choose(option);
    type(text);
    QCOMPARE(numbersShown(), found); // without 查找
    QCOMPARE(grid()->model()->columnCount(), 11);
    clearText();
    QCOMPARE(numbersShown(), EveryNumber); // an empty box shows every student
    QCOMPARE(m_messages->count(), 0);
}

void TestFrmFindInstant::everyKeystrokeOnTheWayKeepsTheStudent()
{
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    choose(1);
    QTest::mouseClick(textBox(), Qt::LeftButton);
    const QString typed = QStringLiteral("zhangsan");
    // Checks every prefix from z to zhangsan. When one fails, the message names it: k = 4 reports
    // zhang. 李四 has no syllable with z, so it must be gone from the first key on.
    for (qsizetype k = 0; k < typed.size(); ++k) {
        QTest::keyClick(textBox(), typed[k].toLatin1());
        const QStringList numbers = numbersShown();
        QVERIFY2(numbers.contains(QStringLiteral("2024001")), qPrintable(typed.left(k + 1)));
        QVERIFY2(!numbers.contains(QStringLiteral("2025107")), qPrintable(typed.left(k + 1))); // 李四
    }
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024003"}));
    QTest::keyClick(textBox(), Qt::Key_Backspace);
    QTest::keyClick(textBox(), Qt::Key_Backspace);
    QTest::keyClick(textBox(), Qt::Key_Backspace);
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024003"})); // zhangs
}

void TestFrmFindInstant::anotherOptionFiltersAgain()
{
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    type(QStringLiteral("18"));
    QCOMPARE(numbersShown(), QStringList{}); // no 学号 begins with 18
    // Choosing an option filters again with the text already there: 18 begins no number but is the
    // age of two students, and under 名字 it finds nobody.
    choose(2);
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024003"}));
    choose(1);
    QCOMPARE(numbersShown(), QStringList{});
}

void TestFrmFindInstant::findAndAllReadTheTableAfreshWithTheBoxOn()
{
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    choose(1);
    type(QStringLiteral("zs"));
    std::vector<TableRow> more = Students;
    // 周顺, zhou shun, also matches zs, so the new row would show up the moment the table is read
    // again.
    more.push_back(student(8, "2025108", "周顺", 16));
    testsupport::writeTableRows(m_folder->file(QStringLiteral("tblStudent.xml")),
                                QStringLiteral("tblStudent"), more);
    // The added space sets off a new filtering without changing the matches. As it works on the
    // rows already read, 周顺 is still missing.
    type(QStringLiteral(" "));
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024002", "2024003"})); // the table already read
    click("cmdFind");
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024002", "2024003", "2025108"}));
    // 全部 shows all eight students although zs and a space remain in the text; the next key typed
    // brings the filter back.
    click("cmdAll");
    QCOMPARE(numbersShown().size(), 8);
    QCOMPARE(textBox()->text(), QStringLiteral("zs ")); // the text stays as the user left it
    type(QStringLiteral("a"));
    QCOMPARE(numbersShown(), (QStringList{"2024001", "2024003"})); // z s a: 张三, 张三丰
}

void TestFrmFindInstant::boxIsRemembered()
{
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    // The state is in the ini file right after the click, before the window closes.
    QCOMPARE(app::ReadIni(QStringLiteral("InstantFind")), QStringLiteral("1"));
    m_main->mdiArea()->closeAllSubWindows();
    // m_form turns null once the form has been destroyed, which may take some event processing,
    // hence the retry. The wait makes sure that the next openFind builds a new window, which has
    // to take the box's state from the ini file.
    QTRY_VERIFY(!m_form);

    QVERIFY(openFind());
    QVERIFY(box()->isChecked());
    choose(1);
    type(QStringLiteral("wxm"));
    QCOMPARE(numbersShown(), QStringList{"2024104"});
    QTest::mouseClick(box(), Qt::LeftButton);
    QCOMPARE(app::ReadIni(QStringLiteral("InstantFind")), QStringLiteral("0"));
    m_main->mdiArea()->closeAllSubWindows();
    QTRY_VERIFY(!m_form);

    QVERIFY(openFind());
    QVERIFY(!box()->isChecked());
}

void TestFrmFindInstant::nameHeadingSortsInChineseOrder()
{
    QVERIFY(openFind());
    QTest::mouseClick(box(), Qt::LeftButton);
    clickHeading(2);
    // ICU's Chinese order: by pinyin (曾 as ceng), Latin names after the Han ones.
    const QStringList ascending = {"曾国藩", "李四", "王小明", "张三", "张三丰", "赵四", "Anna Li"};
    QCOMPARE(shown(2), ascending);
    QHeaderView* headings = grid()->view()->horizontalHeader();
    QVERIFY(headings->isSortIndicatorShown());
    QCOMPARE(headings->sortIndicatorSection(), 2);
    QCOMPARE(headings->sortIndicatorOrder(), Qt::AscendingOrder);

    choose(1);
    // The filter reads 曾 as zeng and keeps it for z, while the order still puts it first as ceng.
    type(QStringLiteral("z"));
    QCOMPARE(shown(2), (QStringList{"曾国藩", "张三", "张三丰", "赵四"})); // filtered, still in order
    clickHeading(2);
    QCOMPARE(shown(2), (QStringList{"赵四", "张三丰", "张三", "曾国藩"}));
    QCOMPARE(headings->sortIndicatorOrder(), Qt::DescendingOrder);
    click("cmdFind"); // read afresh: the order stays
    QCOMPARE(shown(2), (QStringList{"赵四", "张三丰", "张三", "曾国藩"}));

    clickHeading(1); // another heading sorts nothing
    QCOMPARE(shown(2), (QStringList{"赵四", "张三丰", "张三", "曾国藩"}));
    QTest::mouseClick(box(), Qt::LeftButton); // off: file order again, no indicator
    // z is still in the text, so the full list shows that switching off ends the filter as well as
    // the sort.
    QCOMPARE(numbersShown(), EveryNumber);
    QVERIFY(!headings->isSortIndicatorShown());
}

void TestFrmFindInstant::ctrlFBringsTheSearchWithItsTextFocused()
{
    openMainWindow();
    QTest::keyClick(m_main.get(), Qt::Key_F, Qt::ControlModifier);
    // The window is opened by the shortcut and not by openFind, so m_form has to be set here
    // before the helpers can be used.
    m_form = m_main->findChild<app::frmFind*>(QStringLiteral("frmFind"));
    QVERIFY(m_form);
    QTRY_COMPARE(QApplication::focusWidget(), textBox());
    type(QStringLiteral("20"));
    QCOMPARE(textBox()->text(), QStringLiteral("20"));

    // From the grid, and from another window in front of it.
    QTest::mouseClick(grid()->view()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    // Makes sure the focus has really left the text, or the next check would pass without the
    // shortcut doing anything.
    QVERIFY(QApplication::focusWidget() != textBox());
    QTest::keyClick(m_main.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), textBox());

    QMdiSubWindow* other = m_main->openChild(QStringLiteral("frmViewExam"));
    QVERIFY(other);
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow(), other);
    // The key goes to the widget that has the focus after the other window came to the front, so
    // the shortcut must work from there and bring the search window back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(m_main->mdiArea()->activeSubWindow()->widget(), m_form.data());
    QTRY_COMPARE(QApplication::focusWidget(), textBox());
    QCOMPARE(m_main->findChildren<app::frmFind*>().size(), 1); // the same window, not a second one
    QCOMPARE(m_messages->count(), 0);
}

QTEST_MAIN(TestFrmFindInstant)
#include "tst_frmfindinstant.moc"
