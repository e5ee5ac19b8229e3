#include "store/ScoreSave.h"

#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/clsCurrentDb.h"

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

ScoreSaveOutcome saveScoresKeepingHistory(const Recordset& scores, const std::string& user,
                                          const DateTime& when, const ScoreSaveOptions& options)
{
    TableChanges changes = pendingChanges(scores);
    changes.keepPending = options.keepPending;
    // A score table that lost one of these since the window read it is refused, not given the
    // column back from the window's copy.
    changes.requiredColumns = {examtable::Id, examtable::Subject, examtable::Student, examtable::Score};
    return saveScoresKeepingHistory(changes, user, when, options.check);
}

ScoreSaveOutcome saveScoresKeepingHistory(const TableChanges& changes, const std::string& user,
                                          const DateTime& when, const WholeTableCheck& check)
{
    ScoreSaveOutcome outcome;
    std::vector<ScoreChange> found;
    // Under the score table's lock, on the merged table: a lock set or a score saved by another
    // run a moment ago counts. The caller's check comes first, as its window made it before
    // anything else.
    const WholeTableCheck locksAndCheck = [&](const Recordset& merged) -> std::string {
        if (std::string refusal = check ? check(merged) : std::string(); !refusal.empty())
            return refusal;
        found = pendingScoreChanges(merged);
        outcome.lockedSubjects = lockedAmong(subjectsOf(found));
        return outcome.lockedSubjects.empty() ? std::string() : "locked";
    };
    SaveResult saved = Db().source().save(examtable::Table, changes, locksAndCheck);
    outcome.fresh = std::move(saved.fresh);
    switch (saved.kind) {
    case SaveResult::Kind::Conflict:
        outcome.conflictRow = std::move(saved.conflictRow);
        return outcome;
    case SaveResult::Kind::Refused:
        if (outcome.lockedSubjects.empty())
            outcome.refusal = std::move(saved.refusal);
        return outcome;
    case SaveResult::Kind::Saved:
        break;
    }
    outcome.scoresBackup = saved.backup;
    outcome.changes = std::move(found);
    try {
        // The source appends under the trail's own lock (or transaction): two runs' rows both stay.
        outcome.historyBackup = appendScoreHistory(outcome.changes, user, when);
    } catch (const StoreError& error) {
        outcome.historyError = error;
    }
    return outcome;
}

} // namespace store
