#pragma once

// The trail of every change of a stored score: tblExamHistory beside tblExam, one row per
// change with the score row's id, its subject and student (and 学号), the score before and
// after, who and when. Rows are only ever appended, so file order is the order the changes
// were made in; the trail is read newest first.
//
// A change is found by comparing two versions of the score table (scoreChanges), so that every
// path that rewrites tblExam (a recorded score, a grid correction, an undo, an import, a
// restore) records exactly what its save changed, and nothing when it changed nothing.
//
// The table is made on first use; a missing one is no error. ScoreSave.h puts the score save,
// the lock check and the trail together in the order every path needs.

#include "store/TableBackups.h"
#include "store/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

class Recordset;
struct Table;

// Whose score a score row is, as the row names it.
struct ScoreOwner {
    std::string subject;
    std::string student;
    std::string studentNumber; // "" for a row without a 学号

    bool operator==(const ScoreOwner& other) const = default;
};

// The owner and the score of a visible row of a tblExam recordset, as scoreChanges sees
// them (no 学号 where the table has no such column; no score where the row has none).
// Throws StoreError(UnknownColumn) for a table without 科目, 学生 or 分数.
ScoreOwner scoreOwnerAt(const Recordset& scores, int visibleRow);
std::optional<std::string> scoreTextAt(const Recordset& scores, int visibleRow);

// One change of one score. A score is a text as the score table shows it ("85", "92.5").
struct ScoreChange {
    Value scoreId; // the score row's id as the row holds it (null for a row without one)
    ScoreOwner owner;
    std::optional<std::string> oldScore; // none: the score was new (or the row had none)
    std::optional<std::string> newScore; // none: the row went (or has none now)
    // Where the changed row stands in file order in the newer table; -1 for a row that went.
    int rowAfter = -1;

    // The same row and owner before and after, only the score differs.
    bool isCorrection() const { return oldScore.has_value() && newScore.has_value(); }
};

// The score changes from `before` to `after`, two versions of tblExam. Rows are paired by id
// (the k-th row with an id in one with the k-th row with that id in the other). A pair of the
// same owner whose score text differs is a correction. A pair whose owner differs (a grid edit
// of 学生 or 科目) is the score leaving one owner and coming to the other: two changes. A row
// without a pair is a new or a deleted score. Changes come in the newer table's file order,
// the deleted scores last. Throws StoreError(UnknownColumn) when a table lacks 科目, 学生 or 分数.
std::vector<ScoreChange> scoreChanges(const Table& before, const Table& after);
// The score changes that the recordset's pending changes make, as scoreChanges of the table
// before them and the table with them gives, found from the rows with a pending state alone (a
// modified row is paired with its own values as read), so that a change of one row in a large
// table costs no pass over the others.
std::vector<ScoreChange> pendingScoreChanges(const Recordset& scores);

// One row of the trail, as text ("" where the row has no value).
struct HistoryEntry {
    std::string id;
    std::string scoreId;
    ScoreOwner owner;
    std::optional<std::string> oldScore; // none where the row has no value
    std::optional<std::string> newScore;
    std::string user;
    std::string time; // "yyyy-mm-dd hh:mm:ss"
};

// Whether the entry is a change of this owner's score: the same subject, and the same 学号
// where the entry has one, else the same name (as the score entry tells students apart).
bool isHistoryOf(const HistoryEntry& entry, const ScoreOwner& owner);

// The trail's rows that `keep` keeps (all without it), newest first. Empty when the table has
// no file. Throws StoreError when it cannot be read or lacks one of its columns.
std::vector<HistoryEntry> readScoreHistory(const std::function<bool(const HistoryEntry&)>& keep = {});

// Appends one row per change, by `user` at `when`, through the run's table source: the rows are
// added to the trail as it stands at that moment (under its lock, or in one transaction), their
// ids by the id rule there, so that rows another run appended stay. On the files the trail is
// saved as every table is (atomically, keeping the version it replaces) and made when it has no
// file; nothing is written without changes. Throws StoreError when the trail cannot be read or
// written: the caller's score save has happened, and the caller says so.
BackupOutcome appendScoreHistory(const std::vector<ScoreChange>& changes, const std::string& user,
                                 const DateTime& when);

// The local date and time now, to the second, as the trail and the locks record it.
DateTime localNow();

} // namespace store
