#pragma once

// The list fillers: each fills one drop-down or list box with one column of one table, in
// file order, duplicates included, and leaves no item selected and the text empty. A row
// without a value in the column adds an empty item.
//
// A table that is missing or cannot be read leaves the control empty; the filler then
// returns false and, when asked, the message that names the file and the reason. The caller
// decides whether to show it (a window filling on every activation must not show a box on
// every activation).
//
// FillStudentCombo lists a name that several students share as "张伟 (2026001)", with the
// student's 学号, so that the entries can be told apart; a name that no one else has, or a
// student without a 学号, is listed as the name alone. Each of its items carries the name and
// the 学号 (none for a student without one) as item data.

#include <QString>
#include <QtCore/qnamespace.h>

class QComboBox;
class QListWidget;

namespace app {

inline constexpr int StudentNameRole = Qt::UserRole;       // 名字, as the student table holds it
inline constexpr int StudentNumberRole = Qt::UserRole + 1; // 学号; no data when the row has none

bool FillClassCombo(QComboBox* comboBox, QString* problem = nullptr);   // tblClass, 班级名称
bool FillSubjectCombo(QComboBox* comboBox, QString* problem = nullptr); // tblSubject, 科目
bool FillStudentCombo(QComboBox* comboBox, QString* problem = nullptr); // tblStudent, 名字
bool FillSubjectList(QListWidget* listBox, QString* problem = nullptr); // tblSubject, 科目

} // namespace app
