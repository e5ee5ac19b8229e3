#pragma once

// The account check behind the login window, apart from the window so that its rules read
// in one place: three look-ups of tblUser, each reading the file afresh.

#include <QString>

namespace app {

struct LoginOutcome {
    enum class Result {
        Accepted,         // name and password match; level holds the account's level
        Rejected,         // no such account, an empty name, or a wrong password
        UserTableMissing, // tblUser has no file
        UserTableBroken,  // tblUser exists but cannot be read as a table
        LevelInvalid,     // the account's UserLevel is missing or not a whole number
    };
    Result result = Result::Rejected;
    QString level;   // Accepted: the text of UserLevel
    QString detail;  // UserTableMissing / UserTableBroken: the file and what is wrong
};

LoginOutcome checkLogin(const QString& userName, const QString& password);

} // namespace app
