// The list fillers over real table files in a scratch program folder: file order, repeated
// names, rows without a name, the state they leave the control in, and the tables they cannot
// read (missing, truncated, without the column), each for all four fillers; and the students'
// drop-down telling students of one name apart by their 学号.

#include <QtTest>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>

#include "app/ListFillers.h"
#include "support/GuiTestSupport.h"
#include "support/MessageRecorder.h"
#include "support/TableRows.h"

#include <memory>
#include <optional>

using testsupport::MessageRecorder;
using testsupport::ProgramFolder;

using Students = std::vector<std::pair<QString, std::optional<QString>>>; // 名字, 学号

// Lets addColumn and QFETCH carry the type in a QVariant. The macro needs the alias, as the commas
// in the full type would split its argument, and it has to stand outside any namespace.
Q_DECLARE_METATYPE(Students)

namespace {

struct Filler {
    QString table;
    std::string column;
    bool listBox; // FillSubjectList fills a list box, the others a drop-down
};

// The last return serves whatever name is left, here FillSubjectList. A new filler needs its own
// branch here and in fill(), and its name in both lists of data rows.
Filler fillerNamed(const QString& name)
{
    if (name == QLatin1String("FillClassCombo"))
        return {QStringLiteral("tblClass"), "班级名称", false};
    if (name == QLatin1String("FillSubjectCombo"))
        return {QStringLiteral("tblSubject"), "科目", false};
    if (name == QLatin1String("FillStudentCombo"))
        return {QStringLiteral("tblStudent"), "名字", false};
    return {QStringLiteral("tblSubject"), "科目", true};
}

// What a filled control shows.
struct Shown {
    bool filled = false;
    QStringList items;
    // Stays null for the list box, so the checks against QString() hold there without asking the
    // control: Qt compares a null and an empty string as equal.
    QString text;     // a drop-down's edit text
    int current = -1; // the selected item
};

// The column name must match the QFETCH(QString, filler) of the tests, and the values are the
// names that fillerNamed() and fill() compare with.
void addFillers()
{
    QTest::addColumn<QString>("filler");
    for (const char* name : {"FillClassCombo", "FillSubjectCombo", "FillStudentCombo", "FillSubjectList"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

} // namespace

class TestListFillers : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillsInFileOrderWithRepeatsAndEmptyRows_data() { addFillers(); }
    void fillsInFileOrderWithRepeatsAndEmptyRows();
    void emptyTableLeavesTheControlEmpty_data() { addFillers(); }
    void emptyTableLeavesTheControlEmpty();
    void tableThatCannotBeReadEmptiesTheControlAndNamesTheFile_data();
    void tableThatCannotBeReadEmptiesTheControlAndNamesTheFile();
    void studentsOfOneNameShowTheirNumbers_data();
    void studentsOfOneNameShowTheirNumbers();

private:
    QString tablePath(const Filler& filler) const
    {
        return m_folder->file(filler.table + QStringLiteral(".xml"));
    }
    void writeNames(const Filler& filler, const std::vector<std::optional<QString>>& names) const;
    // Runs the filler over a control that already holds something, as on a second activation.
    Shown fill(const QString& name, QString* problem);

    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<MessageRecorder> m_messages;
};

// Runs before each data row, so every row starts with a new folder. The "missing" case depends on
// this: it writes nothing and expects no file.
void TestListFillers::init()
{
    m_folder = std::make_unique<ProgramFolder>();
    m_messages = std::make_unique<MessageRecorder>();
}

void TestListFillers::cleanup()
{
    m_messages.reset();
    m_folder.reset();
}

// Writes one row per entry, with ids from 1. An entry of nullopt still gets its row and id but no
// value in the name column, while an empty text is passed on as a value.
void TestListFillers::writeNames(const Filler& filler, const std::vector<std::optional<QString>>& names) const
{
    std::vector<testsupport::TableRow> rows;
    std::int64_t id = 1;
    for (const std::optional<QString>& name : names) {
        testsupport::TableRow row{{"id", store::Value::integer(id++)}};
        if (name)
            row.emplace_back(filler.column, testsupport::textOf(*name));
        rows.push_back(row);
    }
    testsupport::writeTableRows(tablePath(filler), filler.table, rows);
}

// The control is built anew in each call with the same two old items, the second one selected, so
// whatever a filler fails to clear shows up in the result.
Shown TestListFillers::fill(const QString& name, QString* problem)
{
    Shown shown;
    if (name == QLatin1String("FillSubjectList")) {
        QListWidget list;
        list.addItems({QStringLiteral("旧一"), QStringLiteral("旧二")});
        list.setCurrentRow(1);
        shown.filled = app::FillSubjectList(&list, problem);
        for (int i = 0; i < list.count(); ++i)
            shown.items << list.item(i)->text();
        shown.current = list.currentRow();
        return shown;
    }
    QComboBox combo;
    combo.setEditable(true);
    combo.addItems({QStringLiteral("旧一"), QStringLiteral("旧二")});
    combo.setCurrentIndex(1);
    // Set after setCurrentIndex(), which would replace it with the item's text. It matches neither
    // old item, so a leftover edit text can be told from a leftover selection.
    combo.setEditText(QStringLiteral("旧的文字"));
    if (name == QLatin1String("FillClassCombo"))
        shown.filled = app::FillClassCombo(&combo, problem);
    else if (name == QLatin1String("FillSubjectCombo"))
        shown.filled = app::FillSubjectCombo(&combo, problem);
    else
        shown.filled = app::FillStudentCombo(&combo, problem);
    for (int i = 0; i < combo.count(); ++i)
        shown.items << combo.itemText(i);
    shown.text = combo.currentText();
    shown.current = combo.currentIndex();
    // An editable drop-down reports its edit box's text as the current one. Should the two differ,
    // the prefix makes the callers' comparison with an empty text fail and shows in the output
    // where the text was found.
    if (combo.lineEdit() && combo.lineEdit()->text() != shown.text)
        shown.text = QStringLiteral("edit box: ") + combo.lineEdit()->text();
    return shown;
}

void TestListFillers::fillsInFileOrderWithRepeatsAndEmptyRows()
{
    QFETCH(QString, filler);
    const Filler target = fillerNamed(filler);
    // A row without the value adds an empty item, as a row with the empty text does.
    writeNames(target, {QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("乙"), std::nullopt,
                        QString(), QStringLiteral(" 丙 ")});

    QString problem = QStringLiteral("untouched");
    const Shown shown = fill(filler, &problem);
    QVERIFY(shown.filled);
    // Six rows give six items: the second 乙 is kept, the missing and the empty value both become
    // "", and the spaces around 丙 stay.
    QCOMPARE(shown.items, (QStringList{"乙", "甲", "乙", "", "", " 丙 "}));
    // A drop-down selects its first item by itself when items are added to an empty one, so -1 is
    // not what plain adding would leave.
    QCOMPARE(shown.current, -1);
    QCOMPARE(shown.text, QString());
    QCOMPARE(m_messages->count(), 0);
}

void TestListFillers::emptyTableLeavesTheControlEmpty()
{
    QFETCH(QString, filler);
    const Filler target = fillerNamed(filler);
    // A table without rows is still a readable table: the filler has to report success and drop
    // the old items.
    writeNames(target, {});

    const Shown shown = fill(filler, nullptr);
    QVERIFY(shown.filled);
    QCOMPARE(shown.items, QStringList());
    QCOMPARE(shown.current, -1);
    QCOMPARE(shown.text, QString());
}

void TestListFillers::tableThatCannotBeReadEmptiesTheControlAndNamesTheFile_data()
{
    QTest::addColumn<QString>("filler");
    QTest::addColumn<QString>("problem");
    for (const char* name : {"FillClassCombo", "FillSubjectCombo", "FillStudentCombo", "FillSubjectList"}) {
        // These words are both part of the row's tag and what the test branches on. "missing" has
        // no branch there, since it is the state in which init() leaves the folder.
        for (const char* problem : {"missing", "truncated", "no such column"})
            QTest::newRow((QByteArray(name) + ": " + problem).constData())
                << QString::fromLatin1(name) << QString::fromLatin1(problem);
    }
}

void TestListFillers::tableThatCannotBeReadEmptiesTheControlAndNamesTheFile()
{
    QFETCH(QString, filler);
    QFETCH(QString, problem);
    const Filler target = fillerNamed(filler);
    if (problem == QLatin1String("truncated")) {
        writeNames(target, {QStringLiteral("甲"), QStringLiteral("乙")});
        // Half of the bytes leaves the XML without its closing tags, so the reading fails partway.
        // Rows already read by then must not stay in the control.
        const QByteArray bytes = testsupport::readAll(tablePath(target));
        QVERIFY(testsupport::writeAll(tablePath(target), bytes.left(bytes.size() / 2)));
    } else if (problem == QLatin1String("no such column")) {
        // The user table has none of the columns the fillers read.
        testsupport::writeTableRows(tablePath(target), QStringLiteral("tblUser"),
                                    {{{"id", store::Value::integer(1)}}});
    }
    const QByteArray before = testsupport::readAll(tablePath(target));

    QString message;
    const Shown shown = fill(filler, &message);
    QVERIFY(!shown.filled);
    QCOMPARE(shown.items, QStringList());
    QCOMPARE(shown.current, -1);
    QCOMPARE(shown.text, QString());
    // The message is expected to show the path with the platform's own separators, hence the
    // conversion before the search.
    QVERIFY2(message.contains(QDir::toNativeSeparators(tablePath(target))), qPrintable(message));
    // The caller shows the message, not the filler; and the file is left as it was.
    QCOMPARE(m_messages->count(), 0);
    QCOMPARE(testsupport::readAll(tablePath(target)), before);
    // A missing table must not be created by the attempt to read it; in the other two cases the
    // file must still be there.
    QCOMPARE(QFile::exists(tablePath(target)), problem != QLatin1String("missing"));

    // Without a place for the message the filler still fails quietly.
    QCOMPARE(fill(filler, nullptr).filled, false);
}

void TestListFillers::studentsOfOneNameShowTheirNumbers_data()
{
    QTest::addColumn<Students>("students");
    QTest::addColumn<bool>("numberColumn"); // false: a student table that declares no 学号
    QTest::addColumn<QStringList>("items");
    const auto none = std::nullopt;
    // The number is added where a name occurs more than once and the student has one. 张伟 occurs
    // twice, so both show theirs; 李四 is alone and stays plain. Of the two 赵六 one has no number and
    // shows the bare name. "张伟 " with its space is a different name, so 2026008 is not shown.
    QTest::newRow("shared names with and without a 学号")
        << Students{{"张伟", "2026001"}, {"李四", "2026002"}, {"张伟", "2026003"}, {"王五", none},
                    {"王五", none},      {"赵六", "2026006"}, {"赵六", none},      {"张伟 ", "2026008"}}
        << true << QStringList{"张伟 (2026001)", "李四",           "张伟 (2026003)", "王五",
                               "王五",           "赵六 (2026006)", "赵六",           "张伟 "};
    // Unlike the name column, 学号 may be absent from the table: the fill still succeeds and the
    // shared names stay bare.
    QTest::newRow("no 学号 column") << Students{{"张伟", none}, {"张伟", none}} << false
                                    << QStringList{"张伟", "张伟"};
}

void TestListFillers::studentsOfOneNameShowTheirNumbers()
{
    QFETCH(Students, students);
    QFETCH(bool, numberColumn);
    QFETCH(QStringList, items);
    const QString path = m_folder->file(QStringLiteral("tblStudent.xml"));
    std::vector<testsupport::TableRow> rows;
    for (const auto& [name, number] : students) {
        // The size is read before the row is added, so the ids run from 1.
        rows.push_back({{"id", store::Value::integer(std::int64_t(rows.size()) + 1)},
                        {"名字", testsupport::textOf(name)}});
        if (number)
            rows.back().emplace_back("学号", testsupport::textOf(*number));
    }
    testsupport::writeTableRows(path, QStringLiteral("tblStudent"), rows);
    // Rows without a number still leave the column declared in the file, so its declaration is cut
    // out of the written bytes.
    if (!numberColumn) {
        QByteArray bytes = testsupport::readAll(path);
        const qsizetype from = bytes.indexOf("\t\t<s:AttributeType name='学号'");
        const QByteArray closing = "</s:AttributeType>\r\n";
        // Stops the test if the declaration is not found as spelled above, where indexOf() gives
        // -1 and the cut would hit other bytes.
        QVERIFY(from > 0);
        // Cuts from the declaration's leading tabs through the line end after its closing tag.
        // With the start at 500 and the closing tag at 620, 620 + 20 - 500 = 140 bytes go.
        bytes.remove(from, bytes.indexOf(closing, from) + closing.size() - from);
        QVERIFY(testsupport::writeAll(path, bytes));
    }

    // Filled directly, not through fill(), whose control is gone on return and whose result has no
    // item data.
    QComboBox combo;
    combo.setEditable(true);
    QString problem;
    QVERIFY2(app::FillStudentCombo(&combo, &problem), qPrintable(problem));
    QStringList shown;
    for (int i = 0; i < combo.count(); ++i)
        shown << combo.itemText(i);
    QCOMPARE(shown, items);
    // Each item says which student it is: the name as stored, and the 学号 where there is one.
    for (int i = 0; i < combo.count(); ++i) {
        // Items follow the order of the rows, so item i belongs to student i. The comparison of
        // the texts above has already fixed the number of items, which keeps i in range.
        const auto& [name, number] = students[std::size_t(i)];
        QCOMPARE(combo.itemData(i, app::StudentNameRole).toString(), name);
        // A student without a number must give an invalid QVariant, not an empty text, so that a
        // reader of the item can tell the two apart.
        QCOMPARE(combo.itemData(i, app::StudentNumberRole), number ? QVariant(*number) : QVariant());
    }
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.currentText(), QString());
}

// The fillers work on widgets, which need the full application object that this macro makes.
QTEST_MAIN(TestListFillers)
#include "tst_listfillers.moc"
