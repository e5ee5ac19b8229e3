/*
 * Turns context menu requests on the subject list into a menu that locks or unlocks one subject's
 * scores. The event filter settles which item is meant and where the menu goes; showMenu then
 * reads the subject's lock state and enables the entry that applies. The chosen entry passes the
 * subject's name on to the functions that change the lock.
 */
#include "windows/SubjectLockMenu.h"

#include "app/ScoreChanges.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>

namespace app {

SubjectLockMenu::SubjectLockMenu(QListWidget* subjects) : QObject(subjects), m_subjects(subjects)
{
    setObjectName(QStringLiteral("subjectLockMenu"));
    // Mouse requests come to the viewport, the menu key to the list that has the focus.
    subjects->installEventFilter(this);
    subjects->viewport()->installEventFilter(this);
}

bool SubjectLockMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    auto* request = static_cast<QContextMenuEvent*>(event);
    if (request->reason() == QContextMenuEvent::Mouse && watched == m_subjects->viewport()) {
        // Null over the empty part of the list: the selection then stays, no menu opens, and the
        // request still counts as handled.
        QListWidgetItem* item = m_subjects->itemAt(request->pos());
        if (item)
            m_subjects->setCurrentItem(item);
        showMenu(item, request->globalPos());
        return true;
    }
    QListWidgetItem* current = m_subjects->currentItem();
    // Without a current item the rectangle is empty, but its position goes unused because showMenu
    // returns at once.
    const QRect place = current ? m_subjects->visualItemRect(current) : QRect();
    showMenu(current, m_subjects->viewport()->mapToGlobal(place.center()));
    return true;
}

void SubjectLockMenu::showMenu(QListWidgetItem* item, const QPoint& globalPosition)
{
    if (!item)
        return;
    const QString subject = item->text();
    // Asked anew for each menu, as the lock may have changed since the last one.
    const bool locked = isSubjectLockedNow(subject);
    // Not modal: the menu goes by itself when an entry is chosen or the user clicks elsewhere.
    auto* menu = new QMenu(m_subjects);
    menu->setObjectName(QStringLiteral("mnuSubject"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* lock = menu->addAction(QStringLiteral("成绩锁定"));
    lock->setObjectName(QStringLiteral("mnuLockScores"));
    lock->setEnabled(!locked);
    // The name is captured by value, so the entry does not depend on the list item still existing
    // when it is chosen.
    connect(lock, &QAction::triggered, this, [subject] { lockSubjectOrExplain(subject); });
    QAction* unlock = menu->addAction(QStringLiteral("解除锁定"));
    unlock->setObjectName(QStringLiteral("mnuUnlockScores"));
    unlock->setEnabled(locked);
    connect(unlock, &QAction::triggered, this, [subject] { unlockSubjectOrExplain(subject); });
    menu->popup(globalPosition);
}

} // namespace app
