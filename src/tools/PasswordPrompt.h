#pragma once

// How the table tool takes a new password: from standard input only, never from its command
// line (where any user of the machine could read it in the process list). At a terminal it asks
// twice on standard error with the echo off; from a pipe or a file it takes the first line.

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

inline constexpr std::size_t MaxPasswordBytes = 1024;

// A password's bytes in a buffer reserved once, so that it never moves, and wiped when dropped.
class SecretLine {
public:
    SecretLine();
    ~SecretLine();
    SecretLine(const SecretLine&) = delete;
    SecretLine& operator=(const SecretLine&) = delete;

    std::string_view bytes() const { return m_bytes; }
    std::string& buffer() { return m_bytes; }

private:
    std::string m_bytes;
};

enum class PasswordInput {
    Read,     // the password is in the line
    NoInput,  // standard input ended before a line
    Empty,    // an empty line
    TooLong,  // more than MaxPasswordBytes
    NotText,  // not well-formed UTF-8, or a control character
    Mismatch, // at a terminal: the second entry differs from the first
    Failed,   // standard input could not be read
};

// Reads the new password for `accountName` as described above. Line ends (LF or CR LF) are not
// part of the password.
PasswordInput readNewPassword(std::string_view accountName, SecretLine& password);

} // namespace tools
