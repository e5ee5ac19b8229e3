// The import's rules on real files in a scratch program folder: the header row mapped by its
// names, each check of a student row with the entry window's message in the window's order,
// the same roster from every format, scores from a long and from a wide sheet, the choices to
// skip, update or create, a write that the disk refuses, and the templates. The tables are
// read back through the store after every write.

#include <QtTest>

#include "import/ImportFiles.h"

#include "app/ImportApply.h"
#include "app/ImportColumns.h"
#include "app/ImportPlan.h"
#include "app/ImportTables.h"
#include "app/ImportTemplate.h"
#include "import/ImportTestSupport.h"
#include "import/SheetFile.h"
#include "store/FileCalls.h"
#include "store/ScoreHistory.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"

#include <QDir>

using app::ImportKind;
using app::ImportOptions;
using importtest::SheetRows;

// Runs the import from end to end: a sheet is written into a scratch program folder, read back and
// planned, the plan's preview is compared line by line, the plan is applied, and the tables are
// read again. Planning and applying are separate calls, which lets tests look at the tables in
// between, change them as another run would, or make a write fail. The state shared by the tests
// is the scratch folder, which init() makes and cleanup() removes around every data row, and the
// store's global settings that go with it. The declarations here let plan options and kinds be
// used as test data columns.
Q_DECLARE_METATYPE(app::ImportOptions)
Q_DECLARE_METATYPE(app::ImportKind)

namespace {

// The order is relied on: studentCells() gives its values in the same order, and tests address 学号
// as 0, 姓名 as 1 and 班级 as 9, or drop the class with mid(0, 9).
const QStringList StudentHeaders = {
    QStringLiteral("学号"),       QStringLiteral("姓名"),     QStringLiteral("性别"), QStringLiteral("年龄"),
    QStringLiteral("联系电话"),   QStringLiteral("家庭地址"), QStringLiteral("民族"), QStringLiteral("籍贯"),
    QStringLiteral("出生年月日"), QStringLiteral("班级")};

// A new student's row under StudentHeaders, with the cells named in `changed` replaced.
QVariantList studentCells(const QVariantMap& changed = {})
{
    // One value per caption of StudentHeaders, in that order. The 学号 differs from the 2024001 that
    // init() stores, and 一班 is the class with id 1, so the unchanged row is a valid new student.
    const QVariantList base = {
        QStringLiteral("2024100"),     QStringLiteral("王小明"), QStringLiteral("男"), QStringLiteral("15"),
        QStringLiteral("13900000000"), QStringLiteral("上海"),   QStringLiteral("汉"), QStringLiteral("上海"),
        QStringLiteral("2010-03-15"),  QStringLiteral("一班")};
    QVariantList cells = base;
    // The caption's position is the cell's position: 年龄 is at 3, so its value replaces "15". A key
    // must be spelled exactly as in StudentHeaders, because indexOf() gives -1 for another one,
    // which is no valid index.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        cells[StudentHeaders.indexOf(it.key())] = it.value();
    return cells;
}

// Every cell becomes a QString, so a workbook gets text cells even for digits; rows that need real
// numbers or dates are written as QVariant lists instead.
QVariantList textCells(const QStringList& texts)
{
    QVariantList cells;
    for (const QString& text : texts)
        cells << text;
    return cells;
}

// `sheet` counts from 0. The file is read and planned against the tables as they are now; writing
// takes a separate apply().
app::ImportPlan planFile(ImportKind kind, const QString& path, const ImportOptions& options = {},
                         int sheet = 0)
{
    return app::planImport(kind, spreadsheet::readSheet(path, sheet), options);
}

// "row status reason" per preview row.
QStringList previewLines(const app::ImportPlan& plan)
{
    QStringList lines;
    // The last two texts are filled in by one arg() call, so a percent sign in a reason is not
    // taken for a placeholder. A row without a reason would end in a space, which trimmed()
    // removes: "2 新增 " becomes "2 新增".
    for (const app::PreviewRow& row : plan.rows)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(row.sheetRow)
                     .arg(app::statusText(row.status), row.reason)
                     .trimmed();
    return lines;
}

// Works on a copy, so a test can apply a const plan and still compare the original. The user
// "clerk" is what the score trail is later expected to name.
app::ImportOutcome apply(app::ImportPlan plan)
{
    return app::applyImport(plan, "clerk", store::localNow());
}

// A backup folder that does not exist gives an empty list, the same as one without files.
QStringList backupsIn(const QString& folder)
{
    return QDir(folder + QStringLiteral("/backup")).entryList(QDir::Files, QDir::Name);
}

} // namespace

// init() and cleanup() run around every test and every data row, so each row starts from the same
// two classes and one student, whatever the row before it wrote.
class tst_importrules : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headersAreFoundByTheirNames_data();
    void headersAreFoundByTheirNames();
    void studentChecksComeInTheWindowsOrder_data();
    void studentChecksComeInTheWindowsOrder();
    void sameRosterFromEveryFormat_data();
    void sameRosterFromEveryFormat();
    void xlsFixtureIsRefusedForStudentsAndGivesItsScores();
    void scoresFromALongAndAWideSheet_data();
    void scoresFromALongAndAWideSheet();
    void updatedScoresGoIntoTheTrail();
    void missingClassesAndSubjectsAreMadeOnlyWhenChosen();
    void errorRowsBlockTheWriteUnlessLeftOut();
    void refusedWriteChangesNothing_data();
    void refusedWriteChangesNothing();
    void whatAnotherRunSavedMeanwhileStays_data();
    void whatAnotherRunSavedMeanwhileStays();
    void templatesHoldTheHeaderRowAndNeverReplaceAFile_data();
    void templatesHoldTheHeaderRowAndNeverReplaceAFile();
    void cellsReadAsTheSheetShowsThem_data();
    void cellsReadAsTheSheetShowsThem();

private:
    // The ending chooses the format: .xlsx gives a workbook, any other name UTF-8 CSV. The CSV is
    // written without quoting, so a cell with a comma would split in two. Using a name twice in
    // one test replaces the first file.
    QString write(const QString& name, const SheetRows& rows) const
    {
        const QString path = m_folder->file(name);
        // QVERIFY returns without a value when it fails, which a function returning QString does
        // not allow; the lambda gives it a void function to leave. A failure is recorded, and the
        // path is still returned.
        if (name.endsWith(QStringLiteral(".xlsx")))
            [&] { QVERIFY(importtest::writeWorkbook(path, rows)); }();
        else
            [&] { QVERIFY(importtest::writeCsv(path, rows, importtest::Encoding::Utf8)); }();
        return path;
    }

    // Held by pointer because making and destroying the folder has effects: the constructor points
    // the store at it, the destructor resets the program folder and closes the store. It exists
    // only between init() and cleanup().
    std::unique_ptr<importtest::ImportFolder> m_folder;
};

// Replaces the rows of two shipped tables with known ones: classes 一班 (id 1) and 二班 (id 2), and
// the student 张三 with 学号 2024001 in class 1. The other tables keep their shipped rows until a test
// writes them.
void tst_importrules::init()
{
    m_folder = std::make_unique<importtest::ImportFolder>();
    QVERIFY(m_folder->isValid());
    m_folder->writeNames("tblClass", "班级名称", {QStringLiteral("一班"), QStringLiteral("二班")});
    m_folder->write("tblStudent", {importtest::studentRow(1, "2024001", "张三", "1")});
}

void tst_importrules::cleanup()
{
    // Runs after a failed test as well. A test that returns early from a failed check would
    // otherwise leave its hook active for the next one.
    store::sys::setCallHookForTesting({});
    m_folder.reset();
}

void tst_importrules::headersAreFoundByTheirNames_data()
{
    QTest::addColumn<SheetRows>("rows");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QStringList>("ignored");

    const QString stored = QStringLiteral("2024100|王小明|15|1");
    QVariantList reordered = studentCells();
    // Cells and captions are reversed together, so each value stays under its own caption and the
    // stored row must come out the same.
    std::reverse(reordered.begin(), reordered.end());
    QStringList reversedHeaders = StudentHeaders;
    std::reverse(reversedHeaders.begin(), reversedHeaders.end());
    QTest::newRow("captions in another order")
        << SheetRows{textCells(reversedHeaders), reordered} << QString() << QStringList();
    // Here the class is given as its id, 1, under ClassID rather than as a name. The id column's 7
    // must have no effect: the student is stored with the next free id, 2.
    QTest::newRow("the table's own columns, id ignored")
        << SheetRows{textCells({QStringLiteral("id"), QStringLiteral("学号"), QStringLiteral("名字"),
                                QStringLiteral("性别"), QStringLiteral("年龄"), QStringLiteral("联系电话"),
                                QStringLiteral("家庭地址"), QStringLiteral("民族"), QStringLiteral("籍贯"),
                                QStringLiteral("出生年月日"), QStringLiteral("ClassID")}),
                     QVariantList{QStringLiteral("7")} + studentCells().mid(0, 9) +
                         QVariantList{QStringLiteral("1")}}
        << QString() << QStringList{QStringLiteral("id")};
    // 学号 is wrapped in full-width spaces, 姓名 has ordinary ones around and inside it, and the class
    // column goes by another caption, 所在班级. All three must still be found, while 备注 is reported as
    // ignored.
    QStringList spaced = StudentHeaders;
    spaced[0] = QStringLiteral("\u3000学号\u3000");
    spaced[1] = QStringLiteral(" 姓  名 ");
    spaced[9] = QStringLiteral("所在班级");
    QTest::newRow("spaces and full-width spaces, an unknown column")
        << SheetRows{textCells(spaced + QStringList{QStringLiteral("备注")}),
                     studentCells() + QVariantList{QStringLiteral("转学生")}}
        << QString() << QStringList{QStringLiteral("备注")};
    // The header is then the sheet's second row and the student its third, and the preview must
    // count rows as the sheet does.
    QTest::newRow("a title above the header row")
        << SheetRows{textCells({QStringLiteral("高一(1)班学生名单")}), textCells(StudentHeaders),
                     studentCells()}
        << QString() << QStringList();
    QStringList withoutTwo = StudentHeaders;
    // The refusal must name both missing columns, not just the first.
    withoutTwo.removeAll(QStringLiteral("年龄"));
    withoutTwo.removeAll(QStringLiteral("民族"));
    QTest::newRow("required columns missing")
        << SheetRows{textCells(withoutTwo)}
        << QStringLiteral("表头中缺少必需的列: 年龄、民族,没有导入任何数据。") << QStringList();
    QTest::newRow("no class column") << SheetRows{textCells(StudentHeaders.mid(0, 9)),
                                                  studentCells().mid(0, 9)}
                                     << QStringLiteral("表头中缺少必需的列: 班级,没有导入任何数据。")
                                     << QStringList();
    QTest::newRow("an empty file") << SheetRows{} << QStringLiteral("文件中没有任何数据,没有导入任何数据。")
                                   << QStringList();
}

void tst_importrules::headersAreFoundByTheirNames()
{
    QFETCH(SheetRows, rows);
    QFETCH(QString, refusal);
    QFETCH(QStringList, ignored);
    const QByteArray before = testsupport::readAll(m_folder->table("tblStudent"));

    const app::ImportPlan plan = planFile(ImportKind::Students, write(QStringLiteral("名单.csv"), rows));
    QCOMPARE(plan.refusal, refusal);
    QCOMPARE(plan.ignoredColumns, ignored);
    // A refused plan is applied too, to show that applying it writes nothing.
    const app::ImportOutcome outcome = apply(plan);
    QCOMPARE(outcome.written, refusal.isEmpty());
    if (!refusal.isEmpty()) {
        QVERIFY(plan.rows.empty()); // refused before any row is read
        QCOMPARE(testsupport::readAll(m_folder->table("tblStudent")), before);
        return;
    }
    // In every accepted case the student is the sheet's last row, so the row number is the sheet's
    // length: 2 normally, 3 below a title.
    QCOMPARE(previewLines(plan), QStringList{QString::number(rows.size()) + QStringLiteral(" 新增")});
    // The class is stored as its id, whether the sheet gave the name 一班 or the id itself.
    QCOMPARE(m_folder->rows("tblStudent", {"id", "学号", "名字", "年龄", "ClassID"}),
             QStringList({QStringLiteral("1|2024001|张三|15|1"), QStringLiteral("2|2024100|王小明|15|1")}));
}

void tst_importrules::studentChecksComeInTheWindowsOrder_data()
{
    QTest::addColumn<QVariantMap>("changed");
    // The three flags, in order: update what is already stored, create missing classes or
    // subjects, leave out rows with errors.
    QTest::addColumn<ImportOptions>("options");
    // Whether the same student row is written twice, for the check on repeats within one file.
    QTest::addColumn<bool>("twice");
    QTest::addColumn<QString>("line"); // the last row's status and reason

    const ImportOptions plain;
    // Builds the replacements for studentCells(); the keys must be captions from StudentHeaders.
    const auto cells = [](std::initializer_list<std::pair<const char*, QString>> pairs) {
        QVariantMap map;
        for (const auto& [header, value] : pairs)
            map.insert(QString::fromUtf8(header), value);
        return map;
    };
    QTest::newRow("a new student") << QVariantMap() << plain << false << QStringLiteral("新增");
    QTest::newRow("a class with spaces around")
        << cells({{"班级", QStringLiteral(" 二班 ")}}) << plain << false << QStringLiteral("新增");
    // Two faults in one row: the digit check on the age is reported, not the empty name, so digits
    // are checked before required fields.
    QTest::newRow("digits only: age")
        << cells({{"年龄", QStringLiteral("十五")}, {"姓名", QString()}}) << plain << false
        << QStringLiteral("错误 该控件只能允许输入数字(年龄)");
    QTest::newRow("digits only: phone") << cells({{"联系电话", QStringLiteral("139-0000-0000")}}) << plain
                                        << false << QStringLiteral("错误 该控件只能允许输入数字(联系电话)");
    // Three faults at once. 学号 stands before 姓名 in the sheet, yet the name is reported, so the
    // order comes from the entry window and not from the columns.
    QTest::newRow("required: the name comes first")
        << cells({{"姓名", QString()}, {"学号", QString()}, {"班级", QStringLiteral("九班")}}) << plain
        << false << QStringLiteral("错误 必填项,不允许为空!(姓名)");
    QTest::newRow("required: age before 学号") << cells({{"年龄", QString()}, {"学号", QString()}}) << plain
                                               << false << QStringLiteral("错误 必填项,不允许为空!(年龄)");
    QTest::newRow("required: native place")
        << cells({{"籍贯", QString()}}) << plain << false << QStringLiteral("错误 必填项,不允许为空!(籍贯)");
    QTest::newRow("a class that no list has") << cells({{"班级", QStringLiteral("九班")}}) << plain << false
                                              << QStringLiteral("错误 您选择的班级信息错误,请确认(九班)");
    // Creating classes is switched on, but an empty name must not become a new class.
    QTest::newRow("no class") << cells({{"班级", QString()}}) << ImportOptions{false, true, false} << false
                              << QStringLiteral("错误 您选择的班级信息错误,请确认");
    QTest::newRow("a class made") << cells({{"班级", QStringLiteral("九班")}})
                                  << ImportOptions{false, true, false} << false
                                  << QStringLiteral("新增 新建班级“九班”");
    // The repeat is reported on sheet row 3 and names row 2, where the number first stood.
    QTest::newRow("学号 repeated in the file")
        << QVariantMap() << plain << true << QStringLiteral("错误 学号 2024100 与文件第 2 行重复");
    QTest::newRow("学号 stored already")
        << cells({{"学号", QStringLiteral("2024001")}}) << plain << false
        << QStringLiteral("跳过 新增学号信息重复 2024001 学号的信息! 无法保存...");
    QTest::newRow("学号 stored already, updated")
        << cells({{"学号", QStringLiteral("2024001")}}) << ImportOptions{true, false, false} << false
        << QStringLiteral("更新");
    // The cells not replaced here, such as age 15 and 一班, already equal the student init() stored.
    // The birth date is emptied because that student has none. With nothing to change, the row is
    // skipped even though updating is on.
    QTest::newRow("学号 stored already with the same values")
        << cells({{"学号", QStringLiteral("2024001")},
                  {"姓名", QStringLiteral("张三")},
                  {"联系电话", QStringLiteral("13800000000")},
                  {"家庭地址", QStringLiteral("北京")},
                  {"籍贯", QStringLiteral("北京")},
                  {"出生年月日", QString()}})
        << ImportOptions{true, false, false} << false << QStringLiteral("跳过 与库中已有的信息相同");
    // All digits, so it passes the digit check and fails only at the column's integer range.
    QTest::newRow("an age the column cannot hold")
        << cells({{"年龄", QStringLiteral("99999999999")}}) << plain << false
        << QStringLiteral("错误 年龄 必须是整数,“99999999999”不能保存,请重新输入!");
    // 51 characters, one more than the column takes.
    QTest::newRow("a name longer than the column")
        << cells({{"姓名", QString(51, QChar(u'张'))}}) << plain << false
        << QStringLiteral("错误 姓名 最多只能输入 50 个字符,请重新输入!");
    // Well formed but not in the calendar, so a check of the pattern alone would let it through.
    QTest::newRow("a day that does not exist")
        << cells({{"出生年月日", QStringLiteral("2010-02-30")}}) << plain << false
        << QStringLiteral("错误 出生年月日 必须是日期,“2010-02-30”不能保存,请重新输入!");
    QTest::newRow("a date as 2010年3月15日") << cells({{"出生年月日", QStringLiteral("2010年3月15日")}})
                                             << plain << false << QStringLiteral("新增");
}

void tst_importrules::studentChecksComeInTheWindowsOrder()
{
    QFETCH(QVariantMap, changed);
    QFETCH(ImportOptions, options);
    QFETCH(bool, twice);
    QFETCH(QString, line);
    SheetRows rows{textCells(StudentHeaders), studentCells(changed)};
    if (twice)
        rows << studentCells(changed);

    app::ImportPlan plan = planFile(ImportKind::Students, write(QStringLiteral("名单.csv"), rows), options);
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    // The row under test is the last one: sheet row 2, or 3 when it was written twice.
    QCOMPARE(previewLines(plan).last(), QString::number(rows.size()) + QLatin1Char(' ') + line);

    // Stored as the preview shows it, and only then.
    const QStringList shown = plan.valuesOf(plan.rows.back());
    // A skipped row is neither stored nor an error, so its plan counts as written below although
    // the table does not change.
    const bool stored = line.startsWith(QStringLiteral("新增")) || line.startsWith(QStringLiteral("更新"));
    const app::ImportOutcome outcome = app::applyImport(plan, "clerk", store::localNow());
    QCOMPARE(outcome.written, !line.startsWith(QStringLiteral("错误")));
    QCOMPARE(plan.valuesOf(plan.rows.back()), shown); // the preview still shows what it showed
    // The columns are listed in the order of the plan's values, because the joined texts are
    // compared directly.
    const QStringList students =
        m_folder->rows("tblStudent", {"学号", "名字", "性别", "年龄", "联系电话", "家庭地址", "民族", "籍贯",
                                      "出生年月日", "ClassID"});
    // A new student makes two rows, while an update keeps the single row from init().
    QCOMPARE(students.size(), stored && line.startsWith(QStringLiteral("新增")) ? 2 : 1);
    if (stored) {
        QCOMPARE(students.last(), shown.join(QLatin1Char('|')));
        // Each stored case has this birthday, also the one typed as 2010年3月15日, and it must be
        // stored as a date with midnight as its time.
        QVERIFY2(students.last().contains(QStringLiteral("|2010-03-15 00:00:00|")),
                 qPrintable(students.last()));
    }
}

void tst_importrules::sameRosterFromEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    // An Encoding as int for the text files, and -1 for a workbook.
    QTest::addColumn<int>("encoding");
    QTest::newRow("xlsx, numbers and date cells") << QStringLiteral("名单.xlsx") << -1;
    QTest::newRow("csv, UTF-8") << QStringLiteral("名单.csv") << int(importtest::Encoding::Utf8);
    QTest::newRow("csv, UTF-8 with BOM")
        << QStringLiteral("名单.csv") << int(importtest::Encoding::Utf8WithBom);
    QTest::newRow("txt, GB18030") << QStringLiteral("名单.txt") << int(importtest::Encoding::Gb18030);
}

void tst_importrules::sameRosterFromEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(int, encoding);
    // The phone numbers are doubles because they do not fit an int, and the second student's
    // invalid QVariant is an empty birth date. In the workbook these are number and date cells; in
    // the text files the same values are plain text.
    const SheetRows roster = {
        textCells(StudentHeaders),
        {2024101, QStringLiteral("李雷"), QStringLiteral("男"), 16, 13911112222.0,
         QStringLiteral("北京市海淀区"), QStringLiteral("汉"), QStringLiteral("北京"), QDate(2009, 9, 1),
         QStringLiteral("一班")},
        {2024102, QStringLiteral("韩梅梅"), QStringLiteral("女"), 15, 13933334444.0,
         QStringLiteral("北京市朝阳区"), QStringLiteral("回"), QStringLiteral("天津"), QVariant(),
         QStringLiteral("二班")},
    };
    const QString path = m_folder->file(name);
    if (encoding < 0) {
        // The roster is the workbook's second sheet, after a sheet of notes.
        QVERIFY(
            importtest::writeWorkbook(path, {{QStringLiteral("说明"), {{QStringLiteral("请在“名单”中填写")}}},
                                             {QStringLiteral("名单"), roster}}));
        QCOMPARE(spreadsheet::sheetNames(path),
                 QStringList({QStringLiteral("说明"), QStringLiteral("名单")}));
    } else {
        QVERIFY(importtest::writeCsv(path, roster, importtest::Encoding(encoding)));
    }
    // Sheet 1 is the second sheet, behind the notes; a text file has just the one, 0.
    const app::ImportPlan plan = planFile(ImportKind::Students, path, {}, encoding < 0 ? 1 : 0);
    QCOMPARE(previewLines(plan), QStringList({QStringLiteral("2 新增"), QStringLiteral("3 新增")}));
    QVERIFY(apply(plan).written);
    // One expected result for all formats: numbers without decimals or exponent, the date cell as
    // date and time, the missing birthday empty, and each class name turned into its id.
    QCOMPARE(m_folder->rows("tblStudent", {"id", "学号", "名字", "性别", "年龄", "联系电话", "家庭地址",
                                           "民族", "籍贯", "出生年月日", "ClassID"}),
             QStringList({QStringLiteral("1|2024001|张三|男|15|13800000000|北京|汉|北京||1"),
                          QStringLiteral(
                              "2|2024101|李雷|男|16|13911112222|北京市海淀区|汉|北京|2009-09-01 00:00:00|1"),
                          QStringLiteral("3|2024102|韩梅梅|女|15|13933334444|北京市朝阳区|回|天津||2")}));
}

void tst_importrules::xlsFixtureIsRefusedForStudentsAndGivesItsScores()
{
    // Sheet 学生 has 学号, 名字, 出生日期 and marks; sheet 成绩 is a long score sheet.
    const QString fixture = testsupport::testDataPath(QStringLiteral("import/students.xls"));
    // This sheet has no class column and lacks several required ones, so the refusal has to list
    // all six.
    QCOMPARE(
        planFile(ImportKind::Students, fixture).refusal,
        QStringLiteral("表头中缺少必需的列: 年龄、联系电话、家庭地址、民族、籍贯、班级,没有导入任何数据。"));

    // The score's subject has to exist, as creating subjects is not switched on here.
    m_folder->writeNames("tblSubject", "科目", {QStringLiteral("数学")});
    const app::ImportPlan scores = planFile(ImportKind::Scores, fixture, {}, 1);
    QCOMPARE(previewLines(scores), QStringList{QStringLiteral("2 新增")});
    QVERIFY(apply(scores).written);
    // The new score gets id 1, so this relies on the shipped tblExam having no rows.
    QCOMPARE(m_folder->rows("tblExam", {"id", "科目", "学生", "分数", "学号"}),
             QStringList{QStringLiteral("1|数学|张三|100|2024001")});
}

void tst_importrules::scoresFromALongAndAWideSheet_data()
{
    QTest::addColumn<SheetRows>("rows");
    const QString none;
    // One row per student. 序号 and 总分 are not subjects and must be ignored. The rows for 王五 and 赵六
    // end after 语文, so the missing cells must count as empty, and the -3 of 李四 stands under 生物.
    QTest::newRow("wide: 姓名 and a column per subject")
        << SheetRows{textCells({QStringLiteral("序号"), QStringLiteral("姓名"), QStringLiteral("语文"),
                                QStringLiteral("数学"), QStringLiteral("英语"), QStringLiteral("物理"),
                                QStringLiteral("化学"), QStringLiteral("生物"), QStringLiteral("总分")}),
                     {1, QStringLiteral("张三"), 90, 85, QVariant(), 70, QStringLiteral("缺考"), 88.5, 333},
                     {2, QStringLiteral("王五"), 60},
                     {3, QStringLiteral("赵六"), 61},
                     {4, QStringLiteral("李四"), 75, QVariant(), QVariant(), QVariant(), QVariant(), -3}};
    // The same marks with one per row, in the order in which the wide sheet is expected to yield
    // them. The last two rows have no counterpart there: a second 语文 mark for 张三, and a subject
    // that does not exist.
    QTest::newRow("long: 学生, 科目, 分数")
        << SheetRows{textCells({QStringLiteral("学生"), QStringLiteral("科目"), QStringLiteral("分数")}),
                     {QStringLiteral("张三"), QStringLiteral("语文"), 90},
                     {QStringLiteral("张三"), QStringLiteral("数学"), 85},
                     {QStringLiteral("张三"), QStringLiteral("英语"), QVariant()},
                     {QStringLiteral("张三"), QStringLiteral("物理"), 70},
                     {QStringLiteral("张三"), QStringLiteral("化学"), QStringLiteral("缺考")},
                     {QStringLiteral("张三"), QStringLiteral("生物"), 88.5},
                     {QStringLiteral("王五"), QStringLiteral("语文"), 60},
                     {QStringLiteral("赵六"), QStringLiteral("语文"), 61},
                     {QStringLiteral("李四"), QStringLiteral("语文"), 75},
                     {QStringLiteral("李四"), QStringLiteral("生物"), -3},
                     {QStringLiteral("张三"), QStringLiteral("语文"), 91},
                     {QStringLiteral("张三"), QStringLiteral("音乐"), 95}};
}

void tst_importrules::scoresFromALongAndAWideSheet()
{
    QFETCH(SheetRows, rows);
    // Only the wide sheet begins with 序号.
    const bool wide = rows.first().first() == QStringLiteral("序号");
    // Two students are called 王五, so that name alone cannot say who is meant, and 赵六 is missing
    // altogether.
    m_folder->write("tblStudent", {importtest::studentRow(1, "2024001", "张三", "1"),
                                   importtest::studentRow(2, "2024002", "李四", "1"),
                                   importtest::studentRow(3, "2024003", "王五", "1"),
                                   importtest::studentRow(4, "2024004", "王五", "2")});
    m_folder->writeNames("tblSubject", "科目",
                         {QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                          QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")});
    using store::Value;
    // 张三 already has an 80 in 数学, so the file's 85 must be skipped as long as updating is off.
    m_folder->write("tblExam", {{{"id", Value::integer(1)},
                                 {"科目", Value::text("数学")},
                                 {"学生", Value::text("张三")},
                                 {"分数", Value::real(80)},
                                 {"学号", Value::text("2024001")}}});
    // The lock on 物理 must be saved before the file is planned, because the preview is expected to
    // show it as an error.
    std::unique_ptr<store::Recordset> locks = store::openLockTable();
    QVERIFY(store::addLock(*locks, "物理", "admin", store::localNow()));
    store::SaveXml(*locks, "tblExamLock");

    const app::ImportPlan plan = planFile(ImportKind::Scores, write(QStringLiteral("成绩.xlsx"), rows));
    QVERIFY2(plan.refusal.isEmpty(), qPrintable(plan.refusal));
    QStringList statuses; // without the row numbers, which the two shapes number differently
    for (const app::PreviewRow& row : plan.rows)
        statuses << plan.valuesOf(row).join(QLatin1Char('|')) + QLatin1Char(' ') +
                        app::statusText(row.status) + QLatin1Char(' ') + row.reason;
    // The first field is the 学号. The sheets do not give it, and it is filled in here only for rows
    // that will be added, where the name led to exactly one student.
    QStringList expected = {
        QStringLiteral("2024001|张三|语文|90 新增 "),
        QStringLiteral("|张三|数学|85 跳过 已经录入过成绩了,您可以直接修改他的成绩!"),
        QStringLiteral("|张三|物理|70 错误 该科目成绩已锁定,如需修改请联系超级管理员。"),
        QStringLiteral("|张三|化学|缺考 错误 成绩 必须是数字,“缺考”不能保存,请重新输入!"),
        QStringLiteral("2024001|张三|生物|88.5 新增 "),
        QStringLiteral("|王五|语文|60 错误 人员“王五”有重名: 学号 2024003、2024004,请在文件中写上学号"),
        QStringLiteral("|赵六|语文|61 错误 学生“赵六”不存在"),
        QStringLiteral("2024002|李四|语文|75 新增 "),
        QStringLiteral("|李四|生物|-3 错误 该控件只能允许输入数字(成绩)"),
    };
    if (!wide) {
        // An empty cell is no score: a long sheet shows its row as skipped, a wide one none.
        expected.insert(2, QStringLiteral("|张三|英语| 跳过 没有成绩"));
        // Row 2 is the first 语文 mark of 张三, so the later 91 is the one refused.
        expected << QStringLiteral("|张三|语文|91 错误 该学生的语文成绩与文件第 2 行重复")
                 << QStringLiteral("|张三|音乐|95 错误 科目“音乐”不存在");
    }
    QCOMPARE(statuses, expected);
    QCOMPARE(plan.ignoredColumns,
             wide ? QStringList({QStringLiteral("序号"), QStringLiteral("总分")}) : QStringList());

    // Planned again with error rows left out; without that flag the errors above would block the
    // whole write.
    app::ImportPlan leavingOut = planFile(ImportKind::Scores, write(QStringLiteral("成绩.xlsx"), rows),
                                          ImportOptions{false, false, true});
    const app::ImportOutcome outcome = apply(leavingOut);
    QVERIFY(outcome.written);
    // The wide sheet previews 9 marks and the long one 12. Three are added in both, which leaves 6
    // and 9 not imported, skipped rows and error rows together.
    QCOMPARE(app::importedMessage(outcome),
             wide ? QStringLiteral("导入完成: 新增 3 行, 更新 0 行, 未导入 6 行。")
                  : QStringLiteral("导入完成: 新增 3 行, 更新 0 行, 未导入 9 行。"));
    // New ids follow the stored 1, and the old 80 is unchanged although the file has 85 for it.
    QCOMPARE(
        m_folder->rows("tblExam", {"id", "科目", "学生", "分数", "学号"}),
        QStringList({QStringLiteral("1|数学|张三|80|2024001"), QStringLiteral("2|语文|张三|90|2024001"),
                     QStringLiteral("3|生物|张三|88.5|2024001"), QStringLiteral("4|语文|李四|75|2024002")}));
}

void tst_importrules::updatedScoresGoIntoTheTrail()
{
    m_folder->writeNames("tblSubject", "科目", {QStringLiteral("数学")});
    using store::Value;
    m_folder->write("tblExam", {{{"id", Value::integer(1)},
                                 {"科目", Value::text("数学")},
                                 {"学生", Value::text("张三")},
                                 {"分数", Value::real(80)},
                                 {"学号", Value::text("2024001")}}});
    // The name is left empty, so the student must be found by 学号 alone.
    const QString sheet =
        write(QStringLiteral("成绩.csv"),
              {textCells({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("数学")}),
               textCells({QStringLiteral("2024001"), QString(), QStringLiteral("85")})});
    QCOMPARE(previewLines(planFile(ImportKind::Scores, sheet)),
             QStringList{QStringLiteral("2 跳过 已经录入过成绩了,您可以直接修改他的成绩!")});
    // Only the update flag differs from the plan above, and it turns the skipped row into an
    // update.
    const app::ImportPlan update = planFile(ImportKind::Scores, sheet, ImportOptions{true, false, false});
    QCOMPARE(previewLines(update), QStringList{QStringLiteral("2 更新")});
    QVERIFY(apply(update).written);
    // Updated in place: the row keeps its id and the student's name, which the file did not give.
    QCOMPARE(m_folder->rows("tblExam", {"id", "学生", "分数"}), QStringList{QStringLiteral("1|张三|85")});
    const std::vector<store::HistoryEntry> trail = store::readScoreHistory();
    // One change of score makes exactly one entry, with the old and new score as texts and the
    // user that apply() passes.
    QCOMPARE(trail.size(), std::size_t(1));
    QCOMPARE(trail[0].owner, (store::ScoreOwner{"数学", "张三", "2024001"}));
    QCOMPARE(trail[0].oldScore, std::optional<std::string>("80"));
    QCOMPARE(trail[0].newScore, std::optional<std::string>("85"));
    QCOMPARE(trail[0].user, std::string("clerk"));
    // The same file again changes nothing.
    QCOMPARE(previewLines(planFile(ImportKind::Scores, sheet, ImportOptions{true, false, false})),
             QStringList{QStringLiteral("2 跳过 成绩与已录入的相同")});
}

void tst_importrules::missingClassesAndSubjectsAreMadeOnlyWhenChosen()
{
    const ImportOptions create{false, true, false};
    // Two valid students share the missing 三班. The third is the only one in 四班 and has an age that
    // cannot be stored.
    const QString roster =
        write(QStringLiteral("名单.csv"),
              {textCells(StudentHeaders), studentCells({{QStringLiteral("班级"), QStringLiteral("三班")}}),
               studentCells({{QStringLiteral("学号"), QStringLiteral("2024101")},
                             {QStringLiteral("班级"), QStringLiteral("三班")}}),
               studentCells({{QStringLiteral("学号"), QStringLiteral("2024102")},
                             {QStringLiteral("班级"), QStringLiteral("四班")},
                             {QStringLiteral("年龄"), QStringLiteral("99999999999")}})});
    const app::ImportPlan plan = planFile(ImportKind::Students, roster, create);
    // Only the first row that needs 三班 announces the new class; the second uses the same one.
    QCOMPARE(previewLines(plan),
             QStringList({QStringLiteral("2 新增 新建班级“三班”"), QStringLiteral("3 新增"),
                          QStringLiteral("4 错误 年龄 必须是整数,“99999999999”不能保存,请重新输入!")}));
    // 四班 is absent from the classes to be made, because its only row is an error.
    QCOMPARE(app::countsLine(plan),
             QStringLiteral("共 3 条: 新增 2, 更新 0, 跳过 0, 错误 1; 将新建班级: 三班"));
    // Planned, not written.
    QCOMPARE(m_folder->rows("tblClass", {"id", "班级名称"}),
             QStringList({QStringLiteral("1|一班"), QStringLiteral("2|二班")}));

    // Planned anew with error rows left out as well, since the erroneous third row would otherwise
    // block the write.
    QVERIFY(apply(planFile(ImportKind::Students, roster, ImportOptions{false, true, true})).written);
    // The class of the row left out is not made.
    QCOMPARE(m_folder->rows("tblClass", {"id", "班级名称"}),
             QStringList({QStringLiteral("1|一班"), QStringLiteral("2|二班"), QStringLiteral("3|三班")}));
    // Both students get the id of the one new class, 3.
    QCOMPARE(
        m_folder->rows("tblStudent", {"学号", "ClassID"}),
        QStringList({QStringLiteral("2024001|1"), QStringLiteral("2024100|3"), QStringLiteral("2024101|3")}));

    m_folder->writeNames("tblSubject", "科目", {QStringLiteral("语文")});
    const QString marks =
        write(QStringLiteral("成绩.csv"),
              {textCells({QStringLiteral("姓名"), QStringLiteral("语文"), QStringLiteral("音乐")}),
               textCells({QStringLiteral("张三"), QStringLiteral("90"), QStringLiteral("95")})});
    // Without the create flag, a column whose caption is no known subject is ignored, and the row
    // still gives its 语文 mark.
    const app::ImportPlan known = planFile(ImportKind::Scores, marks);
    QCOMPARE(known.ignoredColumns, QStringList{QStringLiteral("音乐")});
    QCOMPARE(previewLines(known), QStringList{QStringLiteral("2 新增")});
    const app::ImportPlan creating = planFile(ImportKind::Scores, marks, create);
    // One sheet row gives a preview row per mark, so the row number 2 appears twice.
    QCOMPARE(previewLines(creating),
             QStringList({QStringLiteral("2 新增"), QStringLiteral("2 新增 新建科目“音乐”")}));
    QVERIFY(apply(creating).written);
    QCOMPARE(m_folder->rows("tblSubject", {"id", "科目"}),
             QStringList({QStringLiteral("1|语文"), QStringLiteral("2|音乐")}));
    QCOMPARE(m_folder->rows("tblExam", {"科目", "学生", "分数"}),
             QStringList({QStringLiteral("语文|张三|90"), QStringLiteral("音乐|张三|95")}));
}

void tst_importrules::errorRowsBlockTheWriteUnlessLeftOut()
{
    // One row for each outcome: a new class, one already stored, a name of 51 characters, and the
    // new class a second time. The last is skipped, whereas a repeated 学号 in a student file is an
    // error.
    const QString list = write(QStringLiteral("班级.csv"),
                               {textCells({QStringLiteral("班级名称")}), textCells({QStringLiteral("三班")}),
                                textCells({QStringLiteral("一班")}), textCells({QString(51, QChar(u'班'))}),
                                textCells({QStringLiteral("三班")})});
    const QByteArray before = testsupport::readAll(m_folder->table("tblClass"));
    const app::ImportPlan plan = planFile(ImportKind::Classes, list);
    QCOMPARE(previewLines(plan),
             QStringList({QStringLiteral("2 新增"), QStringLiteral("3 跳过 您选择的班级信息重复"),
                          QStringLiteral("4 错误 班级名称 最多只能输入 50 个字符,请重新输入!"),
                          QStringLiteral("5 跳过 您选择的班级信息重复")}));
    // A single error row holds back the good one too, and since no table is written, no backup may
    // appear either.
    const app::ImportOutcome refused = apply(plan);
    QVERIFY(!refused.written);
    QCOMPARE(refused.refusal,
             QStringLiteral("还有 1 条数据有错误,没有导入任何数据。请改正文件,或选择跳过有错误的行。"));
    QCOMPARE(testsupport::readAll(m_folder->table("tblClass")), before);
    QVERIFY(backupsIn(m_folder->path()).isEmpty());

    const app::ImportOutcome written =
        apply(planFile(ImportKind::Classes, list, ImportOptions{false, false, true}));
    // Of the four rows one is added; the two skipped and the one left out make up the 3.
    QCOMPARE(app::importedMessage(written), QStringLiteral("导入完成: 新增 1 行, 更新 0 行, 未导入 3 行。"));
    QCOMPARE(m_folder->rows("tblClass", {"id", "班级名称"}),
             QStringList({QStringLiteral("1|一班"), QStringLiteral("2|二班"), QStringLiteral("3|三班")}));
    QCOMPARE(backupsIn(m_folder->path()).size(), 1); // written once, with its backup
}

void tst_importrules::refusedWriteChangesNothing_data()
{
    QTest::addColumn<ImportKind>("kind");
    // Each import here writes two tables. If the second write fails, the first has already been
    // saved and must be undone; if the first fails, nothing may follow.
    QTest::addColumn<QString>("failing"); // the table whose write the disk refuses
    QTest::newRow("students, after their new class") << ImportKind::Students << QStringLiteral("tblStudent");
    QTest::newRow("students, at the new class") << ImportKind::Students << QStringLiteral("tblClass");
    QTest::newRow("scores, after their new subject") << ImportKind::Scores << QStringLiteral("tblExam");
}

void tst_importrules::refusedWriteChangesNothing()
{
    QFETCH(ImportKind, kind);
    QFETCH(QString, failing);
    // Both sheets name something that does not exist yet, the class 三班 or the subject 音乐, so that
    // the import has a second table to write.
    const SheetRows rows = kind == ImportKind::Students
                               ? SheetRows{textCells(StudentHeaders),
                                           studentCells({{QStringLiteral("班级"), QStringLiteral("三班")}})}
                               : SheetRows{textCells({QStringLiteral("姓名"), QStringLiteral("音乐")}),
                                           textCells({QStringLiteral("张三"), QStringLiteral("95")})};
    const app::ImportPlan plan =
        planFile(kind, write(QStringLiteral("数据.csv"), rows), ImportOptions{false, true, false});
    // Makes sure the plan itself is good, so that the refusal further down can only come from the
    // failing write.
    QCOMPARE(plan.added, 1);
    const QStringList tables = {QStringLiteral("tblClass"), QStringLiteral("tblSubject"),
                                QStringLiteral("tblStudent"), QStringLiteral("tblExam")};
    // Compared as raw bytes, so a table that was saved again with the same rows but in another
    // form would also show.
    QList<QByteArray> before;
    for (const QString& table : tables)
        before << testsupport::readAll(m_folder->table(table.toLatin1().constData()));

    // The rename that would put the table's new version in place fails, as on a full disk.
    const std::string temporary = "/." + failing.toStdString() + ".xml.tmp";
    // The hook returns the error number a call should fail with, or 0 to let it go ahead, so the
    // other table's rename still works.
    store::sys::setCallHookForTesting([temporary](store::sys::Call call, const std::string& path) {
        return call == store::sys::Call::Rename && path.find(temporary) != std::string::npos ? ENOSPC : 0;
    });
    const app::ImportOutcome outcome = apply(plan);
    // Taken off before any check, so that reading the tables back runs with real file calls.
    store::sys::setCallHookForTesting({});

    QVERIFY(!outcome.written);
    QVERIFY(outcome.writeError);
    // The error names the table that could not be written, which in the student cases tells the
    // two failing steps apart.
    QCOMPARE(QString::fromStdString(outcome.writeError->first), failing);
    QVERIFY2(outcome.refusal.contains(failing + QStringLiteral(".xml")), qPrintable(outcome.refusal));
    // Empty because putting back what had been written succeeded; the loop below confirms it on
    // the files.
    QVERIFY(outcome.restoreProblem.isEmpty());
    for (qsizetype k = 0; k < tables.size(); ++k)
        QCOMPARE(testsupport::readAll(m_folder->table(tables[k].toLatin1().constData())), before[k]);
    // The backup made for a table that was written and then restored must be gone as well.
    QCOMPARE(backupsIn(m_folder->path()), QStringList());
    QVERIFY(store::readScoreHistory().empty());
}

void tst_importrules::whatAnotherRunSavedMeanwhileStays_data()
{
    QTest::addColumn<ImportKind>("kind");
    QTest::addColumn<ImportOptions>("options");
    QTest::addColumn<SheetRows>("sheet");
    // Saved by another run between the plan and 导入: students as "id|学号|名字|ClassID", classes.
    QTest::addColumn<QStringList>("otherStudents");
    // Names alone, numbered from 1, for the whole table, so the classes from init() have to be
    // repeated. An empty list leaves the table as it is, and the same goes for otherStudents.
    QTest::addColumn<QStringList>("otherClasses");
    QTest::addColumn<QString>("refusal");      // empty: written
    QTest::addColumn<QStringList>("students"); // tblStudent afterwards, "id|学号|名字|ClassID"
    QTest::addColumn<QStringList>("classes");  // tblClass afterwards, "id|班级名称"

    const SheetRows newStudent{textCells(StudentHeaders), studentCells()};
    const QStringList twoClasses{QStringLiteral("1|一班"), QStringLiteral("2|二班")};
    // When planned, the next free id was 2; the other run has taken it by then, so the new student
    // must be stored as 3.
    QTest::newRow("a student added by each")
        << ImportKind::Students << ImportOptions{} << newStudent
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024002|李四|2")}
        << QStringList() << QString()
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024002|李四|2"),
                       QStringLiteral("3|2024100|王小明|1")}
        << twoClasses;
    // A conflict that did not exist when the file was planned: the import must be refused and the
    // other run's 王大明 kept.
    QTest::newRow("the same 学号 added by the other run")
        << ImportKind::Students << ImportOptions{} << newStudent
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024100|王大明|2")}
        << QStringList() << QStringLiteral("新增学号信息重复 2024100 学号的信息! 无法保存...")
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024100|王大明|2")}
        << twoClasses;
    // The update has to go into the table as it is now; writing back the rows read for the plan
    // would drop 李四.
    QTest::newRow("an update beside the other run's student")
        << ImportKind::Students << ImportOptions{true, false, false}
        << SheetRows{textCells(StudentHeaders),
                     studentCells({{QStringLiteral("学号"), QStringLiteral("2024001")},
                                   {QStringLiteral("姓名"), QStringLiteral("张三丰")}})}
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024002|李四|2")}
        << QStringList() << QString()
        << QStringList{QStringLiteral("1|2024001|张三丰|1"), QStringLiteral("2|2024002|李四|2")}
        << twoClasses;
    // The next class id was 3 when planned, but 三年级 has it now. The new class becomes 4, and the
    // student's ClassID has to follow, or the student would end up in the other run's class.
    QTest::newRow("a new class after the other run's class")
        << ImportKind::Students << ImportOptions{false, true, false}
        << SheetRows{textCells(StudentHeaders),
                     studentCells({{QStringLiteral("班级"), QStringLiteral("三班")}})}
        << QStringList()
        << QStringList{QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三年级")} << QString()
        << QStringList{QStringLiteral("1|2024001|张三|1"), QStringLiteral("2|2024100|王小明|4")}
        << QStringList{QStringLiteral("1|一班"), QStringLiteral("2|二班"), QStringLiteral("3|三年级"),
                       QStringLiteral("4|三班")};
    const SheetRows newClass{textCells({QStringLiteral("班级名称")}), textCells({QStringLiteral("三班")})};
    QTest::newRow("a class added by each")
        << ImportKind::Classes << ImportOptions{} << newClass << QStringList()
        << QStringList{QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("四班")} << QString()
        << QStringList{QStringLiteral("1|2024001|张三|1")}
        << QStringList{QStringLiteral("1|一班"), QStringLiteral("2|二班"), QStringLiteral("3|四班"),
                       QStringLiteral("4|三班")};
    // Within one file a repeated class is only skipped. Here the plan had promised to add it, so
    // the import is refused.
    QTest::newRow("the same class added by the other run")
        << ImportKind::Classes << ImportOptions{} << newClass << QStringList()
        << QStringList{QStringLiteral("一班"), QStringLiteral("二班"), QStringLiteral("三班")}
        << QStringLiteral("您选择的班级信息重复") << QStringList{QStringLiteral("1|2024001|张三|1")}
        << QStringList{QStringLiteral("1|一班"), QStringLiteral("2|二班"), QStringLiteral("3|三班")};
}

void tst_importrules::whatAnotherRunSavedMeanwhileStays()
{
    QFETCH(ImportKind, kind);
    QFETCH(ImportOptions, options);
    QFETCH(SheetRows, sheet);
    QFETCH(QStringList, otherStudents);
    QFETCH(QStringList, otherClasses);
    QFETCH(QString, refusal);
    QFETCH(QStringList, students);
    QFETCH(QStringList, classes);
    // Planned before the tables change below; the same plan is applied afterwards.
    const app::ImportPlan plan = planFile(kind, write(QStringLiteral("数据.csv"), sheet), options);
    QCOMPARE(plan.added + plan.updated, 1);

    if (!otherStudents.isEmpty()) {
        std::vector<testsupport::TableRow> rows;
        for (const QString& row : otherStudents) {
            const QStringList fields = row.split(QLatin1Char('|'));
            // Number and name are left blank here and filled in below; the remaining required
            // fields come from studentRow().
            testsupport::TableRow student =
                importtest::studentRow(fields[0].toInt(), "", "", fields[3].toUtf8().constData());
            // Bound by reference, so the values are replaced inside the row itself.
            for (auto& [column, value] : student) {
                if (column == "学号")
                    value = testsupport::textOf(fields[1]);
                else if (column == "名字")
                    value = testsupport::textOf(fields[2]);
            }
            rows.push_back(std::move(student));
        }
        // Replaces the whole table, which is why the test data repeats the student from init().
        m_folder->write("tblStudent", rows);
    }
    if (!otherClasses.isEmpty())
        m_folder->writeNames("tblClass", "班级名称", otherClasses);

    const app::ImportOutcome outcome = apply(plan);
    QCOMPARE(outcome.refusal, refusal);
    QCOMPARE(outcome.written, refusal.isEmpty());
    // Both tables are compared in every case, also after a refusal, when they must hold just what
    // the other run saved.
    QCOMPARE(m_folder->rows("tblStudent", {"id", "学号", "名字", "ClassID"}), students);
    QCOMPARE(m_folder->rows("tblClass", {"id", "班级名称"}), classes);
}

void tst_importrules::templatesHoldTheHeaderRowAndNeverReplaceAFile_data()
{
    QTest::addColumn<ImportKind>("kind");
    // The file name without its ending, which the test adds with and without the -2.
    QTest::addColumn<QString>("name");
    QTest::newRow("students") << ImportKind::Students << QStringLiteral("学生信息导入模板");
    QTest::newRow("classes") << ImportKind::Classes << QStringLiteral("班级信息导入模板");
    QTest::newRow("subjects") << ImportKind::Subjects << QStringLiteral("科目信息导入模板");
    QTest::newRow("scores") << ImportKind::Scores << QStringLiteral("考试成绩导入模板");
}

void tst_importrules::templatesHoldTheHeaderRowAndNeverReplaceAFile()
{
    QFETCH(ImportKind, kind);
    QFETCH(QString, name);
    // A folder apart from the program folder, empty at the start, so the first template can take
    // its plain name.
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    const QString first = app::writeImportTemplate(kind, documents.path());
    QCOMPARE(first, documents.filePath(name + QStringLiteral(".xlsx")));
    const QByteArray written = testsupport::readAll(first);
    // The plain name is taken now, so the second template must get -2 and leave the first one's
    // bytes as they were.
    const QString second = app::writeImportTemplate(kind, documents.path());
    QCOMPARE(second, documents.filePath(name + QStringLiteral("-2.xlsx")));
    QCOMPARE(testsupport::readAll(first), written);

    const spreadsheet::Sheet sheet = spreadsheet::readSheet(second);
    QCOMPARE(sheet.rowCount(), 1);
    QStringList headers;
    for (const spreadsheet::Cell& cell : sheet.rows[0])
        headers << cell.toString();
    QCOMPARE(headers, app::templateHeaders(kind));
    // Filled in, it imports; empty, it plans nothing and refuses nothing.
    const app::ImportPlan plan = app::planImport(kind, sheet, {});
    QCOMPARE(plan.refusal, QString());
    QVERIFY(plan.rows.empty());
}

void tst_importrules::cellsReadAsTheSheetShowsThem_data()
{
    QTest::addColumn<spreadsheet::Cell>("cell");
    using spreadsheet::Cell;
    // Includes whole numbers beyond 32 bits, one with 15 digits and one larger still, a negative,
    // fractions and zero, where a short cut for whole numbers could differ from the full
    // conversion.
    for (const double number :
         {15.0, 2024000001.0, 13812345678.0, 123456789012345.0, 1e16, -3.0, 95.5, 0.1, 0.0})
        QTest::newRow(qPrintable(QStringLiteral("number %1").arg(number, 0, 'g', 17)))
            << Cell::number(number);
    QTest::newRow("date") << Cell::dateTime(QDate(2010, 3, 15));
    // Lies before the 29 February 1900 that spreadsheet day numbers count although the calendar
    // has no such day.
    QTest::newRow("date in 1900") << Cell::dateTime(QDate(1900, 1, 1));
    QTest::newRow("date and time") << Cell::dateTime(QDate(2010, 3, 15), QTime(8, 30));
    // Half a day without a date, that is noon.
    QTest::newRow("time alone") << Cell::dateTime(0.5);
    QTest::newRow("text") << Cell::text(QStringLiteral("张三"));
    QTest::newRow("boolean") << Cell::boolean(true);
    QTest::newRow("empty") << Cell();
}

// The import reads a cell's text faster than Cell::toString makes it, and must read the same.
void tst_importrules::cellsReadAsTheSheetShowsThem()
{
    QFETCH(spreadsheet::Cell, cell);
    // Cell::toString() is the reference; a change to how either of the two formats a value has to
    // be made in both.
    QCOMPARE(app::cellText(cell), cell.toString());
}

// The import needs no window, so the tests run with a core application and without a display.
QTEST_GUILESS_MAIN(tst_importrules)
#include "tst_importrules.moc"
