/*
 * Loads students and classes into memory with look-ups by number and by name, and reads subjects
 * and score rows in the form the reports compare. The register's constructor fills the look-ups
 * with positions in m_students; inNumberOrder() and match() hand out those same positions, and
 * callers resolve them through students(). The list does not change after construction, so the
 * positions stay valid as long as the register lives. Numbers, names and class ids are trimmed on
 * reading, while subjects keep their spaces on both sides of the comparison.
 */
#include "reports/StudentRegister.h"

#include "app/ExamTable.h"
#include "app/ScoreStatistics.h"
#include "reports/SchoolTables.h"
#include "store/FieldText.h"
#include "store/Recordset.h"

#include <algorithm>

namespace reports {

namespace {

// Only ASCII digits count; a sign, an inner space or a full-width digit makes the whole number
// text for sorting.
bool allDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

// Stops before the last digit, so "007" gives "7" and "000" gives "0", not an empty view. The view
// points into the argument, which must outlive it.
QStringView withoutLeadingZeros(const QString& digits)
{
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == QLatin1Char('0'))
        ++first;
    return QStringView(digits).mid(first);
}

} // namespace

QString trimmedText(const store::Recordset& rows, int row, int column)
{
    return QString::fromStdString(rows.valueAt(row, column).toText()).trimmed();
}

QStringList subjectNames(const store::Recordset& subjects)
{
    const int column = subjects.fieldIndex(tables::SubjectName);
    QStringList names;
    for (int row = 0; row < subjects.recordCount(); ++row) {
        const QString name = QString::fromStdString(subjects.valueAt(row, column).toText());
        // Trimming only decides whether the name is empty; it is stored untrimmed, so two names
        // that differ by a trailing space are two subjects.
        if (!name.trimmed().isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

std::vector<ScoreEntry> readScoreEntries(const store::Recordset& scores)
{
    namespace exam = app::examtable;
    const int subject = scores.fieldIndex(exam::Subject);
    const int student = scores.fieldIndex(exam::Student);
    const int score = scores.fieldIndex(exam::Score);
    // Looked up through the schema because this column may be absent: a negative index leaves the
    // numbers empty, and match() then goes by name.
    const int number = scores.schema().indexOf(exam::StudentNumber);
    std::vector<ScoreEntry> entries;
    entries.reserve(std::size_t(scores.recordCount()));
    for (int row = 0; row < scores.recordCount(); ++row) {
        ScoreEntry entry{QString::fromStdString(scores.valueAt(row, subject).toText()),
                         trimmedText(scores, row, student),
                         number >= 0 ? trimmedText(scores, row, number) : QString(), std::nullopt};
        double value = 0;
        // A value that is not accepted as a score leaves the field unset, which the statistics
        // count as missing.
        if (app::scoreOfValue(scores.valueAt(row, score), &value))
            entry.score = value;
        entries.push_back(std::move(entry));
    }
    return entries;
}

QString printedValue(const store::Recordset& rows, int row, int column)
{
    const store::Value& value = rows.valueAt(row, column);
    if (value.kind() == store::Value::Kind::DateTime) {
        const store::DateTime& date = value.asDateTime();
        // 2008-09-01 00:00:00 prints as 2008-09-01; with any time part other than zero the value
        // goes through fieldText() below.
        if (date.hour == 0 && date.minute == 0 && date.second == 0 && date.nanosecond == 0)
            return QString::asprintf("%04d-%02d-%02d", date.year, date.month, date.day);
    }
    return QString::fromStdString(store::fieldText(rows.column(column), value)).trimmed();
}

bool studentNumberLess(const QString& a, const QString& b)
{
    // Two empty numbers must compare false both ways, since the sort requires a strict ordering.
    if (a.isEmpty() || b.isEmpty())
        return !a.isEmpty() && b.isEmpty();
    const bool aNumber = allDigits(a);
    const bool bNumber = allDigits(b);
    if (aNumber != bNumber)
        return aNumber;
    if (!aNumber)
        return a < b;
    // Comparing length first and then digits gives numeric order without a conversion that long
    // numbers could overflow. "9" precedes "010", as one digit against two, while "7" and "007"
    // count as equal.
    const QStringView aValue = withoutLeadingZeros(a);
    const QStringView bValue = withoutLeadingZeros(b);
    if (aValue.size() != bValue.size())
        return aValue.size() < bValue.size();
    return aValue < bValue;
}

StudentRegister::StudentRegister(const store::Recordset& students, const store::Recordset& classes)
{
    const int classId = classes.fieldIndex(tables::Id);
    const int className = classes.fieldIndex(tables::ClassName);
    for (int row = 0; row < classes.recordCount(); ++row) {
        SchoolClass schoolClass{trimmedText(classes, row, classId), trimmedText(classes, row, className)};
        // The first class of an id names it, as the student entry window's look-up finds it.
        if (!m_classNames.contains(schoolClass.id))
            m_classNames.insert(schoolClass.id, schoolClass.name);
        m_classes.push_back(std::move(schoolClass));
    }

    const int number = students.fieldIndex(tables::StudentNumber);
    const int name = students.fieldIndex(tables::StudentName);
    const int studentClass = students.fieldIndex(tables::ClassId);
    m_students.reserve(std::size_t(students.recordCount()));
    for (int row = 0; row < students.recordCount(); ++row) {
        Student student{row, trimmedText(students, row, number), trimmedText(students, row, name),
                        trimmedText(students, row, studentClass)};
        const int index = int(m_students.size());
        // Students without a number stay out of this look-up. An empty name may enter the next
        // one, but match() returns before it would look one up.
        if (!student.number.isEmpty())
            m_byNumber[student.number].append(index);
        m_byName[student.name].append(index);
        m_students.push_back(std::move(student));
    }
}

QStringList StudentRegister::classIdsNamed(const QString& name) const
{
    QStringList ids;
    for (const SchoolClass& schoolClass : m_classes) {
        if (schoolClass.name == name.trimmed() && !ids.contains(schoolClass.id))
            ids << schoolClass.id;
    }
    return ids;
}

// A given class id is compared exactly with the trimmed ids, so it must come without surrounding
// spaces. The stable sort keeps equal numbers in file order.
std::vector<int> StudentRegister::inNumberOrder(const std::optional<QString>& classId) const
{
    std::vector<int> chosen;
    for (int i = 0; i < int(m_students.size()); ++i) {
        if (!classId || m_students[std::size_t(i)].classId == *classId)
            chosen.push_back(i);
    }
    std::stable_sort(chosen.begin(), chosen.end(), [this](int a, int b) {
        return studentNumberLess(m_students[std::size_t(a)].number, m_students[std::size_t(b)].number);
    });
    return chosen;
}

// Writes *student only when it returns Found. If two students share a name and have the numbers 12
// and 13, a row with 13 finds the second, and a row with the name alone is Shared. Numbers match
// as text here, so "007" does not find "7" although the two sort as equal.
StudentRegister::Match StudentRegister::match(const QString& number, const QString& name, int* student) const
{
    const QString key = number.trimmed();
    if (key.isEmpty() && name.trimmed().isEmpty())
        return Match::Unregistered;
    // A row that names its student by 学号 is that student's or no one's: its name is not tried.
    const QList<int> candidates = key.isEmpty() ? m_byName.value(name.trimmed()) : m_byNumber.value(key);
    if (candidates.isEmpty())
        return Match::Unregistered;
    if (candidates.size() > 1)
        return Match::Shared;
    *student = candidates.first();
    return Match::Found;
}

} // namespace reports
