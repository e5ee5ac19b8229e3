// What an import opens and the helpers it reads cells with: the file kinds by suffix, missing
// files, the .xls fixture (tests/data/import/students.xls, saved by LibreOffice Calc 7.4 as
// "Excel 97-2003": sheets 学生 and 成绩, texts, numbers, yyyy-mm-dd dates and empty cells),
// the date helper on every form a date takes, the cells' texts, and the header helpers.

#include <QtTest>

#include "import/CellDate.h"
#include "import/HeaderMap.h"
#include "import/ImportTestSupport.h"
#include "import/SheetFile.h"

using spreadsheet::Cell;

// Qt needs the type declared as a metatype before addColumn() and QFETCH can carry it through the
// test table; the macro has to stand at global scope.
Q_DECLARE_METATYPE(std::optional<QDate>)

// "2010-03-15" or "none", for QCOMPARE (found by argument-dependent lookup through QDate).
char* toString(const std::optional<QDate>& date)
{
    // QCOMPARE frees the returned text with delete[], so even "none" must be a qstrdup copy. The
    // temporary UTF-8 bytes last until the end of the full expression, long enough to be copied.
    return qstrdup(date ? date->toString(Qt::ISODate).toUtf8().constData() : "none");
}

namespace {

// The build has to define QUILLON_TEST_DATA_DIR as a quoted string, because it is joined to
// "/import/" as adjacent literals at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(QUILLON_TEST_DATA_DIR "/import/") + QString::fromUtf8(name);
}

} // namespace

class tst_sheetfile : public QObject {
    Q_OBJECT

private slots:
    void unknownSuffixIsRefused();
    void missingFileIsRefused_data();
    void missingFileIsRefused();
    void xlsFixtureReadsEverySheet();
    void xlsThatIsNoneIsRefused_data();
    void xlsThatIsNoneIsRefused();
    void cellDateTakesEveryForm_data();
    void cellDateTakesEveryForm();
    void cellsShowAsASpreadsheetShowsThem_data();
    void cellsShowAsASpreadsheetShowsThem();
    void normalizeHeader_data();
    void normalizeHeader();
    void headerMapFindsColumns();
};

void tst_sheetfile::unknownSuffixIsRefused()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("名单.docx"));
    // The file is created, though empty, so that the refusal is about its suffix and not about a
    // missing file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString refused = importtest::refusal(
        path, QStringLiteral("不支持这种文件类型,只能读取 .xlsx、.xls、.csv 和 .txt 文件"));
    // Reading a sheet and listing the names are separate entry points, and both must refuse with
    // the same words.
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path); }), refused);
    QCOMPARE(importtest::messageOf([&] { spreadsheet::sheetNames(path); }), refused);
    // The comparison includes the order, which is also the order in which the message above names
    // the suffixes.
    QCOMPARE(spreadsheet::supportedSuffixes(), QStringList({QStringLiteral("xlsx"), QStringLiteral("xls"),
                                                            QStringLiteral("csv"), QStringLiteral("txt")}));
}

void tst_sheetfile::missingFileIsRefused_data()
{
    QTest::addColumn<QString>("name");
    // One name for each supported suffix: whichever kind of file is asked for, a missing one must
    // give the same message.
    for (const char* name : {"没有.xlsx", "没有.xls", "没有.csv", "没有.txt"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

void tst_sheetfile::missingFileIsRefused()
{
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The temporary folder is new and empty, so the path is sure to name nothing.
    const QString path = folder.filePath(name);
    const QString refused = importtest::refusal(path, QStringLiteral("文件不存在"));
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path); }), refused);
    QCOMPARE(importtest::messageOf([&] { spreadsheet::sheetNames(path); }), refused);
}

void tst_sheetfile::xlsFixtureReadsEverySheet()
{
    const QString path = fixture("students.xls");
    QCOMPARE(spreadsheet::sheetNames(path), QStringList({QStringLiteral("学生"), QStringLiteral("成绩")}));

    // With no index given, the first sheet is read.
    const spreadsheet::Sheet students = spreadsheet::readSheet(path);
    QCOMPARE(students.name, QStringLiteral("学生"));
    // The header line counts as a row, so row 0 is the header and rows 1 to 3 are the students.
    QCOMPARE(students.rowCount(), 4);
    QCOMPARE(students.cell(0, 2), Cell::text(QStringLiteral("出生日期")));
    // A cell keeps the type it was stored with: this student number is text, while the one in row
    // 3 is a number. Code that compares student numbers has to cope with both.
    QCOMPARE(students.cell(1, 0), Cell::text(QStringLiteral("2024001")));
    QCOMPARE(students.cell(1, 1), Cell::text(QStringLiteral("张三")));
    QCOMPARE(students.cell(1, 2), Cell::dateTime(QDate(2010, 3, 15)));
    QCOMPARE(students.cell(1, 3), Cell::number(95.5));
    QCOMPARE(students.cell(2, 2), Cell::dateTime(QDate(2009, 12, 1)));
    QCOMPARE(students.cell(2, 3), Cell()); // the empty cell between two values
    QCOMPARE(students.cell(2, 4), Cell::text(QStringLiteral("缺考")));
    QCOMPARE(students.cell(3, 0), Cell::number(2024003));
    QCOMPARE(students.cell(3, 2), Cell());
    // Rows are not padded to a common width. Row 2 reaches column 4 with 缺考, while this one stops
    // after column 3 and has 4 cells.
    QCOMPARE(students.rows[3].size(), std::size_t(4)); // ends at its last value

    // The index counts from zero, but messages count from one: index 2 below is refused as the
    // third sheet.
    const spreadsheet::Sheet scores = spreadsheet::readSheet(path, 1);
    QCOMPARE(scores.name, QStringLiteral("成绩"));
    QCOMPARE(
        importtest::rowTexts(scores),
        QList<QStringList>({{QStringLiteral("学号"), QStringLiteral("科目"), QStringLiteral("分数")},
                            {QStringLiteral("2024001"), QStringLiteral("数学"), QStringLiteral("100")}}));
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path, 2); }),
             importtest::refusal(path, QStringLiteral("工作簿中没有第 3 个工作表")));
}

void tst_sheetfile::xlsThatIsNoneIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");

    const QString notAWorkbook =
        QStringLiteral("不是有效的 .xls 工作簿(文件已损坏或不是 Excel 97-2003 格式)");
    QTest::newRow("text") << QByteArray("学号,名字\n") << notAWorkbook;
    QTest::newRow("empty") << QByteArray() << notAWorkbook;
    // "half" is a marker, not the content: the test swaps it for the first half of the fixture's
    // bytes. The result begins like a real workbook and then breaks off, which the two rows above
    // don't cover.
    QTest::newRow("the fixture cut in half") << QByteArray("half") << notAWorkbook;
}

void tst_sheetfile::xlsThatIsNoneIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    if (bytes == "half") {
        QFile fixtureFile(fixture("students.xls"));
        QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
        bytes = fixtureFile.readAll();
        bytes.truncate(bytes.size() / 2);
    }
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("坏的.xls"));
    QFile file(path);
    // The bytes must be written in full and the file closed before the read, or buffered data
    // could be missing and the refusal would have the wrong cause.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(importtest::messageOf([&] { spreadsheet::readSheet(path); }),
             importtest::refusal(path, problem));
}

void tst_sheetfile::cellDateTakesEveryForm_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<std::optional<QDate>>("expected");

    // The accepted forms below mostly spell this one day, so that a difference in the result
    // points to the form and not to the date.
    const std::optional<QDate> day = QDate(2010, 3, 15);
    const std::optional<QDate> none;
    const auto text = [](const char* utf8) { return Cell::text(QString::fromUtf8(utf8)); };
    // Serial 40252 is 2010-03-15, counted in days. The .75 in the next row is 18:00 on that day,
    // and the date helper drops it.
    QTest::newRow("date cell") << Cell::dateTime(40252) << day;
    QTest::newRow("date-time cell") << Cell::dateTime(40252.75) << day;
    QTest::newRow("2010-03-15") << text("2010-03-15") << day;
    QTest::newRow("2010/3/15") << text("2010/3/15") << day;
    QTest::newRow("2010年3月15日") << text("2010年3月15日") << day;
    QTest::newRow("with a time, as the export writes it") << text("2010-03-15 00:00:00") << day;
    QTest::newRow("with hours and minutes") << text("2010/3/15 8:05") << day;
    QTest::newRow("spaces around") << text("\u3000 2010-3-15 ") << day;
    // The 1900 date system counts a 29 February 1900 that never existed, as serial 60. Serial 1 is
    // therefore one day after 1899-12-31, but serial 61 is 61 days after 1899-12-30. These two
    // rows hold both sides of that gap.
    QTest::newRow("1900-01-01, serial 1") << Cell::dateTime(1) << std::optional<QDate>(QDate(1900, 1, 1));
    QTest::newRow("1900-03-01, serial 61") << Cell::dateTime(61) << std::optional<QDate>(QDate(1900, 3, 1));
    // From here on the value looks like a date but must give none: February 2010 ends on the 28th,
    // and such a day must not roll over into March.
    QTest::newRow("no such day") << text("2010-02-30") << none;
    QTest::newRow("month 13") << text("2010/13/1") << none;
    // The second separator has to match the first, and in the next row 年 and 月 call for a closing
    // 日.
    QTest::newRow("mixed separators") << text("2010-3/15") << none;
    QTest::newRow("年 without 日") << text("2010年3月15") << none;
    QTest::newRow("day first") << text("15/3/2010") << none;
    QTest::newRow("two-digit year") << text("10-3-15") << none;
    // A time that can't exist spoils the whole value; the good date in front of it is not kept.
    QTest::newRow("bad time") << text("2010-03-15 25:00") << none;
    QTest::newRow("trailing text") << text("2010-03-15号") << none;
    // The same 40252 as in the first row, but not marked as a date. The cell's type decides, so an
    // ordinary number is not taken for a day.
    QTest::newRow("plain number") << Cell::number(40252) << none;
    // A serial below 1 has a time (0.5 is noon) but no day to return.
    QTest::newRow("time of day alone") << Cell::dateTime(0.5) << none;
    QTest::newRow("empty") << Cell() << none;
    QTest::newRow("boolean") << Cell::boolean(true) << none;
}

void tst_sheetfile::cellDateTakesEveryForm()
{
    QFETCH(Cell, cell);
    QFETCH(std::optional<QDate>, expected);
    QCOMPARE(spreadsheet::cellDate(cell), expected);
}

void tst_sheetfile::cellsShowAsASpreadsheetShowsThem_data()
{
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << Cell() << QString();
    // A text cell without characters must count as empty, or the isEmpty() check in the test would
    // fail for it.
    QTest::newRow("empty text is empty") << Cell::text(QString()) << QString();
    QTest::newRow("student number") << Cell::number(2024000001) << QStringLiteral("2024000001");
    // 13812345678 is too large for a 32-bit int, hence the double. It must come out digit for
    // digit, without an exponent or decimals.
    QTest::newRow("phone number") << Cell::number(13812345678.0) << QStringLiteral("13812345678");
    QTest::newRow("fraction") << Cell::number(95.5) << QStringLiteral("95.5");
    // In binary 0.1 + 0.2 is 0.30000000000000004; the text has to be rounded enough to hide the
    // tail.
    QTest::newRow("sum with binary noise") << Cell::number(0.1 + 0.2) << QStringLiteral("0.3");
    QTest::newRow("true") << Cell::boolean(true) << QStringLiteral("TRUE");
    // What is shown follows the value: a whole serial gives the date alone, one with a fraction
    // both parts, and one below 1 the time alone, so 0.75 of a day is 18:00:00.
    QTest::newRow("date") << Cell::dateTime(QDate(2010, 3, 15)) << QStringLiteral("2010-03-15");
    QTest::newRow("date-time") << Cell::dateTime(QDate(2010, 3, 15), QTime(8, 5, 9))
                               << QStringLiteral("2010-03-15 08:05:09");
    QTest::newRow("time of day") << Cell::dateTime(0.75) << QStringLiteral("18:00:00");
}

void tst_sheetfile::cellsShowAsASpreadsheetShowsThem()
{
    QFETCH(Cell, cell);
    QFETCH(QString, shown);
    QCOMPARE(cell.toString(), shown);
    QCOMPARE(cell.isEmpty(), shown.isEmpty()); // nothing shows as "" but an empty cell
}

void tst_sheetfile::normalizeHeader_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("ASCII spaces") << QStringLiteral("  学号 ") << QStringLiteral("学号");
    QTest::newRow("full-width spaces") << QStringLiteral("\u3000名字\u3000\u3000") << QStringLiteral("名字");
    QTest::newRow("BOM of a text file") << QStringLiteral("\uFEFF学号") << QStringLiteral("学号");
    // The byte order mark goes first and the mixed white space behind it after that; stopping at
    // the mark would leave the spaces in the name.
    QTest::newRow("BOM then spaces") << QStringLiteral("\uFEFF \u3000学号\t") << QStringLiteral("学号");
    // Trimming touches the ends alone, so a header with a space inside stays different from one
    // without.
    QTest::newRow("space inside kept") << QStringLiteral(" 出生 日期 ") << QStringLiteral("出生 日期");
    QTest::newRow("spaces alone") << QStringLiteral(" \u3000 ") << QString();
}

void tst_sheetfile::normalizeHeader()
{
    QFETCH(QString, header);
    QFETCH(QString, normalised);
    QCOMPARE(spreadsheet::normalizeHeader(header), normalised);
}

void tst_sheetfile::headerMapFindsColumns()
{
    // Columns 0 and 3 are both 学号 once cleaned, 2 and 5 both 名字; column 1 is empty and column 4 is
    // a number. The checks below rest on these places.
    const spreadsheet::HeaderMap headers(
        {Cell::text(QStringLiteral("\uFEFF学号")), Cell(), Cell::text(QStringLiteral(" 名字\u3000")),
         Cell::text(QStringLiteral("学号")), Cell::number(2024), Cell::text(QStringLiteral("名字"))});
    // Of two columns with the same name the first wins, so this is 0 and not 3.
    QCOMPARE(headers.column(QStringLiteral("学号")), 0);
    QCOMPARE(headers.column(QStringLiteral("名字")), 2);
    // The name asked for is cleaned in the same way as the headers.
    QCOMPARE(headers.column(QStringLiteral(" 名字 ")), 2);
    // A number cell is found by the text it shows.
    QCOMPARE(headers.column(QStringLiteral("2024")), 4);
    QCOMPARE(headers.column(QStringLiteral("班级")), -1);
    QCOMPARE(headers.column(QString()), -1); // an empty header names nothing
    QVERIFY(!headers.contains(QStringLiteral("学号 2")));
    // The list keeps one entry per column, the empty one included, so its indexes agree with those
    // column() returns.
    QCOMPARE(headers.headers(),
             QStringList({QStringLiteral("学号"), QString(), QStringLiteral("名字"), QStringLiteral("学号"),
                          QStringLiteral("2024"), QStringLiteral("名字")}));
    // A repeated name is listed once, in its cleaned form.
    QCOMPARE(headers.duplicates(), QStringList({QStringLiteral("学号"), QStringLiteral("名字")}));
}

QTEST_GUILESS_MAIN(tst_sheetfile)
#include "tst_sheetfile.moc"
