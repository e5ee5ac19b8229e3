#pragma once

// The order in which the score query shows one subject's scores, shared with the printed
// ranked list: only the rows whose 科目 is exactly the subject, highest 分数 first, equal
// scores in file order, rows without a score last.

#include <QString>

namespace store {
class Recordset;
}

namespace app {

// Filters and sorts tblExam's recordset in place.
void keepSubjectHighestFirst(store::Recordset& scores, const QString& subject);

} // namespace app
