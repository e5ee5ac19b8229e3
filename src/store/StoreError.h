#pragma once

// The one error type of the store. It names the file (when there is one) and says what was
// wrong, in plain words that a window can show after its own Chinese message.

#include <stdexcept>
#include <string>

namespace store {

enum class ErrorKind {
    Unreadable,    // the file cannot be opened or read
    Malformed,     // not well-formed XML, truncated, empty, invalid UTF-8
    NotATableFile, // well-formed XML that is not a table file
    UnknownColumn, // a column the caller names that the file does not declare
    BadValue,      // a value that a column's declared type cannot hold
    NoCurrentRow,  // a field read or written with no current row
    WriteRefused,  // a file that could not be written (the old file is kept)
    Unsupported,   // a file that can be read but not written back (hierarchical)
    Busy,          // another run holds the table (its save lock) longer than a save waits
};

class StoreError : public std::runtime_error {
public:
    StoreError(ErrorKind kind, std::string file, const std::string& problem);

    ErrorKind kind() const { return m_kind; }
    const std::string& file() const { return m_file; } // "" when no file is involved
    // What was wrong, one line: control characters of a quoted value are shown as escapes
    // (\t, \n, \r, \x01), in what() too.
    const std::string& problem() const { return m_problem; }

private:
    ErrorKind m_kind;
    std::string m_file;
    std::string m_problem;
};

} // namespace store
