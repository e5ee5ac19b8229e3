// The command-line table tool, run as a process: info, dump (CSV), rewrite, export
// (workbook), and its errors.

#include "support/StoreTestSupport.h"
#include "support/TableTool.h"
#include "support/XlsxReader.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using testsupport::runTool;
using testsupport::ToolOutput;

// Ends each record with CRLF, the last one included, so a table without rows is its header alone:
// csv({"ID,NAME"}) gives "ID,NAME\r\n". Nothing is quoted or escaped here; a record that needs
// quotes must be passed with them already in place.
QByteArray csv(const QList<QByteArray>& records)
{
    QByteArray out;
    for (const auto& record : records)
        out += record + "\r\n";
    return out;
}

// Leaves xml, s:Schema and s:ElementType open. A caller adds its columns, the s:extends element,
// the closing tags and the rows; used alone, as in the "truncated" row of
// unreadableFileIsReported, it is a table that breaks off inside its schema.
const QByteArray TableHead = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                             "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                             "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                             "\txmlns:z='#RowsetSchema'>\r\n"
                             "<s:Schema id='RowsetSchema'>\r\n"
                             "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";

// `name` and `datatype` go into the XML as they are, so they must already be escaped, and
// `datatype` is a run of single-quoted attributes, not a bare type name. `number` counts from 1 in
// the order the columns are added. rs:maybenull='false' does not oblige a row to carry the value:
// escapesTable leaves out day, at and amount in several rows and the dump shows them as empty
// fields.
QByteArray column(int number, const char* name, const char* datatype)
{
    // The name is wrapped in a QByteArray because two character pointers cannot be added; from
    // there on the whole chain is QByteArray addition.
    return "\t\t<s:AttributeType name='" + QByteArray(name) + "' rs:number='" + QByteArray::number(number) +
           "' rs:nullable='true' rs:write='true'>\r\n\t\t\t<s:datatype " + datatype +
           " rs:maybenull='false'/>\r\n\t\t</s:AttributeType>\r\n";
}

// Text that CSV must quote, and the column kinds whose text form the tool chooses itself.
QByteArray escapesTable()
{
    // Row 3 carries its line end as character references and row 4 as a bare LF inside the
    // attribute. An XML parser that follows the standard turns the bare one into a space, but the
    // dump and export tests expect it kept. Row 5 has an empty text, rows 2 to 5 lack day and at,
    // and '.5000' and '-12.0100' test both a missing leading zero and trailing zeros.
    return TableHead +
           column(1, "id", "dt:type='int' dt:maxLength='4' rs:precision='0' rs:fixedlength='true'") +
           column(2, "note", "dt:type='string' dt:maxLength='255' rs:precision='0'") +
           column(3, "day", "dt:type='date' dt:maxLength='6' rs:precision='0' rs:fixedlength='true'") +
           column(4, "at", "dt:type='time' dt:maxLength='6' rs:precision='0' rs:fixedlength='true'") +
           column(5, "amount",
                  "dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='4' rs:precision='10' "
                  "rs:fixedlength='true'") +
           "\t\t<s:extends type='rs:rowbase'/>\r\n\t</s:ElementType>\r\n</s:Schema>\r\n<rs:data>\r\n"
           "\t<z:row id='1' note='a,b' day='2026-06-12' at='14:30:15' amount='.5000'/>\r\n"
           "\t<z:row id='2' note='say &#x22;hi&#x22;' amount='-12.0100'/>\r\n"
           "\t<z:row id='3' note='two&#xD;&#xA;lines'/>\r\n"
           "\t<z:row id='4' note='raw\nline end'/>\r\n"
           "\t<z:row id='5' note=''/>\r\n"
           "</rs:data>\r\n</xml>";
}

// Numbers a spreadsheet number (a double) cannot hold exactly, beside ones it can.
QByteArray wideNumbersTable()
{
    // A double has 53 significant bits, so 9007199254740992 (2 to the 53rd) is held exactly and
    // the next whole number, 9007199254740993, is not. 12345678901234567.8901 has 21 digits, more
    // than the 17 a double can tell apart. The big value in row 3 is minus 2 to the 63rd, which a
    // double does hold, yet the export test expects text for it too: a magnitude past 2 to the
    // 53rd is enough.
    return TableHead +
           column(1, "id", "dt:type='int' dt:maxLength='4' rs:precision='0' rs:fixedlength='true'") +
           column(2, "big", "dt:type='i8' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'") +
           column(3, "exact",
                  "dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='4' rs:precision='28' "
                  "rs:fixedlength='true'") +
           "\t\t<s:extends type='rs:rowbase'/>\r\n\t</s:ElementType>\r\n</s:Schema>\r\n<rs:data>\r\n"
           "\t<z:row id='1' big='9007199254740992' exact='0.1000'/>\r\n"
           "\t<z:row id='2' big='9007199254740993' exact='12345678901234567.8901'/>\r\n"
           "\t<z:row id='3' big='-9223372036854775808' exact='-2.5000'/>\r\n"
           "</rs:data>\r\n</xml>";
}

// Picks up whatever tables the folder holds, so a new fixture joins the rewrite test without an
// edit here. Sorting by name keeps the order of the test rows the same from run to run.
QStringList fixtureNames()
{
    return QDir(testsupport::fixturesDir()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

// The fixture that info can describe but rewrite must refuse. It is therefore left out of the
// sweep in rewriteKeepsEveryRow_data and exempt from the pending check in infoListsColumnsAndRows.
const QString Hierarchical = QStringLiteral("25-hierarchical-sqlserver-lf.xml");

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name without the ending. The
// slots share no members: a test that writes files does so in a temporary folder of its own, so
// they can run alone or in another order. Across them the tool's exit codes are fixed as 0 for
// success, 1 for a file it could not read or write, and 2 for a wrong command line.
class tst_TablesTool : public QObject {
    Q_OBJECT

private slots:
    void dumpsRowsAsCsv_data();
    void dumpsRowsAsCsv();
    void dumpQuotesFieldsAndFormatsColumnKinds();
    void infoListsColumnsAndRows_data();
    void infoListsColumnsAndRows();
    void rewriteKeepsEveryRow_data();
    void rewriteKeepsEveryRow();
    void rewriteInPlace();
    void rewriteToAnEmptyNameNamesTheOutput();
    void rewriteRefusesHierarchicalTable();
    void exportWritesCells_data();
    void exportWritesCells();
    void exportToUnwritableFolderWritesNothing();
    void unreadableFileIsReported_data();
    void unreadableFileIsReported();
    void badUsage_data();
    void badUsage();
};

// The expected text is the table as it stands with its pending changes applied, header first, in
// the column order of the file.
void tst_TablesTool::dumpsRowsAsCsv_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("types: boolean, currency, double, date")
        << "01-types-basic-pending-insert.xml"
        << csv({"ID,FLAG,AMOUNT,RATIO,WHEN_AT", "1,True,1234.56,3.14159,2001-02-03 04:05:06",
                "-2,False,-7.89,-0.25,1999-12-31 23:59:58"});
    QTest::newRow("entities decoded, empty text")
        << "02-strings-ascii-escapes-empty.xml"
        << csv({"ID,NAME,NOTE", "1,alpha,plain ascii", "2,reserved,Joe's Garage & <xml>", "3,empty,"});
    QTest::newRow("null and empty") << "03-nulls-forcenull-vs-empty.xml"
                                    << csv({"ID,MAYBE_TEXT,MAYBE_INT", "1,,", "2,,0"});
    QTest::newRow("wide text") << "04-korean-wide-strings.xml"
                               << csv({"ID,WORD,TAIL", "1,가,각", "2,한글,마지막", "3,홍길동,끝값"});
    // The header is still written when there are no rows, so a reader can tell an empty table from
    // a failed dump.
    QTest::newRow("no rows") << "06-empty-rowset.xml" << csv({"ID,NAME"});
    QTest::newRow("binary as lower-case hex")
        << "08-binary-binhex.xml" << csv({"ID,BYTES_FIXED,BYTES_LONG", "1,000102ff,deadbeef00102030"});
    // Row 2 is missing because its deletion is pending: info reports one deleted row for this same
    // fixture. The header carries the real column names, not the short aliases such as c1 that the
    // rows of the file use.
    QTest::newRow("aliased names, pending changes applied")
        << "12-alias-names-space-digit-dash.xml"
        << csv({"ID,Field Space Text,1LeadingInteger,Name-With-Dash,한글 필드",
                "1,alpha-updated,11,dash-one-updated,한글_4_값", "3,gamma,30,dash-three,한글_3_값",
                "4,delta,40,dash-four,한글_5_값"});
    // The fraction is written with nine digits, so .987 seconds comes out as .987000000. Export
    // drops the fraction of the same fixture instead.
    QTest::newRow("nine-digit fraction kept")
        << "15-timestamp-fractional-seconds.xml"
        << csv({"ID,TS", "1,2026-01-02 03:04:05.987000000", "3,", "4,2026-04-05 06:07:08.250000000"});
    // Digits are the fewest that read back as the same value in the column's own precision. The
    // smallest single is 1e-45 here and would be 1.401298464324817e-45 if printed as a double;
    // likewise 5e-324 is the same double as the 4.940656458412465e-324 in the export rows.
    QTest::newRow("single and double extremes, shortest forms")
        << "17-float-double-extremes.xml"
        << csv({"ID,SINGLE_VALUE,DOUBLE_VALUE", "1,3.402823e+38,1.7976931348623157e+308", "3,1e-45,5e-324",
                "4,,", "5,-1e-45,-5e-324", "6,0,0"});
    QTest::newRow("GUIDs braced") << "23-uuid-values.xml"
                                  << csv({"ID,VALUE_FIELD", "1,{01234567-89AB-CDEF-0123-456789ABCDEF}",
                                          "3,{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}",
                                          "4,{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"});
}

void tst_TablesTool::dumpsRowsAsCsv()
{
    QUILLON_REQUIRE_FIXTURES();
    QFETCH(QString, fixture);
    QFETCH(QByteArray, expected);

    const ToolOutput run = runTool({QStringLiteral("dump"), testsupport::fixturePath(fixture)});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Compared byte for byte as a whole, so a changed line end, an extra record or a lost final
    // CRLF fails too.
    QCOMPARE(run.out, expected);
}

// Needs no fixtures, since it writes its own table.
void tst_TablesTool::dumpQuotesFieldsAndFormatsColumnKinds()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("escapes.xml"));
    QVERIFY(testsupport::writeAll(path, escapesTable()));

    const ToolOutput run = runTool({QStringLiteral("dump"), path});
    QCOMPARE(run.exitCode, 0);
    // A comma, a quote or a line end puts the field in quotes, with inner quotes doubled. Line
    // ends inside a field stay as they were, so record 4 holds a bare LF although records end in
    // CRLF. The amount gains a leading zero and loses trailing ones (.5000 becomes 0.5). A value
    // that is left out (row 4) and an empty text (row 5) both give an empty field without quotes,
    // so CSV cannot tell them apart.
    QCOMPARE(run.out, csv({"id,note,day,at,amount", "1,\"a,b\",2026-06-12,14:30:15,0.5",
                           "2,\"say \"\"hi\"\"\",,,-12.01", "3,\"two\r\nlines\",,,", "4,\"raw\nline end\",,,",
                           "5,,,,"}));
}

// A row lists only the lines it cares about; infoListsColumnsAndRows looks for them anywhere in
// the output, in whatever order, and accepts further lines. One exception: a fixture with pending
// changes must have its "pending:" line listed here.
void tst_TablesTool::infoListsColumnsAndRows_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QList<QByteArray>>("expectedLines");

    QTest::newRow("declared types and pending rows")
        << "01-types-basic-pending-insert.xml"
        << QList<QByteArray>{"columns: 5",
                             "  1. ID: int, maxLength 4",
                             "  2. FLAG: boolean, maxLength 2",
                             "  3. AMOUNT: number (rs:dbtype currency), maxLength 8",
                             "  4. RATIO: float, maxLength 8",
                             "  5. WHEN_AT: dateTime (rs:dbtype variantdate), maxLength 16",
                             "rows: 2",
                             "pending: 2 new, 0 modified, 0 deleted"};
    // "rows" counts new rows but not deleted ones: the dump of this fixture shows records 1, 3 and
    // 4, which makes 3, while the deleted row appears only in the pending line. "written as" is
    // the attribute name that stands for the column in the row elements.
    QTest::newRow("aliases and deleted rows")
        << "12-alias-names-space-digit-dash.xml"
        << QList<QByteArray>{"columns: 5",
                             "  2. Field Space Text: string, maxLength 80 (written as c1)",
                             "  3. 1LeadingInteger: int, maxLength 4 (written as c2)",
                             "  4. Name-With-Dash: string (rs:dbtype str), maxLength 80 (written as c3)",
                             "rows: 3",
                             "pending: 1 new, 1 modified, 1 deleted"};
    QTest::newRow("no rows") << "06-empty-rowset.xml"
                             << QList<QByteArray>{"columns: 2", "  2. NAME: string, maxLength 40", "rows: 0"};
    QTest::newRow("hierarchical") << Hierarchical
                                  << QList<QByteArray>{
                                         "hierarchical: yes (child rowsets; cannot be rewritten)"};
}

void tst_TablesTool::infoListsColumnsAndRows()
{
    QUILLON_REQUIRE_FIXTURES();
    QFETCH(QString, fixture);
    QFETCH(QList<QByteArray>, expectedLines);

    const QString path = testsupport::fixturePath(fixture);
    const ToolOutput run = runTool({QStringLiteral("info"), path});
    QCOMPARE(run.exitCode, 0);
    // info ends its lines with a plain LF, unlike the CRLF of dump; a CR left at the end of a line
    // would make the exact matches below fail.
    const QList<QByteArray> lines = run.out.split('\n');
    QCOMPARE(lines.value(0), "file: " + path.toUtf8());
    for (const auto& expected : expectedLines)
        QVERIFY2(lines.contains(expected), expected.constData());
    // A table without pending changes says nothing about them.
    const bool expectsPending =
        std::any_of(expectedLines.begin(), expectedLines.end(),
                    [](const QByteArray& line) { return line.startsWith("pending:"); });
    // The hierarchical row is exempt because it lists a single line and makes no statement about
    // pending changes.
    if (!expectsPending && fixture != Hierarchical) {
        for (const auto& line : lines)
            QVERIFY2(!line.startsWith("pending:"), line.constData());
    }
}

void tst_TablesTool::rewriteKeepsEveryRow_data()
{
    QTest::addColumn<QString>("fixture");
    // The rows come from the folder listing, which is read before the test body gets to ask for
    // the fixtures.
    for (const QString& name : fixtureNames()) {
        if (name != Hierarchical)
            QTest::newRow(qPrintable(name)) << name;
    }
}

// Checks a rewrite through the tool's own eyes: dump and info must say the same of the new file as
// of the source. The bytes of the two files may differ.
void tst_TablesTool::rewriteKeepsEveryRow()
{
    QUILLON_REQUIRE_FIXTURES();
    QFETCH(QString, fixture);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = testsupport::fixturePath(fixture);
    const QString target = dir.filePath(QStringLiteral("out.xml"));

    const ToolOutput rewrite = runTool({QStringLiteral("rewrite"), source, target});
    QCOMPARE(rewrite.err, QByteArray());
    QCOMPARE(rewrite.exitCode, 0);

    const ToolOutput original = runTool({QStringLiteral("dump"), source});
    const ToolOutput rewritten = runTool({QStringLiteral("dump"), target});
    QCOMPARE(original.exitCode, 0);
    QCOMPARE(rewritten.exitCode, 0);
    QCOMPARE(rewritten.out, original.out);

    // Pending changes stay pending: the rewritten file describes the same rows and changes.
    const ToolOutput originalInfo = runTool({QStringLiteral("info"), source});
    // This catches what the dumps cannot. They show rows with changes applied, so a rewrite that
    // merged the pending changes into plain rows would still dump the same; the counts in info's
    // pending line would differ.
    const ToolOutput rewrittenInfo = runTool({QStringLiteral("info"), target});
    // The first line names the file and so differs between source and target. The comparison
    // starts at the first line end.
    QCOMPARE(rewrittenInfo.out.mid(rewrittenInfo.out.indexOf('\n')),
             originalInfo.out.mid(originalInfo.out.indexOf('\n')));
}

// With input and output the same file, the table must be read completely before its file is
// replaced. The dump taken beforehand is the reference, as nothing else keeps the old content for
// comparison.
void tst_TablesTool::rewriteInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("escapes.xml"));
    QVERIFY(testsupport::writeAll(path, escapesTable()));
    const ToolOutput before = runTool({QStringLiteral("dump"), path});

    const ToolOutput rewrite = runTool({QStringLiteral("rewrite"), path, path});
    QCOMPARE(rewrite.exitCode, 0);
    const ToolOutput after = runTool({QStringLiteral("dump"), path});
    QCOMPARE(after.out, before.out);
    // QDir::Hidden is needed because the save's temporary files have names that begin with a dot.
    // Folders are not listed, so the backup folder that a rewrite over an existing table makes
    // does not count as a leftover.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("escapes.xml")});
}

// The number of arguments is right, so this is a failed write (exit code 1) and not bad usage (2).
// The message shows the empty name as a pair of quotes, so the user can see it is the output that
// is wrong and not the input file.
void tst_TablesTool::rewriteToAnEmptyNameNamesTheOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("escapes.xml"));
    QVERIFY(testsupport::writeAll(path, escapesTable()));

    const ToolOutput run = runTool({QStringLiteral("rewrite"), path, QString()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QByteArray("quillon-tables: \"\": no file name to write to\n"));
    QCOMPARE(testsupport::readAll(path), escapesTable());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("escapes.xml")});
}

// The message begins with the source, where the trouble lies, and also says that the target was
// not written. The folder must stay empty, hidden files included, so the refusal may not leave a
// temporary file either.
void tst_TablesTool::rewriteRefusesHierarchicalTable()
{
    QUILLON_REQUIRE_FIXTURES();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("out.xml"));

    const QString source = testsupport::fixturePath(Hierarchical);
    const ToolOutput run = runTool({QStringLiteral("rewrite"), source, target});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("quillon-tables: " + source.toUtf8() + ": "), run.err.constData());
    QVERIFY2(run.err.contains("nothing was written to " + target.toUtf8()), run.err.constData());
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The first row of a sheet is the header, with column names as text cells. A default Cell() stands
// for an empty cell, which is expected both for a value left out and for an empty text.
void tst_TablesTool::exportWritesCells_data()
{
    using testsupport::Cell;
    // "escapes" and "wide numbers": tables written by the test; anything else a fixture.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<testsupport::Sheet>("expected");

    QTest::newRow("int, boolean, currency, double, date-time")
        << "01-types-basic-pending-insert.xml"
        << testsupport::Sheet{
               {Cell::of("ID"), Cell::of("FLAG"), Cell::of("AMOUNT"), Cell::of("RATIO"), Cell::of("WHEN_AT")},
               {Cell::of(1), Cell::boolean(true), Cell::of(1234.56), Cell::of(3.14159),
                Cell::of("2001-02-03 04:05:06")},
               {Cell::of(-2), Cell::boolean(false), Cell::of(-7.89), Cell::of(-0.25),
                Cell::of("1999-12-31 23:59:58")}};
    // The export gives a date alone a time of midnight and a time alone the day 1899-12-30, day
    // zero of the OLE date type. The dump keeps the two kinds bare, as 2026-06-12 and 14:30:15.
    QTest::newRow("text, date, time, numeric; no value and empty text as empty cells")
        << "escapes"
        << testsupport::Sheet{
               {Cell::of("id"), Cell::of("note"), Cell::of("day"), Cell::of("at"), Cell::of("amount")},
               {Cell::of(1), Cell::of("a,b"), Cell::of("2026-06-12 00:00:00"),
                Cell::of("1899-12-30 14:30:15"), Cell::of(0.5)},
               {Cell::of(2), Cell::of("say \"hi\""), Cell(), Cell(), Cell::of(-12.01)},
               {Cell::of(3), Cell::of("two\r\nlines"), Cell(), Cell(), Cell()},
               {Cell::of(4), Cell::of("raw\nline end"), Cell(), Cell(), Cell()},
               {Cell::of(5), Cell(), Cell(), Cell(), Cell()}};
    // Number or text is decided for each value, not for the column: big is a number in row 1 and
    // text in rows 2 and 3, and exact switches back to a number in row 3. Text keeps the digits
    // that a number cell would round.
    QTest::newRow("whole numbers and decimals past a double's digits as text")
        << "wide numbers"
        << testsupport::Sheet{{Cell::of("id"), Cell::of("big"), Cell::of("exact")},
                              {Cell::of(1), Cell::of(9007199254740992.0), Cell::of(0.1)},
                              {Cell::of(2), Cell::of("9007199254740993"), Cell::of("12345678901234567.8901")},
                              {Cell::of(3), Cell::of("-9223372036854775808"), Cell::of(-2.5)}};
    QTest::newRow("binary as hex text")
        << "08-binary-binhex.xml"
        << testsupport::Sheet{{Cell::of("ID"), Cell::of("BYTES_FIXED"), Cell::of("BYTES_LONG")},
                              {Cell::of(1), Cell::of("000102ff"), Cell::of("deadbeef00102030")}};
    // Cut off, not rounded: 05.987 seconds becomes 05 and not 06.
    QTest::newRow("fraction of a second left out")
        << "15-timestamp-fractional-seconds.xml"
        << testsupport::Sheet{{Cell::of("ID"), Cell::of("TS")},
                              {Cell::of(1), Cell::of("2026-01-02 03:04:05")},
                              {Cell::of(3), Cell()},
                              {Cell::of(4), Cell::of("2026-04-05 06:07:08")}};
    // Spreadsheets stop a little below 1e+308, so the largest double, about 1.8e+308, goes out as
    // text, while the largest single still fits as a number.
    QTest::newRow("single as its float, a double too large for a sheet as text")
        << "17-float-double-extremes.xml"
        << testsupport::Sheet{{Cell::of("ID"), Cell::of("SINGLE_VALUE"), Cell::of("DOUBLE_VALUE")},
                              {Cell::of(1), Cell::of(3.402823e+38), Cell::of("1.7976931348623157e+308")},
                              {Cell::of(3), Cell::of(1e-45), Cell::of(4.940656458412465e-324)},
                              {Cell::of(4), Cell(), Cell()},
                              {Cell::of(5), Cell::of(-1e-45), Cell::of(-4.940656458412465e-324)},
                              {Cell::of(6), Cell::of(0), Cell::of(0)}};
    QTest::newRow("GUIDs braced") << "23-uuid-values.xml"
                                  << testsupport::Sheet{
                                         {Cell::of("ID"), Cell::of("VALUE_FIELD")},
                                         {Cell::of(1), Cell::of("{01234567-89AB-CDEF-0123-456789ABCDEF}")},
                                         {Cell::of(3), Cell::of("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")},
                                         {Cell::of(4), Cell::of("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")}};
}

void tst_TablesTool::exportWritesCells()
{
    QFETCH(QString, fixture);
    QFETCH(testsupport::Sheet, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString source = dir.filePath(QStringLiteral("table.xml"));
    // "escapes" and "wide numbers" are not file names but keys for tables built above. Fixtures
    // are required only in the last branch, so these two rows do not depend on them.
    if (fixture == QLatin1String("escapes")) {
        QVERIFY(testsupport::writeAll(source, escapesTable()));
    } else if (fixture == QLatin1String("wide numbers")) {
        QVERIFY(testsupport::writeAll(source, wideNumbersTable()));
    } else {
        QUILLON_REQUIRE_FIXTURES();
        source = testsupport::fixturePath(fixture);
    }
    // An OUT already there is replaced.
    const QString target = dir.filePath(QStringLiteral("out.xlsx"));
    // These bytes are no workbook, so a sheet that can be read back below shows that the file was
    // replaced and not kept or added to.
    QVERIFY(testsupport::writeAll(target, "old content"));

    const ToolOutput run = runTool({QStringLiteral("export"), source, target});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QString error;
    const testsupport::Sheet sheet = testsupport::readSheet(target, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Sizes are compared before cells because a failed QCOMPARE leaves the function; without that,
    // a short sheet or row would be indexed past its end.
    QCOMPARE(sheet.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        QCOMPARE(sheet[r].size(), expected[r].size());
        for (int k = 0; k < expected[r].size(); ++k)
            QCOMPARE(sheet[r][k], expected[r][k]);
    }
    // Looks only for names that begin with a dot, where an unfinished output would show. The
    // source and the workbook itself are meant to be there.
    const QStringList hidden = QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u' ')));
}

// The source is a good table, so the failure can only come from the output, and the message must
// name the target.
void tst_TablesTool::exportToUnwritableFolderWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("escapes.xml"));
    QVERIFY(testsupport::writeAll(source, escapesTable()));
    // A folder that is missing, and one whose parent is a regular file (read-only folders
    // do not refuse a root user).
    for (const QString& target : {dir.filePath(QStringLiteral("missing/out.xlsx")),
                                  dir.filePath(QStringLiteral("escapes.xml/out.xlsx"))}) {
        const ToolOutput run = runTool({QStringLiteral("export"), source, target});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("quillon-tables: " + target.toUtf8() + ": "), run.err.constData());
    }
    // Folders are listed here too, so the test also fails if the export creates the missing folder
    // instead of reporting it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("escapes.xml")});
}

// "empty" and "missing" have the same content, so `create` is what separates a file of no bytes
// from a file that does not exist.
void tst_TablesTool::unreadableFileIsReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::newRow("truncated") << TableHead << true;
    QTest::newRow("not a table") << QByteArray("<html><body>hello</body></html>") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("missing") << QByteArray() << false;
}

void tst_TablesTool::unreadableFileIsReported()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("broken.xml"));
    if (create)
        QVERIFY(testsupport::writeAll(path, content));
    const QString target = dir.filePath(QStringLiteral("out.xml"));
    // With a broken source the target exists beforehand, to show that it is not overwritten; with
    // a missing source it does not, to show that it is not created.
    if (create)
        QVERIFY(testsupport::writeAll(target, "old content"));

    // The commands run one after another on the same files, so damage done by an earlier one would
    // also be noticed in the checks after the loop.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("info"), path}, QStringList{QStringLiteral("dump"), path},
          QStringList{QStringLiteral("rewrite"), path, target},
          QStringList{QStringLiteral("export"), path, target}}) {
        const ToolOutput run = runTool(arguments);
        QCOMPARE(run.exitCode, 1);
        // No partial output: dump may not print a header for a file that turns out to be broken
        // further on.
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains(path.toUtf8()), run.err.constData());
    }
    // Nothing was written over anything: the broken file and the old target are as they were.
    if (create) {
        QCOMPARE(testsupport::readAll(path), content);
        QCOMPARE(testsupport::readAll(target), QByteArray("old content"));
        // The two are broken.xml and out.xml; a third would be a leftover, which QDir::Hidden
        // makes visible even under a dot name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    } else {
        QVERIFY(!QFile::exists(target));
    }
}

// The test creates none of the files named here. A tool that opened them before checking its
// arguments would report an unreadable file with exit code 1, not the 2 that badUsage expects.
void tst_TablesTool::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList{QStringLiteral("show"), QStringLiteral("a.xml")};
    QTest::newRow("dump without file") << QStringList{QStringLiteral("dump")};
    QTest::newRow("info with two files")
        << QStringList{QStringLiteral("info"), QStringLiteral("a.xml"), QStringLiteral("b.xml")};
    QTest::newRow("rewrite without target")
        << QStringList{QStringLiteral("rewrite"), QStringLiteral("a.xml")};
    QTest::newRow("export without target") << QStringList{QStringLiteral("export"), QStringLiteral("a.xml")};
}

// The usage text belongs on standard error. Standard output stays empty, so a script that
// redirects it does not take the help for table data.
void tst_TablesTool::badUsage()
{
    QFETCH(QStringList, arguments);
    const ToolOutput run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains("usage: quillon-tables"), run.err.constData());
}

// Runs on a QCoreApplication, so no display is needed. The .moc file has to be included after the
// class because a class with Q_OBJECT in a .cpp file gets its meta-object code, and with it the
// list of slots to run, from there.
QTEST_GUILESS_MAIN(tst_TablesTool)
#include "tst_tables_tool.moc"
