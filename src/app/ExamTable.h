#pragma once

// The score table as the score windows use it: its name, its columns, and opening it afresh
// with the message that names the file when it cannot be used. Its 学号 column for files from
// before it: withStudentNumberColumn (ScoreRules.h).

#include "app/ScoreRules.h"
#include "store/Recordset.h"
#include "store/ScoreTables.h"

#include <memory>
#include <string>

namespace app {

// The score table's names, which the store's score trail and locks share.
namespace examtable = store::examtable;

// tblExam read afresh, or nullptr after telling the user that the file is missing, cannot be
// read, or lacks one of the four columns it has always had.
std::unique_ptr<store::Recordset> openExamTable();
// The same, without a message (nullptr when it cannot be used), after a message told already.
std::unique_ptr<store::Recordset> openExamTableQuietly();

} // namespace app
