/*
 * Holds the login state of the run in function-local statics, each created at first use. The three
 * setters are independent, so a login has to set level, name and success itself.
 */
#include "app/LoginState.h"

namespace app {

namespace {

QString& levelText()
{
    static QString level;
    return level;
}

QString& userName()
{
    static QString name;
    return name;
}

bool& loginSucceeded()
{
    static bool ok = false;
    return ok;
}

} // namespace

const QString& CurrentUserLevel() { return levelText(); }

void setCurrentUserLevel(const QString& level) { levelText() = level; }

const QString& CurrentUserName() { return userName(); }

void setCurrentUserName(const QString& name) { userName() = name; }

bool LoginOk() { return loginSucceeded(); }

void setLoginOk(bool ok) { loginSucceeded() = ok; }

std::optional<int> currentUserLevelNumber()
{
    bool ok = false;
    const int level = levelText().toInt(&ok);
    // An empty or non-numeric level gives no value, so it cannot be mistaken for level 0.
    if (!ok)
        return std::nullopt;
    return level;
}

} // namespace app
