#pragma once

// The makers' credit: it ends every caption, titles every message box and heads a printed
// page when the school has no name in the settings. Qt Core only, so that the table tool
// prints it too.

#include <QString>

namespace app {

// The credit, with its own leading dash ("-设计制作 ...").
QString CreditText();

} // namespace app
