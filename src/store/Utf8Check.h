#pragma once

// Checking that bytes are well-formed UTF-8, fast enough to run over a whole table file
// before it is parsed, and writing code points as UTF-8. Not part of the store's public
// interface.

#include <cstddef>
#include <string>
#include <string_view>

namespace store::utf8 {

// Offset of the first byte that does not belong to well-formed UTF-8, or npos. Overlong
// forms, surrogates (U+D800-U+DFFF) and code points past U+10FFFF are refused; a NUL is
// well-formed (where a table file may hold one is the reader's business, ControlCharacters.h).
std::size_t firstInvalid(std::string_view bytes);

inline bool isValid(std::string_view bytes)
{
    return firstInvalid(bytes) == std::string_view::npos;
}

// Appends the UTF-8 form of `codePoint` (at most U+10FFFF).
void append(std::string& out, char32_t codePoint);

} // namespace store::utf8
