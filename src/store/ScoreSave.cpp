#include "store/ScoreSave.h"

#include "store/ScoreTables.h"
#include "store/SubjectLocks.h"
#include "store/TableOperations.h"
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

namespace {

// The table as it stood before the merge: its pending changes are exactly the save's.
Table tableBefore(const Recordset& merged)
{
    const ColumnTable& rows = merged.storage();
    Table before;
    before.schema = merged.schema();
    before.rows.reserve(rows.rowCount() + rows.deletedRows.size());
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        const RowStatus status = rows.status(row);
        if (status == RowStatus::New)
            continue;
        const RowChange* change = rows.change(row);
        before.rows.emplace_back(status == RowStatus::Modified && change ? change->original
                                                                         : rows.rowValues(row));
    }
    for (const std::vector<Value>& deleted : rows.deletedRows)
        before.rows.emplace_back(deleted);
    return before;
}

} // namespace

ScoreSaveOutcome saveScoresKeepingHistory(const Recordset& scores, const std::string& user,
                                          const DateTime& when, const ScoreSaveOptions& options)
{
    TableChanges changes = pendingChanges(scores);
    changes.keepPending = options.keepPending;
    return saveScoresKeepingHistory(changes, user, when, options.check);
}

ScoreSaveOutcome saveScoresKeepingHistory(const TableChanges& changes, const std::string& user,
                                          const DateTime& when, const WholeTableCheck& check)
{
    ScoreSaveOutcome outcome;
    std::vector<ScoreChange> found;
    // Under the score table's lock, on the merged table: a lock set or a score saved by another
    // run a moment ago counts.
    const WholeTableCheck locksAndCheck = [&](const Recordset& merged) -> std::string {
        found = scoreChanges(tableBefore(merged), merged.table());
        outcome.lockedSubjects = lockedAmong(subjectsOf(found));
        if (!outcome.lockedSubjects.empty())
            return "locked";
        return check ? check(merged) : std::string();
    };
    SaveResult saved = Db().source().save(examtable::Table, changes, locksAndCheck);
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
