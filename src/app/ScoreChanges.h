#pragma once

// How the windows change scores: every save of tblExam goes through saveScoresOrExplain, which
// refuses a change of a locked subject, saves, and then appends what changed to the score trail
// (store/ScoreSave.h) as the logged-in user, with the messages the user reads. The subject
// locks are set and lifted here too, for the subject list.
//
// An import in a window reads tblExam afresh, changes that copy and calls saveScoresOrExplain
// with its changes, as the score entry does; it may ask subjectLockedOrExplain first to
// stop before the user's work, and the save asks again.

#include "store/ScoreHistory.h"
#include "store/ScoreSave.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace store {
class Recordset;
struct Table;
} // namespace store

namespace app {

// The refusal of a change to a locked subject's scores.
QString subjectLockedMessage();

// Saves the pending changes of `scores` (tblExam read afresh and changed, not committed) onto
// the score table as it stands, and records what the save changed in the trail. Returns what
// changed (empty: nothing), or nothing after telling the user: a row another run changed since
// ("该记录已被其他用户修改,请刷新后重试。" with the row), a locked subject, the check's refusal, a
// lock table or score table that cannot be used. A trail that cannot be written is told
// ("成绩已保存,但修改记录无法写入: ...") and the changes are returned: the scores are saved.
// With `saved`, the save hands over the score table as it stands now (with the changes, or
// without them after a conflict or a refusal; nullptr when it could not be used), for the
// window to show without reading it again.
std::optional<std::vector<store::ScoreChange>>
saveScoresOrExplain(const store::Recordset& scores, const store::ScoreSaveOptions& options = {},
                    std::unique_ptr<store::Recordset>* saved = nullptr);
// The same for changes taken already (an import's).
std::optional<std::vector<store::ScoreChange>> saveScoresOrExplain(const store::TableChanges& changes);

// True after telling the user when the subject's scores may not change now: it is locked, or
// the lock table cannot be read (a change is refused rather than risked).
bool subjectLockedOrExplain(const QString& subject);

// Locks or unlocks a subject for the logged-in user; false after telling why not (a level
// other than 1, a table that cannot be used). Locking a locked subject, or unlocking one that
// is not, changes nothing and says so.
bool lockSubjectOrExplain(const QString& subject);
bool unlockSubjectOrExplain(const QString& subject);
// Whether the subject is locked now; false when the lock table cannot be read (nothing told).
bool isSubjectLockedNow(const QString& subject);

// "张伟 (2026001) 数学": a score's owner as the messages name it.
QString ownerText(const store::ScoreOwner& owner);

} // namespace app
