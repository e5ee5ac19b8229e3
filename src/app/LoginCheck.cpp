#include "app/LoginCheck.h"

#include "app/PasswordHash.h"
#include "app/TableMessages.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <algorithm>

namespace app {

namespace {

const std::string UserTable = "tblUser";

QString lookUp(const char* resultColumn, const std::string& userName)
{
    return QString::fromStdString(
        store::GetFieldValue(UserTable, resultColumn, "UserName", userName).toText());
}

// The look-up trims spaces on both sides, so a name of spaces alone would find an account
// whose stored name is spaces: such a name is empty, and an empty name never logs in.
bool isBlankName(const QString& userName)
{
    return std::all_of(userName.cbegin(), userName.cend(), [](QChar c) { return c == u' '; });
}

bool isWholeNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

} // namespace

LoginOutcome checkLogin(const QString& userName, const QString& password)
{
    using Result = LoginOutcome::Result;
    const std::string name = userName.toStdString();
    try {
        // A missing table would read as "no such account"; say what is really wrong instead.
        // Asked of the store, so that a database's tblUser counts as well as the file.
        if (!store::Db().OpenXMl(UserTable))
            return {Result::UserTableMissing, {}, tableFilePath(UserTable)};
        if (isBlankName(userName))
            return {Result::Rejected, {}, {}};
        // An unknown name pays for a password check too, and reads the table as often as a
        // known one: the time of a refusal must not tell which names have accounts.
        const bool known = !lookUp("UserName", name).isEmpty();
        const QString stored = lookUp("Password", name);
        if (!known) {
            spendPasswordCheck(password);
            return {Result::Rejected, {}, {}};
        }
        if (!verifyPassword(password, stored))
            return {Result::Rejected, {}, {}};
        const QString level = lookUp("UserLevel", name);
        // Every level gate reads the level as a number, so an account without one cannot log in.
        if (!isWholeNumber(level))
            return {Result::LevelInvalid, {}, {}};
        return {Result::Accepted, level, {}};
    } catch (const store::StoreError& error) {
        return {Result::UserTableBroken, {}, QString::fromStdString(error.what())};
    }
}

} // namespace app
