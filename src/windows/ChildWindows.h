#pragma once

// Registers every child window of the program with the main window's registry.

#include "app/ChildWindowRegistry.h"

namespace app {

ChildWindowRegistry childWindows();

} // namespace app
