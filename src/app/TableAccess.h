#pragma once

// How a window opens and saves the tables it needs and tells the user when it cannot. Every
// window goes through these, so that a missing or unreadable table file, a column the window
// needs that the file does not declare, or a refused write gets one clear message naming the
// file and the reason, and nothing is written over the file.

#include "app/TableMessages.h"
#include "store/Recordset.h"
#include "store/TableChanges.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace store {
class StoreError;
struct BackupOutcome;
struct Column;
} // namespace store

namespace app {

// Opens the table afresh through Db. Returns nullptr after telling the user when the file is
// missing, cannot be read as a table, or lacks one of the columns named.
std::unique_ptr<store::Recordset>
openTableOrExplain(const std::string& table, std::initializer_list<std::string_view> requiredColumns = {});

// The same without a message, for a window that has told the user already why the table
// cannot be used: nullptr then.
std::unique_ptr<store::Recordset>
openTableQuietly(const std::string& table, std::initializer_list<std::string_view> requiredColumns = {});

// SaveXml with the message: true when the table file now holds the recordset; false after
// telling the user why not (the old file is then unchanged). A save that could not keep the
// version it replaced says so, once per run and table.
bool saveTableOrExplain(const store::Recordset& recordset, const std::string& table);

// What a save of a window's changes left for the window to show.
struct SavedChanges {
    enum class Outcome {
        Saved,    // the table now holds the changes
        Conflict, // another run changed a row this run changed or deleted: nothing written
        Refused,  // the check refused the merged table: nothing written
        Failed,   // the table is missing or could not be read or written: nothing written
    };
    Outcome outcome = Outcome::Failed;
    bool saved() const { return outcome == Outcome::Saved; }
    // The table as it stands after the save (with the changes when saved, without them after a
    // conflict or a refusal), on its first row; nullptr when the save failed.
    std::unique_ptr<store::Recordset> fresh;
};

// Saves the recordset's pending changes onto the table as it stands now (Db's source: the
// file under its lock, read afresh), with `check` made again on the merged table, so that no
// other run's rows are lost. A conflict (a row this run changed or deleted that another run
// changed since) gets conflictMessage and writes nothing of the changes; a refusal of the check
// gets the check's message. That read is the only one: a table that went away, cannot be read
// or no longer declares one of `requiredColumns` gets the message openTableOrExplain gives, so
// that no window needs to read the table beforehand to find out. Keeps the window's pending
// changes in `recordset` (a const copy).
SavedChanges saveChangesOrExplain(const store::Recordset& recordset, const std::string& table,
                                  const store::WholeTableCheck& check = {},
                                  std::initializer_list<std::string_view> requiredColumns = {});
// The same for changes taken from the recordset already (for a save that writes them as
// pending changes of the file); the columns needed are the changes' own requiredColumns.
SavedChanges saveChangesOrExplain(const store::TableChanges& changes, const std::string& table,
                                  const store::WholeTableCheck& check = {});

// The message of a save that could not keep the version it replaced, once per run and table;
// nothing when the version was kept. For saves made by other means than saveTableOrExplain.
void tellBackupNotKept(const std::string& table, const store::BackupOutcome& outcome);

} // namespace app
