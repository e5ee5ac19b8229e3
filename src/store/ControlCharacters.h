#pragma once

// Control characters in table files: the C0 controls U+0000-U+001F other than TAB, LF and CR.
// The recordset platform writes them raw inside text values (a register with one pasted
// control character in an address) and reads such files again, although XML has no room for
// them. The reader takes them inside attribute values and nowhere else; for the XML parser,
// which takes a NUL for the end of its text, they are first put in a form of two bytes that
// no UTF-8 text and no decoded character reference holds, and turned back when a value is
// read. Not part of the store's public interface.

#include <cstddef>
#include <string>
#include <string_view>

namespace store::controls {

inline bool isControl(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
}

// Offset of the first control character in `text`, or npos. Sixteen bytes at a time: the tree
// reader runs it over every file it reads.
std::size_t first(std::string_view text);

// Offset of the first control character that stands outside an attribute value (in text
// between elements, in a name, a comment, a declaration), or npos.
std::size_t firstOutsideValues(std::string_view text);

// `text` with every control character as its two-byte form; returns how many there were.
std::size_t protect(std::string_view text, std::string& out);

// How many control characters in their two-byte form `value` holds.
std::size_t countProtected(std::string_view value);

// `value` with the two-byte forms turned back into control characters: `value` itself when it
// holds none, else the text built in `scratch`.
std::string_view restore(std::string_view value, std::string& scratch);
std::string restored(std::string_view value);

// The offset in the original text of `offset` in the protected text.
std::size_t originalOffset(std::string_view protectedText, std::size_t offset);

} // namespace store::controls
