#pragma once

// The score entry window: records one score per student and subject in tblExam, refusing a
// pair that already has a row, and lets the user correct stored rows in its grid, each edit
// written to the table file at once. A student is told apart from another of the same name
// by the 学号 stored beside the name.
//
// Every save records what it changed in the score trail, and a subject that is locked takes no
// new score and no correction. Ctrl+Z in the grid undoes this run's corrections, newest first,
// Ctrl+Y redoes them; a row's context menu ("修改记录…") and F9 show its trail.

#include "app/ChildForm.h"

#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QPushButton;

namespace store {
class Recordset;
struct ScoreChange;
} // namespace store

namespace app {

class DataGrid;
struct ChosenStudent;
class ScoreCorrections;
class UsrText;

class frmExam : public ChildForm {
    Q_OBJECT

public:
    explicit frmExam(QWidget* parent = nullptr);
    ~frmExam() override;

    bool loadForm() override;

private:
    void buildLayout();
    void recordScore();
    // Appends the typed score to the table; false after telling the user which input the
    // table cannot hold.
    bool appendScore(store::Recordset& scores, const ChosenStudent& student);
    // An empty copy of the table the grid shows, for a new row; without a usable grid copy the
    // file is read (nullptr after telling the user why it cannot be).
    std::unique_ptr<store::Recordset> newRowOfTheGridsTable();
    void writeBackGridEdit();
    // The grid edit that corrected a score in place (editedRow, in file order) becomes this
    // run's newest correction.
    void rememberCorrection(const std::vector<store::ScoreChange>& changes, int editedRow);
    void refuseEditOfLockedSubject(int column, bool& cancel);
    void undoCorrection();
    void redoCorrection();
    void replayCorrection(std::optional<int> (ScoreCorrections::*step)());
    void showFreshCopyOnceEditingEnds();
    // Shows the table in the grid, standing on a visible row and grid column, scrolled as far as
    // `scrolled` (what releaseTable() gave, so that the grid stays where it was).
    void showTable(std::unique_ptr<store::Recordset> table, int row, int column, QPoint scrolled = {});
    // Lets the grid go of its copy and releases its rows before the file is read again, so that
    // two copies of a large table are never held at once; how far the grid was scrolled.
    QPoint releaseTable();

    QComboBox* m_person = nullptr;
    QComboBox* m_subject = nullptr;
    UsrText* m_score = nullptr;
    QPushButton* m_record = nullptr;
    DataGrid* m_grid = nullptr;
    // What the grid shows: tblExam as last read, with the user's edits.
    std::unique_ptr<store::Recordset> m_table;
    bool m_freshCopyDue = false;
    // What the last grid edit's save left for the grid to show next; none after a save that
    // failed, which the user was told of.
    std::unique_ptr<store::Recordset> m_savedCopy;
    bool m_toldWhySaveFailed = false;
};

} // namespace app
