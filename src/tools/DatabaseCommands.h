#pragma once

// The table tool's copies between a program folder and a PostgreSQL database
// (database/TableCopy.h):
//   migrate DIR URL   the five tables of DIR into the empty database at URL
//   unload URL DIR    the database's five tables as new table files in DIR

#include <string_view>

namespace tools {

bool isDatabaseCommand(std::string_view command);

// Runs migrate or unload (argv[1]). Returns 0 when done (the row counts said on standard
// output), 1 when refused or failed (said on standard error, nothing written), or what
// usageError returns for a wrong number of arguments.
int runDatabaseCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

} // namespace tools
