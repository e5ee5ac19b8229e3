#pragma once

// The tables as the table files of the program folder (AppPath() + table + ".xml"): a read is
// the file read whole; a save takes the table's lock (TableLock.h), reads the file afresh,
// applies the changes onto it (ApplyChanges.h), asks the whole-table check, and writes the
// merged table atomically, keeping the version it replaces (TableBackups.h), before the lock
// goes. What a file holds as pending changes (a grid's write-back) is read as plain rows, so
// that a recordset's pending changes are always its caller's own.

#include "store/TableChanges.h"

#include <memory>
#include <string>

namespace store {

class FileTableSource : public TableSource {
public:
    std::unique_ptr<Recordset> read(const std::string& table) override;
    // A table without a file is not made (StoreError(Unreadable), before any lock is taken),
    // unless the changes say it is made on first use. Changes that change nothing write nothing.
    SaveResult save(const std::string& table, const TableChanges& changes,
                    const WholeTableCheck& check) override;
};

} // namespace store
