#include "app/ExamTable.h"

#include "app/TableAccess.h"

#include <utility>

namespace app {

namespace {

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

std::unique_ptr<store::Recordset> openExamTable()
{
    using namespace examtable;
    return openTableOrExplain(Table, {Id, Subject, Student, Score});
}

std::unique_ptr<store::Recordset> withStudentNumberColumn(std::unique_ptr<store::Recordset> scores)
{
    if (!scores || scores->table().schema.indexOf(examtable::StudentNumber) >= 0)
        return scores;
    store::Table table = scores->table();
    scores.reset();
    table.schema.columns.push_back(studentNumberColumn());
    for (store::Row& row : table.rows) {
        row.values.emplace_back();
        if (!row.change)
            continue;
        // A new row read from the file may carry no original values; it stays without.
        if (!row.change->original.empty())
            row.change->original.emplace_back();
        if (!row.change->assigned.empty())
            row.change->assigned.push_back(false);
    }
    for (std::vector<store::Value>& deleted : table.deletedRows)
        deleted.emplace_back();
    return std::make_unique<store::Recordset>(std::move(table));
}

} // namespace app
