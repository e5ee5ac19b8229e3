#include "store/DataScanner.h"

#include "store/Utf8Check.h"
#include "store/ValueScan.h"

#include <cstdint>
#include <cstring>

namespace store {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Name characters as the XML parser takes them: ASCII letters, '_', ':' and every byte of a
// multi-byte character may start a name; digits, '-' and '.' may follow.
bool isNameStart(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == ':' || b >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isPlainName(std::string_view name)
{
    if (name.empty() || !isNameStart(name.front()))
        return false;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

// A prefix or local name: a name without a colon (a start digit is fine after the colon).
bool isNamePart(std::string_view part)
{
    if (part.empty())
        return false;
    for (char c : part) {
        if (!isNameChar(c) || c == ':')
            return false;
    }
    return true;
}

// An attribute that would bind a namespace inside a row: the scanner resolves no names, so a
// column of that name would change what the row's own name means.
bool isNamespaceDeclaration(std::string_view name)
{
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

std::uint64_t load64(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t load32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same `size` bytes at `a` and `b`, compared in words inline: the names compared here are
// a few bytes long (four to fifteen for two to five Chinese characters), and a call of memcmp
// costs more than the comparison. The last word may overlap the one before it.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, std::size_t size)
{
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 < size; i += 8) {
            if (load64(a + i) != load64(b + i))
                return false;
        }
        return load64(a + size - 8) == load64(b + size - 8);
    }
    if (size >= 4)
        return load32(a) == load32(b) && load32(a + size - 4) == load32(b + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

DataScanner::DataScanner(TextWindow& window, const char* start, const Names& names, RowBuilder& builder)
    : m_window(window), m_pos(start), m_end(window.text().data() + window.text().size()),
      m_dataStart(window.offsetOf(start)), m_builder(builder), m_checkValues(!window.checked()),
      m_rowStart("<" + names.row + ":" + names.rowElement), m_forceNull(names.rowset + ":forcenull")
{
    const auto tag = [&](const char* open, const char* local) { return open + names.rowset + ":" + local; };
    m_tags = Tags{tag("<", "update"),    tag("</", "update"), tag("<", "original"),
                  tag("</", "original"), tag("<", "insert"),  tag("</", "insert"),
                  tag("<", "delete"),    tag("</", "delete"), tag("</", "data")};
    m_usable = isNamePart(names.rowset) && isNamePart(names.row) && isNamePart(names.rowElement) &&
               isNameStart(names.row.front());
    m_attributeStarts.resize(builder.columnCount());
    for (std::size_t i = 0; i < builder.columnCount(); ++i) {
        const std::string& name = builder.xmlName(i);
        if (isPlainName(name))
            m_attributeStarts[i] = name + "='";
        if (isNamespaceDeclaration(name))
            m_usable = false;
    }
    m_wideStarts.resize(m_attributeStarts.size());
    for (std::size_t i = 0; i < m_attributeStarts.size(); ++i) {
        const std::string& start = m_attributeStarts[i];
        WideStart& wide = m_wideStarts[i];
        std::memset(wide.bytes, 0, sizeof wide.bytes);
        wide.size = 0;
        if (start.empty() || start.size() > sizeof wide.bytes)
            continue;
        std::memcpy(wide.bytes, start.data(), start.size());
        wide.size = static_cast<std::uint32_t>(start.size());
        wide.mask = start.size() == 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << start.size()) - 1;
    }
#if defined(QUILLON_SCAN_AVX2)
    m_avx2 = scan::width() == scan::Width::Avx2;
#endif
}

bool DataScanner::read()
{
    if (!m_usable)
        return false;
    while (m_place != Place::AfterRoot) {
        if (!readPiece())
            return false;
    }
    return onlySpaceToTheEnd();
}

// One tag or row, or a run of plain rows. A piece may stand across the end of the window: when
// it does not read and the file has more, the window reads on (at least twice as far) and the
// piece is read again, from m_pieceStart: the start of the piece, or of the row of a run that
// did not read. Only a piece that has read changes the rows, so reading one again is safe.
bool DataScanner::readPiece()
{
    if (static_cast<std::size_t>(m_end - m_pos) < kLookAhead && !m_window.atEnd() && !readOn(m_pos, 0))
        return false;
    for (;;) {
        m_pieceStart = m_pos;
        if (readPieceAt())
            return true;
        if (m_refused || m_window.atEnd())
            return false;
        if (!readOn(m_pieceStart, 2 * static_cast<std::size_t>(m_end - m_pieceStart) + kLookAhead))
            return false;
    }
}

// Plain rows, one after the other, the first one's start taken: the rows of a data section
// follow each other with nothing but space between them, and reading them in one loop saves a
// piece for each. Stops after a row where the window holds less than kLookAhead bytes more, or
// where no row start follows.
bool DataScanner::readPlainRows()
{
    for (;;) {
        m_builder.beginPlainRow();
        if (!readRow())
            return false;
        m_builder.endPlainRow();
        if (m_builder.rowsRead() == kRowsBeforeEstimate)
            expectTheRest();
        m_pieceStart = m_pos;
        if (static_cast<std::size_t>(m_end - m_pos) < kLookAhead)
            return true;
        skipSpace();
        if (!takeRowStart())
            return true;
    }
}

// The piece that may stand at this place of the data section:
//   data:     <z:row .../>, <rs:update>, <rs:insert>, <rs:delete> or </rs:data>
//   update:   <rs:original> <z:row .../> </rs:original> [<z:row .../>] </rs:update>
//   insert, delete: <z:row .../> or the end tag of the block
bool DataScanner::readPieceAt()
{
    skipSpace();
    switch (m_place) {
    case Place::Data:
        if (takeRowStart())
            return readPlainRows();
        return takeTagTo(m_tags.update, Place::UpdateStart) || takeTagTo(m_tags.insert, Place::Insert) ||
               takeTagTo(m_tags.deleteStart, Place::Delete) || takeTagTo(m_tags.dataEnd, Place::AfterData);
    case Place::UpdateStart:
        return takeTagTo(m_tags.original, Place::Original);
    case Place::Original:
        if (!takeRowStart())
            return false;
        m_builder.beginRow();
        if (!readRow())
            return false;
        m_builder.endOriginal();
        m_place = Place::OriginalEnd;
        return true;
    case Place::OriginalEnd:
        return takeTagTo(m_tags.originalEnd, Place::Changed);
    case Place::Changed:
        if (takeRowStart()) {
            m_builder.beginChangedRow();
            if (!readRow())
                return false;
            m_place = Place::UpdateEnd;
            return true;
        }
        [[fallthrough]]; // no changed row: only the end of the update may follow
    case Place::UpdateEnd:
        if (!takeTagTo(m_tags.updateEnd, Place::Data))
            return false;
        m_builder.endUpdate();
        return true;
    case Place::Insert:
    case Place::Delete: {
        const bool inserted = m_place == Place::Insert;
        if (takeRowStart()) {
            m_builder.beginRow(inserted);
            if (!readRow())
                return false;
            if (inserted)
                m_builder.endInsertedRow();
            else
                m_builder.endDeletedRow();
            return true;
        }
        return takeTagTo(inserted ? m_tags.insertEnd : m_tags.deleteEnd, Place::Data);
    }
    case Place::AfterData:
        return takeTagTo("</xml", Place::AfterRoot);
    case Place::AfterRoot:
        break;
    }
    return false;
}

// Tells the builder how many rows the file holds, about, from the bytes that the first rows
// took: its columns then have their room from the start and are not moved as they grow.
void DataScanner::expectTheRest()
{
    const std::size_t total = m_window.totalBytes();
    const std::size_t read = m_window.offsetOf(m_pos);
    if (total == 0 || read <= m_dataStart || total <= read)
        return;
    const double bytesPerRow = double(read - m_dataStart) / double(kRowsBeforeEstimate);
    m_builder.expectRows(kRowsBeforeEstimate + std::size_t(double(total - read) / bytesPerRow * 1.02) + 16);
}

bool DataScanner::takeTagTo(std::string_view tag, Place next)
{
    if (!takeTag(tag))
        return false;
    m_place = next;
    return true;
}

// After the root element: nothing but space, to the end of the file.
bool DataScanner::onlySpaceToTheEnd()
{
    for (;;) {
        skipSpace();
        if (!atEnd())
            return false;
        if (m_window.atEnd())
            return true;
        if (!readOn(m_pos, kLookAhead))
            return false;
    }
}

// Reads on from `from` (0 bytes wanted: as far as the window holds) and takes the new window.
bool DataScanner::readOn(const char* from, std::size_t wanted)
{
    if (!m_window.readOn(from, wanted == 0 ? m_window.capacity() : wanted))
        return false;
    const std::string_view text = m_window.text();
    m_pos = text.data();
    m_end = text.data() + text.size();
    return true;
}

// Attributes up to "/>". A row with content (">") is a parent row of a hierarchical table.
bool DataScanner::readRow()
{
    for (;;) {
        readColumnsInOrder();
        if (m_refused)
            return false;
        const bool spaced = skipSpace();
        if (atEnd())
            return false;
        if (*m_pos == '/') {
            ++m_pos;
            return take(">");
        }
        if (!spaced || *m_pos == '>')
            return false; // XML wants space between attributes
        if (!readAttribute())
            return false;
    }
}

// The fields as the writer writes them, in one tight loop: each column in order, after space,
// as name='value'. Stops before the space of the first field that is not so (or the end of the
// row), for the general loop of readRow to go on from. The loop is built for each width of the
// wide steps (ValueScan.h) and runs in the widest that the processor has.
void DataScanner::readColumnsInOrder()
{
#if defined(QUILLON_SCAN_AVX2)
    if (m_avx2)
        return readColumnsInOrderAvx2();
#endif
#if defined(__SSE2__)
    readColumnsInOrderWith<scan::Sse2Steps>();
#endif
}

#if defined(QUILLON_SCAN_AVX2)
[[gnu::target("avx2")]] void DataScanner::readColumnsInOrderAvx2()
{
    readColumnsInOrderWith<scan::Avx2Steps>();
}
#endif

// It reads only where the window holds 160 bytes more, so that the wide steps need no bound:
// the name's start is compared 32 bytes wide, and the value looked at 64 bytes wide, from at
// most 128 bytes on.
template <class Steps> void DataScanner::readColumnsInOrderWith()
{
    std::size_t column = m_builder.expectedColumn();
    const std::size_t count = m_wideStarts.size();
    const char* p = m_pos;
    while (column < count && m_end - p >= 160) {
        const char* q = p;
        if (*q == ' ')
            ++q;
        while (isSpace(*q) && m_end - q > 128)
            ++q;
        const WideStart& wide = m_wideStarts[column];
        if (q == p || m_end - q < 128 || wide.size == 0 || !Steps::sameStart(q, wide.bytes, wide.mask))
            break;
        const char* value = q + wide.size; // 64 bytes from here are in the window
        bool ascii = false;
        const char* closing = Steps::findShortEnd(value, '\'', ascii);
        if (!closing) {
            // A value with a reference, or a long one: read the general way, without leaving
            // the loop. Where that does not read, the general loop of readRow decides.
            m_pos = value;
            std::string_view text;
            if (!readValueAfterQuote('\'', text))
                break;
            m_builder.setField(column, text);
            p = m_pos;
            ++column;
            continue;
        }
        const auto size = static_cast<std::size_t>(closing - value);
        if (m_checkValues && !ascii && !Steps::isPlainUtf8(value, size) &&
            !utf8::isValid(std::string_view(value, size))) {
            m_refused = true;
            break;
        }
        m_builder.setFieldReadAhead(column, std::string_view(value, size));
        p = closing + 1;
        ++column;
    }
    m_pos = p;
}

bool DataScanner::readAttribute()
{
    // Most attributes are the next column, written as the platform writes it: name='value'.
    // One comparison then takes the name, the '=' and the quote.
    const std::size_t expected = m_builder.expectedColumn();
    if (expected < m_attributeStarts.size()) {
        if (takeStartOf(expected)) {
            std::string_view value;
            if (!readValueAfterQuote('\'', value))
                return false;
            m_builder.setField(expected, value);
            return true;
        }
    }
    return readAnyAttribute();
}

// An attribute in any form XML allows: another column, a forcenull list, double quotes,
// space around the '='.
bool DataScanner::readAnyAttribute()
{
    constexpr std::size_t forceNull = static_cast<std::size_t>(-1);
    std::string_view name;
    if (!readName(name))
        return false;
    std::size_t column = forceNull;
    const int found = m_builder.columnOf(name);
    if (found >= 0)
        column = static_cast<std::size_t>(found);
    else if (name != m_forceNull)
        return false; // an attribute the schema does not declare: the tree reader ignores it
    skipSpace();
    if (!take("="))
        return false;
    skipSpace();
    if (atEnd() || (*m_pos != '\'' && *m_pos != '"'))
        return false;
    const char quote = *m_pos++;
    std::string_view value;
    if (!readValueAfterQuote(quote, value))
        return false;
    if (column == forceNull)
        m_builder.forceNull(value);
    else
        m_builder.setField(column, value);
    return true;
}

bool DataScanner::readName(std::string_view& name)
{
    const char* start = m_pos;
    if (atEnd() || !isNameStart(*m_pos))
        return false;
    ++m_pos;
    while (!atEnd() && isNameChar(*m_pos))
        ++m_pos;
    name = std::string_view(start, static_cast<std::size_t>(m_pos - start));
    return true;
}

// A value up to its closing `quote`, the opening one taken. Without references it is left
// where it stands in the text; with them it is decoded into m_decoded. A bare '<' is refused
// (the tree reader decides about it).
bool DataScanner::readValueAfterQuote(char quote, std::string_view& value)
{
    const char* start = m_pos;
    if (const char* closing = scan::findPlainEnd(m_pos, m_end, quote)) {
        value = std::string_view(start, static_cast<std::size_t>(closing - start));
        m_pos = closing + 1;
        return acceptValue(value);
    }
    m_pos = scan::findValueStop(m_pos, m_end, quote);
    if (atEnd() || *m_pos == '<')
        return false;
    if (*m_pos != quote)
        return readDecodedValue(start, quote, value) && acceptValue(value);
    value = std::string_view(start, static_cast<std::size_t>(m_pos - start));
    ++m_pos;
    return acceptValue(value);
}

// A value is well-formed UTF-8, or the file is refused, when the window's bytes are not checked.
// A decoded value is checked whole: its references decode to characters, which are well-formed.
bool DataScanner::acceptValue(std::string_view value)
{
    if (!m_checkValues || utf8::isValid(value))
        return true;
    m_refused = true;
    return false;
}

// The rest of a value from its first reference (at the cursor) on; `start` is where the value
// began. Apart from readValueAfterQuote so that the common case stays small.
bool DataScanner::readDecodedValue(const char* start, char quote, std::string_view& value)
{
    m_decoded.assign(start, m_pos);
    while (*m_pos == '&') {
        if (!readReference())
            return false;
        const char* stop = scan::findValueStop(m_pos, m_end, quote);
        m_decoded.append(m_pos, stop);
        m_pos = stop;
        if (atEnd() || *m_pos == '<')
            return false;
    }
    ++m_pos; // the closing quote
    value = m_decoded;
    return true;
}

// One of the five predefined entities or a character reference, at the cursor. References that
// the XML parser would read differently (no ';', "&#X", a NUL, a surrogate, past U+10FFFF) are
// refused, so that the tree reader decides about them.
bool DataScanner::readReference()
{
    struct Entity {
        std::string_view text;
        char character;
    };
    static constexpr Entity entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'},
    };
    const std::string_view rest(m_pos, static_cast<std::size_t>(m_end - m_pos));
    for (const Entity& entity : entities) {
        if (rest.substr(0, entity.text.size()) == entity.text) {
            m_decoded.push_back(entity.character);
            m_pos += entity.text.size();
            return true;
        }
    }
    if (rest.size() < 4 || rest[1] != '#')
        return false;
    const bool hex = rest[2] == 'x';
    std::size_t at = hex ? 3 : 2;
    const std::size_t firstDigit = at;
    std::uint32_t codePoint = 0;
    for (int digit; at < rest.size() && (digit = digitValue(rest[at], hex)) >= 0; ++at) {
        codePoint = codePoint * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (codePoint > 0x10FFFF)
            return false;
    }
    if (at == firstDigit || at >= rest.size() || rest[at] != ';')
        return false;
    if (codePoint == 0 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return false;
    utf8::append(m_decoded, codePoint);
    m_pos += at + 1;
    return true;
}

// "<z:row" followed by what may follow an element name.
bool DataScanner::takeRowStart()
{
    const std::size_t size = m_rowStart.size();
    if (static_cast<std::size_t>(m_end - m_pos) <= size || !sameBytes(m_pos, m_rowStart.data(), size))
        return false;
    const char next = m_pos[size];
    if (!isSpace(next) && next != '/' && next != '>')
        return false;
    m_pos += size;
    return true;
}

// The name, '=' and quote of the column's attribute at the cursor, taken. Compared 16 bytes a
// step where the window holds 32 bytes from the cursor on and the start is not longer.
bool DataScanner::takeStartOf(std::size_t column)
{
#if defined(__SSE2__)
    const WideStart& wide = m_wideStarts[column];
    if (wide.size != 0 && m_end - m_pos >= 32) {
        if (!scan::Sse2Steps::sameStart(m_pos, wide.bytes, wide.mask))
            return false;
        m_pos += wide.size;
        return true;
    }
#endif
    const std::string& start = m_attributeStarts[column];
    return !start.empty() && take(start);
}

bool DataScanner::take(std::string_view literal)
{
    if (static_cast<std::size_t>(m_end - m_pos) < literal.size() ||
        !sameBytes(m_pos, literal.data(), literal.size()))
        return false;
    m_pos += literal.size();
    return true;
}

// `open` ("<rs:insert" or "</rs:insert"), space, ">"; the cursor stays where it was when the
// tag is not there.
bool DataScanner::takeTag(std::string_view open)
{
    const char* saved = m_pos;
    if (take(open)) {
        skipSpace();
        if (take(">"))
            return true;
    }
    m_pos = saved;
    return false;
}

bool DataScanner::skipSpace()
{
    // Most often one space between attributes.
    if (m_end - m_pos >= 2 && m_pos[0] == ' ' && !isSpace(m_pos[1])) {
        ++m_pos;
        return true;
    }
    const char* start = m_pos;
    while (!atEnd() && isSpace(*m_pos))
        ++m_pos;
    return m_pos != start;
}

} // namespace store
