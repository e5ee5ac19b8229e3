/*
 * Keeps the level text and the login flag for the whole process in function-local statics; setting
 * one leaves the other unchanged.
 */
#include "app/LoginState.h"

namespace app {

namespace {

QString& levelText()
{
    static QString level;
    return level;
}

bool& loginSucceeded()
{
    static bool ok = false;
    return ok;
}

} // namespace

const QString& CurrentUserLevel() { return levelText(); }

void setCurrentUserLevel(const QString& level) { levelText() = level; }

bool LoginOk() { return loginSucceeded(); }

void setLoginOk(bool ok) { loginSucceeded() = ok; }

// Parsed on each call: "2" gives 2, while empty text gives no value, not 0.
std::optional<int> currentUserLevelNumber()
{
    bool ok = false;
    const int level = levelText().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return level;
}

} // namespace app
