#pragma once

// The messages that name a table file and what is wrong with it, or a value that a column
// cannot hold: shared by the windows (TableAccess.h, FieldInput.h) and the import, which
// reads the same tables and the same values from a file.

#include <QString>

#include <string>

namespace store {
class StoreError;
struct Column;
} // namespace store

namespace app {

// The message for a table that cannot be used: which file, and why, in Chinese with the
// store's own detail after it.
QString tableProblemMessage(const std::string& table, const store::StoreError& error);
QString tableMissingMessage(const std::string& table);

// The table file's path as the user should read it.
QString tableFilePath(const std::string& table);

// The message for a typed value that a column cannot hold, naming the field as the user
// knows it ("年龄 必须是整数, ...").
QString refusedValueMessage(const QString& fieldName, const QString& typed, const store::Column& column,
                            const store::StoreError& error);

} // namespace app
