#pragma once

// Opens a file with the desktop's default program and says, once, whether a program took it.
// On Linux and the BSDs that is xdg-open run as a process of its own: its exit status tells
// whether the desktop has a program for the file, which QDesktopServices::openUrl does not
// (it reports success as soon as xdg-open starts). The event loop runs meanwhile.

#include <QString>

#include <functional>

namespace app {

// Starts the opener for `path` and returns at once; `done` is called later, from the event
// loop, with true when the opener handed the file to a program: it ended with status 0, or
// it is still running after the wait limit (some openers wait for the program they start).
// False when it could not be started or ended otherwise. On Windows the shell reports at once.
using OpenReport = std::function<void(bool opened)>;
void openWithDesktopProgram(const QString& path, OpenReport done);

// How long an opener may run before it counts as having handed the file over (10 s). Tests
// shorten it; 0 restores it. Returns the previous setting (0 for the default).
int setOpenerWaitLimit(int milliseconds);

} // namespace app
