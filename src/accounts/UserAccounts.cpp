/*
 * Checks and changes account rows in a recordset that the caller passes in. Names are compared
 * through trimmedName everywhere, so finding an account, the uniqueness check and the password
 * change agree on which row a name means. Both changing functions settle every refusal and convert
 * every value before they touch a row, and report a refusal as an AccountProblem, while store
 * errors other than an unfit name reach the caller as exceptions.
 */
#include "accounts/UserAccounts.h"

#include "accounts/PasswordHashing.h"
#include "store/StoreError.h"
#include "store/TableOperations.h"
#include "store/Utf8Check.h"

#include <string>

namespace accounts {

namespace {

bool holdsControlCharacter(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, a byte of a multi-byte UTF-8 sequence is negative and would pass
        // as below 0x20; unsigned, it is 0x80 or more and never matches.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

// The stored name as text, whatever kind the file declared the column; no value for a null name.
bool storedName(const store::Value& value, std::string& text)
{
    if (value.isNull())
        return false;
    text = value.kind() == store::Value::Kind::Text ? value.asText() : value.toText();
    return true;
}

} // namespace

bool isAccountLevel(std::int64_t level)
{
    return level >= SuperAdministrator && level <= OrdinaryUser;
}

std::string_view trimmedName(std::string_view name)
{
    // For two spaces, "Li Na" and one space, first is 2 and last is 6, so 5 characters are kept,
    // the inner space among them. The result is a view into the caller's text and must not outlive
    // it.
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

bool isBlankName(std::string_view name)
{
    return trimmedName(name).empty();
}

bool isTypedText(std::string_view text)
{
    return store::utf8::isValid(text) && !holdsControlCharacter(text);
}

void requireUserColumns(const store::Recordset& users)
{
    // The index is not used: the call is made for the exception it throws when the column is
    // missing.
    for (const char* column : {IdColumn, NameColumn, PasswordColumn, UserIdColumn, LevelColumn})
        users.fieldIndex(column);
}

int findAccount(const store::Recordset& users, std::string_view name)
{
    const std::string_view wanted = trimmedName(name);
    // Without this, a blank name would match a row whose stored name is blank too.
    if (wanted.empty())
        return -1;
    const int nameIndex = users.fieldIndex(NameColumn);
    std::string text;
    for (int row = 0; row < users.recordCount(); ++row) {
        if (storedName(users.valueAt(row, nameIndex), text) && trimmedName(text) == wanted)
            return row;
    }
    return -1;
}

bool nameTaken(const store::Recordset& users, std::string_view name)
{
    return findAccount(users, name) >= 0;
}

AccountProblem checkNewAccount(const store::Recordset& users, std::string_view name, std::int64_t level)
{
    if (!isAccountLevel(level))
        return AccountProblem::BadLevel;
    if (isBlankName(name))
        return AccountProblem::BlankName;
    if (!isTypedText(name))
        return AccountProblem::NameNotText;
    // A trial conversion, its result dropped, lets the column itself decide whether the name fits,
    // so no length is repeated here.
    const store::Column& nameColumn = users.column(users.fieldIndex(NameColumn));
    try {
        nameColumn.convertForAssignment(store::Value::text(std::string(name)));
    } catch (const store::StoreError& error) {
        // Other kinds of error say nothing about the name's length, so they go on to the caller.
        if (error.kind() != store::ErrorKind::BadValue)
            throw;
        return AccountProblem::NameTooLong;
    }
    if (nameTaken(users, name))
        return AccountProblem::NameTaken;
    return AccountProblem::None;
}

AccountProblem appendAccount(store::Recordset& users, std::string_view name, std::string_view passwordHash,
                             std::int64_t level)
{
    if (const AccountProblem problem = checkNewAccount(users, name, level); problem != AccountProblem::None)
        return problem;
    if (!isHashedPassword(passwordHash))
        return AccountProblem::NotHashed;
    // Every value is converted before the row is appended, so a refusal leaves no half row.
    const auto convert = [&users](const char* column, const store::Value& value) {
        return users.column(users.fieldIndex(column)).convertForAssignment(value);
    };
    const store::Value levelValue = store::Value::integer(level);
    // The id is taken before addNew, so the new row has no part in it. If the column cannot hold
    // it, the conversion throws here, with the recordset still unchanged.
    const store::Value id = convert(IdColumn, store::Value::integer(store::nextId(users)));
    const store::Value userName = convert(NameColumn, store::Value::text(std::string(name)));
    const store::Value password = convert(PasswordColumn, store::Value::text(std::string(passwordHash)));
    const store::Value userId = convert(UserIdColumn, levelValue);
    const store::Value userLevel = convert(LevelColumn, levelValue);

    users.addNew();
    users.setField(IdColumn, id);
    users.setField(NameColumn, userName);
    users.setField(PasswordColumn, password);
    // UserID carries the level too: that is how the tables were always written.
    users.setField(UserIdColumn, userId);
    users.setField(LevelColumn, userLevel);
    users.update();
    return AccountProblem::None;
}

AccountProblem setAccountPassword(store::Recordset& users, std::string_view name,
                                  std::string_view passwordHash)
{
    // The account is looked up before the hash is checked, so an unknown name gives NoSuchAccount
    // even when the hash is unfit as well.
    const int row = findAccount(users, name);
    if (row < 0)
        return AccountProblem::NoSuchAccount;
    if (!isHashedPassword(passwordHash))
        return AccountProblem::NotHashed;
    const int passwordIndex = users.fieldIndex(PasswordColumn);
    const store::Value password =
        users.column(passwordIndex).convertForAssignment(store::Value::text(std::string(passwordHash)));
    // The move comes after the conversion, so a value the column refuses leaves the current row
    // where it was.
    users.moveTo(row);
    users.setField(passwordIndex, password);
    users.update();
    return AccountProblem::None;
}

} // namespace accounts
