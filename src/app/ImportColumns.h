#pragma once

// Which column of an imported sheet holds what: the header row's names, in any order, are the
// table's own column names or the captions of the entry windows (学号, 姓名 or 名字, 班级 or
// 所在班级, ...). Spaces and full-width spaces in a header do not count. A header that names
// nothing the import reads is listed and ignored; a column that the import needs and the
// header row lacks refuses the whole file before any row is read, naming the column.
//
// The header row is the first row, or, where a sheet opens with a title above its headers
// (a merged "高一(3)班名单"), the first of its first ten rows that names a column of the kind.

#include "app/ImportKind.h"
#include "import/Cell.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace app {

// What an import reads from a column.
enum class ImportField {
    Number,    // 学号
    Name,      // 名字 (students), 学生 (scores)
    Sex,       // 性别
    Age,       // 年龄
    Phone,     // 联系电话
    Address,   // 家庭地址
    Nation,    // 民族
    Native,    // 籍贯
    Birth,     // 出生年月日
    ClassName, // the class by its name
    ClassId,   // the class by its id (ClassID, as the program's own export writes it)
    ListName,  // the name of a class or a subject (class list, subject list)
    Subject,   // 科目 of a score row (long score sheets)
    Score,     // 分数
    Count
};

struct SheetColumn {
    int column;     // 0 for column A
    QString header; // as the header row has it, without the spaces around it
};

struct ColumnMap {
    std::array<int, std::size_t(ImportField::Count)> columns;
    // Headers that name nothing the kind reads, in column order: for a wide score sheet the
    // subjects are among them. Empty headers are not listed.
    std::vector<SheetColumn> others;
    // Headers that the kind knows but does not read (id, 总分, ...) and second columns for a
    // field already found: listed and ignored.
    QStringList ignored;
    // Not empty: why the file is refused before any row is read.
    QString refusal;

    ColumnMap() { columns.fill(-1); }
    int column(ImportField field) const { return columns[std::size_t(field)]; }
    bool has(ImportField field) const { return column(field) >= 0; }
};

// Whether some cell of the row names a column that the kind reads: the header row is the
// first of the sheet's first rows that does.
bool namesAField(ImportKind kind, const std::vector<spreadsheet::Cell>& row);

// Maps the header row for the kind and checks that the columns it needs are there. A score
// sheet is long (科目 and 分数 columns) when it has a 科目 column, else wide (a column per
// subject): the subjects are then for the score import to pick from `others`.
ColumnMap mapColumns(ImportKind kind, const std::vector<spreadsheet::Cell>& headerRow);

// A header as compared: normalised, and without the spaces inside it ("姓  名" is 姓名).
QString comparableHeader(const QString& header);

// The header row a template of the kind has: the captions the entry windows use.
QStringList templateHeaders(ImportKind kind);

} // namespace app
