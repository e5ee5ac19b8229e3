#include "app/LoginCheck.h"

#include "app/PasswordHash.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/clsCurrentDb.h"

#include <filesystem>

namespace app {

namespace {

const std::string UserTable = "tblUser";

QString lookUp(const char* resultColumn, const std::string& userName)
{
    return QString::fromStdString(store::GetFieldValue(UserTable, resultColumn, "UserName", userName).toText());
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
    const std::string path = store::tablePath(UserTable);
    // A missing table would read as "no such account"; say what is really wrong instead.
    if (!std::filesystem::exists(path))
        return {Result::UserTableMissing, {}, QString::fromStdString(path)};

    const std::string name = userName.toStdString();
    try {
        if (lookUp("UserName", name).isEmpty())
            return {Result::Rejected, {}, {}};
        if (!verifyPassword(password, lookUp("Password", name)))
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
