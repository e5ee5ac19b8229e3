#pragma once

// 修改记录: the trail of one student's score in one subject, newest first, each change with the
// score before and after, who made it and when. A small window of its own above the main
// window, owned by the score window that opened it, so that it goes when that window goes.
// It only reads the trail; Esc or 关闭 closes it.

#include "store/ScoreHistory.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace store {
class Recordset;
}

namespace app {

class DataGrid;

class frmScoreHistory : public QWidget {
    Q_OBJECT

public:
    explicit frmScoreHistory(QWidget* owner);
    ~frmScoreHistory() override;

    // Shows the owner's changes read afresh from the trail. False after telling the user when
    // the trail cannot be read; the window then shows none.
    bool showOwner(const store::ScoreOwner& owner);

    DataGrid* grid() const { return m_grid; }

private:
    QLabel* m_title = nullptr;
    DataGrid* m_grid = nullptr;
    QPushButton* m_close = nullptr;
    // The changes shown: a table of its own, newest first.
    std::unique_ptr<store::Recordset> m_changes;
};

} // namespace app
