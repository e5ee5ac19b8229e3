#pragma once

// The 报表 menu of the main window: the roster, a subject's ranked list, the blank marking
// sheet, a class's report cards and the school's statistics table, each asked for in a small
// dialog and shown in the print preview. The commands keep the level gates of the windows
// whose data they print: the roster and the blank sheet list the student register, which the
// student entry window keeps from ordinary users; the score reports are open to everyone, as
// the score query is.

class QMenu;
class QWidget;

namespace app {

// Adds the five commands to `menu`; their dialogs and previews open over `window`.
void addReportCommands(QMenu* menu, QWidget* window);

} // namespace app
