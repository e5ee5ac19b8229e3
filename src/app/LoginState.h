#pragma once

// Who is logged in: set once by a successful login, kept until the run ends.

#include <QString>

#include <optional>

namespace app {

// "1", "2" or "3" after a successful login; empty before.
const QString& CurrentUserLevel();
void setCurrentUserLevel(const QString& level);

bool LoginOk();
void setLoginOk(bool ok);

// CurrentUserLevel read as a whole number; no value when it is not one.
std::optional<int> currentUserLevelNumber();

} // namespace app
