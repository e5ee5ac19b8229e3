#pragma once

// The base of every child window of the main window. Loading may refuse the user (a level
// gate): the main window then drops the window without ever showing it.

#include <QWidget>

namespace app {

class ChildForm : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Runs once, after the window has been put into the main window and before it is shown.
    // Returns false when the window refuses to open; it is then closed unseen.
    virtual bool loadForm() { return true; }
};

} // namespace app
