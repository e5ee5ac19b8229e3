#pragma once

// Keeps a window's controls inside it when its size is not the one its layout was designed
// for (a child window fitted to the main window's inner area, or resized by the user). A
// control anchored to the window's right or bottom edge keeps its designed distance to that
// edge: it moves when anchored on that side only and stretches when anchored to the opposite
// side too. Edges not anchored keep their designed positions.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace app {

class EdgeAnchors : public QObject {
    Q_OBJECT

public:
    // `window`'s controls stand at their layout positions for `designedSize` when they are
    // anchored.
    EdgeAnchors(QWidget* window, QSize designedSize);

    // Qt::RightEdge and Qt::BottomEdge follow the window's edges; with Qt::LeftEdge or
    // Qt::TopEdge as well the control stretches instead of moving.
    void anchor(QWidget* control, Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Anchored {
        QPointer<QWidget> control;
        QRect designed;
        Qt::Edges edges;
    };

    void place(const Anchored& anchored) const;

    QWidget* m_window;
    QSize m_designedSize;
    std::vector<Anchored> m_anchored;
};

} // namespace app
