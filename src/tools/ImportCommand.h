#pragma once

// The table tool's import of a spreadsheet into a program folder, with the rules of the
// program's 数据导入 window (app/ImportPlan.h):
//   import DIR KIND FILE [--sheet N] [--dry-run] [--update] [--create-missing] [--skip-errors]
// KIND is students, classes, subjects or scores; FILE an .xlsx, .xls, .csv or .txt; N the
// sheet's place in the workbook (1 for the first) or its name. It prints the preview as lines
// (the row, its status, the reason) and the counts, then writes, unless --dry-run. With rows
// in error and without --skip-errors it writes nothing and ends with 1.

#include <string_view>

namespace tools {

bool isImportCommand(std::string_view command);

// Runs import (argv[1]). Returns 0 when imported (or, with --dry-run, when it could be), 1
// when the file, a table or a row refuses it (said on standard error, nothing written), or
// what usageError returns for a wrong command line.
int runImportCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

} // namespace tools
