// The 数据导入 window driven inside the real main window: opened from the menu, the file
// chosen through the file chooser's seam, the kind and the choices set with real keys and
// mouse clicks, the preview read from its grid, 导入 and 下载模板 clicked; then the rows found
// in the student entry, score entry and score query windows. The message seam records what
// the clerk would read; the tables are read back through the store.

#include <QtTest>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/LoginState.h"
#include "controls/DataGrid.h"
#include "export/ExportToExcel.h"
#include "import/SheetFile.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "support/WindowInput.h"
#include "windows/frmImport.h"
#include "windows/mdiFrm.h"

#include <xlsxwriter.h>

#include <memory>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;

namespace {

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");
// The position in this list fixes both the subject's id in init, 语文 being 1 and 生物 6, and its
// column in the mark sheet, where 姓名 takes column 0.
const QStringList Subjects = {QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                              QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物")};

// k runs from 0 to 44: five surnames times nine given names make 45 different names. k = 7 gives
// 张芳, from 7 % 5 = 2 and 7 / 5 = 1. From 45 on the second index would leave its list. The names
// must differ, because the mark sheet identifies students by 姓名 alone.
QString studentName(int k)
{
    static const QStringList surnames = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"),
                                         QStringLiteral("刘"), QStringLiteral("陈")};
    static const QStringList given = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"),
                                      QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("丽"),
                                      QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("洋")};
    return surnames[k % surnames.size()] + given[k / surnames.size()];
}

// k = 0 gives 2024001 and k = 44 gives 2024045, so the bad rows 2024900 and 2024901 cannot collide
// with a good one.
QString number(int k)
{
    return QStringLiteral("2024%1").arg(k + 1, 3, 10, QLatin1Char('0'));
}

// Writes a workbook of one sheet: each cell a number when it reads as one, else a text.
bool writeWorkbook(const QString& path, const QList<QStringList>& rows)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            bool isNumber = false;
            const double value = rows[r][c].toDouble(&isNumber);
            // An empty cell is not written at all, so the workbook holds no value there; the test
            // of an absent mark depends on it.
            if (rows[r][c].isEmpty())
                continue;
            // Student numbers become numeric cells by this rule, and the preview must still show
            // them as plain digits.
            if (isNumber)
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value, nullptr);
            else
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                       nullptr);
        }
    }
    // Closing writes the file and frees the book, so only its result tells whether the workbook
    // was stored on disk.
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

// Each test opens the window with openImport; those that import name a file with choose and read
// the preview with previewRow, and 导入 then writes the tables, which are read back from the files.
// Two seams stand in for the user's surroundings: the file chooser answers m_chosen, and the
// recorder keeps the messages. The export folder and the chooser outlive a single window, so
// cleanup has to put them back.
class TestFrmImport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void levelGate_data();
    void levelGate();
    void everyControlIsNamedAndLabelled();
    void clerkImportsARosterAndAWideMarkSheet();
    void changeSinceThePreviewIsShownBeforeAnyWrite();
    void templateGoesToTheDocumentsFolderAndNeverOverAFile();

private:
    void openImport();
    void choose(const QString& path);
    template <typename Widget> Widget* child(const char* name) const
    {
        auto* found = m_form->findChild<Widget*>(QLatin1String(name));
        // QVERIFY2 contains a bare return, which a function with a result cannot hold, so it sits
        // in a lambda. When the child is missing the test is marked as failed but the null pointer
        // is still returned.
        [&] { QVERIFY2(found, name); }();
        return found;
    }
    QStringList previewRow(int row) const;
    QString lastMessage() const { return m_messages->prompt(m_messages->count() - 1); }
    QString table(const char* name) const { return m_folder->file(QString::fromLatin1(name) + ".xml"); }

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
    QPointer<app::frmImport> m_form;
    QString m_chosen;           // what the file chooser answers
    QStringList m_askedFolders; // where it was asked to start
    QString m_previousExportFolder;
};

void TestFrmImport::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_folder->copyShippedTables();
    m_documents = std::make_unique<QTemporaryDir>();
    QVERIFY(m_documents->isValid());
    // Returns the folder set before, which cleanup restores. Both the file chooser's start and the
    // saved templates are checked against this one.
    m_previousExportFolder = app::setExportFolder(m_documents->path());
    m_messages = std::make_unique<MessageRecorder>();
    // Takes the place of the file dialog: it notes the folder it was given and answers with the
    // path that choose has set. It captures this, so it must be removed before the test object
    // goes.
    app::setImportFileChooser([this](QWidget*, const QString& folder) {
        m_askedFolders << folder;
        return m_chosen;
    });
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("2"));
    app::setCurrentUserName(QStringLiteral("教务员"));
    testsupport::writeTableRows(
        table("tblClass"), QStringLiteral("tblClass"),
        {{{"id", store::Value::integer(1)}, {"班级名称", testsupport::textOf(QStringLiteral("高一(1)班"))}}});
    std::vector<testsupport::TableRow> subjects;
    for (qsizetype k = 0; k < Subjects.size(); ++k)
        subjects.push_back(
            {{"id", store::Value::integer(k + 1)}, {"科目", testsupport::textOf(Subjects[k])}});
    testsupport::writeTableRows(table("tblSubject"), QStringLiteral("tblSubject"), subjects);
}

void TestFrmImport::cleanup()
{
    // The main window goes first, while the folder, the recorder and the chooser its windows use
    // still exist.
    m_main.reset();
    m_messages.reset();
    app::setImportFileChooser({});
    app::setExportFolder(m_previousExportFolder);
    m_documents.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

void TestFrmImport::openImport()
{
    if (!m_main) {
        m_main = testsupport::showMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    }
    testsupport::runCommand(*m_main, "mnuImport");
    m_form = qobject_cast<app::frmImport*>(testsupport::openedWindow(*m_main, "frmImport"));
    QVERIFY(m_form);
}

void TestFrmImport::choose(const QString& path)
{
    // The answer must be ready before the click, because the chooser is called while the click is
    // handled.
    m_chosen = path;
    testsupport::clickButton(m_form, "isBChoose");
    QCOMPARE(m_askedFolders.last(), m_documents->path()); // the chooser starts in the documents folder
    QCOMPARE(child<QLineEdit>("txtFile")->text(), QDir::toNativeSeparators(path));
}

QStringList TestFrmImport::previewRow(int row) const
{
    const QAbstractItemModel* model = m_form->findChild<QTableView*>(QStringLiteral("dgPreview"))->model();
    QStringList cells;
    // Gives the texts as displayed: the row number in the sheet, the result, the reason, and then
    // the fields of the record.
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
    return cells;
}

void TestFrmImport::levelGate_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("firstKind");
    QTest::addColumn<bool>("mayChooseStudents");
    QTest::newRow("super administrator") << QStringLiteral("1") << QStringLiteral("学生信息") << true;
    QTest::newRow("administrator") << QStringLiteral("2") << QStringLiteral("学生信息") << true;
    QTest::newRow("ordinary user: scores only") << QStringLiteral("3") << QStringLiteral("考试成绩") << false;
}

void TestFrmImport::levelGate()
{
    QFETCH(QString, level);
    QFETCH(QString, firstKind);
    QFETCH(bool, mayChooseStudents);
    // Overrides the level from init before the window opens, since the kind it starts with depends
    // on it.
    app::setCurrentUserLevel(level);
    openImport();
    auto* kind = child<QComboBox>("comKind");
    QCOMPARE(kind->currentText(), firstKind);

    // Home takes the first kind, 学生信息.
    kind->setFocus(Qt::TabFocusReason);
    QTest::keyClick(kind, Qt::Key_Home);
    // For level 3 the choice of 学生信息 is turned back to 考试成绩 with exactly one message, so the combo
    // box does not stay on a kind the user may not import.
    QCOMPARE(kind->currentText(),
             mayChooseStudents ? QStringLiteral("学生信息") : QStringLiteral("考试成绩"));
    QCOMPARE(m_messages->count(), mayChooseStudents ? 0 : 1);
    if (!mayChooseStudents)
        QCOMPARE(lastMessage(), AccessDenied);
}

void TestFrmImport::everyControlIsNamedAndLabelled()
{
    openImport();
    for (const char* field : {"txtFile", "comSheet", "comKind", "dgPreview"}) {
        QWidget* widget = child<QWidget>(field);
        const auto labels = m_form->findChildren<QLabel*>();
        const bool labelled =
            std::any_of(labels.begin(), labels.end(), [widget](QLabel* l) { return l->buddy() == widget; });
        QVERIFY2(labelled, field);
        QVERIFY2(!widget->accessibleName().isEmpty(), field);
    }
    // The buttons and choices are read by their captions.
    for (QAbstractButton* button : m_form->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        // The name is asked of the accessibility interface, as a screen reader does. The caption's
        // & only marks the shortcut letter, so it is removed before comparing: a caption 导入(&I)
        // would be read as 导入(I).
        const QString name = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        QVERIFY2(!name.isEmpty() && name == QString(button->text()).remove(QLatin1Char('&')),
                 qPrintable(button->objectName()));
    }
}

void TestFrmImport::clerkImportsARosterAndAWideMarkSheet()
{
    // The school's roster: 45 students and two rows a clerk has to see.
    QList<QStringList> roster = {{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                                  QStringLiteral("年龄"), QStringLiteral("联系电话"),
                                  QStringLiteral("家庭地址"), QStringLiteral("民族"), QStringLiteral("籍贯"),
                                  QStringLiteral("班级")}};
    for (int k = 0; k < 45; ++k)
        roster << QStringList{number(k),
                              studentName(k),
                              k % 2 ? QStringLiteral("女") : QStringLiteral("男"),
                              QStringLiteral("15"),
                              QStringLiteral("139%1").arg(k, 8, 10, QLatin1Char('0')),
                              QStringLiteral("北京市海淀区"),
                              QStringLiteral("汉"),
                              QStringLiteral("北京"),
                              QStringLiteral("高一(1)班")};
    // Index 0 holds the headings, so index 11 is row 12 of the sheet and, after ten good students,
    // row 10 of the preview. The age 十五 is not written in digits and counts as an error.
    roster.insert(11, {QStringLiteral("2024900"), QStringLiteral("赵错"), QStringLiteral("男"),
                       QStringLiteral("十五"), QStringLiteral("13900000000"), QStringLiteral("北京"),
                       QStringLiteral("汉"), QStringLiteral("北京"), QStringLiteral("高一(1)班")});
    // Comes last, at index 47, which is row 48 of the sheet and row 46 of the preview. 高一(2)班 is
    // not in tblClass.
    roster << QStringList{
        QStringLiteral("2024901"), QStringLiteral("钱错"),        QStringLiteral("女"),
        QStringLiteral("15"),      QStringLiteral("13900000000"), QStringLiteral("北京"),
        QStringLiteral("汉"),      QStringLiteral("北京"),        QStringLiteral("高一(2)班")};
    const QString rosterPath = m_folder->file(QStringLiteral("高一(1)班名单.xlsx"));
    QVERIFY(writeWorkbook(rosterPath, roster));
    // The whole file is kept as bytes, so the comparison after the refused import notices any
    // change to it, not just added students.
    const QByteArray studentsBefore = testsupport::readAll(table("tblStudent"));

    openImport();
    choose(rosterPath);
    QTableView* grid = child<QTableView>("dgPreview");
    QCOMPARE(grid->model()->rowCount(), 47);
    QCOMPARE(previewRow(0).mid(0, 5), QStringList({QStringLiteral("2"), QStringLiteral("新增"), QString(),
                                                   number(0), studentName(0)}));
    QCOMPARE(previewRow(10).mid(0, 3), QStringList({QStringLiteral("12"), QStringLiteral("错误"),
                                                    QStringLiteral("该控件只能允许输入数字(年龄)")}));
    QCOMPARE(previewRow(46).mid(0, 3),
             QStringList({QStringLiteral("48"), QStringLiteral("错误"),
                          QStringLiteral("您选择的班级信息错误,请确认(高一(2)班)")}));
    QCOMPARE(child<QLabel>("lblCounts")->text(), QStringLiteral("共 47 条: 新增 45, 更新 0, 跳过 0, 错误 2"));
    QCOMPARE(m_messages->count(), 0);

    // With the bad rows left in, 导入 writes nothing.
    testsupport::clickButton(m_form, "isBImport");
    QCOMPARE(lastMessage(),
             QStringLiteral("还有 2 条数据有错误,没有导入任何数据。请改正文件,或选择跳过有错误的行。"));
    QCOMPARE(testsupport::readAll(table("tblStudent")), studentsBefore);

    QTest::mouseClick(child<QCheckBox>("chkSkipErrors"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>("chkSkipErrors")->isChecked());
    testsupport::clickButton(m_form, "isBImport");
    QCOMPARE(lastMessage(), QStringLiteral("导入完成: 新增 45 行, 更新 0 行, 未导入 2 行。"));
    QVERIFY(!child<QPushButton>("isBImport")->isEnabled()); // written: not a second time
    const QStringList students =
        testsupport::tableRows(table("tblStudent"), {"id", "学号", "名字", "ClassID"});
    QCOMPARE(students.size(), 45);
    // The class name from the roster has become the class's id, the last 1; the first is the new
    // student's own id.
    QCOMPARE(students.first(), QStringLiteral("1|%1|%2|1").arg(number(0), studentName(0)));

    // The teacher's marks: 姓名 and a column per subject; one absent, one 缺考.
    QList<QStringList> marks = {QStringList{QStringLiteral("姓名")} + Subjects +
                                QStringList{QStringLiteral("总分")}};
    for (int k = 0; k < 45; ++k) {
        QStringList row = {studentName(k)};
        // Marks lie between 60 and 99. For k = 2 and s = 1 it is 60 + 17 = 77. 总分 gets a heading
        // but no values, and the import must report it as a column left out.
        for (int s = 0; s < Subjects.size(); ++s)
            row << QString::number(60 + (k * 7 + s * 3) % 40);
        marks << row;
    }
    // Row 0 holds the headings and column 0 the names, so [3][2] is the third student in 数学 and
    // [5][4] the fifth in 物理.
    marks[3][2] = QString();              // absent from 数学: no score, not 0
    marks[5][4] = QStringLiteral("缺考"); // a text in 物理
    const QString marksPath = m_folder->file(QStringLiteral("期中成绩.xlsx"));
    QVERIFY(writeWorkbook(marksPath, marks));
    testsupport::chooseByKeyboard(child<QComboBox>("comKind"), 3);
    QCOMPARE(child<QComboBox>("comKind")->currentText(), QStringLiteral("考试成绩"));
    choose(marksPath);
    // Each mark becomes a preview row of its own: 45 students times 6 subjects less the one empty
    // cell is 269. The 缺考 cell keeps its row, as an error, which leaves 268 to add.
    QCOMPARE(grid->model()->rowCount(), 45 * 6 - 1);
    QCOMPARE(child<QLabel>("lblCounts")->text(),
             QStringLiteral("共 269 条: 新增 268, 更新 0, 跳过 0, 错误 1; 未导入的列: 总分"));
    // chkSkipErrors is still checked from the roster, so the one error does not stop the import.
    testsupport::clickButton(m_form, "isBImport");
    QCOMPARE(lastMessage(), QStringLiteral("导入完成: 新增 268 行, 更新 0 行, 未导入 1 行。"));

    // The student entry window lists the students, the score windows the scores.
    testsupport::runCommand(*m_main, "mnu_AddFolder");
    QWidget* entry = testsupport::openedWindow(*m_main, "frmStudent");
    QVERIFY(entry);
    QCOMPARE(entry->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 45);
    testsupport::runCommand(*m_main, "mnuMark");
    QWidget* scores = testsupport::openedWindow(*m_main, "frmExam");
    QVERIFY(scores);
    QCOMPARE(scores->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 268);
    testsupport::runCommand(*m_main, "mnuFindClass");
    QWidget* query = testsupport::openedWindow(*m_main, "frmViewExam");
    QVERIFY(query);
    auto* subjects = query->findChild<QListWidget*>(QStringLiteral("lstSubject"));
    QListWidgetItem* math = subjects->findItems(QStringLiteral("数学"), Qt::MatchExactly).value(0);
    QVERIFY(math);
    QTest::mouseClick(subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                      subjects->visualItemRect(math).center());
    // 45 students less the one without a mark in 数学; the 缺考 cell belongs to 物理 and does not count
    // here.
    QCOMPARE(query->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 44);
}

void TestFrmImport::changeSinceThePreviewIsShownBeforeAnyWrite()
{
    const QString path = m_folder->file(QStringLiteral("名单.xlsx"));
    QVERIFY(writeWorkbook(path, {{QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("年龄"),
                                  QStringLiteral("联系电话"), QStringLiteral("家庭地址"),
                                  QStringLiteral("民族"), QStringLiteral("籍贯"), QStringLiteral("班级")},
                                 {QStringLiteral("2024001"), QStringLiteral("张三"), QStringLiteral("15"),
                                  QStringLiteral("13900000000"), QStringLiteral("北京"), QStringLiteral("汉"),
                                  QStringLiteral("北京"), QStringLiteral("高一(1)班")}}));
    openImport();
    choose(path);
    QCOMPARE(previewRow(0).mid(0, 2), QStringList({QStringLiteral("2"), QStringLiteral("新增")}));

    // Meanwhile someone else stores that 学号.
    testsupport::writeTableRows(table("tblStudent"), QStringLiteral("tblStudent"),
                                {{{"id", store::Value::integer(1)},
                                  {"学号", store::Value::text("2024001")},
                                  {"名字", store::Value::text("张三")}}});
    // Taken after the other user's write, so the comparison at the end shows that 导入 added nothing
    // to it.
    const QByteArray meanwhile = testsupport::readAll(table("tblStudent"));
    testsupport::clickButton(m_form, "isBImport");
    QCOMPARE(lastMessage(), QStringLiteral("文件或数据表在预览之后有了变化,请查看新的预览后再导入。"));
    // The refused click has already filled the preview again: the same row has gone from 新增 to 跳过,
    // with the reason.
    QCOMPARE(previewRow(0).mid(0, 3),
             QStringList({QStringLiteral("2"), QStringLiteral("跳过"),
                          QStringLiteral("新增学号信息重复 2024001 学号的信息! 无法保存...")}));
    QCOMPARE(testsupport::readAll(table("tblStudent")), meanwhile);
}

void TestFrmImport::templateGoesToTheDocumentsFolderAndNeverOverAFile()
{
    openImport();
    testsupport::chooseByKeyboard(child<QComboBox>("comKind"), 1);
    testsupport::clickButton(m_form, "isBTemplate");
    const QString first = m_documents->filePath(QStringLiteral("班级信息导入模板.xlsx"));
    QCOMPARE(lastMessage(), QStringLiteral("模板已保存到 %1").arg(QDir::toNativeSeparators(first)));
    // The bytes of the first template are compared after the second click, which has to choose a
    // new name with -2 and leave this file alone.
    const QByteArray written = testsupport::readAll(first);
    testsupport::clickButton(m_form, "isBTemplate");
    const QString second = m_documents->filePath(QStringLiteral("班级信息导入模板-2.xlsx"));
    QCOMPARE(lastMessage(), QStringLiteral("模板已保存到 %1").arg(QDir::toNativeSeparators(second)));
    QCOMPARE(testsupport::readAll(first), written);
    // Reads the template back through the spreadsheet reader: for this kind it holds a single row,
    // the heading row, and no data.
    const spreadsheet::Sheet sheet = spreadsheet::readSheet(second);
    QCOMPARE(sheet.rowCount(), 1);
    QCOMPARE(sheet.cell(0, 0).toString(), QStringLiteral("班级名称"));
}

QTEST_MAIN(TestFrmImport)
#include "tst_frmimport.moc"
