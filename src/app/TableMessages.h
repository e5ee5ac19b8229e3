#pragma once

// The messages that name a table file and what is wrong with it, or a value that a column
// cannot hold: shared by the windows (TableAccess.h, FieldInput.h) and the import, which
// reads the same tables and the same values from a file.

#include <QString>

#include <string>
#include <vector>

namespace store {
class StoreError;
class Value;
struct Column;
struct Schema;
} // namespace store

namespace app {

// The message for a table that cannot be used: which file, and why, in Chinese with the
// store's own detail after it.
QString tableProblemMessage(const std::string& table, const store::StoreError& error);
QString tableMissingMessage(const std::string& table);
// The message for a save's error: tableMissingMessage when the table has gone (a source tells
// that as a table it cannot read), else tableProblemMessage.
QString tableUnusableMessage(const std::string& table, const store::StoreError& error);

// The table file's path as the user should read it.
QString tableFilePath(const std::string& table);

// The message for a typed value that a column cannot hold, naming the field as the user
// knows it ("年龄 必须是整数, ...").
QString refusedValueMessage(const QString& fieldName, const QString& typed, const store::Column& column,
                            const store::StoreError& error);

// The conflict message: "该记录已被其他用户修改,请刷新后重试。", then the row as the user knows it
// (学号 and 名字, a class or subject name, a score's student and subject, a user name, else its
// id), never a password.
QString conflictMessage(const store::Schema& schema, const std::vector<store::Value>& row);

} // namespace app
