#pragma once

// The tables of the register as SQL tables: their columns are the ones the shipped table files
// declare (built into the program from data/*.xml, so a database holds what the files hold), and
// the score trail's and the subject locks' as the program makes them, each with the SQL type
// that keeps its values exactly, plus a hidden column that keeps the rows in the order they were
// added (the id rule takes the last row in that order).
//
// Values travel as PostgreSQL's text forms: sqlText() gives a value's form for a parameter,
// and the reading side turns the server's text back into the column's own kind of value.

#include "store/ColumnTable.h"
#include "store/Table.h"
#include "store/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace database {

struct TableDeclaration {
    std::string name;     // tblClass, ...
    store::Schema schema; // as the shipped file declares it
    // Made on first use beside the shipped tables (the score trail, the subject locks): a
    // program folder may well have no file of it.
    bool madeOnFirstUse = false;
};

// The shipped declarations of tblClass, tblSubject, tblStudent, tblExam and tblUser, read once
// from the copies of data/*.xml that the build put into the program.
const std::vector<TableDeclaration>& shippedTables();
// The tables a database holds: the shipped five, then tblExamHistory and tblExamLock as
// store/ScoreTables.h declares them.
const std::vector<TableDeclaration>& registerTables();
// The declaration of `table` among `tables`, or nullptr.
const TableDeclaration* findTable(const std::vector<TableDeclaration>& tables, std::string_view table);

// The hidden column that orders the rows (an identity, so later rows get larger numbers).
inline constexpr std::string_view OrderColumn = "quillon_row";

// A name quoted as an SQL identifier ("名字", with inner quotes doubled).
std::string quoted(std::string_view name);

// The SQL type that holds every value of the declared type exactly: whole numbers in the
// integer type that fits, real numbers as double precision, exact decimals as numeric, dates
// and times as timestamp, date or time (to the microsecond), texts as text.
std::string sqlType(store::ColumnType type);

// CREATE TABLE IF NOT EXISTS with the order column, and the unique index on id when the table
// has one.
std::string createStatements(const TableDeclaration& table);

// The value's text form for a parameter of the column; no value for null. Throws
// StoreError(BadValue) for a value the SQL type cannot hold exactly (a time finer than a
// microsecond, a text with a NUL character).
std::optional<std::string> sqlText(const store::Value& value, const std::string& table,
                                   const store::Column& column);

// How a read asks for the column: its whole numbers, real numbers, booleans, texts and
// timestamps come in PostgreSQL's binary form (no printing and parsing on either side), every
// other type as its text (the column cast to text), which pushSqlText reads.
bool readsBinary(store::ColumnType type);
std::string selectExpression(const store::Column& column);

// Appends a value of a column that readsBinary() in the server's binary form.
void pushSqlBinary(store::ColumnValues& values, const store::Column& column, std::string_view bytes,
                   const std::string& table);

// Appends the server's text form of a value (as SELECT gives it for the column's SQL type) to
// the column, as the column's own kind of value. Throws StoreError(BadValue) when it is none.
void pushSqlText(store::ColumnValues& values, const store::Column& column, std::string_view text,
                 const std::string& table);

} // namespace database
