// The .xlsx reader on workbooks that libxlsxwriter writes here, as Excel lays them out: every
// kind of cell read back at its place (shared and inline strings, rich text, numbers, dates by
// built-in and custom formats, booleans, formulas' cached values, skipped cells and rows), a
// sheet chosen by its index, the 1904 date system, and broken packages each refused with a
// message that names the file, the zip bomb among them.

#include <QtTest>

#include "import/ImportTestSupport.h"
#include "import/SheetFile.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cstring>
#include <functional>

using importtest::changeEntry;
using spreadsheet::Cell;

namespace {

// Must match the name given in fillStudents; the refusal messages below spell it out as well.
const QString StudentSheet = QStringLiteral("学生");

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// cares must check the size.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper alone: the test is marked as failed, but the
// calling function runs on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Writes a workbook through libxlsxwriter; `fill` adds its sheets.
bool writeWorkbook(const QString& path, const std::function<void(lxw_workbook*)>& fill,
                   bool constantMemory = false)
{
    lxw_workbook_options options{};
    // In this mode libxlsxwriter writes out each row as it goes, with strings inside the cells
    // instead of in the shared table. Cells must therefore be written in row order.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!book)
        return false;
    fill(book);
    // Closing is what writes the package, and it frees the book with its sheets and formats;
    // pointers that `fill` obtained are dead after this line.
    return workbook_close(book) == LXW_NO_ERROR;
}

// The workbook owns the format and frees it on closing. The code text is stored in the styles
// part, so the reader has to judge from its letters whether a number is a date.
lxw_format* numberFormat(lxw_workbook* book, const char* code)
{
    lxw_format* format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

// Only the number of the format goes into the file, without a code text, so the reader has to know
// by itself which built-in numbers mean dates.
lxw_format* builtInFormat(lxw_workbook* book, uint8_t id)
{
    lxw_format* format = workbook_add_format(book);
    format_set_num_format_index(format, id);
    return format;
}

// The students sheet that most cases read: row 4 (index 3) is left out, and so are D3, E4
// and F5.
void fillStudents(lxw_workbook* book)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "学生");
    // Seven headers, the count the loop below repeats. Column G is also the last with a value in
    // the fifth row, which cellsReadBackInPlace checks as a row size of 7.
    const char* headers[] = {"学号", "名字", "出生日期", "入学日期", "分数", "在校", "备注"};
    for (lxw_col_t c = 0; c < 7; ++c)
        worksheet_write_string(sheet, 0, c, headers[c], nullptr);

    // Dates are stored as plain serial numbers; the cell's number format is all that marks them as
    // dates.
    lxw_datetime born = {2010, 3, 15, 0, 0, 0};
    lxw_datetime enrolled = {2024, 9, 1, 0, 0, 0};
    worksheet_write_string(sheet, 1, 0, "2024001", nullptr);
    worksheet_write_string(sheet, 1, 1, "张三", nullptr);
    worksheet_write_datetime(sheet, 1, 2, &born, numberFormat(book, "yyyy-mm-dd"));
    // The quoted characters are literal text and ";@" adds a section for texts; y, m and d outside
    // the quotes make it a date format.
    worksheet_write_datetime(sheet, 1, 3, &enrolled, numberFormat(book, "yyyy\"年\"m\"月\"d\"日\";@"));
    worksheet_write_number(sheet, 1, 4, 95.5, nullptr);
    worksheet_write_boolean(sheet, 1, 5, 1, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_rich_string_tuple plain = {nullptr, const_cast<char*>("优秀")};
    lxw_rich_string_tuple strong = {bold, const_cast<char*>("学生")};
    // The list ends at the null pointer. libxlsxwriter asks for at least two runs in a rich
    // string, here a plain and a bold one, which must read back joined as one text.
    lxw_rich_string_tuple* runs[] = {&plain, &strong, nullptr};
    worksheet_write_rich_string(sheet, 1, 6, runs, nullptr);

    lxw_datetime bornAt = {2009, 12, 1, 10, 30, 0};
    // Here the 学号 is a number, where the row above has it as text; the two must come back as
    // different kinds of cell.
    worksheet_write_number(sheet, 2, 0, 2024002, nullptr);
    worksheet_write_string(sheet, 2, 1, "张三", nullptr);                    // the same shared string again
    worksheet_write_datetime(sheet, 2, 2, &bornAt, builtInFormat(book, 22)); // m/d/yy h:mm
    // The last argument is the result stored beside the formula. The reader is expected to return
    // it as it stands, here the number 95.
    worksheet_write_formula_num(sheet, 2, 4, "=90+5", nullptr, 95);
    worksheet_write_boolean(sheet, 2, 5, 0, nullptr);
    worksheet_write_formula_str(sheet, 2, 6, "=B3&\"同学\"", nullptr, "张三同学");

    worksheet_write_string(sheet, 4, 1, "王五", nullptr);
    // 40252 is 2010-03-15 counted from 1900, the same day as `born` above, this time written as a
    // bare number under a built-in date format.
    worksheet_write_number(sheet, 4, 2, 40252, builtInFormat(book, 14));
    // The d and y of "days" stand inside quotes. A reader that looked for date letters without
    // skipping quoted text would turn 88 into a date.
    worksheet_write_number(sheet, 4, 3, 88, numberFormat(book, "0.0\" days\""));
    // "[Red]" holds a d too, so parts in brackets must not count as date letters either.
    worksheet_write_number(sheet, 4, 4, 12.25, numberFormat(book, "[Red]0.00"));
    // These characters are escaped in the XML, so the test sees whether they are turned back.
    worksheet_write_string(sheet, 4, 6, "A&B <c> \"d\"", nullptr);
    worksheet_write_blank(sheet, 4, 9, bold); // styled but empty: not kept
}

// Added second, so it is the sheet with index 1 in sheetChosenByIndex.
void fillScores(lxw_workbook* book)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "成绩");
    worksheet_write_string(sheet, 0, 0, "科目", nullptr);
    worksheet_write_string(sheet, 0, 1, "分数", nullptr);
    worksheet_write_string(sheet, 1, 0, "数学", nullptr);
    worksheet_write_number(sheet, 1, 1, 100, nullptr);
}

// The offset of the central directory record of `name` in a package's bytes, or -1.
qsizetype centralRecordOf(const QByteArray& package, const QByteArray& name)
{
    // The search goes by the signature of a central directory record. Those four bytes could also
    // turn up inside compressed data, so a hit counts only if the name at offset 46 matches as
    // well.
    for (qsizetype at = package.indexOf("PK\x01\x02"); at >= 0; at = package.indexOf("PK\x01\x02", at + 4)) {
        // The name length is two bytes, low byte first. The quint8 casts keep a byte of 0x80 or
        // more from being extended as a negative number.
        const auto nameLength = qsizetype(quint8(package[at + 28]) | quint8(package[at + 29]) << 8);
        if (package.mid(at + 46, nameLength) == name)
            return at;
    }
    return -1;
}

// Reads four bytes, lowest first, as zip stores its numbers: 00 00 00 C0 gives 0xC0000000. The
// caller must make sure that at + 3 is inside the array.
quint32 little32(const QByteArray& bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

} // namespace

// One good workbook is written and read once in initTestCase. The cell tests look into that one
// result, and the breakage tests work on copies of the file, so the order of the tests does not
// matter.
class tst_xlsxreader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cellsReadBackInPlace_data();
    void cellsReadBackInPlace();
    void sheetChosenByIndex();
    void inlineStringsOfAConstantMemoryWorkbook();
    void date1904CountsFrom1904();
    void brokenPackagesAreRefused_data();
    void brokenPackagesAreRefused();

private:
    QTemporaryDir m_folder;
    // The path of the good workbook. Later tests read or copy it and must not change it, since the
    // breakages start from it.
    QString m_students;
    spreadsheet::Sheet m_sheet;
};

// Runs once, before the tests; if a check fails here, QtTest runs none of them. The order of the
// two fill calls sets the sheet indexes: students 0, scores 1.
void tst_xlsxreader::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_students = m_folder.filePath(QStringLiteral("学生名单.xlsx"));
    QVERIFY(writeWorkbook(m_students, [](lxw_workbook* book) {
        fillStudents(book);
        fillScores(book);
    }));
    m_sheet = spreadsheet::readSheet(m_students);
}

// Rows and columns count from 0, so row 1, column 0 is A2. Each expected Cell carries its kind as
// well as its value: a number 2024002 and a text of the same digits are different results.
void tst_xlsxreader::cellsReadBackInPlace_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<Cell>("expected");

    const auto text = [](const char* utf8) { return Cell::text(QString::fromUtf8(utf8)); };
    QTest::newRow("text") << 1 << 0 << text("2024001");
    QTest::newRow("shared string") << 1 << 1 << text("张三");
    QTest::newRow("shared string again") << 2 << 1 << text("张三");
    QTest::newRow("date in a custom yyyy-mm-dd") << 1 << 2 << Cell::dateTime(QDate(2010, 3, 15));
    QTest::newRow("date in a custom Chinese format") << 1 << 3 << Cell::dateTime(QDate(2024, 9, 1));
    QTest::newRow("date-time in built-in 22") << 2 << 2 << Cell::dateTime(QDate(2009, 12, 1), QTime(10, 30));
    QTest::newRow("date in built-in 14") << 4 << 2 << Cell::dateTime(QDate(2010, 3, 15));
    QTest::newRow("number") << 1 << 4 << Cell::number(95.5);
    QTest::newRow("whole number") << 2 << 0 << Cell::number(2024002);
    QTest::newRow("format with quoted letters") << 4 << 3 << Cell::number(88);
    QTest::newRow("format with a colour") << 4 << 4 << Cell::number(12.25);
    QTest::newRow("boolean true") << 1 << 5 << Cell::boolean(true);
    QTest::newRow("boolean false") << 2 << 5 << Cell::boolean(false);
    QTest::newRow("rich text runs joined") << 1 << 6 << text("优秀学生");
    QTest::newRow("formula's cached number") << 2 << 4 << Cell::number(95);
    QTest::newRow("formula's cached text") << 2 << 6 << text("张三同学");
    QTest::newRow("escaped characters") << 4 << 6 << text("A&B <c> \"d\"");
    // D3 was never written, yet E3 and the cells after it must keep their own columns.
    QTest::newRow("empty cell between values") << 2 << 3 << Cell();
    QTest::newRow("skipped row") << 3 << 1 << Cell();
    // The fifth row begins at B5; reading its cells one after another without their references
    // would move 王五 to column A.
    QTest::newRow("skipped first cell") << 4 << 0 << Cell();
    // Column 9 lies beyond the seven cells the row keeps, so this also checks that cell() answers
    // with an empty cell there.
    QTest::newRow("past a row's last value") << 4 << 9 << Cell();
}

void tst_xlsxreader::cellsReadBackInPlace()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(Cell, expected);
    QCOMPARE(m_sheet.name, StudentSheet);
    // Four rows were written, but the skipped fourth one keeps its place, which makes five.
    QCOMPARE(m_sheet.rowCount(), 5);
    QCOMPARE(m_sheet.cell(row, column), expected);
    QCOMPARE(m_sheet.rows[4].size(), std::size_t(7)); // the styled blank J5 is not a value
}

void tst_xlsxreader::sheetChosenByIndex()
{
    QCOMPARE(spreadsheet::sheetNames(m_students), QStringList({StudentSheet, QStringLiteral("成绩")}));
    const spreadsheet::Sheet scores = spreadsheet::readSheet(m_students, 1);
    QCOMPARE(scores.name, QStringLiteral("成绩"));
    QCOMPARE(importtest::rowTexts(scores),
             QList<QStringList>({{QStringLiteral("科目"), QStringLiteral("分数")},
                                 {QStringLiteral("数学"), QStringLiteral("100")}}));
    // Indexes count from 0 and the message from 1, so index 2 in a workbook of two sheets is
    // reported as sheet 3.
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(m_students, 2); }),
             importtest::refusal(m_students, QStringLiteral("工作簿中没有第 3 个工作表")));
}

// The program's own export writes in libxlsxwriter's constant-memory mode: inline strings.
void tst_xlsxreader::inlineStringsOfAConstantMemoryWorkbook()
{
    const QString path = m_folder.filePath(QStringLiteral("inline.xlsx"));
    QVERIFY(writeWorkbook(
        path,
        [](lxw_workbook* book) {
            // A null name lets libxlsxwriter choose its default, "Sheet1", which is checked below.
            lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
            worksheet_write_string(sheet, 0, 0, "学号", nullptr);
            // B1 is left out on purpose, to see that inline strings keep their columns; the text
            // also needs escaping in the sheet's XML.
            worksheet_write_string(sheet, 0, 2, "备注 & <注>", nullptr);
            worksheet_write_string(sheet, 1, 0, "2024001", nullptr);
            // Eleven digits, as in a mobile number: too large for 32 bits, and it must print in
            // full, not with an exponent.
            worksheet_write_number(sheet, 1, 1, 13812345678.0, nullptr);
        },
        true));
    QVERIFY(readAll(path).size() > 0);
    const spreadsheet::Sheet sheet = spreadsheet::readSheet(path);
    QCOMPARE(sheet.name, QStringLiteral("Sheet1"));
    QCOMPARE(importtest::rowTexts(sheet),
             QList<QStringList>({{QStringLiteral("学号"), QString(), QStringLiteral("备注 & <注>")},
                                 {QStringLiteral("2024001"), QStringLiteral("13812345678")}}));
    QCOMPARE(sheet.cell(0, 1), Cell());
    QCOMPARE(sheet.cell(1, 1), Cell::number(13812345678.0));
}

// Serial 38790 is 2010-03-15 when the workbook counts from 1904, 2006-03-14 when from 1900.
void tst_xlsxreader::date1904CountsFrom1904()
{
    const QString path = m_folder.filePath(QStringLiteral("mac.xlsx"));
    QVERIFY(writeWorkbook(path, [](lxw_workbook* book) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_number(sheet, 0, 0, 38790, builtInFormat(book, 14));
    }));
    // Read first as written, to show that the date changes because of the flag alone. The two
    // systems lie 1462 days apart: 38790 from 1904 is the same day as 40252 from 1900.
    QCOMPARE(spreadsheet::readSheet(path).cell(0, 0), Cell::dateTime(QDate(2006, 3, 14)));
    QVERIFY(changeEntry(path, "xl/workbook.xml", [](QByteArray xml) {
        // If the element were not found, replace() would change nothing, and the last check would
        // fail because the date stayed in 2006.
        return xml.replace("<workbookPr ", "<workbookPr date1904=\"1\" ");
    }));
    QCOMPARE(spreadsheet::readSheet(path).cell(0, 0), Cell::dateTime(QDate(2010, 3, 15)));
}

// `breakage` names a branch of brokenPackagesAreRefused, or, after "sheet:", holds the XML that
// takes the place of the first sheet. `problem` is the message without the file, which
// importtest::refusal adds from the path.
void tst_xlsxreader::brokenPackagesAreRefused_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("problem");

    const QString notAWorkbook =
        QStringLiteral("不是有效的 .xlsx 工作簿(文件已损坏或不是 Excel 2007 及以后的格式)");
    QTest::newRow("not a zip") << "text" << notAWorkbook;
    QTest::newRow("truncated") << "truncate" << notAWorkbook;
    QTest::newRow("zip without a workbook")
        << "no workbook" << QStringLiteral("不是有效的 .xlsx 工作簿(缺少工作簿部分)");
    // The package stays small and merely declares the size, so the refusal has to come from the
    // declared figure, before anything is unpacked.
    QTest::newRow("zip bomb") << "declare 3 GB"
                              << QStringLiteral(
                                     "工作簿中的 xl/worksheets/sheet1.xml 解压后超过 1 GB,不予读取");
    QTest::newRow("damaged entry") << "flip a byte"
                                   << QStringLiteral("工作簿中的 xl/worksheets/sheet1.xml 已损坏");
    QTest::newRow("sheet part missing")
        << "drop sheet" << QStringLiteral("工作簿中缺少 xl/worksheets/sheet1.xml");
    // <worksheet>, <sheetData> and <row r="1"> are 11 bytes each, so the wrong end tag starts at
    // byte 33; its name, after "</", starts at 35, the position reported.
    QTest::newRow("malformed sheet XML")
        << "sheet:<worksheet><sheetData><row r=\"1\"></sheetData></worksheet>"
        << QStringLiteral("工作簿中的 xl/worksheets/sheet1.xml 格式错误(第 35 字节处)");
    QTest::newRow("number that is none")
        << "sheet:<worksheet><sheetData><row r=\"1\"><c r=\"B1\"><v>abc</v></c>"
           "</row></sheetData></worksheet>"
        << QStringLiteral("工作表“学生”中单元格 B1 的数值“abc”无效");
    // XFD is the last column of an .xlsx sheet, the 16384th; XFE is the first one outside.
    QTest::newRow("cell outside the grid")
        << "sheet:<worksheet><sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"
        << QStringLiteral("工作表“学生”中单元格位置“XFE1”无效");
    // Cells must move to the right within a row. B2 after C2 is refused, not sorted into place.
    QTest::newRow("cells out of order")
        << "sheet:<worksheet><sheetData><row r=\"2\"><c r=\"C2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"
           "</sheetData></worksheet>"
        << QStringLiteral("工作表“学生”中单元格 B2 重复或次序错乱");
    QTest::newRow("rows out of order")
        << "sheet:<worksheet><sheetData><row r=\"3\"/><row r=\"2\"/></sheetData></worksheet>"
        << QStringLiteral("工作表“学生”中第 2 行重复或次序错乱");
    // t="s" makes the value an index into the shared strings, and this workbook has far fewer than
    // 999 of them.
    QTest::newRow("shared string that is not there")
        << "sheet:<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>999</v></c></row></sheetData>"
           "</worksheet>"
        << QStringLiteral("工作表“学生”中单元格 A1 引用的共享文本“999”不存在");
}

void tst_xlsxreader::brokenPackagesAreRefused()
{
    QFETCH(QString, breakage);
    QFETCH(QString, problem);
    const QString path = m_folder.filePath(QStringLiteral("坏的.xlsx"));
    // QFile::copy does not write over an existing file, so the copy of the row before has to go
    // first. On the first row there is nothing to remove, hence no check.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_students, path));
    const QByteArray sheetPart = "xl/worksheets/sheet1.xml";
    QByteArray package = readAll(path);

    if (breakage == "text") {
        writeAll(path, QByteArrayLiteral("这不是工作簿"));
    } else if (breakage == "truncate") {
        // A zip's directory stands at its end, so half a file has no directory and cannot be
        // opened as a zip at all.
        writeAll(path, package.left(package.size() / 2));
    } else if (breakage == "no workbook") {
        QVERIFY(QFile::remove(path));
        // With the copy gone, this leaves a sound zip whose one entry is readme.txt, so the
        // refusal is about the workbook part and not about the zip.
        QVERIFY(changeEntry(path, "readme.txt", [](QByteArray) { return QByteArrayLiteral("hello"); }));
    } else if (breakage == "declare 3 GB") {
        // Offset 24 of the record is the size after unpacking. The bytes 00 00 00 C0 make it
        // 3,221,225,472, or 3 GB; the array needs its length of 4 spelled out because it starts
        // with a zero byte.
        const qsizetype record = centralRecordOf(package, sheetPart);
        QVERIFY(record > 0);
        package.replace(record + 24, 4, QByteArray("\x00\x00\x00\xC0", 4));
        writeAll(path, package);
    } else if (breakage == "flip a byte") {
        const qsizetype record = centralRecordOf(package, sheetPart);
        QVERIFY(record > 0);
        // Offset 42 of the central record says where the entry's local header starts.
        const qsizetype local = qsizetype(little32(package, record + 42));
        // The data follow 30 fixed bytes, the name and an extra field. Both lengths are taken from
        // the local header, whose extra field may differ from the central one. The name has 24
        // bytes, so without an extra field the data would start at local + 54.
        const qsizetype data = local + 30 + (quint8(package[local + 26]) | quint8(package[local + 27]) << 8) +
                               (quint8(package[local + 28]) | quint8(package[local + 29]) << 8);
        // Offset 20 is the compressed size, so half of it lands inside the sheet's data and leaves
        // the headers whole. XOR with a value other than zero is certain to change the byte.
        const qsizetype middle = data + qsizetype(little32(package, record + 20)) / 2;
        package[middle] = char(package[middle] ^ 0x5A);
        writeAll(path, package);
    } else if (breakage == "drop sheet") {
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), 0, &error);
        QVERIFY(archive);
        // A missing entry would be located as -1, which the cast turns into a huge index;
        // zip_delete then fails and the check catches it. The file itself changes at zip_close.
        QCOMPARE(zip_delete(archive, zip_uint64_t(zip_name_locate(archive, sheetPart.constData(), 0))), 0);
        QCOMPARE(zip_close(archive), 0);
    } else {
        // A misspelt breakage in the data table stops here instead of passing for a sheet. The 6
        // below is the length of "sheet:".
        QVERIFY(breakage.startsWith(QLatin1String("sheet:")));
        const QByteArray xml = breakage.mid(6).toUtf8();
        QVERIFY(changeEntry(path, sheetPart.constData(), [&](QByteArray) { return xml; }));
    }

    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path); }),
             importtest::refusal(path, problem));
}

// The guiless main makes do with a QCoreApplication, as nothing here draws, so the test runs
// without a display.
QTEST_GUILESS_MAIN(tst_xlsxreader)
#include "tst_xlsxreader.moc"
