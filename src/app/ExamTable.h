#pragma once

// The score table as the score windows use it: its name, its columns, and opening it afresh
// with the message that names the file when it cannot be used.

#include "store/Recordset.h"

#include <memory>
#include <string>

namespace app {

namespace examtable {

inline const std::string Table = "tblExam";
inline const std::string Id = "id";
inline const std::string Subject = "科目";
inline const std::string Student = "学生";
inline const std::string Score = "分数";

} // namespace examtable

// tblExam read afresh, or nullptr after telling the user that the file is missing, cannot be
// read, or lacks one of the four columns.
std::unique_ptr<store::Recordset> openExamTable();

} // namespace app
