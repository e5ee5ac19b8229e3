#pragma once

// How a window opens and saves the tables it needs and tells the user when it cannot. Every
// window goes through these, so that a missing or unreadable table file, a column the window
// needs that the file does not declare, or a refused write gets one clear message naming the
// file and the reason, and nothing is written over the file.

#include "store/Recordset.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace store {
class StoreError;
struct Column;
} // namespace store

namespace app {

// Opens the table afresh through Db. Returns nullptr after telling the user when the file is
// missing, cannot be read as a table, or lacks one of the columns named.
std::unique_ptr<store::Recordset>
openTableOrExplain(const std::string& table, std::initializer_list<std::string_view> requiredColumns = {});

// SaveXml with the message: true when the table file now holds the recordset; false after
// telling the user why not (the old file is then unchanged). A save that could not keep the
// version it replaced says so, once per run and table.
bool saveTableOrExplain(const store::Recordset& recordset, const std::string& table);

// For a window about to write back its whole copy of a table: true when the file is still
// there and readable as a table with these columns; false after telling the user, so that a
// file that went away or was damaged since the window read it is neither made again nor
// written over unseen.
bool tableStillUsableOrExplain(const std::string& table,
                               std::initializer_list<std::string_view> requiredColumns = {});

// The message for a table that cannot be used: which file, and why, in Chinese with the
// store's own detail after it.
QString tableProblemMessage(const std::string& table, const store::StoreError& error);
QString tableMissingMessage(const std::string& table);

// The message for a typed value that a column cannot hold, naming the field as the user
// knows it ("年龄 必须是整数, ...").
QString refusedValueMessage(const QString& fieldName, const QString& typed, const store::Column& column,
                            const store::StoreError& error);

// The table file's path as the user should read it.
QString tableFilePath(const std::string& table);

} // namespace app
