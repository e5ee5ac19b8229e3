#pragma once

// The main window: a multiple-document window whose menu opens the child windows, tells what
// program and data folder this is, restarts the program at its login window, or ends it.

#include "app/ChildWindowRegistry.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace app {

class mdiFrm : public QMainWindow {
    Q_OBJECT

public:
    explicit mdiFrm(ChildWindowRegistry registry, QWidget* parent = nullptr);

    // The main window of this run (the class list is also opened from student entry).
    static mdiFrm* instance();

    QMdiArea* mdiArea() const { return m_area; }

    // Shows the child window registered under the name: creates and loads it when it is not
    // open (its load may refuse), otherwise brings the open one to the front. Returns the
    // window's sub-window, or nullptr when none is open afterwards.
    QMdiSubWindow* openChild(const QString& windowName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    QMenu* addMenu(const QString& objectName, const QString& caption);
    QAction* addCommand(QMenu* menu, const QString& objectName, const QString& caption,
                        const QString& windowName = QString());
    void openUserSetting();
    void loginAgain();
    void showAbout();
    void exitProgram();

    ChildWindowRegistry m_registry;
    QMdiArea* m_area = nullptr;
    QHash<QString, QPointer<QMdiSubWindow>> m_open;
};

} // namespace app
