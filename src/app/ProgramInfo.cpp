#include "app/ProgramInfo.h"

namespace app {

QString programName()
{
    return QStringLiteral("Quillon");
}

// Set by the build from the project's version, so that the package and the program agree.
QString programVersion()
{
    return QStringLiteral(QUILLON_VERSION);
}

} // namespace app
