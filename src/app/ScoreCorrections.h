#pragma once

// The score corrections of this run, for undo and redo in the score entry grid: newest first,
// one at a time. Each undo or redo is a save of its own, with its own row in the score trail.
//
// A step never goes past a change made elsewhere: before it changes the score it reads the
// file afresh and compares the score with what this run's step left there. A score changed
// since (by another run, the table tool, an import) or a row gone refuses the step with a
// message, and the step stays where it is, so that no older step is taken over it.

#include "store/ScoreHistory.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

struct ScoreCorrection {
    store::Value scoreId; // the score row's id as it holds it
    store::ScoreOwner owner;
    std::string before; // the score text before the correction
    std::string after;  // and after it
};

class ScoreCorrections {
public:
    // A correction made now: the newest to undo; what was undone can no longer be redone.
    void corrected(ScoreCorrection correction);

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }

    // Undoes the newest correction not undone, or redoes the newest undone one. Returns the
    // changed row's place in tblExam's file order; nothing when there was nothing to do, or
    // after telling the user why the step was refused (a score changed since, a locked
    // subject, a table that cannot be used).
    std::optional<int> undo();
    std::optional<int> redo();

    // Forgets every step (a new run starts without any).
    void clear();

private:
    std::vector<ScoreCorrection> m_undo; // oldest first
    std::vector<ScoreCorrection> m_redo; // the newest undone last
};

// The one list of this run.
ScoreCorrections& correctionsOfThisRun();

} // namespace app
