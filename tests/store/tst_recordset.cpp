// The recordset: positions, fields, pending changes, adding and deleting rows, committing,
// filter (a column's value or the caller's rule) and sort (descending by a column, or by the
// caller's ranks). Tables are built in memory so that each case shows its rows.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QList>
#include <QTest>

#include "store/Recordset.h"
#include "store/StoreError.h"
#include "support/StoreTestSupport.h"

#include <functional>
#include <limits>

using store::Column;
using store::ColumnType;
using store::DateTime;
using store::ErrorKind;
using store::Recordset;
using store::RowStatus;
using store::StoreError;
using store::Table;
using store::Value;

// Makes Value a Qt meta type, which the "value" column of filter_data and its QFETCH use. The
// macro specialises a Qt template, so it has to stand outside every namespace.
Q_DECLARE_METATYPE(store::Value)

using testsupport::errorOf;
using testsupport::visibleIds;

namespace {

// Holds only a pointer to the name; makeTable copies it into the column, so a literal in the call
// is enough.
struct ColumnSpec {
    const char* name;
    ColumnType type;
};

// Values are matched to columns by position alone and nothing checks the count, so each inner list
// must have one value per column, in the order of the specs.
Table makeTable(std::initializer_list<ColumnSpec> columns, std::vector<std::vector<Value>> rows)
{
    Table table;
    for (const ColumnSpec& spec : columns) {
        Column column;
        column.name = spec.name;
        // One name serves for both, so no case here depends on a column whose XML name differs
        // from its name.
        column.xmlName = spec.name;
        column.type = spec.type;
        table.schema.columns.push_back(column);
    }
    // The parameter was taken by value, so its lists can be moved out; the loop variable must stay
    // non-const for that.
    for (auto& values : rows)
        table.rows.emplace_back(std::move(values));
    return table;
}

// These short makers keep the tables readable and fix the kind of each value. The kind matters:
// t("90") and r(90) are different values until a column converts one to the other's type.
Value i(std::int64_t v)
{
    return Value::integer(v);
}
Value r(double v)
{
    return Value::real(v);
}
Value t(const char* v)
{
    return Value::text(v);
}
// Given as text so that the digits reach the decimal without passing through a double.
Value dec(const char* v)
{
    return Value::decimal(v);
}
// Everything after the day is zero, so two such values compare by calendar day alone.
Value date(int y, int m, int d)
{
    return Value::dateTime(DateTime{y, m, d, 0, 0, 0, 0, 0});
}
// Default-constructed, that is, no value at all; it stands for a missing field in rows,
// assignments and filters.
const Value null;

// A score table: subjects, students, scores with ties and a missing score.
Table examTable()
{
    // The id is always the row's index plus one, so moveTo(3) on the unfiltered table means id 4.
    // Ids 1 and 4 tie at 90 and id 5 has no score. Filters on 数学 leave ids 1, 3, 4, 5, 7, and on
    // 英语 ids 6, 8, 9. Changing a row here changes the expected lists of many cases.
    return makeTable({{"id", ColumnType::Int32},
                      {"科目", ColumnType::Text},
                      {"学生", ColumnType::Text},
                      {"分数", ColumnType::Double}},
                     {{i(1), t("数学"), t("张三"), r(90)},
                      {i(2), t("语文"), t("张三"), r(85)},
                      {i(3), t("数学"), t("李四"), r(95)},
                      {i(4), t("数学"), t("王五"), r(90)},
                      {i(5), t("数学"), t("赵六"), null},
                      {i(6), t("英语"), t("李四"), r(70)},
                      {i(7), t("数学"), t("钱七"), r(100.5)},
                      {i(8), t("英语"), t("O'Brien"), r(88)},
                      {i(9), t("英语"), t("OBrien"), r(60)}});
}

// One column per kind of value, for the sort order of each.
Table kindsTable()
{
    // Each column but id has a null, and three have traps for a wrong comparison: 9 and 100.5
    // would swap if compared as text, 10.5 and 10.50 are equal as decimals but not as text, and
    // ids 1 and 5 share a date.
    return makeTable({{"id", ColumnType::Int32},
                      {"名字", ColumnType::Text},
                      {"分数", ColumnType::Double},
                      {"出生", ColumnType::DateTime},
                      {"金额", ColumnType::Decimal}},
                     {{i(1), t("张三"), r(90), date(2006, 3, 1), dec("10.5")},
                      {i(2), t("ab"), r(100.5), date(2007, 1, 15), dec("9.75")},
                      {i(3), t("Ab"), r(90), null, dec("10.50")},
                      {i(4), null, null, date(2005, 12, 31), null},
                      {i(5), t("钱七"), r(95), date(2006, 3, 1), dec("-3")},
                      {i(6), t("赵六"), r(9), date(1999, 12, 31), dec("100")}});
}

// Ids standing in the file as 1, 5, 2.
Table idsTable()
{
    // The ids are out of order on purpose: a view in file order gives 1, 5, 2 and cannot be
    // mistaken for one sorted by id.
    return makeTable({{"id", ColumnType::Int32}, {"名字", ColumnType::Text}},
                     {{i(1), t("一")}, {i(5), t("五")}, {i(2), t("二")}});
}


} // namespace

// Qt Test runs the private slots as cases, and a slot ending in _data supplies the rows for the
// case of the same name. Each case builds its own Recordset, so none depends on what another left
// behind.
class tst_Recordset : public QObject {
    Q_OBJECT

private slots:
    void emptyTableIsAtEndAndAtBeginning();
    void walkVisitsFileOrderAndStopsAtTheEnds();
    void fieldsByNameAndIndex();
    void setFieldConvertsToTheDeclaredType();
    void refusedValueLeavesTheRecordsetUnchanged();
    void assignmentRespectsTheDeclaredLength_data();
    void assignmentRespectsTheDeclaredLength();
    void firstAssignmentRecordsOriginalAndAssignedColumns();
    void addNewAppendsAnEmptyCurrentRow();
    void addNewStaysVisibleUnderFilterAndSort();
    void appendNewRowsAsAddNewAndAssignmentsWould();
    void deleteThenMoveNextGoesToTheFollowingRow();
    void deletedRowsKeepTheirOriginalValues();
    void deleteVisibleWhereTakesOnlyVisibleMatches();
    void unfilteredViewFollowsAddsAndDeletes();
    void updateBatchCommitsEverything();
    void filter_data();
    void filter();
    void filterRefusesAValueTheColumnCannotHold();
    void sortDescending_data();
    void sortDescending();
    void numbersSortBySignAndSize();
    void filterAndSortCombine();
    void sortingAgainStartsFromTheFilteredRows();
    void filterByTheCallersRule();
    void sortByTheCallersRanks_data();
    void sortByTheCallersRanks();
    void gridAccessByVisibleRow();
    void closeReleasesTheRows();
};

void tst_Recordset::emptyTableIsAtEndAndAtBeginning()
{
    Recordset rs(makeTable({{"id", ColumnType::Int32}}, {}));
    // The first entry does nothing, so that the loop also checks the state right after
    // construction. The others run one after another on the same recordset, and none may move it
    // off this state.
    const std::function<void()> moves[] = {[&] {}, [&] { rs.moveFirst(); }, [&] { rs.moveNext(); },
                                           [&] { rs.movePrevious(); }, [&] { rs.moveLast(); }};
    for (const auto& move : moves) {
        move();
        QVERIFY(rs.atEnd());
        QVERIFY(rs.atBeginning());
        QCOMPARE(rs.recordCount(), 0);
        QCOMPARE(rs.currentIndex(), -1);
        QCOMPARE(errorOf([&] { rs.field("id"); }), ErrorKind::NoCurrentRow);
    }
}

// Besides the rows there are two resting places, before the first row and after the last. Neither
// has a current row, and one step back inwards lands on the nearest row.
void tst_Recordset::walkVisitsFileOrderAndStopsAtTheEnds()
{
    Recordset rs(idsTable());
    QVERIFY(!rs.atEnd());
    QVERIFY(!rs.atBeginning());
    QCOMPARE(rs.currentIndex(), 0);
    QCOMPARE(rs.field("id").asInteger(), 1);
    QCOMPARE(rs.recordCount(), 3);
    QCOMPARE(visibleIds(rs), (QList<int>{1, 5, 2}));

    // visibleIds has walked the whole view and leaves the recordset behind the last row; the steps
    // below start from there.
    QVERIFY(rs.atEnd());
    rs.moveNext(); // stays at end
    QVERIFY(rs.atEnd());
    QCOMPARE(errorOf([&] { rs.field("id"); }), ErrorKind::NoCurrentRow);
    rs.movePrevious();
    QCOMPARE(rs.field("id").asInteger(), 2);

    rs.moveFirst();
    // One step back from the first row is a position of its own: at the beginning, not at the end,
    // and without a current row.
    rs.movePrevious();
    QVERIFY(rs.atBeginning());
    QVERIFY(!rs.atEnd());
    QCOMPARE(errorOf([&] { rs.field("id"); }), ErrorKind::NoCurrentRow);
    rs.moveNext();
    QCOMPARE(rs.field("id").asInteger(), 1);

    rs.moveLast();
    QCOMPARE(rs.field("id").asInteger(), 2);
    // Positions count from zero in the visible order, so 1 is the second row, id 5.
    rs.moveTo(1);
    QCOMPARE(rs.field("id").asInteger(), 5);
    // An index out of range is no error: both -1 and the row count, one past the last index, lead
    // to the end. In particular -1 does not mean before the first row.
    rs.moveTo(-1);
    QVERIFY(rs.atEnd());
    rs.moveTo(rs.recordCount());
    QVERIFY(rs.atEnd());
}

void tst_Recordset::fieldsByNameAndIndex()
{
    Recordset rs(examTable());
    QCOMPARE(rs.fieldCount(), 4);
    QCOMPARE(rs.column(1).name, std::string("科目"));
    QCOMPARE(rs.columns().back().name, std::string("分数"));
    QCOMPARE(rs.fieldIndex("学生"), 2);
    QCOMPARE(rs.field("学生"), t("张三"));
    QCOMPARE(rs.field(2), rs.field("学生"));
    QCOMPARE(errorOf([&] { rs.field("Student"); }), ErrorKind::UnknownColumn);
    // A trailing space makes it another name; column names are matched exactly, without trimming.
    QCOMPARE(errorOf([&] { rs.field("分数 "); }), ErrorKind::UnknownColumn);
    // Four columns have indexes 0 to 3, so 4 is the first one out of range.
    QCOMPARE(errorOf([&] { rs.field(4); }), ErrorKind::UnknownColumn);
    QCOMPARE(errorOf([&] { rs.setField("Student", t("x")); }), ErrorKind::UnknownColumn);
}

// The column's type decides what is stored, not the type of the value given: text becomes a number
// in 分数 and id, a number becomes text in 学生. Null passes without conversion.
void tst_Recordset::setFieldConvertsToTheDeclaredType()
{
    Recordset rs(examTable());
    rs.setField("分数", t("77.5"));
    QCOMPARE(rs.field("分数"), r(77.5));
    rs.setField("id", t("12"));
    QCOMPARE(rs.field("id"), i(12));
    rs.setField("学生", i(42));
    QCOMPARE(rs.field("学生"), t("42"));
    rs.setField("学生", null);
    QVERIFY(rs.field("学生").isNull());
}

void tst_Recordset::refusedValueLeavesTheRecordsetUnchanged()
{
    Recordset rs(examTable());
    rs.moveTo(2);
    QCOMPARE(errorOf([&] { rs.setField("分数", t("abc")); }), ErrorKind::BadValue);
    // A valid number, but above 2147483647, the largest an Int32 column holds; it must be refused
    // rather than cut down.
    QCOMPARE(errorOf([&] { rs.setField("id", t("3000000000")); }), ErrorKind::BadValue);
    QCOMPARE(rs.field("分数"), r(95));
    QCOMPARE(rs.field("id"), i(3));
    // The row must not even be marked as changed, so a value has to be checked before the status
    // is set or the original values are saved.
    const store::Row& row = rs.table().rows[2];
    QCOMPARE(row.status, RowStatus::Unmodified);
    QVERIFY(!row.change);
    QVERIFY(!rs.table().hasPendingChanges());
}

void tst_Recordset::assignmentRespectsTheDeclaredLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << QStringLiteral("1234") << true;
    QTest::newRow("one beyond") << QStringLiteral("12345") << false;
    QTest::newRow("Chinese counts characters, not bytes") << QStringLiteral("张三李四") << true;
    // The length is counted in UTF-16 units. U+20000 needs two of them, so the text has 3 + 2 = 5
    // units against a limit of 4, though it shows four characters.
    QTest::newRow("beyond the basic plane counts twice") << QStringLiteral("张三李\U00020000") << false;
}

void tst_Recordset::assignmentRespectsTheDeclaredLength()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    Table table = makeTable({{"id", ColumnType::Int32}, {"电话", ColumnType::Text}}, {{i(1), t("长长长长长长")}});
    // The limit is taken from the schema's dt:maxLength, so it must be in place before the
    // recordset takes the table over.
    table.schema.columns[1].datatypeAttributes = {{"dt:type", "string"}, {"dt:maxLength", "4"}};
    Recordset rs(std::move(table));
    // A longer value read from a file stays readable; only what is assigned is checked.
    QCOMPARE(rs.field("电话"), t("长长长长长长"));
    const std::string utf8 = text.toStdString();
    if (accepted) {
        rs.setField("电话", Value::text(utf8));
        QCOMPARE(rs.field("电话"), Value::text(utf8));
    } else {
        QCOMPARE(errorOf([&] { rs.setField("电话", Value::text(utf8)); }), ErrorKind::BadValue);
        QCOMPARE(rs.field("电话"), t("长长长长长长"));
        // A refused text leaves no trace, so a later save has nothing to write for this row.
        QVERIFY(!rs.table().hasPendingChanges());
    }
}

void tst_Recordset::firstAssignmentRecordsOriginalAndAssignedColumns()
{
    Recordset rs(examTable());
    rs.moveTo(1);
    rs.setField("分数", r(86));
    rs.setField("学生", t("张三")); // the same value still counts as assigned
    rs.setField("分数", r(87));

    const store::Row& row = rs.table().rows[1];
    QCOMPARE(row.status, RowStatus::Modified);
    QVERIFY(row.change);
    // The original is the whole row as it stood before the first assignment. The second assignment
    // to 分数 does not touch it: it still says 85, not 86.
    QCOMPARE(row.change->original, (std::vector<Value>{i(2), t("语文"), t("张三"), r(85)}));
    // One flag per column, in schema order: 学生 and 分数 were assigned, id and 科目 were not.
    QCOMPARE(row.change->assigned, (std::vector<bool>{false, false, true, true}));
    QCOMPARE(row.values[3], r(87));
    QCOMPARE(rs.table().rows[0].status, RowStatus::Unmodified);
    QVERIFY(rs.table().hasPendingChanges());
}

void tst_Recordset::addNewAppendsAnEmptyCurrentRow()
{
    Recordset rs(idsTable());
    rs.moveFirst();
    // Called from the first row to show that the new row goes to the end wherever the recordset
    // stands.
    rs.addNew();
    QCOMPARE(rs.recordCount(), 4);
    QCOMPARE(rs.currentIndex(), 3);
    QVERIFY(!rs.atEnd());
    for (int c = 0; c < rs.fieldCount(); ++c)
        QVERIFY(rs.field(c).isNull());

    rs.setField("id", i(3));
    rs.setField("名字", t("三"));
    // update() commits nothing: the row is still New afterwards. Only updateBatch clears the
    // pending state.
    rs.update();
    const store::Row& row = rs.table().rows.back();
    QCOMPARE(row.status, RowStatus::New); // assignments keep a new row new
    QVERIFY(!row.change);
    QCOMPARE(row.values, (std::vector<Value>{i(3), t("三")}));
    QCOMPARE(visibleIds(rs), (QList<int>{1, 5, 2, 3}));

    // A null assigned to a new row is remembered, so that a rewrite lists it as an explicit null.
    rs.moveLast();
    rs.setField("名字", null);
    // Read through the reference taken before this assignment, so the change must appear in the
    // same row object.
    QVERIFY(row.change);
    // A new row has no earlier values to keep.
    QVERIFY(row.change->original.empty());
    // The id was assigned as well, yet its flag is false: on a new row the flags mark explicit
    // nulls, not every assignment.
    QCOMPARE(row.change->assigned, (std::vector<bool>{false, true}));
    QCOMPARE(row.status, RowStatus::New);
}

// Adds the same rows once in bulk and once field by field, then compares the two recordsets. The
// field-by-field loop spells out what appendNewRows has to do, so a change to either way of adding
// must keep both equal.
void tst_Recordset::appendNewRowsAsAddNewAndAssignmentsWould()
{
    Table table = makeTable({{"id", ColumnType::Int32}, {"电话", ColumnType::Text}, {"分数", ColumnType::Double}},
                            {{i(1), t("1"), r(60)}});
    table.schema.columns[1].datatypeAttributes = {{"dt:type", "string"}, {"dt:maxLength", "4"}};
    // The id column is numbered from 7 whatever the rows hold, so these become 7, 8 and 9 and the
    // 99 is dropped. The empty list is a row with nothing but its id.
    const std::vector<std::vector<Value>> rows{{null, t("1234"), t("85")}, {i(99), t("张三李四"), null}, {}};
    Recordset appended(table);
    QCOMPARE(appended.table().rows.size(), std::size_t(1)); // the row form, kept up to date from now on
    appended.appendNewRows(rows, 0, 7);

    Recordset assigned(table);
    std::int64_t id = 7;
    for (const std::vector<Value>& row : rows) {
        assigned.addNew();
        for (std::size_t column = 1; column < row.size(); ++column) {
            // Assigning a null would leave a change record on the new row, which the bulk way does
            // not make; the comparison of the records below would then fail.
            if (!row[column].isNull())
                assigned.setField(int(column), row[column]);
        }
        assigned.setField(0, i(id++));
    }
    const Table& got = appended.table();
    const Table& expected = assigned.table();
    QCOMPARE(got.rows.size(), std::size_t(4));
    for (std::size_t row = 0; row < got.rows.size(); ++row) {
        QCOMPARE(got.rows[row].values, expected.rows[row].values);
        // The storage and the row form hold the same rows side by side, so each is compared by
        // itself; checking one would not show that the other fell behind.
        QCOMPARE(appended.storage().rowValues(row), expected.rows[row].values);
        QCOMPARE(appended.storage().status(row), expected.rows[row].status);
        QCOMPARE(got.rows[row].status, expected.rows[row].status);
        QCOMPARE(bool(got.rows[row].change), bool(expected.rows[row].change));
    }
    QCOMPARE(got.rows[1].values[2], r(85)); // converted as setField converts
    QCOMPARE(appended.currentIndex(), 3);

    // A value the column cannot hold: its row is not added, not even in part.
    QCOMPARE(errorOf([&] { appended.appendNewRows({{null, t("12")}, {null, t("12345")}}, 0, 10); }),
             ErrorKind::BadValue);
    // Four rows and the one good row of the refused call make five. The rows before the bad one
    // stay; the call is not undone as a whole.
    QCOMPARE(appended.recordCount(), 5);
    QCOMPARE(appended.valueAt(4, 1), t("12"));
    QCOMPARE(appended.storage().rowCount(), std::size_t(5));
}

// A row just added would vanish from under the user if filter and sort applied to it at once, so
// it stands last in the view until the view is built again.
void tst_Recordset::addNewStaysVisibleUnderFilterAndSort()
{
    Recordset rs(examTable());
    rs.setFilter("科目", t("英语"));
    rs.sortDescending("分数");
    QCOMPARE(visibleIds(rs), (QList<int>{8, 6, 9}));

    rs.moveFirst();
    rs.addNew();
    QCOMPARE(rs.recordCount(), 4);
    QCOMPARE(rs.currentIndex(), 3);
    QVERIFY(rs.field("科目").isNull()); // does not pass the filter, yet stays visible and current
    rs.setField("id", i(10));
    QCOMPARE(rs.table().rows.size(), std::size_t(10));
    QCOMPARE(rs.table().rows.back().values[0], i(10)); // last in file order
    QCOMPARE(visibleIds(rs), (QList<int>{8, 6, 9, 10}));
}

void tst_Recordset::deleteThenMoveNextGoesToTheFollowingRow()
{
    Recordset rs(idsTable());
    rs.moveTo(1); // id 5
    rs.deleteCurrent();
    QVERIFY(!rs.atEnd());
    // The recordset now stands in the gap the row left: no index and no current row, but not the
    // end either. moveNext steps from the gap to the row that followed.
    QCOMPARE(rs.currentIndex(), -1);
    QCOMPARE(errorOf([&] { rs.field("id"); }), ErrorKind::NoCurrentRow);
    QCOMPARE(errorOf([&] { rs.deleteCurrent(); }), ErrorKind::NoCurrentRow);
    rs.moveNext();
    QCOMPARE(rs.field("id").asInteger(), 2);
    QCOMPARE(rs.recordCount(), 2);

    rs.deleteCurrent(); // the last row
    rs.moveNext();
    QVERIFY(rs.atEnd());
    QCOMPARE(visibleIds(rs), (QList<int>{1}));

    // Deleting every row in a walk, as a delete-all loop does.
    Recordset all(examTable());
    // The loop skips no row because deleteCurrent does not step forward itself; the moveNext of
    // the loop does.
    for (all.moveFirst(); !all.atEnd(); all.moveNext())
        all.deleteCurrent();
    QCOMPARE(all.recordCount(), 0);
    QCOMPARE(all.table().deletedRows.size(), std::size_t(9));
    QVERIFY(all.atBeginning());
}

void tst_Recordset::deletedRowsKeepTheirOriginalValues()
{
    Recordset rs(idsTable());
    rs.moveTo(0);
    rs.setField("名字", t("改"));
    rs.deleteCurrent(); // modified: goes with its values from before the change
    rs.moveNext();
    rs.deleteCurrent(); // unmodified
    rs.addNew();
    rs.setField("id", i(9));
    rs.deleteCurrent(); // new: simply disappears

    const Table& table = rs.table();
    QCOMPARE(table.rows.size(), std::size_t(1));
    QCOMPARE(table.rows[0].values[0], i(2));
    // Listed in the order of deletion. The first entry has 一, not the assigned 改, and the row that
    // was added and deleted again is missing, as there is nothing of it to remove from the file.
    QCOMPARE(table.deletedRows, (std::vector<std::vector<Value>>{{i(1), t("一")}, {i(5), t("五")}}));
}

void tst_Recordset::deleteVisibleWhereTakesOnlyVisibleMatches()
{
    Recordset rs(examTable());
    rs.setFilter("科目", t("数学"));
    const std::size_t removed = rs.deleteVisibleWhere(
        rs.fieldIndex("学生"), [](const Value& v) { return v == t("张三") || v == t("李四"); });
    QCOMPARE(removed, std::size_t(2)); // ids 1 and 3; id 2 (张三, 语文) and 6 (李四, 英语) are filtered out
    // Several rows may be gone, so no position is kept: the recordset is left at the end and a
    // caller has to move before reading.
    QVERIFY(rs.atEnd());
    QCOMPARE(rs.recordCount(), 3);
    rs.clearFilter();
    QCOMPARE(visibleIds(rs), (QList<int>{2, 4, 5, 6, 7, 8, 9}));
    QCOMPARE(rs.table().deletedRows.size(), std::size_t(2));
}

// Without filter or sort the view is every row in file order: it must stay so through deletes,
// an add and a delete by rule, and serve a sort and its clearing afterwards.
void tst_Recordset::unfilteredViewFollowsAddsAndDeletes()
{
    Recordset rs(examTable());
    rs.moveTo(3); // id 4
    rs.deleteCurrent();
    rs.moveNext();
    QCOMPARE(rs.field("id"), i(5));
    rs.addNew();
    rs.setField("id", i(10));
    rs.setField("分数", r(99));
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2, 3, 5, 6, 7, 8, 9, 10}));
    // The added row has no 科目, so the rule does not match it; only ids 6, 8 and 9 go.
    QCOMPARE(rs.deleteVisibleWhere(rs.fieldIndex("科目"), [](const Value& v) { return v == t("英语"); }),
             std::size_t(3));
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2, 3, 5, 7, 10}));
    QCOMPARE(rs.valueAt(5, 0), i(10));
    rs.sortDescending("分数");
    // The scores behind this are 100.5, 99, 95, 90, 85 and none.
    QCOMPARE(visibleIds(rs), (QList<int>{7, 10, 3, 1, 2, 5}));
    rs.clearSort();
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2, 3, 5, 7, 10}));
    rs.moveLast();
    rs.deleteCurrent();
    QCOMPARE(rs.recordCount(), 5);
    // With the last row deleted the end is reached at once, without a moveNext; after a deletion
    // further up atEnd is still false.
    QVERIFY(rs.atEnd());
}

void tst_Recordset::updateBatchCommitsEverything()
{
    Recordset rs(examTable());
    rs.moveTo(0);
    rs.setField("分数", r(91));
    rs.moveTo(4);
    rs.deleteCurrent();
    rs.addNew();
    rs.setField("id", i(10));
    QVERIFY(rs.table().hasPendingChanges());

    // One change of each kind is pending here: a modified row, a deleted one and a new one.
    // Committing keeps the values and drops every mark, the list of deleted rows included.
    rs.updateBatch();
    const Table& table = rs.table();
    QVERIFY(!table.hasPendingChanges());
    QVERIFY(table.deletedRows.empty());
    for (const store::Row& row : table.rows) {
        QCOMPARE(row.status, RowStatus::Unmodified);
        QVERIFY(!row.change);
    }
    QCOMPARE(table.rows[0].values[3], r(91));
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
}

void tst_Recordset::filter_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("text") << "科目" << t("数学") << QList<int>{1, 3, 4, 5, 7};
    QTest::newRow("text, no match") << "学生" << t("孙八") << QList<int>{};
    QTest::newRow("text, exact case and spaces") << "学生" << t(" 张三") << QList<int>{};
    // The filter value is converted to the column's type first, so the integer 90 and the text
    // "90" both find the scores of 90.0.
    QTest::newRow("number") << "分数" << i(90) << QList<int>{1, 4};
    QTest::newRow("number given as text") << "分数" << t("90") << QList<int>{1, 4};
    QTest::newRow("whole number column") << "id" << t("7") << QList<int>{7};
    // Id 5 has no score, and still a null filter does not find it: a missing value equals nothing.
    QTest::newRow("null matches nothing") << "分数" << null << QList<int>{};
    QTest::newRow("single quote matches only itself") << "学生" << t("O'Brien") << QList<int>{8};
    // The value is compared as a whole and never read as a condition, so quotes and operators in
    // it have no meaning.
    QTest::newRow("quote cannot widen the match") << "学生" << t("O' OR 学生 <> '") << QList<int>{};
}

void tst_Recordset::filter()
{
    QFETCH(QString, column);
    QFETCH(Value, value);
    QFETCH(QList<int>, ids);

    Recordset rs(examTable());
    // Starts on the last row, so that the check of the index shows that setting a filter moves to
    // the first visible row.
    rs.moveLast();
    rs.setFilter(column.toStdString(), value);
    QVERIFY(rs.hasFilter());
    QCOMPARE(rs.recordCount(), ids.size());
    QCOMPARE(rs.currentIndex(), ids.isEmpty() ? -1 : 0); // on the first visible row
    QCOMPARE(visibleIds(rs), ids);

    rs.clearFilter();
    QVERIFY(!rs.hasFilter());
    QCOMPARE(rs.recordCount(), 9);
}

// A filter that is refused, for its value or its column, must leave the view as it was, with all
// nine rows and no filter set.
void tst_Recordset::filterRefusesAValueTheColumnCannotHold()
{
    Recordset rs(examTable());
    QCOMPARE(errorOf([&] { rs.setFilter("分数", t("九十")); }), ErrorKind::BadValue);
    QCOMPARE(errorOf([&] { rs.setFilter("Score", t("90")); }), ErrorKind::UnknownColumn);
    QVERIFY(!rs.hasFilter());
    QCOMPARE(rs.recordCount(), 9);
}

void tst_Recordset::sortDescending_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QList<int>>("ids");

    // Ties keep file order; rows without a value go last.
    QTest::newRow("numbers numerically") << "分数" << QList<int>{2, 5, 1, 3, 6, 4};
    // 钱 (U+94B1) stands above 赵 (U+8D75) and 张 (U+5F20), and "ab" above "Ab" because small letters
    // have the higher codes. No language's collation is involved.
    QTest::newRow("text by code points") << "名字" << QList<int>{5, 6, 1, 2, 3, 4};
    QTest::newRow("dates chronologically") << "出生" << QList<int>{2, 1, 5, 4, 6, 3};
    // From 100 down over 10.5, 10.50 and 9.75 to -3. The two spellings of 10.5 are equal, so id 1
    // stays before id 3.
    QTest::newRow("exact decimals by value") << "金额" << QList<int>{6, 1, 3, 2, 5, 4};
    QTest::newRow("whole numbers") << "id" << QList<int>{6, 5, 4, 3, 2, 1};
}

void tst_Recordset::sortDescending()
{
    QFETCH(QString, column);
    QFETCH(QList<int>, ids);

    Recordset rs(kindsTable());
    rs.moveLast();
    rs.sortDescending(column.toStdString());
    QCOMPARE(rs.currentIndex(), 0);
    QCOMPARE(visibleIds(rs), ids);
    rs.clearSort();
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2, 3, 4, 5, 6}));
}

void tst_Recordset::numbersSortBySignAndSize()
{
    // Negative numbers, both zeros (equal: file order), the extremes, and no value.
    Recordset rs(makeTable({{"id", ColumnType::Int32}, {"分数", ColumnType::Double}, {"差", ColumnType::Int64}},
                           {{i(1), r(-1.5), i(-5)},
                            {i(2), r(0.0), i(0)},
                            {i(3), r(-0.0), i(std::numeric_limits<std::int64_t>::min())},
                            {i(4), r(2), i(std::numeric_limits<std::int64_t>::max())},
                            {i(5), r(-100), null},
                            {i(6), null, i(3)},
                            {i(7), r(1e300), i(-4)},
                            {i(8), r(-1e-300), i(0)}}));
    rs.sortDescending("分数");
    // The tiny negative of id 8 comes after both zeros, and -1.5 before -100. The missing score
    // comes after even the lowest number.
    QCOMPARE(visibleIds(rs), (QList<int>{7, 4, 2, 3, 8, 1, 5, 6}));
    rs.sortDescending("差");
    // The smallest Int64, id 3, still stands before the missing value of id 5, so no number may
    // double as the mark for null. Turning the order round by negating would overflow on it.
    QCOMPARE(visibleIds(rs), (QList<int>{4, 6, 2, 8, 7, 1, 3, 5}));
}

// Filter and sort are kept apart: setting or clearing one leaves the other in force, in whichever
// order they were set.
void tst_Recordset::filterAndSortCombine()
{
    Recordset rs(examTable());
    rs.sortDescending("分数");
    rs.setFilter("科目", t("数学"));
    QCOMPARE(rs.recordCount(), 5);
    QCOMPARE(visibleIds(rs), (QList<int>{7, 3, 1, 4, 5}));

    rs.clearFilter(); // the sort stays
    QCOMPARE(visibleIds(rs), (QList<int>{7, 3, 1, 4, 8, 2, 6, 9, 5}));
    rs.setFilter("科目", t("英语"));
    rs.clearSort(); // the filter stays
    QCOMPARE(visibleIds(rs), (QList<int>{6, 8, 9}));
}

void tst_Recordset::sortingAgainStartsFromTheFilteredRows()
{
    Recordset rs(examTable());
    rs.setFilter("科目", t("数学"));
    rs.sortDescending("分数");
    QCOMPARE(visibleIds(rs), (QList<int>{7, 3, 1, 4, 5}));

    // Another sort column: its ties stand in file order, not in the order of the last sort.
    rs.sortDescending("科目");
    // Every visible row has the same 科目, so the whole view is one tie. Had the sort started from
    // the last view, the result would be 7, 3, 1, 4, 5 again.
    QCOMPARE(visibleIds(rs), (QList<int>{1, 3, 4, 5, 7}));

    // A row changed since the filter was set: the next sort filters again.
    rs.moveFirst();
    // The current row is id 1, the first in the view; with 语文 it no longer passes the filter for
    // 数学.
    rs.setField("科目", t("语文"));
    rs.sortDescending("分数");
    QCOMPARE(rs.currentIndex(), 0);
    QCOMPARE(visibleIds(rs), (QList<int>{7, 3, 4, 5}));
}

void tst_Recordset::filterByTheCallersRule()
{
    Recordset rs(examTable());
    rs.moveLast();
    std::vector<std::size_t> asked;
    // The rule is given the row's index in the table, not its place in the view or its id; indexes
    // 0, 3 and 6 pass, which are ids 1, 4 and 7.
    rs.setFilter([&asked](std::size_t row) {
        asked.push_back(row);
        return row % 3 == 0;
    });
    QCOMPARE(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})); // by index in file order
    QVERIFY(rs.hasFilter());
    QCOMPARE(rs.currentIndex(), 0);
    QCOMPARE(visibleIds(rs), (QList<int>{1, 4, 7}));

    rs.setFilter("科目", t("英语")); // a column filter replaces the rule
    QCOMPARE(visibleIds(rs), (QList<int>{6, 8, 9}));
    rs.setFilter([](std::size_t row) { return row < 2; }); // and the rule replaces it
    QCOMPARE(visibleIds(rs), (QList<int>{1, 2}));
    rs.clearFilter();
    QVERIFY(!rs.hasFilter());
    QCOMPARE(rs.recordCount(), 9);
}

void tst_Recordset::sortByTheCallersRanks_data()
{
    QTest::addColumn<std::vector<std::uint32_t>>("ranks");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("ids");

    // One rank per row in file order, so id 3 has rank 0 and comes first when ascending. Ids 2 and
    // 4 share rank 2 and keep their order in both directions, so descending is not simply the
    // ascending list reversed.
    const std::vector<std::uint32_t> ranks = {4, 2, 0, 2, 8, 1, 3, 7, 6};
    QTest::newRow("ascending, ties in file order") << ranks << false << QList<int>{3, 6, 2, 4, 7, 1, 9, 8, 5};
    QTest::newRow("descending, ties in file order") << ranks << true << QList<int>{5, 8, 9, 1, 7, 2, 4, 6, 3};
    QTest::newRow("rows the ranks do not reach come last")
        << std::vector<std::uint32_t>{5, 0, 9} << false << QList<int>{2, 1, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("last also when descending")
        << std::vector<std::uint32_t>{5, 0, 9} << true << QList<int>{3, 1, 2, 4, 5, 6, 7, 8, 9};
}

void tst_Recordset::sortByTheCallersRanks()
{
    QFETCH(std::vector<std::uint32_t>, ranks);
    QFETCH(bool, descending);
    QFETCH(QList<int>, ids);
    Recordset rs(examTable());
    rs.sortByRank(ranks, descending);
    QCOMPARE(visibleIds(rs), ids);

    // The order stays under a filter and a column sort replaces it.
    rs.setFilter("科目", t("英语"));
    // The expected order under the filter is the full order with the other ids left out, for
    // example 6, 9, 8 from the ascending ranks.
    QList<int> english;
    for (const int id : ids)
        if (id == 6 || id == 8 || id == 9)
            english << id;
    QCOMPARE(visibleIds(rs), english);
    rs.sortDescending("分数");
    QCOMPARE(visibleIds(rs), (QList<int>{8, 6, 9}));
    rs.sortByRank(ranks, descending);
    // clearSort drops a sort by ranks just as one by column, and the filtered rows return to file
    // order.
    rs.clearSort();
    QCOMPARE(visibleIds(rs), (QList<int>{6, 8, 9}));
}

void tst_Recordset::gridAccessByVisibleRow()
{
    Recordset rs(examTable());
    rs.setFilter("科目", t("英语"));
    QCOMPARE(rs.valueAt(1, 2), t("O'Brien"));
    // Row 1 of the view is id 8, which is row 7 of the table: the index goes through the view,
    // while the change is recorded in the table's row.
    rs.setValueAt(1, 3, t("89"));
    QCOMPARE(rs.valueAt(1, 3), r(89));
    QCOMPARE(rs.table().rows[7].status, RowStatus::Modified);
    QCOMPARE(rs.table().rows[7].change->original[3], r(88));
    // Three rows are visible, so index 3 is out of range although the table has nine.
    QCOMPARE(errorOf([&] { rs.valueAt(3, 0); }), ErrorKind::NoCurrentRow);
    QCOMPARE(errorOf([&] { rs.setValueAt(0, 3, t("x")); }), ErrorKind::BadValue);
    QCOMPARE(rs.valueAt(0, 3), r(70));
}

void tst_Recordset::closeReleasesTheRows()
{
    Recordset rs(examTable());
    QVERIFY(rs.isOpen());
    rs.close();
    QVERIFY(!rs.isOpen());
    QCOMPARE(rs.fieldCount(), 0);
    QCOMPARE(rs.recordCount(), 0);
    QVERIFY(rs.table().rows.empty());
    QVERIFY(rs.atEnd());
    // The columns are gone too, so the name fails before the missing row is noticed; on an open
    // but empty recordset the same call gives NoCurrentRow.
    QCOMPARE(errorOf([&] { rs.field("id"); }), ErrorKind::UnknownColumn);
    QCOMPARE(errorOf([&] { rs.addNew(); }), ErrorKind::NoCurrentRow);
}

// Runs the cases under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Recordset)
#include "tst_recordset.moc"
