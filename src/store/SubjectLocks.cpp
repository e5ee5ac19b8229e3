/*
 * Reads and changes the table of locked subjects, in two ways. addLock() and removeLocks() edit
 * the given Recordset and commit it in memory, while lockChanges() and unlockChanges() edit a copy
 * and return its pending changes for a later save. lockedOnce() supplies the check for such a
 * save, and lockedAmong() answers from a fresh read which subjects are locked. Subjects are
 * compared as the text that fieldText() gives for the column.
 */
#include "store/SubjectLocks.h"

#include "store/FieldText.h"
#include "store/ScoreTables.h"
#include "store/clsCurrentDb.h"

#include <algorithm>

namespace store {

namespace {

std::string textAt(const Recordset& locks, int row, int column)
{
    return fieldText(locks.column(column), locks.valueAt(row, column));
}

} // namespace

std::unique_ptr<Recordset> openLockTable()
{
    std::unique_ptr<Recordset> locks = Db().OpenXMl(locktable::Table);
    // No table comes back when there is no file; the new one needs no column check, since
    // newLockTable() declares all three.
    if (!locks)
        return std::make_unique<Recordset>(newLockTable());
    for (const std::string* column : {&locktable::Subject, &locktable::User, &locktable::Time})
        locks->fieldIndex(*column); // throws UnknownColumn for a column the file lacks
    return locks;
}

std::vector<SubjectLock> subjectLocks(const Recordset& locks)
{
    const int subject = locks.fieldIndex(locktable::Subject);
    const int user = locks.fieldIndex(locktable::User);
    const int time = locks.fieldIndex(locktable::Time);
    std::vector<SubjectLock> all;
    for (int row = 0; row < locks.recordCount(); ++row)
        all.push_back({textAt(locks, row, subject), textAt(locks, row, user), textAt(locks, row, time)});
    return all;
}

bool holdsLock(const Recordset& locks, std::string_view subject)
{
    const int column = locks.fieldIndex(locktable::Subject);
    for (int row = 0; row < locks.recordCount(); ++row) {
        // A null subject locks nothing, not even when the subject asked about is empty text.
        if (!locks.valueAt(row, column).isNull() && textAt(locks, row, column) == subject)
            return true;
    }
    return false;
}

bool addLock(Recordset& locks, const std::string& subject, const std::string& user, const DateTime& when)
{
    // Looks only at the rows in `locks`, so a lock that another run saved since the read goes
    // unnoticed here.
    if (holdsLock(locks, subject))
        return false;
    locks.addNew();
    locks.setField(locktable::Subject, Value::text(subject));
    locks.setField(locktable::User, Value::text(user));
    locks.setField(locktable::Time, Value::dateTime(when));
    locks.updateBatch();
    return true;
}

namespace {

// Every row of the subject deleted, left pending.
std::size_t deleteLocksOf(Recordset& locks, std::string_view subject)
{
    const int column = locks.fieldIndex(locktable::Subject);
    return locks.deleteVisibleWhere(column, [&](const Value& value) {
        return !value.isNull() && fieldText(locks.column(column), value) == subject;
    });
}

} // namespace

// Shares its deletion with unlockChanges(), which leaves the deletes pending; here they are
// committed at once.
std::size_t removeLocks(Recordset& locks, std::string_view subject)
{
    const std::size_t removed = deleteLocksOf(locks, subject);
    locks.updateBatch();
    return removed;
}

namespace {

// Expects edits that are still pending: after an updateBatch() on `changed` there would be none
// left to collect.
TableChanges asChangesOfLockTable(const Recordset& changed)
{
    TableChanges changes = pendingChanges(changed);
    changes.madeOnFirstUse = true;
    changes.requiredColumns = {locktable::Subject, locktable::User, locktable::Time};
    return changes;
}

} // namespace

// Adds the row without asking holdsLock(), so a subject locked already gets a second one. Finding
// that is left to lockedOnce(), which sees the table as merged.
TableChanges lockChanges(const Recordset& locks, const std::string& subject, const std::string& user,
                         const DateTime& when)
{
    Recordset changed(locks);
    changed.addNew();
    changed.setField(locktable::Subject, Value::text(subject));
    changed.setField(locktable::User, Value::text(user));
    changed.setField(locktable::Time, Value::dateTime(when));
    return asChangesOfLockTable(changed);
}

TableChanges unlockChanges(const Recordset& locks, std::string_view subject)
{
    Recordset changed(locks);
    deleteLocksOf(changed, subject);
    return asChangesOfLockTable(changed);
}

WholeTableCheck lockedOnce(const std::string& subject, const std::string& message)
{
    // Captures copies, because the check runs during the save, when the caller's strings may be
    // gone.
    return [subject, message](const Recordset& merged) {
        const int column = merged.fieldIndex(locktable::Subject);
        int held = 0;
        for (int row = 0; row < merged.recordCount(); ++row) {
            if (!merged.valueAt(row, column).isNull() && textAt(merged, row, column) == subject)
                ++held;
        }
        // The row being added counts as one. If another run locked the subject since the read, the
        // merged table holds two, and 2 > 1 returns the message; an empty string lets the save go
        // on.
        return held > 1 ? message : std::string();
    };
}

// saveScoresKeepingHistory() calls this from within its check, so an error thrown here also ends
// that save before anything is written.
std::vector<std::string> lockedAmong(const std::vector<std::string>& subjects)
{
    std::vector<std::string> locked;
    const std::unique_ptr<Recordset> locks = Db().OpenXMl(locktable::Table);
    if (!locks)
        return locked;
    for (const std::string& subject : subjects) {
        // The second test drops repeats in the input: for A, B, A with only A locked, the result
        // is A once.
        if (holdsLock(*locks, subject) && std::find(locked.begin(), locked.end(), subject) == locked.end())
            locked.push_back(subject);
    }
    return locked;
}

} // namespace store
