#include "store/TableChanges.h"

#include <algorithm>

namespace store {

TableChanges pendingChanges(const Recordset& recordset)
{
    TableChanges changes;
    changes.schema = recordset.schema();
    const ColumnTable& rows = recordset.storage();
    // The overlay holds the rows with a state, in no order: file order is the order added.
    std::vector<std::size_t> pending;
    pending.reserve(rows.pendingRows().size());
    for (const auto& [row, state] : rows.pendingRows()) {
        if (state.status != RowStatus::Unmodified)
            pending.push_back(row);
    }
    std::sort(pending.begin(), pending.end());
    for (const std::size_t row : pending) {
        if (rows.status(row) == RowStatus::New) {
            changes.added.push_back(rows.rowValues(row));
            continue;
        }
        const RowChange* change = rows.change(row);
        std::vector<Value> current = rows.rowValues(row);
        // A field set back to what it was leaves the row as read: nothing to save.
        if (change && change->original != current)
            changes.changed.push_back({change->original, std::move(current)});
    }
    changes.deleted = rows.deletedRows;
    return changes;
}

} // namespace store
