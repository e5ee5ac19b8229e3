#pragma once

// The rules of the accounts in tblUser, in one place for the user administration window and
// the table tool's recovery commands, without Qt:
// - a name is stored as typed; it is unique when no account's name, both trimmed of leading
//   and trailing spaces, equals it (the comparison of the login); a name of spaces only is none;
// - a level is 1 (super administrator), 2 (administrator) or 3 (ordinary user), and UserID
//   holds the same value as UserLevel;
// - a new account's id is the last row's id plus one (store::nextId);
// - Password holds only the hashed form (PasswordHashing.h).
// These functions change the recordset only; the caller commits it and writes the table.

#include "store/Recordset.h"

#include <cstdint>
#include <string_view>

namespace accounts {

inline constexpr const char* UserTable = "tblUser";
inline constexpr const char* IdColumn = "id";
inline constexpr const char* NameColumn = "UserName";
inline constexpr const char* PasswordColumn = "Password";
inline constexpr const char* UserIdColumn = "UserID";
inline constexpr const char* LevelColumn = "UserLevel";

inline constexpr int SuperAdministrator = 1;
inline constexpr int Administrator = 2;
inline constexpr int OrdinaryUser = 3;

enum class AccountProblem {
    None,
    BadLevel,      // not 1, 2 or 3
    BlankName,     // empty or spaces only
    NameNotText,   // not well-formed UTF-8, or holds a control character
    NameTooLong,   // longer than the UserName column holds
    NameTaken,     // an account has the same name, both trimmed
    NoSuchAccount, // no account has the name
    NotHashed,     // the password given is not in the hashed form
};

bool isAccountLevel(std::int64_t level);

// The name with leading and trailing spaces removed (spaces only: a tab or a full-width space
// is part of the name).
std::string_view trimmedName(std::string_view name);
bool isBlankName(std::string_view name);

// Well-formed UTF-8 without control characters: what a person can type into the window's boxes,
// and what a table file can hold. Bytes that are not text would leave a file no reader accepts.
bool isTypedText(std::string_view text);

// Throws store::StoreError(UnknownColumn) when the table lacks a column of tblUser.
void requireUserColumns(const store::Recordset& users);

// The visible row of the first account, in file order, whose trimmed name equals the trimmed
// name (the account the login uses), or -1. A blank name finds no account.
int findAccount(const store::Recordset& users, std::string_view name);
bool nameTaken(const store::Recordset& users, std::string_view name);

// The rules for a new account, in this order: level, blank name, name text, length, taken.
AccountProblem checkNewAccount(const store::Recordset& users, std::string_view name, std::int64_t level);

// Appends the account when checkNewAccount and the password form allow it, and then only:
// id by the id rule, UserName as given, Password, UserID and UserLevel the level. The new row
// is the current row. Throws store::StoreError(BadValue) when the table's id column cannot hold
// the next id (the row is then not appended).
AccountProblem appendAccount(store::Recordset& users, std::string_view name, std::string_view passwordHash,
                             std::int64_t level);

// Sets the Password of the account findAccount finds, which becomes the current row.
AccountProblem setAccountPassword(store::Recordset& users, std::string_view name,
                                  std::string_view passwordHash);

} // namespace accounts
