#include "import/XlsxStrings.h"

#include "import/XlsxXml.h"

#include <algorithm>
#include <cstring>

namespace spreadsheet {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of "_xHHHH_" at `at`, or -1 when the text there is not such an escape.
int escapeAt(const char* text, std::size_t length, std::size_t at)
{
    if (at + 7 > length || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hexDigit(text[k]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

QString decodeEscapedCharacters(const char* utf8, std::size_t length)
{
    if (!std::memchr(utf8, '_', length))
        return QString::fromUtf8(utf8, qsizetype(length));
    QString text;
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const int unit = escapeAt(utf8, length, i);
        if (unit < 0)
            continue;
        text += QString::fromUtf8(utf8 + plainFrom, qsizetype(i - plainFrom));
        text += QChar(char16_t(unit));
        i += 6;
        plainFrom = i + 1;
    }
    text += QString::fromUtf8(utf8 + plainFrom, qsizetype(length - plainFrom));
    return text;
}

QString stringItemText(pugi::xml_node item)
{
    const pugi::xml_node first = item.first_child();
    if (first && !first.next_sibling() && hasLocalName(first, "t")) {
        const char* text = first.child_value();
        return decodeEscapedCharacters(text, std::strlen(text));
    }
    std::string joined;
    for (pugi::xml_node child = first; child; child = child.next_sibling()) {
        if (hasLocalName(child, "t"))
            joined += child.child_value();
        else if (hasLocalName(child, "r"))
            joined += childByLocalName(child, "t").child_value();
        // <rPh> holds a phonetic guide, shown above the text but not part of it.
    }
    return decodeEscapedCharacters(joined.data(), joined.size());
}

std::vector<QString> readSharedStrings(const ZipArchive& archive, const std::string& part)
{
    XmlPart xml;
    // A text of spaces alone is still a text here.
    loadXmlPart(archive, part,
                pugi::parse_minimal | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single |
                    pugi::parse_embed_pcdata,
                xml);
    std::vector<QString> strings;
    const pugi::xml_node table = xml.document.document_element();
    const pugi::xml_attribute count = attributeByLocalName(table, "uniqueCount");
    // A hint only: an absurd count in a small part must not reserve the memory it names.
    strings.reserve(std::min<std::size_t>(count.as_uint(), xml.entry.size / 8));
    for (pugi::xml_node item = table.first_child(); item; item = item.next_sibling())
        if (hasLocalName(item, "si"))
            strings.push_back(stringItemText(item));
    return strings;
}

} // namespace spreadsheet
