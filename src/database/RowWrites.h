#pragma once

// What a save writes to the database for a window's changes: every row in the table's column
// order and in its column's kind of value, the added rows numbered by the id rule (the last
// row's id plus one, in the order they were added) as the merge in memory (store/ApplyChanges.h)
// numbers them on the same table.

#include "store/Recordset.h"
#include "store/TableChanges.h"
#include "store/Value.h"

#include <vector>

namespace database {

struct RowWrites {
    std::vector<store::ChangedRow> updates;         // as read, and now
    std::vector<std::vector<store::Value>> deletes; // as read; the writer tells which are gone
    std::vector<std::vector<store::Value>> inserts; // with their ids
};

// `found` is the table as the save found it, or its last row alone: the id rule needs no more.
// Throws StoreError(UnknownColumn) for a column of the changes that the table does not have,
// and StoreError(BadValue) for a value its column cannot hold or a last id that is no whole
// number.
RowWrites rowWrites(const store::Recordset& found, const store::Schema& table,
                    const store::TableChanges& changes);

} // namespace database
