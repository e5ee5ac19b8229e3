#pragma once

// The names of the score table and of the two tables beside it: the trail of every change of
// a stored score, and the subjects whose scores may not change. Score rows name their student
// and subject by text, so the trail and the locks do too.

#include "store/Table.h"

#include <string>

namespace store {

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

namespace historytable {

inline const std::string Table = "tblExamHistory";
inline const std::string Id = "id";
inline const std::string ScoreId = "考试id"; // the changed score row's id
inline const std::string Subject = "科目";
inline const std::string Student = "学生";
inline const std::string OldScore = "旧分数"; // empty for a new score
inline const std::string NewScore = "新分数"; // empty for a deleted score
inline const std::string User = "用户";
inline const std::string Time = "时间";
inline const std::string StudentNumber = "学号"; // last: the 学号 the score row had, if any

} // namespace historytable

namespace locktable {

inline const std::string Table = "tblExamLock";
inline const std::string Subject = "科目";
inline const std::string User = "用户";
inline const std::string Time = "时间";

} // namespace locktable

// The two tables as they are made on first use, empty, declared as the shipped tables declare
// their columns: whole-number ids, texts as wide as tblExam's, the time as a date and time.
Table newHistoryTable();
Table newLockTable();

} // namespace store
