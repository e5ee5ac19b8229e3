#pragma once

// A program folder's tables copied into a database, and a database's tables written back as
// table files (a backup a school can keep, or open without the server). The five shipped tables
// are always copied; the score trail and the subject locks when the folder has them (migrate)
// or when they hold rows (unload), as the program makes them on first use.
//
// migrate copies into an empty database only: when any of the tables already holds rows nothing
// is written. Columns go by name into the shipped declarations (a file from before a column was
// added gives nulls there; a column the database has no place for is refused, so nothing is
// lost). Everything goes in one transaction, and each table's rows are counted before it commits.
// unload never replaces a file: when any of the tables it would write is already in the folder
// nothing is written. The tables are read in one snapshot, each file is written atomically
// (tblUser for its owner alone), and each is read back and its rows counted; a failure removes
// the files this run wrote.
//
// Both return what they did, a line a table; both throw StoreError, which names the table or
// file and says what was wrong.

#include <string>

namespace database {

std::string migrateFolder(const std::string& folder, const std::string& url);
std::string unloadDatabase(const std::string& url, const std::string& folder);

} // namespace database
