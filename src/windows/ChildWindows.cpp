#include "windows/ChildWindows.h"

namespace app {

ChildWindowRegistry childWindows()
{
    ChildWindowRegistry registry;
    // Each child window adds itself here as it is built:
    // registry.add(QStringLiteral("frmClass"), [] { return new frmClass; });
    return registry;
}

} // namespace app
