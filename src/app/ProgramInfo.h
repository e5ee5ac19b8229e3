#pragma once

// The program's name and version as the user reads them: on the command line, in the
// 关于 box and on the application object.

#include <QString>

namespace app {

QString programName();    // "Quillon"
QString programVersion(); // the build's project version, e.g. "0.1"

} // namespace app
