#pragma once

// Saving tblExam with its trail and its locks, in the order every path that changes scores
// needs: the changes are found, a change of a locked subject refuses the whole save, the
// score table is saved, and only then is the trail written, so that it never records a change
// that did not happen. A trail that cannot be written does not undo the save: the outcome says
// why, for the caller to tell.
//
// For a path that replaces scores (the score entry, an import): read tblExam afresh
// (Db().OpenXMl), change that copy, and hand both the table as read and the changed copy here:
//
//     std::unique_ptr<Recordset> scores = Db().OpenXMl(examtable::Table);
//     const Table asRead = scores->table();
//     ... change *scores (setField, addNew, deleteCurrent) ...
//     const ScoreSaveOutcome saved = saveScoresKeepingHistory(asRead, *scores, user, localNow());
//     if (!saved.lockedSubjects.empty()) ... refused, nothing written: say which subjects
//     else if (saved.historyError) ... saved, but say that the trail was not written, and why
//
// A path that only asks ahead whether a subject takes changes (an import's preview) uses
// lockedAmong (SubjectLocks.h); the save checks again, since a lock may come meanwhile.

#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"

#include <optional>
#include <string>
#include <vector>

namespace store {

struct ScoreSaveOutcome {
    // Not empty: the locked subjects that the changes touch; nothing was written.
    std::vector<std::string> lockedSubjects;
    // What the save changed, as the trail records it (empty: nothing changed, nothing written).
    std::vector<ScoreChange> changes;
    BackupOutcome scoresBackup;  // what the score table's save did about the version it replaced
    BackupOutcome historyBackup; // the same for the trail
    // Why the trail could not be written (the scores are saved all the same); none when it was.
    std::optional<StoreError> historyError;
};

// Saves `scores` as tblExam when it changes no score of a locked subject, then appends its
// changes from `asRead` (the table as the file held it when read) to the trail, by `user` at
// `when`. A save that changes no score writes the score table but no trail row. Throws
// StoreError, with nothing written, when the lock table cannot be read or the score table
// cannot be written.
ScoreSaveOutcome saveScoresKeepingHistory(const Table& asRead, const Recordset& scores,
                                          const std::string& user, const DateTime& when);

// The subjects that the changes touch, each once, in order.
std::vector<std::string> subjectsOf(const std::vector<ScoreChange>& changes);

} // namespace store
