#pragma once

// Who is logged in: set once by a successful login, kept until the run ends.

#include <QString>

#include <optional>

namespace app {

// "1", "2" or "3" after a successful login; empty before.
const QString& CurrentUserLevel();
void setCurrentUserLevel(const QString& level);

// The name the user logged in with (without the spaces the look-up ignores); empty before.
// The score trail and the subject locks record it.
const QString& CurrentUserName();
void setCurrentUserName(const QString& name);

bool LoginOk();
void setLoginOk(bool ok);

// CurrentUserLevel read as a whole number; no value when it is not one.
std::optional<int> currentUserLevelNumber();

} // namespace app
