#pragma once

// The score entry window: records one score per student and subject in tblExam, refusing a
// pair that already has a row, and lets the user correct stored rows in its grid, each edit
// written to the table file at once. A student is told apart from another of the same name
// by the 学号 stored beside the name.

#include "app/ChildForm.h"

#include <memory>

class QComboBox;
class QPushButton;

namespace store {
class Recordset;
}

namespace app {

class DataGrid;
struct ChosenStudent;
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
    bool appendScore(store::Recordset& scores, qint64 id, const ChosenStudent& student);
    void writeBackGridEdit();
    void showFreshCopyOnceEditingEnds();
    // Shows the table in the grid, standing on a visible row and grid column, and keeps the
    // grid scrolled where it was.
    void showTable(std::unique_ptr<store::Recordset> table, int row, int column);

    QComboBox* m_person = nullptr;
    QComboBox* m_subject = nullptr;
    UsrText* m_score = nullptr;
    QPushButton* m_record = nullptr;
    DataGrid* m_grid = nullptr;
    // What the grid shows: tblExam as last read, with the user's edits.
    std::unique_ptr<store::Recordset> m_table;
    bool m_freshCopyDue = false;
    bool m_tableUnusable = false; // the last grid edit found the file gone or damaged
};

} // namespace app
