#include "tools/AccountCommands.h"

#include "accounts/PasswordHashing.h"
#include "accounts/UserAccounts.h"
#include "store/AdoXml.h"
#include "store/Recordset.h"
#include "store/StoreError.h"
#include "tools/BackupCommands.h"
#include "tools/PasswordPrompt.h"
#include "tools/ToolOutput.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tools {

namespace {

using accounts::AccountProblem;

// Returns the exit code so that a caller can report and leave in one statement. The message
// promises that nothing was written, so use it only on paths that end before the file is replaced.
int refuse(const std::string& path, std::string_view problem)
{
    writeOut(stderr, "quillon-tables: " + path + ": " + std::string(problem) + "; nothing was written\n");
    return ExitRefused;
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

std::string problemText(AccountProblem problem, std::string_view name)
{
    // There is no default, so a compiler can point out an enumerator added later without a
    // message. None yields an empty text.
    switch (problem) {
    case AccountProblem::BadLevel:
        return "LEVEL must be 1 (super administrator), 2 (administrator) or 3 (ordinary user)";
    case AccountProblem::BlankName:
        return "the account name is empty";
    case AccountProblem::NameNotText:
        return "the account name is not UTF-8 text or holds a control character";
    case AccountProblem::NameTooLong:
        return "the account name " + quoted(name) + " is longer than the UserName column holds";
    case AccountProblem::NameTaken:
        return "an account named " + quoted(name) +
               " exists already (names are compared without leading and trailing spaces)";
    case AccountProblem::NoSuchAccount:
        return "no account is named " + quoted(name);
    case AccountProblem::NotHashed:
        return "the password could not be put in the hashed form";
    case AccountProblem::None:
        break;
    }
    return std::string();
}

std::string passwordProblem(PasswordInput input)
{
    switch (input) {
    case PasswordInput::NoInput:
        return "no password on standard input";
    case PasswordInput::Empty:
        return "the password is empty";
    case PasswordInput::TooLong:
        return "the password is longer than " + std::to_string(MaxPasswordBytes) + " bytes";
    case PasswordInput::NotText:
        return "the password is not UTF-8 text or holds a control character";
    case PasswordInput::Mismatch:
        return "the two passwords differ";
    case PasswordInput::Failed:
        return "standard input cannot be read";
    case PasswordInput::Read:
        break;
    }
    return std::string();
}

// The level as a whole number; the rules then decide whether it is one of the three.
bool parseLevel(std::string_view text, std::int64_t& level)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, level);
    // The whole text must be the number: "2x", "+2" and an empty argument are all refused, as
    // from_chars takes neither a plus sign nor leading spaces.
    return !text.empty() && error == std::errc() && stop == end;
}

store::Recordset openUsers(const std::string& path)
{
    store::Recordset users(store::readColumnsFile(path));
    accounts::requireUserColumns(users);
    return users;
}

// Commits before writing: a changed row written as a pending change would keep its old
// password in the file as the row's original value.
void writeUsers(store::Recordset& users, const std::string& path)
{
    users.updateBatch();
    // A save like any other: the replaced version is kept in the folder's backups.
    tools::writeTableOrProgramTable(users.storage(), path);
}

// Asks for the new password and hashes it; false after the message.
bool newPasswordHash(const std::string& path, std::string_view name, std::string& hash)
{
    // The typed password stays inside this function; only its hash goes back to the caller.
    SecretLine password;
    const PasswordInput input = readNewPassword(name, password);
    if (input != PasswordInput::Read) {
        refuse(path, passwordProblem(input));
        return false;
    }
    hash = accounts::hashPassword(password.bytes());
    // An empty hash signals failure and must not reach the table.
    if (hash.empty()) {
        refuse(path, "the password could not be hashed (out of memory)");
        return false;
    }
    return true;
}

int passwd(const std::string& path, std::string_view name)
{
    store::Recordset users = openUsers(path);
    // Asked before the password, so that nobody types one for an account that is not there.
    if (accounts::findAccount(users, name) < 0)
        return refuse(path, problemText(AccountProblem::NoSuchAccount, name));
    std::string hash;
    if (!newPasswordHash(path, name, hash))
        return ExitRefused;
    if (const AccountProblem problem = accounts::setAccountPassword(users, name, hash);
        problem != AccountProblem::None)
        return refuse(path, problemText(problem, name));
    writeUsers(users, path);
    writeOut(stdout, "new password set for the account " + quoted(name) + "\n");
    return ExitOk;
}

int adduser(const std::string& path, std::string_view name, std::string_view levelText)
{
    std::int64_t level = 0;
    // The level is settled before the file is opened, so a bad one is reported even when the file
    // cannot be read. parseLevel runs first because isAccountLevel needs its result.
    if (!parseLevel(levelText, level) || !accounts::isAccountLevel(level))
        return refuse(path, problemText(AccountProblem::BadLevel, name) + ", not " + quoted(levelText));
    store::Recordset users = openUsers(path);
    if (const AccountProblem problem = accounts::checkNewAccount(users, name, level);
        problem != AccountProblem::None)
        return refuse(path, problemText(problem, name));
    std::string hash;
    if (!newPasswordHash(path, name, hash))
        return ExitRefused;
    if (const AccountProblem problem = accounts::appendAccount(users, name, hash, level);
        problem != AccountProblem::None)
        return refuse(path, problemText(problem, name));
    // Reads from the current row, so appendAccount has to leave the recordset on the row it added.
    const std::string id = users.field(accounts::IdColumn).toText();
    writeUsers(users, path);
    writeOut(stdout,
             "account " + quoted(name) + " added with level " + std::to_string(level) + " (id " + id + ")\n");
    return ExitOk;
}

} // namespace

// runAccountCommand relies on this test: whatever is not passwd it runs as adduser.
bool isAccountCommand(std::string_view command)
{
    return command == "passwd" || command == "adduser";
}

int runAccountCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    // The caller must have found a command in argv[1]. The counts below include the program name
    // and the command, so passwd FILE NAME makes 4.
    const std::string_view command = argv[1];
    // A password is never taken from the command line: an extra argument is refused, not read.
    if (command == "passwd" && argc != 4)
        return usageError("passwd takes FILE and NAME; the password is read from standard input");
    if (command == "adduser" && argc != 5)
        return usageError("adduser takes FILE, NAME and LEVEL; the password is read from standard input");

    const std::string path = argv[2];
    try {
        if (command == "passwd")
            return passwd(path, argv[3]);
        return adduser(path, argv[3], argv[4]);
    } catch (const store::StoreError& error) {
        std::string problem = error.problem();
        if (error.kind() == store::ErrorKind::UnknownColumn)
            problem = "not a user table (" + problem + ")";
        // The error may name a file of its own; the command's path stands in when it names none.
        return refuse(error.file().empty() ? path : error.file(), problem);
    }
}

} // namespace tools
