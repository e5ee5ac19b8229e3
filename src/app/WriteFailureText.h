#pragma once

// Why a file could not be written, in words a clerk understands, from the system's error
// number; `problem` (the writer's own text) stands in for errors without words of their own.

#include <QString>

namespace app {

QString writeFailureReason(int systemError, const QString& problem);

} // namespace app
