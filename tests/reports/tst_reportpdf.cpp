// The printed reports written as PDF files and read back with poppler-utils as a person
// checking the print would: every row once and in order over the pages, the headings, the
// school, the title and "第 N 页 共 M 页" on every page, the rank rule with ties, the
// statistics table against figures worked by hand, the report cards, the roster's 学号 order
// and landscape page, the blank sheet, embedded fonts, and a cancelled or refused run that
// leaves no file. Tables are small files in a fresh program folder, read through the store.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/ScoreStatistics.h"
#include "reports/PdfFile.h"
#include "reports/RankedScoresReport.h"
#include "reports/ReportCards.h"
#include "reports/RosterReport.h"
#include "reports/StatisticsSummaryReport.h"
#include "store/AppPath.h"
#include "store/clsCurrentDb.h"
#include "support/PdfReadBack.h"
#include "support/TableRows.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

using store::Value;
using testsupport::pageLines;
using testsupport::pdfPages;
using testsupport::TableRow;
using testsupport::textOf;
using testsupport::withoutSpaces;

namespace {

// A fixed date instead of today's, so that the printed date can be checked on the page.
const reports::PageHeading Heading{QStringLiteral("第一中学"), QDate(2026, 6, 30)};

// One row of tblExam as a test states it. Without a score the row is still written, with an empty
// 分数, which is not the same as having no row at all.
struct ScoreLine {
    QString subject;
    QString student;
    std::optional<double> score;
    QString number; // 学号; empty for a row without one
};

// classId is the position of the class in writeClasses, counted from 1. It may also name no class,
// as the 9 in writeTwoClasses does.
struct StudentLine {
    QString number;
    QString name;
    int classId;
};

// No score becomes an empty Value and not 0, since a zero would be ranked and averaged.
Value scoreValue(const std::optional<double>& score)
{
    return score ? Value::real(*score) : Value();
}

// The lines of every page that hold a row of the table: those the test's students appear in.
QStringList rowLines(const QStringList& pages, const QString& marker)
{
    QStringList rows;
    for (const QString& page : pages) {
        for (const QString& line : pageLines(page)) {
            if (line.contains(marker))
                rows << withoutSpaces(line);
        }
    }
    return rows;
}

// Gives the expected rows the same treatment as the lines read back, so that the comparison does
// not hang on how wide the gaps between columns come out. It also means that it does not see where
// one column ends and the next begins.
QStringList spaceless(const QStringList& lines)
{
    QStringList result;
    for (const QString& line : lines)
        result << withoutSpaces(line);
    return result;
}

} // namespace

// Each test writes its tables into a fresh folder, opens them through the store, builds a report
// from them, prints it with written() and reads the PDF back. The helpers work between init() and
// cleanup(), while the folder and the store's path are set.
class TestReportPdf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rankedListEveryRowOnceOnEveryPage();
    void rankRuleWithTies_data();
    void rankRuleWithTies();
    void statisticsTableAgainstHandWorkedFigures();
    void reportCardsTotalsRanksAndPages_data();
    void reportCardsTotalsRanksAndPages();
    void rosterInNumberOrderOnLandscapePages_data();
    void rosterInNumberOrderOnLandscapePages();
    void blankSheetListsTheClassWithAnEmptyScoreColumn();
    void fontsAreEmbedded();
    void cancelledOrRefusedRunLeavesNoFile();

private:
    QString file(const QString& name) const { return m_folder->filePath(name); }
    void writeClasses(const QStringList& names) const;
    void writeStudents(const std::vector<StudentLine>& students) const;
    void writeSubjects(const QStringList& subjects) const;
    void writeScores(const std::vector<ScoreLine>& scores) const;
    std::unique_ptr<store::Recordset> open(const char* table) const;
    // The report written to a new file of the folder; its path, empty after a failure.
    QString written(const reports::Report& report, const QString& name) const;
    // The school data of the statistics and report card tests.
    void writeTwoClasses() const;

    // Held by pointer so that init() can make a new folder for each run and cleanup() can delete
    // it with all its files.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// A skip in initTestCase holds for the whole class, so without poppler-utils these tests are
// reported as skipped and not as failed.
void TestReportPdf::initTestCase()
{
    SKIP_WITHOUT_POPPLER();
}

// Runs before each test and each data row, so tables and PDF files of one run are not seen by the
// next, and the same file names can be used again.
void TestReportPdf::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // The path is global state of the store: OpenXMl looks for the tables there, so it must be set
    // before open() is called.
    store::setAppPathForTesting(m_folder->path().toStdString());
}

void TestReportPdf::cleanup()
{
    // Done before the folder is deleted, so that the store is not left pointing at it.
    store::setAppPathForTesting(std::string());
    m_folder.reset();
}

// Ids follow the order of the names from 1: {一班, 二班} become 1 and 2, the numbers that students and
// reports refer to.
void TestReportPdf::writeClasses(const QStringList& names) const
{
    std::vector<TableRow> rows;
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.push_back({{"id", Value::integer(i + 1)}, {"班级名称", textOf(names[i])}});
    testsupport::writeTableRows(file(QStringLiteral("tblClass.xml")), QStringLiteral("tblClass"), rows);
}

// Columns that no test varies get the same values in every row; the roster test checks one whole
// line of them, so a change here must be made there too. ClassID is stored as text, "1" and not 1.
void TestReportPdf::writeStudents(const std::vector<StudentLine>& students) const
{
    std::vector<TableRow> rows;
    std::int64_t id = 1;
    for (const StudentLine& student : students)
        rows.push_back({{"id", Value::integer(id++)},
                        {"学号", textOf(student.number)},
                        {"名字", textOf(student.name)},
                        {"性别", textOf(QStringLiteral("男"))},
                        {"年龄", Value::integer(16)},
                        {"联系电话", textOf(QStringLiteral("13800000000"))},
                        {"家庭地址", textOf(QStringLiteral("北京市海淀区"))},
                        {"民族", textOf(QStringLiteral("汉"))},
                        {"籍贯", textOf(QStringLiteral("北京"))},
                        {"出生年月日", Value::dateTime(store::DateTime{2010, 3, 15, 0, 0, 0, 0, 0})},
                        {"ClassID", textOf(QString::number(student.classId))}});
    testsupport::writeTableRows(file(QStringLiteral("tblStudent.xml")), QStringLiteral("tblStudent"), rows);
}

// The order given here is the order in which the statistics table and the report cards are
// expected to show the subjects.
void TestReportPdf::writeSubjects(const QStringList& subjects) const
{
    std::vector<TableRow> rows;
    for (qsizetype i = 0; i < subjects.size(); ++i)
        rows.push_back({{"id", Value::integer(i + 1)}, {"科目", textOf(subjects[i])}});
    testsupport::writeTableRows(file(QStringLiteral("tblSubject.xml")), QStringLiteral("tblSubject"), rows);
}

void TestReportPdf::writeScores(const std::vector<ScoreLine>& scores) const
{
    std::vector<TableRow> rows;
    std::int64_t id = 1;
    for (const ScoreLine& score : scores) {
        rows.push_back({{"id", Value::integer(id++)},
                        {"科目", textOf(score.subject)},
                        {"学生", textOf(score.student)},
                        {"分数", scoreValue(score.score)}});
        // For a row without a number the 学号 column is left out altogether instead of being written
        // as an empty text.
        if (!score.number.isEmpty())
            rows.back().emplace_back("学号", textOf(score.number));
    }
    testsupport::writeTableRows(file(QStringLiteral("tblExam.xml")), QStringLiteral("tblExam"), rows);
}

// The result is not null, so callers may dereference it at once. A missing table ends the program
// with its name, as QVERIFY cannot return from a function with a result.
std::unique_ptr<store::Recordset> TestReportPdf::open(const char* table) const
{
    auto rows = store::Db().OpenXMl(table);
    if (!rows)
        qFatal("the test's table %s is missing", table);
    return rows;
}

// Refuse means that `name` must be new in the folder. A result other than Written gives an empty
// path, while a PdfWriteError passes through to the test.
QString TestReportPdf::written(const reports::Report& report, const QString& name) const
{
    const QString path = file(name);
    if (reports::writeReportPdf(report, Heading, path, reports::ExistingFile::Refuse) !=
        reports::PdfResult::Written)
        return QString();
    return path;
}

void TestReportPdf::rankedListEveryRowOnceOnEveryPage()
{
    // 80 rows of 数学 (every tenth without a score) among rows of 语文 that must not show.
    std::vector<ScoreLine> scores;
    struct Expected {
        double score;
        QString number;
        QString name;
    };
    std::vector<Expected> scored;
    QStringList unscored;
    for (int i = 0; i < 80; ++i) {
        // Padded to three digits, so numbers run from 2026000 to 2026079 and names from 学生000 to
        // 学生079.
        const QString number = QStringLiteral("2026%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("学生%1").arg(i, 3, 10, QLatin1Char('0'));
        // i = 9, 19 to 79 have no score, 8 rows in all, which leaves 72. The others get 60 to 100,
        // and since 7 and 41 share no factor the values repeat after 41 rows, which makes the
        // ties: i = 0 and i = 41 both get 60.
        const std::optional<double> score =
            i % 10 == 9 ? std::nullopt : std::optional<double>(60 + (i * 7) % 41);
        scores.push_back({QStringLiteral("数学"), name, score, number});
        // 100 points would put these 16 rows at the top of the list if the subject were not
        // filtered.
        if (i % 5 == 0)
            scores.push_back({QStringLiteral("语文"), QStringLiteral("旁听%1").arg(i), 100, QString()});
        if (score)
            scored.push_back({*score, number, name});
        else
            unscored << number + name;
    }
    writeScores(scores);
    // Highest first, equal scores in file order, those without a score last; 1, 2, 2, 4.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Expected& a, const Expected& b) { return a.score > b.score; });
    QStringList expected;
    int rank = 0;
    for (std::size_t i = 0; i < scored.size(); ++i) {
        // A new score takes its position as rank, an equal one keeps the rank before it. 学生035 and
        // 学生076 both have 100 and rank 1; 学生070 with 99 stands third and gets 3.
        if (i == 0 || scored[i].score != scored[i - 1].score)
            rank = int(i) + 1;
        expected << QString::number(rank) + scored[i].number + scored[i].name +
                        QString::number(scored[i].score);
    }
    // Rows without a score are number and name alone, in file order, with no rank in front.
    expected << unscored;

    // The report takes the recordset over, unlike the summary and the cards, which are given
    // references.
    reports::RankedScoresReport report(open("tblExam"), QStringLiteral("数学"), app::ScoreThresholds());
    const QString path = written(report, QStringLiteral("ranked.pdf"));
    QVERIFY(!path.isEmpty());

    // A4 portrait: 267 mm inside the margins, 31.5 mm of heading and 8 mm of foot leave room
    // for 32 lines of 7 mm: 80 rows take 32 + 32 + 16.
    QCOMPARE(testsupport::pdfPageCount(path), 3);
    QCOMPARE(testsupport::pdfInfo(path, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 3);
    // The figures come from the report itself, so this checks that each page prints them; that
    // they count the 72 rows with a score is checked next.
    const QString figures = withoutSpaces(app::statisticsLine(report.statistics()));
    QVERIFY(figures.startsWith(QStringLiteral("人数72")));
    const QList<int> rowsPerPage = {32, 32, 16};
    for (int page = 0; page < 3; ++page) {
        const QString text = withoutSpaces(pages[page]);
        QVERIFY2(text.contains(QStringLiteral("第一中学")), qPrintable(pages[page]));
        QVERIFY(text.contains(QStringLiteral("成绩单-数学")));
        QVERIFY(text.contains(QStringLiteral("打印日期2026-06-30")));
        QVERIFY2(text.contains(figures), qPrintable(pages[page]));
        QVERIFY(pageLines(pages[page]).contains(QStringLiteral("名次 学号 学生 分数")));
        // endsWith, because the page number must be the last text on the page, below the rows.
        QVERIFY(text.endsWith(QStringLiteral("第%1页共3页").arg(page + 1)));
        // All 80 names begin with 学生0, and the column heading 学生 does not match, so this counts
        // table rows alone.
        QCOMPARE(rowLines({pages[page]}, QStringLiteral("学生0")).size(), rowsPerPage[page]);
        QVERIFY(!text.contains(QStringLiteral("旁听")));
    }
    // Compared over all pages together, which shows a row that was lost, doubled or moved at a
    // page break.
    QCOMPARE(rowLines(pages, QStringLiteral("学生0")), expected);
}

void TestReportPdf::rankRuleWithTies_data()
{
    // Scores in file order (empty: a row without a score), the printed rows in order.
    QTest::addColumn<QStringList>("scores");
    // The names are given out by position: the first score belongs to 甲, the second to 乙, then 丙
    // and 丁.
    QTest::addColumn<QStringList>("printed");
    // 乙 leads with 98, 甲 and 丁 share 2 in file order, and 丙 gets 4 because three rows stand above.
    QTest::newRow("equal scores share a rank, the next counts them")
        << QStringList{"95", "98", "90", "95"} << QStringList{"1 乙 98", "2 甲 95", "2 丁 95", "4 丙 90"};
    QTest::newRow("every score equal")
        << QStringList{"80", "80", "80"} << QStringList{"1 甲 80", "1 乙 80", "1 丙 80"};
    // 甲 and 丁 come after the lowest score, with neither a rank nor a 0.
    QTest::newRow("without a score: last and unranked")
        << QStringList{"", "70", "60", ""} << QStringList{"1 乙 70", "2 丙 60", "甲", "丁"};
    // A half is printed as 90.5 and a whole score as 90. Two rows share first place, so the next
    // is 3.
    QTest::newRow("halves") << QStringList{"90.5", "90", "90.5"}
                            << QStringList{"1 甲 90.5", "1 丙 90.5", "3 乙 90"};
}

void TestReportPdf::rankRuleWithTies()
{
    QFETCH(QStringList, scores);
    QFETCH(QStringList, printed);
    // Four names, so a data row can have at most four scores.
    const QStringList names = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                               QStringLiteral("丁")};
    std::vector<ScoreLine> rows;
    for (qsizetype i = 0; i < scores.size(); ++i)
        rows.push_back({QStringLiteral("物理"), names[i],
                        scores[i].isEmpty() ? std::nullopt : std::optional<double>(scores[i].toDouble()),
                        QString()});
    writeScores(rows);

    reports::RankedScoresReport report(open("tblExam"), QStringLiteral("物理"), app::ScoreThresholds());
    const QString path = written(report, QStringLiteral("ranks.pdf"));
    QVERIFY(!path.isEmpty());
    QStringList rowsRead;
    // value(0) gives an empty page if nothing could be read, so the test then fails in the
    // comparison and not on an index out of range.
    for (const QString& line : pageLines(pdfPages(path).value(0))) {
        const QStringList words = line.split(QLatin1Char(' '));
        // The names are single characters, so they are looked for as whole words; otherwise a
        // heading containing one of them would pass for a row.
        if (std::any_of(names.begin(), names.end(),
                        [&](const QString& name) { return words.contains(name); }))
            rowsRead << withoutSpaces(line);
    }
    QCOMPARE(rowsRead, spaceless(printed));
}

// Two tests have their expected figures worked out from these rows. A row added or changed here
// means working out both again.
void TestReportPdf::writeTwoClasses() const
{
    writeClasses({QStringLiteral("一班"), QStringLiteral("二班")});
    // Two students named 王五, one in each class; 赵六's class is in no class list.
    writeStudents({{QStringLiteral("2026001"), QStringLiteral("张三"), 1},
                   {QStringLiteral("2026002"), QStringLiteral("李四"), 1},
                   {QStringLiteral("2026003"), QStringLiteral("王五"), 2},
                   {QStringLiteral("2026004"), QStringLiteral("王五"), 1},
                   {QStringLiteral("2026005"), QStringLiteral("赵六"), 9},
                   {QStringLiteral("2026006"), QStringLiteral("孙八"), 1}});
    // 英语 has no row for 李四, and 孙八 has no score in any subject: both are needed for the empty
    // places on the report cards.
    writeSubjects({QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语")});
    writeScores({{QStringLiteral("语文"), QStringLiteral("张三"), 90, QString()},
                 {QStringLiteral("语文"), QStringLiteral("李四"), 58, QString()},
                 {QStringLiteral("语文"), QStringLiteral("王五"), 75, QString()}, // which 王五: never guessed
                 {QStringLiteral("语文"), QStringLiteral("王五"), 80, QStringLiteral("2026003")},
                 {QStringLiteral("语文"), QStringLiteral("赵六"), 66, QString()},
                 {QStringLiteral("语文"), QStringLiteral("钱七"), 99, QString()}, // no such student
                 {QStringLiteral("数学"), QStringLiteral("张三"), std::nullopt, QString()},
                 {QStringLiteral("数学"), QStringLiteral("李四"), 95, QString()},
                 {QStringLiteral("英语"), QStringLiteral("张三"), 80, QStringLiteral("2026001")},
                 {QStringLiteral("英语"), QStringLiteral("王五"), 88, QStringLiteral("2026004")},
                 {QStringLiteral("语文"), QStringLiteral("李四"), 75,
                  QString()}}); // a second row: not counted on a card
}

void TestReportPdf::statisticsTableAgainstHandWorkedFigures()
{
    writeTwoClasses();
    // Worked by hand, pass at 60 and excellence at 90:
    //   语文 一班: 张三 90, 李四 58 and 75: three scores, 223 / 3 = 74.3, 2 of 3 pass, 1 of 3 excellent.
    //   语文 二班: 王五 (2026003) 80. 未分班: 赵六 66. 重名: 王五 75. 未登记: 钱七 99.
    //   语文 全校: 90 58 75 80 66 99 75 = 543 / 7 = 77.6, 6 of 7 pass, 2 of 7 excellent.
    //   数学 一班: 李四 95 and 张三 without a score. 英语: 张三 80 (一班), 王五 2026004 88 (一班).
    const QStringList expected = {
        "语文 一班 3 74.3 90 58 66.7% 33.3% 0",
        "语文 二班 1 80.0 80 80 100.0% 0.0% 0",
        "语文 未分班 1 66.0 66 66 100.0% 0.0% 0",
        "语文 重名 1",
        "语文 未登记 1",
        "语文 全校 7 77.6 99 58 85.7% 28.6% 0",
        "数学 一班 1 95.0 95 95 100.0% 100.0% 1",
        "数学 二班 0 0",
        "数学 全校 1 95.0 95 95 100.0% 100.0% 1",
        "英语 一班 2 84.0 88 80 100.0% 0.0% 0",
        "英语 二班 0 0",
        "英语 全校 2 84.0 88 80 100.0% 0.0% 0",
    };
    // The recordsets are temporaries that end with this statement, so the report has to take what
    // it needs from them in its constructor; it is printed after they are gone.
    reports::StatisticsSummaryReport report(*open("tblStudent"), *open("tblClass"), *open("tblSubject"),
                                            *open("tblExam"), app::ScoreThresholds());
    const QString path = written(report, QStringLiteral("summary.pdf"));
    QVERIFY(!path.isEmpty());
    const QStringList pages = pdfPages(path);
    QCOMPARE(pages.size(), 1);
    QStringList rows;
    // The table rows are the lines that begin with a subject; title, column heading and foot begin
    // otherwise.
    for (const QString& line : pageLines(pages.first())) {
        if (line.startsWith(QStringLiteral("语文")) || line.startsWith(QStringLiteral("数学")) ||
            line.startsWith(QStringLiteral("英语")))
            rows << withoutSpaces(line);
    }
    // The row for the whole school also counts scores that fit no class: for 语文 3 + 1 + 1 + 1 + 1
    // = 7. The last column counts rows without a score, so 数学 一班 has one score and one 缺考. A class
    // without scores shows zeros for both and no averages.
    QCOMPARE(rows, spaceless(expected));
    QVERIFY(pageLines(pages.first())
                .contains(QStringLiteral("科目 班级 人数 平均分 最高分 最低分 及格率 优秀率 缺考")));

    // The school's row holds the score query's own figures for the subject.
    reports::RankedScoresReport chinese(open("tblExam"), QStringLiteral("语文"), app::ScoreThresholds());
    // The same rows counted another way: 543 / 7 = 77.57, 6 / 7 = 85.7% and 2 / 7 = 28.6%. If the
    // two reports ever differed in which rows they count, this would show it.
    QCOMPARE(app::statisticsLine(chinese.statistics()),
             QStringLiteral("人数 7  平均分 77.6  最高分 99  最低分 58  及格率 85.7%  优秀率 28.6%"));
}

void TestReportPdf::reportCardsTotalsRanksAndPages_data()
{
    // The largest number of cards on a page; 0 sets no such number and lets the height decide.
    QTest::addColumn<int>("cardsPerPage");
    QTest::addColumn<int>("pages");
    // 一班 has four students; a card of three subjects is seven lines of the 33 a page holds.
    QTest::newRow("a page per student") << 1 << 4;
    // Three cards on the first page and the fourth on a second one.
    QTest::newRow("three to a page") << 3 << 2;
    // Four cards of seven lines are 28, which is within the 33 lines of one page.
    QTest::newRow("as many as fit") << 0 << 1;
}

void TestReportPdf::reportCardsTotalsRanksAndPages()
{
    QFETCH(int, cardsPerPage);
    QFETCH(int, pages);
    writeTwoClasses();
    // The class is chosen by its id as text, "1", in the form in which ClassID is stored; its name
    // 一班 is looked up for the title.
    reports::ReportCards cards(*open("tblStudent"), *open("tblClass"), *open("tblSubject"), *open("tblExam"),
                               QStringLiteral("1"), cardsPerPage);
    const QString path = written(cards, QStringLiteral("cards.pdf"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(testsupport::pdfPageCount(path), pages);

    // In 学号 order: 张三 90 + 80 (数学 without a score) = 170, 李四 58 + 95 = 153 (his second
    // 语文 row does not count), 王五 (2026004) 88, his name's row without a 学号 left out;
    // 孙八 without any score has no total and no rank.
    const QStringList expected = {
        "姓名 张三 学号 2026001 班级 一班",
        "语文 数学 英语",
        "90 缺考 80",
        "总分 平均分 班级名次",
        "170 85.0 1",
        "备注:",
        "姓名 李四 学号 2026002 班级 一班",
        "语文 数学 英语",
        "58 95",
        "总分 平均分 班级名次",
        "153 76.5 2",
        "备注:",
        "姓名 王五 学号 2026004 班级 一班",
        "语文 数学 英语",
        "88",
        "总分 平均分 班级名次",
        "88 88.0 3",
        "备注: 重名 1 条成绩没有学号,不知是哪位同名学生的,未计入",
        "姓名 孙八 学号 2026006 班级 一班",
        "语文 数学 英语",
        "总分 平均分 班级名次",
        "备注:",
    };
    QStringList lines;
    const QStringList pageTexts = pdfPages(path);
    for (const QString& page : pageTexts) {
        QVERIFY(withoutSpaces(page).contains(QStringLiteral("学生成绩单-一班")));
        for (const QString& line : pageLines(page)) {
            // Drops the heading and the foot, which are known by these words, so that what is left
            // is the cards. A card line with one of the words would be lost as well, so the test
            // data must not contain them.
            if (!line.contains(QStringLiteral("中学")) && !line.contains(QStringLiteral("成绩单")) &&
                !line.contains(QStringLiteral("打印日期")) && !line.contains(QStringLiteral("页")))
                lines << withoutSpaces(line);
        }
    }
    // 张三 has a 数学 row without a score and gets 缺考; 李四 has no 英语 row and his place stays blank. The
    // average divides by the subjects with a score: 170 / 2 = 85.0, 153 / 2 = 76.5, 88 / 1 = 88.0.
    QCOMPARE(lines, spaceless(expected));
    // 孙八 has a card although he has no score: the cards follow the list of students and not the
    // scores.
    QCOMPARE(int(cards.cards().size()), 4);
}

void TestReportPdf::rosterInNumberOrderOnLandscapePages_data()
{
    QTest::addColumn<bool>("wholeSchool");
    QTest::addColumn<QStringList>("names");
    // Sorted as text, "10" would come before "9". By value 9, 10 and 2026001 follow each other,
    // then A7, and 戊 without a number stands last.
    QTest::newRow("every class") << true << QStringList{"乙", "甲", "丁", "丙", "戊"};
    // 丙 is the one student of 二班 and drops out; the order of the others stays the same.
    QTest::newRow("one class") << false << QStringList{"乙", "甲", "丁", "戊"};
}

void TestReportPdf::rosterInNumberOrderOnLandscapePages()
{
    QFETCH(bool, wholeSchool);
    QFETCH(QStringList, names);
    writeClasses({QStringLiteral("一班"), QStringLiteral("二班")});
    // Numbers of digits by their value, before other texts; a student without one last.
    writeStudents({{QStringLiteral("10"), QStringLiteral("甲"), 1},
                   {QStringLiteral("9"), QStringLiteral("乙"), 1},
                   {QStringLiteral("A7"), QStringLiteral("丙"), 2},
                   {QStringLiteral("2026001"), QStringLiteral("丁"), 1},
                   {QString(), QStringLiteral("戊"), 1}});
    // No value means every class, "1" the class with that id. An empty optional therefore also
    // changes the title, which is checked below.
    reports::RosterReport roster(open("tblStudent"), *open("tblClass"),
                                 wholeSchool ? std::nullopt : std::optional<QString>(QStringLiteral("1")));
    const QString path = written(roster, QStringLiteral("roster.pdf"));
    QVERIFY(!path.isEmpty());
    // Width before height: 842 x 595 is A4 lying on its side.
    QCOMPARE(testsupport::pdfInfo(path, QStringLiteral("Page size")), QStringLiteral("842 x 595 pts (A4)"));
    const QString page = pdfPages(path).value(0);
    QVERIFY(withoutSpaces(page).contains(wholeSchool ? QStringLiteral("学生名册-全部班级")
                                                     : QStringLiteral("学生名册-一班")));
    QVERIFY(pageLines(page).contains(
        QStringLiteral("学号 名字 性别 年龄 联系电话 家庭地址 民族 籍贯 出生年月日 班级")));
    // The count printed is that of the students listed, 5 or 4, and not that of the whole table.
    QVERIFY(withoutSpaces(page).contains(withoutSpaces(QStringLiteral("共 %1 人").arg(names.size()))));
    const QStringList everyone = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                  QStringLiteral("丁"), QStringLiteral("戊")};
    QStringList read;
    for (const QString& line : pageLines(page)) {
        const QStringList words = line.split(QLatin1Char(' '));
        // Collects the names in the order of the lines. All five are searched for even when one
        // class is printed, so a student of the other class would show up as an extra name.
        for (const QString& name : everyone) {
            if (words.contains(name))
                read << name;
        }
    }
    QCOMPARE(read, names);
    // One row in full: it shows that the class id is printed as its name and the date of birth
    // without a time.
    QVERIFY(pageLines(page).contains(
        QStringLiteral("2026001 丁 男 16 13800000000 北京市海淀区 汉 北京 2010-03-15 一班")));
}

void TestReportPdf::blankSheetListsTheClassWithAnEmptyScoreColumn()
{
    writeClasses({QStringLiteral("一班"), QStringLiteral("二班")});
    // The file has 李四 before 张三, so the order on the sheet can come from the 学号 alone.
    writeStudents({{QStringLiteral("2026002"), QStringLiteral("李四"), 1},
                   {QStringLiteral("2026003"), QStringLiteral("王五"), 2},
                   {QStringLiteral("2026001"), QStringLiteral("张三"), 1}});
    reports::BlankSheetReport sheet(*open("tblStudent"), *open("tblClass"), QStringLiteral("1"),
                                    QStringLiteral("语文"));
    const QString path = written(sheet, QStringLiteral("blank.pdf"));
    QVERIFY(!path.isEmpty());
    const QStringList lines = pageLines(pdfPages(path).value(0));
    QVERIFY(withoutSpaces(lines.join(QString())).contains(QStringLiteral("空白登分表-一班-语文")));
    QVERIFY(lines.contains(QStringLiteral("序号 学号 姓名 分数 备注")));
    // The whole line must match, so nothing may follow the name: that is how the empty score and
    // remark columns are checked.
    const qsizetype first = lines.indexOf(QStringLiteral("1 2026001 张三"));
    QVERIFY2(first >= 0, qPrintable(lines.join(QLatin1Char('\n'))));
    // value() gives an empty string past the end, so a missing second row fails the comparison
    // instead of stopping the program.
    QCOMPARE(lines.value(first + 1), QStringLiteral("2 2026002 李四"));
    QVERIFY(!lines.join(QString()).contains(QStringLiteral("王五")));
}

void TestReportPdf::fontsAreEmbedded()
{
    writeClasses({QStringLiteral("一班")});
    writeStudents({{QStringLiteral("2026001"), QStringLiteral("欧阳明日"), 1}});
    reports::RosterReport roster(open("tblStudent"), *open("tblClass"), std::nullopt);
    const QString path = written(roster, QStringLiteral("fonts.pdf"));
    QVERIFY(!path.isEmpty());
    const QList<testsupport::PdfFont> fonts = testsupport::pdfFonts(path);
    // Without this check an empty list would let the loop below pass with nothing tested.
    QVERIFY(!fonts.isEmpty());
    for (const testsupport::PdfFont& font : fonts)
        QVERIFY2(font.embedded, qPrintable(font.name + QStringLiteral(" is not embedded")));
    // The Chinese text reads back as itself, not as boxes or an unmapped font.
    QVERIFY(pdfPages(path).value(0).contains(QStringLiteral("欧阳明日")));
}

void TestReportPdf::cancelledOrRefusedRunLeavesNoFile()
{
    std::vector<ScoreLine> scores;
    // 100 rows at 32 to a page fill three pages and leave 4 rows for a fourth, so there are pages
    // still to come when the run is given up.
    for (int i = 0; i < 100; ++i)
        scores.push_back({QStringLiteral("数学"), QStringLiteral("学生%1").arg(i), double(i), QString()});
    writeScores(scores);
    // Taken before the first PDF, and with hidden files, so that a temporary file left behind
    // under a dotted name would be noticed too.
    const QStringList tables = QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    reports::RankedScoresReport report(open("tblExam"), QStringLiteral("数学"), app::ScoreThresholds());

    // Given up after the second of four pages.
    const QString path = file(QStringLiteral("cancelled.pdf"));
    int drawn = 0;
    const reports::PdfResult result = reports::writeReportPdf(
        report, Heading, path, reports::ExistingFile::Refuse, [&](int pages, int count) {
            // Keeps the page count of the last call. It is still 2 afterwards, which shows that no
            // further page was reported once the callback had returned false.
            drawn = pages;
            // Returning false ends the run. The condition also names the total of 4; were the
            // report to come out at another length, the run would finish and the Cancelled check
            // would fail.
            return !(pages == 2 && count == 4);
        });
    QCOMPARE(result, reports::PdfResult::Cancelled);
    QCOMPARE(drawn, 2);
    QVERIFY(!QFile::exists(path));
    // The same list as before the run: neither the PDF nor a partial file under another name
    // remains.
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), tables);

    // An existing file is refused and keeps what it held.
    const QString existing = file(QStringLiteral("existing.pdf"));
    // Four known bytes, so that a file emptied or replaced before the refusal would be seen below.
    QVERIFY(testsupport::writeAll(existing, QByteArrayLiteral("kept")));
    try {
        // The same report is printed again after the cancelled run. Refusal here is an exception
        // that carries the system's error number, while a cancelled run is a result value.
        reports::writeReportPdf(report, Heading, existing, reports::ExistingFile::Refuse);
        QFAIL("an existing file was written over");
    } catch (const reports::PdfWriteError& error) {
        QCOMPARE(error.systemError(), EEXIST);
    }
    QCOMPARE(testsupport::readAll(existing), QByteArrayLiteral("kept"));

    // A folder that is not there: nothing is made anywhere.
    try {
        reports::writeReportPdf(report, Heading, file(QStringLiteral("missing/out.pdf")),
                                reports::ExistingFile::Refuse);
        QFAIL("a file was written into a missing folder");
    } catch (const reports::PdfWriteError& error) {
        // The missing folder is reported and not created.
        QCOMPARE(error.systemError(), ENOENT);
    }
    // The first listing plus the file this test made itself. It is sorted because the directory is
    // listed by name and the lists are compared in order.
    QStringList left = tables + QStringList{QStringLiteral("existing.pdf")};
    left.sort();
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), left);
}

// The full main and not the guiless one: drawing text with fonts needs Qt's GUI application
// object, which a QCoreApplication does not provide.
QTEST_MAIN(TestReportPdf)
#include "tst_reportpdf.moc"
