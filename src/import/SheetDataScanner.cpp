/*
 * Reads worksheet rows in one forward pass over a writable buffer and reports them to a handler as
 * begin, cells, end. scan() walks the rows and cell() the children of one cell; both rest on small
 * helpers that match a tag, its attributes or its text at a cursor. startTag() is used to try one
 * name after another, so it leaves the cursor alone on a mismatch; a failure of the other helpers
 * ends the scan. Values are decoded over their own bytes, so the texts given to the handler lie in
 * the buffer, which may no longer hold the markup as it was.
 */
#include "import/SheetDataScanner.h"

#include <cstring>
#include <utility>

namespace spreadsheet {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void skipSpace(char*& at, const char* end)
{
    while (at != end && isSpace(*at))
        ++at;
}

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
}

// Writes one character as one to four bytes and returns the place after them: U+5143 (元) becomes
// E5 85 83.
char* putUtf8(char* out, unsigned long code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// Decodes the references of [begin, end) where they stand (a reference is never shorter than
// what it stands for) and ends the text with a NUL at its new end: the five named ones and
// character references. False for any other, which the parser of the whole part judges.
bool decodeInPlace(char* begin, char* end)
{
    // The text before the first reference already stands where it belongs, so writing starts at
    // that reference.
    char* out = static_cast<char*>(std::memchr(begin, '&', std::size_t(end - begin)));
    // end must be a byte that may be overwritten: callers pass the closing quote of a value or the
    // first byte of an end tag already matched.
    if (!out) {
        *end = '\0';
        return true;
    }
    for (char* at = out; at != end;) {
        if (*at != '&') {
            *out++ = *at++;
            continue;
        }
        char* semicolon = static_cast<char*>(std::memchr(at, ';', std::size_t(end - at)));
        if (!semicolon)
            return false;
        const std::string_view name(at + 1, std::size_t(semicolon - at - 1));
        if (name == "amp") {
            *out++ = '&';
        } else if (name == "lt") {
            *out++ = '<';
        } else if (name == "gt") {
            *out++ = '>';
        } else if (name == "quot") {
            *out++ = '"';
        } else if (name == "apos") {
            *out++ = '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Only a small x marks hex; "&#X41;" fails at the X, which is no digit.
            const bool hex = name[1] == 'x';
            unsigned long code = 0;
            std::size_t digits = 0;
            for (std::size_t k = hex ? 2 : 1; k < name.size(); ++k, ++digits) {
                const char c = name[k];
                unsigned digit = 0;
                if (c >= '0' && c <= '9')
                    digit = unsigned(c - '0');
                else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    digit = unsigned((c | 0x20) - 'a' + 10);
                else
                    return false;
                code = code * (hex ? 16 : 10) + digit;
                // Tested at each digit, so code never grows beyond 0x10FFFFFF before it is refused
                // and cannot overflow.
                if (code > 0x10FFFF)
                    return false;
            }
            // A NUL would end the text early, and surrogates are no characters of their own.
            if (digits == 0 || code == 0 || (code >= 0xD800 && code < 0xE000))
                return false;
            out = putUtf8(out, code);
        } else {
            return false;
        }
        at = semicolon + 1;
    }
    *out = '\0';
    return true;
}

} // namespace

SheetDataScanner::SheetDataScanner(std::string prefix) : m_prefix(std::move(prefix)) {}

// Past prefix + `name` at p, or nullptr when the bytes there are not that name or nothing
// follows it in the buffer.
char* SheetDataScanner::pastName(char* p, char* end, const char* name, std::size_t length) const
{
    const std::size_t prefix = m_prefix.size();
    // Asks for one byte more than the name, so that callers may look at the byte behind it without
    // a test of their own.
    if (std::size_t(end - p) <= prefix + length || (prefix && std::memcmp(p, m_prefix.data(), prefix) != 0) ||
        std::memcmp(p + prefix, name, length) != 0)
        return nullptr;
    return p + prefix + length;
}

// At "<": whether the tag is prefix + `name`; if so, moves past the name to its attributes.
bool SheetDataScanner::startTag(char*& at, char* end, const char* name, std::size_t length) const
{
    char* p = pastName(at + 1, end, name, length);
    // The name must end here, or a "c" would also match the start of "col".
    if (!p || (!isSpace(*p) && *p != '>' && *p != '/'))
        return false;
    at = p;
    return true;
}

// The attributes up to the end of the start tag: r, t and s are found, the others passed over.
bool SheetDataScanner::attributes(char*& at, char* end, Attributes& found) const
{
    for (;;) {
        // Remembers where the name or the last value ended: if no space was skipped, as in
        // r="A1"s="2", the tag is refused.
        const char* before = at;
        skipSpace(at, end);
        if (at == end)
            return false;
        if (*at == '>') {
            ++at;
            found.selfClosing = false;
            return true;
        }
        if (*at == '/') {
            if (end - at < 2 || at[1] != '>')
                return false;
            at += 2;
            found.selfClosing = true;
            return true;
        }
        if (at == before) // attributes stand apart
            return false;
        const char* name = at;
        while (at != end && isNameCharacter(*at))
            ++at;
        const std::size_t nameLength = std::size_t(at - name);
        skipSpace(at, end);
        if (nameLength == 0 || at == end || *at != '=')
            return false;
        ++at;
        skipSpace(at, end);
        if (at == end || (*at != '"' && *at != '\''))
            return false;
        const char quote = *at++;
        char* value = at;
        while (at != end && *at != quote && *at != '<')
            ++at;
        if (at == end || *at != quote)
            return false;
        char* close = at++;
        const char** kept = nullptr;
        // A prefixed name such as x:r is longer than one letter, so it is passed over like any
        // unknown attribute.
        if (nameLength == 1) {
            if (*name == 'r')
                kept = &found.reference;
            else if (*name == 't')
                kept = &found.type;
            else if (*name == 's')
                kept = &found.style;
        }
        if (kept) {
            // The NUL may replace the closing quote, as the cursor is already past it.
            if (!decodeInPlace(value, close))
                return false;
            *kept = value;
        }
    }
}

// The text up to the element's end tag, decoded; white space alone is no text.
bool SheetDataScanner::text(char*& at, char* end, const char* name, std::size_t length,
                            const char*& out) const
{
    // The first "<" must open the end tag, so a child element, comment or CDATA section makes this
    // fail.
    char* tag = static_cast<char*>(std::memchr(at, '<', std::size_t(end - at)));
    if (!tag)
        return false;
    char* after = tag;
    if (!endTag(after, end, name, length))
        return false;
    bool blank = true;
    // Judged before decoding: "&#32;" counts as text, and a text that is not blank keeps its outer
    // spaces.
    for (const char* c = at; blank && c != tag; ++c)
        blank = isSpace(*c);
    if (blank) {
        out = "";
    } else {
        // Only after the end tag has been matched, since a text of unchanged length puts its NUL
        // over the first byte of that tag.
        if (!decodeInPlace(at, tag))
            return false;
        out = at;
    }
    at = after;
    return true;
}

bool SheetDataScanner::endTag(char*& at, char* end, const char* name, std::size_t length) const
{
    if (end - at < 2 || at[0] != '<' || at[1] != '/')
        return false;
    char* p = pastName(at + 2, end, name, length);
    if (!p)
        return false;
    skipSpace(p, end);
    if (p == end || *p != '>')
        return false;
    at = p + 1;
    return true;
}

bool SheetDataScanner::cell(char*& at, char* end, SheetDataHandler& handler) const
{
    Attributes found;
    if (!attributes(at, end, found))
        return false;
    ScannedCell cell;
    cell.reference = found.reference;
    cell.type = found.type;
    cell.style = found.style;
    cell.isInline = found.type && std::strcmp(found.type, "inlineStr") == 0;
    bool haveValue = false;
    bool haveInline = false;
    for (bool closed = found.selfClosing; !closed;) {
        skipSpace(at, end);
        if (at == end || *at != '<')
            return false;
        if (at + 1 != end && at[1] == '/') {
            if (!endTag(at, end, "c", 1))
                return false;
            break;
        }
        Attributes child;
        if (startTag(at, end, "v", 1)) {
            // The first <v> holds the value, as the reader of the whole part takes it.
            const char* value = "";
            if (!attributes(at, end, child) || (!child.selfClosing && !text(at, end, "v", 1, value)))
                return false;
            if (!haveValue)
                cell.value = value;
            haveValue = true;
        } else if (startTag(at, end, "f", 1)) {
            // The formula is read only to get past it; its text is dropped.
            const char* formula = "";
            if (!attributes(at, end, child) || (!child.selfClosing && !text(at, end, "f", 1, formula)))
                return false;
        } else if (startTag(at, end, "is", 2)) {
            // One plain <t>: rich text (runs, phonetic guides) is left to the whole part's reader.
            if (haveInline || !attributes(at, end, child))
                return false;
            haveInline = true;
            if (child.selfClosing)
                continue;
            skipSpace(at, end);
            if (at == end || *at != '<' || !startTag(at, end, "t", 1) || !attributes(at, end, child))
                return false;
            if (!child.selfClosing && !text(at, end, "t", 1, cell.inlineText))
                return false;
            // A second t or any other element here stands where the end tag is due and is refused.
            skipSpace(at, end);
            if (!endTag(at, end, "is", 2))
                return false;
        } else {
            return false;
        }
    }
    // Handed on only once the whole element has been read, so a cell that is refused halfway never
    // reaches the handler.
    handler.cell(cell);
    return true;
}

bool SheetDataScanner::scan(char* begin, char* end, SheetDataHandler& handler)
{
    for (char* at = begin;;) {
        skipSpace(at, end);
        // An empty range, or one of white space alone, is a success with no rows.
        if (at == end)
            return true;
        Attributes row;
        if (*at != '<' || !startTag(at, end, "row", 3) || !attributes(at, end, row))
            return false;
        // A failure further on leaves this row without its endRow(), so a handler must be able to
        // drop a row it has begun.
        handler.beginRow(row.reference);
        // A self-closing row gives beginRow() and endRow() with no cells between.
        while (!row.selfClosing) {
            skipSpace(at, end);
            if (at == end || *at != '<')
                return false;
            if (at + 1 != end && at[1] == '/') {
                if (!endTag(at, end, "row", 3))
                    return false;
                break;
            }
            if (!startTag(at, end, "c", 1) || !cell(at, end, handler))
                return false;
        }
        handler.endRow();
    }
}

} // namespace spreadsheet
