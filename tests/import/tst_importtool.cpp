// The table tool's import run as a process over a scratch program folder, as an administrator
// scripts it: the preview printed as lines, a dry run that writes nothing, rows in error that
// stop the write unless left out, the sheet chosen by its place or name, and a wrong command
// line.

#include <QtTest>

#include "import/ImportFiles.h"
#include "support/TableTool.h"

using importtest::SheetRows;
using testsupport::runTool;

namespace {

// Each cell becomes a QString, so "2024102" or "15" goes into the workbook as text. A row that
// needs real number cells is spelled out as a plain list instead, like the first student in
// init().
QVariantList texts(std::initializer_list<const char*> cells)
{
    QVariantList row;
    for (const char* cell : cells)
        row << QString::fromUtf8(cell);
    return row;
}

// The order here fixes the order of the cells in each roster row of init(). As it fills sheet row
// 1, the first student is row 2 in the tool's output.
const QVariantList Headers =
    texts({"学号", "姓名", "性别", "年龄", "联系电话", "家庭地址", "民族", "籍贯", "班级"});

} // namespace

class tst_importtool : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test calls this after each test function and each data row, also when a check has failed,
    // so one run's writes can't reach the next.
    void cleanup() { m_folder.reset(); }

    void dryRunPrintsThePreviewAndWritesNothing();
    void rowsInErrorWriteNothingUnlessLeftOut();
    void sheetIsChosenByPlaceOrName();
    void wrongCommandLines_data();
    void wrongCommandLines();

private:
    // Joins the bytes of both tables a student import can write, so one comparison before and
    // after a run covers new students and new classes alike. It needs the folder that init()
    // makes.
    QByteArray tables() const
    {
        QByteArray bytes;
        for (const char* table : {"tblClass", "tblStudent"})
            bytes += testsupport::readAll(m_folder->table(table));
        return bytes;
    }

    // Set by init() and dropped by cleanup(), so it is null outside a running test, which includes
    // the time when a _data function runs.
    std::unique_ptr<importtest::ImportFolder> m_folder;
    QString m_roster;
};

void tst_importtool::init()
{
    m_folder = std::make_unique<importtest::ImportFolder>();
    QVERIFY(m_folder->isValid());
    // With 一班 as the one class on file, the 三班 of the last roster row is unknown: an error by
    // default, a class to create under --create-missing.
    m_folder->writeNames("tblClass", "班级名称", {QStringLiteral("一班")});
    m_roster = m_folder->file(QStringLiteral("名单.xlsx"));
    // Sheet row 2 is good and holds real numbers; the phone number is a double because 13911112222
    // doesn't fit in an int. Row 3 fails on the age 十五, which isn't written in digits, and row 4
    // on its class.
    QVERIFY(importtest::writeWorkbook(
        m_roster, SheetRows{Headers,
                            {2024101, QStringLiteral("李雷"), QStringLiteral("男"), 16, 13911112222.0,
                             QStringLiteral("北京"), QStringLiteral("汉"), QStringLiteral("北京"),
                             QStringLiteral("一班")},
                            texts({"2024102", "韩梅梅", "女", "十五", "139", "北京", "汉", "北京", "一班"}),
                            texts({"2024103", "林涛", "男", "15", "139", "北京", "汉", "北京", "三班"})}));
}

void tst_importtool::dryRunPrintsThePreviewAndWritesNothing()
{
    const QByteArray before = tables();
    // --skip-errors is what makes the exit code 0 despite the bad age in row 3; the next test
    // shows a dry run without it ending in 1.
    const auto run = runTool({QStringLiteral("import"), m_folder->path(), QStringLiteral("students"),
                              m_roster, QStringLiteral("--dry-run"), QStringLiteral("--create-missing"),
                              QStringLiteral("--skip-errors")});
    QCOMPARE(run.exitCode, 0);
    // Rows 2 and 4 are the two additions and row 3 the one error, which gives 3 in total. The
    // class to be created appears twice, at its row and in the summary.
    QCOMPARE(QString::fromUtf8(run.out),
             QStringLiteral("2\t新增\n"
                            "3\t错误\t该控件只能允许输入数字(年龄)\n"
                            "4\t新增\t新建班级“三班”\n"
                            "共 3 条: 新增 2, 更新 0, 跳过 0, 错误 1; 将新建班级: 三班\n"
                            "dry run: nothing was written\n"));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(tables(), before);
    // A run that writes nothing must not leave a backup folder behind either.
    QVERIFY(!QDir(m_folder->file(QStringLiteral("backup"))).exists());
}

void tst_importtool::rowsInErrorWriteNothingUnlessLeftOut()
{
    const QByteArray before = tables();
    const QStringList command = {QStringLiteral("import"), m_folder->path(), QStringLiteral("students"),
                                 m_roster};
    // The plain import and the dry run must fail alike, with the same message and unchanged
    // tables.
    for (const QStringList& options : {QStringList(), QStringList{QStringLiteral("--dry-run")}}) {
        const auto run = runTool(command + options);
        QCOMPARE(run.exitCode, 1);
        // Without --create-missing row 4 is an error too, which makes the count 2 in the message
        // on stderr. The comparison stops after the three row lines and leaves the summary open.
        QVERIFY(run.out.startsWith(
            "2\t新增\n3\t错误\t该控件只能允许输入数字(年龄)\n4\t错误\t您选择的班级信息错误,请确认(三班)\n"));
        QCOMPARE(QString::fromUtf8(run.err),
                 QStringLiteral("quillon-tables: %1: 还有 2 "
                                "条数据有错误,没有导入任何数据。请改正文件,或选择跳过有错误的行。\n")
                     .arg(m_roster));
        QCOMPARE(tables(), before);
    }

    const auto run = runTool(command + QStringList{QStringLiteral("--skip-errors")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.endsWith("导入完成: 新增 1 行, 更新 0 行, 未导入 2 行。\n"));
    // The number cells must arrive as plain digits, with no decimals or exponent, and the class
    // name as the id of 一班, which is 1. The single row also shows that both bad rows stayed out.
    QCOMPARE(m_folder->rows("tblStudent", {"id", "学号", "名字", "年龄", "联系电话", "ClassID"}),
             QStringList{QStringLiteral("1|2024101|李雷|16|13911112222|1")});

    // Again with --update: the student is there with the same values.
    const auto again =
        runTool(command + QStringList{QStringLiteral("--skip-errors"), QStringLiteral("--update")});
    QCOMPARE(again.exitCode, 0);
    // This holds only because the run above has already stored the student.
    QVERIFY(again.out.startsWith("2\t跳过\t与库中已有的信息相同\n"));
}

void tst_importtool::sheetIsChosenByPlaceOrName()
{
    const QString book = m_folder->file(QStringLiteral("学校.xlsx"));
    QVERIFY(importtest::writeWorkbook(
        book, {{QStringLiteral("说明"), {texts({"班级名称"}), texts({"说明不是班级"})}},
               {QStringLiteral("班级"), {texts({"班级名称"}), texts({"二班"})}}}));
    // Places count from one, so "2" and 班级 mean the same sheet and must give the same preview.
    for (const QString& sheet : {QStringLiteral("2"), QStringLiteral("班级")}) {
        const auto run = runTool({QStringLiteral("import"), m_folder->path(), QStringLiteral("classes"), book,
                                  QStringLiteral("--sheet"), sheet, QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral(
                     "2\t新增\n共 1 条: 新增 1, 更新 0, 跳过 0, 错误 0\ndry run: nothing was written\n"));
    }
    // The book has two sheets and none is called "3", so neither reading of the value finds one.
    // The error lists the names in workbook order.
    const auto missing = runTool({QStringLiteral("import"), m_folder->path(), QStringLiteral("classes"), book,
                                  QStringLiteral("--sheet"), QStringLiteral("3")});
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(QString::fromUtf8(missing.err),
             QStringLiteral("quillon-tables: %1: no sheet '3'; the sheets are: 说明, 班级\n").arg(book));
}

// Exit code 2 stands for a command line that is itself wrong, 1 for a sound one whose file can't
// be read. The arguments listed are those after "import" and the folder, which the test puts in
// front.
void tst_importtool::wrongCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstErrorLine");
    QTest::newRow("unknown kind")
        << QStringList{QStringLiteral("pupils"), QStringLiteral("名单.xlsx")} << 2
        << QStringLiteral("quillon-tables: KIND is students, classes, subjects or scores, not 'pupils'");
    QTest::newRow("no file") << QStringList{QStringLiteral("students")} << 2
                             << QStringLiteral("quillon-tables: import takes DIR, KIND and FILE");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("students"), QStringLiteral("名单.xlsx"), QStringLiteral("--force")}
        << 2 << QStringLiteral("quillon-tables: import does not know the option --force");
    QTest::newRow("a file it cannot read")
        << QStringList{QStringLiteral("students"), QStringLiteral("没有.xlsx")} << 1
        << QStringLiteral("quillon-tables: %1: 文件不存在");
}

void tst_importtool::wrongCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, firstErrorLine);
    // Qt Test runs the _data function before init(), when there is no folder yet, so the bare file
    // names become full paths here. 名单.xlsx then names the roster from init(), while 没有.xlsx names
    // a file that doesn't exist.
    for (QString& argument : arguments) {
        if (argument.endsWith(QStringLiteral(".xlsx")))
            argument = m_folder->file(argument);
    }
    const QByteArray before = tables();
    const auto run = runTool(QStringList{QStringLiteral("import"), m_folder->path()} + arguments);
    QCOMPARE(run.exitCode, exitCode);
    // Further lines on stderr may follow, and just the first is compared. arg() is called only
    // where the text has a %1, since QString warns about an argument without a place marker.
    QCOMPARE(QString::fromUtf8(run.err).section(QLatin1Char('\n'), 0, 0),
             firstErrorLine.contains(QStringLiteral("%1"))
                 ? firstErrorLine.arg(m_folder->file(QStringLiteral("没有.xlsx")))
                 : firstErrorLine);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(tables(), before);
}

QTEST_GUILESS_MAIN(tst_importtool)
#include "tst_importtool.moc"
