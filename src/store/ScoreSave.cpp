#include "store/ScoreSave.h"

#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"

#include <algorithm>

namespace store {

std::vector<std::string> subjectsOf(const std::vector<ScoreChange>& changes)
{
    std::vector<std::string> subjects;
    for (const ScoreChange& change : changes) {
        if (std::find(subjects.begin(), subjects.end(), change.owner.subject) == subjects.end())
            subjects.push_back(change.owner.subject);
    }
    return subjects;
}

ScoreSaveOutcome saveScoresKeepingHistory(const Table& asRead, const Recordset& scores,
                                          const std::string& user, const DateTime& when)
{
    ScoreSaveOutcome outcome;
    std::vector<ScoreChange> changes = scoreChanges(asRead, scores.table());
    outcome.lockedSubjects = lockedAmong(subjectsOf(changes));
    if (!outcome.lockedSubjects.empty())
        return outcome;
    outcome.scoresBackup = SaveXml(scores, examtable::Table);
    outcome.changes = std::move(changes);
    try {
        outcome.historyBackup = appendScoreHistory(outcome.changes, user, when);
    } catch (const StoreError& error) {
        outcome.historyError = error;
    }
    return outcome;
}

} // namespace store
