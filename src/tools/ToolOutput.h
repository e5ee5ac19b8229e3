#pragma once

// What every command of the table tool returns and how it writes what it says.

#include <cstdio>
#include <string_view>

namespace tools {

// Exit statuses: done; refused, or a file that could not be read or written (said on
// standard error, nothing changed); a wrong command line.
inline constexpr int ExitOk = 0;
inline constexpr int ExitRefused = 1;
inline constexpr int ExitUsage = 2;

// Writes the text and flushes it at once; false when the stream did not take all of it.
inline bool writeOut(std::FILE* stream, std::string_view text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

} // namespace tools
