#pragma once

// The versions that saves of a table replace, kept in the folder "backup" beside the table.
//
// A save first makes the table file it is about to replace the next numbered backup of its table
// (BackupNames.h): the number orders the versions as they were saved, and the name also tells
// when that version was saved (the replaced file's modification time, with its offset from UTC).
// A version is kept by a hard link to the replaced file, so a save writes no more than it did
// without backups; only where the file system refuses the link is the file copied (with the
// table's owner where the saver may give it, and its permissions). A version that is already
// the newest backup (a killed save's link, or its copy) is not kept twice.
//
// The backup folder is open to its owner alone (0700), and every backup of the private table
// (tblUser, the password hashes) is readable by its owner alone, whatever the table's mode: such
// a version is copied rather than linked while the table is open to others.
//
// After every successful save the table's backups are thinned: the newest KeptNewest versions
// stay, and of the older ones the newest of each of the last KeptDays calendar days (today
// included); the rest are removed, never the version the save replaced. Files in the folder
// that are no backup's name are never touched.
//
// Only the save path of tables keeps backups (SaveXml, the table tool's writes onto a table of a
// program folder, restore); other files written atomically do not. The program reads its tables
// by plain file name in the program folder, so it never reads a backup as a table. The file
// system calls go through store/FileCalls.h.

#include "store/AtomicFile.h"
#include "store/BackupNames.h"
#include "store/ColumnTable.h"
#include "store/Table.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

constexpr int KeptNewest = 20;
constexpr int KeptDays = 30;

// Whether the file name is one of the five tables of a program folder (tblClass.xml, tblSubject.xml,
// tblStudent.xml, tblExam.xml, tblUser.xml).
bool isProgramTableName(std::string_view fileName);

// Whether the file name is that of the table of accounts and password hashes (tblUser.xml), which
// is made, and kept as backups, readable by its owner alone.
bool isPrivateTableName(std::string_view fileName);

// "<the table file's folder>/backup": for a table that is a symbolic link, the link's folder.
std::string backupFolderOf(const std::string& tablePath);

// What a save did about the version it replaced.
struct BackupOutcome {
    std::string backup;  // the path of the version kept; "" when there was none or it failed
    std::string problem; // why the version was not kept (the save went on); "" otherwise
};

// Writes `bytes` over the table file `path` as writeFileAtomically does, keeping the file it
// replaces as a backup first, then thins the table's backups. A failed write takes the new backup
// (and a backup folder it made) away again, so that the table and its backups stay as they were,
// and throws StoreError(WriteRefused); so does a table whose status cannot be read, before
// anything is touched. A backup that cannot be kept does not stop the save: the table in hand is
// the user's newest data, and refusing it would lose more than the one version. A private table
// that is new is made readable by its owner alone.
BackupOutcome writeKeepingBackup(const std::string& path, std::string_view bytes);

// The same for content that is written as it is made (writeFileAtomically's second form): what
// it throws, after the version was kept, takes the new backup away again and goes on unchanged.
BackupOutcome writeKeepingBackup(const std::string& path,
                                 const std::function<void(const ByteSink&)>& writeContent);

// The same for a table, streamed into the new file: a table that cannot be written at all is
// refused before anything is touched; a value that the format cannot hold, found on the way,
// leaves the table and its backups as they were.
BackupOutcome writeTableFileKeepingBackup(const Table& table, const std::string& path);
BackupOutcome writeTableFileKeepingBackup(const ColumnTable& table, const std::string& path);

// The backups in the backup folder `folder`, by table name, then newest first. Empty when the
// folder is missing or holds none.
std::vector<Backup> listBackups(const std::string& folder);

struct RestoreOptions {
    // Puts the backup back even when its columns are not those of the table it names.
    bool force = false;
    // Where the shipped tables are: what the columns are checked against when the table is
    // missing or cannot be read. "" for nowhere: the check is then left out.
    std::string shippedFolder;
};

// Puts the backup file back as its table in the program folder `programFolder`, atomically, after
// keeping the current table as one more backup. The file must be named as a backup and read as a
// table (StoreError of the reader otherwise, nothing changed), and declare the same columns as the
// current table, or the shipped one (StoreError(UnknownColumn), naming the columns that differ,
// unless `force`): a backup of another table under this table's name is refused. Unlike a save, a
// restore is refused (StoreError(WriteRefused)) when the current table cannot be kept: it would be
// lost for good, and the backup stays at hand for a second try. A table that is missing is made
// with the backup's permissions and, where the restorer may give it, its owner; a restore that is
// stopped part way leaves it missing, never empty or half written.
BackupOutcome restoreBackup(const std::string& programFolder, const std::string& backupPath,
                            const RestoreOptions& options = {});

// The clock that thinning counts the days back from; an empty function returns to the system
// clock. Tests set a fake one.
void setBackupClock(std::function<std::time_t()> clock);

} // namespace store
