// A worksheet read a piece at a time: the rows of every form of sheet XML that workbooks hold
// come out as they did when the part was parsed whole, whether the scanner takes them apart or
// leaves them to the parse of the whole part (a comment, rich text); a sheet larger than a
// piece is handed on row by row, in order; and a part broken after many rows is refused with
// the message and offset the whole part's parse gives.

#include <QtTest>

#include "import/ImportTestSupport.h"
#include "import/SheetFile.h"

#include <pugixml.hpp>
#include <xlsxwriter.h>

using spreadsheet::Cell;

namespace {

// Where the first worksheet lies inside the .xlsx package. The refusal for a broken part quotes
// the same path.
const char* const SheetPart = "xl/worksheets/sheet1.xml";

// Wraps the rows in a complete worksheet part. The prefix is given with its colon, as "x:", and
// goes on the wrapper's own elements; `data` is put in as it is, so the caller must prefix its
// tags to match.
QByteArray worksheet(const QByteArray& data, const QByteArray& prefix = QByteArray())
{
    // Turns "x:" into ":x", which makes the declaration xmlns:x; without a prefix it stays a plain
    // xmlns.
    const QByteArray ns = prefix.isEmpty() ? QByteArray() : ":" + prefix.left(prefix.size() - 1);
    // The dimension says A1 whatever the data holds, so a reader that trusted it would lose cells
    // the tests expect.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" + prefix + "worksheet xmlns" +
           ns + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + prefix +
           "dimension ref=\"A1\"/><" + prefix + "sheetData>" + data + "</" + prefix + "sheetData><" + prefix +
           "pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></" +
           prefix + "worksheet>";
}

} // namespace

class tst_sheetrows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void everyFormOfSheetReadsAsBefore_data();
    void everyFormOfSheetReadsAsBefore();
    void largeSheetIsHandedOnRowByRow_data();
    void largeSheetIsHandedOnRowByRow();
    void partBrokenAfterManyRowsIsRefusedAsBefore();

private:
    // A workbook of one empty sheet, whose part then gets `xml`.
    QString workbookWithSheet(const QByteArray& xml)
    {
        const QString path = m_folder.filePath(QStringLiteral("工作簿.xlsx"));
        // The tests share one folder and one file name, so the workbook of the data row before
        // must go first.
        QFile::remove(path);
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        workbook_add_worksheet(book, "学生");
        // QCOMPARE and QVERIFY return without a value when they fail, which a function returning
        // QString can't do; the lambdas take that return. A failure is recorded, but the function
        // goes on and still returns the path.
        [&] { QCOMPARE(workbook_close(book), LXW_NO_ERROR); }();
        // libxlsxwriter writes the file when the book is closed, so the part can be replaced only
        // after that. The old bytes are ignored.
        [&] { QVERIFY(importtest::changeEntry(path, SheetPart, [&](QByteArray) { return xml; })); }();
        return path;
    }

    QTemporaryDir m_folder;
};

void tst_sheetrows::init()
{
    // A failed check in init() makes Qt Test skip the test function, so none runs without a
    // folder.
    QVERIFY(m_folder.isValid());
}

void tst_sheetrows::everyFormOfSheetReadsAsBefore_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QList<QStringList>>("expected");
    // Row 2 is absent and row 3 starts at column C, so the expected rows have an empty row between
    // and two empty cells before 张三. Its spaces stay because of xml:space="preserve".
    const QByteArray plain =
        "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"inlineStr\"><is><t>学号</t></is></c>"
        "<c r=\"B1\" s=\"0\"><v>12</v></c></row>"
        "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> 张三 </t></is></c></row>";
    const QList<QStringList> plainRows = {
        {QStringLiteral("学号"), QStringLiteral("12")}, {}, {QString(), QString(), QStringLiteral(" 张三 ")}};
    QTest::newRow("plain") << worksheet(plain) << plainRows;
    QByteArray prefixed = plain;
    // The patterns include the opening "<" or "</", so attributes such as t="inlineStr" are left
    // alone, and a tag that already has its prefix is not matched a second time.
    prefixed.replace("<row", "<x:row")
        .replace("</row", "</x:row")
        .replace("<c ", "<x:c ")
        .replace("</c>", "</x:c>");
    prefixed.replace("<is>", "<x:is>")
        .replace("</is>", "</x:is>")
        .replace("<t", "<x:t")
        .replace("</t>", "</x:t>");
    prefixed.replace("<v>", "<x:v>").replace("</v>", "</x:v>");
    QTest::newRow("every element with a prefix") << worksheet(prefixed, "x:") << plainRows;
    // Searching for the next </row> would cut the first row inside the comment and lose its cell.
    QTest::newRow("a comment that holds a row's end tag")
        << worksheet("<row r=\"1\"><!-- </row> --><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c "
                     "r=\"A2\"><v>2</v></c></row>")
        << importtest::rows({{"1"}, {"2"}});
    // The runs of a rich text are joined into one, 优秀 and 学生, while the phonetic reading in rPh is
    // left out.
    QTest::newRow("rich text in an inline string")
        << worksheet("<row r=\"1\"><c r=\"A1\" "
                     "t=\"inlineStr\"><is><r><t>优秀</t></r><r><rPr><b/></rPr><t>学生</t></r>"
                     "<rPh sb=\"0\" eb=\"1\"><t>ゆう</t></rPh></is></c></row>")
        << importtest::rows({{"优秀学生"}});
    // Single quotes and spaces around "=" are legal XML. &#x5F20; is 张 in hexadecimal and &#19977;
    // is 三 in decimal, while _x005F_ is the workbook format's own escape for an underscore, so
    // a_x005F_b reads a_b.
    QTest::newRow("references and escapes")
        << worksheet("<row r='1'><c r = 'A1' t = \"inlineStr\"><is><t>A&amp;B &lt;c&gt; &#x5F20;&#19977; "
                     "a_x005F_b</t></is></c>"
                     "<c r=\"B1\" t=\"str\"><f>\"x\"</f><v>&quot;x&quot;</v></c></row>")
        << importtest::rows({{"A&B <c> 张三 a_b", "\"x\""}});
    // A lone space without xml:space="preserve" reads as empty, as do a self-closing cell and an
    // empty value. They still hold their columns, so the 4 stays in column D, and the self-closing
    // row 2 still counts as a row.
    QTest::newRow("white space alone, empty and self-closing elements")
        << worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t> </t></is></c><c r=\"B1\"/><c "
                     "r=\"C1\"><v></v></c>"
                     "<c r=\"D1\" s=\"0\"><v>4</v></c></row><row r=\"2\"/>\r\n<row r=\"3\">\r\n <c "
                     "r=\"A3\"><v>3</v></c>\r\n</row>")
        << importtest::rows({{"", "", "", "4"}, {}, {"3"}});
    // The stored value counts, not the formula: the cell gives 2 rather than 1+1. With t="b" the 1
    // means TRUE.
    QTest::newRow("a formula before its value")
        << worksheet("<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"b\"><v>1</v></c></row>")
        << importtest::rows({{"2", "TRUE"}});
    // Where the r attributes are missing, places are counted: each cell follows the one before it,
    // and each row likewise.
    QTest::newRow("rows and cells without references")
        << worksheet("<row><c><v>1</v></c><c><v>2</v></c></row><row><c "
                     "t=\"inlineStr\"><is><t>三</t></is></c></row>")
        << importtest::rows({{"1", "2"}, {"三"}});
    QTest::newRow("no data") << worksheet(QByteArray()).replace("<sheetData></sheetData>", "<sheetData/>")
                             << QList<QStringList>();
}

void tst_sheetrows::everyFormOfSheetReadsAsBefore()
{
    QFETCH(QByteArray, xml);
    QFETCH(QList<QStringList>, expected);
    const QString path = workbookWithSheet(xml);
    QCOMPARE(importtest::rowTexts(spreadsheet::readSheet(path)), expected);
}

void tst_sheetrows::largeSheetIsHandedOnRowByRow_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    // In constant memory mode libxlsxwriter writes strings into the sheet itself instead of a
    // shared table, so the two rows cover both ways a text cell is stored.
    QTest::newRow("inline strings, as the program's own export writes them") << true;
}

void tst_sheetrows::largeSheetIsHandedOnRowByRow()
{
    QFETCH(bool, constantMemory);
    // Some 3 MB of sheet XML: several pieces, cut between rows wherever the pieces end.
    constexpr int Rows = 40000;
    const QString path = m_folder.filePath(QStringLiteral("大表.xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "学生");
    // Rows must be written in ascending order, because constant memory mode flushes a row once a
    // later one begins and can't go back to it.
    for (int row = 0; row < Rows; ++row) {
        worksheet_write_string(sheet, lxw_row_t(row), 0,
                               QStringLiteral("学生%1").arg(row).toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(row), 1, row, nullptr);
        // Every seventh row gets a note in column 3 and leaves column 2 unwritten, so it comes
        // back with 4 cells, the third of them empty; the others have 2. The note also needs its
        // "&" and "<" escaped.
        if (row % 7 == 0)
            worksheet_write_string(sheet, lxw_row_t(row), 3, "A&B <备注>", nullptr);
    }
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    int handedOn = 0;
    int expected = 0;
    // Holds the first mismatch alone. Once it is set, later rows are counted but no longer
    // compared, so the message names the row where things went wrong.
    QString wrong;
    const QString name = spreadsheet::readSheetRows(path, 0, [&](int row, std::vector<Cell>& cells) {
        ++handedOn;
        const bool noted = row % 7 == 0;
        // The size is tested before the cells are indexed; a row that is too short is reported
        // instead of being read past its end.
        if (wrong.isEmpty() &&
            (row != expected || cells.size() != std::size_t(noted ? 4 : 2) ||
             cells[0] != Cell::text(QStringLiteral("学生%1").arg(row)) || cells[1] != Cell::number(row) ||
             (noted && cells[3] != Cell::text(QStringLiteral("A&B <备注>")))))
            wrong = QStringLiteral("row %1 (expected %2)").arg(row).arg(expected);
        ++expected;
    });
    QCOMPARE(name, QStringLiteral("学生"));
    QCOMPARE(wrong, QString());
    // Rows missing at the end would leave no mismatch in the callback, so the total is checked as
    // well.
    QCOMPARE(handedOn, Rows);
}

void tst_sheetrows::partBrokenAfterManyRowsIsRefusedAsBefore()
{
    QByteArray data;
    for (int row = 1; row <= 30000; ++row)
        data += "<row r=\"" + QByteArray::number(row) + "\"><c r=\"A" + QByteArray::number(row) + "\"><v>" +
                QByteArray::number(row) + "</v></c></row>";
    QByteArray xml = worksheet(data);
    // The added tag lacks its ">" and runs straight into the pageMargins element, so the part is
    // broken only behind the last row.
    xml.replace("</sheetData>", "</sheetData></worksheet"); // a tag never closed, far past the first piece
    const QString path = workbookWithSheet(xml);

    // pugixml parses the same bytes here to give the offset the message must contain, instead of a
    // number written down that would change with the test data.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.constData(), std::size_t(xml.size()),
                             pugi::parse_minimal | pugi::parse_escapes | pugi::parse_embed_pcdata);
    QVERIFY(!parsed);
    int handedOn = 0;
    // Rows are handed on before the fault is reached, so whoever calls readSheetRows() must be
    // ready to have taken in rows and still get an error.
    QCOMPARE(
        importtest::messageOf(
            [&] { spreadsheet::readSheetRows(path, 0, [&](int, std::vector<Cell>&) { ++handedOn; }); }),
        importtest::refusal(path, QStringLiteral("工作簿中的 xl/worksheets/sheet1.xml 格式错误(第 %1 字节处)")
                                      .arg(qlonglong(parsed.offset))));
    QCOMPARE(handedOn, 30000); // every row was whole; only what follows the data is broken
}

QTEST_GUILESS_MAIN(tst_sheetrows)
#include "tst_sheetrows.moc"
