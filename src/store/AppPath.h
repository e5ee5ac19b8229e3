#pragma once

// The program folder: where the tables and UserDefault.ini live.

#include <string>

namespace store {

// The program folder with a trailing "/": the executable's own folder, unless the program
// was started with another data folder or a test has pointed it elsewhere.
std::string AppPath();

// Points AppPath at another folder (a trailing "/" is added when missing); an empty text
// returns to the executable's folder. The program does this once at start-up for its
// --data option; tests do it for a scratch folder.
void setProgramFolder(const std::string& folder);
inline void setAppPathForTesting(const std::string& folder) { setProgramFolder(folder); }

// The executable's own folder with a trailing "/", where the shipped tables are installed.
std::string executableFolder();

} // namespace store
