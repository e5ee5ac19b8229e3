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
// The student's 学号 beside the name, so that two students of one name each get their score.
// Files written before it lack the column; the windows work with them as they are.
inline const std::string StudentNumber = "学号";

} // namespace examtable

// tblExam read afresh, or nullptr after telling the user that the file is missing, cannot be
// read, or lacks one of the four columns it has always had.
std::unique_ptr<store::Recordset> openExamTable();

// The same rows with the 学号 column declared as the shipped table declares it, after the
// columns the file has: unchanged when the column is there already, otherwise empty in every
// row (pending changes and deletes included). Filter and sort are not carried over.
std::unique_ptr<store::Recordset> withStudentNumberColumn(std::unique_ptr<store::Recordset> scores);

} // namespace app
