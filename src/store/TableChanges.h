#pragma once

// What a window changed in its copy of a table since it read it, and how a save applies that
// onto the table as it stands now, so that rows another run saved in between are kept.
//
// A row is known by its `id` where the table declares one: the fresh row with the same id is
// the same row. In a table without `id` it is the first fresh row equal in every column to the
// row as it was read. A change or delete of a row whose fresh form differs from the form this
// run read is a conflict (another run changed it); a change of a row that is gone is a conflict
// too; a delete of a row that is gone is not (it is gone, as the user wanted). Added rows take
// their ids by the id rule (the last id plus one) on the fresh table, in the order they were
// added.

#include "store/Recordset.h"
#include "store/Table.h"
#include "store/TableBackups.h"
#include "store/Value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace store {

struct ChangedRow {
    std::vector<Value> original; // as this run read it
    std::vector<Value> current;
};

struct TableChanges {
    Schema schema;
    std::vector<std::vector<Value>> added; // in the order added
    std::vector<ChangedRow> changed;
    std::vector<std::vector<Value>> deleted; // as this run read them
    // On the files: the changes are written as pending changes of the file (the form a grid's
    // write-back has always saved), not as plain rows. A database has no such form.
    bool keepPending = false;
    // The columns the caller works with: a table that no longer declares one is refused with
    // StoreError(UnknownColumn) before anything is applied (not given the column from `schema`).
    std::vector<std::string> requiredColumns;
    // On the files: a table made on first use (the subject locks) that has no file yet is taken
    // as empty, declared as `schema`; any other table without a file is refused.
    bool madeOnFirstUse = false;
    bool empty() const { return added.empty() && changed.empty() && deleted.empty(); }
};

// The recordset's pending changes: its new rows, its modified rows with their values as read,
// its pending deletes. The recordset itself is not changed.
TableChanges pendingChanges(const Recordset& recordset);

// A check of the whole table that must hold after the changes (a 学号 or a class name used
// twice): it sees the fresh table with the changes applied, before anything is written, and
// returns the message that refuses the save, or an empty string.
using WholeTableCheck = std::function<std::string(const Recordset& merged)>;

struct SaveResult {
    enum class Kind { Saved, Conflict, Refused };
    Kind kind = Kind::Saved;
    std::vector<Value> conflictRow; // Conflict: the row as this run read it
    std::string refusal;            // Refused: the check's message
    BackupOutcome backup;           // Saved on the files: whether the replaced version was kept
    // The table as it stands after the call (with the changes when saved, without them
    // otherwise), as a new recordset on its first row, for the window to show.
    std::unique_ptr<Recordset> fresh;
};

// Where the tables live: the table files of the program folder by default, or a database.
// Errors that are no conflict (a file or server that cannot be read or written) are thrown as
// StoreError, and nothing is written then.
class TableSource {
public:
    virtual ~TableSource() = default;
    // A fresh copy of the table, on its first row; nullptr when the table does not exist.
    virtual std::unique_ptr<Recordset> read(const std::string& table) = 0;
    // Applies the changes onto the table as it stands now, all or nothing, with no other run's
    // save in between (a lock of the table, or one transaction).
    virtual SaveResult save(const std::string& table, const TableChanges& changes,
                            const WholeTableCheck& check) = 0;
};

} // namespace store
