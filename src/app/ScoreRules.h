#pragma once

// The checks of a score as the score entry makes them on 成绩录入, for the window and for the
// import: one score per student and subject, a student told apart from another of the same
// name by the 学号 stored beside the name, and a locked subject that takes no change.

#include "store/Recordset.h"
#include "store/ScoreTables.h"
#include "store/Table.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace app {

QString alreadyRecordedMessage(); // "已经录入过成绩了,您可以直接修改他的成绩!"
QString scoreLockedMessage();     // "该科目成绩已锁定,如需修改请联系超级管理员。"

// Whether some visible row already scores this student in this subject. A row with a 学号 is
// the student of that 学号, whatever the name; a row without one (written before the column,
// or for a person who is no listed student) is matched by the name. Exact, case-sensitive and
// untrimmed; a field without a value never matches. `number` is "" for a student without one.
// With `rows`, only the first that many visible rows are looked at.
bool hasScoreRow(const store::Recordset& scores, std::string_view name, std::string_view number,
                 std::string_view subject, int rows = -1);

// The same question for many scores at once: the rows of a score table by whose score they are.
class ScoreRowIndex {
public:
    explicit ScoreRowIndex(const store::Table& scores);

    // The first row (in file order) that scores this student in this subject, or -1.
    int find(std::string_view name, std::string_view number, std::string_view subject) const;
    // A row added since, as `row`.
    void add(std::string_view name, std::string_view number, std::string_view subject, int row);

private:
    std::unordered_map<std::string, int> m_rows; // subject, then "#" + 学号 or "@" + name
};

// The rows of a score table with the 学号 column declared as the shipped table declares it,
// after the columns the file has: unchanged when the column is there already, otherwise empty
// in every row (pending changes and deletes included). A recordset's filter and sort are not
// carried over.
store::Table withStudentNumberColumn(store::Table scores);
std::unique_ptr<store::Recordset> withStudentNumberColumn(std::unique_ptr<store::Recordset> scores);

} // namespace app
