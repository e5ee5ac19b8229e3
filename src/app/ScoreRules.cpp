/*
 * Answers whether a student already has a score in a subject, either by scanning a recordset's
 * visible rows or through a hash index built once over a table's rows. Both follow one rule: a row
 * with a stored number is compared by that number alone, a row without one by the name. The index
 * keeps row positions and does not look at the table again, so rows appended later have to be
 * passed to add(). The two withStudentNumberColumn functions supply the number column that this
 * rule uses where a table lacks it; the recordset form delegates to the table form.
 */
#include "app/ScoreRules.h"

#include "store/FieldText.h"

#include <algorithm>
#include <utility>

namespace app {

namespace examtable = store::examtable;

namespace {

// Exact, case-sensitive and untrimmed; a field without a value never equals any text.
bool holdsText(const store::Column& column, const store::Value& value, std::string_view text)
{
    if (value.isNull())
        return false;
    if (value.kind() == store::Value::Kind::Text)
        return value.asText() == text;
    return store::fieldText(column, value) == text;
}

// Has to give the same text that holdsText compares, or the index and the row scan would disagree.
// Callers pass over null values first, since a null matches nobody.
std::string keyText(const store::Column& column, const store::Value& value)
{
    return value.kind() == store::Value::Kind::Text ? value.asText() : store::fieldText(column, value);
}

// The key is the subject, the separator 0x1f, the kind and the owner, so subject "A" with number
// "12" gives "A", 0x1f, "#12". The kind keeps a student named "12" apart from the number "12".
std::string ownerKey(std::string_view subject, char kind, std::string_view who)
{
    std::string key;
    key.reserve(subject.size() + who.size() + 2);
    key.append(subject).push_back('\x1f');
    key.push_back(kind);
    key.append(who);
    return key;
}

store::Column studentNumberColumn()
{
    store::Column column;
    column.name = examtable::StudentNumber;
    column.xmlName = examtable::StudentNumber;
    column.type = store::ColumnType::Text;
    // As data/tblExam.xml has it (the width of tblStudent's 学号); the writer gives it the
    // name, number and flags that every column of the shipped tables has.
    column.datatypeAttributes = {
        {"dt:type", "string"}, {"dt:maxLength", "20"}, {"rs:precision", "0"}, {"rs:maybenull", "false"}};
    return column;
}

} // namespace

QString alreadyRecordedMessage()
{
    return QStringLiteral("已经录入过成绩了,您可以直接修改他的成绩!");
}

QString scoreLockedMessage()
{
    return QStringLiteral("该科目成绩已锁定,如需修改请联系超级管理员。");
}

bool hasScoreRow(const store::Recordset& scores, std::string_view name, std::string_view number,
                 std::string_view subject, int rows)
{
    const int studentColumn = scores.fieldIndex(examtable::Student);
    const int subjectColumn = scores.fieldIndex(examtable::Subject);
    // A result of -1 is a normal case here: in a table without the number column each row is
    // matched by name.
    const int numberColumn = scores.schema().indexOf(examtable::StudentNumber);
    // A negative count means all visible rows, and a larger one is cut to what exists: 10 asked of
    // 7 gives 7.
    const int looked = rows < 0 ? scores.recordCount() : std::min(rows, scores.recordCount());
    for (int row = 0; row < looked; ++row) {
        if (!holdsText(scores.column(subjectColumn), scores.valueAt(row, subjectColumn), subject))
            continue;
        const bool numbered =
            numberColumn >= 0 &&
            !store::fieldText(scores.column(numberColumn), scores.valueAt(row, numberColumn)).empty();
        // A numbered row stored as 1001 does not match a query for 1002 even when the names are
        // equal.
        if (numbered ? holdsText(scores.column(numberColumn), scores.valueAt(row, numberColumn), number)
                     : holdsText(scores.column(studentColumn), scores.valueAt(row, studentColumn), name))
            return true;
    }
    return false;
}

ScoreRowIndex::ScoreRowIndex(const store::Table& scores)
{
    const int studentColumn = scores.schema.indexOf(examtable::Student);
    const int subjectColumn = scores.schema.indexOf(examtable::Subject);
    const int numberColumn = scores.schema.indexOf(examtable::StudentNumber);
    // Without a student or subject column the index stays empty, and find() then returns -1 until
    // rows are added.
    if (studentColumn < 0 || subjectColumn < 0)
        return;
    const store::Column& subjects = scores.schema.columns[std::size_t(subjectColumn)];
    for (std::size_t row = 0; row < scores.rows.size(); ++row) {
        const std::vector<store::Value>& values = scores.rows[row].values;
        const store::Value& subject = values[std::size_t(subjectColumn)];
        if (subject.isNull())
            continue;
        const std::string subjectText = keyText(subjects, subject);
        std::string number;
        if (numberColumn >= 0)
            number = store::fieldText(scores.schema.columns[std::size_t(numberColumn)],
                                      values[std::size_t(numberColumn)]);
        if (!number.empty()) {
            // emplace leaves an existing key alone, so of several rows with one owner the lowest
            // position is kept.
            m_rows.emplace(ownerKey(subjectText, '#', number), int(row));
        } else if (const store::Value& name = values[std::size_t(studentColumn)]; !name.isNull()) {
            m_rows.emplace(
                ownerKey(subjectText, '@', keyText(scores.schema.columns[std::size_t(studentColumn)], name)),
                int(row));
        }
    }
}

int ScoreRowIndex::find(std::string_view name, std::string_view number, std::string_view subject) const
{
    // Both keys are tried because an older row may hold just the name. With the number at row 9
    // and an unnumbered row of that name at row 4, the result is 4.
    int first = -1;
    if (!number.empty()) {
        if (const auto found = m_rows.find(ownerKey(subject, '#', number)); found != m_rows.end())
            first = found->second;
    }
    if (const auto found = m_rows.find(ownerKey(subject, '@', name)); found != m_rows.end())
        first = first < 0 ? found->second : std::min(first, found->second);
    return first;
}

// Files the row under one key, by the same choice as the constructor. An owner already indexed
// keeps its earlier row.
void ScoreRowIndex::add(std::string_view name, std::string_view number, std::string_view subject, int row)
{
    if (!number.empty())
        m_rows.emplace(ownerKey(subject, '#', number), row);
    else
        m_rows.emplace(ownerKey(subject, '@', name), row);
}

store::Table withStudentNumberColumn(store::Table table)
{
    if (table.schema.indexOf(examtable::StudentNumber) >= 0)
        return table;
    // Appending at the end leaves the positions of the existing columns valid.
    table.schema.columns.push_back(studentNumberColumn());
    for (store::Row& row : table.rows) {
        // Values, pending originals, assigned flags and deleted rows are parallel to the columns,
        // so each has to grow by one with the schema.
        row.values.emplace_back();
        if (!row.change)
            continue;
        // A new row read from the file may carry no original values; it stays without.
        if (!row.change->original.empty())
            row.change->original.emplace_back();
        // The flag is false because the added column carries no pending edit.
        if (!row.change->assigned.empty())
            row.change->assigned.push_back(false);
    }
    for (std::vector<store::Value>& deleted : table.deletedRows)
        deleted.emplace_back();
    return table;
}

std::unique_ptr<store::Recordset> withStudentNumberColumn(std::unique_ptr<store::Recordset> scores)
{
    if (!scores || scores->schema().indexOf(examtable::StudentNumber) >= 0)
        return scores;
    store::Table table = scores->table();
    // The table is held as a value of its own by now, so the old recordset can go before the new
    // one is built.
    scores.reset();
    return std::make_unique<store::Recordset>(withStudentNumberColumn(std::move(table)));
}

} // namespace app
