#include "store/StoreError.h"

#include <string_view>

namespace store {

namespace {

// Control characters shown as escapes, so that a message quoting a value with a raw CR or LF
// stays one line: \t, \n, \r, and \xNN for the others.
std::string showable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out.push_back(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
        }
    }
    return out;
}

std::string describe(const std::string& file, const std::string& problem)
{
    if (file.empty())
        return problem;
    return showable(file) + ": " + problem;
}

} // namespace

StoreError::StoreError(ErrorKind kind, std::string file, const std::string& problem)
    : std::runtime_error(describe(file, showable(problem))), m_kind(kind), m_file(std::move(file)),
      m_problem(showable(problem))
{
}

} // namespace store
