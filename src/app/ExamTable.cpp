/*
 * Both ways of opening the score table ask for the same four columns and differ only in telling
 * the user.
 */
#include "app/ExamTable.h"

#include "app/TableAccess.h"

namespace app {

std::unique_ptr<store::Recordset> openExamTable()
{
    using namespace examtable;
    return openTableOrExplain(Table, {Id, Subject, Student, Score});
}

std::unique_ptr<store::Recordset> openExamTableQuietly()
{
    using namespace examtable;
    return openTableQuietly(Table, {Id, Subject, Student, Score});
}

} // namespace app
