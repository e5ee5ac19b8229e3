/*
 * Turns plain row structs into the XML tables of a test's program folder, reads the score table
 * back into the same structs, and opens the main window on the score windows. An empty optional is
 * written as a null value and a null is read back as an empty optional, so a test can compare the
 * rows it wrote with those it reads by ==. The window helpers build on each other: the registry is
 * filled before the main window takes it, and commands are then run on that window.
 */
#include "support/ExamTestSupport.h"

#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "support/TableRows.h"
#include "windows/frmExam.h"
#include "windows/frmViewExam.h"

#include <QAction>
#include <QStringList>
#include <QTest>

namespace testsupport {

namespace {

// Only an empty optional gives null; an optional holding an empty string still goes in as text.
store::Value textOrNull(const std::optional<QString>& text)
{
    return text ? store::Value::text(text->toStdString()) : store::Value();
}

std::optional<QString> optionalText(const store::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return QString::fromStdString(value.toText());
}

void writeNameTable(const ProgramFolder& folder, const QString& table, const char* column,
                    const QStringList& names)
{
    std::vector<TableRow> rows;
    // Ids follow the position in the list, so a name given twice makes two rows with different
    // ids.
    std::int64_t id = 1;
    for (const QString& name : names)
        rows.push_back({{"id", store::Value::integer(id++)}, {column, textOf(name)}});
    writeTableRows(folder.file(table + QStringLiteral(".xml")), table, rows);
}

std::vector<TableRow> scoreTableRows(const std::vector<ScoreRow>& rows)
{
    std::vector<TableRow> scores;
    for (const ScoreRow& row : rows) {
        scores.push_back({{"id", store::Value::integer(row.id)},
                          {"科目", textOrNull(row.subject)},
                          {"学生", textOrNull(row.student)},
                          {"分数", row.score ? store::Value::real(*row.score) : store::Value()}});
        // A row without a number gets no 学号 cell at all, which writeScoreTableWithoutNumbers
        // relies on when it later drops the column.
        if (row.number)
            scores.back().emplace_back("学号", textOf(*row.number));
    }
    return scores;
}

} // namespace

void writeScoreTable(const ProgramFolder& folder, const std::vector<ScoreRow>& rows)
{
    writeTableRows(folder.file(QStringLiteral("tblExam.xml")), QStringLiteral("tblExam"),
                   scoreTableRows(rows));
}

void writeScoreTableWithoutNumbers(const ProgramFolder& folder, const std::vector<ScoreRow>& rows)
{
    const QString path = folder.file(QStringLiteral("tblExam.xml"));
    writeTableRows(path, QStringLiteral("tblExam"), scoreTableRows(rows));
    // The shipped declarations less the last one, 学号.
    store::Table table = store::readTableFile(path.toStdString());
    const int number = table.schema.indexOf("学号");
    // Columns and values are dropped from the back, so 学号 must stand last: with five columns its
    // index has to be 4. A missing column, index -1, stops the run here too.
    if (number != int(table.schema.columns.size()) - 1)
        qFatal("the shipped tblExam does not end with 学号");
    table.schema.columns.pop_back();
    for (store::Row& row : table.rows) {
        // Stops the run rather than silently losing a number that the test put in the row.
        if (!row.values.back().isNull())
            qFatal("a row written without the 学号 column carries one");
        row.values.pop_back();
    }
    store::writeTableFile(table, path.toStdString());
}

std::vector<ScoreRow> readScoreTable(const ProgramFolder& folder)
{
    const store::Recordset scores(
        store::readTableFile(folder.file(QStringLiteral("tblExam.xml")).toStdString()));
    // Negative when the file has no such column; each row then reads with an empty number.
    const int number = scores.table().schema.indexOf("学号");
    std::vector<ScoreRow> rows;
    for (int row = 0; row < scores.recordCount(); ++row) {
        const store::Value& id = scores.valueAt(row, scores.fieldIndex("id"));
        const store::Value& score = scores.valueAt(row, scores.fieldIndex("分数"));
        // The values stand in the order of ScoreRow's fields. A null id reads as -1, which keeps
        // it apart from the ids counted from 1.
        rows.push_back({id.isNull() ? -1 : id.asInteger(),
                        optionalText(scores.valueAt(row, scores.fieldIndex("科目"))),
                        optionalText(scores.valueAt(row, scores.fieldIndex("学生"))),
                        score.isNull() ? std::nullopt : std::optional<double>(score.asReal()),
                        number < 0 ? std::nullopt : optionalText(scores.valueAt(row, number))});
    }
    return rows;
}

void writeStudentTable(const ProgramFolder& folder, const QStringList& names)
{
    writeNameTable(folder, QStringLiteral("tblStudent"), "名字", names);
}

void writeStudentTable(const ProgramFolder& folder, const std::vector<StudentRow>& students)
{
    std::vector<TableRow> rows;
    std::int64_t id = 1;
    for (const StudentRow& student : students)
        rows.push_back({{"id", store::Value::integer(id++)},
                        {"名字", textOf(student.name)},
                        {"学号", textOrNull(student.number)}});
    writeTableRows(folder.file(QStringLiteral("tblStudent.xml")), QStringLiteral("tblStudent"), rows);
}

void writeSubjectTable(const ProgramFolder& folder, const QStringList& subjects)
{
    writeNameTable(folder, QStringLiteral("tblSubject"), "科目", subjects);
}

std::unique_ptr<app::mdiFrm> openScoreMainWindow()
{
    app::ChildWindowRegistry registry;
    registry.add(QStringLiteral("frmExam"), [] { return new app::frmExam; });
    registry.add(QStringLiteral("frmViewExam"), [] { return new app::frmViewExam; });
    auto main = showMainWindow(std::move(registry));
    // A window that stays inactive only gives a warning; the caller still gets it.
    if (!QTest::qWaitForWindowActive(main.get()))
        qWarning("the main window did not become active");
    return main;
}

QWidget* runWindowCommand(app::mdiFrm& main, const QString& command, const QString& windowName)
{
    auto* action = main.findChild<QAction*>(command);
    if (!action) {
        qWarning("no command %s", qPrintable(command));
        return nullptr;
    }
    action->trigger();
    // The lookup goes by object name, so it also finds a window that was open before the command,
    // and gives null if there is none.
    return main.findChild<QWidget*>(windowName);
}

// Text stands in quotes, so a subject spelled null differs from a missing one: {3, "null", null,
// 87.5}. Scores show six significant digits, so 87.12345 and 87.12346 may fail a comparison yet
// look nearly or wholly alike.
QString describe(const ScoreRow& row)
{
    const auto shown = [](const std::optional<QString>& text) {
        return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("null");
    };
    // The 学号 only where a row has one, as most rows in the tests have none.
    return QStringLiteral("{%1, %2, %3, %4%5}")
        .arg(row.id)
        .arg(shown(row.subject), shown(row.student),
             row.score ? QString::number(*row.score) : QStringLiteral("null"),
             row.number ? QStringLiteral(", 学号 ") + shown(row.number) : QString());
}

QString describe(const std::vector<ScoreRow>& rows)
{
    QStringList parts;
    for (const ScoreRow& row : rows)
        parts.append(describe(row));
    return parts.join(QStringLiteral(", "));
}

} // namespace testsupport
