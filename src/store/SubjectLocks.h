#pragma once

// The subjects whose scores may not change: tblExamLock beside tblExam, one row per locked
// subject (科目, who locked it, when). A subject is named by its text, exactly, as score rows
// name it. The table is made on first use; without a file no subject is locked.

#include "store/Recordset.h"
#include "store/TableChanges.h"
#include "store/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct SubjectLock {
    std::string subject;
    std::string user;
    std::string time; // "yyyy-mm-dd hh:mm:ss"
};

// tblExamLock as the file holds it, or a new empty one when it has no file; a change is saved
// as lockChanges or unlockChanges below. Throws StoreError when it cannot be read or lacks a
// column.
std::unique_ptr<Recordset> openLockTable();

// The locks in file order.
std::vector<SubjectLock> subjectLocks(const Recordset& locks);
bool holdsLock(const Recordset& locks, std::string_view subject);
// Appends the lock and commits it; a subject locked already gets no second row (false).
bool addLock(Recordset& locks, const std::string& subject, const std::string& user, const DateTime& when);
// Removes every lock of the subject and commits; how many went.
std::size_t removeLocks(Recordset& locks, std::string_view subject);

// A lock or an unlock as changes of the lock table as read (`locks`, left as it is), for a save
// onto the table as it stands (TableChanges.h): a new row, or every row of the subject deleted.
// The table is made on first use, with its columns required.
TableChanges lockChanges(const Recordset& locks, const std::string& subject, const std::string& user,
                         const DateTime& when);
TableChanges unlockChanges(const Recordset& locks, std::string_view subject);
// The check of a lock's save: refused with `message` when the merged table holds the subject
// twice, a lock that another run set since the table was read.
WholeTableCheck lockedOnce(const std::string& subject, const std::string& message);

// Of these subjects, those that are locked now, each once, in the order given. Reads the
// table afresh; none without a file. Throws StoreError when it cannot be read: a caller
// refuses the change then, rather than risk changing a locked subject.
std::vector<std::string> lockedAmong(const std::vector<std::string>& subjects);

} // namespace store
