#pragma once

// The subject list's context menu on a subject: 成绩锁定 and 解除锁定, which lock a subject's
// scores against every change and lift the lock again (app/ScoreChanges.h; level 1 only). The
// entry that applies to the subject as it stands now is the one enabled.

#include <QObject>

class QListWidget;
class QListWidgetItem;
class QPoint;

namespace app {

class SubjectLockMenu : public QObject {
    Q_OBJECT

public:
    // Owned by the list; asks about the item under the mouse, or the current item for the
    // menu key.
    explicit SubjectLockMenu(QListWidget* subjects);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(QListWidgetItem* item, const QPoint& globalPosition);

    QListWidget* m_subjects;
};

} // namespace app
