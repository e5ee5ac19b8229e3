/*
 * Lets FitChild size the sub-window, then pins it at the size that results. A widget whose direct
 * parent is no QMdiSubWindow only goes through FitChild.
 */
#include "app/FixedChildFrame.h"

#include "app/FormServices.h"

#include <QMdiSubWindow>

namespace app {

void FitFixedChild(QWidget* childWindow)
{
    auto* sub = childWindow ? qobject_cast<QMdiSubWindow*>(childWindow->parentWidget()) : nullptr;
    if (sub) {
        const Qt::WindowFlags fixedBorder = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        // Setting the flags hides a shown window: only when they change.
        if (sub->windowFlags() != fixedBorder)
            sub->setWindowFlags(fixedBorder);
        // The limits setFixedSize left in an earlier run would clamp FitChild's new geometry.
        sub->setMinimumSize(0, 0);
        sub->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    FitChild(childWindow);
    if (sub)
        sub->setFixedSize(sub->size());
}

} // namespace app
