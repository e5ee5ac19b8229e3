#pragma once

// The shared table operations over Db and the table files.

#include "store/Recordset.h"
#include "store/TableBackups.h"
#include "store/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

// Replaces the table's file with every row of the recordset (pending changes written as
// pending). The write is atomic: on failure the old file stays and StoreError(WriteRefused)
// is thrown, also before anything is touched when the table's file cannot be looked at. The
// file it replaces is kept in the program folder's backup folder (TableBackups.h); a version
// that cannot be kept does not stop the save and is told in the outcome, for the window to
// pass on.
BackupOutcome SaveXml(const Recordset& recordset, const std::string& table);

// Deletes every row whose value in the column equals `value` exactly (as text, no trimming;
// a row without a value never matches), then commits all pending changes. The recordset is
// left at end. The file is not written.
void DeleteRows(Recordset& recordset, std::string_view column, std::string_view value);
// The same deletes left pending, for a save of the recordset's changes (TableChanges.h); other
// pending changes stay as they are. Returns how many rows went.
std::size_t deleteMatchingRows(Recordset& recordset, std::string_view column, std::string_view value);

// The value in `resultColumn` of the first row, in file order, whose `keyColumn` text equals
// the key's text, both with leading and trailing spaces removed (spaces only; exact, case
// sensitive). Null when no row matches, when the table has no file, or when the matching
// row's key is null. Reads the file afresh on every call.
Value GetFieldValue(const std::string& table, std::string_view resultColumn, std::string_view keyColumn,
                    std::string_view keyText);
Value GetFieldValue(const std::string& table, std::string_view resultColumn, std::string_view keyColumn,
                    const Value& key);

// The id rule: the last row's `id` (in file order) plus one, or 1 without rows. A last row
// without an id counts as 0.
std::int64_t nextId(const Recordset& recordset);

} // namespace store
