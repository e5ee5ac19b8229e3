#pragma once

// The list fillers: each fills one drop-down or list box with one column of one table, in
// file order, duplicates included, and leaves no item selected and the text empty. A row
// without a value in the column adds an empty item.
//
// A table that is missing or cannot be read leaves the control empty; the filler then
// returns false and, when asked, the message that names the file and the reason. The caller
// decides whether to show it (a window filling on every activation must not show a box on
// every activation).

#include <QString>

class QComboBox;
class QListWidget;

namespace app {

bool FillClassCombo(QComboBox* comboBox, QString* problem = nullptr);   // tblClass, 班级名称
bool FillSubjectCombo(QComboBox* comboBox, QString* problem = nullptr); // tblSubject, 科目
bool FillStudentCombo(QComboBox* comboBox, QString* problem = nullptr); // tblStudent, 名字
bool FillSubjectList(QListWidget* listBox, QString* problem = nullptr); // tblSubject, 科目

} // namespace app
