#pragma once

// Opens 修改记录 (frmScoreHistory) for the current row of a score grid: from the row's context
// menu ("修改记录…", by the mouse or the menu key) and with F9. One window per grid, shown
// again for each row asked about. The score entry and the score query share it.

#include <QObject>
#include <QPointer>

class QPoint;

namespace app {

class DataGrid;
class frmScoreHistory;

class ScoreHistoryAccess : public QObject {
    Q_OBJECT

public:
    // Owned by the grid; the window it opens is owned by the grid's window.
    explicit ScoreHistoryAccess(DataGrid* grid);

    // The window for the grid's current row; nothing without a current row. The window open
    // now, if any.
    void openForCurrentRow();
    frmScoreHistory* window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QPoint& globalPosition);

    DataGrid* m_grid;
    QPointer<frmScoreHistory> m_window;
};

} // namespace app
