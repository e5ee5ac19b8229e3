#pragma once

// The table tool's backups of a program folder (store/TableBackups.h):
//   backups DIR         the backups in DIR/backup: table, time saved, rows, size, file name
//   restore [--force] DIR BACKUP
//                       puts a backup back as its table, keeping the current table first; a
//                       backup whose columns are not the table's is refused unless --force
// and its rewrite onto a table of a program folder, which is a save like the program's and keeps
// a backup too.

#include "store/ColumnTable.h"
#include "store/Table.h"

#include <string>
#include <string_view>

namespace tools {

bool isBackupCommand(std::string_view command);

// Runs backups or restore (argv[1]) with the tool's arguments. Returns 0 when done, 1 when the
// folder or the backup could not be read or the table not written (said on standard error,
// nothing changed), or what usageError returns for a wrong number of arguments.
int runBackupCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

// Writes the table to `outPath` atomically. When OUT's file name is one of the five tables of a
// program folder (tblClass.xml, ...), the file it replaces is kept in OUT's folder's backup
// folder first; a version that could not be kept is said on standard error and the write goes
// on. Throws StoreError as store::writeTableFile does.
void writeTableOrProgramTable(const store::Table& table, const std::string& outPath);
// The same for a recordset's columns, with no rows made of them.
void writeTableOrProgramTable(const store::ColumnTable& table, const std::string& outPath);

} // namespace tools
