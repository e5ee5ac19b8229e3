#pragma once

// What a record window does with what the user typed before it touches its recordset: turns
// a typed value into the value a column can hold, and looks a key up in another table. Each
// tells the user in one message when it cannot (the field named as the user reads it, or the
// table file and the reason), so that the window only has to stop.

#include "store/Recordset.h"
#include "store/Value.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The value converted for the recordset's column as an assignment would store it, or no
// value after telling the user that the field cannot hold what was typed.
std::optional<store::Value> convertTypedOrExplain(const store::Recordset& recordset, std::string_view column,
                                                  const store::Value& typed, const QString& fieldName);

// GetFieldValue with the message: the value found (null when no row has the key), or no
// value after telling the user that the table file is missing or cannot be read.
std::optional<store::Value> lookUpOrExplain(const std::string& table, std::string_view resultColumn,
                                            std::string_view keyColumn, std::string_view keyText);

// GetFieldValue without a message: a missing or unreadable table finds nothing.
store::Value lookUpQuietly(const std::string& table, std::string_view resultColumn,
                           std::string_view keyColumn, std::string_view keyText);

} // namespace app
