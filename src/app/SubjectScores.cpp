#include "app/SubjectScores.h"

#include "app/ExamTable.h"
#include "store/Recordset.h"
#include "store/StoreError.h"

namespace app {

void keepSubjectHighestFirst(store::Recordset& scores, const QString& subject)
{
    // The text is compared as a value, so a quote in a subject name needs no escaping.
    try {
        scores.setFilter(examtable::Subject, store::Value::text(subject.toStdString()));
    } catch (const store::StoreError& error) {
        if (error.kind() != store::ErrorKind::BadValue)
            throw;
        // A subject column that cannot hold the text holds no row with it either.
        scores.setFilter(examtable::Subject, store::Value());
    }
    scores.sortDescending(examtable::Score);
}

} // namespace app
