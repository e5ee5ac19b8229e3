#pragma once

// The score query window: the scores of one subject from tblExam, highest first, read afresh
// at every choice of a subject, and printed to a workbook on request. It never writes a table.

#include "app/ChildForm.h"

#include <memory>

class QListWidget;
class QPushButton;

namespace store {
class Recordset;
}

namespace app {

class DataGrid;
class EdgeAnchors;
class ScoreStatisticsPanel;

class frmViewExam : public ChildForm {
    Q_OBJECT

public:
    explicit frmViewExam(QWidget* parent = nullptr);
    ~frmViewExam() override;

    bool loadForm() override;

    // The rows of the chosen subject as the grid shows them; none before a choice.
    const store::Recordset* result() const { return m_result.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void chooseSubject(int listRow);
    void showResult(std::unique_ptr<store::Recordset> result);
    void dropResult();
    void printDetails();

    EdgeAnchors* m_anchors = nullptr;
    QListWidget* m_subjects = nullptr;
    QPushButton* m_print = nullptr;
    DataGrid* m_grid = nullptr;
    // The chosen subject's figures above the grid and its band chart.
    ScoreStatisticsPanel* m_statistics = nullptr;
    // tblExam as read at the last choice, filtered to the chosen subject and sorted.
    std::unique_ptr<store::Recordset> m_result;
};

} // namespace app
