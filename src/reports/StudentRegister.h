#pragma once

// The students and classes as the reports need them: each student's 学号, name and class, the
// students of a class in 学号 order, and which student a score row belongs to.
//
// A score row names its student by 学号 where it has one, else by name only. A name that two
// students share, with no 学号 beside it, belongs to neither: it is reported apart and never
// guessed. So is a 学号 that two students share.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace store {
class Recordset;
}

namespace reports {

struct SchoolClass {
    QString id; // tblClass's id as text, as a student's ClassID names it
    QString name;
};

struct Student {
    int row = 0; // the student's visible row in tblStudent
    QString number;
    QString name;
    QString classId;
};

// 学号 order: numbers of digits only by their value (shorter first once leading zeros are
// dropped), before any other text, which goes in plain text order; empty last.
bool studentNumberLess(const QString& a, const QString& b);

class StudentRegister {
public:
    // Reads 学号, 名字 and ClassID of every visible student and id and 班级名称 of every class
    // (StoreError(UnknownColumn) when a table lacks one). Texts are taken without surrounding
    // spaces, as the program's look-ups compare them.
    StudentRegister(const store::Recordset& students, const store::Recordset& classes);

    const std::vector<SchoolClass>& classes() const { return m_classes; }
    // The class's name; empty for an id no class has.
    QString className(const QString& classId) const { return m_classNames.value(classId); }
    bool hasClass(const QString& classId) const { return m_classNames.contains(classId); }
    // The ids of the classes of that name (after trimming), in file order.
    QStringList classIdsNamed(const QString& name) const;

    const std::vector<Student>& students() const { return m_students; }
    // Indexes into students(): those of the class, or everyone without a class given, in 学号
    // order (equal ones in file order).
    std::vector<int> inNumberOrder(const std::optional<QString>& classId) const;

    enum class Match {
        Found,        // *student is set
        Shared,       // the name (or the 学号) is more than one student's
        Unregistered, // no student has it
    };
    // The student a score row with this 学号 (possibly empty) and this name belongs to.
    Match match(const QString& number, const QString& name, int* student) const;

private:
    std::vector<SchoolClass> m_classes;
    QHash<QString, QString> m_classNames;
    std::vector<Student> m_students;
    QHash<QString, QList<int>> m_byNumber;
    QHash<QString, QList<int>> m_byName;
};

// The subject names of tblSubject in file order, each once, empty names left out. Compared
// as they stand, as the score query compares its chosen subject.
QStringList subjectNames(const store::Recordset& subjects);

// One row of tblExam as the reports read it.
struct ScoreEntry {
    QString subject;
    QString student;
    QString number; // 学号; empty in a row without one or a table without the column
    std::optional<double> score;
};
std::vector<ScoreEntry> readScoreEntries(const store::Recordset& scores);

// The trimmed text of a field, as the reports compare and print it.
QString trimmedText(const store::Recordset& rows, int row, int column);
// A field as a page shows it: as the grid and the dump write it, but a date at midnight as
// its date alone (a birth date is stored with a time of 00:00:00).
QString printedValue(const store::Recordset& rows, int row, int column);

} // namespace reports
