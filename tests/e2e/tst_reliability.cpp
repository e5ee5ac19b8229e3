// What the windows do when the table files let them down, driven through the real windows
// inside the real main window over a small program folder made by each test: a folder that
// refuses writes, a table deleted or damaged while a window that uses it is open, two runs
// saving the same table in turn, and a large table with one broken row at its end. Every
// case checks that no row saved before is lost, that the user is told what went wrong and
// where, and (where the user typed something) that the typed input is still there to save
// again. The tables are read back with the table tool.

#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

#include "app/LoginState.h"
#include "app/PasswordHash.h"
#include "app/TableAccess.h"
#include "controls/DataGrid.h"
#include "controls/UsrText.h"
#include "controls/usrBar.h"
#include "support/ExamTestSupport.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"
#include "support/TableTool.h"
#include "support/WindowInput.h"
#include "windows/ChildWindows.h"
#include "windows/mdiFrm.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

using testsupport::chooseByKeyboard;
using testsupport::clickBar;
using testsupport::clickButton;
using testsupport::MessageRecorder;
using testsupport::ProgramFolder;
using testsupport::TableRow;
using testsupport::typeInto;
using testsupport::typeIntoField;

namespace {

// What a case does in a window: the change it saves or the read it makes.
enum class Step {
    AddStudent,    // student entry: 新增, the fields typed, 保存
    SearchAll,     // student search: 全部
    AddClass,      // class list: 新增, a name typed, 保存
    AddSubject,    // subject list: the same
    RecordScore,   // score entry: a person, a subject and a score, 成绩录入
    EditScoreCell, // score entry: a score typed over in the grid
    ChooseSubject, // score query: a subject clicked
    AddAccount,    // user administration: a name, the password twice, 添加
};

struct StepInfo {
    const char* command; // the main window's command that opens the window
    const char* window;  // its object name
};

StepInfo infoOf(Step step)
{
    switch (step) {
    case Step::AddStudent:
        return {"mnu_AddFolder", "frmStudent"};
    case Step::SearchAll:
        return {"mnu_AddSound", "frmFind"};
    case Step::AddClass:
        return {"mnuClass", "frmClass"};
    case Step::AddSubject:
        return {"mnuSubject", "frmSubject"};
    case Step::RecordScore:
    case Step::EditScoreCell:
        return {"mnuMark", "frmExam"};
    case Step::ChooseSubject:
        return {"mnuFindClass", "frmViewExam"};
    case Step::AddAccount:
        return {"mnu_UserSetting", "frmUser"};
    }
    return {};
}

// The columns a case reads back with the table tool, per table.
QStringList columnsOf(const QString& table)
{
    if (table == QLatin1String("tblClass"))
        return {"id", "班级名称"};
    if (table == QLatin1String("tblSubject"))
        return {"id", "科目"};
    if (table == QLatin1String("tblStudent"))
        return {"id", "学号", "名字", "ClassID"};
    if (table == QLatin1String("tblExam"))
        return {"id", "科目", "学生", "分数"};
    return {"id", "UserName", "UserLevel"};
}

TableRow student(int id, const char* number, const char* name)
{
    return {{"id", store::Value::integer(id)},
            {"学号", testsupport::textOf(QString::fromUtf8(number))},
            {"名字", testsupport::textOf(QString::fromUtf8(name))},
            {"年龄", store::Value::integer(16)},
            {"ClassID", testsupport::textOf(QStringLiteral("1"))}};
}

// Sets root's power to write anywhere aside for this thread while it lives (the saves run on
// it), so that a folder without write permission refuses root as well. The capability stays
// in the permitted set and comes back at the end.
class WithoutOverride {
public:
    WithoutOverride() { m_dropped = geteuid() == 0 && setOverride(false); }
    ~WithoutOverride()
    {
        if (m_dropped)
            setOverride(true);
    }
    WithoutOverride(const WithoutOverride&) = delete;
    WithoutOverride& operator=(const WithoutOverride&) = delete;

private:
    static bool setOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
        return syscall(SYS_capset, &header, data) == 0;
    }

    bool m_dropped = false;
};

// The program folder without write permission while it lives.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : m_path(path)
    {
        m_made = chmod(path.toLocal8Bit(), 0555) == 0;
    }
    ~ReadOnlyFolder() { chmod(m_path.toLocal8Bit(), 0700); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether this process really cannot make a file there.
    bool refusesWrites() const
    {
        if (!m_made)
            return false;
        QFile probe(m_path + QStringLiteral("probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    }

private:
    QString m_path;
    bool m_made = false;
    WithoutOverride m_override;
};

} // namespace

Q_DECLARE_METATYPE(Step)

class TestReliability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readOnlyFolderRefusesEverySaveAndKeepsTheTypedInput_data();
    void readOnlyFolderRefusesEverySaveAndKeepsTheTypedInput();
    void tableGoneOrDamagedWhileTheWindowIsOpen_data();
    void tableGoneOrDamagedWhileTheWindowIsOpen();
    void twoRunsSaveTheSameTableInTurnAndBothKeepTheirRows_data();
    void twoRunsSaveTheSameTableInTurnAndBothKeepTheirRows();
    void largeTableWithOneBrokenRowAtTheEndIsRefusedWhole_data();
    void largeTableWithOneBrokenRowAtTheEndIsRefusedWhole();

private:
    std::unique_ptr<app::mdiFrm> openMainWindow() const;
    QWidget* openWindow(app::mdiFrm& main, Step step) const;
    // Does the step; `again`: only what repeats it (保存, 成绩录入, 添加 once more).
    void perform(QWidget* window, Step step, bool again = false);
    void addStudent(QWidget* window, const QString& number, const QString& name);
    void addName(QWidget* window, const QString& name);
    // The typed input of the step is still in the window.
    void checkInputKept(QWidget* window, Step step);
    // The table's rows after the step's change, as the table tool dumps them.
    QStringList rowsAfter(Step step) const;
    QString tableOf(Step step) const;

    QStringList dumped(const QString& table) const;
    QHash<QString, QByteArray> folderFiles() const;
    QString lastMessage() const { return m_messages->prompt(m_messages->count() - 1); }

    QString m_adminHash;
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<app::mdiFrm> m_main;
};

void TestReliability::initTestCase()
{
    // Hashing is slow on purpose: one for the whole suite.
    m_adminHash = app::hashPassword(QStringLiteral("admin"));
    QVERIFY(!m_adminHash.isEmpty());
}

void TestReliability::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
    app::setLoginOk(true);
    app::setCurrentUserLevel(QStringLiteral("1"));
    testsupport::writeTableRows(
        m_folder->file("tblClass.xml"), "tblClass",
        {{{"id", store::Value::integer(1)}, {"班级名称", testsupport::textOf("一班")}}});
    testsupport::writeSubjectTable(*m_folder, {QStringLiteral("数学"), QStringLiteral("语文")});
    testsupport::writeTableRows(m_folder->file("tblStudent.xml"), "tblStudent",
                                {student(1, "2024001", "张三"), student(2, "2024002", "李四")});
    testsupport::writeScoreTable(*m_folder, {{1, QStringLiteral("数学"), QStringLiteral("张三"), 90.0},
                                             {2, QStringLiteral("数学"), QStringLiteral("李四"), 80.0}});
    testsupport::writeUserTable(*m_folder,
                                {{QStringLiteral("admin"), m_adminHash, store::Value::integer(1)},
                                 {QStringLiteral("teacher"), m_adminHash, store::Value::integer(2)}});
}

void TestReliability::cleanup()
{
    m_main.reset();
    m_messages.reset();
    m_folder.reset();
    testsupport::resetLoginState();
}

std::unique_ptr<app::mdiFrm> TestReliability::openMainWindow() const
{
    auto main = testsupport::showMainWindow();
    if (!QTest::qWaitForWindowActive(main.get()))
        qWarning("the main window did not become active");
    return main;
}

QWidget* TestReliability::openWindow(app::mdiFrm& main, Step step) const
{
    testsupport::runCommand(main, infoOf(step).command);
    return testsupport::openedWindow(main, infoOf(step).window);
}

void TestReliability::addStudent(QWidget* window, const QString& number, const QString& name)
{
    clickBar(window, "IsBAddNew");
    typeIntoField(window, "UsrText1", number);
    typeIntoField(window, "UsrText5", name);
    typeIntoField(window, "UsrText2", QStringLiteral("15"));
    typeIntoField(window, "UsrText7", QStringLiteral("汉"));
    typeIntoField(window, "UsrText3", QStringLiteral("13900000000"));
    typeIntoField(window, "UsrText10", QStringLiteral("上海市浦东新区"));
    typeIntoField(window, "UsrText4", QStringLiteral("上海"));
    chooseByKeyboard(window->findChild<QComboBox*>(QStringLiteral("ComClass")), 0);
    clickBar(window, "IsBSave");
}

void TestReliability::addName(QWidget* window, const QString& name)
{
    clickBar(window, "IsBAddNew");
    typeInto(window->findChild<QLineEdit*>(QStringLiteral("txtClassName")), name);
    clickBar(window, "IsBSave");
}

void TestReliability::perform(QWidget* window, Step step, bool again)
{
    QVERIFY(window);
    switch (step) {
    case Step::AddStudent:
        if (again)
            clickBar(window, "IsBSave");
        else
            addStudent(window, QStringLiteral("2024100"), QStringLiteral("新同学"));
        return;
    case Step::SearchAll:
        clickButton(window, "cmdAll");
        return;
    case Step::AddClass:
    case Step::AddSubject:
        if (again)
            clickBar(window, "IsBSave");
        else
            addName(window, step == Step::AddClass ? QStringLiteral("二班") : QStringLiteral("物理"));
        return;
    case Step::RecordScore:
        if (!again) {
            chooseByKeyboard(window->findChild<QComboBox*>(QStringLiteral("comClass")), 0);
            chooseByKeyboard(window->findChild<QComboBox*>(QStringLiteral("comSubject")), 1);
            auto* score = window->findChild<app::UsrText*>(QStringLiteral("UsrText1"));
            score->textBox()->setFocus();
            QTest::keyClicks(score->textBox(), QStringLiteral("66"));
        }
        clickButton(window, "isButton1");
        return;
    case Step::EditScoreCell: {
        auto* grid = window->findChild<app::DataGrid*>(QStringLiteral("dg"));
        QTableView* view = grid->view();
        QVERIFY(grid->model()->rowCount() >= 1);
        const QModelIndex cell = grid->model()->index(0, 3);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
        QTest::keyClick(view, Qt::Key_7);
        QWidget* editor = view->indexWidget(cell);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_7);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view->indexWidget(cell)); // the edit is told once its editor has closed
        QTest::qWait(0);                       // and the grid shows the file afresh after that
        return;
    }
    case Step::ChooseSubject: {
        auto* subjects = window->findChild<QListWidget*>(QStringLiteral("lstSubject"));
        QVERIFY(subjects && subjects->count() > 1);
        // Only a change of the chosen subject reads again: once more is another one and back.
        for (const int row : again ? QList<int>{1, 0} : QList<int>{0})
            QTest::mouseClick(subjects->viewport(), Qt::LeftButton, Qt::NoModifier,
                              subjects->visualItemRect(subjects->item(row)).center());
        return;
    }
    case Step::AddAccount:
        if (!again) {
            typeIntoField(window, "UsrUserName", QStringLiteral("neu"));
            typeInto(window->findChild<QLineEdit*>(QStringLiteral("txtPws1(0)")), QStringLiteral("Neu-2024"));
            typeInto(window->findChild<QLineEdit*>(QStringLiteral("txtPws1(1)")), QStringLiteral("Neu-2024"));
        }
        clickButton(window, "IsBAddUser");
        return;
    }
}

void TestReliability::checkInputKept(QWidget* window, Step step)
{
    const auto field = [window](const char* name) {
        auto* found = window->findChild<app::UsrText*>(QLatin1String(name));
        return found ? found->Text() : QStringLiteral("(no field)");
    };
    const auto bar = [window] {
        return window->findChild<app::usrBar*>(QStringLiteral("usrBar1"))->CurrentSate();
    };
    switch (step) {
    case Step::AddStudent:
        QCOMPARE(bar(), int(app::usrBar::Adding));
        QCOMPARE(field("UsrText1"), QStringLiteral("2024100"));
        QCOMPARE(field("UsrText5"), QStringLiteral("新同学"));
        QCOMPARE(field("UsrText4"), QStringLiteral("上海"));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("ComClass"))->currentText(),
                 QStringLiteral("一班"));
        return;
    case Step::AddClass:
    case Step::AddSubject:
        QCOMPARE(bar(), int(app::usrBar::Adding));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtClassName"))->text(),
                 step == Step::AddClass ? QStringLiteral("二班") : QStringLiteral("物理"));
        return;
    case Step::RecordScore:
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("comClass"))->currentText(),
                 QStringLiteral("张三"));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("comSubject"))->currentText(),
                 QStringLiteral("语文"));
        QCOMPARE(field("UsrText1"), QStringLiteral("66"));
        return;
    case Step::AddAccount:
        QCOMPARE(field("UsrUserName"), QStringLiteral("neu"));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtPws1(0)"))->text(),
                 QStringLiteral("Neu-2024"));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtPws1(1)"))->text(),
                 QStringLiteral("Neu-2024"));
        return;
    case Step::SearchAll:
    case Step::EditScoreCell:
    case Step::ChooseSubject:
        return; // nothing typed that a later step needs
    }
}

QString TestReliability::tableOf(Step step) const
{
    switch (step) {
    case Step::AddStudent:
    case Step::SearchAll:
        return QStringLiteral("tblStudent");
    case Step::AddClass:
        return QStringLiteral("tblClass");
    case Step::AddSubject:
        return QStringLiteral("tblSubject");
    case Step::RecordScore:
    case Step::EditScoreCell:
    case Step::ChooseSubject:
        return QStringLiteral("tblExam");
    case Step::AddAccount:
        return QStringLiteral("tblUser");
    }
    return {};
}

QStringList TestReliability::rowsAfter(Step step) const
{
    switch (step) {
    case Step::AddStudent:
        return {"1|2024001|张三|1", "2|2024002|李四|1", "3|2024100|新同学|1"};
    case Step::AddClass:
        return {"1|一班", "2|二班"};
    case Step::AddSubject:
        return {"1|数学", "2|语文", "3|物理"};
    case Step::RecordScore:
        return {"1|数学|张三|90", "2|数学|李四|80", "3|语文|张三|66"};
    case Step::EditScoreCell:
        return {"1|数学|张三|77", "2|数学|李四|80"};
    case Step::AddAccount:
        return {"1|admin|1", "2|teacher|2", "3|neu|3"};
    case Step::SearchAll:
    case Step::ChooseSubject:
        break;
    }
    return dumped(tableOf(step)); // a read changes nothing
}

QStringList TestReliability::dumped(const QString& table) const
{
    QString error;
    const QStringList rows =
        testsupport::dumpedRows(m_folder->file(table + ".xml"), columnsOf(table), &error);
    if (!error.isEmpty())
        return {QStringLiteral("(refused) ") + error};
    return rows;
}

// Every entry of the folder, hidden ones included (a temporary file left behind shows).
QHash<QString, QByteArray> TestReliability::folderFiles() const
{
    QHash<QString, QByteArray> files;
    const QDir folder(m_folder->path());
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        files.insert(name, testsupport::readAll(m_folder->file(name)));
    return files;
}

void TestReliability::readOnlyFolderRefusesEverySaveAndKeepsTheTypedInput_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("student entry") << Step::AddStudent;
    QTest::newRow("score entry") << Step::RecordScore;
    QTest::newRow("class list") << Step::AddClass;
    QTest::newRow("user administration") << Step::AddAccount;
}

void TestReliability::readOnlyFolderRefusesEverySaveAndKeepsTheTypedInput()
{
    QFETCH(Step, step);
    const QString table = tableOf(step);
    const QStringList rowsBefore = dumped(table);
    const QHash<QString, QByteArray> before = folderFiles();
    m_main = openMainWindow();
    QWidget* window = openWindow(*m_main, step);
    QVERIFY(window);
    QCOMPARE(m_messages->count(), 0);
    {
        ReadOnlyFolder readOnly(m_folder->path());
        if (!readOnly.refusesWrites())
            QSKIP("this process writes into a folder without write permission (root without the "
                  "capability to set that aside): the case cannot be made here");
        perform(window, step);
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(lastMessage().contains(app::tableFilePath(table.toStdString())), qPrintable(lastMessage()));
        QVERIFY2(lastMessage().contains(QStringLiteral("无法写入")), qPrintable(lastMessage()));
        checkInputKept(window, step);
    }
    QCOMPARE(folderFiles(), before);
    QCOMPARE(dumped(table), rowsBefore);

    // The folder takes writes again: the same input saved once more is written once.
    m_messages->clear();
    perform(window, step, true);
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(dumped(table), rowsAfter(step));
}

void TestReliability::tableGoneOrDamagedWhileTheWindowIsOpen_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("deleted"); // false: replaced by a malformed file
    const struct {
        const char* name;
        Step step;
        const char* table;
    } cases[] = {
        {"student entry", Step::AddStudent, "tblStudent"},
        {"student entry, its classes", Step::AddStudent, "tblClass"},
        {"student search", Step::SearchAll, "tblStudent"},
        {"class list", Step::AddClass, "tblClass"},
        {"subject list", Step::AddSubject, "tblSubject"},
        {"score entry", Step::RecordScore, "tblExam"},
        {"score entry's grid", Step::EditScoreCell, "tblExam"},
        {"score query", Step::ChooseSubject, "tblExam"},
        {"user administration", Step::AddAccount, "tblUser"},
    };
    for (const auto& entry : cases) {
        for (const bool deleted : {true, false}) {
            QTest::addRow("%s: %s %s", entry.name, entry.table, deleted ? "deleted" : "malformed")
                << entry.step << QString::fromLatin1(entry.table) << deleted;
        }
    }
}

void TestReliability::tableGoneOrDamagedWhileTheWindowIsOpen()
{
    QFETCH(Step, step);
    QFETCH(QString, table);
    QFETCH(bool, deleted);
    const QString path = m_folder->file(table + ".xml");
    const QByteArray good = testsupport::readAll(path);
    m_main = openMainWindow();
    QWidget* window = openWindow(*m_main, step);
    QVERIFY(window);
    QCOMPARE(m_messages->count(), 0);

    // Another program takes the file away or leaves a cut copy of it in its place.
    QVERIFY(QFile::remove(path));
    if (!deleted)
        QVERIFY(testsupport::writeAll(path, good.left(good.size() / 2)));
    const QHash<QString, QByteArray> spoiled = folderFiles();
    perform(window, step);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(lastMessage().contains(app::tableFilePath(table.toStdString())), qPrintable(lastMessage()));
    QVERIFY(testsupport::openedWindow(*m_main, infoOf(step).window));
    checkInputKept(window, step);
    QCOMPARE(folderFiles(), spoiled); // nothing made again, nothing written over

    // The file put back: the step done again does what it would have done.
    QVERIFY(testsupport::writeAll(path, good));
    m_messages->clear();
    if (step == Step::EditScoreCell) {
        // The grid let go of rows it could not keep; the window opened afresh shows them.
        window->parentWidget()->close();
        QTRY_VERIFY(!testsupport::openedWindow(*m_main, infoOf(step).window));
        window = openWindow(*m_main, step);
        perform(window, step);
    } else {
        perform(window, step, true);
    }
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(dumped(tableOf(step)), rowsAfter(step));
    if (step == Step::SearchAll)
        QCOMPARE(window->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 2);
    if (step == Step::ChooseSubject)
        QCOMPARE(window->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 2);
}

void TestReliability::twoRunsSaveTheSameTableInTurnAndBothKeepTheirRows_data()
{
    QTest::addColumn<Step>("step");
    QTest::newRow("student entry") << Step::AddStudent;
    QTest::newRow("class list") << Step::AddClass;
}

void TestReliability::twoRunsSaveTheSameTableInTurnAndBothKeepTheirRows()
{
    QFETCH(Step, step);
    const QString table = tableOf(step);
    // Two runs at once, each with the window open on the table as it was.
    m_main = openMainWindow();
    std::unique_ptr<app::mdiFrm> other = openMainWindow();
    QWidget* first = openWindow(*m_main, step);
    QWidget* second = openWindow(*other, step);
    QVERIFY(first && second && first != second);

    const auto add = [&](QWidget* window, const QString& key, const QString& name) {
        if (step == Step::AddStudent)
            addStudent(window, key, name);
        else
            addName(window, name);
    };
    add(first, QStringLiteral("2024101"), QStringLiteral("甲"));
    const QStringList first1 = step == Step::AddStudent
                                   ? QStringList{"1|2024001|张三|1", "2|2024002|李四|1", "3|2024101|甲|1"}
                                   : QStringList{"1|一班", "2|甲"};
    QCOMPARE(dumped(table), first1);
    // The second run's copy has not seen that row: its save applies its own row onto the table
    // as it stands, and the id rule counts on from there.
    add(second, QStringLiteral("2024102"), QStringLiteral("乙"));
    QCOMPARE(m_messages->count(), 0);
    const QStringList second1 = step == Step::AddStudent ? QStringList{"1|2024001|张三|1", "2|2024002|李四|1",
                                                                       "3|2024101|甲|1", "4|2024102|乙|1"}
                                                         : QStringList{"1|一班", "2|甲", "3|乙"};
    QCOMPARE(dumped(table), second1);
    // And the first run's next save keeps the second run's row in turn.
    add(first, QStringLiteral("2024103"), QStringLiteral("丙"));
    QCOMPARE(m_messages->count(), 0);
    const QStringList first2 = step == Step::AddStudent
                                   ? QStringList{"1|2024001|张三|1", "2|2024002|李四|1", "3|2024101|甲|1",
                                                 "4|2024102|乙|1", "5|2024103|丙|1"}
                                   : QStringList{"1|一班", "2|甲", "3|乙", "4|丙"};
    QCOMPARE(dumped(table), first2);

    // Well-formed after each: the tool reads it whole and finds nothing pending; no temporary
    // file is left.
    const testsupport::ToolRun info = testsupport::runTableTool({"info", m_folder->file(table + ".xml")});
    QCOMPARE(info.exitCode, 0);
    QVERIFY2(info.output.contains("rows: " + QByteArray::number(first2.size())), info.output.constData());
    QVERIFY(!info.output.contains("pending"));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp-")),
             QStringList());
}

void TestReliability::largeTableWithOneBrokenRowAtTheEndIsRefusedWhole_data()
{
    QTest::addColumn<QByteArray>("lastRow");
    QTest::addColumn<QString>("where"); // what the message says of the place
    QTest::newRow("a value its column cannot hold")
        << QByteArray("\t<z:row id='100000' 科目='数学' 学生='坏' 分数='九十'/>\n")
        << QStringLiteral("row 100000");
    // The header takes 25 lines: the rows start on line 26.
    QTest::newRow("an attribute not closed")
        << QByteArray("\t<z:row id='100000' 科目='数学 学生='坏' 分数='1'/>\n")
        << QStringLiteral("line 100025");
}

void TestReliability::largeTableWithOneBrokenRowAtTheEndIsRefusedWhole()
{
    QFETCH(QByteArray, lastRow);
    QFETCH(QString, where);
    // The shipped declarations, 99,999 good rows and the broken one.
    const QByteArray shipped = testsupport::readAll(QStringLiteral(QUILLON_SHIPPED_DATA_DIR "/tblExam.xml"));
    const qsizetype dataAt = shipped.indexOf("<rs:data>");
    QVERIFY(dataAt > 0);
    QByteArray text = shipped.left(dataAt) + "<rs:data>\n";
    text.reserve(8 << 20);
    for (int id = 1; id < 100000; ++id)
        text += "\t<z:row id='" + QByteArray::number(id) + "' 科目='数学' 学生='学生" +
                QByteArray::number(id) + "' 分数='" + QByteArray::number(id % 101) + "'/>\n";
    text += lastRow + "</rs:data>\n</xml>\n";
    const QString path = m_folder->file("tblExam.xml");
    QVERIFY(testsupport::writeAll(path, text));
    const QHash<QString, QByteArray> before = folderFiles();

    // Score entry opens without a row of it, told which file and where.
    m_main = openMainWindow();
    QWidget* window = openWindow(*m_main, Step::RecordScore);
    QVERIFY(window);
    QCOMPARE(m_messages->count(), 1);
    QVERIFY2(lastMessage().contains(app::tableFilePath("tblExam")), qPrintable(lastMessage()));
    QVERIFY2(lastMessage().contains(where), qPrintable(lastMessage()));
    QCOMPARE(window->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 0);
    // A score recorded meanwhile is refused the same way.
    perform(window, Step::RecordScore);
    QCOMPARE(m_messages->count(), 2);
    QVERIFY2(lastMessage().contains(where), qPrintable(lastMessage()));
    checkInputKept(window, Step::RecordScore);
    // Score query, choosing a subject, too.
    QWidget* query = openWindow(*m_main, Step::ChooseSubject);
    perform(query, Step::ChooseSubject);
    QCOMPARE(m_messages->count(), 3);
    QVERIFY2(lastMessage().contains(where), qPrintable(lastMessage()));
    QCOMPARE(query->findChild<app::DataGrid*>(QStringLiteral("dg"))->model()->rowCount(), 0);
    m_main.reset();
    QCOMPARE(folderFiles(), before);

    // The table tool refuses it as well and writes nothing.
    const testsupport::ToolRun dump = testsupport::runTableTool({"dump", path});
    QCOMPARE(dump.exitCode, 1);
    QVERIFY(dump.output.isEmpty());
    QVERIFY2(dump.errors.contains(where), qPrintable(dump.errors));
    const QString copy = m_folder->file("copy.xml");
    QCOMPARE(testsupport::runTableTool({"rewrite", path, copy}).exitCode, 1);
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(folderFiles(), before);
}

QTEST_MAIN(TestReliability)
#include "tst_reliability.moc"
