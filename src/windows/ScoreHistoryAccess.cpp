#include "windows/ScoreHistoryAccess.h"

#include "controls/DataGrid.h"
#include "store/Recordset.h"
#include "store/ScoreHistory.h"
#include "store/StoreError.h"
#include "windows/frmScoreHistory.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QTableView>

namespace app {

ScoreHistoryAccess::ScoreHistoryAccess(DataGrid* grid) : QObject(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("scoreHistoryAccess"));
    QTableView* view = grid->view();
    // Mouse requests come to the viewport, the menu key to the view that has the focus.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    auto* key = new QShortcut(QKeySequence(Qt::Key_F9), view);
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, &ScoreHistoryAccess::openForCurrentRow);
}

frmScoreHistory* ScoreHistoryAccess::window() const
{
    return m_window;
}

void ScoreHistoryAccess::openForCurrentRow()
{
    const store::Recordset* scores = m_grid->dataSource();
    const QModelIndex current = m_grid->view()->currentIndex();
    if (!scores || !scores->isOpen() || !current.isValid() || current.row() >= scores->recordCount())
        return;
    store::ScoreOwner owner;
    try {
        owner = store::scoreOwnerAt(*scores, current.row());
    } catch (const store::StoreError&) {
        return; // a table without the score columns has been told of when it was read
    }
    if (!m_window) {
        m_window = new frmScoreHistory(m_grid->parentWidget());
        m_window->show();
    }
    m_window->showOwner(owner);
    m_window->raise();
    m_window->activateWindow();
}

bool ScoreHistoryAccess::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto* request = static_cast<QContextMenuEvent*>(event);
    QTableView* view = m_grid->view();
    if (request->reason() == QContextMenuEvent::Mouse && watched == view->viewport()) {
        // The row under the mouse becomes the row the menu is about.
        const QModelIndex index = view->indexAt(request->pos());
        if (!index.isValid())
            return true;
        view->setCurrentIndex(index);
        showMenu(request->globalPos());
        return true;
    }
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return true;
    showMenu(view->viewport()->mapToGlobal(view->visualRect(current).center()));
    return true;
}

void ScoreHistoryAccess::showMenu(const QPoint& globalPosition)
{
    // Not modal: the menu goes by itself when an entry is chosen or the user clicks elsewhere.
    auto* menu = new QMenu(m_grid);
    menu->setObjectName(QStringLiteral("mnuScoreRow"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* history = menu->addAction(QStringLiteral("修改记录…"));
    history->setObjectName(QStringLiteral("mnuScoreHistory"));
    history->setShortcut(QKeySequence(Qt::Key_F9));
    connect(history, &QAction::triggered, this, &ScoreHistoryAccess::openForCurrentRow);
    menu->popup(globalPosition);
}

} // namespace app
