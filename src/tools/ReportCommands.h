#pragma once

// The table tool's printed reports, written as PDF files without a display, so that a clerk
// can script a whole year's lists:
//   report DIR roster [CLASS] --pdf OUT.pdf
//   report DIR scores SUBJECT --pdf OUT.pdf
//   report DIR blank CLASS SUBJECT --pdf OUT.pdf
//   report DIR cards CLASS [--per-page N] --pdf OUT.pdf
//   report DIR summary --pdf OUT.pdf
// DIR is a program folder (its tables and UserDefault.ini); CLASS is a 班级名称 and SUBJECT a
// 科目 of its lists. OUT is never written over: an existing file is refused, and a failed or
// interrupted run leaves no file.

#include <string_view>

namespace tools {

bool isReportCommand(std::string_view command);

// Runs report (argv[1]) with the tool's arguments. Returns 0 when the PDF is written, 1 when
// something was refused or could not be read or written (said on standard error, no file
// left), or what usageError returns for a wrong command line.
int runReportCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

} // namespace tools
