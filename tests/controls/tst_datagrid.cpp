// The data grid on a shown window, driven with real mouse clicks at the cells' centres and
// real keys: data source and columns, the current row both ways (also after the recordset
// went past its end), the enabled state, edits stored when the cell is left and read back
// through dataSource(), refused values (recorded, and once with the real message box),
// BeforeColEdit's cancel, discarded keys, the masked column, and a window that shows a fresh
// copy from AfterColUpdate.

#include "GridTestTable.h"
#include "controls/DataGrid.h"
#include "store/TableOperations.h"
#include "support/MessageRecorder.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

using app::DataGrid;
using app::GridColumn;
using namespace gridtest;

namespace {

// Stands in the masked column wherever its stored value would otherwise be displayed.
const QString Mask = QStringLiteral("******");

// How the user leaves an edited cell.
enum class Leave { Tab, Enter, ClickOtherCell, OtherControl, CommitEdit };

// A window with a text box above a grid that shows tblGrid.
struct GridWindow {
    // The order of these members matters because they are destroyed in reverse: the window goes
    // first with its grid, then the recordset that the grid reads, and the folder last.
    testsupport::ProgramFolder folder;
    std::unique_ptr<store::Recordset> recordset;
    QWidget window;
    // The text box and the grid are children of window, which deletes them, so plain pointers are
    // enough.
    QLineEdit* other = nullptr;
    DataGrid* grid = nullptr;

    // Only builds the parts. The data source is attached in show, so a test can set columns or add
    // rows in between. The recordset stays null if the table could not be opened.
    explicit GridWindow(bool withRows = true)
    {
        recordset = openGridTable(folder, withRows);
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(0, 0, 200, 24);
        grid = new DataGrid(&window);
        grid->setObjectName(QStringLiteral("dg"));
        grid->setGeometry(0, 30, 1100, 300);
        window.resize(1100, 340);
    }

    // Attaches the recordset and waits until the window is active, since the focus checks depend
    // on that. Returns false without a recordset or when the window does not become active, so
    // callers wrap it in QVERIFY.
    bool show()
    {
        if (!recordset)
            return false;
        grid->setDataSource(recordset.get());
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QTableView* view() const { return grid->view(); }
    // Made anew on each call, because a model index is good only as long as the model's content
    // stays the same.
    QModelIndex cell(int row, int column) const { return grid->model()->index(row, column); }
    // What the grid displays, as opposed to storedText, which reads the recordset. For a masked
    // column the two differ.
    QString shown(int row, int column) const { return grid->model()->data(cell(row, column)).toString(); }

    // The click goes to the viewport, not to the view itself, because visualRect answers in
    // viewport coordinates. The cell must lie in the visible part of the grid.
    void click(int row, int column) const
    {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view()->visualRect(cell(row, column)).center());
    }

    // The editor open in the current cell, if any.
    QLineEdit* editor() const
    {
        // indexWidget also finds the editor that the view opened for a cell. The cast gives null
        // both without an editor and for one that is no line edit.
        return qobject_cast<QLineEdit*>(view()->indexWidget(view()->currentIndex()));
    }

    // Clicks the cell and opens its editor with F2, its text selected.
    QLineEdit* startEdit(int row, int column) const
    {
        // F2 edits the current cell, so the click has to come first. The result is null when no
        // editor opened, for example after a cancelled edit, and callers check for it.
        click(row, column);
        QTest::keyClick(view(), Qt::Key_F2);
        QLineEdit* box = editor();
        if (box)
            box->selectAll();
        return box;
    }

    // Ends the edit in the chosen way. Only Tab and Enter use box, because those keys must reach
    // the editor itself. Afterwards callers ask editor() whether one is open and no longer use
    // box.
    void leave(Leave how, QLineEdit* box) const
    {
        switch (how) {
        case Leave::Tab:
            QTest::keyClick(box, Qt::Key_Tab);
            break;
        case Leave::Enter:
            QTest::keyClick(box, Qt::Key_Return);
            break;
        case Leave::ClickOtherCell:
            // The edits under test are in row 1, so this click changes the row as well as the
            // cell. That is why editStoredWhenTheCellIsLeft expects row 3 for it.
            click(3, Name);
            break;
        case Leave::OtherControl:
            QTest::mouseClick(other, Qt::LeftButton);
            break;
        case Leave::CommitEdit:
            // The result is dropped here; refusedValueChangesNothing calls commitEdit itself to
            // look at it.
            grid->commitEdit();
            break;
        }
        QCoreApplication::processEvents(); // Enter stores once control is back in the event loop
    }
};

// Typed as one key event carrying the text, as an input method would for Chinese.
void type(QWidget* target, const QString& text)
{
    // The key code says nothing about the character, so the receiver has to go by the event's
    // text.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
}

// Delivers finished input-method text, which arrives without any key event. Several characters can
// come in one event, such as "王五", and sendEvent returns only after the target has handled it.
void composed(QWidget* target, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// QTest needs Leave as a metatype to keep it in a data column, and the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Leave)

class TestDataGrid : public QObject {
    Q_OBJECT

private slots:
    // Tests share no fields: each builds its own window and recordset, so one that changes rows
    // does not affect the next.
    void showsItsDataSource();
    void fixedColumnsAndCaption();
    void emptyRecordsetShowsHeadings();
    void columnWidthsFromTheFirstScreenful_data();
    void columnWidthsFromTheFirstScreenful();
    void clickMakesTheRowCurrentFirst();
    void currentRowFollowsBothWays();
    void afterTheEndAClickPicksARowAgain();
    void disabledGridTakesNoClicksOrKeys();
    void editStoredWhenTheCellIsLeft_data();
    void editStoredWhenTheCellIsLeft();
    void refusedValueChangesNothing_data();
    void refusedValueChangesNothing();
    void refusedValueWithTheRealBox_data();
    void refusedValueWithTheRealBox();
    void cancelledEditNeverStarts();
    void discardedKeysChangeNoCell();
    void replacedKeyIsTyped();
    void maskedColumn();
    void noEditsWhenUpdatesAreOff();
    void freshCopyFromAfterColUpdate();
    void destroyedWithAnOpenEditor();
};

void TestDataGrid::showsItsDataSource()
{
    GridWindow w;
    QVERIFY(w.show());
    QCOMPARE(w.grid->dataSource(), w.recordset.get());
    QCOMPARE(w.grid->model()->rowCount(), 5);
    QStringList headings;
    for (int column = 0; column < w.grid->model()->columnCount(); ++column)
        headings << w.grid->model()->headerData(column, Qt::Horizontal).toString();
    // Without setColumns the grid follows the recordset's fields in order and takes their names as
    // headings.
    QCOMPARE(headings, (QStringList{"id", "名字", "年龄", "分数", "学费", "出生", "在校", "密码"}));
    // The new recordset's first row is the current row.
    QCOMPARE(w.view()->currentIndex().row(), 0);
    QCOMPARE(w.grid->columnText(Name), QStringLiteral("张三"));

    // A filtered and sorted recordset shows its visible rows in their order.
    auto other = store::Db().OpenXMl("tblGrid");
    // The filter leaves three of the five rows, and sorting by score puts 赵六 first. Row numbers
    // from here on count visible rows, so moveTo(1) means the second of these three.
    other->setFilter("在校", store::Value::boolean(true));
    other->sortDescending("分数");
    other->moveTo(1);
    // The recordset already stands on row 1 when it is attached. The grid must take over that
    // position and not start at the top.
    w.grid->setDataSource(other.get());
    QCOMPARE(w.grid->dataSource(), other.get());
    QCOMPARE(w.grid->model()->rowCount(), 3);
    QCOMPARE(w.shown(0, Name), QStringLiteral("赵六"));
    QCOMPARE(w.view()->currentIndex().row(), 1);
    QCOMPARE(w.grid->columnText(Name), QStringLiteral("张三"));

    // Detaching also matters for lifetime: other is declared after w and is destroyed before it,
    // so the grid must no longer refer to it by then.
    w.grid->setDataSource(nullptr);
    QCOMPARE(w.grid->dataSource(), nullptr);
    QCOMPARE(w.grid->model()->rowCount(), 0);
    QCOMPARE(w.grid->columnText(Name), QString());
}

void TestDataGrid::fixedColumnsAndCaption()
{
    GridWindow w;
    // Columns set before there is a data source must still hold once show attaches one. Each entry
    // pairs a heading with a field name, so grid column 1 shows 年龄, which is field 2 of the table.
    w.grid->setColumns({GridColumn{QStringLiteral("用户名"), QStringLiteral("名字"), {}, {}},
                        GridColumn{QStringLiteral("级别"), QStringLiteral("年龄"), {}, {}}});
    QVERIFY(w.show());
    QCOMPARE(w.grid->model()->columnCount(), 2);
    QCOMPARE(w.view()->horizontalHeader()->count(), 2);
    QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("用户名"));
    QCOMPARE(w.grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("级别"));
    w.click(1, 0);
    QCOMPARE(w.grid->columnText(0), QStringLiteral("李四"));
    // columnText counts grid columns, not recordset fields, so 1 is the age here and not the name.
    QCOMPARE(w.grid->columnText(1), QStringLiteral("17"));

    auto* caption = w.grid->findChild<QLabel*>(QStringLiteral("gridCaption"));
    QVERIFY(caption);
    // The label exists from the start but stays hidden until a caption is set.
    QVERIFY(!caption->isVisible());
    w.grid->setCaption(QStringLiteral("系统用户信息设置"));
    QCOMPARE(w.grid->caption(), QStringLiteral("系统用户信息设置"));
    QVERIFY(caption->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("系统用户信息设置"));
    // The caption also becomes the view's accessible name, which is what assistive tools announce
    // for the table.
    QCOMPARE(w.view()->accessibleName(), QStringLiteral("系统用户信息设置"));
    QVERIFY(caption->geometry().bottom() < w.view()->geometry().top());
}

void TestDataGrid::emptyRecordsetShowsHeadings()
{
    // false cuts the rows out of the copied file and leaves its column declarations.
    GridWindow w(false);
    QVERIFY(w.show());
    QSignalSpy clicks(w.grid, &DataGrid::Click);
    QCOMPARE(w.grid->model()->rowCount(), 0);
    QCOMPARE(w.view()->horizontalHeader()->count(), int(FieldCount));
    QVERIFY(w.view()->horizontalHeader()->isVisible());
    QCOMPARE(w.grid->model()->headerData(Birth, Qt::Horizontal).toString(), QStringLiteral("出生"));
    // With no row to measure, a usable width has to come from the heading alone.
    QVERIFY(w.view()->horizontalHeader()->sectionSize(Name) > 0);
    QVERIFY(!w.view()->currentIndex().isValid());

    // Neither a click into the empty area nor the Down key has a row to land on, so no Click may
    // follow and the recordset must stay at its end.
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w.view()->viewport()->rect().center());
    QTest::keyClick(w.view(), Qt::Key_Down);
    QCOMPARE(clicks.count(), 0);
    QVERIFY(w.recordset->atEnd());
    QCOMPARE(w.grid->columnText(0), QString());
}

void TestDataGrid::columnWidthsFromTheFirstScreenful_data()
{
    // longRow is the row that receives a 60-character text, and wider says whether the column must
    // grow for it. Row 1 is on the first screen, while row 150 of 200 lies far below the bottom of
    // a grid 300 pixels high.
    QTest::addColumn<int>("longRow");
    QTest::addColumn<bool>("wider");
    QTest::newRow("long text on the first screen") << 1 << true;
    QTest::newRow("long text further down") << 150 << false;
}

// Widths come from the headings and the rows of the first screen, never from every row.
void TestDataGrid::columnWidthsFromTheFirstScreenful()
{
    QFETCH(int, longRow);
    QFETCH(bool, wider);
    GridWindow w;
    // Starts at the existing row count, so the file's five rows are kept and 195 are added. Their
    // one-letter passwords add nothing to the column's usual width.
    for (int row = w.recordset->recordCount(); row < 200; ++row) {
        w.recordset->addNew();
        w.recordset->setField("密码", store::Value::text("p"));
    }
    QVERIFY(w.show());
    // The reference width, measured by the first grid before any long text exists.
    const int usual = w.view()->columnWidth(Password);
    const int heading = w.view()->fontMetrics().horizontalAdvance(QStringLiteral("密码"));
    QVERIFY(usual > heading);

    w.recordset->setValueAt(longRow, Password, store::Value::text(std::string(60, 'w')));
    // A second grid on the same recordset measures afresh. It has the first one's size and thus
    // the same first screenful, so the long text is the only difference between the two widths.
    // Declared after w, it is destroyed before the window could delete it as a child.
    DataGrid other(&w.window);
    other.setGeometry(w.grid->geometry());
    other.setDataSource(w.recordset.get());
    QCOMPARE(other.view()->columnWidth(Password) > usual, wider);
    // Even 60 wide letters must not push the column beyond 320 pixels.
    QVERIFY(other.view()->columnWidth(Password) <= 320);
}

void TestDataGrid::clickMakesTheRowCurrentFirst()
{
    GridWindow w;
    QVERIFY(w.show());
    QList<int> currentAtClick;
    QStringList textAtClick;
    // Notes the state from inside the handler, because a window reads the row there. Checking
    // after the click would also pass if the row changed only once Click had been sent.
    connect(w.grid, &DataGrid::Click, this, [&] {
        currentAtClick << w.recordset->currentIndex();
        textAtClick << w.grid->columnText(Name);
    });

    w.click(3, Age);
    QCOMPARE(currentAtClick, QList<int>{3});
    QCOMPARE(textAtClick, QStringList{QStringLiteral("赵六")});
    QCOMPARE(w.view()->currentIndex(), w.cell(3, Age));

    // A click on a row's heading picks the row too.
    QHeaderView* rows = w.view()->verticalHeader();
    // Aims at the middle of row 1's section in the vertical header. The section position is
    // relative to the header's viewport, so the click goes there too.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rows->width() / 2, rows->sectionViewportPosition(1) + rows->sectionSize(1) / 2));
    // The whole list is compared, so a second Click for the same mouse press would show as an
    // extra entry.
    QCOMPARE(currentAtClick, (QList<int>{3, 1}));
    QCOMPARE(w.view()->currentIndex().row(), 1);
}

void TestDataGrid::currentRowFollowsBothWays()
{
    GridWindow w;
    QVERIFY(w.show());
    QSignalSpy clicks(w.grid, &DataGrid::Click);
    w.click(0, Name);
    QTest::keyClick(w.view(), Qt::Key_Down);
    QTest::keyClick(w.view(), Qt::Key_Down);
    // One click on row 0 and two steps down give row 2.
    QCOMPARE(w.recordset->currentIndex(), 2);
    QCOMPARE(clicks.count(), 1); // cursor keys move the row but are no click

    // Moves only the recordset. The grid takes the new position over when refresh is called.
    w.recordset->moveTo(4);
    w.grid->refresh();
    QCOMPARE(w.view()->currentIndex().row(), 4);
    QCOMPARE(w.view()->currentIndex().column(), Name); // the column stays
    QCOMPARE(w.grid->columnText(Name), QStringLiteral("钱七"));

    // Typed letters never jump to a row that starts with them.
    w.grid->setAllowUpdate(false);
    // Updates are off so that the letter cannot open an editor and is left to the view, whose own
    // keyboard search would look for it. 张三 in row 0 begins with 张, so a search would leave row 4.
    type(w.view(), QStringLiteral("张"));
    QCOMPARE(w.recordset->currentIndex(), 4);
}

void TestDataGrid::afterTheEndAClickPicksARowAgain()
{
    GridWindow w;
    QVERIFY(w.show());
    QSignalSpy clicks(w.grid, &DataGrid::Click);
    w.click(2, Name);
    QCOMPARE(w.recordset->currentIndex(), 2);

    // An export walks the recordset past its last row; the grid still marks row 2. A click on
    // that same row makes it current again.
    w.recordset->moveTo(-1);
    // For the view, row 2 is already current, so its current cell does not change with this click.
    // The grid has to move the recordset because of the click itself.
    w.click(2, Name);
    QCOMPARE(w.recordset->currentIndex(), 2);
    QCOMPARE(clicks.count(), 2);

    // After refresh() the grid shows no current row, also when it gets the focus by Tab.
    w.recordset->moveTo(-1);
    w.grid->refresh();
    QVERIFY(!w.view()->currentIndex().isValid());
    QVERIFY(w.view()->selectionModel()->selectedIndexes().isEmpty());
    w.other->setFocus();
    // A Qt item view without a current cell picks one when it gets the focus. Here that would
    // quietly put the recordset back on a row, so the grid must prevent it.
    QTest::keyClick(w.other, Qt::Key_Tab);
    QTRY_VERIFY(w.view()->hasFocus());
    QVERIFY(!w.view()->currentIndex().isValid());
    QVERIFY(w.recordset->atEnd());
    QCOMPARE(w.grid->columnText(Name), QString());

    w.click(2, Name);
    QCOMPARE(w.recordset->currentIndex(), 2);
    QCOMPARE(clicks.count(), 3);
    QCOMPARE(w.grid->columnText(Name), QStringLiteral("王五"));
}

void TestDataGrid::disabledGridTakesNoClicksOrKeys()
{
    GridWindow w;
    QVERIFY(w.show());
    // Clicked before the spy exists, so it is not counted. Row 1 is the position that must survive
    // the attempts below.
    w.click(1, Name);
    QSignalSpy clicks(w.grid, &DataGrid::Click);
    int keys = 0;
    int asked = 0;
    connect(w.grid, &DataGrid::KeyPress, this, [&](int&) { ++keys; });
    connect(w.grid, &DataGrid::BeforeColEdit, this, [&](int, bool&) { ++asked; });

    w.grid->setEnabled(false);
    w.click(3, Name);
    // Double click, cursor key and typed character are tried as well, since each would move the
    // row or start an edit in an enabled grid.
    QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       w.view()->visualRect(w.cell(4, Age)).center());
    QTest::keyClick(w.view(), Qt::Key_Down);
    type(w.view(), QStringLiteral("x"));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(keys, 0);
    QCOMPARE(asked, 0);
    QCOMPARE(w.recordset->currentIndex(), 1);
    QCOMPARE(w.view()->currentIndex(), w.cell(1, Name));
    QVERIFY(!w.recordset->table().hasPendingChanges());

    // Enabling is enough to bring the clicks back; no refresh or new data source is needed.
    w.grid->setEnabled(true);
    w.click(3, Name);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(w.recordset->currentIndex(), 3);
}

void TestDataGrid::editStoredWhenTheCellIsLeft_data()
{
    QTest::addColumn<Leave>("how");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    // The value read back as text, which can differ from what was typed: the date 2001-02-03 comes
    // back with a time of 00:00:00.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("currentAfterwards"); // the recordset's row once the user has moved on

    QTest::newRow("Tab") << Leave::Tab << int(Age) << "20"
                         << "20" << 1;
    QTest::newRow("Enter, Chinese text") << Leave::Enter << int(Name) << "孙八"
                                         << "孙八" << 1;
    QTest::newRow("click on another row") << Leave::ClickOtherCell << int(Score) << "91.5"
                                          << "91.5" << 3;
    QTest::newRow("click on another control") << Leave::OtherControl << int(Birth) << "2001-02-03"
                                              << "2001-02-03 00:00:00" << 1;
    QTest::newRow("commitEdit") << Leave::CommitEdit << int(Fee) << "12.5"
                                << "12.5" << 1;
}

void TestDataGrid::editStoredWhenTheCellIsLeft()
{
    QFETCH(Leave, how);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(int, currentAfterwards);

    // Takes messages in place of the real box, so an unexpected refusal would be counted and not
    // block the test.
    testsupport::MessageRecorder messages;
    GridWindow w;
    QVERIFY(w.show());
    QStringList events;
    QList<int> rowAtUpdate;
    // Both handlers write to the same list, which shows the order of the two signals and not just
    // how often each came.
    connect(w.grid, &DataGrid::AfterColUpdate, this, [&](int column) {
        events << QStringLiteral("after %1").arg(column);
        // Reads the row while the notification runs. Even when the user left by clicking on row 3,
        // the recordset must still stand on the edited row 1 here and may move on only afterwards.
        rowAtUpdate << w.grid->dataSource()->currentIndex();
    });
    connect(w.grid, &DataGrid::BeforeColEdit, this,
            [&](int column, bool&) { events << QStringLiteral("before %1").arg(column); });

    QLineEdit* box = w.startEdit(1, field);
    QVERIFY(box);
    QCOMPARE(box->text(), w.shown(1, field));
    type(box, typed);
    QCOMPARE(storedText(*w.recordset, 1, field), w.shown(1, field)); // nothing stored while typing
    w.leave(how, box);

    // Read back through the grid's data source: the new value, on the edited row.
    const store::Recordset* source = w.grid->dataSource();
    QCOMPARE(storedText(*source, 1, field), stored);
    // In a column without a mask, the displayed text and the text an editor starts with agree
    // after the edit.
    QCOMPARE(w.shown(1, field), w.grid->model()->data(w.cell(1, field), Qt::EditRole).toString());
    QCOMPARE(rowAtUpdate, QList<int>{1});
    QCOMPARE(source->currentIndex(), currentAfterwards);
    QCOMPARE(messages.count(), 0);
    // Once per edited cell; after Tab the next cell's edit starts only after the notification.
    QStringList expected{QStringLiteral("before %1").arg(field), QStringLiteral("after %1").arg(field)};
    // Tab goes on to open the next cell, which asks once more. For Age, column 2, the events are
    // "before 2", "after 2", "before 3". Escape closes that second editor without storing
    // anything.
    if (how == Leave::Tab) {
        expected << QStringLiteral("before %1").arg(field + 1);
        QVERIFY(w.editor());
        QCOMPARE(w.view()->currentIndex(), w.cell(1, field + 1));
        QTest::keyClick(w.editor(), Qt::Key_Escape);
    } else {
        QVERIFY(!w.editor());
    }
    QCOMPARE(events, expected);
    // Another turn of the event loop shows that no delayed step reports the same edit again.
    QCoreApplication::processEvents();
    QCOMPARE(events, expected);
}

void TestDataGrid::refusedValueChangesNothing_data()
{
    QTest::addColumn<Leave>("how");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    // The full text shown to the user. It names the column and quotes the refused input, except
    // for the length message, which gives the limit.
    QTest::addColumn<QString>("message");

    QTest::newRow("text into a whole number, Tab") << Leave::Tab << int(Age) << "abc"
                                                   << "年龄 必须是整数,“abc”不能保存,请重新输入!";
    // Six characters where the column takes five, so this is the shortest text that must be
    // refused.
    QTest::newRow("longer than declared, Enter") << Leave::Enter << int(Name) << "一二三四五六"
                                                 << "名字 最多只能输入 5 个字符,请重新输入!";
    // The form of the date is right but the day does not exist, so checking the pattern alone
    // would not be enough.
    QTest::newRow("no such day, click on another row") << Leave::ClickOtherCell << int(Birth) << "2001-02-30"
                                                       << "出生 必须是日期,“2001-02-30”不能保存,请重新输入!";
    QTest::newRow("letters into a real number, commitEdit") << Leave::CommitEdit << int(Score) << "九十"
                                                            << "分数 必须是数字,“九十”不能保存,请重新输入!";
}

void TestDataGrid::refusedValueChangesNothing()
{
    QFETCH(Leave, how);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    testsupport::MessageRecorder messages;
    GridWindow w;
    QVERIFY(w.show());
    QSignalSpy updates(w.grid, &DataGrid::AfterColUpdate);
    // The displayed and the stored text are both kept, because each must be unchanged after the
    // refusal.
    const QString before = w.shown(1, field);
    const QString storedBefore = storedText(*w.recordset, 1, field);

    QLineEdit* box = w.startEdit(1, field);
    QVERIFY(box);
    type(box, typed);
    // Calls commitEdit directly because leave drops its result. The first call reports the refusal
    // with false; the second returns true because the refused editor has been closed.
    if (how == Leave::CommitEdit) {
        QVERIFY(!w.grid->commitEdit());
        QVERIFY(w.grid->commitEdit()); // nothing is left open to refuse again
    } else {
        w.leave(how, box);
    }
    QCoreApplication::processEvents();

    // Exactly one message, also after the extra turn of the event loop: closing the editor must
    // not check the same text again.
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.prompt(0), message);
    QCOMPARE(messages.style(0), int(app::MsgInformation));
    QCOMPARE(storedText(*w.grid->dataSource(), 1, field), storedBefore);
    QVERIFY(!w.recordset->table().hasPendingChanges());
    QCOMPARE(w.shown(1, field), before);
    QCOMPARE(updates.count(), 0);
    QVERIFY(!w.editor());
    // After a click on another cell, this test makes no statement about which cell ends up
    // current.
    if (how != Leave::ClickOtherCell) {
        // The refused cell stays current, and the focus is back in the grid.
        QCOMPARE(w.view()->currentIndex(), w.cell(1, field));
        QCOMPARE(w.recordset->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), w.view());
    }
}

void TestDataGrid::refusedValueWithTheRealBox_data()
{
    // Only the ways a user has are listed. commitEdit is a call from code and is covered with the
    // recorder.
    QTest::addColumn<Leave>("how");
    QTest::newRow("Tab") << Leave::Tab;
    QTest::newRow("Enter") << Leave::Enter;
    QTest::newRow("click on another row") << Leave::ClickOtherCell;
    QTest::newRow("click on another control") << Leave::OtherControl;
}

// The real modal box takes the focus from the window while it is open: the edit must not be
// stored or refused a second time, and the focus must come back.
void TestDataGrid::refusedValueWithTheRealBox()
{
    QFETCH(Leave, how);
    GridWindow w;
    QVERIFY(w.show());
    int requested = 0;
    // setMessagePresenter hands back the presenter it replaces, so installing an empty one is how
    // the test gets hold of the real one.
    const app::MessagePresenter real = app::setMessagePresenter({});
    // Counts a request and passes it on to the real box. The lambda refers to local variables, so
    // the real presenter must be put back before this function ends.
    app::setMessagePresenter([&](const app::MessageRequest& request) {
        ++requested;
        return real(request);
    });
    QStringList seen;
    QTimer answer;
    // While the modal box is open, the test's own code is stuck inside the call that led to it.
    // The timer still fires in the box's event loop, notes the text and presses the default
    // button. It goes on running, so a second box would be answered and counted too.
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen << box->text();
            box->defaultButton()->click();
        }
    });
    answer.start();

    QLineEdit* box = w.startEdit(1, Age);
    QVERIFY(box);
    type(box, QStringLiteral("abc"));
    w.leave(how, box);
    // Waits, since the box need not have come up by the time leave returns: Enter stores only from
    // the event loop.
    QTRY_COMPARE(seen.size(), 1);
    QTest::qWait(50); // room for a second box, were there one
    app::setMessagePresenter(real);

    // requested counts calls to the presenter and seen counts boxes on the screen. Both must be 1,
    // so neither a repeated request nor a stray box goes unnoticed.
    QCOMPARE(requested, 1);
    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].contains(QStringLiteral("年龄 必须是整数")));
    QCOMPARE(storedText(*w.recordset, 1, Age), QStringLiteral("17"));
    QVERIFY(!w.recordset->table().hasPendingChanges());
    QVERIFY(!w.editor());
    // The window keeps its focus widget while the box is up; the offscreen platform gives
    // the activation back only when asked.
    QWidget* focused = how == Leave::OtherControl ? static_cast<QWidget*>(w.other) : w.view();
    // Asks the window and not the application, because this answer does not depend on the window
    // being active.
    QCOMPARE(w.window.focusWidget(), focused);
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QCOMPARE(QApplication::focusWidget(), focused);
    if (how == Leave::Tab || how == Leave::Enter)
        QCOMPARE(w.view()->currentIndex(), w.cell(1, Age));
}

void TestDataGrid::cancelledEditNeverStarts()
{
    GridWindow w;
    QVERIFY(w.show());
    QList<int> asked;
    // cancel is set only for the name column, so the same handler later lets the age column
    // through.
    connect(w.grid, &DataGrid::BeforeColEdit, this, [&](int column, bool& cancel) {
        asked << column;
        cancel = column == Name;
    });
    QSignalSpy updates(w.grid, &DataGrid::AfterColUpdate);

    w.click(0, Name);
    QTest::keyClick(w.view(), Qt::Key_F2);
    QVERIFY(!w.editor());
    type(w.view(), QStringLiteral("李"));
    QVERIFY(!w.editor());
    QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       w.view()->visualRect(w.cell(0, Name)).center());
    QVERIFY(!w.editor());
    composed(w.view(), QStringLiteral("王五"));
    QVERIFY(!w.editor());
    // F2, a typed character, a double click and input-method text each asked exactly once, which
    // gives four entries for the same column.
    QCOMPARE(asked, QList<int>(4, Name));
    QCOMPARE(storedText(*w.recordset, 0, Name), QStringLiteral("张三"));
    QCOMPARE(w.shown(0, Name), QStringLiteral("张三"));

    // Another column may be edited.
    w.click(0, Age);
    // Typing on a cell opens the editor with that character in place of the old value, so Return
    // stores just "2".
    type(w.view(), QStringLiteral("2"));
    QVERIFY(w.editor());
    QTest::keyClick(w.editor(), Qt::Key_Return);
    // Polls because Enter stores only once the event loop runs again.
    QTRY_COMPARE(updates.count(), 1);
    QCOMPARE(asked.last(), int(Age));
    QCOMPARE(storedText(*w.recordset, 0, Age), QStringLiteral("2"));
    QCOMPARE(storedText(*w.recordset, 0, Name), QStringLiteral("张三"));
}

void TestDataGrid::discardedKeysChangeNoCell()
{
    GridWindow w;
    QVERIFY(w.show());
    QList<int> codes;
    connect(w.grid, &DataGrid::KeyPress, this, [&](int& code) {
        codes << code;
        // A code set to 0 tells the grid to drop the character.
        code = 0;
    });
    int asked = 0;
    connect(w.grid, &DataGrid::BeforeColEdit, this, [&](int, bool&) { ++asked; });
    QSignalSpy updates(w.grid, &DataGrid::AfterColUpdate);

    // On the grid: no editor opens.
    w.click(0, Name);
    QTest::keyClick(w.view(), Qt::Key_X);
    type(w.view(), QStringLiteral("李"));
    QTest::keyClick(w.view(), Qt::Key_Space);
    composed(w.view(), QStringLiteral("王五"));
    QVERIFY(!w.editor());
    QCOMPARE(asked, 0);
    // Codes are character values. Four inputs give five codes because the composed "王五" is offered
    // character by character, as 0x738B and 0x4E94.
    QCOMPARE(codes, (QList<int>{'x', 0x674E, ' ', 0x738B, 0x4E94}));

    // In an editor that F2 opened (F2 types nothing): the text stays as it was.
    QTest::keyClick(w.view(), Qt::Key_F2);
    QLineEdit* box = w.editor();
    QVERIFY(box);
    // With everything selected, a single key that got through would replace or delete the whole
    // text, so the comparison below could not miss it.
    box->selectAll();
    type(box, QStringLiteral("李"));
    QTest::keyClick(box, Qt::Key_A);
    QTest::keyClick(box, Qt::Key_Backspace);
    composed(box, QStringLiteral("赵六"));
    QCOMPARE(box->text(), QStringLiteral("张三"));
    // Tab leaves the unchanged cell and opens the next one, whose editor Escape closes.
    QTest::keyClick(box, Qt::Key_Tab);
    QTest::keyClick(w.editor(), Qt::Key_Escape);

    QCOMPARE(storedText(*w.recordset, 0, Name), QStringLiteral("张三"));
    QVERIFY(!w.recordset->table().hasPendingChanges());
    // Leaving a cell whose text did not change stores nothing and sends no AfterColUpdate.
    QCOMPARE(updates.count(), 0);
    // Five codes from the grid and five from the editor: 李, a, Backspace and the two characters of
    // 赵六. F2, Tab and Escape are not offered to KeyPress.
    QCOMPARE(codes.size(), 5 + 5);
    QCOMPARE(codes.mid(5), (QList<int>{0x674E, 'a', '\b', 0x8D75, 0x516D}));
}

void TestDataGrid::replacedKeyIsTyped()
{
    GridWindow w;
    QVERIFY(w.show());
    // The handler receives the code by reference, so assigning to it changes what gets typed.
    connect(w.grid, &DataGrid::KeyPress, this, [](int& code) {
        if (code == 'a')
            code = 'b';
    });
    w.click(0, Name);
    QTest::keyClick(w.view(), Qt::Key_A); // opens the editor with the replaced character
    QVERIFY(w.editor());
    QTest::keyClick(w.editor(), Qt::Key_A);
    QTest::keyClick(w.editor(), Qt::Key_C);
    // The first a opened the editor as b, the second became b inside it, and c passed unchanged.
    QCOMPARE(w.editor()->text(), QStringLiteral("bbc"));
    QTest::keyClick(w.editor(), Qt::Key_Return);
    QTRY_COMPARE(storedText(*w.recordset, 0, Name), QStringLiteral("bbc"));
}

void TestDataGrid::maskedColumn()
{
    GridWindow w;
    // The password column has two more settings: the mask to display and a function that turns
    // typed text into the value to store. The prefix "hash:" makes that conversion visible without
    // any real hashing.
    w.grid->setColumns(
        {GridColumn{QStringLiteral("用户名"), QStringLiteral("名字"), {}, {}},
         GridColumn{QStringLiteral("密码"), QStringLiteral("密码"), Mask,
                    [](const QString& typed) { return store::Value::text("hash:" + typed.toStdString()); }}});
    QVERIFY(w.show());
    QSignalSpy updates(w.grid, &DataGrid::AfterColUpdate);
    QCOMPARE(w.shown(0, 1), Mask);

    // The editor starts empty and hides what is typed; the cell still shows the mask.
    QLineEdit* box = w.startEdit(0, 1);
    QVERIFY(box);
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    // columnText gives the mask even while the editor is open, so code that reads the grid gets
    // neither the typed nor the stored text.
    QCOMPARE(w.grid->columnText(1), Mask);
    type(box, QStringLiteral("新密码"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(updates.count(), 1);
    // The signal carries the grid column, 1, whereas the value lands in field 7 of the recordset.
    QCOMPARE(updates.at(0).at(0).toInt(), 1);
    // The conversion ran exactly once; a second run would have given "hash:hash:新密码".
    QCOMPARE(storedText(*w.recordset, 0, Password), QStringLiteral("hash:新密码"));
    QCOMPARE(w.shown(0, 1), Mask);
    QCOMPARE(w.grid->columnText(1), Mask);

    // Leaving the box empty keeps the password.
    box = w.startEdit(1, 1);
    QVERIFY(box);
    // In a masked column an empty box means no change. Without that rule the cell would now hold a
    // bare "hash:" and updates would stand at 2.
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(!w.editor());
    QCOMPARE(storedText(*w.recordset, 1, Password), QStringLiteral("secret-two"));
    QCOMPARE(updates.count(), 1);

    // Typing over the mask opens the editor with the typed character alone.
    w.click(2, 1);
    QTest::keyClick(w.view(), Qt::Key_P);
    QCOMPARE(w.editor()->text(), QStringLiteral("p"));
    QTest::keyClick(w.editor(), Qt::Key_Tab);
    // Compared without waiting, because Tab stores before the key call returns, unlike Return
    // above.
    QCOMPARE(storedText(*w.recordset, 2, Password), QStringLiteral("hash:p"));
    QCOMPARE(updates.count(), 2);
}

void TestDataGrid::noEditsWhenUpdatesAreOff()
{
    GridWindow w;
    QVERIFY(w.show());
    // Turning updates off must stop F2, typing and a double click before BeforeColEdit is sent, so
    // handlers are not even asked.
    w.grid->setAllowUpdate(false);
    QVERIFY(!w.grid->allowUpdate());
    int asked = 0;
    connect(w.grid, &DataGrid::BeforeColEdit, this, [&](int, bool&) { ++asked; });
    w.click(0, Age);
    QTest::keyClick(w.view(), Qt::Key_F2);
    QTest::keyClick(w.view(), Qt::Key_5);
    QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                       w.view()->visualRect(w.cell(0, Age)).center());
    QVERIFY(!w.editor());
    QCOMPARE(asked, 0);
    QVERIFY(!w.recordset->table().hasPendingChanges());
}

// A window that saves after every edit and shows the file afresh from AfterColUpdate, dropping
// the recordset the grid showed.
void TestDataGrid::freshCopyFromAfterColUpdate()
{
    testsupport::MessageRecorder messages;
    GridWindow w;
    QVERIFY(w.show());
    int updates = 0;
    connect(w.grid, &DataGrid::AfterColUpdate, this, [&] {
        ++updates;
        // Saving comes first so that the copy opened next already contains the edit.
        store::SaveXml(*w.grid->dataSource(), "tblGrid");
        auto fresh = store::Db().OpenXMl("tblGrid");
        // A newly opened recordset would stand on row 0; moving it before it is attached makes the
        // grid start on row 1.
        fresh->moveTo(1);
        w.grid->setDataSource(fresh.get());
        // The old recordset is destroyed by this assignment, so the grid must already have been
        // given the new one. Moving the pointer leaves the object itself in place, and the address
        // passed to the grid stays good.
        w.recordset = std::move(fresh);
    });

    QLineEdit* box = w.startEdit(1, Age);
    QVERIFY(box);
    type(box, QStringLiteral("20"));
    // Tab is the hard case: the handler swaps the recordset while the grid still has to go on to
    // the next cell.
    QTest::keyClick(box, Qt::Key_Tab);
    QCoreApplication::processEvents();

    QCOMPARE(updates, 1);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(w.grid->dataSource(), w.recordset.get());
    QCOMPARE(storedText(*w.recordset, 1, Age), QStringLiteral("20"));
    QCOMPARE(w.shown(1, Age), QStringLiteral("20"));
    QCOMPARE(w.view()->currentIndex().row(), 1);
    QVERIFY(!w.editor()); // the old cell's next cell is gone with the old recordset

    // The fresh copy edits as the first one did.
    box = w.startEdit(2, Age);
    QVERIFY(box);
    type(box, QStringLiteral("30"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(updates, 2);
    QCOMPARE(storedText(*w.recordset, 2, Age), QStringLiteral("30"));
    // The first edit is still there after the second save and reopening, so it had reached the
    // file.
    QCOMPARE(storedText(*w.recordset, 1, Age), QStringLiteral("20"));
}

// A window's recordset goes before its child widgets do; a cell editor destroyed with them
// must not store into it (here the recordset stays, to see that nothing reached it).
void TestDataGrid::destroyedWithAnOpenEditor()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    QWidget host;
    // The window sits inside a host so that it can be deleted on its own while the host stays
    // open. The recordset is declared before the host and outlives all widgets.
    auto* window = new QWidget(&host);
    auto* grid = new DataGrid(window);
    grid->setGeometry(0, 0, 900, 300);
    window->setGeometry(0, 0, 900, 300);
    host.resize(900, 300);
    grid->setDataSource(recordset.get());
    host.show();
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    int updates = 0;
    connect(grid, &DataGrid::AfterColUpdate, this, [&] { ++updates; });

    // Sets the current cell directly; the typed 9 then opens its editor, which leaves an edit that
    // has not been stored.
    grid->view()->setCurrentIndex(grid->model()->index(1, Age));
    QTest::keyClick(grid->view(), Qt::Key_9);
    QVERIFY(grid->view()->indexWidget(grid->view()->currentIndex()));
    // Destroys the grid, its view and the open editor together. Losing the editor is a moment at
    // which a grid could still try to store the text.
    delete window;

    QCOMPARE(updates, 0);
    // The old age is still there, not the typed 9.
    QCOMPARE(storedText(*recordset, 1, Age), QStringLiteral("17"));
    QVERIFY(!recordset->table().hasPendingChanges());
}

// Creates a full QApplication, which widgets need before they can be built.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
