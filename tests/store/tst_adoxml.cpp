// The table file format: every recorded file opens with the right columns, rows and values;
// reading, writing and reading again gives the same table and pending changes; a rewrite is
// byte-stable (and byte-identical to what the platform wrote); raw control characters in values
// are kept and written back, and refused anywhere else; names that cannot stand as attributes
// are written under aliases; broken files give a typed error that names the file, in one line;
// the atomic write keeps the old file when it fails, also when the write is streamed in chunks
// and fails after some of them.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/FileCalls.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TableBackups.h"
#include "store/TextWindow.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using store::ColumnType;
using store::DateTime;
using store::ErrorKind;
using store::RowStatus;
using store::StoreError;
using store::Table;
using store::Value;

// addColumn refuses at compile time a type that is not declared to the meta-type system, and the
// data tables below hold these three in their columns. The macro specialises a Qt template, so it
// has to stand at global scope, before the unnamed namespace and before the first data slot that
// uses the type.
Q_DECLARE_METATYPE(store::Value)
Q_DECLARE_METATYPE(store::ErrorKind)
Q_DECLARE_METATYPE(std::string)

namespace {

// Gives the recorded bytes unchanged for tests that compare or edit them. The conversion from
// QByteArray goes by length, so the zero bytes of the UTF-16 recording do not cut the result
// short.
std::string fixtureBytes(const char* name)
{
    return testsupport::readAll(testsupport::fixturePath(QString::fromUtf8(name))).toStdString();
}

// Goes through readTableFile, the reader that takes a path, while rewrite and
// otherEncodingsAndPrefixesReadTheSame hand the bytes to readTable. Tests that call this start
// with QUILLON_REQUIRE_FIXTURES.
Table readFixture(const char* name)
{
    return store::readTableFile(testsupport::toStd(testsupport::fixturePath(QString::fromUtf8(name))));
}

using testsupport::describe;
using testsupport::tableDifference;

// Finds the column by its real name, not by the alias used in the rows. The result refers into the
// table, so the table must be a named variable that outlives it; a table returned straight from a
// read would be gone by the next statement.
const Value& valueOf(const Table& table, std::size_t row, const char* column)
{
    // indexOf gives a negative number for an unknown name. Cast to size_t that would become a huge
    // index, and at() would only report a range error, so the name is reported here instead.
    int index = table.schema.indexOf(column);
    if (index < 0)
        throw std::runtime_error(std::string("no column ") + column);
    return table.rows.at(row).values.at(static_cast<std::size_t>(index));
}

// The last argument is the number of fraction digits the text had, kept apart from the
// nanoseconds: 03:04:05.123000000 is ns 123000000 with digits 9, and a time without a fraction has
// 0 for both.
Value dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::uint32_t ns = 0,
               std::uint8_t digits = 0)
{
    return Value::dateTime(DateTime{y, mo, d, h, mi, s, ns, digits});
}

// A one-column table file whose only row holds `raw` (written as is, so entities and
// whitespace reach the reader untouched).
std::string oneValueFile(const std::string& datatype, const std::string& raw)
{
    // The datatype argument is the attribute text of the s:datatype element, so a caller can give
    // a type, a database type with a scale, or no type at all. The column is named v, which
    // badValue looks for in the error. Since raw goes between single quotes unescaped, an
    // apostrophe in it has to be given as a reference or it would end the value.
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
           "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
           "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
           "\txmlns:z='#RowsetSchema'>\r\n"
           "<s:Schema id='RowsetSchema'>\r\n"
           "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
           "\t\t<s:AttributeType name='v' rs:number='1' rs:nullable='true' rs:write='true'>\r\n"
           "\t\t\t<s:datatype " +
           datatype +
           "/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:extends type='rs:rowbase'/>\r\n"
           "\t</s:ElementType>\r\n"
           "</s:Schema>\r\n"
           "<rs:data>\r\n"
           "\t<z:row v='" +
           raw +
           "'/>\r\n"
           "</rs:data>\r\n"
           "</xml>";
}

// The search goes on behind the inserted text, never inside it. Replacing z:row by zz:row depends
// on that: the new text holds z:row again one character in, and a search from the same place would
// find it for ever. The text to replace must not be empty, since an empty one is found at every
// position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// Hidden files are listed too, so a temporary file left under a dotted name would show up in the
// tests of the atomic write. Subfolders are left out, which is why the backup folder is listed by
// a call of its own; a folder that does not exist gives an empty list. Sorting by name makes two
// lists comparable.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Like fixtureBytes, but for the test's own data folder, so the tests that use it run without the
// recorded fixtures. Raw control characters, NUL among them, arrive unchanged.
std::string testDataBytes(const char* name)
{
    return testsupport::readAll(testsupport::testDataPath(QString::fromUtf8(name))).toStdString();
}

// While it lives, table files are read through a window of `bytes` bytes.
struct FileWindow {
    // The window size is a setting of the store and not of one read, so it is put back in the
    // destructor, also when a read throws. It goes back to 0 and not to the size before it: of two
    // nested objects, the end of the inner one would also end the outer one's window.
    explicit FileWindow(std::size_t bytes) { store::setFileWindowBytesForTesting(bytes); }
    ~FileWindow() { store::setFileWindowBytesForTesting(0); }
};

// The bytes read three ways: from memory, from a file through a 7-byte window, and through the
// XML tree (a comment after the root keeps the quick reader out); each gives the table or its
// error as "kind: problem".
struct ThreeReads {
    // An empty error means that the table beside it was filled. After a refusal the table is still
    // the default one, so callers look at the errors before they index into the tables.
    Table memory, file, tree;
    std::string memoryError, fileError, treeError;
};

// Turns a read into a string that can be compared. It takes problem() and not what(), because
// what() holds the file's name and the file read has a temporary path where the other two reads
// have t.xml. Another kind of exception is not caught here and fails the test that made the call.
std::string outcome(const std::function<Table()>& read, Table& table)
{
    try {
        // When read throws, the assignment does not take place and the table keeps its default
        // state.
        table = read();
        return {};
    } catch (const StoreError& e) {
        return std::to_string(static_cast<int>(e.kind())) + ": " + e.problem();
    }
}

// Does the same read by three routes so that a test can require one result from all of them. The
// results are only gathered here; which of them must agree is for the caller to say, and
// fuzzRegressions, for one, compares just the memory and file reads.
ThreeReads readThreeWays(const std::string& bytes)
{
    ThreeReads reads;
    reads.memoryError = outcome([&] { return store::readTable(bytes, "t.xml"); }, reads.memory);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xml"));
    // Without this check a failed write would show up as a refusal by the file reader, and the
    // test would blame the wrong code.
    if (!testsupport::writeAll(path, QByteArray::fromStdString(bytes)))
        throw std::runtime_error("cannot write the temporary file");
    // Seven bytes is shorter than many names and values in these files, so a value, a three-byte
    // character or a reference such as &#x26; can fall across the edge of a window. The object
    // lives to the end of the function; the read after the next works on bytes in memory.
    const FileWindow window(7);
    reads.fileError = outcome([&] { return store::readTableFile(path.toStdString()); }, reads.file);
    // The comment is added at the end so that the bytes before it keep their offsets. Messages
    // that name a byte offset therefore come out the same as those of the other two reads.
    reads.treeError =
        outcome([&] { return store::readTable(bytes + "<!-- through the tree -->", "t.xml"); }, reads.tree);
    return reads;
}

// Gives null a visible form of its own, so that a test expecting null cannot be met by an empty
// text. Other values must hold text.
std::string textOf(const Value& v)
{
    return v.isNull() ? std::string("<null>") : v.asText();
}

// Column declarations and references for the schema tests.
std::string declared(const std::string& name, const std::string& type = "string")
{
    // Used for both places a declaration can stand in: at the top of the schema, where it waits
    // for a reference, and inside the row type, where it is a column by itself. The name goes in
    // unescaped, so it must hold no quote or markup.
    return "<s:AttributeType name='" + name + "'><s:datatype dt:type='" + type + "'/></s:AttributeType>";
}

// Goes into the row type and makes a column of the declaration of that name at the top of the
// schema; see the two arguments of schemaFile.
std::string referenced(const std::string& name)
{
    return "<s:attribute type='" + name + "'/>";
}

// A table file with `top` at the top of the schema, `rowType` inside the row type and no rows.
std::string schemaFile(const std::string& top, const std::string& rowType)
{
    // With no rows in the file, a refusal can come only from the schema or the frame around it,
    // not from a value.
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
           "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
           "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
           "<s:Schema id='RowsetSchema'>" +
           top + "<s:ElementType name='row' content='eltOnly'>" + rowType +
           "</s:ElementType></s:Schema><rs:data></rs:data></xml>";
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data added, and a
// slot without one just once. The checking macros return from the slot when they fail, so a test
// that changes something outside itself (a permission, a limit, a hook) puts it back before it
// checks. Tests on recorded fixtures start with QUILLON_REQUIRE_FIXTURES; the others build their
// bytes here or read the test data folder.
class tst_adoxml : public QObject {
    Q_OBJECT

private slots:
    // The rows column counts current rows, changed and inserted ones among them; deleted rows are
    // held apart and counted by themselves. File 09, for example, gives 6 rows and 2 deleted.
    // Pending is false for 06, 18 and 25, which hold no changes, and true without any deletion
    // where rows were inserted, as in 01.
    void fixtureOpens_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("pending");
        QTest::newRow("01") << "01-types-basic-pending-insert.xml" << 5 << 2 << 0 << true;
        QTest::newRow("02") << "02-strings-ascii-escapes-empty.xml" << 3 << 3 << 0 << true;
        QTest::newRow("03") << "03-nulls-forcenull-vs-empty.xml" << 3 << 2 << 0 << true;
        QTest::newRow("04") << "04-korean-wide-strings.xml" << 3 << 3 << 0 << true;
        QTest::newRow("06") << "06-empty-rowset.xml" << 2 << 0 << 0 << false;
        QTest::newRow("07") << "07-long-text-memo.xml" << 2 << 1 << 0 << true;
        QTest::newRow("08") << "08-binary-binhex.xml" << 3 << 1 << 0 << true;
        QTest::newRow("09") << "09-multi-update-insert-delete.xml" << 7 << 6 << 2 << true;
        QTest::newRow("10") << "10-text-escapes-raw-tab-cr-lf.xml" << 4 << 3 << 1 << true;
        QTest::newRow("12") << "12-alias-names-space-digit-dash.xml" << 5 << 3 << 1 << true;
        QTest::newRow("14") << "14-alias-names-whitespace.xml" << 6 << 3 << 1 << true;
        QTest::newRow("15") << "15-timestamp-fractional-seconds.xml" << 2 << 3 << 1 << true;
        QTest::newRow("17") << "17-float-double-extremes.xml" << 3 << 5 << 1 << true;
        QTest::newRow("18") << "18-field-attribute-flags.xml" << 6 << 1 << 0 << false;
        QTest::newRow("19") << "19-utf16le-saved-to-stream.xml" << 3 << 2 << 1 << true;
        QTest::newRow("21") << "21-binhex-wrapped-inside-values.xml" << 4 << 3 << 1 << true;
        QTest::newRow("23") << "23-uuid-values.xml" << 2 << 3 << 1 << true;
        QTest::newRow("25") << "25-hierarchical-sqlserver-lf.xml" << 3 << 3 << 0 << false;
    }
    void fixtureOpens()
    {
        QUILLON_REQUIRE_FIXTURES();
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, deleted);
        QFETCH(bool, pending);
        const Table table = readFixture(file.toUtf8().constData());
        QCOMPARE(int(table.schema.columns.size()), columns);
        QCOMPARE(int(table.rows.size()), rows);
        QCOMPARE(int(table.deletedRows.size()), deleted);
        QCOMPARE(table.hasPendingChanges(), pending);
        // A row holds one value for each column, with null where the file names no attribute. Code
        // that indexes a row's values by a schema index relies on this.
        for (const auto& row : table.rows)
            QCOMPARE(row.values.size(), table.schema.columns.size());
    }

    // The row number counts from zero among the current rows, so deleted rows do not shift it. The
    // column is the real name even where the file uses an alias, as with "Field Space Text". A
    // default Value stands for null, which is kept distinct from an empty text and from zero by
    // rows of their own.
    void spotValue_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<Value>("expected");
        const Value null;
        QTest::newRow("currency") << "01-types-basic-pending-insert.xml" << 0 << "AMOUNT"
                                  << Value::decimal("1234.56");
        QTest::newRow("negative currency")
            << "01-types-basic-pending-insert.xml" << 1 << "AMOUNT" << Value::decimal("-7.89");
        QTest::newRow("17-digit double")
            << "01-types-basic-pending-insert.xml" << 0 << "RATIO" << Value::real(3.14159);
        QTest::newRow("boolean True")
            << "01-types-basic-pending-insert.xml" << 0 << "FLAG" << Value::boolean(true);
        QTest::newRow("variant date")
            << "01-types-basic-pending-insert.xml" << 1 << "WHEN_AT" << dateTime(1999, 12, 31, 23, 59, 58);
        QTest::newRow("escaped markup")
            << "02-strings-ascii-escapes-empty.xml" << 1 << "NOTE" << Value::text("Joe's Garage & <xml>");
        QTest::newRow("empty text is not null")
            << "02-strings-ascii-escapes-empty.xml" << 2 << "NOTE" << Value::text("");
        QTest::newRow("forced null") << "03-nulls-forcenull-vs-empty.xml" << 0 << "MAYBE_INT" << null;
        QTest::newRow("zero") << "03-nulls-forcenull-vs-empty.xml" << 1 << "MAYBE_INT" << Value::integer(0);
        QTest::newRow("hangul") << "04-korean-wide-strings.xml" << 2 << "WORD" << Value::text("홍길동");
        QTest::newRow("fixed binary")
            << "08-binary-binhex.xml" << 0 << "BYTES_FIXED" << Value::binary({0x00, 0x01, 0x02, 0xff});
        QTest::newRow("updated numeric")
            << "09-multi-update-insert-delete.xml" << 0 << "M03_NUM" << Value::decimal("1001.1234");
        QTest::newRow("update keeps unassigned")
            << "09-multi-update-insert-delete.xml" << 0 << "M02_INT" << Value::integer(100);
        QTest::newRow("updated text")
            << "09-multi-update-insert-delete.xml" << 1 << "M01_TEXT" << Value::text("r3_p2_한글_<&'>");
        QTest::newRow("inserted forced null")
            << "09-multi-update-insert-delete.xml" << 4 << "M01_TEXT" << null;
        QTest::newRow("timestamp") << "09-multi-update-insert-delete.xml" << 5 << "M04_TS"
                                   << dateTime(2008, 1, 13, 12, 24, 28);
        QTest::newRow("raw tab cr lf") << "10-text-escapes-raw-tab-cr-lf.xml" << 0 << "TXT_VAR"
                                       << Value::text("row=1|phase=1|\"dq\"|'sq'|<&>|tab\tcr\rlf\nend");
        QTest::newRow("alias with space") << "12-alias-names-space-digit-dash.xml" << 0 << "Field Space Text"
                                          << Value::text("alpha-updated");
        QTest::newRow("alias leading digit")
            << "12-alias-names-space-digit-dash.xml" << 1 << "1LeadingInteger" << Value::integer(30);
        QTest::newRow("alias hangul")
            << "12-alias-names-space-digit-dash.xml" << 2 << "한글 필드" << Value::text("한글_5_값");
        QTest::newRow("alias raw LF")
            << "14-alias-names-whitespace.xml" << 1 << "Lf\nField" << Value::text("lf|row=3|phase=0");
        QTest::newRow("alias raw CR")
            << "14-alias-names-whitespace.xml" << 0 << "Cr\rField" << Value::text("cr|row=1|phase=1");
        QTest::newRow("9-digit fraction") << "15-timestamp-fractional-seconds.xml" << 0 << "TS"
                                          << dateTime(2026, 1, 2, 3, 4, 5, 987000000, 9);
        QTest::newRow("inserted fraction") << "15-timestamp-fractional-seconds.xml" << 2 << "TS"
                                           << dateTime(2026, 4, 5, 6, 7, 8, 250000000, 9);
        QTest::newRow("double max") << "17-float-double-extremes.xml" << 0 << "DOUBLE_VALUE"
                                    << Value::real(std::numeric_limits<double>::max());
        QTest::newRow("double denormal") << "17-float-double-extremes.xml" << 1 << "DOUBLE_VALUE"
                                         << Value::real(std::numeric_limits<double>::denorm_min());
        // Values of a single column are held as doubles, so the expected number is the smallest
        // float widened to double. The smallest double would be a different number.
        QTest::newRow("single denormal") << "17-float-double-extremes.xml" << 1 << "SINGLE_VALUE"
                                         << Value::real(double(std::numeric_limits<float>::denorm_min()));
        QTest::newRow("row without values") << "17-float-double-extremes.xml" << 2 << "DOUBLE_VALUE" << null;
        QTest::newRow("utf16 text") << "19-utf16le-saved-to-stream.xml" << 0 << "TXT"
                                    << Value::text("€ updated");
        QTest::newRow("utf16 insert")
            << "19-utf16le-saved-to-stream.xml" << 1 << "LONG_TXT" << Value::text("한글 inserted");
        QTest::newRow("guid") << "23-uuid-values.xml" << 0 << "VALUE_FIELD"
                              << Value::guid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
        QTest::newRow("hierarchical top level")
            << "25-hierarchical-sqlserver-lf.xml" << 1 << "Freight" << Value::decimal("9.7");
    }
    void spotValue()
    {
        QUILLON_REQUIRE_FIXTURES();
        QFETCH(QString, file);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(Value, expected);
        const Table table = readFixture(file.toUtf8().constData());
        // This is a reference into the table above, which is why the table is a local variable and
        // not a temporary.
        const Value& actual = valueOf(table, std::size_t(row), column.toUtf8().constData());
        QVERIFY2(actual == expected, (describe(actual) + " != " + describe(expected)).c_str());
        // The digit count is compared by itself, so a read that gets the moment right but loses
        // how many digits the file had still fails, and the failure shows both counts.
        if (actual.kind() == Value::Kind::DateTime)
            QCOMPARE(actual.asDateTime().fractionDigits, expected.asDateTime().fractionDigits);
    }

    // A column keeps its real name and the attribute name its values have in the rows: column 3 is
    // "Tab<tab>Field" to the program and c3 in the file. A name of one space and one with spaces
    // at both ends must be found as they are, so the reader may not trim names.
    void aliasesKeepBothNames()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("14-alias-names-whitespace.xml");
        QCOMPARE(table.schema.columns[3].name, std::string("Tab\tField"));
        QCOMPARE(table.schema.columns[3].xmlName, std::string("c3"));
        QCOMPARE(table.schema.columns[1].name, std::string(" "));
        QCOMPARE(table.schema.indexOf("  Edge Name  "), 2);
    }

    // Hex text broken over several lines must give all its bytes. The old value in row 0 counts 0,
    // 1, 2 up to 255, so a lost or doubled byte at a line break shifts all that follow and shows
    // at once.
    void wrappedBinaryValues()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("21-binhex-wrapped-inside-values.xml");
        const auto& original = table.rows[0].change->original[1].asBinary();
        QCOMPARE(original.size(), std::size_t(256));
        for (std::size_t i = 0; i < 256; ++i)
            QCOMPARE(int(original[i]), int(i));
        const auto& inserted = valueOf(table, 2, "B_FIXED_256").asBinary();
        QCOMPARE(inserted.size(), std::size_t(256));
        // The inserted value counts from 0x40 and wraps within a byte: byte 0 is 64, byte 191 is
        // 255 and byte 192 is 0 again. The casts to int make a failure print numbers.
        for (std::size_t i = 0; i < 256; ++i)
            QCOMPARE(int(inserted[i]), int((0x40 + i) & 0xff));
    }

    // Checks what the reader keeps beside the current values, since a later write has to give the
    // changes back: the status of a row, its values before the change, which fields the change
    // named, and the deleted rows.
    void pendingChangesAreKept()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("09-multi-update-insert-delete.xml");
        // The order is that of the rows in the table: two changed, two untouched, two inserted.
        // The two deleted rows are not among them.
        const RowStatus expected[] = {RowStatus::Modified,   RowStatus::Modified, RowStatus::Unmodified,
                                      RowStatus::Unmodified, RowStatus::New,      RowStatus::New};
        for (std::size_t i = 0; i < 6; ++i)
            QCOMPARE(table.rows[i].status, expected[i]);
        const auto& change = *table.rows[0].change;
        // The old values are a complete row, not only the changed fields. Column 2 was not named
        // by the change, yet its 100 is here as well; column 3 holds 1000.1234, while the current
        // value, checked in spotValue, is 1001.1234.
        QCOMPARE(change.original[2], Value::integer(100));
        QCOMPARE(change.original[3], Value::decimal("1000.1234"));
        // The changed row named ID, M01_TEXT, M03_NUM and M05_BIN.
        QCOMPARE(change.assigned, (std::vector<bool>{true, true, false, true, false, true, false}));
        // Deleted rows keep their values in column order, nulls included, and are known here by
        // their first column: 2 and 5.
        QCOMPARE(table.deletedRows[0][0], Value::integer(2));
        QCOMPARE(table.deletedRows[1][0], Value::integer(5));
        QVERIFY(table.deletedRows[1][6].isNull());
        // The inserted row with rs:forcenull keeps which field was set to null.
        QVERIFY(table.rows[4].change);
        QVERIFY(table.rows[4].change->assigned[1]);
        // An ordinary inserted row has no change record at all, so code that looks at one must
        // test for it first, also on rows whose status is New.
        QVERIFY(!table.rows[5].change);
    }

    // Such a file gives its top level columns and rows, but writing it back would lose the levels
    // below. The writer therefore refuses on the flag in the schema and returns no bytes.
    void hierarchicalIsReadButNotWritten()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("25-hierarchical-sqlserver-lf.xml");
        QVERIFY(table.schema.hierarchical);
        QCOMPARE(table.schema.columns[2].name, std::string("Freight"));
        QCOMPARE(table.schema.columns[2].type, ColumnType::Currency);
        QCOMPARE(valueOf(table, 0, "OrderId"), Value::integer(100001));
        try {
            store::writeTable(table, "25.xml");
            // QFAIL records the failure and returns; it throws nothing, so the handler below does
            // not see it. The other tests of refusals are built the same way.
            QFAIL("a hierarchical table was written");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::Unsupported);
        }
    }

    // The hierarchical recording 25 is not in the list, because the writer refuses it.
    void rewrite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("sameBytes"); // the platform's own bytes come back exactly
        const char* files[] = {"01-types-basic-pending-insert.xml",
                               "02-strings-ascii-escapes-empty.xml",
                               "03-nulls-forcenull-vs-empty.xml",
                               "04-korean-wide-strings.xml",
                               "06-empty-rowset.xml",
                               "07-long-text-memo.xml",
                               "08-binary-binhex.xml",
                               "09-multi-update-insert-delete.xml",
                               "10-text-escapes-raw-tab-cr-lf.xml",
                               "12-alias-names-space-digit-dash.xml",
                               "14-alias-names-whitespace.xml",
                               "15-timestamp-fractional-seconds.xml",
                               "17-float-double-extremes.xml",
                               "18-field-attribute-flags.xml",
                               "19-utf16le-saved-to-stream.xml",
                               "21-binhex-wrapped-inside-values.xml",
                               "23-uuid-values.xml"};
        for (const char* f : files) {
            // 19 is UTF-16 from a stream; the file form is UTF-8.
            QTest::newRow(f) << f << (std::string_view(f).substr(0, 2) != "19");
        }
    }
    // Reads, writes, reads and writes again. The comparison of the two tables shows that nothing
    // was lost, the equality of the two written texts that a rewrite settles at once. File 19 is
    // held to these and to the form of the file; the others must also give back the recorded
    // bytes.
    void rewrite()
    {
        QUILLON_REQUIRE_FIXTURES();
        QFETCH(QString, file);
        QFETCH(bool, sameBytes);
        const std::string original = fixtureBytes(file.toUtf8().constData());
        const Table first = store::readTable(original, "first");
        const std::string written = store::writeTable(first, "first");
        const Table second = store::readTable(written, "second");
        const std::string diff = tableDifference(first, second);
        QVERIFY2(diff.empty(), diff.c_str());
        QCOMPARE(store::writeTable(second, "second"), written);
        if (sameBytes)
            QVERIFY(written == original);
        // A search backwards from position 0 can match only there, so this asks whether the text
        // starts with the header and does not scan the rest.
        QVERIFY(written.rfind("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n", 0) == 0);
        // Nothing may follow the end tag, not even a line break. The length is tested first
        // because the subtraction is unsigned and would wrap on a shorter text.
        QVERIFY(written.size() > 6 && written.compare(written.size() - 6, 6, "</xml>") == 0);
    }

    // One row for each type and each spelling a file may use for it; the integer rows mostly sit
    // at the edge of their range. The datatype text goes into the s:datatype element as it stands,
    // and valueForms also writes each value and reads it again.
    void valueForms_data()
    {
        QTest::addColumn<QString>("datatype");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<Value>("expected");
        QTest::newRow("i1") << "dt:type='i1'"
                            << "-128" << Value::integer(-128);
        QTest::newRow("ui1") << "dt:type='ui1'"
                             << "255" << Value::integer(255);
        QTest::newRow("i2") << "dt:type='i2'"
                            << "-32768" << Value::integer(-32768);
        QTest::newRow("ui2") << "dt:type='ui2'"
                             << "65535" << Value::integer(65535);
        QTest::newRow("int") << "dt:type='int'"
                             << "-2147483647" << Value::integer(-2147483647);
        QTest::newRow("i4") << "dt:type='i4'"
                            << "7" << Value::integer(7);
        QTest::newRow("ui4") << "dt:type='ui4'"
                             << "4294967295" << Value::integer(4294967295);
        // The limit is taken from the library because C++ has no literal for it: the minus sign is
        // applied to 9223372036854775808, which does not fit a signed 64-bit integer.
        QTest::newRow("i8") << "dt:type='i8'"
                            << "-9223372036854775808"
                            << Value::integer(std::numeric_limits<std::int64_t>::min());
        // The largest ui8 value lies above the signed 64-bit range, so it needs the unsigned form
        // of Value.
        QTest::newRow("ui8") << "dt:type='ui8'"
                             << "18446744073709551615" << Value::unsignedInteger(18446744073709551615ull);
        // The text has to be rounded to a float before it is widened. The float next to 4.325 is
        // about 4.32499981, and 4.3249998 rounds to that same float; read straight as a double it
        // would be another number and the comparison would fail.
        QTest::newRow("r4") << "dt:type='r4'"
                            << "4.3249998" << Value::real(double(4.325f));
        // The 17 digits in the file and the short 3.14159 are the same double, so this passes only
        // if the text is converted with correct rounding.
        QTest::newRow("float") << "dt:type='float'"
                               << "3.1415899999999999" << Value::real(3.14159);
        QTest::newRow("r8 exponent") << "dt:type='r8'"
                                     << "1.7976931348623157E+308" << Value::real(1.7976931348623157e308);
        QTest::newRow("leading point") << "dt:type='float'"
                                       << ".5" << Value::real(0.5);
        QTest::newRow("currency") << "dt:type='number' rs:dbtype='currency'"
                                  << "922337203685477.5807" << Value::decimal("922337203685477.5807");
        // A zero in a column of scale 4 has its four decimals and no digit before the point. The
        // writer is held to the same form in writerEscapesAndFormats.
        QTest::newRow("numeric padded") << "dt:type='number' rs:dbtype='numeric' rs:scale='4'"
                                        << ".0000" << Value::decimal(".0000");
        QTest::newRow("decimal tiny")
            << "dt:type='number' rs:dbtype='decimal'"
            << "-0.0000000000000000000000000001" << Value::decimal("-0.0000000000000000000000000001");
        QTest::newRow("varnumeric") << "dt:type='number' rs:dbtype='varnumeric'"
                                    << "12.5" << Value::decimal("12.5");
        QTest::newRow("bool True") << "dt:type='boolean'"
                                   << "True" << Value::boolean(true);
        QTest::newRow("bool False") << "dt:type='boolean'"
                                    << "False" << Value::boolean(false);
        QTest::newRow("bool true") << "dt:type='boolean'"
                                   << "true" << Value::boolean(true);
        QTest::newRow("bool false") << "dt:type='boolean'"
                                    << "false" << Value::boolean(false);
        QTest::newRow("bool 1") << "dt:type='boolean'"
                                << "1" << Value::boolean(true);
        QTest::newRow("bool 0") << "dt:type='boolean'"
                                << "0" << Value::boolean(false);
        // Minus one counts as true along with 1; the rows above cover the words in both letter
        // cases and the digits.
        QTest::newRow("bool -1") << "dt:type='boolean'"
                                 << "-1" << Value::boolean(true);
        QTest::newRow("dateTime") << "dt:type='dateTime'"
                                  << "0100-01-01T00:00:00" << dateTime(100, 1, 1);
        QTest::newRow("dateTime fraction")
            << "dt:type='dateTime' rs:dbtype='timestamp'"
            << "2026-01-02T03:04:05.123000000" << dateTime(2026, 1, 2, 3, 4, 5, 123000000, 9);
        // The closing Z is accepted and moves nothing: 04:05:06 stays 04:05:06.
        QTest::newRow("dateTime Z") << "dt:type='dateTime'"
                                    << "2001-02-03T04:05:06Z" << dateTime(2001, 2, 3, 4, 5, 6);
        QTest::newRow("date") << "dt:type='date'"
                              << "2026-06-12" << dateTime(2026, 6, 12);
        // A time without a date is placed on 30 December 1899, the zero day of OLE automation
        // dates.
        QTest::newRow("time") << "dt:type='time'"
                              << "14:30:15" << dateTime(1899, 12, 30, 14, 30, 15);
        // The file has the letters in lower case and the expected value in upper case; the two
        // must be equal.
        QTest::newRow("uuid") << "dt:type='uuid'"
                              << "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"
                              << Value::guid("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
        QTest::newRow("string") << "dt:type='string'"
                                << "张三" << Value::text("张三");
        QTest::newRow("str") << "dt:type='string' rs:dbtype='str'"
                             << "abc" << Value::text("abc");
        // A datatype element without a type makes the column text, so 12 stays the two characters
        // and does not become a number.
        QTest::newRow("no type is text") << "dt:maxLength='10'"
                                         << "12" << Value::text("12");
        // Covers the five named entities, then a decimal and two hexadecimal references: 65 is A,
        // 0x42 is B and 0x4E2D is 中.
        QTest::newRow("entities and references")
            << "dt:type='string'"
            << "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x4E2D;" << Value::text("&<>\"'AB中");
        // Blanks, tabs and line breaks between the digits are skipped, as in values wrapped over
        // several lines.
        QTest::newRow("bin.hex with whitespace") << "dt:type='bin.hex'"
                                                 << "00 01\r\n\t\tFF" << Value::binary({0x00, 0x01, 0xff});
    }
    void valueForms()
    {
        QFETCH(QString, datatype);
        QFETCH(QString, raw);
        QFETCH(Value, expected);
        const Table table =
            store::readTable(oneValueFile(datatype.toStdString(), raw.toStdString()), "forms.xml");
        const Value& actual = table.rows.at(0).values.at(0);
        QVERIFY2(actual == expected, (describe(actual) + " != " + describe(expected)).c_str());
        // What was read is written back in a form that reads the same.
        const Table again = store::readTable(store::writeTable(table, "forms.xml"), "again.xml");
        // The second read is compared with the expected value and not with the first read, so an
        // error made in the same way by both reads cannot hide.
        QVERIFY(again.rows.at(0).values.at(0) == expected);
    }

    // The overflow rows lie one step beyond what valueForms accepts or just past a limit: 128 for
    // i1, whose maximum is 127, and 2147483648 for int, whose maximum is 2147483647. In each case
    // the reader must refuse the file; it may not clip the value or replace it by null.
    void badValue_data()
    {
        QTest::addColumn<QString>("datatype");
        QTest::addColumn<QString>("raw");
        QTest::newRow("letters in int") << "dt:type='int'"
                                        << "abc";
        QTest::newRow("int overflow") << "dt:type='int'"
                                      << "2147483648";
        QTest::newRow("i1 overflow") << "dt:type='i1'"
                                     << "128";
        QTest::newRow("negative ui1") << "dt:type='ui1'"
                                      << "-1";
        // An empty attribute is not a null: for text it is the empty string, and for a number it
        // is an error. Null is expressed by leaving the attribute out or by naming the field in
        // rs:forcenull.
        QTest::newRow("empty int") << "dt:type='int'"
                                   << "";
        QTest::newRow("bool maybe") << "dt:type='boolean'"
                                    << "maybe";
        // The form is right but the day is not: 2023 is no leap year, so the calendar has to be
        // checked as well as the digits.
        QTest::newRow("impossible date") << "dt:type='dateTime'"
                                         << "2023-02-29T00:00:00";
        QTest::newRow("date words") << "dt:type='dateTime'"
                                    << "yesterday";
        QTest::newRow("unbraced guid") << "dt:type='uuid'"
                                       << "01234567-89AB-CDEF-0123-456789ABCDEF";
        // Three hex digits do not make whole bytes.
        QTest::newRow("odd hex") << "dt:type='bin.hex'"
                                 << "abc";
        QTest::newRow("exponent in currency") << "dt:type='number' rs:dbtype='currency'"
                                              << "1e5";
        QTest::newRow("letters in float") << "dt:type='float'"
                                          << "abc";
        QTest::newRow("infinite float") << "dt:type='float'"
                                        << "1e999";
        // 1e39 is a fine double but lies above the largest float, about 3.4e38, so the range has
        // to be checked against the column's type. The row above it is beyond the range of a
        // double as well.
        QTest::newRow("single overflow") << "dt:type='r4'"
                                         << "1e39";
    }
    void badValue()
    {
        QFETCH(QString, datatype);
        QFETCH(QString, raw);
        try {
            store::readTable(oneValueFile(datatype.toStdString(), raw.toStdString()), "bad-value.xml");
            QFAIL("the value was accepted");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::BadValue);
            QCOMPARE(e.file(), std::string("bad-value.xml"));
            QVERIFY2(std::string(e.what()).find("bad-value.xml") != std::string::npos, e.what());
            // The message must name the column as well as the file, so that a user can find the
            // value in a large table.
            QVERIFY2(e.problem().find("'v'") != std::string::npos, e.what());
        }
    }

    // The kinds tell the causes apart: Malformed is text that is not well-formed XML,
    // NotATableFile is good XML without the parts of a table, BadValue is a table with a value its
    // column cannot hold, and Unreadable is a file that cannot be opened. The last row needs a
    // name that does not exist in the folder.
    void brokenFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ErrorKind>("kind");
        QTest::newRow("empty") << "empty.xml" << ErrorKind::Malformed;
        QTest::newRow("whitespace only") << "whitespace-only.xml" << ErrorKind::Malformed;
        QTest::newRow("truncated inside a row") << "truncated.xml" << ErrorKind::Malformed;
        QTest::newRow("unclosed elements") << "unclosed.xml" << ErrorKind::Malformed;
        QTest::newRow("not xml") << "not-xml.xml" << ErrorKind::Malformed;
        QTest::newRow("two root elements") << "two-roots.xml" << ErrorKind::Malformed;
        QTest::newRow("invalid utf-8") << "invalid-utf8.xml" << ErrorKind::Malformed;
        QTest::newRow("reference to a surrogate") << "surrogate-reference.xml" << ErrorKind::Malformed;
        QTest::newRow("wrong root") << "wrong-root.xml" << ErrorKind::NotATableFile;
        QTest::newRow("no schema") << "no-schema.xml" << ErrorKind::NotATableFile;
        QTest::newRow("no data") << "no-data.xml" << ErrorKind::NotATableFile;
        QTest::newRow("abc in an int column") << "int-column-abc.xml" << ErrorKind::BadValue;
        QTest::newRow("missing file") << "no-such-file.xml" << ErrorKind::Unreadable;
    }
    void brokenFile()
    {
        QFETCH(QString, file);
        QFETCH(ErrorKind, kind);
        const std::string path =
            testsupport::toStd(testsupport::testDataPath(QStringLiteral("broken/") + file));
        try {
            store::readTableFile(path);
            QFAIL("the file was accepted");
        } catch (const StoreError& e) {
            QVERIFY2(e.kind() == kind, e.what());
            // The error must carry the path as it was given to the reader, while the message is
            // only required to contain the file's name.
            QCOMPARE(e.file(), path);
            QVERIFY2(std::string(e.what()).find(file.toStdString()) != std::string::npos, e.what());
            QVERIFY(!e.problem().empty());
        }
    }

    // Bytes that are easier to state here than to keep in a file. Where a row holds a zero byte
    // the length is given, because QByteArray would otherwise stop at it.
    void brokenBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ErrorKind>("kind");
        // After the two bytes of the byte order mark come three more, so the last UTF-16 unit is
        // cut in half.
        QTest::newRow("utf-16 odd length") << QByteArray("\xff\xfe<\0x", 5) << ErrorKind::Malformed;
        // The last two bytes are the unit 0xD800, the first half of a surrogate pair, and the text
        // ends before the second half.
        QTest::newRow("utf-16 lone surrogate")
            << QByteArray("\xff\xfe<\0\x00\xd8", 6) << ErrorKind::Malformed;
        QTest::newRow("nul byte") << QByteArray("<xml>\0</xml>", 12) << ErrorKind::Malformed;
        // 0xC0 0xAF is a two-byte spelling of the slash, 0x2F, which UTF-8 allows only as one
        // byte.
        QTest::newRow("overlong utf-8") << QByteArray("<xml a='\xc0\xaf'/>") << ErrorKind::Malformed;
        QTest::newRow("bom only") << QByteArray("\xef\xbb\xbf") << ErrorKind::Malformed;
        QTest::newRow("schema without columns")
            << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                          "xmlns:rs='urn:schemas-microsoft-com:rowset'><s:Schema><s:ElementType name='row'/>"
                          "</s:Schema><rs:data/></xml>")
            << ErrorKind::NotATableFile;
        // Two declarations of one prefix are two attributes of the same name on one element, which
        // XML forbids. The reader may not settle for either of them.
        QTest::newRow("row prefix declared twice on the root")
            << QByteArray(
                   "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                   "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#Rowset' xmlns:z='#RowsetSchema'>"
                   "<s:Schema><s:ElementType name='row'><s:AttributeType name='a'/></s:ElementType>"
                   "</s:Schema><rs:data><z:row a='1'/></rs:data></xml>")
            << ErrorKind::Malformed;
        // The prefixes look right but s is bound to another address, so no schema is found:
        // elements are known by their namespace and not by their prefix.
        QTest::newRow("schema in a foreign namespace")
            << QByteArray("<xml xmlns:s='urn:other' xmlns:rs='urn:schemas-microsoft-com:rowset'><s:Schema>"
                          "<s:ElementType name='row'><s:AttributeType name='a'/></s:ElementType></s:Schema>"
                          "<rs:data/></xml>")
            << ErrorKind::NotATableFile;
    }
    void brokenBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ErrorKind, kind);
        try {
            // The view is built with its size, so that zero bytes inside the data reach the
            // reader.
            store::readTable(std::string_view(bytes.constData(), std::size_t(bytes.size())), "bytes.xml");
            QFAIL("the bytes were accepted");
        } catch (const StoreError& e) {
            QVERIFY2(e.kind() == kind, e.what());
            QCOMPARE(e.file(), std::string("bytes.xml"));
        }
    }

    // An attribute in a row that the schema does not declare is passed over and adds no column:
    // the row still has its two values. The file lies in the folder of broken files, but it is one
    // that has to open.
    void undeclaredAttributeIsIgnored()
    {
        const Table table = store::readTableFile(
            testsupport::toStd(testsupport::testDataPath(QStringLiteral("broken/undeclared-attribute.xml"))));
        QCOMPARE(table.schema.columns.size(), std::size_t(2));
        QCOMPARE(table.rows.at(0).values, (std::vector<Value>{Value::integer(1), Value::text("one")}));
    }

    // Changes the outer form of one recorded file in several ways (prefixes, byte order mark, XML
    // declaration, UTF-16) and requires the same table each time.
    void otherEncodingsAndPrefixesReadTheSame()
    {
        QUILLON_REQUIRE_FIXTURES();
        const std::string original = fixtureBytes("09-multi-update-insert-delete.xml");
        const Table reference = store::readTable(original, "09");

        std::string renamed = original;
        replaceAll(renamed, "xmlns:s=", "xmlns:S1=");
        replaceAll(renamed, "<s:", "<S1:");
        replaceAll(renamed, "</s:", "</S1:");
        replaceAll(renamed, "xmlns:dt=", "xmlns:t=");
        replaceAll(renamed, "dt:", "t:");
        replaceAll(renamed, "rs:", "r0:");
        replaceAll(renamed, "xmlns:rs=", "xmlns:r0=");
        replaceAll(renamed, "xmlns:z=", "xmlns:zz=");
        replaceAll(renamed, "z:row", "zz:row");
        // Makes sure that the renaming took hold. If the old prefix were still in the text, the
        // comparison below would prove little.
        QVERIFY(renamed.find("rs:") == std::string::npos);
        const Table fromRenamed = store::readTable(renamed, "renamed");
        std::string diff = tableDifference(reference, fromRenamed);
        QVERIFY2(diff.empty(), diff.c_str());
        // The writer uses its own fixed prefixes and not those it read, so even the renamed file
        // comes back as the recorded bytes.
        QVERIFY(store::writeTable(fromRenamed, "renamed") == original);

        const Table withBom = store::readTable("\xef\xbb\xbf" + original, "bom");
        QVERIFY(tableDifference(reference, withBom).empty());

        const Table withDeclaration =
            store::readTable("<?xml version='1.0' encoding='UTF-8'?>\r\n" + original, "decl");
        QVERIFY(tableDifference(reference, withDeclaration).empty());

        const QString text = QString::fromUtf8(original.data(), qsizetype(original.size()));
        // The mark 0xFE 0xFF announces the high byte first, so the sign < is written as 0x00 0x3C.
        // The loop goes over UTF-16 units, so a character made of two units is passed on as both
        // of them.
        std::string utf16be = "\xfe\xff";
        for (QChar c : text) {
            utf16be.push_back(char(c.unicode() >> 8));
            utf16be.push_back(char(c.unicode() & 0xff));
        }
        const Table fromUtf16 = store::readTable(utf16be, "utf16be");
        diff = tableDifference(reference, fromUtf16);
        QVERIFY2(diff.empty(), diff.c_str());
    }

    void columnsByReference()
    {
        // Columns declared at the top of the schema and referenced, with the type on the
        // declaration itself; the references give the order.
        const std::string file =
            "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
            "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
            "xmlns:rs='urn:schemas-microsoft-com:rowset' "
            "xmlns:z='#RowsetSchema'><s:Schema id='RowsetSchema'>"
            "<s:AttributeType name='name' dt:type='string'/><s:AttributeType name='id' dt:type='int'/>"
            "<s:ElementType name='row' content='eltOnly'><s:attribute type='id'/><s:attribute type='name'/>"
            "</s:ElementType></s:Schema><rs:data><z:row name='甲' id='3'/></rs:data></xml>";
        // The declarations stand as name, id and so do the row's attributes, while the references
        // say id, name. The values come out as 3 and 甲, so both the columns and the values in a
        // row follow the references.
        const Table table = store::readTable(file, "refs.xml");
        QCOMPARE(table.schema.columns.size(), std::size_t(2));
        QCOMPARE(table.schema.columns[0].name, std::string("id"));
        QCOMPARE(table.schema.columns[0].type, ColumnType::Int32);
        // The flag notes that the type stood on the declaration itself and not in a datatype
        // element inside it.
        QVERIFY(table.schema.columns[0].typeOnAttributeType);
        QCOMPARE(table.rows[0].values, (std::vector<Value>{Value::integer(3), Value::text("甲")}));
        const Table again = store::readTable(store::writeTable(table, "refs.xml"), "again.xml");
        const std::string diff = tableDifference(table, again);
        QVERIFY2(diff.empty(), diff.c_str());
    }

    // What counts is how often a name becomes a column of the row type, whether it gets there by a
    // declaration in place or by a reference. In the rows that are refused the number of columns
    // is not used and stays 0.
    void duplicateColumnRefused_data()
    {
        QTest::addColumn<std::string>("file");
        QTest::addColumn<std::string>("twice"); // empty: the file is accepted
        QTest::addColumn<int>("columns");

        std::string wide;
        for (int i = 0; i < 5000; ++i)
            wide += declared("c" + std::to_string(i));
        QTest::newRow("one name twice in a row")
            << schemaFile({}, declared("a") + declared("a", "int")) << std::string("a") << 0;
        // With c0 to c4999 between the two, the repeated name is as far from the first as it can
        // be, so a check of neighbouring columns alone would miss it. The last row has the same
        // 5,000 names without the repeat and must be accepted.
        QTest::newRow("first and last of 5,001")
            << schemaFile({}, wide + declared("c0")) << std::string("c0") << 0;
        QTest::newRow("declared inline and referenced")
            << schemaFile(declared("a"), declared("a") + referenced("a")) << std::string("a") << 0;
        QTest::newRow("referenced twice")
            << schemaFile(declared("a") + declared("b"), referenced("a") + referenced("b") + referenced("a"))
            << std::string("a") << 0;
        QTest::newRow("a Chinese name twice")
            << schemaFile({}, declared("名字") + declared("学号") + declared("名字")) << std::string("名字")
            << 0;
        // Letter case makes names different, as it does in XML.
        QTest::newRow("names differing in letter case are two columns")
            << schemaFile({}, declared("a") + declared("A")) << std::string() << 2;
        QTest::newRow("5,000 distinct names") << schemaFile({}, wide) << std::string() << 5000;
    }
    void duplicateColumnRefused()
    {
        // Two columns of one name would leave a row's value for that name to whichever came first.
        QFETCH(std::string, file);
        QFETCH(std::string, twice);
        QFETCH(int, columns);
        const ThreeReads reads = readThreeWays(file);
        if (twice.empty()) {
            QVERIFY2(reads.memoryError.empty(), reads.memoryError.c_str());
            QCOMPARE(reads.memory.schema.columns.size(), std::size_t(columns));
        } else {
            // The whole text is compared, kind and problem, so the message has to name the column
            // that is repeated.
            const std::string expected = std::to_string(static_cast<int>(ErrorKind::NotATableFile)) +
                                         ": the schema declares the column '" + twice + "' twice";
            QCOMPARE(reads.memoryError, expected);
        }
        QCOMPARE(reads.fileError, reads.memoryError);
        QCOMPARE(reads.treeError, reads.memoryError);
    }

    // Declarations at the top are no columns until they are referenced. Three of them with two
    // references give two columns, and a is the integer of the first declaration.
    // duplicateColumnRefused covers the other case, where one name enters the row type twice.
    void referenceTakesTheFirstDeclarationOfItsName()
    {
        // The top of the schema may declare one name twice; a reference means the first.
        const Table table =
            store::readTable(schemaFile(declared("a", "int") + declared("b") + declared("a", "string"),
                                        referenced("a") + referenced("b")),
                             "refs.xml");
        QCOMPARE(table.schema.columns.size(), std::size_t(2));
        QCOMPARE(table.schema.columns[0].name, std::string("a"));
        QCOMPARE(table.schema.columns[0].type, ColumnType::Int32);
        QCOMPARE(table.schema.columns[1].name, std::string("b"));
    }

    void writerEscapesAndFormats()
    {
        QUILLON_REQUIRE_FIXTURES();
        Table table = readFixture("09-multi-update-insert-delete.xml");
        // The index is cast without a test for a negative result, so both names must be columns of
        // the recorded file.
        const auto text = std::size_t(table.schema.indexOf("M01_TEXT"));
        const auto numeric = std::size_t(table.schema.indexOf("M03_NUM"));
        table.rows[2].values[text] = Value::text("a&b'c\"d<e>f\tg\r\nh");
        // The column's own conversion turns the integer 0 into a decimal with the column's four
        // places, which is why .0000 is expected in the file and not 0.
        table.rows[2].values[numeric] = table.schema.columns[numeric].convert(Value::integer(0));
        const std::string written = store::writeTable(table, "09");
        // The five markup characters become hexadecimal references, while tab, CR and LF stay raw,
        // as the platform writes them. An ordinary XML parser turns raw line breaks in an
        // attribute into spaces; the read below must bring them back unchanged, so the reader may
        // not do that.
        QVERIFY(written.find("M01_TEXT='a&#x26;b&#x27;c&#x22;d&#x3c;e&#x3e;f\tg\r\nh'") != std::string::npos);
        QVERIFY(written.find("M03_NUM='.0000'") != std::string::npos);
        const Table again = store::readTable(written, "again");
        QCOMPARE(again.rows[2].values[text], Value::text("a&b'c\"d<e>f\tg\r\nh"));
        QCOMPARE(again.rows[2].values[numeric], Value::decimal(".0000"));

        Table doubles = readFixture("17-float-double-extremes.xml");
        // A negative zero is written as plain 0, so its sign does not survive the file.
        doubles.rows[2].values[2] = Value::real(-0.0);
        // As a double this float is about 1.22500002, yet the file must show 1.225. The writer
        // therefore has to format a single column by the precision of a float and not by that of a
        // double.
        doubles.rows[2].values[1] = Value::real(double(1.225f));
        const std::string doublesWritten = store::writeTable(doubles, "17");
        QVERIFY(doublesWritten.find("<z:row ID='4' SINGLE_VALUE='1.225' DOUBLE_VALUE='0'/>") !=
                std::string::npos);
    }

    // Not a number and the infinities have no form in the file; the reader refuses an overflowing
    // text such as 1e999 in the same way, so a written infinity could not be read back.
    void writerRefusesWhatTheFileCannotHold_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("NaN") << std::nan("");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void writerRefusesWhatTheFileCannotHold()
    {
        QUILLON_REQUIRE_FIXTURES();
        QFETCH(double, number);
        Table table = readFixture("17-float-double-extremes.xml");
        // Index 2 is the column DOUBLE_VALUE, which the message has to name.
        table.rows[2].values[2] = Value::real(number);
        try {
            store::writeTable(table, "17.xml");
            QFAIL("the number was written");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::BadValue);
            QVERIFY2(std::string(e.what()).find("DOUBLE_VALUE") != std::string::npos, e.what());
        }
    }

    void emptyRowsetForm()
    {
        QUILLON_REQUIRE_FIXTURES();
        Table table = readFixture("04-korean-wide-strings.xml");
        // The recorded rows are pending inserts. With them gone, no empty insert block may be left
        // between the data tags, which the fixed ending below and the last check both rely on.
        table.rows.clear();
        const std::string written = store::writeTable(table, "04");
        const std::string tail = "</s:Schema>\r\n<rs:data>\r\n</rs:data>\r\n</xml>";
        // Tested first because the unsigned subtraction in the next line would wrap if the text
        // were shorter than the ending.
        QVERIFY(written.size() > tail.size());
        QCOMPARE(written.substr(written.size() - tail.size()), tail);
        QVERIFY(!store::readTable(written, "04").hasPendingChanges());
    }

    void writeFileReplacesAtomically()
    {
        QUILLON_REQUIRE_FIXTURES();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tblTest.xml"));
        QVERIFY(testsupport::writeAll(path, "old content"));
        // The mode 0640 differs from the 0644 a new file gets under the common umask 022 and from
        // the 0600 of a private temporary file, so the check further down passes only if the mode
        // was carried over.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const Table table = readFixture("09-multi-update-insert-delete.xml");
        store::writeTableFile(table, testsupport::toStd(path));
        // The bytes are compared with those written under another name, so the name given to
        // writeTable, which is there for errors, may not reach the content.
        QCOMPARE(testsupport::readAll(path).toStdString(), store::writeTable(table, "09"));
        // The list must hold just the table, so the temporary file is gone after a write that
        // succeeds.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("tblTest.xml")});
        // The replaced file keeps the old file's permissions.
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
        QCOMPARE(int(info.st_mode & 0777), 0640);
        // And a missing file is created.
        const QString fresh = dir.filePath(QStringLiteral("tblNew.xml"));
        store::writeTableFile(table, testsupport::toStd(fresh));
        QCOMPARE(tableDifference(store::readTableFile(testsupport::toStd(fresh)), table), std::string());
    }

    void writeFileIntoReadOnlyFolder()
    {
        QUILLON_REQUIRE_FIXTURES();
        if (::geteuid() == 0)
            QSKIP("running as root: folder permissions do not stop root from writing");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tblTest.xml"));
        QVERIFY(testsupport::writeAll(path, "old content"));
        // Without write permission on the folder no temporary file can be made beside the table,
        // although the table itself could still be written. A writer that fell back to writing in
        // place would therefore destroy the old content and fail here.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        const Table table = readFixture("04-korean-wide-strings.xml");
        // The result is kept in a flag and checked after the permissions are back. A check that
        // failed earlier would return at once and leave a folder that QTemporaryDir cannot empty.
        bool refused = false;
        try {
            store::writeTableFile(table, testsupport::toStd(path));
        } catch (const StoreError& e) {
            refused = e.kind() == ErrorKind::WriteRefused && e.file() == testsupport::toStd(path);
        }
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QVERIFY(refused);
        QCOMPARE(testsupport::readAll(path), QByteArray("old content"));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("tblTest.xml")});
    }

    // One part of the path is a regular file, so the system refuses with ENOTDIR. Its own text for
    // that must appear in the problem, and the file in the way must stay as it was.
    void writeFileUnderARegularFile()
    {
        QUILLON_REQUIRE_FIXTURES();
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("notAFolder"));
        QVERIFY(testsupport::writeAll(blocker, "x"));
        const std::string path = testsupport::toStd(blocker) + "/tblTest.xml";
        try {
            store::writeTableFile(readFixture("04-korean-wide-strings.xml"), path);
            QFAIL("the write was not refused");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::WriteRefused);
            QCOMPARE(e.file(), path);
            QVERIFY2(e.problem().find(std::strerror(ENOTDIR)) != std::string::npos, e.what());
        }
        QCOMPARE(testsupport::readAll(blocker), QByteArray("x"));
    }

    void writeFileFailingPartWay()
    {
        // A size limit makes the write fail after the temporary file is made (as a full disk
        // would); that works for root too.
        QUILLON_REQUIRE_FIXTURES();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tblTest.xml"));
        QVERIFY(testsupport::writeAll(path, "old content"));
        const Table table = readFixture("10-text-escapes-raw-tab-cr-lf.xml");

        struct rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // Crossing the limit sends SIGXFSZ, which would end the test program. While it is ignored,
        // the write call fails with an error and the writer can report it.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit stays as it was, since a process without
        // privileges may raise the first up to the second but cannot raise the second again.
        struct rlimit small = saved;
        // The table must take more than these 1024 bytes in the file, or the write would succeed
        // and the test would fail.
        small.rlim_cur = 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The outcome is only noted here. Limit and signal handler are restored before the first
        // check, because the limit holds for the whole process, a test log written to a file
        // included.
        bool refused = false;
        std::string problem;
        try {
            store::writeTableFile(table, testsupport::toStd(path));
        } catch (const StoreError& e) {
            refused = e.kind() == ErrorKind::WriteRefused;
            problem = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY2(refused, problem.c_str());
        QVERIFY2(problem.find("tblTest.xml") != std::string::npos, problem.c_str());
        QCOMPARE(testsupport::readAll(path), QByteArray("old content"));
        // The half-written temporary file must be gone as well; the list would show it even under
        // a hidden name.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("tblTest.xml")});
    }

    // A table of some megabytes goes to its file in chunks, as it is written: the bytes are
    // those of writeTable, and a write that fails after the first chunks are in the temporary
    // file (a full disk) leaves the old table, its backups as they were, and no temporary file.
    void streamedWriteFailingPartWay_data()
    {
        QTest::addColumn<bool>("keepingBackup");
        QTest::newRow("plain write") << false;
        QTest::newRow("save keeping a backup") << true;
    }
    void streamedWriteFailingPartWay()
    {
        QFETCH(bool, keepingBackup);
        Table table;
        for (const char* name : {"id", "名字", "出生年月日"}) {
            store::Column column;
            // Both names are set alike, as for a column read from a file that needs no alias.
            column.name = column.xmlName = name;
            table.schema.columns.push_back(column);
        }
        table.schema.columns[0].type = ColumnType::Int32;
        table.schema.columns[2].type = ColumnType::DateTime;
        // The remainders keep each date valid: the day runs from 1 to 28, which every month has.
        // Row 40000, for instance, gets 17 May 2000, 16:40:40. The text holds Chinese and all of &
        // < > and the apostrophe, so the chunks contain references and characters of several
        // bytes.
        for (int i = 1; i <= 40000; ++i)
            table.rows.emplace_back(std::vector<Value>{
                Value::integer(i), Value::text("学生 O'Neil & <" + std::to_string(i) + ">"),
                dateTime(2000 + i % 20, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60)});
        const std::string expected = store::writeTable(table, "tblTest.xml");
        QVERIFY(expected.size() > 2'000'000);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tblTest.xml"));
        const std::string target = testsupport::toStd(path);
        // Both ways of saving run through the same checks; the data row picks the one to use.
        const auto save = [&] {
            if (keepingBackup)
                store::writeTableFileKeepingBackup(table, target);
            else
                store::writeTableFile(table, target);
        };
        QVERIFY(testsupport::writeAll(path, "old content"));
        int writes = 0;
        // The hook is asked before file calls. It adds one for a write and nothing for other
        // calls, and returns 0, which lets the call go ahead.
        store::sys::setCallHookForTesting([&writes](store::sys::Call call, const std::string&) {
            writes += call == store::sys::Call::Write;
            return 0;
        });
        save();
        // The hook refers to a local variable, so it is taken out before the checks, which may
        // return from the slot.
        store::sys::setCallHookForTesting({});
        QCOMPARE(testsupport::readAll(path).toStdString(), expected);
        QVERIFY2(writes >= 4, std::to_string(writes).c_str()); // in chunks, not in one piece

        // Puts the old content back for the failing run. The lists are taken after this and after
        // the first save, so they already hold any backup that save has made.
        QVERIFY(testsupport::writeAll(path, "old content"));
        const QStringList before = filesIn(dir.path());
        const QStringList backupsBefore = filesIn(dir.filePath(QStringLiteral("backup")));
        writes = 0;
        store::sys::setCallHookForTesting([&writes](store::sys::Call call, const std::string&) {
            // The counter moves only on write calls, because the right side of && is not evaluated
            // for others. The first two writes go through, the third is answered with ENOSPC. As
            // the first run needed at least four, this is before the end of the save.
            return call == store::sys::Call::Write && ++writes == 3 ? ENOSPC : 0;
        });
        std::string problem;
        try {
            save();
        } catch (const StoreError& e) {
            // The text stays empty when nothing is thrown or the kind is another one, and the
            // search for the system's message below then fails.
            problem = e.kind() == ErrorKind::WriteRefused ? e.what() : "";
        }
        store::sys::setCallHookForTesting({});
        QVERIFY2(problem.find(std::strerror(ENOSPC)) != std::string::npos, problem.c_str());
        QCOMPARE(testsupport::readAll(path), QByteArray("old content"));
        QCOMPARE(filesIn(dir.path()), before);
        QCOMPARE(filesIn(dir.filePath(QStringLiteral("backup"))), backupsBefore);
    }

    // Text values with raw control characters (NUL, 0x01, 0x1F, ESC, TAB, CR, LF), in plain,
    // changed, inserted and deleted rows and in a column's real name, as the platform writes
    // them: they read with the characters kept, the same from memory, from a file through a
    // small window and through the XML tree.
    void controlCharactersKept_data()
    {
        using namespace std::string_literals;
        // The expected texts carry the s suffix so that their length is known: written as plain C
        // strings, "a", NUL, "b" would end after the a. The second column says where to look, as a
        // word and a number counted from zero.
        QTest::addColumn<std::string>("file");
        QTest::addColumn<QString>("where"); // row N, original N, deleted N, or name N
        QTest::addColumn<std::string>("expected");
        const std::string rows = "controls/tblControls.xml";
        QTest::newRow("NUL in a changed row") << rows << "row 0"
                                              << "a\0b"s;
        QTest::newRow("0x01 in its original") << rows << "original 0"
                                              << "old\x01"s;
        QTest::newRow("0x01 first") << rows << "row 1"
                                    << "\x01start"s;
        QTest::newRow("TAB, CR, LF") << rows << "row 2"
                                     << "tab\there\r\nline2\nx\ry"s;
        QTest::newRow("0x1F before references") << rows << "row 3"
                                                << "end\x1F & <'"s;
        QTest::newRow("NUL alone, inserted") << rows << "row 4"
                                             << "\0"s;
        QTest::newRow("0x02 in a deleted row") << rows << "deleted 0"
                                               << "gone\x02"s;
        const std::string name = "controls/tblControlName.xml";
        QTest::newRow("real name of a column") << name << "name 1"
                                               << "住址\x01\0"s;
        QTest::newRow("NUL and ESC in Chinese") << name << "row 0"
                                                << "学生\0名册\x1B[0m"s;
        QTest::newRow("null") << name << "row 1"
                              << "<null>"s;
    }
    void controlCharactersKept()
    {
        QFETCH(std::string, file);
        QFETCH(QString, where);
        QFETCH(std::string, expected);
        const ThreeReads reads = readThreeWays(testDataBytes(file.c_str()));
        // The errors come first, since a refused read leaves an empty table and the lookups below
        // would then stop with a range error that hides the cause.
        QVERIFY2(reads.memoryError.empty(), reads.memoryError.c_str());
        QVERIFY2(reads.fileError.empty(), reads.fileError.c_str());
        QVERIFY2(reads.treeError.empty(), reads.treeError.c_str());
        const QStringList parts = where.split(QLatin1Char(' '));
        const auto n = std::size_t(parts.at(1).toInt());
        // For row, original and deleted, the number picks the row and the text is taken from
        // column 1; for name it picks the column. So "original 0" means the value of column 1 in
        // row 0 before its change.
        for (const Table* table : {&reads.memory, &reads.file, &reads.tree}) {
            std::string actual;
            if (parts.at(0) == QLatin1String("row"))
                actual = textOf(table->rows.at(n).values.at(1));
            else if (parts.at(0) == QLatin1String("original"))
                actual = textOf(table->rows.at(n).change->original.at(1));
            else if (parts.at(0) == QLatin1String("deleted"))
                actual = textOf(table->deletedRows.at(n).at(1));
            else
                actual = table->schema.columns.at(n).name;
            QCOMPARE(actual, expected);
        }
        // Beyond the one value looked up, the complete tables of the three reads must be equal.
        QCOMPARE(tableDifference(reads.memory, reads.file), std::string());
        QCOMPARE(tableDifference(reads.memory, reads.tree), std::string());
    }

    // ... and are written back raw, so that such a file round-trips byte for byte, from UTF-16
    // too.
    void controlCharactersRoundTrip_data()
    {
        QTest::addColumn<std::string>("file");
        QTest::newRow("in rows") << std::string("controls/tblControls.xml");
        QTest::newRow("in a column name") << std::string("controls/tblControlName.xml");
    }
    void controlCharactersRoundTrip()
    {
        QFETCH(std::string, file);
        const std::string bytes = testDataBytes(file.c_str());
        const Table table = store::readTable(bytes, file);
        QVERIFY(store::writeTable(table, file) == bytes);

        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        // The mark 0xFF 0xFE announces the low byte first, so 0x01 becomes 0x01 0x00 and a NUL two
        // zero bytes. Both have to be taken as characters of the value and not as the end of the
        // text. Writing then gives UTF-8 again, equal to the original file.
        std::string utf16 = "\xff\xfe";
        for (QChar c : text) {
            utf16.push_back(char(c.unicode() & 0xff));
            utf16.push_back(char(c.unicode() >> 8));
        }
        const Table fromUtf16 = store::readTable(utf16, "utf16.xml");
        QCOMPARE(tableDifference(table, fromUtf16), std::string());
        QVERIFY(store::writeTable(fromUtf16, file) == bytes);
    }

    // Outside attribute values a control character makes the file malformed, and so does a
    // character reference to NUL (which the XML parser would take for the end of a value): the
    // same error whichever way the file is read, one line, with the offset of the fault.
    void controlCharactersOutsideValuesRefused_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::string>("problem"); // a part of the expected problem
        const std::string base = testDataBytes("controls/tblControls.xml");
        const std::string nul(1, '\0');
        // Puts a piece of text in front of the first place where the marker text occurs and works
        // out the offset the error must name: that place plus the position of the control
        // character within the piece. In "<!-- \x01 -->" five characters come before it, so
        // controlAt is 5.
        auto inserted = [&](const char* row, const std::string& before, const std::string& what,
                            std::size_t controlAt) {
            std::string bytes = base;
            const std::size_t at = base.find(before);
            QVERIFY2(at != std::string::npos, before.c_str());
            bytes.insert(at, what);
            QTest::newRow(row) << bytes
                               << "outside a value, at byte offset " + std::to_string(at + controlAt);
        };
        inserted("between rows", "<z:row ID='2'", "\x01", 0);
        inserted("NUL between rows", "<z:row ID='2'", nul, 0);
        inserted("in a row's name", " ID='3'", "\x01", 0);
        inserted("between attributes", " ADDRESS='tab", "\x1F", 0);
        // The piece is an additional end tag, which is a fault in itself. The offset expected is
        // that of the NUL, 11 bytes into the tag, so the control character is what has to be
        // reported.
        inserted("NUL in an end tag", "</rs:insert>", "</rs:insert" + nul + ">", 11);
        inserted("in a comment", "\t<z:row ID='2'", "<!-- \x01 -->", 5);
        inserted("in the schema", "\t<s:ElementType", "\x02", 0);
        inserted("in a declaration name", " rs:number='2'", "\x01", 0);
        inserted("in CDATA", "\t<rs:insert>", "<![CDATA[\x01]]>", 9);
        inserted("before the root", "<xml ", "\x01", 0); // a NUL first would make it UTF-16
        // The two bytes of the line break follow the end of the base text, so the control
        // character lies at its size plus 2.
        QTest::newRow("after the root")
            << base + "\r\n\x01"
            << "outside a value, at byte offset " + std::to_string(base.size() + 2);
        // The part of the declaration before the character is 19 bytes long, and offsets count
        // from zero.
        QTest::newRow("in an XML declaration")
            << "<?xml version='1.0'\x01?>" + base << std::string("outside a value, at byte offset 19");
        std::string reference = base;
        reference.replace(base.find("&#x26;"), 6, "&#0;");
        QTest::newRow("reference to NUL") << reference << std::string("stands for NUL");
        reference = base;
        // 4294967296 is 2 to the power of 32, which becomes 0 when it is cut to 32 bits. It has to
        // be refused like a plain reference to NUL.
        reference.replace(base.find("&#x26;"), 6, "&#4294967296;");
        QTest::newRow("reference to NUL past 32 bits") << reference << std::string("stands for NUL");
        reference = base;
        // A replacement of length 0 is an insertion: the declaration gets a real name that ends in
        // a reference to NUL. The rule thus holds in the schema as well as in rows.
        reference.replace(base.find(" rs:number='2'"), 0, " rs:name='A&#x00;'");
        QTest::newRow("reference to NUL in a declaration") << reference << std::string("stands for NUL");
    }
    void controlCharactersOutsideValuesRefused()
    {
        QFETCH(std::string, bytes);
        QFETCH(std::string, problem);
        const ThreeReads reads = readThreeWays(bytes);
        QVERIFY2(reads.memoryError.rfind(std::to_string(int(ErrorKind::Malformed)) + ": ", 0) == 0,
                 reads.memoryError.c_str());
        QVERIFY2(reads.memoryError.find(problem) != std::string::npos, reads.memoryError.c_str());
        // The set of characters is built with its length, since the NUL in it would otherwise end
        // the string and not be searched for.
        QVERIFY2(reads.memoryError.find_first_of(std::string("\r\n\0", 3)) == std::string::npos,
                 reads.memoryError.c_str());
        QCOMPARE(reads.fileError, reads.memoryError);
        QCOMPARE(reads.treeError, reads.memoryError);
    }

    // A refusal that quotes a value shows its control characters escaped, so that the message
    // stays one line.
    void errorMessagesShowControlsEscaped_data()
    {
        QTest::addColumn<std::string>("raw");
        QTest::addColumn<std::string>("shown");
        QTest::newRow("CR LF") << std::string("1\r\n2") << std::string("'1\\r\\n2'");
        QTest::newRow("TAB") << std::string("1\t2") << std::string("'1\\t2'");
        // The digit 3 is added separately, because directly behind \0 it would be read as part of
        // the octal escape. The message shows the two characters as \x01 and \x00, followed by the
        // plain 3.
        QTest::newRow("0x01 and NUL") << std::string("\x01\0", 2) + "3" << std::string("'\\x01\\x003'");
        QTest::newRow("DEL") << std::string("4\x7F") << std::string("'4\\x7f'");
    }
    void errorMessagesShowControlsEscaped()
    {
        QFETCH(std::string, raw);
        QFETCH(std::string, shown);
        try {
            store::readTable(oneValueFile("dt:type='int'", raw), "line\nbreak.xml");
            QFAIL("the value was accepted");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::BadValue);
            QVERIFY2(e.problem().find(shown) != std::string::npos, e.what());
            // The file's name has a line break of its own, and the message must begin with it in
            // escaped form. file() still gives the real name, which a caller needs to open the
            // file.
            QVERIFY2(std::string(e.what()).find("line\\nbreak.xml: ") == 0, e.what());
            for (const std::string& text : {e.problem(), std::string(e.what())}) {
                // The cast matters for text outside ASCII: where char is signed, bytes from 0x80
                // up are negative and would count as control characters.
                for (const char c : text)
                    QVERIFY2(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, e.what());
            }
            QCOMPARE(e.file(), std::string("line\nbreak.xml")); // the file itself keeps its name
        }
    }

    // Names that cannot stand as attribute names in a row (a colon, bound there to the rowset
    // or to a namespace declaration; "xml" at the start) are written under an alias c<N> with
    // the real name in rs:name, N clear of every other column's name; the rows read back the
    // same. The file binds other prefixes, so that as read these names are plain attributes.
    void namespaceNamesWrittenUnderAliases()
    {
        // In the rows these names would change their meaning: a column written as rs:forcenull
        // would be taken for the list of nulled fields, and one written as xmlns:z would bind the
        // row's prefix anew. As the file read here uses other prefixes, both are ordinary columns
        // with values.
        const std::string bytes = testDataBytes("aliases/namespace-names.xml");
        const Table table = store::readTable(bytes, "names.xml");
        QCOMPARE(table.rows.size(), std::size_t(2));
        QCOMPARE(table.rows[0].values.at(2), Value::text("urn:elsewhere"));
        QCOMPARE(table.rows[1].values.at(1), Value::text("kept"));
        QVERIFY(table.rows[1].change && table.rows[1].change->assigned.at(3));

        const std::string written = store::writeTable(table, "names.xml");
        // The real column c1 keeps its name, so the second column gets c2; the third then finds c2
        // in use and gets c3, and the fifth gets c4. The last line has a true rs:forcenull, and it
        // lists the nulled fields by the names they have in the file, c1 and c4.
        for (const char* expected :
             {"<s:AttributeType name='ID' rs:number='1' ", "<s:AttributeType name='c1' rs:number='4' ",
              "<s:AttributeType name='c2' rs:name='rs:forcenull' rs:number='2' ",
              "<s:AttributeType name='c3' rs:name='xmlns:z' rs:number='3' ",
              "<s:AttributeType name='c4' rs:name='XmlNote' rs:number='5' ",
              "<z:row ID='1' c2='a b' c3='urn:elsewhere' c1='one' c4='note'/>",
              "<z:row ID='2' c2='kept' rs:forcenull='c1 c4'/>"})
            QVERIFY2(written.find(expected) != std::string::npos, expected);
        const Table again = store::readTable(written, "again.xml");
        // Only the rows are compared here, since the attribute names differ on purpose between the
        // two tables. The real names are compared one by one below.
        QCOMPARE(testsupport::rowDifference(table, again), std::string());
        for (std::size_t i = 0; i < table.schema.columns.size(); ++i)
            QCOMPARE(again.schema.columns[i].name, table.schema.columns[i].name);
        QVERIFY(store::writeTable(again, "again.xml") == written);
    }

    // Columns made by the program get aliases by the same rule; usable names keep their form.
    void madeColumnsWrittenUnderAliases()
    {
        Table table;
        for (const char* name : {"xml:lang", "c0", "名字", "a b", "XMLNS", "_ok-1.2"}) {
            store::Column column;
            // Only the real name is set, so the writer has to find an attribute name for each
            // column by itself.
            column.name = name;
            table.schema.columns.push_back(column);
        }
        table.rows.emplace_back(std::vector<Value>{Value::text("zh"), Value::text("0"), Value::text("甲"),
                                                   Value::text("ab"), Value::text("ns"), Value::text("ok")});
        const std::string written = store::writeTable(table, "made.xml");
        // The expected aliases fit a count from the column's zero-based position up to the first
        // free number: "xml:lang" at 0 finds c0 taken by a real column and gets c1, "a b" at 3
        // gets c3 and XMLNS at 4 gets c4. The Chinese name and _ok-1.2 can stand as attributes and
        // are kept.
        QVERIFY2(written.find("<z:row c1='zh' c0='0' 名字='甲' c3='ab' c4='ns' _ok-1.2='ok'/>") !=
                     std::string::npos,
                 written.c_str());
        QVERIFY(written.find("name='c1' rs:name='xml:lang' rs:number='1'") != std::string::npos);
        const Table again = store::readTable(written, "made.xml");
        QCOMPARE(testsupport::rowDifference(table, again), std::string());
        for (std::size_t i = 0; i < table.schema.columns.size(); ++i)
            QCOMPARE(again.schema.columns[i].name, table.schema.columns[i].name);
    }

    // An input from the folder may be accepted or refused, but both readers must do the same with
    // it. A refusal has to be a StoreError that says something; another exception fails the test.
    // A new input only has to be put in the folder.
    void fuzzRegressions()
    {
        const QString folder = testsupport::testDataPath(QStringLiteral("fuzz-regressions"));
        const QStringList files = filesIn(folder);
        if (files.isEmpty())
            QSKIP("no fuzz regression inputs");
        for (const QString& name : files) {
            const QByteArray bytes = testsupport::readAll(folder + QLatin1Char('/') + name);
            // The file reader, through a small window, reads what the memory reader reads.
            const ThreeReads reads = readThreeWays(bytes.toStdString());
            QVERIFY2(reads.fileError == reads.memoryError,
                     (name.toStdString() + ": " + reads.fileError + " vs " + reads.memoryError).c_str());
            if (reads.memoryError.empty())
                QVERIFY2(tableDifference(reads.memory, reads.file).empty(), name.toUtf8().constData());
            Table table;
            try {
                // Reads once more under the input's own name, and outside readThreeWays, so the
                // table goes on to the write checks below.
                table = store::readTable(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                         name.toStdString());
            } catch (const StoreError& e) {
                QVERIFY2(!e.problem().empty(), name.toUtf8().constData());
                continue;
            }
            // The writer refuses these tables by design, so there is nothing to round-trip.
            if (table.schema.hierarchical)
                continue;
            // What reads must write, read back the same, and rewrite to the same bytes.
            const std::string written = store::writeTable(table, name.toStdString());
            const Table again = store::readTable(written, "again");
            const std::string diff = tableDifference(table, again);
            QVERIFY2(diff.empty(), (name.toStdString() + ": " + diff).c_str());
            QVERIFY2(store::writeTable(again, "again") == written, name.toUtf8().constData());
        }
    }
};

// The tests need no window, so the program runs with a core application and no display. The moc
// output is included below because the class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_adoxml)
#include "tst_adoxml.moc"
