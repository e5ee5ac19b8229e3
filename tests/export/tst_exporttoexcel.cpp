// The spreadsheet export over real recordsets built on the shipped table declarations: the
// workbook read back cell by cell, the view's position afterwards, the refusals and failures
// with the message the user reads, the progress dialog and its Cancel button, the file names,
// the documents folder, and the desktop's opener (a stand-in xdg-open first on PATH).

#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include "export/DesktopOpener.h"
#include "export/ExportToExcel.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "support/MessageRecorder.h"
#include "support/WorkbookRecorder.h"
#include "support/XlsxReader.h"

#include <memory>

using store::Value;
using testsupport::Cell;
using testsupport::MessageRecorder;
using testsupport::Sheet;
using testsupport::WorkbookRecorder;

namespace {

// The column order of the shipped tblStudent. student() must give its values in the same order,
// and the expected sheets rely on both.
const QStringList StudentHeadings{
    QStringLiteral("id"),   QStringLiteral("学号"),       QStringLiteral("名字"),     QStringLiteral("性别"),
    QStringLiteral("年龄"), QStringLiteral("联系电话"),   QStringLiteral("家庭地址"), QStringLiteral("民族"),
    QStringLiteral("籍贯"), QStringLiteral("出生年月日"), QStringLiteral("ClassID")};

// Reads the declarations the program ships, so a column added or moved there shows up in these
// tests.
store::Table shippedTable(const char* name)
{
    return store::readTableFile(std::string(QUILLON_SHIPPED_DATA_DIR) + "/" + name + ".xml");
}

Value text(const char* utf8)
{
    return Value::text(std::string(utf8));
}

// The time may be left out: date(2001, 6, 5) is midnight and reaches the sheet as "2001-06-05
// 00:00:00".
Value date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Value::dateTime(store::DateTime{year, month, day, hour, minute, second, 0, 0});
}

// Eleven values, in the order of StudentHeadings. Age and birth date come in as Values so that a
// test can pass an empty one; the home address sits at index 6, which the long text test
// overwrites.
std::vector<Value> student(int id, const char* name, Value age, Value born)
{
    return {Value::integer(id),   text("2024001"), text(name),
            text("男"),           std::move(age),  text("13800138000"),
            text("北京市海淀区"), text("汉族"),    text("北京"),
            std::move(born),      text("1")};
}

// A tblStudent view of `rows` students, with the shipped declarations.
std::unique_ptr<store::Recordset> students(int rows)
{
    // The rows are added to the table directly, without the entry windows, and get ids from 1 to
    // `rows`. students(0) leaves the table as shipped, which the empty view test relies on having
    // no rows.
    store::Table table = shippedTable("tblStudent");
    table.rows.reserve(std::size_t(rows));
    for (int i = 1; i <= rows; ++i)
        table.rows.emplace_back(student(i, "张三", Value::integer(15), date(2001, 6, 5)));
    return std::make_unique<store::Recordset>(std::move(table));
}

// Takes the rows by value and moves them into the table. Each inner list must follow the column
// order of the named table, as no names are given with the values.
std::unique_ptr<store::Recordset> withRows(const char* tableName, std::vector<std::vector<Value>> rows)
{
    store::Table table = shippedTable(tableName);
    for (auto& values : rows)
        table.rows.emplace_back(std::move(values));
    return std::make_unique<store::Recordset>(std::move(table));
}

QList<Cell> headings(const QStringList& names)
{
    QList<Cell> cells;
    for (const QString& name : names)
        cells.append(Cell::of(name));
    return cells;
}

// The sizes are compared before the cells, so no index runs past a shorter row. A failure returns
// from this helper only, but still marks the running test as failed.
void compareSheets(const Sheet& actual, const Sheet& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        QCOMPARE(actual[r].size(), expected[r].size());
        for (int k = 0; k < expected[r].size(); ++k) {
            // QCOMPARE alone does not tell which cell differs; the warning gives its place counted
            // from 1, with the heading as row 1.
            if (actual[r][k] != expected[r][k])
                qWarning("row %d, column %d", r + 1, k + 1);
            QCOMPARE(actual[r][k], expected[r][k]);
        }
    }
}

const QString WriteFailed = QStringLiteral("无法写入工作簿 %1:\n%2");
// The %1 takes the workbook's path in native form, as the tests build it with
// toNativeSeparators().
const QString NoProgram = QStringLiteral("没有能打开工作簿的程序。工作簿已保存在:\n%1");
const QString Exported = QStringLiteral("已导出到 %1");

// Sets an environment variable while it lives and puts the old value back.
class EnvironmentSetting {
public:
    // The old state is read while the members are initialized, before the body overwrites the
    // variable. `m_had` keeps a variable that was not set apart from one set to an empty text.
    EnvironmentSetting(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~EnvironmentSetting()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would put the old value back a second time, possibly over a newer setting.
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; the callers pass
    // string literals.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A fresh home folder while it lives, with its own desktop settings folder.
struct TemporaryHome {
    // Declared first because the two settings below take their values from it. Members end in
    // reverse order, so both variables are back to their old values before the folder is removed.
    QTemporaryDir dir;
    EnvironmentSetting home{"HOME", dir.path()};
    EnvironmentSetting config{"XDG_CONFIG_HOME", dir.filePath(QStringLiteral(".config"))};
};

// An xdg-open that notes the file it was given, waits until the test lets it go (a file
// beside it) and then ends with `exitCode`; the export must not wait for it meanwhile.
void writeStandInOpener(const QString& folder, int exitCode)
{
    // The script puts its own files beside itself by way of $0: "xdg-open.file" gets the path it
    // was given, and "xdg-open.release" is what it waits for.
    QFile script(QDir(folder).filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // printf '%s' writes the path without a line end, so the file can be compared with the path as
    // it is. arg() replaces %1 alone and leaves the shell's %s untouched. The loop's limit is 3000
    // turns of 0.02 seconds, about 60 seconds.
    script.write(
        QStringLiteral("#!/bin/sh\n"
                       "printf '%s' \"$1\" > \"$0.file\"\n"
                       "i=0\n" // a test that fails part way leaves it running a minute at most
                       "while [ ! -e \"$0.release\" ] && [ $i -lt 3000 ]; do sleep 0.02; i=$((i+1)); done\n"
                       "exit %1\n")
            .arg(exitCode)
            .toUtf8());
    // Closing writes the text out before anything runs the script.
    script.close();
    // Without the execute permission the file would not count as a program on the PATH.
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
}

// A file that is missing or cannot be read gives empty bytes, not a failure, so a test can poll
// for the opener's note before it has been written.
QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test builds a view, exports it through ExportToExcel() and looks at the result from several
// sides: the returned path, the messages, the workbooks handed to the opener, the files in the
// folder and the view's position. The two recorders are made anew for each test function and each
// data row, so counts start at zero. A slot ending in _data supplies the rows for the slot of the
// same name.
class TestExportToExcel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesEveryColumnOfEveryRow();
    void writesFilteredAndSortedView();
    void emptyOrMissingViewDoesNothing();
    void viewLongerThanASheetIsRefused_data();
    void viewLongerThanASheetIsRefused();
    void textLongerThanACellIsCutWithOneMessage();
    void unwritableFolderLeavesNoFile_data();
    void unwritableFolderLeavesNoFile();
    void longViewShowsProgressThatCancels_data();
    void longViewShowsProgressThatCancels();
    void withoutAProgramTellsWhereTheWorkbookIs();
    void desktopOpenerDecidesWhatTheUserReads_data();
    void desktopOpenerDecidesWhatTheUserReads();
    void documentsFolderIsMadeWhenMissing_data();
    void documentsFolderIsMadeWhenMissing();
    void namesTellTableAndTimeAndNeverOverwrite_data();
    void namesTellTableAndTimeAndNeverOverwrite();
    void existingNamesGetANumber();

private:
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<WorkbookRecorder> m_workbooks;
};

void TestExportToExcel::init()
{
    m_messages = std::make_unique<MessageRecorder>();
    m_workbooks = std::make_unique<WorkbookRecorder>();
}

// Runs after a failed test too, so a row limit or waiting time set by one test does not reach the
// next.
void TestExportToExcel::cleanup()
{
    m_workbooks.reset();
    m_messages.reset();
    app::setSheetRowLimit(0);
    // The hook holds references to local variables of the test that set it, so it must not stay in
    // place once that test has returned.
    app::setExportProgressHook({});
    app::setOpenerWaitLimit(0);
}

void TestExportToExcel::writesEveryColumnOfEveryRow()
{
    // The second student has no age and a birth date with a time, the third has no birth date:
    // between them the rows cover a number, a date, and an empty value in both columns.
    auto view = withRows("tblStudent", {student(1, "张三", Value::integer(15), date(2001, 6, 5)),
                                        student(2, "李四", Value(), date(2002, 3, 4, 13, 14, 15)),
                                        student(3, "王五", Value::integer(16), Value())});

    const QString path = app::ExportToExcel(view.get(), QStringLiteral("tblStudent"));
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(m_workbooks->opened(), QStringList{path});
    // The export walks the view itself and leaves it past the last row, where no row is current
    // and the index is -1. A caller that goes on using the view has to move it first.
    QVERIFY(view->atEnd());
    QCOMPARE(view->currentIndex(), -1);

    QString error;
    const Sheet sheet = m_workbooks->lastSheet(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The columns that are alike in the three rows are fixed here; id and age are numeric cells,
    // while the student number, the phone and ClassID are text.
    auto row = [](int id, const char* name, Cell age, Cell born) {
        return QList<Cell>{Cell::of(id),
                           Cell::of("2024001"),
                           Cell::of(name),
                           Cell::of("男"),
                           age,
                           Cell::of("13800138000"),
                           Cell::of("北京市海淀区"),
                           Cell::of("汉族"),
                           Cell::of("北京"),
                           born,
                           Cell::of("1")};
    };
    // Dates are written as text down to the second. An empty value becomes an empty cell, neither
    // 0 nor an empty text.
    compareSheets(sheet, Sheet{headings(StudentHeadings),
                               row(1, "张三", Cell::of(15), Cell::of("2001-06-05 00:00:00")),
                               row(2, "李四", Cell(), Cell::of("2002-03-04 13:14:15")),
                               row(3, "王五", Cell::of(16), Cell())});
    // Nothing else is left in the folder: no temporary file beside the workbook.
    QCOMPARE(m_workbooks->files(), QStringList{QFileInfo(path).fileName()});
}

void TestExportToExcel::writesFilteredAndSortedView()
{
    auto exam = [](int id, const char* subject, const char* name, Value score) {
        return std::vector<Value>{Value::integer(id), text(subject), text(name), std::move(score), Value()};
    };
    auto view = withRows("tblExam",
                         {exam(1, "数学", "张三", Value::real(78.5)),
                          exam(2, "语文", "张三", Value::real(99)), exam(3, "数学", "李四", Value::real(91)),
                          exam(4, "数学", "王五", Value()), exam(5, "数学", "赵六", Value::real(78.5))});
    // The filter drops row 2, whose 99 is the highest score: if it were ignored, that row would
    // come first in the sheet.
    view->setFilter("科目", text("数学"));
    // Of the four rows left, 91 comes first, then the two at 78.5, then the one without a score,
    // so the ids run 3, 1, 5, 4.
    view->sortDescending("分数");

    QVERIFY(!app::ExportToExcel(view.get(), QStringLiteral("tblExam")).isEmpty());
    QVERIFY(view->atEnd());
    auto row = [](int id, const char* name, Cell score) {
        return QList<Cell>{Cell::of(id), Cell::of("数学"), Cell::of(name), score, Cell()};
    };
    // Equal scores keep their file order; no score comes last.
    compareSheets(m_workbooks->lastSheet(),
                  Sheet{headings({QStringLiteral("id"), QStringLiteral("科目"), QStringLiteral("学生"),
                                  QStringLiteral("分数"), QStringLiteral("学号")}),
                        row(3, "李四", Cell::of(91)), row(1, "张三", Cell::of(78.5)),
                        row(5, "赵六", Cell::of(78.5)), row(4, "王五", Cell())});
}

void TestExportToExcel::emptyOrMissingViewDoesNothing()
{
    // Three ways to have nothing to export: a table without rows, no view at all, and a filter
    // that matches none of three rows.
    auto empty = students(0);
    QCOMPARE(app::ExportToExcel(empty.get(), QStringLiteral("tblStudent")), QString());
    QCOMPARE(app::ExportToExcel(nullptr), QString());
    auto filteredOut = students(3);
    filteredOut->setFilter("名字", text("没有这个人"));
    QCOMPARE(app::ExportToExcel(filteredOut.get()), QString());

    // Nothing to export is no error here: the returned path is empty, but the user is told nothing
    // and no file is made.
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(m_workbooks->opened().isEmpty());
    QVERIFY(m_workbooks->files().isEmpty());
    // The real folder, when no test points it elsewhere, is one that exists.
    const TemporaryHome home;
    // setExportFolder() returns the folder set before, here the recorder's, and an empty name asks
    // for the real one. The temporary home above keeps that lookup away from the home folder of
    // whoever runs the test.
    const QString ours = app::setExportFolder(QString());
    QVERIFY(QFileInfo(app::exportFolder()).isDir());
    // Put back while the recorder still stands, so its clean-up meets the folder it set.
    app::setExportFolder(ours);
}

void TestExportToExcel::viewLongerThanASheetIsRefused_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("written");
    // Exactly at the limit and one past it, with the limit of 3 that the test sets.
    QTest::newRow("as many rows as the sheet holds") << 3 << true;
    QTest::newRow("one row more") << 4 << false;
}

void TestExportToExcel::viewLongerThanASheetIsRefused()
{
    QFETCH(int, rows);
    QFETCH(bool, written);
    // A limit of 3 lets four rows show the refusal, without filling a sheet of real size.
    app::setSheetRowLimit(3);
    auto view = students(rows);

    const QString path = app::ExportToExcel(view.get(), QStringLiteral("tblStudent"));
    // Holds for both rows of data: a refused view is left at its end just like an exported one.
    QVERIFY(view->atEnd());
    if (written) {
        QCOMPARE(m_messages->count(), 0);
        // The limit counts rows of data. The heading comes on top, so 3 students make a sheet of 4
        // rows.
        QCOMPARE(m_workbooks->lastSheet().size(), rows + 1);
        return;
    }
    QCOMPARE(path, QString());
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0),
             QStringLiteral("要导出的数据有 4 行,超过了一张工作表能容纳的 3 行,没有导出。"));
    QCOMPARE(m_messages->style(0), int(app::MsgInformation));
    // The refusal comes before anything is written: no workbook is opened and no file is left, not
    // even one holding the first 3 rows.
    QVERIFY(m_workbooks->opened().isEmpty());
    QVERIFY(m_workbooks->files().isEmpty());
}

void TestExportToExcel::textLongerThanACellIsCutWithOneMessage()
{
    // Each of these characters takes three bytes in UTF-8, 120000 in all, so a cut counted in
    // bytes would leave far fewer than the 32767 characters expected below.
    std::string chinese;
    for (int i = 0; i < 40000; ++i)
        chinese += "字";
    // Exactly the limit, so it must come through whole and not be counted in the message.
    const std::string exact(32767, 'a');
    // A character outside the basic plane counts two: the cut never splits it.
    const std::string astral = std::string(32766, 'b') + "\xF0\x9F\x98\x80";
    // Longer than the column declares: such values come from files, where they are kept.
    std::vector<std::vector<Value>> rows;
    for (const std::string& address : {chinese, exact, astral, std::string(40000, 'c')}) {
        // The id is worked out from the size before the new row is added, which gives 1 to 4.
        rows.push_back(student(int(rows.size()) + 1, "张三", Value::integer(15), date(2001, 6, 5)));
        // Index 6 is the home address in the order student() uses. The checks further down look
        // the column up by name instead.
        rows.back()[6] = Value::text(address);
    }
    auto view = withRows("tblStudent", std::move(rows));
    const int address = view->fieldIndex("家庭地址");

    QVERIFY(!app::ExportToExcel(view.get(), QStringLiteral("tblStudent")).isEmpty());
    QCOMPARE(m_messages->count(), 1);
    // One message for the whole export, with a count: the Chinese text, the one with the character
    // outside the basic plane and the 40000 letters are cut, the exact one is not.
    QCOMPARE(m_messages->prompt(0),
             QStringLiteral("有 3 处文本超过了一个单元格能容纳的 32767 个字符,已在第 32767 个字符处截断。"));
    // Cut text does not stop the export; the workbook is still handed to the opener.
    QCOMPARE(m_workbooks->opened().size(), 1);
    const Sheet sheet = m_workbooks->lastSheet();
    QCOMPARE(sheet.size(), 5);
    QCOMPARE(sheet[1][address], Cell::of(QString(32767, QChar(u'字'))));
    QCOMPARE(sheet[2][address], Cell::of(QString::fromStdString(exact)));
    // 32766 letters and a character that counts two make 32768, one over the limit. Cutting at
    // 32767 would leave half of that character, so it goes as a whole and 32766 remain.
    QCOMPARE(sheet[3][address], Cell::of(QString(32766, QChar(u'b'))));
    QCOMPARE(sheet[4][address], Cell::of(QString(32767, QChar(u'c'))));
    // The rest of the row is written as usual.
    QCOMPARE(sheet[1][2], Cell::of("张三"));
}

void TestExportToExcel::unwritableFolderLeavesNoFile_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "missing"
                                    << "文件夹不存在。";
    // Under a regular file: root writes to read-only folders, so this is the refusal here.
    QTest::newRow("folder under a file") << "plain-file/inside"
                                         << "路径中有一项不是文件夹。";
}

void TestExportToExcel::unwritableFolderLeavesNoFile()
{
    QFETCH(QString, folderName);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The regular file for the second data row, whose folder would have to lie inside it. It is
    // there for the first row too, which is why the listing at the end expects it in both.
    QFile plain(dir.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = dir.filePath(folderName);
    app::setExportFolder(folder);
    auto view = students(2);

    QCOMPARE(app::ExportToExcel(view.get(), QStringLiteral("tblStudent")), QString());
    QVERIFY(view->atEnd());
    QVERIFY(m_workbooks->opened().isEmpty());
    QCOMPARE(m_messages->count(), 1);
    // The time in the file name is not known beforehand, so it is matched by its digits. Folder
    // and reason are escaped, as dots and the like would otherwise count as pattern signs.
    const QRegularExpression expected(
        QStringLiteral("^无法写入工作簿 %1/tblStudent-\\d{8}-\\d{6}\\.xlsx:\n%2$")
            .arg(QRegularExpression::escape(QDir::toNativeSeparators(folder)),
                 QRegularExpression::escape(reason)));
    QVERIFY2(expected.match(m_messages->prompt(0)).hasMatch(), qPrintable(m_messages->prompt(0)));
    // Hidden files are listed as well, so a temporary file left behind would show. The missing
    // folder must not have been created either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("plain-file")});
}

void TestExportToExcel::longViewShowsProgressThatCancels_data()
{
    QTest::addColumn<int>("cancelAt"); // rows written when Cancel is clicked; 0: never
    // The first number lies well inside the view; the second equals the number of rows, so that
    // click comes with the last report, when all rows are written but the file is not yet
    // finished.
    QTest::newRow("cancelled while rows are written") << 2000;
    QTest::newRow("cancelled as the workbook is saved") << app::ExportProgressRows + 500;
    QTest::newRow("not cancelled") << 0;
}

void TestExportToExcel::longViewShowsProgressThatCancels()
{
    QFETCH(int, cancelAt);
    // 500 rows past ExportProgressRows, enough for the dialog to be shown. The data rows use the
    // same sum and have to change with it.
    const int rows = app::ExportProgressRows + 500;
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int shown = 0;
    int last = 0;
    // Called by the export with the open dialog and the rows written so far. The checks inside
    // return from this function alone; the export carries on and the test is marked as failed.
    app::setExportProgressHook([&](QProgressDialog& dialog, int rowsWritten) {
        ++shown;
        last = rowsWritten;
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.maximum(), rows);
        if (cancelAt > 0 && rowsWritten >= cancelAt) {
            auto* cancel = dialog.findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            // A real click on the dialog's button, sent in the middle of the export, takes the
            // same way as the user's.
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    auto view = students(rows);

    const QString path = app::ExportToExcel(view.get(), QStringLiteral("tblStudent"), &window);
    QVERIFY(view->atEnd());
    QCOMPARE(m_messages->count(), 0);
    QVERIFY(shown > 0);
    if (cancelAt > 0) {
        // The last report is the one in which Cancel was clicked: the export reported no further
        // rows after it, and its reports fall exactly on 2000 and on the total.
        QCOMPARE(last, cancelAt);
        QCOMPARE(path, QString());
        QVERIFY(m_workbooks->opened().isEmpty());
        // The folder must be empty, so a partly written workbook would fail here; the message then
        // lists what was found.
        QVERIFY2(m_workbooks->files().isEmpty(), qPrintable(m_workbooks->files().join(u' ')));
    } else {
        QCOMPARE(last, rows);
        QCOMPARE(m_workbooks->opened(), QStringList{path});
        QCOMPARE(m_workbooks->lastSheet().size(), rows + 1);
    }
    // The dialog is gone with the export.
    QVERIFY(!window.findChild<QProgressDialog*>());
}

void TestExportToExcel::withoutAProgramTellsWhereTheWorkbookIs()
{
    // Ended before the new one is made: a plain assignment would construct the second recorder
    // while the first still lived, and their settings would overlap.
    m_workbooks.reset();
    // With false the recorder notes the workbook but reports that no program took it.
    m_workbooks = std::make_unique<WorkbookRecorder>(false);
    auto view = students(2);

    const QString path = app::ExportToExcel(view.get(), QStringLiteral("tblStudent"));
    QVERIFY(!path.isEmpty());
    QVERIFY(view->atEnd());
    QCOMPARE(m_workbooks->opened(), QStringList{path});
    QCOMPARE(m_messages->count(), 1);
    QCOMPARE(m_messages->prompt(0), NoProgram.arg(QDir::toNativeSeparators(path)));
    // The workbook stays where the message says.
    QCOMPARE(m_workbooks->lastSheet().size(), 3);
}

void TestExportToExcel::desktopOpenerDecidesWhatTheUserReads_data()
{
    QTest::addColumn<int>("exitCode"); // of the stand-in xdg-open; -1: none on the path
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("waitLimit"); // ms; 0: the default
    // The exit code decides what the user reads: 0 counts as handed over, while 3 brings up the
    // message that no program was found. In the last row the 4 comes too late to count.
    QTest::newRow("a program takes the workbook") << 0 << true << 0;
    QTest::newRow("no program for workbooks") << 3 << false << 0;
    QTest::newRow("no opener at all") << -1 << false << 0;
    // An opener that waits for the program it started counts as having handed it over; its
    // later end changes nothing.
    QTest::newRow("opener still running at the limit") << 4 << true << 50;
}

void TestExportToExcel::desktopOpenerDecidesWhatTheUserReads()
{
    QFETCH(int, exitCode);
    QFETCH(bool, opened);
    QFETCH(int, waitLimit);
    // Takes the recorder's opener away, so the export goes through the desktop's own way and looks
    // for xdg-open.
    app::setWorkbookOpener({});
    app::setOpenerWaitLimit(waitLimit);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    if (exitCode >= 0)
        writeStandInOpener(bin.path(), exitCode);
    const QString path = exitCode >= 0 ? bin.path() + u':' + qEnvironmentVariable("PATH") : bin.path();
    const EnvironmentSetting searchPath("PATH", path);
    // The export gets the inner widget, yet the note has to appear in the status bar of the main
    // window around it.
    QMainWindow main;
    auto* window = new QWidget;
    main.setCentralWidget(window);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto view = students(2);

    const QString workbook = app::ExportToExcel(view.get(), QStringLiteral("学生信息"), window);
    QVERIFY(!workbook.isEmpty());
    QVERIFY(view->atEnd());
    const QString message = NoProgram.arg(QDir::toNativeSeparators(workbook));
    const QString status = Exported.arg(QDir::toNativeSeparators(workbook));
    if (exitCode < 0) {
        // Even when there is nothing to start, the message may come after the export has returned,
        // so it is waited for.
        QTRY_COMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), message);
        QCOMPARE(main.statusBar()->currentMessage(), QString());
        return;
    }
    // The opener has the workbook and is still running: the export did not wait for it.
    QTRY_COMPARE(fileContents(opener + QStringLiteral(".file")), QFile::encodeName(workbook));
    // With the limit of 50 ms the note appears while the script still waits for its release. With
    // the default limit nothing may be shown yet, as the outcome is not known.
    if (waitLimit > 0)
        QTRY_COMPARE(main.statusBar()->currentMessage(), status);
    else
        QCOMPARE(main.statusBar()->currentMessage(), QString());
    QCOMPARE(m_messages->count(), 0);

    // Creating this file is enough to let the script end with its exit code; its contents do not
    // matter.
    QFile release(opener + QStringLiteral(".release"));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    // For the row with the limit the note is already there, and the script now ends with 4: the
    // wait below makes sure that this late failure brings up no message.
    if (opened) {
        QTRY_COMPARE(main.statusBar()->currentMessage(), status);
        QTest::qWait(200); // time for the opener to end, which must show nothing
        QCOMPARE(m_messages->count(), 0);
    } else {
        QTRY_COMPARE(m_messages->count(), 1);
        QCOMPARE(m_messages->prompt(0), message);
        QCOMPARE(m_messages->style(0), int(app::MsgInformation));
        QCOMPARE(main.statusBar()->currentMessage(), QString());
    }
    // The workbook stays where the message says.
    QCOMPARE(testsupport::readSheet(workbook).size(), 3);
}

void TestExportToExcel::documentsFolderIsMadeWhenMissing_data()
{
    QTest::addColumn<QString>("userDirs");  // the desktop's user-dirs.dirs; empty: none
    QTest::addColumn<QString>("documents"); // under the home folder
    QTest::newRow("the usual name") << QString() << "Documents";
    QTest::newRow("the desktop names another") << "XDG_DOCUMENTS_DIR=\"$HOME/我的文档\"\n"
                                               << "我的文档";
}

void TestExportToExcel::documentsFolderIsMadeWhenMissing()
{
    QFETCH(QString, userDirs);
    QFETCH(QString, documents);
    // Set before the export asks for the documents folder, and kept until the end of the test,
    // when the old variables return.
    const TemporaryHome home;
    if (!userDirs.isEmpty()) {
        // The settings folder is not made by TemporaryHome, so it has to exist before the file can
        // be opened in it. The $HOME inside the file stands for the temporary home.
        QVERIFY(QDir(home.dir.path()).mkpath(QStringLiteral(".config")));
        QFile file(home.dir.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(userDirs.toUtf8());
    }
    // An empty folder name takes the recorder's folder away, so the export finds the documents
    // folder by itself.
    app::setExportFolder(QString());
    auto view = students(1);

    const QString path = app::ExportToExcel(view.get(), QStringLiteral("学生信息"));
    // The documents folder did not exist in the fresh home, so a workbook in it means that the
    // export has made it.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(home.dir.path()).filePath(documents));
    QCOMPARE(m_workbooks->lastSheet().size(), 2);
}

void TestExportToExcel::namesTellTableAndTimeAndNeverOverwrite_data()
{
    QTest::addColumn<QString>("baseName"); // null: the form without a name
    QTest::addColumn<QString>("prefix");
    QTest::newRow("table name") << "tblStudent"
                                << "tblStudent";
    // A null name makes the test call the form without that argument, which is a different thing
    // from passing an empty name.
    QTest::newRow("no name given") << QString() << "打印明细";
    // The leading dots go and each slash or colon becomes an underscore, so the name holds no
    // path: "../up/x:y" gives "_up_x_y".
    QTest::newRow("a name cannot reach another folder") << "../up/x:y"
                                                        << "_up_x_y";
    // U+007F and U+0085 are control characters outside the usual range below the space; each
    // becomes an underscore, as the slash does.
    QTest::newRow("subject with control characters")
        << QStringLiteral("语文\u007F作\u0085文/成绩") << QStringLiteral("语文_作_文_成绩");
}

void TestExportToExcel::namesTellTableAndTimeAndNeverOverwrite()
{
    QFETCH(QString, baseName);
    QFETCH(QString, prefix);
    auto view = students(1);
    // The export takes its time somewhere between this reading and the one after it, so the stamp
    // in the name is checked against both.
    const QDateTime before = QDateTime::currentDateTime();
    const QString path =
        baseName.isNull() ? app::ExportToExcel(view.get()) : app::ExportToExcel(view.get(), baseName);
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_workbooks->folder()).absoluteFilePath());
    const QRegularExpression form(
        QStringLiteral("^%1-(\\d{8}-\\d{6})\\.xlsx$").arg(QRegularExpression::escape(prefix)));
    const auto match = form.match(QFileInfo(path).fileName());
    QVERIFY2(match.hasMatch(), qPrintable(path));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    // The name holds whole seconds, so the earlier reading is cut down to its second: started at
    // 10:00:05.700, an export in the same second is stamped 10:00:05, which would otherwise seem
    // too early.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

void TestExportToExcel::existingNamesGetANumber()
{
    // The name takes the second of the export; files for this second and the next few are
    // already there, so whichever second it lands in, the third name is the free one.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Four seconds with two names each make eight files, so an export that starts a little late
    // still finds its first two names taken.
    for (int s = 0; s < 4; ++s) {
        const QString stem =
            QStringLiteral("tblStudent-") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const QString& name : {stem + QStringLiteral(".xlsx"), stem + QStringLiteral("-2.xlsx")}) {
            QFile file(QDir(m_workbooks->folder()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A text that no export would write, so a file replaced by a workbook is recognized
            // below.
            file.write("keep");
            taken.append(name);
        }
    }
    auto view = students(1);
    const QString path = app::ExportToExcel(view.get(), QStringLiteral("tblStudent"));
    // The plain name and the one with -2 are taken, so numbering starts at 2 and goes on to the
    // first free number.
    QVERIFY2(path.endsWith(QStringLiteral("-3.xlsx")), qPrintable(path));
    QCOMPARE(m_workbooks->lastSheet().size(), 2);
    for (const QString& name : taken) {
        QFile file(QDir(m_workbooks->folder()).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
}

QTEST_MAIN(TestExportToExcel)
#include "tst_exporttoexcel.moc"
