/*
 * Parses package parts in place, finds elements and attributes whatever their namespace prefix,
 * and works out part names. A relationship's target goes through resolvePartName to become a name
 * the archive can look up, and relationshipsPartOf tells where a part's own relationships are
 * kept.
 */
#include "import/XlsxXml.h"

#include "import/ReadError.h"

#include <cstring>
#include <vector>

namespace spreadsheet {

void loadXmlPart(const ZipArchive& archive, const std::string& name, unsigned parseFlags, XmlPart& part)
{
    part.entry = archive.read(name);
    // The in-place parse modifies the buffer but does not take ownership of it, so part.entry goes
    // on owning the bytes.
    const pugi::xml_parse_result parsed =
        part.document.load_buffer_inplace(part.entry.bytes.get(), part.entry.size, parseFlags);
    if (!parsed)
        refuseFile(archive.path(), QStringLiteral("工作簿中的 %1 格式错误(第 %2 字节处)")
                                       .arg(QString::fromStdString(name))
                                       .arg(qlonglong(parsed.offset)));
}

bool hasPrefixedLocalName(const char* name, const char* local)
{
    const char* colon = std::strchr(name, ':');
    return colon && std::strcmp(colon + 1, local) == 0;
}

// A null parent has no children and so gives a null node, which lets callers chain lookups through
// an element that may be absent.
pugi::xml_node childByLocalName(pugi::xml_node parent, const char* local)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (hasLocalName(child, local))
            return child;
    return {};
}

pugi::xml_attribute attributeByLocalName(pugi::xml_node node, const char* local)
{
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        if (hasLocalName(attribute.name(), local))
            return attribute;
    return {};
}

std::string resolvePartName(const std::string& sourcePart, const std::string& target)
{
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = target.substr(1);
    } else {
        const std::size_t slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Each ".." drops the segment before it: "xl/worksheets/../drawings/a.xml" collects xl and
    // worksheets, drops worksheets, and ends as "xl/drawings/a.xml". After the last segment, start
    // is one past the size, which ends the loop.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments)
        resolved += (resolved.empty() ? "" : "/") + segment;
    return resolved;
}

std::string relationshipsPartOf(const std::string& part)
{
    // A part at the package root has an empty folder, so "a.xml" gives "_rels/a.xml.rels".
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

} // namespace spreadsheet
