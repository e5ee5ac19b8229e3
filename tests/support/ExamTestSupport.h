#pragma once

// For the score window tests: score, student and subject tables written into a program
// folder with the shipped declarations, the score table read back as the file holds it, and
// the real main window with the two score windows.

#include "support/GuiTestSupport.h"
#include "windows/mdiFrm.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// One row of tblExam; no value where an optional is empty.
struct ScoreRow {
    std::int64_t id = 0;
    std::optional<QString> subject;
    std::optional<QString> student;
    std::optional<double> score;
    std::optional<QString> number = std::nullopt; // 学号; a file without the column reads as none

    bool operator==(const ScoreRow& other) const = default;
};

// One row of tblStudent: 名字 and 学号.
struct StudentRow {
    QString name;
    std::optional<QString> number;
};

// tblExam.xml with these rows.
void writeScoreTable(const ProgramFolder& folder, const std::vector<ScoreRow>& rows);
// tblExam.xml as a file written before the 学号 column: id, 科目, 学生, 分数 (no row may
// carry a 学号).
void writeScoreTableWithoutNumbers(const ProgramFolder& folder, const std::vector<ScoreRow>& rows);
// tblExam.xml as it is on disk now (pending changes read as the rows' values).
std::vector<ScoreRow> readScoreTable(const ProgramFolder& folder);
// tblStudent.xml with one student per name (名字), ids from 1.
void writeStudentTable(const ProgramFolder& folder, const QStringList& names);
void writeStudentTable(const ProgramFolder& folder, const std::vector<StudentRow>& students);
// tblSubject.xml with one subject per name (科目), ids from 1.
void writeSubjectTable(const ProgramFolder& folder, const QStringList& subjects);

// The real main window with frmExam and frmViewExam registered, shown and active.
std::unique_ptr<app::mdiFrm> openScoreMainWindow();
// Runs a menu command of the main window and returns the child window it opened.
QWidget* runWindowCommand(app::mdiFrm& main, const QString& command, const QString& windowName);

// A row as a test failure shows it.
QString describe(const ScoreRow& row);
QString describe(const std::vector<ScoreRow>& rows);

} // namespace testsupport
