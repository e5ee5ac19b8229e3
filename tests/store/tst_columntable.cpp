// Pending changes over the column storage of a recordset: a table read from a file (whole
// numbers, a column of few texts kept by code, a column of many texts in an arena, doubles and
// dates) takes edits, new rows, deletes and commits, and afterwards holds exactly what the
// rules of pending changes give when they are applied to the rows one by one: current values,
// row states, original values, the fields assigned, the pending deletes, and the bytes a save
// writes. Checked with the row form asked for before the changes (it follows them) and only
// after them (it is made then).

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/ColumnTable.h"
#include "store/Recordset.h"

#include <memory>
#include <string>
#include <vector>

using store::ColumnValues;
using store::DateTime;
using store::Recordset;
using store::Row;
using store::RowChange;
using store::RowStatus;
using store::Table;
using store::Value;

namespace {

const char* const Subjects[] = {"语文", "数学", "英语", "O'Neil 写作", "体育"};

// A score table as a file: 3,000 rows, so that the name column outgrows a dictionary (every
// name differs) while the subject column keeps one (five subjects).
std::string scoreFile()
{
    std::string bytes = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                        "\txmlns:z='#RowsetSchema'>\r\n"
                        "<s:Schema id='RowsetSchema'>\r\n"
                        "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";
    const std::pair<const char*, const char*> columns[] = {
        {"id", "dt:type='int' dt:maxLength='4'"},
        {"科目", "dt:type='string' dt:maxLength='50'"},
        {"学生", "dt:type='string' dt:maxLength='50'"},
        {"分数", "dt:type='float' dt:maxLength='8'"},
        {"时间", "dt:type='dateTime' rs:dbtype='timestamp'"}};
    int number = 1;
    for (const auto& [name, type] : columns)
        bytes += std::string("\t\t<s:AttributeType name='") + name + "' rs:number='" +
                 std::to_string(number++) + "' rs:nullable='true' rs:write='true'>\r\n\t\t\t<s:datatype " +
                 type + "/>\r\n\t\t</s:AttributeType>\r\n";
    bytes += "\t\t<s:extends type='rs:rowbase'/>\r\n\t</s:ElementType>\r\n</s:Schema>\r\n<rs:data>\r\n";
    for (int id = 1; id <= 3000; ++id) {
        std::string subject = Subjects[id % 5];
        if (subject.find('\'') != std::string::npos)
            subject.replace(subject.find('\''), 1, "&#x27;");
        bytes += "\t<z:row id='" + std::to_string(id) + "' 科目='" + subject + "' 学生='学生" +
                 std::to_string(id) + "'";
        if (id % 7 != 0)
            bytes += " 分数='" + std::to_string(id % 101) + (id % 2 ? ".5'" : "'");
        bytes += " 时间='2026-03-0" + std::to_string(1 + id % 9) + "T08:0" + std::to_string(id % 10) + ":00" +
                 (id % 11 == 0 ? ".250000000'" : "'") + "/>\r\n";
    }
    return bytes + "</rs:data>\r\n</xml>";
}

// The texts of a column by row, as a test case gives them.
enum class Texts { RepeatThenDiffer, DifferThenRepeat, RepeatThroughout };

std::string textOfRow(Texts texts, int row)
{
    const bool early = row < 300;
    const bool repeating = texts == Texts::RepeatThroughout || (texts == Texts::RepeatThenDiffer) == early;
    return repeating ? std::string(Subjects[row % 5]) : "学生" + std::to_string(row);
}

// A table file of 2,400 rows: an id and a text column of the texts given.
std::string textColumnFile(Texts texts)
{
    std::string bytes = testsupport::idAndTextTableHead("名称", 50);
    for (int row = 0; row < 2400; ++row) {
        std::string text = textOfRow(texts, row);
        if (text.find('\'') != std::string::npos)
            text.replace(text.find('\''), 1, "&#x27;");
        bytes += "\t<z:row id='" + std::to_string(row) + "' 名称='" + text + "'/>\r\n";
    }
    return bytes + "</rs:data>\r\n</xml>";
}

// One change, as a window makes it.
struct Step {
    enum Kind { Set, Add, Delete, Commit } kind;
    int row = 0; // in file order; Add makes the last row
    int column = 0;
    Value value;
};
using Steps = std::vector<Step>;

Step set(int row, int column, Value value)
{
    return Step{Step::Set, row, column, std::move(value)};
}
Step add()
{
    return Step{Step::Add, 0, 0, Value()};
}
Step remove(int row)
{
    return Step{Step::Delete, row, 0, Value()};
}
Step commit()
{
    return Step{Step::Commit, 0, 0, Value()};
}

// The rules of pending changes, one row at a time: what the recordset must end up holding.
void applyToRows(Table& table, const Step& step)
{
    const std::size_t columns = table.schema.columns.size();
    switch (step.kind) {
    case Step::Set: {
        Row& row = table.rows[std::size_t(step.row)];
        const Value converted =
            table.schema.columns[std::size_t(step.column)].convertForAssignment(step.value);
        if (row.status == RowStatus::Unmodified) {
            row.change = std::make_unique<RowChange>();
            row.change->original = row.values;
            row.change->assigned.assign(columns, false);
            row.status = RowStatus::Modified;
        }
        if (row.status == RowStatus::New && !row.change && converted.isNull()) {
            row.change = std::make_unique<RowChange>();
            row.change->assigned.assign(columns, false);
        }
        if (row.change)
            row.change->assigned[std::size_t(step.column)] = true;
        row.values[std::size_t(step.column)] = converted;
        break;
    }
    case Step::Add:
        table.rows.emplace_back(std::vector<Value>(columns), RowStatus::New);
        break;
    case Step::Delete: {
        Row& row = table.rows[std::size_t(step.row)];
        if (row.status != RowStatus::New)
            table.deletedRows.push_back(row.change ? row.change->original : row.values);
        table.rows.erase(table.rows.begin() + step.row);
        break;
    }
    case Step::Commit:
        for (Row& row : table.rows) {
            row.status = RowStatus::Unmodified;
            row.change.reset();
        }
        table.deletedRows.clear();
        break;
    }
}

void applyToRecordset(Recordset& rs, const Step& step)
{
    switch (step.kind) {
    case Step::Set:
        rs.setValueAt(step.row, step.column, step.value);
        break;
    case Step::Add:
        rs.addNew();
        break;
    case Step::Delete:
        rs.moveTo(step.row);
        rs.deleteCurrent();
        break;
    case Step::Commit:
        rs.updateBatch();
        break;
    }
}

DateTime at(int day, int second, std::uint32_t nanosecond, std::uint8_t digits)
{
    return DateTime{2026, 4, day, 9, 30, second, nanosecond, digits};
}

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(ColumnValues::Storage)

class tst_columntable : public QObject {
    Q_OBJECT

private slots:
    void readIntoTypedColumns();
    void textStorageDecidedFromTheFirstRows_data();
    void textStorageDecidedFromTheFirstRows();
    void changesOverColumns_data();
    void changesOverColumns();
};

// The file's columns take the storage their values need: codes for the five subjects, an arena
// for the names, typed arrays for the numbers and dates; values and nulls read as they stand.
void tst_columntable::readIntoTypedColumns()
{
    const store::ColumnTable table = store::readColumns(scoreFile(), "scores.xml");
    QCOMPARE(table.rowCount(), std::size_t(3000));
    QCOMPARE(table.column(0).storage(), ColumnValues::Storage::Integer32);
    QCOMPARE(table.column(1).storage(), ColumnValues::Storage::Codes);
    QCOMPARE(table.column(1).dictionary().size(), std::size_t(5));
    QCOMPARE(table.column(2).storage(), ColumnValues::Storage::Text);
    QCOMPARE(table.column(3).storage(), ColumnValues::Storage::Real);
    QCOMPARE(table.column(4).storage(), ColumnValues::Storage::Date);
    QCOMPARE(table.value(2, 1), Value::text("O'Neil 写作"));
    QCOMPARE(table.value(2, 2), Value::text("学生3"));
    QCOMPARE(table.value(2, 3), Value::real(3.5));
    QVERIFY(table.column(3).isNull(6)); // id 7 has no score
    QCOMPARE(table.value(10, 4), Value::dateTime(DateTime{2026, 3, 3, 8, 1, 0, 250000000, 9}));
    QCOMPARE(table.value(11, 4), Value::dateTime(DateTime{2026, 3, 4, 8, 2, 0, 0, 0}));
    QCOMPARE(testsupport::tableDifference(table.toRows(), store::readTable(scoreFile(), "scores.xml")),
             std::string());
}

void tst_columntable::textStorageDecidedFromTheFirstRows_data()
{
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<ColumnValues::Storage>("storage");
    QTest::newRow("texts that repeat, then differ from the middle on")
        << Texts::RepeatThenDiffer << ColumnValues::Storage::Text;
    QTest::newRow("texts that differ, then repeat") << Texts::DifferThenRepeat << ColumnValues::Storage::Text;
    QTest::newRow("texts that repeat throughout") << Texts::RepeatThroughout << ColumnValues::Storage::Codes;
}

// A column of texts that differ in its first rows goes to an arena there and then, one whose
// texts stop repeating on the way goes there when it shows, and one that repeats keeps its
// codes; whichever way, every value reads back as it stands in the file.
void tst_columntable::textStorageDecidedFromTheFirstRows()
{
    QFETCH(Texts, texts);
    QFETCH(ColumnValues::Storage, storage);
    const store::ColumnTable table = store::readColumns(textColumnFile(texts), "texts.xml");
    QCOMPARE(table.rowCount(), std::size_t(2400));
    QCOMPARE(table.column(1).storage(), storage);
    for (int row = 0; row < 2400; ++row)
        QCOMPARE(table.value(std::size_t(row), 1), Value::text(textOfRow(texts, row)));
    if (storage == ColumnValues::Storage::Codes) { // a look-up finds the codes the read gave
        for (int row = 0; row < 5; ++row)
            QCOMPARE(table.column(1).dictionary().find(textOfRow(texts, row)),
                     int(table.column(1).code(row)));
    }
}

void tst_columntable::changesOverColumns_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::newRow("a subject kept by code, to another subject") << Steps{set(4, 1, Value::text("数学"))};
    QTest::newRow("a subject to a text the codes do not have, and a long one")
        << Steps{set(4, 1, Value::text("物理")), set(5, 1, Value::text(std::string(40, 'x')))};
    QTest::newRow("a name, twice: the original is the value as read")
        << Steps{set(9, 2, Value::text("王五")), set(9, 2, Value::text("赵六"))};
    QTest::newRow("numbers and dates, to values and to null")
        << Steps{set(0, 0, Value::text("77")),
                 set(1, 3, Value::real(99.25)),
                 set(2, 3, Value()),
                 set(6, 3, Value::text("60")),
                 set(3, 4, Value::dateTime(at(5, 7, 123000000, 9))),
                 set(10, 4, Value())};
    QTest::newRow("a new row, some fields and an explicit null")
        << Steps{add(), set(3000, 0, Value::integer(3001)), set(3000, 1, Value::text("体育")),
                 set(3000, 2, Value::text("新同学")), set(3000, 3, Value())};
    QTest::newRow("deletes: a changed row keeps its original, a new row disappears")
        << Steps{set(20, 2, Value::text("改过")),
                 remove(20),
                 add(),
                 set(2999, 0, Value::integer(9)),
                 remove(2999),
                 remove(0),
                 remove(2997)};
    QTest::newRow("a commit, then changes after it") << Steps{
        set(1, 2, Value::text("甲")),      add(),    remove(5), commit(), set(1, 2, Value::text("乙")),
        set(2999, 1, Value::text("美术")), remove(7)};
}

void tst_columntable::changesOverColumns()
{
    QFETCH(Steps, steps);
    const std::string bytes = scoreFile();
    Table expected = store::readTable(bytes, "scores.xml");
    for (const Step& step : steps)
        applyToRows(expected, step);

    Recordset followed(store::readColumns(bytes, "scores.xml"));
    const Table& rowsFollowed = followed.table(); // asked for first: it follows every change
    Recordset madeAfter(store::readColumns(bytes, "scores.xml"));
    for (const Step& step : steps) {
        applyToRecordset(followed, step);
        applyToRecordset(madeAfter, step);
    }
    QCOMPARE(testsupport::tableDifference(rowsFollowed, expected), std::string());
    QCOMPARE(testsupport::tableDifference(madeAfter.table(), expected), std::string());
    QCOMPARE(madeAfter.storage().hasPendingChanges(), expected.hasPendingChanges());

    // What a save writes: the bytes that the rows as expected give.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = testsupport::toStd(dir.filePath(QStringLiteral("tblExam.xml")));
    store::writeTableFile(madeAfter.storage(), path);
    const std::string written =
        testsupport::readAll(dir.filePath(QStringLiteral("tblExam.xml"))).toStdString();
    QCOMPARE(written, store::writeTable(expected, "tblExam.xml"));
}

QTEST_GUILESS_MAIN(tst_columntable)
#include "tst_columntable.moc"
