#pragma once

// The table tool's account recovery, for the administrator who has lost the last super
// administrator or forgotten a password:
//   passwd FILE NAME         a new password for the account NAME
//   adduser FILE NAME LEVEL  a new account, with the rules of the user administration window
// The password comes from standard input (PasswordPrompt.h), never from the command line. The
// file is written atomically, and not at all when anything is refused.

#include <string_view>

namespace tools {

bool isAccountCommand(std::string_view command);

// Runs passwd or adduser (argv[1]) with the tool's arguments. Returns 0 when done, 1 when the
// command was refused or the table could not be read or written (said on standard error, the
// file unchanged), or what usageError returns for a wrong number of arguments.
int runAccountCommand(int argc, char** argv, int (*usageError)(std::string_view problem));

} // namespace tools
