// The table tool's report command run as a process, as a clerk scripts a year's lists: each
// report written as a PDF of a program folder without a display and read back with
// poppler-utils, the school's name from UserDefault.ini (the credit without one), and the
// refusals that leave no file: an existing OUT, a class or subject the lists do not have, a
// missing table, a wrong command line.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "support/PdfReadBack.h"
#include "support/StoreTestSupport.h"
#include "support/TableRows.h"
#include "support/TableTool.h"

#include <algorithm>
#include <memory>

using store::Value;
using testsupport::pageLines;
using testsupport::pdfPages;
using testsupport::runTool;
using testsupport::TableRow;
using testsupport::textOf;
using testsupport::ToolOutput;
using testsupport::withoutSpaces;

namespace {

// Placeholder that withOut() turns into a path. The data functions build their rows before init()
// has made the folder of the row, so they cannot hold the real path.
const QString Out = QStringLiteral("OUT");

} // namespace

// Runs the report command in a small made-up program folder whose few names and scores allow the
// printed figures to be worked out by hand. A change to the data in init() changes the lines
// expected in writesEachReport_data().
class TestReportTool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesEachReport_data();
    void writesEachReport();
    void schoolNameFromSettingsElseTheCredit();
    void refusalsLeaveNoFile_data();
    void refusalsLeaveNoFile();

private:
    // Valid between init() and cleanup(), while the folder exists.
    QString path(const QString& name) const { return m_folder->filePath(name); }
    QStringList withOut(QStringList arguments) const;

    std::unique_ptr<QTemporaryDir> m_folder;
};

// A skip raised in initTestCase() passes over the whole class, so a machine without the tools to
// read a PDF back reports a skip and not a row of failures.
void TestReportTool::initTestCase()
{
    SKIP_WITHOUT_POPPLER();
}

// Two classes, two subjects, four students and eight scores, with the school's name in the
// settings. Tests that need a table or the settings to be absent remove the file themselves
// afterwards.
void TestReportTool::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    testsupport::writeTableRows(path(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"),
                                {{{"id", Value::integer(1)}, {"班级名称", textOf(QStringLiteral("一班"))}},
                                 {{"id", Value::integer(2)}, {"班级名称", textOf(QStringLiteral("二班"))}}});
    testsupport::writeTableRows(path(QStringLiteral("tblSubject.xml")), QStringLiteral("tblSubject"),
                                {{{"id", Value::integer(1)}, {"科目", textOf(QStringLiteral("语文"))}},
                                 {{"id", Value::integer(2)}, {"科目", textOf(QStringLiteral("数学"))}}});
    std::vector<TableRow> students;
    const QStringList names = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                               QStringLiteral("赵六")};
    // Students 2026001 to 2026003 go to class 1 and 2026004 to class 2. ClassID is written as text
    // although the class table's id is an integer.
    for (int i = 0; i < names.size(); ++i)
        students.push_back({{"id", Value::integer(i + 1)},
                            {"学号", textOf(QStringLiteral("202600%1").arg(i + 1))},
                            {"名字", textOf(names[i])},
                            {"ClassID", textOf(i < 3 ? QStringLiteral("1") : QStringLiteral("2"))}});
    testsupport::writeTableRows(path(QStringLiteral("tblStudent.xml")), QStringLiteral("tblStudent"),
                                students);
    std::vector<TableRow> scores;
    // Chosen for the ranked list: a tie at 72, one score that fails and one that counts as
    // excellent. The sum is 289, the average 72.25, printed as 72.3.
    const double chinese[] = {90, 72, 72, 55};
    // Two exam rows per student, with ids 1 and 2 for the first up to 7 and 8 for the fourth, so
    // none repeats. They refer to subject and student by name, not by id. The maths scores run
    // from 80 to 83.
    for (int i = 0; i < names.size(); ++i) {
        scores.push_back({{"id", Value::integer(2 * i + 1)},
                          {"科目", textOf(QStringLiteral("语文"))},
                          {"学生", textOf(names[i])},
                          {"分数", Value::real(chinese[i])}});
        scores.push_back({{"id", Value::integer(2 * i + 2)},
                          {"科目", textOf(QStringLiteral("数学"))},
                          {"学生", textOf(names[i])},
                          {"分数", Value::real(80 + i)}});
    }
    testsupport::writeTableRows(path(QStringLiteral("tblExam.xml")), QStringLiteral("tblExam"), scores);
    QVERIFY(testsupport::writeAll(
        path(QStringLiteral("UserDefault.ini")),
        QStringLiteral("[UserDefault]\r\nUserName=admin\r\n[School]\r\nName=实验中学\r\n").toUtf8()));
}

void TestReportTool::cleanup()
{
    // Takes out.pdf away with the folder; the next row needs that, since the tool refuses an OUT
    // that exists.
    m_folder.reset();
}

// Fills in the placeholders in a copy of the arguments. An argument must equal "DIR" or "OUT" as a
// whole to be replaced; the rest, such as an absolute path to a folder that is not there, go
// through unchanged.
QStringList TestReportTool::withOut(QStringList arguments) const
{
    for (QString& argument : arguments) {
        if (argument == QLatin1String("DIR"))
            argument = m_folder->path();
        else if (argument == Out)
            argument = path(QStringLiteral("out.pdf"));
    }
    return arguments;
}

void TestReportTool::writesEachReport_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("lines"); // lines the first page holds, spaces aside
    // Three of the four students: the one of the other class must not be counted.
    QTest::newRow("roster of one class")
        << QStringList{"report", "DIR", "roster", "一班", "--pdf", Out} << 1
        << QStringList{"学生名册 - 一班", "共 3 人", "2026001 张三", "2026003 王五"};
    // Equal scores share a rank and the next rank is skipped: 90, 72, 72, 55 give 1, 2, 2, 4.
    // Three of four pass, 75.0%, and one of four is excellent, 25.0%.
    QTest::newRow("ranked list") << QStringList{"report", "DIR", "scores", "语文", "--pdf", Out} << 1
                                 << QStringList{
                                        "成绩单 - 语文",
                                        "人数 4 平均分 72.3 最高分 90 最低分 55 及格率 75.0% 优秀率 25.0%",
                                        "名次 学号 学生 分数",
                                        "1 张三 90",
                                        "2 李四 72",
                                        "2 王五 72",
                                        "4 赵六 55"};
    QTest::newRow("blank sheet") << QStringList{"report", "DIR", "blank", "二班", "数学", "--pdf", Out} << 1
                                 << QStringList{"空白登分表 - 二班 - 数学", "1 2026004 赵六"};
    // Three cards at two to a page make two pages. The first student's total is 90 + 80 = 170, the
    // average 85.0 and the rank 1, ahead of totals of 154 and 153.
    QTest::newRow("report cards, two to a page")
        << QStringList{"report", "DIR", "cards", "一班", "--per-page", "2", "--pdf", Out} << 2
        << QStringList{"学生成绩单 - 一班", "姓名 张三 学号 2026001 班级 一班", "90 80", "170 85.0 1"};
    // Class one has 90, 72 and 72: 234 / 3 = 78.0, all passed, one of three excellent. Class two
    // has the single score 55, which fails. The line for the whole school is worked out from the
    // four scores (72.3), not from the averages of the classes, which would give 66.5.
    QTest::newRow("statistics") << QStringList{"report", "DIR", "summary", "--pdf", Out} << 1
                                << QStringList{"成绩统计表", "语文 一班 3 78.0 90 72 100.0% 33.3% 0",
                                               "语文 二班 1 55.0 55 55 0.0% 0.0% 0",
                                               "语文 全校 4 72.3 90 55 75.0% 25.0% 0"};
}

// Checks the number of pages for the whole PDF but the text for its first page alone, so lines
// expected in the data have to fall on page one.
void TestReportTool::writesEachReport()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, pages);
    QFETCH(QStringList, lines);
    const ToolOutput run = runTool(withOut(arguments));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(run.out.isEmpty());
    const QString pdf = path(QStringLiteral("out.pdf"));
    QCOMPARE(testsupport::pdfPageCount(pdf), pages);
    QStringList read;
    // value(0) gives an empty page when nothing could be read, so the test fails with a message
    // instead of reading out of range. Spaces are dropped here and in the expected lines, because
    // the gaps between columns in text taken from a PDF depend on the layout.
    for (const QString& line : pageLines(pdfPages(pdf).value(0)))
        read << withoutSpaces(line);
    const QString first = read.join(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString wanted = withoutSpaces(line);
        // A line may hold more than the wanted text, so it is searched for within the line. On
        // failure the message shows the whole page as it was read.
        QVERIFY2(
            std::any_of(read.begin(), read.end(), [&](const QString& got) { return got.contains(wanted); }),
            qPrintable(line + QStringLiteral(" is not on the page:\n") + first));
    }
    // The footer gives the page and the total, so for the cards the first page reads "第1页共2页".
    QVERIFY(withoutSpaces(first).contains(QStringLiteral("第1页共%1页").arg(pages)));
    // Nothing but the PDF is left beside it.
    QVERIFY(!QDir(m_folder->path())
                 .entryList(QDir::Hidden | QDir::Files)
                 .join(QLatin1Char(','))
                 .contains(QStringLiteral(".tmp")));
}

void TestReportTool::schoolNameFromSettingsElseTheCredit()
{
    const QString pdf = path(QStringLiteral("out.pdf"));
    ToolOutput run = runTool(withOut({"report", "DIR", "summary", "--pdf", Out}));
    QCOMPARE(run.exitCode, 0);
    // The name has to be a line of its own here: contains() on the list compares whole lines.
    QVERIFY(pageLines(pdfPages(pdf).value(0)).contains(QStringLiteral("实验中学")));

    // The first PDF must go, or the second run would be refused for an existing OUT.
    QVERIFY(QFile::remove(pdf));
    QVERIFY(QFile::remove(path(QStringLiteral("UserDefault.ini"))));
    run = runTool(withOut({"report", "DIR", "summary", "--pdf", Out}));
    QCOMPARE(run.exitCode, 0);
    // Without the settings file the report is still written, and the credit appears on the page.
    QVERIFY(withoutSpaces(pdfPages(pdf).value(0)).contains(QStringLiteral("设计制作Quillon开发组")));
}

// Code 1 stands for a proper command that the folder's content or an existing OUT rules out, 2 for
// a command line that is wrong in itself. The text in "said" is a part of the message, enough to
// tell one reason from another.
void TestReportTool::refusalsLeaveNoFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");    // on standard error
    QTest::addColumn<QString>("removed"); // a table file taken away first
    QTest::addColumn<bool>("outExists");  // OUT holds a file already
    QTest::newRow("unknown class") << QStringList{"report", "DIR", "roster", "三班", "--pdf", Out} << 1
                                   << "no class named '三班'" << QString() << false;
    QTest::newRow("unknown subject") << QStringList{"report", "DIR", "scores", "物理", "--pdf", Out} << 1
                                     << "no subject '物理'" << QString() << false;
    QTest::newRow("missing table") << QStringList{"report", "DIR", "summary", "--pdf", Out} << 1
                                   << "tblExam.xml: no such table file" << QStringLiteral("tblExam.xml")
                                   << false;
    // An absolute path in place of "DIR", so withOut() leaves it alone and the tool is given a
    // folder that does not exist.
    QTest::newRow("no folder") << QStringList{"report", "/nonexistent/quillon", "summary", "--pdf", Out} << 1
                               << "no such folder" << QString() << false;
    QTest::newRow("no --pdf") << QStringList{"report", "DIR", "summary"} << 2 << "needs --pdf" << QString()
                              << false;
    QTest::newRow("unknown report") << QStringList{"report", "DIR", "grades", "--pdf", Out} << 2
                                    << "unknown report 'grades'" << QString() << false;
    QTest::newRow("two classes") << QStringList{"report", "DIR", "roster", "一班", "二班", "--pdf", Out} << 2
                                 << "at most a CLASS" << QString() << false;
    QTest::newRow("per page beside cards")
        << QStringList{"report", "DIR", "summary", "--per-page", "2", "--pdf", Out} << 2
        << "--per-page is for cards only" << QString() << false;
    QTest::newRow("existing OUT") << QStringList{"report", "DIR", "summary", "--pdf", Out} << 1
                                  << "already exists; nothing was written" << QString() << true;
}

void TestReportTool::refusalsLeaveNoFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QString, removed);
    QFETCH(bool, outExists);
    // The table is removed before the listing below is taken, so its absence does not count as a
    // change made by the tool.
    if (!removed.isEmpty())
        QVERIFY(QFile::remove(path(removed)));
    const QString out = path(QStringLiteral("out.pdf"));
    if (outExists)
        QVERIFY(testsupport::writeAll(out, QByteArrayLiteral("last year's list")));
    // Hidden files are listed too, so a temporary file left behind by a refused report would show.
    // Where OUT was not there before, an equal listing also proves that it was not written.
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const ToolOutput run = runTool(withOut(arguments));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QString::fromUtf8(run.err).contains(said), run.err.constData());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    // The listing compares names alone; the content has to be read to show that the existing file
    // was not overwritten.
    if (outExists)
        QCOMPARE(testsupport::readAll(out), QByteArrayLiteral("last year's list"));
}

// No GUI application is needed in this process: the PDF is made by the tool and read back as text.
QTEST_GUILESS_MAIN(TestReportTool)
#include "tst_report_tool.moc"
