#pragma once

// The merge every save makes: a run's changes (TableChanges.h) applied onto the table as it
// stands now, by the identity and conflict rules written there. The file source makes it under
// the table's lock; a database source may make it on the rows it read in its transaction.

#include "store/Recordset.h"
#include "store/TableChanges.h"
#include "store/Value.h"

#include <optional>
#include <vector>

namespace store {

// Applies the changes onto `fresh`, a fresh read of the table with no pending changes of its
// own and neither filter nor sort, as pending changes of it (fields set, rows added at the end
// with their ids by the id rule, rows deleted), so that its pending changes are afterwards
// exactly what the save does. When the changes declare a column the table lacks (a table file
// from before the 学号 column), the table takes the changes' declarations first; a table that
// declares a column the changes lack throws StoreError(UnknownColumn). Returns the first row in
// conflict, as this run read it, and leaves `fresh` unchanged then; nothing when all is applied.
std::optional<std::vector<Value>> applyChanges(Recordset& fresh, const TableChanges& changes);

} // namespace store
