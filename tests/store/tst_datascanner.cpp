// The quick reader of the data section: what it takes it reads exactly as the XML tree does
// (values, entities, raw TAB/CR/LF and other control characters, wrapping, pending changes,
// explicit nulls); what it does not take it hands back untouched, so that the tree decides; and
// any table file reads to the same table, or the same error, whichever of the two readers
// handles it, and whether it is read from memory or from a file through a window of any size.
// The wide search for the end of a value finds its stop at every place of a block, with every
// width the processor has, and at the very end of what a window holds.

// Qt first: moc cannot parse <compare> unless Qt's headers have pulled it in before.
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "support/StoreTestSupport.h"

#include "store/AdoXml.h"
#include "store/DataScanner.h"
#include "store/RowBuilder.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/TextWindow.h"
#include "store/ValueScan.h"

#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

using store::ColumnType;
using store::DateTime;
using store::ErrorKind;
using store::RowStatus;
using store::StoreError;
using store::Table;
using store::Value;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(store::scan::Width)

namespace {

// Three columns: Code (int), Title (string), When (dateTime).
Table threeColumnTable()
{
    // The order of the add() calls fixes the positions the tests use later: values.at(0) is Code,
    // at(1) is Title and at(2) is When. fileWithData() declares the same columns in the same
    // order, so the two must change together.
    Table table;
    auto add = [&](const char* name, ColumnType type) {
        store::Column column;
        column.name = column.xmlName = name;
        column.type = type;
        table.schema.columns.push_back(column);
    };
    add("Code", ColumnType::Int32);
    add("Title", ColumnType::Text);
    add("When", ColumnType::DateTime);
    return table;
}

// Takes the table by value: the builder fills this local copy, so rows read before a hand-back are
// dropped with it and the caller never sees half a table. An empty optional means only that the
// scanner declined; a StoreError thrown on the way passes through to the test.
std::optional<Table> scanWindow(Table table, store::TextWindow& window)
{
    store::RowBuilder builder(table, "test.xml", false);
    // The data passed in starts after the opening rs:data tag and carries no namespace
    // declarations, so the prefixes and the row element's name have to be given here. They match
    // the ones fileWithData() declares.
    store::DataScanner scanner(window, window.text().data(), store::DataScanner::Names{"rs", "z", "row"},
                               builder);
    if (!scanner.read())
        return std::nullopt;
    // Reached only after a successful read, and before the table is handed out; the row checks in
    // the tests look at the table as it stands after this call.
    builder.finish();
    return table;
}

// The data section `data` (what stands after "<rs:data>") read by the scanner alone; empty
// when the scanner hands the file back.
std::optional<Table> scan(const std::string& data)
{
    // The window is built on the caller's string, which stays alive for the whole scan because it
    // is held by reference until this function returns.
    store::TextWindow window(data);
    return scanWindow(threeColumnTable(), window);
}

// The same, read from a file through a window that starts at `capacity` bytes.
std::optional<Table> scanFile(const std::string& data, std::size_t capacity)
{
    QTemporaryFile file;
    // The flush matters: the bytes are read back through a second descriptor, which does not see
    // what still sits in QTemporaryFile's own buffer. A failure here throws instead of returning
    // an empty optional, since empty would read as "the scanner handed it back" and let a refusal
    // test pass for the wrong reason.
    if (!file.open() || file.write(data.data(), qint64(data.size())) != qint64(data.size()) || !file.flush())
        throw std::runtime_error("cannot write the temporary file");
    // Opening by name gives a descriptor of its own that starts at offset 0, whereas the one
    // inside `file` stands at the end after the write.
    const int fd = ::open(file.fileName().toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open the temporary file");
    store::TextWindow window(fd, capacity);
    // The rows are taken into the table before the descriptor is closed, as the window may still
    // read from it until the scan ends.
    std::optional<Table> table = scanWindow(threeColumnTable(), window);
    ::close(fd);
    return table;
}

// A whole table file with the same three columns and the data section `data`.
std::string fileWithData(const std::string& data)
{
    // The text stops right after the opening tag of the data section, so `data` has to bring the
    // closing tags too; callers append kEnd for that. The prefixes rs and z and the element name
    // row are the ones scanWindow() gives the scanner.
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
           "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
           "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
           "\txmlns:z='#RowsetSchema'>\r\n"
           "<s:Schema id='RowsetSchema'>\r\n"
           "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"
           "\t\t<s:AttributeType name='Code' rs:number='1' rs:write='true'>\r\n"
           "\t\t\t<s:datatype dt:type='int' dt:maxLength='4' rs:fixedlength='true'/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:AttributeType name='Title' rs:number='2' rs:nullable='true' rs:write='true'>\r\n"
           "\t\t\t<s:datatype dt:type='string' dt:maxLength='50'/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:AttributeType name='When' rs:number='3' rs:nullable='true' rs:write='true'>\r\n"
           "\t\t\t<s:datatype dt:type='dateTime' rs:dbtype='variantdate' dt:maxLength='16'/>\r\n"
           "\t\t</s:AttributeType>\r\n"
           "\t\t<s:extends type='rs:rowbase'/>\r\n"
           "\t</s:ElementType>\r\n"
           "</s:Schema>\r\n"
           "<rs:data>" +
           data;
}

// Closes the data section and the root element. Test data that is meant to be cut off leaves it
// out.
const std::string kEnd = "</rs:data>\r\n</xml>";

// Plain rows enough for the scanner's loop over fields in column order to run on the rows before
// them (it runs where 160 bytes more of the text are there).
std::string rowsAfter()
{
    std::string rows;
    for (int i = 0; i < 4; ++i)
        rows += "\r\n\t<z:row Code='" + std::to_string(90 + i) +
                "' Title='rows after, for the loop over fields in order' When='2026-01-02T03:04:05'/>";
    return rows + "\r\n";
}

using testsupport::describe;
using testsupport::rowDifference;

// The file as read, or the error it gives ("kind: problem").
std::string outcome(const std::string& bytes, Table& table)
{
    // An empty result stands for success, so comparing two outcomes checks both whether a read
    // failed and how. On an error `table` keeps what it held, because the throw comes before the
    // assignment; the callers pass fresh tables and so end up with an empty one.
    try {
        table = store::readTable(bytes, "test.xml");
        return {};
    } catch (const StoreError& e) {
        return std::to_string(static_cast<int>(e.kind())) + ": " + e.problem();
    }
}

// A comment after the root element changes no content, but the scanner does not take it:
// the file is then read through the XML tree.
std::string throughTheTree(const std::string& bytes)
{
    // XML allows a comment after the root, so the document stays well-formed. The scanner's side
    // of this is held by the "comment after the root" case of handsBackWhatItDoesNotTake(): if the
    // scanner ever took such a comment, the comparisons with the tree would compare the scanner
    // with itself.
    return bytes + "<!-- read through the tree -->";
}

} // namespace

namespace {

// The scanner's widths, one row each; a case skips the width its processor lacks.
void addEveryWidth()
{
    QTest::addColumn<store::scan::Width>("width");
    QTest::newRow("SSE2") << store::scan::Width::Sse2;
    QTest::newRow("AVX2") << store::scan::Width::Avx2;
}

// Gives the scanner back its best width when a case ends, however it ends.
struct BestWidthAfter {
    ~BestWidthAfter() { store::scan::resetWidthForTesting(); }
};

} // namespace

class tst_datascanner : public QObject {
    Q_OBJECT

private slots:
    void takesPlainData_data()
    {
        QTest::addColumn<std::string>("data");
        QTest::addColumn<std::string>("rows"); // describe() of each row's values, one per line
        // In the expected text the number before the colon tells the kind of value: 2 for an
        // integer, 7 for text, 6 for a date and time, 0 for null. The second row shows the
        // difference that must not get lost: Title='' is an empty text (7), while the missing When
        // is null (0).
        QTest::newRow("rows in column order")
            << std::string("\r\n\t<z:row Code='1' Title='Widget' When='2026-01-02T03:04:05'/>\r\n"
                           "\t<z:row Code='2' Title='' />\r\n") +
                   kEnd
            << std::string("<2:1><7:Widget><6:2026-01-02 03:04:05>\n<2:2><7:><0:>\n");
        // Values go to their column by name, not by position: Title='b' Code='7' comes out as 7,
        // then b. Columns left out become null, as in the second row, where only When is set.
        QTest::newRow("columns out of order and left out")
            << "<z:row Title='b' Code='7'/><z:row When='2001-02-03T00:00:00'/>" + kEnd
            << std::string("<2:7><7:b><0:>\n<0:><0:><6:2001-02-03 00:00:00>\n");
        // An ordinary XML parser turns raw TAB, CR and LF in an attribute value into spaces. Here
        // they have to come through byte for byte, with CR LF, a lone CR and a lone LF kept apart.
        QTest::newRow("raw tab, CR and LF stay data")
            << "<z:row Title='a\tb\r\nc\rd\ne'/>" + kEnd << std::string("<0:><7:a\tb\r\nc\rd\ne><0:>\n");
        // The lengths are explicit because the literals hold NUL bytes, at which the one-argument
        // constructor would stop. The input is 14 bytes up to the opening quote, 5 of value and 12
        // to the end of the tag, 31 in all; the expected row is 19. Both counts must follow a
        // change of the text.
        QTest::newRow("other control characters stay data")
            << std::string("<z:row Title='\0a\x01\x1F\0' Code='3'/>", 31) + kEnd
            << std::string("<2:3><7:\0a\x01\x1F\0><0:>\n", 19);
        // Layout inside a tag carries no meaning: line breaks, tabs and spaces around the equals
        // sign are skipped, and an apostrophe is plain data between double quotes.
        QTest::newRow("double quotes, space around =, wrapped tag")
            << "<z:row\r\n\t\t Code = \"5\"\tTitle=\"it's\"\r\n/>" + kEnd
            << std::string("<2:5><7:it's><0:>\n");
        QTest::newRow("quote of the other kind inside") << "<z:row Title=\"'\"/><z:row Title='\"'/>" + kEnd
                                                        << std::string("<0:><7:'><0:>\n<0:><7:\"><0:>\n");
        QTest::newRow("empty section") << std::string("\r\n") + kEnd << std::string("");
        QTest::newRow("space after the end") << kEnd + "\r\n\t " << std::string("");
    }
    void takesPlainData()
    {
        QFETCH(std::string, data);
        QFETCH(std::string, rows);
        const std::optional<Table> table = scan(data);
        QVERIFY2(table.has_value(), "the scanner handed the data back");
        // All rows are joined into one text, so a missing, extra or reordered row fails the
        // comparison just as a wrong value does.
        std::string got;
        for (const store::Row& row : table->rows)
            got += describe(row.values) + "\n";
        QCOMPARE(got, rows);
    }

    // The files the recordset platform writes are the plain form: the scanner reads them all
    // (so the comparisons below compare the scanner with the tree), except a hierarchical one.
    void takesRecordedFiles()
    {
        const QStringList fixtures = QDir(testsupport::fixturesDir()).entryList({QStringLiteral("*.xml")});
        if (fixtures.isEmpty())
            QSKIP("no recorded files");
        for (const QString& name : fixtures) {
            if (name.startsWith(QStringLiteral("19"))) // UTF-16: read after conversion
                continue;
            const std::string bytes = testsupport::readAll(testsupport::fixturePath(name)).toStdString();
            // A full read is done first only to get the schema this file declares. The rows are
            // then cleared, so that the scanner starts from the right columns and an empty table.
            Table table = store::readTable(bytes, "test.xml");
            table.rows.clear();
            table.deletedRows.clear();
            store::RowBuilder builder(table, "test.xml", false);
            // The opening tag is 9 characters long, hence data + 9 below: the scanner starts at
            // the first byte after it, as it does in scan().
            const std::size_t data = bytes.find("<rs:data>");
            QVERIFY(data != std::string::npos);
            store::TextWindow window(std::string_view(bytes).substr(data + 9));
            store::DataScanner scanner(window, window.text().data(),
                                       store::DataScanner::Names{"rs", "z", "row"}, builder);
            // Checks only whether the scanner takes the file: yes for a flat table, no for a
            // hierarchical one. The values of the same files are compared in sameEitherWay().
            QCOMPARE(scanner.read(), !table.schema.hierarchical);
        }
    }

    void decodesReferences()
    {
        // Covers the five named entities, then the same character in hex and decimal: x26 and 38
        // are both an ampersand, x4e2D (mixed case) and 20013 the same Chinese character. x1F600
        // needs four bytes in UTF-8. A TAB or LF written as a reference must arrive as that
        // character.
        const std::optional<Table> table = scan(
            "<z:row Title='&lt;&gt;&amp;&apos;&quot;|&#x26;&#38;&#x4e2D;&#20013;&#x1F600;|&#x9;&#10;'/>" +
            kEnd);
        QVERIFY(table);
        QCOMPARE(table->rows.at(0).values.at(1).asText(), std::string("<>&'\"|&&中中\U0001F600|\t\n"));
    }

    void pendingChanges()
    {
        // The section deliberately mixes the kinds: a changed row, a changed row without new
        // values, two new rows, an untouched row and a deleted one. That order differs from the
        // order of the result, which is what the index checks below rely on.
        const std::optional<Table> table =
            scan("\r\n\t<rs:update>\r\n\t\t<rs:original>\r\n\t\t\t<z:row Code='1' Title='Old' "
                 "When='2001-01-01T00:00:00'/>\r\n\t\t</rs:original>\r\n\t\t<z:row Title='New' "
                 "rs:forcenull='When'/>\r\n\t</rs:update>\r\n"
                 "\t<rs:update><rs:original><z:row Code='3'/></rs:original></rs:update>\r\n"
                 "\t<rs:insert>\r\n\t\t<z:row Code='9' rs:forcenull='Title'/>\r\n\t\t<z:row Code='10'/>\r\n"
                 "\t</rs:insert>\r\n"
                 "\t<z:row Code='2'/>\r\n"
                 "\t<rs:delete>\r\n\t\t<z:row Code='4' Title='Gone'/>\r\n\t</rs:delete>\r\n" +
                 kEnd);
        QVERIFY(table);
        // Two updates, two inserts and one plain row make five. The deleted row is not among them;
        // it goes to deletedRows.
        QCOMPARE(table->rows.size(), std::size_t(5));
        const store::Row& changed = table->rows[0];
        QCOMPARE(changed.status, RowStatus::Modified);
        QCOMPARE(changed.values.at(1).asText(), std::string("New"));
        QVERIFY(changed.values.at(2).isNull());
        QCOMPARE(changed.change->original.at(1).asText(), std::string("Old"));
        // The flags are in column order. The changed row does not mention Code, gives Title and
        // names When in rs:forcenull, so the result is false, true, true: a forced null counts as
        // assigned, and a column not mentioned does not.
        QCOMPARE(changed.change->assigned, (std::vector<bool>{false, true, true}));
        QCOMPARE(table->rows[1].status, RowStatus::Modified);
        // This update block holds only the original row. It still counts as modified, but with no
        // column assigned.
        QCOMPARE(table->rows[1].change->assigned, (std::vector<bool>{false, false, false}));
        // The plain row with Code 2 stands after the insert block in the data, yet comes before
        // the new rows here.
        QCOMPARE(table->rows[2].values.at(0).asInteger(), std::int64_t(2));
        QCOMPARE(table->rows[2].status, RowStatus::Unmodified);
        // New rows come last; an explicit null is remembered for the rewrite.
        QCOMPARE(table->rows[3].status, RowStatus::New);
        QVERIFY(table->rows[3].change);
        // Code has a value and Title is forced to null, so both are assigned; When was not
        // mentioned.
        QCOMPARE(table->rows[3].change->assigned, (std::vector<bool>{true, true, false}));
        // The other new row has no rs:forcenull, so no change record is kept for it.
        QVERIFY(!table->rows[4].change);
        QCOMPARE(table->deletedRows.size(), std::size_t(1));
        QCOMPARE(table->deletedRows[0].at(1).asText(), std::string("Gone"));
    }

    void handsBackWhatItDoesNotTake_data()
    {
        QTest::addColumn<std::string>("data");
        // These cases fall into two groups. Some are well-formed XML outside the plain form, such
        // as a comment; others are broken, such as a bare ampersand or a missing quote. The
        // scanner answers both the same way, by handing back, and it is left to the tree to read
        // the file or to name the error.
        QTest::newRow("comment") << "<!-- x --><z:row Code='1'/>" + kEnd;
        QTest::newRow("text between rows") << "x<z:row Code='1'/>" + kEnd;
        // Other is none of the three columns of threeColumnTable().
        QTest::newRow("undeclared attribute") << "<z:row Code='1' Other='2'/>" + kEnd;
        // A declaration on a row could give the prefix z another meaning, while the scanner goes
        // by the fixed prefixes it was given.
        QTest::newRow("namespace declaration") << "<z:row xmlns:z='urn:x' Code='1'/>" + kEnd;
        QTest::newRow("forcenull of another prefix") << "<z:row x:forcenull='Code'/>" + kEnd;
        QTest::newRow("bare <") << "<z:row Title='a<b'/>" + kEnd;
        QTest::newRow("control character between rows") << "<z:row Code='1'/>\x01" + kEnd;
        // The explicit length of 28 keeps the NUL, which is byte 16, and the attribute behind it.
        QTest::newRow("NUL between attributes") << std::string("<z:row Code='1'\0 Title='a'/>", 28) + kEnd;
        QTest::newRow("control character in a tag") << "<z:row Code='1'/><rs:insert\x1F>" + kEnd;
        QTest::newRow("control character after the root") << kEnd + "\r\n\x02";
        QTest::newRow("bare &") << "<z:row Title='a&b'/>" + kEnd;
        QTest::newRow("unknown entity") << "<z:row Title='&nbsp;'/>" + kEnd;
        QTest::newRow("reference without ;") << "<z:row Title='&#65'/>" + kEnd;
        // None of the next three references names a character that XML allows: NUL, a surrogate
        // (D800 to DFFF), and a number above 10FFFF, the last code point.
        QTest::newRow("reference to NUL") << "<z:row Title='&#0;'/>" + kEnd;
        QTest::newRow("reference to a surrogate") << "<z:row Title='&#xD800;'/>" + kEnd;
        QTest::newRow("reference past U+10FFFF") << "<z:row Title='&#x110000;'/>" + kEnd;
        QTest::newRow("no space between attributes") << "<z:row Code='1'Title='a'/>" + kEnd;
        QTest::newRow("value without quotes") << "<z:row Code=1/>" + kEnd;
        QTest::newRow("row with content") << "<z:row Code='1'></z:row>" + kEnd;
        QTest::newRow("row of another prefix") << "<y:row Code='1'/>" + kEnd;
        QTest::newRow("longer element name") << "<z:rows Code='1'/>" + kEnd;
        QTest::newRow("empty insert block") << "<rs:insert/>" + kEnd;
        QTest::newRow("update without original") << "<rs:update><z:row Code='1'/></rs:update>" + kEnd;
        QTest::newRow("changed row before original")
            << "<rs:update><z:row Code='1'/><rs:original><z:row Code='1'/></rs:original></rs:update>" + kEnd;
        // The end of the section arrives while the insert block is still open.
        QTest::newRow("unclosed block") << "<rs:insert><z:row Code='1'/>" + kEnd;
        QTest::newRow("mismatched end tag") << std::string("<rs:insert></rs:delete>") + kEnd;
        // Here and in the next two cases the input simply ends: in a value, in a tag, and between
        // rows before the section is closed. Running out of text must not pass for the end of the
        // data.
        QTest::newRow("truncated in a value") << std::string("<z:row Title='abc");
        QTest::newRow("truncated in a tag") << std::string("<z:row Code='1'");
        QTest::newRow("no end of the section") << std::string("<z:row Code='1'/>");
        QTest::newRow("element after the section") << std::string("</rs:data><rs:data></rs:data></xml>");
        // throughTheTree() depends on this case.
        QTest::newRow("comment after the root") << kEnd + "<!-- -->";
        QTest::newRow("second root") << kEnd + "<xml/>";
    }
    void handsBackWhatItDoesNotTake()
    {
        QFETCH(std::string, data);
        // Only the hand-back is checked. scan() returns an empty optional for it, whereas an
        // exception from the scanner would fail the test.
        QVERIFY(!scan(data));
    }

    // A window onto a file may end anywhere: inside a name, a value, a reference, a character
    // of three bytes, a tag. Whatever its size, the rows come out the same.
    void windowEndsAnywhere()
    {
        // The text gathers what a window edge could split: three-byte and four-byte characters,
        // numeric and named references, a wrapped tag, both kinds of quotes, and the update,
        // insert and delete blocks with their nested tags.
        const std::string data =
            "\r\n\t<z:row Code='1' Title='学生&#x4E2D;&lt;名册&gt;' When='2026-01-02T03:04:05'/>\r\n"
            "\t<z:row\r\n\t\t Title = \"it&apos;s\" Code=\"2\"/>\r\n"
            "\t<rs:update>\r\n\t\t<rs:original>\r\n\t\t\t<z:row Code='3' "
            "Title='旧'/>\r\n\t\t</rs:original>\r\n"
            "\t\t<z:row Title='新' rs:forcenull='When'/>\r\n\t</rs:update>\r\n"
            "\t<rs:insert>\r\n\t\t<z:row Code='9' rs:forcenull='Title'/>\r\n\t</rs:insert>\r\n"
            "\t<rs:delete>\r\n\t\t<z:row Code='4' Title='\U0001F600'/>\r\n\t</rs:delete>\r\n" +
            kEnd + "\r\n";
        // The read from memory is the reference. It has to succeed first, or the comparisons below
        // would have nothing to compare with.
        const std::optional<Table> whole = scan(data);
        QVERIFY(whole);
        // The small sizes run without a gap up to 13, so that the edges shift byte by byte through
        // names and references; then come sizes at and next to 16, 32 and 64. At 1000 the whole
        // text, under 500 bytes, fits in the first window. The size goes into the failure message.
        for (std::size_t capacity :
             {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 23, 31, 32, 33, 47, 64, 100, 1000}) {
            const std::optional<Table> windowed = scanFile(data, capacity);
            QVERIFY2(windowed, std::to_string(capacity).c_str());
            const std::string difference = rowDifference(*whole, *windowed);
            QVERIFY2(difference.empty(), (std::to_string(capacity) + ": " + difference).c_str());
        }
        // What the scanner does not take it does not take through a window either.
        const std::string refused = data.substr(0, 200) + "<!-- -->" + data.substr(200);
        QVERIFY(!scan(refused));
        // The text is inserted at byte 200, so with a capacity of 1, 7 or 64 it is met only after
        // the first window, and with 1000 inside it.
        for (std::size_t capacity : {1, 7, 64, 1000})
            QVERIFY(!scanFile(refused, capacity));
        QVERIFY(!scanFile(data + "x", 16)); // text after the root, past the first window
    }

    // A file larger than the window reads from disk as it reads from memory, with the same
    // table or the same error.
    void largeFileSameFromDisk_data()
    {
        QTest::addColumn<std::string>("bytes");
        std::string rows;
        // The row number stands in both Code and Title, so that the cases below can find one
        // particular row far into the file by searching for its text.
        for (int i = 1; i <= 3000; ++i) {
            rows += "\t<z:row Code='" + std::to_string(i) + "' Title='学生名册第" + std::to_string(i) + "行";
            if (i == 1700)
                rows += std::string(100000, 'x') + "名"; // one value longer than the window
            rows += "' When='2026-01-02T03:04:05'/>\r\n";
        }
        const std::string plain = fileWithData("\r\n" + rows + kEnd);
        QTest::newRow("plain") << plain;
        QTest::newRow("bom") << "\xEF\xBB\xBF" + plain;
        std::string badUtf8 = plain;
        // The first character of the searched text takes three bytes in UTF-8; +2 overwrites its
        // last one with FF, a byte that never occurs in UTF-8. The file keeps its length.
        badUtf8[plain.find("第2500行") + 2] = '\xFF';
        QTest::newRow("invalid UTF-8 far in") << badUtf8;
        std::string badValue = plain;
        // Both texts are 11 characters long, so nothing after them moves. Only the number becomes
        // unreadable, in row 2600.
        badValue.replace(plain.find("Code='2600'"), 11, "Code='x600'");
        QTest::newRow("bad value far in") << badValue;
        std::string comment = plain;
        // The comment lands between rows 1999 and 2000 and leaves the XML well-formed. The scanner
        // gives up there with many rows already read, and the table must still come out whole,
        // with no row doubled or lost.
        comment.insert(plain.find("\t<z:row Code='2000'"), "<!-- -->");
        QTest::newRow("comment far in") << comment;
        // From the end, 18 bytes are kEnd, 4 the tag's close and line break, and 1 the closing
        // quote. The other 7 come from the last date, which stops after "2026-01-02T0", so the
        // file ends inside a value.
        QTest::newRow("cut off") << plain.substr(0, plain.size() - 30);
    }
    void largeFileSameFromDisk()
    {
        QFETCH(std::string, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tblLarge.xml"));
        QVERIFY(testsupport::writeAll(path, QByteArray::fromStdString(bytes)));
        Table fromMemory, fromDisk;
        const std::string memoryError = outcome(bytes, fromMemory);
        std::string diskError;
        try {
            fromDisk = store::readTableFile(path.toStdString());
        } catch (const StoreError& e) {
            // Must be put together exactly as in outcome(), since the two texts are compared as
            // they stand.
            diskError = std::to_string(static_cast<int>(e.kind())) + ": " + e.problem();
        }
        QCOMPARE(diskError, memoryError);
        if (memoryError.empty()) {
            // Guards against both reads agreeing on a table that is too short.
            QCOMPARE(fromDisk.rows.size(), std::size_t(3000));
            const std::string difference = rowDifference(fromMemory, fromDisk);
            QVERIFY2(difference.empty(), difference.c_str());
        }
    }

    // Any file, read as it is and read through the tree, gives the same table or the same error.
    void sameEitherWay_data()
    {
        QTest::addColumn<std::string>("bytes");
        const QStringList fixtures = QDir(testsupport::fixturesDir()).entryList({QStringLiteral("*.xml")});
        for (const QString& name : fixtures) {
            if (name.startsWith(QStringLiteral("19"))) // UTF-16: the appended comment would not be text
                continue;
            QTest::newRow(name.toUtf8().constData())
                << testsupport::readAll(testsupport::fixturePath(name)).toStdString();
        }
        for (const char* table : {"tblStudent", "tblClass", "tblExam", "tblSubject", "tblUser"}) {
            const QByteArray bytes =
                testsupport::readAll(testsupport::shippedTablePath(QString::fromUtf8(table)));
            if (!bytes.isEmpty())
                QTest::newRow(table) << bytes.toStdString();
        }
        QTest::newRow("value errors in order")
            << fileWithData("<z:row Code='1'/><z:row Code='x'/><z:row When='never'/>" + kEnd);
        QTest::newRow("value error in a changed row")
            << fileWithData("<rs:update><rs:original><z:row Code='1'/></rs:original><z:row Code='2.5'/>"
                            "</rs:update>" +
                            kEnd);
        QTest::newRow("column given twice") << fileWithData("<z:row Code='1' Title='a' Code='2'/>" + kEnd);
        QTest::newRow("column given twice after the fields in order") << fileWithData(
            "<z:row Code='1' Title='a' When='2026-01-02T03:04:05' Title='b'/>" + rowsAfter() + kEnd);
        QTest::newRow("column given twice, out of order first")
            << fileWithData("<z:row Title='a' Code='1' Title='b'/>" + rowsAfter() + kEnd);
        QTest::newRow("forced null in plain rows, after and before fields in order")
            << fileWithData("<z:row Code='1' Title='a' rs:forcenull='Title When'/>"
                            "<z:row rs:forcenull='Code' Code='2' Title='b'/>" +
                            rowsAfter() + kEnd);
        QTest::newRow("forced null then a value")
            << fileWithData("<rs:insert><z:row rs:forcenull='Title Code' Code='3'/></rs:insert>" + kEnd);
        QTest::newRow("entities") << fileWithData("<z:row Title='&#x3c;&#60;&lt;&#x4E2D;'/>" + kEnd);
        QTest::newRow("control characters in values") << fileWithData(
            std::string("<z:row Title='\0\x01&amp;\x1F\r\n'/><rs:insert><z:row Title='\0'/>", 56) +
            "</rs:insert>" + kEnd);
        QTest::newRow("control character between rows")
            << fileWithData("<z:row Code='1'/>\x01<z:row Code='x'/>" + kEnd);
        QTest::newRow("reference to NUL") << fileWithData("<z:row Title='a&#x0;b'/>" + kEnd);
        QTest::newRow("bom") << "\xEF\xBB\xBF" + fileWithData("<z:row Code='1'/>" + kEnd);
        QTest::newRow("declaration") << "<?xml version='1.0'?>\r\n" +
                                            fileWithData("<z:row Code='1'/>" + kEnd);
        QTest::newRow("data before the schema")
            << std::string("<xml xmlns:rs='urn:schemas-microsoft-com:rowset'><rs:data></rs:data></xml>");
        QTest::newRow("rs:data inside the schema")
            << "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
               "xmlns:rs='urn:schemas-microsoft-com:rowset' "
               "xmlns:z='#RowsetSchema'><s:Schema><rs:data></rs:data><s:ElementType name='row'>"
               "<s:AttributeType name='a'/></s:ElementType></s:Schema><rs:data><z:row a='1'/>" +
                   kEnd;
    }
    void sameEitherWay()
    {
        QFETCH(std::string, bytes);
        Table direct, tree;
        const std::string directError = outcome(bytes, direct);
        const std::string treeError = outcome(throughTheTree(bytes), tree);
        QCOMPARE(directError, treeError);
        if (directError.empty()) {
            const std::string difference = rowDifference(direct, tree);
            QVERIFY2(difference.empty(), difference.c_str());
        }
    }

    // Twice in a row: at once, after the fields in column order (whose loop runs on the long rows
    // after it), and after a field out of order.
    void columnGivenTwiceIsMalformed_data()
    {
        QTest::addColumn<std::string>("row");
        QTest::newRow("at once") << std::string("<z:row Code='1' Code='1'/>");
        QTest::newRow("after the fields in order")
            << "<z:row Code='1' Title='a' When='2026-01-02T03:04:05' Title='b'/>" + rowsAfter();
        QTest::newRow("the first one in order")
            << "<z:row Code='1' When='2026-01-02T03:04:05' Code='2'/>" + rowsAfter();
        QTest::newRow("after one out of order") << "<z:row Title='a' Code='1' Title='b'/>" + rowsAfter();
    }
    void columnGivenTwiceIsMalformed()
    {
        QFETCH(std::string, row);
        const std::string bytes = fileWithData(row + kEnd);
        QCOMPARE(testsupport::errorOf([&] { store::readTable(bytes, "test.xml"); }), ErrorKind::Malformed);
        QCOMPARE(testsupport::errorOf([&] { store::readTable(throughTheTree(bytes), "test.xml"); }),
                 ErrorKind::Malformed);
    }

    // The recorded files, the shipped tables and the project's own test files read from a
    // file through a window of a few bytes (so that it ends inside names, values, references
    // and characters) exactly as they read from memory, or fail the same.
    void filesSameThroughATinyWindow()
    {
        QStringList paths;
        for (const QString& name : QDir(testsupport::fixturesDir()).entryList({QStringLiteral("*.xml")}))
            paths << testsupport::fixturePath(name);
        for (const char* table : {"tblStudent", "tblClass", "tblExam", "tblSubject", "tblUser"})
            paths << testsupport::shippedTablePath(QString::fromUtf8(table));
        for (const char* folder : {"controls", "aliases", "broken", "fuzz-regressions"}) {
            const QDir dir(testsupport::testDataPath(QString::fromUtf8(folder)));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                paths << dir.filePath(name);
        }
        // QVERIFY2 leaves the function at the first failure, so the reset sits in a destructor: it
        // runs on that path too, and the tests after this one get the default window back (0
        // selects it).
        struct DefaultWindowAfter {
            ~DefaultWindowAfter() { store::setFileWindowBytesForTesting(0); }
        } restore;
        // The setting stays in force for later calls of readTableFile(), so it is made once per
        // size and serves all the paths.
        for (std::size_t window : {7, 1, 64}) {
            store::setFileWindowBytesForTesting(window);
            for (const QString& path : paths) {
                const std::string bytes = testsupport::readAll(path).toStdString();
                Table fromMemory, fromFile;
                const std::string memoryError = outcome(bytes, fromMemory);
                std::string fileError;
                try {
                    fromFile = store::readTableFile(path.toStdString());
                } catch (const StoreError& e) {
                    fileError = std::to_string(static_cast<int>(e.kind())) + ": " + e.problem();
                }
                const std::string where = std::to_string(window) + " " + path.toStdString();
                // QVERIFY2 instead of QCOMPARE, because the message has to name the window size
                // and the file among the many this loop goes through.
                QVERIFY2(fileError == memoryError, (where + ": " + fileError + " vs " + memoryError).c_str());
                // Also runs when both reads failed: the two tables are then still as constructed
                // and have to compare equal.
                const std::string difference = testsupport::tableDifference(fromMemory, fromFile);
                QVERIFY2(difference.empty(), (where + ": " + difference).c_str());
            }
        }
    }

    // A value's end (its quote, or the '&' or '<' that stops it) at every place of two 32-byte
    // blocks and the bytes after them, from every start within a block, in text of CJK bytes
    // (whose high bit a signed compare would misread); the other quote and other markup never
    // stop it; with no stop the search runs to the end, whatever the length.
    void valueStopAtEveryPlace_data() { addEveryWidth(); }
    void valueStopAtEveryPlace()
    {
        QFETCH(store::scan::Width, width);
        const BestWidthAfter reset;
        if (!store::scan::setWidthForTesting(width))
            QSKIP("the processor does not have these instructions");
        QCOMPARE(store::scan::width(), width);
        const std::string filler = "\xE5\xAD\xA6>\"x"; // 学, then markup that is no stop here
        std::string text(256, 'a');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = filler[i % filler.size()];
        for (const char stop : {'\'', '&', '<'}) {
            for (std::size_t start = 0; start < 32; ++start) {
                for (std::size_t at = 0; at < 80; ++at) {
                    std::string bytes = text;
                    bytes[start + at] = stop;
                    const char* begin = bytes.data() + start;
                    const char* end = begin + at + 1 + (at % 37); // the stop is sometimes the last byte
                    const char* found = store::scan::findValueStop(begin, end, '\'');
                    QVERIFY2(found == begin + at,
                             (std::string(1, stop) + " from " + std::to_string(start) + " at " +
                              std::to_string(at) + ", found at " + std::to_string(found - begin))
                                 .c_str());
                    QVERIFY(store::scan::findValueStopWide(begin, end, '\'') == begin + at);
                    // The short way for a value that ends in its first sixteen bytes: only at a
                    // quote with nothing before it, and only when sixteen bytes are there.
                    const char* plainEnd = store::scan::findPlainEnd(begin, end, '\'');
                    const bool plain = stop == '\'' && at < 16 && end - begin >= 16;
                    QVERIFY(plainEnd == (plain ? begin + at : nullptr));
                }
            }
        }
        for (std::size_t length = 0; length < 100; ++length) {
            const char* begin = text.data() + length % 32;
            QVERIFY(store::scan::findValueStop(begin, begin + length, '\'') == begin + length);
        }
        std::string doubled = text; // the other quote stops a value in double quotes only
        doubled[40] = '\'';
        QVERIFY(store::scan::findValueStop(doubled.data(), doubled.data() + 100, '"') == doubled.data() + 4);
        QVERIFY(store::scan::findValueStop(doubled.data() + 5, doubled.data() + 100, '\'') ==
                doubled.data() + 40);
    }

    // Values whose closing quote, reference or next attribute falls on every byte around the end
    // of the window (a chunk of the file as read) read as they do from memory: the window ends
    // inside values, on their quote and just after it.
    void valueEndsAtTheEndOfAChunk_data() { addEveryWidth(); }
    void valueEndsAtTheEndOfAChunk()
    {
        QFETCH(store::scan::Width, width);
        const BestWidthAfter reset;
        if (!store::scan::setWidthForTesting(width))
            QSKIP("the processor does not have these instructions");
        for (std::size_t length = 0; length < 70; ++length) {
            std::string title;
            for (std::size_t i = 0; i < length; ++i)
                title += i % 5 == 4 ? "\xE5\xAD\xA6" : std::string(1, char('a' + i % 26));
            const std::string data = "<z:row Code='" + std::to_string(length) + "' Title='" + title +
                                     "'/><z:row Title='" + title + "&amp;" + title + "' Code='2'/>" + kEnd;
            const std::optional<Table> fromMemory = scan(data);
            QVERIFY(fromMemory.has_value());
            QCOMPARE(fromMemory->rows.size(), std::size_t(2));
            QCOMPARE(fromMemory->rows[0].values[1], Value::text(title));
            QCOMPARE(fromMemory->rows[1].values[1], Value::text(title + "&" + title));
            for (std::size_t window = 24; window <= 72; window += 8) {
                const std::optional<Table> fromFile = scanFile(data, window);
                QVERIFY2(fromFile.has_value(),
                         (std::to_string(length) + " " + std::to_string(window)).c_str());
                const std::string difference = testsupport::tableDifference(*fromMemory, *fromFile);
                QVERIFY2(difference.empty(), (std::to_string(window) + ": " + difference).c_str());
            }
        }
    }

    // The loop over a row's fields in column order (values looked at 64 bytes wide): values of
    // every length up to past its reach, ASCII, Chinese and mixed, with a reference at every
    // place, tags broken over lines, read from memory and from a file through windows that end
    // anywhere in them, with each width: the same rows as the tree gives.
    void fieldsInOrderSameEveryWay_data() { addEveryWidth(); }
    void fieldsInOrderSameEveryWay()
    {
        QFETCH(store::scan::Width, width);
        const BestWidthAfter reset;
        if (!store::scan::setWidthForTesting(width))
            QSKIP("the processor does not have these instructions");
        std::string data = "\r\n";
        for (std::size_t length = 0; length < 90; ++length) {
            std::string title;
            for (std::size_t i = 0; i < length; ++i) {
                if (length % 5 == 4 && i == length * (length % 7) / 7)
                    title += "&amp;"; // a reference somewhere in the first 64 bytes, or past them
                if (length % 3 == 1)
                    title += i % 2 ? "\xE5\xAD\xA6" : "a"; // 学
                else
                    title += length % 3 == 2 ? "\xE5\x90\x8D" : std::string(1, char('a' + i % 26)); // 名
            }
            data += "\t<z:row Code='" + std::to_string(length) + "' Title='" + title + "'" +
                    (length % 4 == 0 ? "\r\n\t\t" : "") + " When='2026-01-02T03:04:05'/>\r\n";
        }
        const std::string bytes = fileWithData(data + kEnd);
        Table direct, tree;
        QCOMPARE(outcome(bytes, direct), std::string());
        QCOMPARE(outcome(throughTheTree(bytes), tree), std::string());
        QCOMPARE(direct.rows.size(), std::size_t(90));
        QCOMPARE(rowDifference(direct, tree), std::string());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tblInOrder.xml"));
        QVERIFY(testsupport::writeAll(path, QByteArray::fromStdString(bytes)));
        struct DefaultWindowAfter {
            ~DefaultWindowAfter() { store::setFileWindowBytesForTesting(0); }
        } restore;
        for (std::size_t window = 150; window <= 900; window += 29) {
            store::setFileWindowBytesForTesting(window);
            const Table fromFile = store::readTableFile(path.toStdString());
            const std::string difference = rowDifference(direct, fromFile);
            QVERIFY2(difference.empty(), (std::to_string(window) + ": " + difference).c_str());
        }
    }

    // The inputs that the fuzzer once broke the reader with read the same either way too.
    void fuzzRegressionsSameEitherWay()
    {
        const QString folder = testsupport::testDataPath(QStringLiteral("fuzz-regressions"));
        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
        for (const QString& name : files) {
            const std::string bytes = testsupport::readAll(folder + QLatin1Char('/') + name).toStdString();
            Table direct, tree;
            const std::string directError = outcome(bytes, direct);
            if (!directError.empty())
                continue; // a broken file: the tree reported it either way
            // The direct read succeeded, so an error here would mean that the tree refuses a file
            // the reader takes.
            const std::string treeError = outcome(throughTheTree(bytes), tree);
            QVERIFY2(treeError.empty(), (name.toStdString() + ": " + treeError).c_str());
            const std::string difference = rowDifference(direct, tree);
            QVERIFY2(difference.empty(), (name.toStdString() + ": " + difference).c_str());
        }
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The include after it brings in
// the code moc generates for the class, which is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_datascanner)
#include "tst_datascanner.moc"
