#pragma once

// Which child window each menu command opens. The main window knows the commands; each
// child window registers how it is made, under its own name ("frmStudent", "frmClass", ...).

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace app {

class ChildWindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    void add(const QString& windowName, Factory factory);
    bool contains(const QString& windowName) const;
    // Every registered name, in no particular order.
    QStringList names() const;
    // A new window of that kind, or nullptr when none is registered under the name.
    QWidget* create(const QString& windowName) const;

private:
    QHash<QString, Factory> m_factories;
};

} // namespace app
