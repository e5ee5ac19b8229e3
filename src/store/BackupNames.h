#pragma once

// The names of backup files, and the order of the versions they hold.
//
// A backup is "<table>-<number>-<yyyyMMdd>T<HHmmss><+hhmm|-hhmm>.xml", for example
// "tblClass-000042-20260614T173005+0800.xml": the 42nd version of tblClass that a save
// replaced, saved at 17:30:05 on 14 June 2026 local time, eight hours ahead of UTC. The number
// counts on from the table's highest one, whatever the clock says, so it alone orders the
// versions; the time is what the file's modification time says (the clock at that save).
//
// Backups made before the numbers, "<table>-<yyyyMMdd>-<HHmmss>[-N].xml" in local time with
// "-2", "-3", ... for more versions in one second, are still read: they come after every
// numbered backup of their table, in the order of their names.

#include <ctime>
#include <string>
#include <string_view>

namespace store {

// One backup file, as its name tells it.
struct Backup {
    std::string path;     // "" when only a name was parsed
    std::string fileName; // "tblClass-000042-20260614T173005+0800.xml"
    std::string table;    // "tblClass"
    long long number = 0; // the version's place among its table's versions; 0 for an older name
    std::string stamp;    // the local time of the save, "20260614-173005"
    int sequence = 1;     // an older name's "-N" (1 without it)
    bool hasOffset = false;
    int offsetMinutes = 0; // east of UTC, when the name tells it
};

// Reads a backup's file name in either form; false for any other name (hidden files included).
bool parseBackupName(std::string_view fileName, Backup& backup);

// The name of the `number`th version of `table` (without ".xml"), saved at `savedAt`, with the
// local time and offset of that moment.
std::string backupFileName(const std::string& table, long long number, std::time_t savedAt);

// "2026-06-14 17:30:05 +0800"; without the offset for an older name.
std::string savedAtText(const Backup& backup);

// The calendar day of the save, as the name tells it, as a number of days: days apart is a
// subtraction.
long dayOfBackup(const Backup& backup);
long dayOfLocalTime(std::time_t time);

// By table name, then the newest version first: numbered backups by number, then the older
// names by their time and "-N".
bool newerFirst(const Backup& a, const Backup& b);

} // namespace store
