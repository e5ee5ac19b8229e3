// The table file format: every recorded file opens with the right columns, rows and values;
// reading, writing and reading again gives the same table and pending changes; a rewrite is
// byte-stable (and byte-identical to what the platform wrote); broken files give a typed error
// that names the file; the atomic write keeps the old file when it fails.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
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

Q_DECLARE_METATYPE(store::Value)
Q_DECLARE_METATYPE(store::ErrorKind)

namespace {

std::string fixtureBytes(const char* name)
{
    return testsupport::readAll(testsupport::fixturePath(QString::fromUtf8(name))).toStdString();
}

Table readFixture(const char* name)
{
    return store::readTableFile(testsupport::toStd(testsupport::fixturePath(QString::fromUtf8(name))));
}

using testsupport::describe;
using testsupport::tableDifference;

const Value& valueOf(const Table& table, std::size_t row, const char* column)
{
    int index = table.schema.indexOf(column);
    if (index < 0)
        throw std::runtime_error(std::string("no column ") + column);
    return table.rows.at(row).values.at(static_cast<std::size_t>(index));
}

Value dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::uint32_t ns = 0,
               std::uint8_t digits = 0)
{
    return Value::dateTime(DateTime{y, mo, d, h, mi, s, ns, digits});
}

// A one-column table file whose only row holds `raw` (written as is, so entities and
// whitespace reach the reader untouched).
std::string oneValueFile(const std::string& datatype, const std::string& raw)
{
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

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_adoxml : public QObject {
    Q_OBJECT

private slots:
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
        for (const auto& row : table.rows)
            QCOMPARE(row.values.size(), table.schema.columns.size());
    }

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
        const Value& actual = valueOf(table, std::size_t(row), column.toUtf8().constData());
        QVERIFY2(actual == expected, (describe(actual) + " != " + describe(expected)).c_str());
        if (actual.kind() == Value::Kind::DateTime)
            QCOMPARE(actual.asDateTime().fractionDigits, expected.asDateTime().fractionDigits);
    }

    void aliasesKeepBothNames()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("14-alias-names-whitespace.xml");
        QCOMPARE(table.schema.columns[3].name, std::string("Tab\tField"));
        QCOMPARE(table.schema.columns[3].xmlName, std::string("c3"));
        QCOMPARE(table.schema.columns[1].name, std::string(" "));
        QCOMPARE(table.schema.indexOf("  Edge Name  "), 2);
    }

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
        for (std::size_t i = 0; i < 256; ++i)
            QCOMPARE(int(inserted[i]), int((0x40 + i) & 0xff));
    }

    void pendingChangesAreKept()
    {
        QUILLON_REQUIRE_FIXTURES();
        const Table table = readFixture("09-multi-update-insert-delete.xml");
        const RowStatus expected[] = {RowStatus::Modified,   RowStatus::Modified, RowStatus::Unmodified,
                                      RowStatus::Unmodified, RowStatus::New,      RowStatus::New};
        for (std::size_t i = 0; i < 6; ++i)
            QCOMPARE(table.rows[i].status, expected[i]);
        const auto& change = *table.rows[0].change;
        QCOMPARE(change.original[2], Value::integer(100));
        QCOMPARE(change.original[3], Value::decimal("1000.1234"));
        // The changed row named ID, M01_TEXT, M03_NUM and M05_BIN.
        QCOMPARE(change.assigned, (std::vector<bool>{true, true, false, true, false, true, false}));
        QCOMPARE(table.deletedRows[0][0], Value::integer(2));
        QCOMPARE(table.deletedRows[1][0], Value::integer(5));
        QVERIFY(table.deletedRows[1][6].isNull());
        // The inserted row with rs:forcenull keeps which field was set to null.
        QVERIFY(table.rows[4].change);
        QVERIFY(table.rows[4].change->assigned[1]);
        QVERIFY(!table.rows[5].change);
    }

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
            QFAIL("a hierarchical table was written");
        } catch (const StoreError& e) {
            QCOMPARE(e.kind(), ErrorKind::Unsupported);
        }
    }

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
        QVERIFY(written.rfind("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n", 0) == 0);
        QVERIFY(written.size() > 6 && written.compare(written.size() - 6, 6, "</xml>") == 0);
    }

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
        QTest::newRow("i8") << "dt:type='i8'"
                            << "-9223372036854775808"
                            << Value::integer(std::numeric_limits<std::int64_t>::min());
        QTest::newRow("ui8") << "dt:type='ui8'"
                             << "18446744073709551615" << Value::unsignedInteger(18446744073709551615ull);
        QTest::newRow("r4") << "dt:type='r4'"
                            << "4.3249998" << Value::real(double(4.325f));
        QTest::newRow("float") << "dt:type='float'"
                               << "3.1415899999999999" << Value::real(3.14159);
        QTest::newRow("r8 exponent") << "dt:type='r8'"
                                     << "1.7976931348623157E+308" << Value::real(1.7976931348623157e308);
        QTest::newRow("leading point") << "dt:type='float'"
                                       << ".5" << Value::real(0.5);
        QTest::newRow("currency") << "dt:type='number' rs:dbtype='currency'"
                                  << "922337203685477.5807" << Value::decimal("922337203685477.5807");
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
        QTest::newRow("bool -1") << "dt:type='boolean'"
                                 << "-1" << Value::boolean(true);
        QTest::newRow("dateTime") << "dt:type='dateTime'"
                                  << "0100-01-01T00:00:00" << dateTime(100, 1, 1);
        QTest::newRow("dateTime fraction")
            << "dt:type='dateTime' rs:dbtype='timestamp'"
            << "2026-01-02T03:04:05.123000000" << dateTime(2026, 1, 2, 3, 4, 5, 123000000, 9);
        QTest::newRow("dateTime Z") << "dt:type='dateTime'"
                                    << "2001-02-03T04:05:06Z" << dateTime(2001, 2, 3, 4, 5, 6);
        QTest::newRow("date") << "dt:type='date'"
                              << "2026-06-12" << dateTime(2026, 6, 12);
        QTest::newRow("time") << "dt:type='time'"
                              << "14:30:15" << dateTime(1899, 12, 30, 14, 30, 15);
        QTest::newRow("uuid") << "dt:type='uuid'"
                              << "{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}"
                              << Value::guid("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
        QTest::newRow("string") << "dt:type='string'"
                                << "张三" << Value::text("张三");
        QTest::newRow("str") << "dt:type='string' rs:dbtype='str'"
                             << "abc" << Value::text("abc");
        QTest::newRow("no type is text") << "dt:maxLength='10'"
                                         << "12" << Value::text("12");
        QTest::newRow("entities and references")
            << "dt:type='string'"
            << "&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x4E2D;" << Value::text("&<>\"'AB中");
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
        QVERIFY(again.rows.at(0).values.at(0) == expected);
    }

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
        QTest::newRow("empty int") << "dt:type='int'"
                                   << "";
        QTest::newRow("bool maybe") << "dt:type='boolean'"
                                    << "maybe";
        QTest::newRow("impossible date") << "dt:type='dateTime'"
                                         << "2023-02-29T00:00:00";
        QTest::newRow("date words") << "dt:type='dateTime'"
                                    << "yesterday";
        QTest::newRow("unbraced guid") << "dt:type='uuid'"
                                       << "01234567-89AB-CDEF-0123-456789ABCDEF";
        QTest::newRow("odd hex") << "dt:type='bin.hex'"
                                 << "abc";
        QTest::newRow("exponent in currency") << "dt:type='number' rs:dbtype='currency'"
                                              << "1e5";
        QTest::newRow("letters in float") << "dt:type='float'"
                                          << "abc";
        QTest::newRow("infinite float") << "dt:type='float'"
                                        << "1e999";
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
            QVERIFY2(e.problem().find("'v'") != std::string::npos, e.what());
        }
    }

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
            QCOMPARE(e.file(), path);
            QVERIFY2(std::string(e.what()).find(file.toStdString()) != std::string::npos, e.what());
            QVERIFY(!e.problem().empty());
        }
    }

    void brokenBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ErrorKind>("kind");
        QTest::newRow("utf-16 odd length") << QByteArray("\xff\xfe<\0x", 5) << ErrorKind::Malformed;
        QTest::newRow("utf-16 lone surrogate")
            << QByteArray("\xff\xfe<\0\x00\xd8", 6) << ErrorKind::Malformed;
        QTest::newRow("nul byte") << QByteArray("<xml>\0</xml>", 12) << ErrorKind::Malformed;
        QTest::newRow("overlong utf-8") << QByteArray("<xml a='\xc0\xaf'/>") << ErrorKind::Malformed;
        QTest::newRow("bom only") << QByteArray("\xef\xbb\xbf") << ErrorKind::Malformed;
        QTest::newRow("schema without columns")
            << QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                          "xmlns:rs='urn:schemas-microsoft-com:rowset'><s:Schema><s:ElementType name='row'/>"
                          "</s:Schema><rs:data/></xml>")
            << ErrorKind::NotATableFile;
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
            store::readTable(std::string_view(bytes.constData(), std::size_t(bytes.size())), "bytes.xml");
            QFAIL("the bytes were accepted");
        } catch (const StoreError& e) {
            QVERIFY2(e.kind() == kind, e.what());
            QCOMPARE(e.file(), std::string("bytes.xml"));
        }
    }

    void undeclaredAttributeIsIgnored()
    {
        const Table table = store::readTableFile(
            testsupport::toStd(testsupport::testDataPath(QStringLiteral("broken/undeclared-attribute.xml"))));
        QCOMPARE(table.schema.columns.size(), std::size_t(2));
        QCOMPARE(table.rows.at(0).values, (std::vector<Value>{Value::integer(1), Value::text("one")}));
    }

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
        QVERIFY(renamed.find("rs:") == std::string::npos);
        const Table fromRenamed = store::readTable(renamed, "renamed");
        std::string diff = tableDifference(reference, fromRenamed);
        QVERIFY2(diff.empty(), diff.c_str());
        QVERIFY(store::writeTable(fromRenamed, "renamed") == original);

        const Table withBom = store::readTable("\xef\xbb\xbf" + original, "bom");
        QVERIFY(tableDifference(reference, withBom).empty());

        const Table withDeclaration =
            store::readTable("<?xml version='1.0' encoding='UTF-8'?>\r\n" + original, "decl");
        QVERIFY(tableDifference(reference, withDeclaration).empty());

        const QString text = QString::fromUtf8(original.data(), qsizetype(original.size()));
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
        const Table table = store::readTable(file, "refs.xml");
        QCOMPARE(table.schema.columns.size(), std::size_t(2));
        QCOMPARE(table.schema.columns[0].name, std::string("id"));
        QCOMPARE(table.schema.columns[0].type, ColumnType::Int32);
        QVERIFY(table.schema.columns[0].typeOnAttributeType);
        QCOMPARE(table.rows[0].values, (std::vector<Value>{Value::integer(3), Value::text("甲")}));
        const Table again = store::readTable(store::writeTable(table, "refs.xml"), "again.xml");
        const std::string diff = tableDifference(table, again);
        QVERIFY2(diff.empty(), diff.c_str());
    }

    void writerEscapesAndFormats()
    {
        QUILLON_REQUIRE_FIXTURES();
        Table table = readFixture("09-multi-update-insert-delete.xml");
        const auto text = std::size_t(table.schema.indexOf("M01_TEXT"));
        const auto numeric = std::size_t(table.schema.indexOf("M03_NUM"));
        table.rows[2].values[text] = Value::text("a&b'c\"d<e>f\tg\r\nh");
        table.rows[2].values[numeric] = table.schema.columns[numeric].convert(Value::integer(0));
        const std::string written = store::writeTable(table, "09");
        QVERIFY(written.find("M01_TEXT='a&#x26;b&#x27;c&#x22;d&#x3c;e&#x3e;f\tg\r\nh'") != std::string::npos);
        QVERIFY(written.find("M03_NUM='.0000'") != std::string::npos);
        const Table again = store::readTable(written, "again");
        QCOMPARE(again.rows[2].values[text], Value::text("a&b'c\"d<e>f\tg\r\nh"));
        QCOMPARE(again.rows[2].values[numeric], Value::decimal(".0000"));

        Table doubles = readFixture("17-float-double-extremes.xml");
        doubles.rows[2].values[2] = Value::real(-0.0);
        doubles.rows[2].values[1] = Value::real(double(1.225f));
        const std::string doublesWritten = store::writeTable(doubles, "17");
        QVERIFY(doublesWritten.find("<z:row ID='4' SINGLE_VALUE='1.225' DOUBLE_VALUE='0'/>") !=
                std::string::npos);
    }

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
        table.rows.clear();
        const std::string written = store::writeTable(table, "04");
        const std::string tail = "</s:Schema>\r\n<rs:data>\r\n</rs:data>\r\n</xml>";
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
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const Table table = readFixture("09-multi-update-insert-delete.xml");
        store::writeTableFile(table, testsupport::toStd(path));
        QCOMPARE(testsupport::readAll(path).toStdString(), store::writeTable(table, "09"));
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
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        const Table table = readFixture("04-korean-wide-strings.xml");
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
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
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
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("tblTest.xml")});
    }

    void fuzzRegressions()
    {
        const QString folder = testsupport::testDataPath(QStringLiteral("fuzz-regressions"));
        const QStringList files = filesIn(folder);
        if (files.isEmpty())
            QSKIP("no fuzz regression inputs");
        for (const QString& name : files) {
            const QByteArray bytes = testsupport::readAll(folder + QLatin1Char('/') + name);
            Table table;
            try {
                table = store::readTable(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                         name.toStdString());
            } catch (const StoreError& e) {
                QVERIFY2(!e.problem().empty(), name.toUtf8().constData());
                continue;
            }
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

QTEST_GUILESS_MAIN(tst_adoxml)
#include "tst_adoxml.moc"
