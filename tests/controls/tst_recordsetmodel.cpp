// The grid's model over a real table file: the model checker through a filter, a sort, added
// rows and other columns; the text forms of values; what a masked column hands out; typed
// values stored, refused and left unchanged.

#include "GridTestTable.h"
#include "controls/RecordsetModel.h"
#include "store/Table.h"
#include "support/MessageRecorder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using app::GridColumn;
using app::RecordsetModel;
using namespace gridtest;
using Outcome = RecordsetModel::EditOutcome;

// QTest keeps the cells of a data table by meta-type, so addColumn and QFETCH can carry these two
// types only once they are known to it.
Q_DECLARE_METATYPE(store::Value)
Q_DECLARE_METATYPE(store::ColumnType)

namespace {

// Serves both as the mask given to columns and as the text expected back from them. It must not
// contain "secret", or the scan in maskNeverHandsOutTheValue would find the mask itself.
const QString Mask = QStringLiteral("******");

store::Value text(const char* utf8)
{
    return store::Value::text(utf8);
}

// Heading, table column, mask and the conversion applied to typed text, in that order. The "hash:"
// prefix makes the conversion visible in the stored text: 新密码 is stored as hash:新密码.
GridColumn hashedPassword()
{
    return GridColumn{QStringLiteral("密码"), QStringLiteral("密码"), Mask,
                      [](const QString& typed) { return store::Value::text("hash:" + typed.toStdString()); }};
}

} // namespace

// Every test that edits opens its own table, so no edit reaches another test or data row. The
// folder is declared before the recordset and the recordset before the model: locals go in reverse
// order, so the model, which is handed a bare pointer, goes before the recordset, and the
// recordset before its folder.
class TestRecordsetModel : public QObject {
    Q_OBJECT

private slots:
    void passesModelChecks();
    // QTest pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that one adds.
    void textForms_data();
    void textForms();
    void cellsOfTheTable();
    void maskNeverHandsOutTheValue();
    void typedValues_data();
    void typedValues();
    void maskedColumnStoresTransformedText();
    void setDataShowsTheRefusal();
    void rowsGoneWithoutReloadShowNothing();
};

void TestRecordsetModel::passesModelChecks()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    // Attached while the model is still empty, so it follows every later change of recordset, rows
    // and columns. In QtTest mode a broken model rule fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    model.setRecordset(recordset.get());
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), int(FieldCount));
    QCOMPARE(model.headerData(Birth, Qt::Horizontal).toString(), QStringLiteral("出生"));

    // Filter and sort are set on the recordset; the test reloads the model after each before it
    // reads rows again.
    recordset->setFilter("在校", store::Value::boolean(true));
    model.reload();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.cellText(0, Name), QStringLiteral("张三"));

    // The filter stays in force under the sort, so only its three rows appear: 100, 90, 60.
    recordset->sortDescending("分数");
    model.reload();
    QStringList scores;
    for (int row = 0; row < model.rowCount(); ++row)
        scores << model.cellText(row, Score);
    QCOMPARE(scores, (QStringList{"100", "90", "60"}));

    // New rows stand at the end, outside filter and sort: 3 filtered rows plus 2 new ones make 5,
    // although 在校 is not set here for either, and the score 75 is not moved between 90 and 60. The
    // second row gets no values, so its name reads as empty text.
    recordset->addNew();
    recordset->setField("名字", text("孙八"));
    recordset->setField("分数", store::Value::real(75));
    recordset->addNew();
    model.reload();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.cellText(3, Name), QStringLiteral("孙八"));
    QCOMPARE(model.cellText(4, Name), QString());

    // From here a column number is a place in this layout and no longer a field number of the
    // table: column 0 now reads 名字 under the heading 姓名.
    model.setColumns({GridColumn{QStringLiteral("姓名"), QStringLiteral("名字"), {}, {}},
                      GridColumn{QStringLiteral("没有的列"), QStringLiteral("不存在"), {}, {}},
                      hashedPassword()});
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    // A laid-out column the table lacks shows nothing and cannot be edited.
    QCOMPARE(model.cellText(0, 1), QString());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // The switch for the whole model overrides a column that was editable a moment ago.
    model.setEditable(false);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    // Without a recordset the column count is 0 as well, even though a layout of three columns has
    // been set.
    model.setRecordset(nullptr);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
}

// The text depends on the column's type as well as on the value: the same kind of date value loses
// its time in one row, and its day in the Time column.
void TestRecordsetModel::textForms_data()
{
    QTest::addColumn<store::ColumnType>("type");
    QTest::addColumn<store::Value>("value");
    QTest::addColumn<QString>("shown");

    using store::ColumnType;
    using store::Value;
    // The omitted arguments give midnight without a fraction, so a row names only the parts it is
    // about.
    auto date = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::uint32_t ns = 0,
                   std::uint8_t digits = 0) {
        return Value::dateTime({y, mo, d, h, mi, s, ns, digits});
    };

    QTest::newRow("date at midnight") << ColumnType::DateTime << date(2006, 3, 1) << "2006-03-01";
    QTest::newRow("date with a time")
        << ColumnType::DateTime << date(2007, 1, 15, 8, 30, 5) << "2007-01-15 08:30:05";
    // The time is left out at exact midnight only; a single second brings back the whole time
    // part.
    QTest::newRow("one second after midnight")
        << ColumnType::DateTime << date(2020, 1, 1, 0, 0, 1) << "2020-01-01 00:00:01";
    // With 9 digits the fraction is written in full, trailing zeros included.
    QTest::newRow("fraction of a second")
        << ColumnType::DateTime << date(2026, 1, 2, 3, 4, 5, 123000000, 9) << "2026-01-02 03:04:05.123000000";
    // Day zero is still shown as a day in a DateTime column, whereas the Time column below shows
    // only the time for the same day.
    QTest::newRow("day zero") << ColumnType::DateTime << date(1899, 12, 30) << "1899-12-30";
    QTest::newRow("date column") << ColumnType::Date << date(2020, 9, 1) << "2020-09-01";
    QTest::newRow("date column with a time")
        << ColumnType::Date << date(2020, 9, 1, 10) << "2020-09-01 10:00:00";
    QTest::newRow("time column") << ColumnType::Time << date(1899, 12, 30, 14, 30, 15) << "14:30:15";
    QTest::newRow("whole number") << ColumnType::Int32 << Value::integer(-5) << "-5";
    // This is 2^64 - 1, which fits neither a signed 64-bit integer nor, exactly, a double, so a
    // detour through either would change the digits.
    QTest::newRow("largest unsigned")
        << ColumnType::UInt64 << Value::unsignedInteger(18446744073709551615u) << "18446744073709551615";
    QTest::newRow("real number") << ColumnType::Double << Value::real(85.5) << "85.5";
    QTest::newRow("whole real number") << ColumnType::Double << Value::real(90) << "90";
    QTest::newRow("huge real number") << ColumnType::Double << Value::real(1e300) << "1e+300";
    // Widened to double, 4.325f is about 4.3249998. The text has to be made at single precision to
    // read 4.325 again.
    QTest::newRow("single precision") << ColumnType::Single << Value::real(double(4.325f)) << "4.325";
    QTest::newRow("currency") << ColumnType::Currency << Value::decimal("1234.5000") << "1234.5";
    // Dropping trailing zeros and the point from ".0000" would leave nothing, yet a zero must
    // differ from the empty text of a missing value.
    QTest::newRow("numeric zero") << ColumnType::Decimal << Value::decimal(".0000") << "0";
    QTest::newRow("boolean") << ColumnType::Boolean << Value::boolean(true) << "True";
    QTest::newRow("text") << ColumnType::Text << text("张三") << "张三";
    // A missing value gives empty text whatever the column's type, not 0 or day zero.
    QTest::newRow("no whole number") << ColumnType::Int32 << Value() << "";
    QTest::newRow("no date") << ColumnType::DateTime << Value() << "";
    QTest::newRow("no text") << ColumnType::Text << Value() << "";
}

void TestRecordsetModel::textForms()
{
    QFETCH(store::ColumnType, type);
    QFETCH(store::Value, value);
    QFETCH(QString, shown);
    // A column built by hand is enough here: gridText takes the column and the value, so no table
    // has to be opened.
    store::Column column;
    column.name = "c";
    column.type = type;
    QCOMPARE(app::gridText(column, value), shown);
}

void TestRecordsetModel::cellsOfTheTable()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    model.setRecordset(recordset.get());

    // No layout is set, so model columns follow the table's fields and the field constants serve
    // directly as column numbers.
    QCOMPARE(model.data(model.index(0, Birth)).toString(), QStringLiteral("2006-03-01"));
    QCOMPARE(model.data(model.index(1, Birth)).toString(), QStringLiteral("2007-01-15 08:30:05"));
    QCOMPARE(model.data(model.index(1, Score)).toString(), QStringLiteral("85.5"));
    QCOMPARE(model.data(model.index(4, Fee)).toString(), QStringLiteral("-7.89"));
    QCOMPARE(model.data(model.index(1, InSchool)).toString(), QStringLiteral("False"));
    // The row without values shows empty cells.
    for (int column = Age; column < FieldCount; ++column)
        QCOMPARE(model.data(model.index(2, column)).toString(), QString());
    // An edit starts from the text shown; numbers stand to the right.
    QCOMPARE(model.data(model.index(1, Birth), Qt::EditRole).toString(),
             QStringLiteral("2007-01-15 08:30:05"));
    QCOMPARE(model.data(model.index(0, Age), Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    // An invalid variant leaves the alignment of text to the view.
    QVERIFY(!model.data(model.index(0, Name), Qt::TextAlignmentRole).isValid());
}

void TestRecordsetModel::maskNeverHandsOutTheValue()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    model.setRecordset(recordset.get());
    model.setColumns(
        {GridColumn{QStringLiteral("用户名"), QStringLiteral("名字"), {}, {}}, hashedPassword()});

    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex cell = model.index(row, 1);
        QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), Mask);
        // The editor starts empty, not with the mask, so the asterisks cannot be stored as if they
        // had been typed.
        QCOMPARE(model.data(cell, Qt::EditRole).toString(), QString());
        QCOMPARE(model.cellText(row, 1), Mask);
        // Goes through Qt's own roles and the first 64 from UserRole on, so a role added there
        // later that hands out the stored text is caught.
        for (int role = 0; role < Qt::UserRole + 64; ++role) {
            const QString handedOut = model.data(cell, role).toString();
            QVERIFY2(!handedOut.contains(QStringLiteral("secret")),
                     qPrintable(QStringLiteral("role %1").arg(role)));
        }
        // itemData is a virtual function of its own and could answer differently from data, so it
        // is checked separately.
        const QMap<int, QVariant> everything = model.itemData(cell);
        for (const QVariant& value : everything)
            QVERIFY(!value.toString().contains(QStringLiteral("secret")));
    }
    // A search hit would reveal what a cell contains even without showing it. The -1 asks for all
    // hits, and wrapping covers every row.
    for (const int role : {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole)})
        QVERIFY(model
                    .match(model.index(0, 1), role, QStringLiteral("secret"), -1,
                           Qt::MatchContains | Qt::MatchWrap)
                    .isEmpty());

    // A value refused in a masked column is not repeated in the message.
    model.setColumns({GridColumn{QStringLiteral("口令"), QStringLiteral("年龄"), Mask, {}}});
    QString refusal;
    // The mask lies over the whole-number column 年龄 with no conversion set, so the typed text
    // reaches the number check and fails there. An unmasked column does quote it, as the "abc" row
    // of typedValues_data shows.
    QCOMPARE(model.storeTyped(model.index(0, 0), QStringLiteral("my-secret"), &refusal), Outcome::Refused);
    QVERIFY(!refusal.isEmpty());
    QVERIFY2(!refusal.contains(QStringLiteral("my-secret")), qPrintable(refusal));
    QCOMPARE(storedText(*recordset, 0, Age), QStringLiteral("18"));
}

// Each row starts from the table's untouched row 0, so a refused edit must leave that row's old
// value, such as 18 or 张三.
void TestRecordsetModel::typedValues_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("stored"); // afterwards, in row 0
    // A part of the refusal, looked for with contains. Empty text is contained in any string, so
    // for accepted values it is the isEmpty check in typedValues that proves there was no message.
    QTest::addColumn<QString>("message");

    QTest::newRow("whole number") << int(Age) << "20" << Outcome::Stored << "20"
                                  << "";
    QTest::newRow("whole number with spaces") << int(Age) << " 21 " << Outcome::Stored << "21"
                                              << "";
    QTest::newRow("text into a whole number") << int(Age) << "abc" << Outcome::Refused << "18"
                                              << "年龄 必须是整数,“abc”不能保存";
    // All digits, and it would fit in 64 bits but not in 32: the column's range is checked, not
    // just the form of the text.
    QTest::newRow("too large a whole number") << int(Age) << "99999999999" << Outcome::Refused << "18"
                                              << "年龄 必须是整数";
    // Emptying a cell is an edit that is stored, not a malformed number.
    QTest::newRow("emptied whole number") << int(Age) << "" << Outcome::Stored << ""
                                          << "";
    QTest::newRow("the same text") << int(Age) << "18" << Outcome::Unchanged << "18"
                                   << "";
    // Five characters take 15 bytes in UTF-8, so the limit of 5 counts characters and not bytes.
    QTest::newRow("text at its declared length")
        << int(Name) << "一二三四五" << Outcome::Stored << "一二三四五"
        << "";
    QTest::newRow("text over its declared length")
        << int(Name) << "一二三四五六" << Outcome::Refused << "张三"
        << "名字 最多只能输入 5 个字符";
    QTest::newRow("emptied text") << int(Name) << "" << Outcome::Stored << ""
                                  << "";
    QTest::newRow("real number") << int(Score) << "91.5" << Outcome::Stored << "91.5"
                                 << "";
    QTest::newRow("letters into a real number") << int(Score) << "九十" << Outcome::Refused << "90"
                                                << "分数 必须是数字";
    // Further decimals are rounded rather than refused or cut off: 12.34567 becomes 12.3457, not
    // 12.3456.
    QTest::newRow("currency to four decimals") << int(Fee) << "12.34567" << Outcome::Stored << "12.3457"
                                               << "";
    // The stored form used here always writes the time, unlike the grid's text, so a day typed
    // alone appears with midnight.
    QTest::newRow("date") << int(Birth) << "2001-02-03" << Outcome::Stored << "2001-02-03 00:00:00"
                          << "";
    QTest::newRow("date and time") << int(Birth) << "2001-02-03 04:05:06" << Outcome::Stored
                                   << "2001-02-03 04:05:06"
                                   << "";
    // The day is refused and not carried over into March.
    QTest::newRow("no such day") << int(Birth) << "2001-02-30" << Outcome::Refused << "2006-03-01 00:00:00"
                                 << "出生 必须是日期";
    QTest::newRow("boolean") << int(InSchool) << "False" << Outcome::Stored << "False"
                             << "";
}

void TestRecordsetModel::typedValues()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(Outcome, outcome);
    QFETCH(QString, stored);
    QFETCH(QString, message);

    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    model.setRecordset(recordset.get());
    // Both spies have to be connected before the edit, since they record only what is emitted
    // afterwards.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy valueStored(&model, &RecordsetModel::valueStored);

    QString refusal;
    QCOMPARE(model.storeTyped(model.index(0, field), typed, &refusal), outcome);
    QCOMPARE(storedText(*recordset, 0, field), stored);
    QVERIFY2(refusal.contains(message), qPrintable(refusal));
    // A refusal text goes with Refused and with no other outcome.
    QCOMPARE(refusal.isEmpty(), outcome != Outcome::Refused);
    // A stored value stays pending in the table. Refused and unchanged input must neither mark the
    // table as changed nor emit a signal.
    QCOMPARE(recordset->table().hasPendingChanges(), outcome == Outcome::Stored);
    QCOMPARE(changed.count(), outcome == Outcome::Stored ? 1 : 0);
    QCOMPARE(valueStored.count(), outcome == Outcome::Stored ? 1 : 0);
    if (outcome == Outcome::Stored) {
        // The signal carries the row first, then the column; with no layout set, the column equals
        // the field number.
        QCOMPARE(valueStored.at(0).at(0).toInt(), 0);
        QCOMPARE(valueStored.at(0).at(1).toInt(), field);
    }
}

void TestRecordsetModel::maskedColumnStoresTransformedText()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    model.setRecordset(recordset.get());
    model.setColumns({hashedPassword()});

    // Leaving the box empty keeps the password; a typed one is stored as storeAs makes it.
    QString refusal;
    // In an unmasked column empty text would be stored, as the emptied rows of typedValues_data
    // show. Here the editor starts empty, so leaving it so must not erase the password.
    QCOMPARE(model.storeTyped(model.index(1, 0), QString(), &refusal), Outcome::Unchanged);
    QCOMPARE(storedText(*recordset, 1, Password), QStringLiteral("secret-two"));
    QCOMPARE(model.storeTyped(model.index(1, 0), QStringLiteral("新密码"), &refusal), Outcome::Stored);
    // Read from the recordset directly, since the model would answer with the mask.
    QCOMPARE(storedText(*recordset, 1, Password), QStringLiteral("hash:新密码"));
    QCOMPARE(model.data(model.index(1, 0)).toString(), Mask);
}

void TestRecordsetModel::setDataShowsTheRefusal()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    // Set up before the first edit, so that the message setData raises is recorded.
    testsupport::MessageRecorder messages;
    RecordsetModel model;
    model.setRecordset(recordset.get());

    // storeTyped hands the refusal to its caller; setData can only return false, so it shows the
    // text as a message itself.
    QVERIFY(!model.setData(model.index(0, Age), QStringLiteral("abc")));
    QCOMPARE(messages.count(), 1);
    QVERIFY(messages.prompt(0).contains(QStringLiteral("年龄 必须是整数")));
    QCOMPARE(messages.style(0), int(app::MsgInformation));
    QVERIFY(model.setData(model.index(0, Age), QStringLiteral("20")));
    // The cell holds the integer 20, not the text "20". The count below stays at 1 because a
    // successful edit says nothing.
    QCOMPARE(recordset->valueAt(0, Age), store::Value::integer(20));
    QCOMPARE(messages.count(), 1);
}

void TestRecordsetModel::rowsGoneWithoutReloadShowNothing()
{
    testsupport::ProgramFolder folder;
    auto recordset = openGridTable(folder);
    QVERIFY(recordset);
    RecordsetModel model;
    model.setRecordset(recordset.get());

    // The window deleted rows and has not asked for a reload yet: nothing throws.
    recordset->deleteVisibleWhere(Id, [](const store::Value& id) { return id.asInteger() >= 4; });
    // The row count is the one from the last load, so row 4 still has a valid index although the
    // recordset now has only three rows.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(4, Name)).toString(), QString());
    QString refusal;
    // An edit of a vanished row counts as Unchanged, not Refused: there is nothing to store and
    // nothing to tell the user.
    QCOMPARE(model.storeTyped(model.index(4, Name), QStringLiteral("x"), &refusal), Outcome::Unchanged);
    model.reload();
    QCOMPARE(model.rowCount(), 3);

    // The recordset object lives on after closing, so the model's pointer still holds; cells read
    // as empty and the next reload brings the count to 0.
    recordset->close();
    QCOMPARE(model.data(model.index(0, Name)).toString(), QString());
    model.reload();
    QCOMPARE(model.rowCount(), 0);
}

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below it.
QTEST_MAIN(TestRecordsetModel)
#include "tst_recordsetmodel.moc"
