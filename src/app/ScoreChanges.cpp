/*
 * Saves changed scores and sets or lifts subject locks, turning what the store reports into
 * messages for the user. Both forms of saveScoresOrExplain hand their store call to explained(),
 * which examines the outcome in a fixed order and separates a save that failed from one that
 * changed nothing. Locking and unlocking check the user's level first, read the lock table, work
 * out the change and save it through saveChangesOrExplain. Nothing is remembered here between
 * calls.
 */
#include "app/ScoreChanges.h"

#include "app/FormServices.h"
#include "app/LoginState.h"
#include "app/ScoreRules.h"
#include "app/TableAccess.h"
#include "app/TableMessages.h"
#include "store/ScoreSave.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "store/SubjectLocks.h"

#include <QStringList>

#include <functional>

namespace app {

namespace {

const QString AccessDenied = QStringLiteral("权限不足,无法完成此动作!");

std::string userOfThisRun()
{
    return CurrentUserName().toStdString();
}

// The lock table as the file holds it, or nothing after telling the user.
std::unique_ptr<store::Recordset> openLocksOrExplain()
{
    try {
        return store::openLockTable();
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(store::locktable::Table, error), MsgInformation);
        return nullptr;
    }
}

bool mayChangeLocks()
{
    if (currentUserLevelNumber() == 1)
        return true;
    ShowMsg(AccessDenied, MsgInformation);
    return false;
}

} // namespace

QString subjectLockedMessage()
{
    return scoreLockedMessage();
}

QString ownerText(const store::ScoreOwner& owner)
{
    QString student = QString::fromStdString(owner.student);
    if (!owner.studentNumber.empty())
        student += QStringLiteral(" (%1)").arg(QString::fromStdString(owner.studentNumber));
    return student + QLatin1Char(' ') + QString::fromStdString(owner.subject);
}

namespace {

// Runs `save` and tells its outcome. The tests below go from the outcomes that end without saved
// scores to those of a finished save, so the first that applies gives the answer. An empty list is
// a success that changed nothing; nullopt means the user has been told.
std::optional<std::vector<store::ScoreChange>> explained(const store::Schema& schema,
                                                         const std::function<store::ScoreSaveOutcome()>& save,
                                                         std::unique_ptr<store::Recordset>* fresh = nullptr)
{
    store::ScoreSaveOutcome saved;
    try {
        saved = save();
    } catch (const store::StoreError& error) {
        // The lock table or the score table; the error names its file.
        const bool locks = error.file().find(store::locktable::Table) != std::string::npos;
        ShowMsg(tableUnusableMessage(locks ? store::locktable::Table : store::examtable::Table, error),
                MsgInformation);
        return std::nullopt;
    }
    // Handed over before the outcome is examined, since a conflict or refusal also brings a table
    // for the window to show. When save() throws, this is not reached and the caller's pointer
    // stays as it was.
    if (fresh)
        *fresh = std::move(saved.fresh);
    if (saved.conflictRow) {
        ShowMsg(conflictMessage(schema, *saved.conflictRow), MsgInformation);
        return std::nullopt;
    }
    if (!saved.lockedSubjects.empty()) {
        ShowMsg(subjectLockedMessage(), MsgInformation);
        return std::nullopt;
    }
    if (!saved.refusal.empty()) {
        ShowMsg(QString::fromStdString(saved.refusal), MsgInformation);
        return std::nullopt;
    }
    // From here on the scores are saved, so what follows only tells of side effects that failed
    // and still returns the changes.
    tellBackupNotKept(store::examtable::Table, saved.scoresBackup);
    if (saved.historyError) {
        ShowMsg(QStringLiteral("成绩已保存,但修改记录无法写入: %1")
                    .arg(tableProblemMessage(store::historytable::Table, *saved.historyError)),
                MsgInformation);
    } else {
        tellBackupNotKept(store::historytable::Table, saved.historyBackup);
    }
    return std::move(saved.changes);
}

} // namespace

std::optional<std::vector<store::ScoreChange>> saveScoresOrExplain(const store::Recordset& scores,
                                                                   const store::ScoreSaveOptions& options,
                                                                   std::unique_ptr<store::Recordset>* saved)
{
    // The lambda captures by reference, which holds because explained() calls it before returning.
    return explained(
        scores.schema(),
        [&] { return store::saveScoresKeepingHistory(scores, userOfThisRun(), store::localNow(), options); },
        saved);
}

std::optional<std::vector<store::ScoreChange>> saveScoresOrExplain(const store::TableChanges& changes)
{
    return explained(changes.schema, [&] {
        return store::saveScoresKeepingHistory(changes, userOfThisRun(), store::localNow());
    });
}

bool subjectLockedOrExplain(const QString& subject)
{
    try {
        if (store::lockedAmong({subject.toStdString()}).empty())
            return false;
        ShowMsg(subjectLockedMessage(), MsgInformation);
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(store::locktable::Table, error), MsgInformation);
    }
    // Reached for a locked subject and for a lock table that could not be read alike.
    return true;
}

bool isSubjectLockedNow(const QString& subject)
{
    try {
        return !store::lockedAmong({subject.toStdString()}).empty();
    } catch (const store::StoreError&) {
        // A false here also covers an unreadable table, so it does not show that scores may be
        // changed; subjectLockedOrExplain answers true for the same error.
        return false;
    }
}

bool lockSubjectOrExplain(const QString& subject)
{
    if (!mayChangeLocks())
        return false;
    std::unique_ptr<store::Recordset> locks = openLocksOrExplain();
    if (!locks)
        return false;
    // One text for both ways of finding the lock: here before saving, and in lockedOnce during the
    // save.
    const QString lockedAlready = QStringLiteral("科目“%1”的成绩已经锁定。").arg(subject);
    store::TableChanges changes;
    try {
        if (store::holdsLock(*locks, subject.toStdString())) {
            ShowMsg(lockedAlready, MsgInformation);
            // Already locked is what the caller asked for, hence true.
            return true;
        }
        changes = store::lockChanges(*locks, subject.toStdString(), userOfThisRun(), store::localNow());
    } catch (const store::StoreError& error) {
        ShowMsg(tableProblemMessage(store::locktable::Table, error), MsgInformation);
        return false;
    }
    // Onto the lock table as it stands: a lock another run set meanwhile stays, and one of the
    // same subject ends this lock as a lock found at first does.
    const SavedChanges saved =
        saveChangesOrExplain(changes, store::locktable::Table,
                             store::lockedOnce(subject.toStdString(), lockedAlready.toStdString()));
    // Refused means the lockedOnce check found the subject locked by then; the wanted state is
    // reached, though not by this run.
    if (saved.outcome == SavedChanges::Outcome::Refused)
        return true;
    if (!saved.saved())
        return false;
    ShowMsg(QStringLiteral("科目“%1”的成绩已锁定。").arg(subject), MsgInformation);
    return true;
}

bool unlockSubjectOrExplain(const QString& subject)
{
    if (!mayChangeLocks())
        return false;
    std::unique_ptr<store::Recordset> locks = openLocksOrExplain();
    if (!locks)
        return false;
    // Tested before unlockChanges, so that a subject without a lock is answered without a save.
    if (!store::holdsLock(*locks, subject.toStdString())) {
        ShowMsg(QStringLiteral("科目“%1”的成绩没有锁定。").arg(subject), MsgInformation);
        return true;
    }
    // Onto the lock table as it stands: the locks of other subjects set meanwhile stay.
    if (!saveChangesOrExplain(store::unlockChanges(*locks, subject.toStdString()), store::locktable::Table)
             .saved())
        return false;
    ShowMsg(QStringLiteral("科目“%1”已解除锁定。").arg(subject), MsgInformation);
    return true;
}

} // namespace app
