#pragma once

// The tables the reports read and the columns they need of each. The score table's names are
// those of app/ExamTable.h.

#include <string>
#include <vector>

namespace reports::tables {

inline const std::string Students = "tblStudent";
inline const std::string Classes = "tblClass";
inline const std::string Subjects = "tblSubject";

inline const std::string Id = "id";
inline const std::string StudentNumber = "学号";
inline const std::string StudentName = "名字";
inline const std::string ClassId = "ClassID";
inline const std::string ClassName = "班级名称";
inline const std::string SubjectName = "科目";

// The columns of tblStudent that the roster prints, in the table's order (id aside); ClassID
// is printed as its class's name.
inline const std::vector<std::string> RosterColumns = {"学号",     "名字", "性别", "年龄",       "联系电话",
                                                       "家庭地址", "民族", "籍贯", "出生年月日", "ClassID"};

} // namespace reports::tables
