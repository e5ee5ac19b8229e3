/*
 * Maps window names to factories and runs the matching factory again on each create call, keeping
 * no reference to the widget it returns.
 */
#include "app/ChildWindowRegistry.h"

namespace app {

void ChildWindowRegistry::add(const QString& windowName, Factory factory)
{
    // A name added twice keeps the later factory.
    m_factories.insert(windowName, std::move(factory));
}

bool ChildWindowRegistry::contains(const QString& windowName) const { return m_factories.contains(windowName); }

QStringList ChildWindowRegistry::names() const
{
    return m_factories.keys();
}

QWidget* ChildWindowRegistry::create(const QString& windowName) const
{
    const auto found = m_factories.constFind(windowName);
    return found == m_factories.constEnd() ? nullptr : (*found)();
}

} // namespace app
