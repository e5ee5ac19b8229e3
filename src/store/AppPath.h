#pragma once

// The program folder: where the tables and UserDefault.ini live.

#include <string>

namespace store {

// The program folder with a trailing "/": the executable's own folder, unless a test has
// pointed it elsewhere with setAppPathForTesting.
std::string AppPath();

// Points AppPath at another folder (a trailing "/" is added when missing); an empty text
// returns to the executable's folder.
void setAppPathForTesting(const std::string& folder);

} // namespace store
