/*
 * Recomputes each control's geometry from its recorded rectangle and the window's growth over the
 * designed size, once on anchoring and again at each window resize. Both axes share the same
 * arithmetic. Starting from the recorded rectangle, not the current one, keeps repeated resizes
 * from accumulating drift.
 */
#include "controls/EdgeAnchors.h"

#include <QEvent>

#include <algorithm>
#include <utility>

namespace app {

namespace {

// One axis of a control: its designed start and length, moved or stretched by `growth`.
std::pair<int, int> followEdge(int start, int length, int growth, bool nearEdge, bool farEdge)
{
    if (!farEdge)
        return {start, length};
    if (!nearEdge)
        return {start + growth, length};
    // Length 100 with growth -120 would give -20, so it stops at 0.
    return {start, std::max(length + growth, 0)};
}

} // namespace

EdgeAnchors::EdgeAnchors(QWidget* window, QSize designedSize)
    : QObject(window), m_window(window), m_designedSize(designedSize)
{
    window->installEventFilter(this);
}

void EdgeAnchors::anchor(QWidget* control, Qt::Edges edges)
{
    m_anchored.push_back({control, control->geometry(), edges});
    // The window may already differ from the designed size, and no resize event need follow.
    place(m_anchored.back());
}

void EdgeAnchors::place(const Anchored& anchored) const
{
    // The QPointer is null once the control is destroyed; its entry stays listed and is skipped.
    if (!anchored.control)
        return;
    const QRect& designed = anchored.designed;
    const QSize growth = m_window->size() - m_designedSize;
    const auto [left, width] = followEdge(designed.left(), designed.width(), growth.width(),
                                          anchored.edges & Qt::LeftEdge, anchored.edges & Qt::RightEdge);
    const auto [top, height] = followEdge(designed.top(), designed.height(), growth.height(),
                                          anchored.edges & Qt::TopEdge, anchored.edges & Qt::BottomEdge);
    anchored.control->setGeometry(left, top, width, height);
}

bool EdgeAnchors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        for (const Anchored& anchored : m_anchored)
            place(anchored);
    }
    // The base filter returns false, so the window still handles its own resize.
    return QObject::eventFilter(watched, event);
}

} // namespace app
