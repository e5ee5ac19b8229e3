#pragma once

// Saving tblExam with its trail and its locks, in the order every path that changes scores
// needs: the changes are found, a change of a locked subject refuses the whole save, the
// score table is saved, and only then is the trail written, so that it never records a change
// that did not happen. A trail that cannot be written does not undo the save: the outcome says
// why, for the caller to tell.
//
// For a path that changes scores (the score entry, a grid correction, an undo, an import):
// read tblExam afresh (Db().OpenXMl), change that copy, and hand it here. Its pending changes
// are applied onto the table as it stands now, under the table's lock (TableChanges.h), so that
// another run's scores saved meanwhile are kept; the locks and the trail are taken from that
// merged table:
//
//     std::unique_ptr<Recordset> scores = Db().OpenXMl(examtable::Table);
//     ... change *scores (setField, addNew, deleteCurrent), without committing ...
//     const ScoreSaveOutcome saved = saveScoresKeepingHistory(*scores, user, localNow());
//     if (saved.conflictRow) ... another run changed that row: nothing written, say which
//     else if (!saved.lockedSubjects.empty()) ... refused, nothing written: say which subjects
//     else if (!saved.refusal.empty()) ... the caller's check refused, nothing written
//     else if (saved.historyError) ... saved, but say that the trail was not written, and why
//
// A path that only asks ahead whether a subject takes changes (an import's preview) uses
// lockedAmong (SubjectLocks.h); the save checks again, since a lock may come meanwhile.

#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"
#include "store/TableChanges.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct ScoreSaveOutcome {
    // Set: the row (as this run read it) that another run changed or deleted since; nothing
    // was written.
    std::optional<std::vector<Value>> conflictRow;
    // Not empty: the locked subjects that the changes touch; nothing was written.
    std::vector<std::string> lockedSubjects;
    // Not empty: the caller's check refused the merged table; nothing was written.
    std::string refusal;
    // What the save changed, as the trail records it (empty: nothing changed, nothing written).
    std::vector<ScoreChange> changes;
    BackupOutcome scoresBackup;  // what the score table's save did about the version it replaced
    BackupOutcome historyBackup; // the same for the trail
    // Why the trail could not be written (the scores are saved all the same); none when it was.
    std::optional<StoreError> historyError;
    // The score table as it stands after the call, on its first row (SaveResult::fresh).
    std::unique_ptr<Recordset> fresh;
};

struct ScoreSaveOptions {
    // The changes stay pending in the file, as a grid's write-back has always saved them; false
    // writes them as plain rows, as a recorded score is saved.
    bool keepPending = true;
    // A check of the whole merged table beside the locks (the score entry's duplicate score).
    WholeTableCheck check;
};

// Applies the pending changes of `scores` onto tblExam as it stands, when they change no score
// of a locked subject and the check allows them, then appends what the save changed to the trail,
// by `user` at `when`. Changes that change no score write no trail row. Throws StoreError, with
// nothing written, when the lock table cannot be read or the score table is missing or cannot be
// read or written.
ScoreSaveOutcome saveScoresKeepingHistory(const Recordset& scores, const std::string& user,
                                          const DateTime& when, const ScoreSaveOptions& options = {});
// The same for changes taken already (an import's, found against the table it read).
ScoreSaveOutcome saveScoresKeepingHistory(const TableChanges& changes, const std::string& user,
                                          const DateTime& when, const WholeTableCheck& check = {});

// The subjects that the changes touch, each once, in order.
std::vector<std::string> subjectsOf(const std::vector<ScoreChange>& changes);

} // namespace store
