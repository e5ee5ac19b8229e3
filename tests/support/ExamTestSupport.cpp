/*
 * Puts score, student and subject rows into a scratch program folder, reads the score rows back,
 * and opens the main window that works on them. Rows are written through writeTableRows, which
 * takes the column declarations from the shipped table of the same name, and are read back through
 * a Recordset. An empty optional stands for a null field in both directions, so a test can compare
 * the rows it expects with those on disk by ==.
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
    // Ids follow the order of the list: the names A and B become rows 1 and 2, and an empty list
    // leaves a table without rows.
    std::int64_t id = 1;
    for (const QString& name : names)
        rows.push_back({{"id", store::Value::integer(id++)}, {column, textOf(name)}});
    writeTableRows(folder.file(table + QStringLiteral(".xml")), table, rows);
}

} // namespace

void writeScoreTable(const ProgramFolder& folder, const std::vector<ScoreRow>& rows)
{
    std::vector<TableRow> scores;
    for (const ScoreRow& row : rows)
        scores.push_back({{"id", store::Value::integer(row.id)},
                          {"科目", textOrNull(row.subject)},
                          {"学生", textOrNull(row.student)},
                          {"分数", row.score ? store::Value::real(*row.score) : store::Value()}});
    writeTableRows(folder.file(QStringLiteral("tblExam.xml")), QStringLiteral("tblExam"), scores);
}

std::vector<ScoreRow> readScoreTable(const ProgramFolder& folder)
{
    // The file is parsed anew on each call, so a test sees what has reached the disk, not what a
    // window still holds in memory.
    const store::Recordset scores(
        store::readTableFile(folder.file(QStringLiteral("tblExam.xml")).toStdString()));
    std::vector<ScoreRow> rows;
    for (int row = 0; row < scores.recordCount(); ++row) {
        const store::Value& id = scores.valueAt(row, scores.fieldIndex("id"));
        const store::Value& score = scores.valueAt(row, scores.fieldIndex("分数"));
        // A null id reads as -1, because ScoreRow has no empty state for it; the other three
        // fields keep null apart from a value.
        rows.push_back({id.isNull() ? -1 : id.asInteger(),
                        optionalText(scores.valueAt(row, scores.fieldIndex("科目"))),
                        optionalText(scores.valueAt(row, scores.fieldIndex("学生"))),
                        score.isNull() ? std::nullopt : std::optional<double>(score.asReal())});
    }
    return rows;
}

void writeStudentTable(const ProgramFolder& folder, const QStringList& names)
{
    writeNameTable(folder, QStringLiteral("tblStudent"), "名字", names);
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
    // A missing activation only warns, and the window is still returned; a later failure in
    // keyboard input may start here.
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
    // Handlers connected directly run inside trigger(), so the window can be looked up right after
    // it. The result is null when no child of that name exists, and a window that was already open
    // is found too.
    action->trigger();
    return main.findChild<QWidget*>(windowName);
}

QString describe(const ScoreRow& row)
{
    // The quotes keep a text that reads null apart from a missing one.
    const auto shown = [](const std::optional<QString>& text) {
        return text ? QLatin1Char('"') + *text + QLatin1Char('"') : QStringLiteral("null");
    };
    // The last three values go in with one arg() call, so a % sequence inside a subject or student
    // is not taken for a placeholder. QString::number keeps six significant digits: 85.1234567
    // shows as 85.1235, so two unequal scores can print alike.
    return QStringLiteral("{%1, %2, %3, %4}")
        .arg(row.id)
        .arg(shown(row.subject), shown(row.student),
             row.score ? QString::number(*row.score) : QStringLiteral("null"));
}

QString describe(const std::vector<ScoreRow>& rows)
{
    QStringList parts;
    for (const ScoreRow& row : rows)
        parts.append(describe(row));
    return parts.join(QStringLiteral(", "));
}

} // namespace testsupport
