#pragma once

// The table tool's view of the score trail and its subject locks in a program folder
// (store/ScoreHistory.h, store/SubjectLocks.h):
//   history DIR [SUBJECT [STUDENT]]  the changes of scores, newest first: when, whose, the score
//                                    before and after, who; STUDENT is a name or a 学号
//   lock DIR SUBJECT                 no score of SUBJECT may change until it is unlocked
//   unlock DIR SUBJECT               lifts the lock
// and the trail of the tool's own writes that replace tblExam as a whole (restore, rewrite).
// The tool has no login: what it records is by the operating system's user, through the tool.

#include "store/Table.h"

#include <optional>
#include <string>
#include <string_view>

namespace tools {

bool isScoreHistoryCommand(std::string_view command);

// Runs history, lock or unlock (argv[1]). Returns 0 when done, 1 when the folder or a table
// could not be read or written, or an unlock found no lock (said on standard error, nothing
// changed), or what usageError returns for a wrong number of arguments.
int runScoreHistoryCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

// Who the tool's changes are by: "<the operating system's user name> (quillon-tables)".
std::string toolUser();

// For a write of the tool onto a table file that replaces tblExam.xml of a program folder as a
// whole: taken before the write, it keeps what the table held; recordChanges(), after the
// write succeeded, appends what the write changed to that folder's trail. Any other file is
// left alone. A trail that cannot be written (or a table that could not be read before) is
// said on standard error; the write stands.
class ScoreTableReplacement {
public:
    explicit ScoreTableReplacement(const std::string& tablePath);
    void recordChanges();

private:
    std::string m_path;
    std::string m_folder; // "" when the file is no program folder's tblExam.xml
    std::optional<store::Table> m_before;
    std::string m_unreadable; // why the table could not be read before the write
};

} // namespace tools
