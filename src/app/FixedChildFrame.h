#pragma once

// A child window of the main window with a fixed dialog border: the sub-window that holds it
// has a title bar with a close box only (no minimise or maximise button) and the user cannot
// resize it.

class QWidget;

namespace app {

// Gives the child's sub-window the fixed border, fits it as FitChild does (which also appends
// the credit), and keeps it at that size. May run again: each run fits the window anew.
void FitFixedChild(QWidget* childWindow);

} // namespace app
