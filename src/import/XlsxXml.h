#pragma once

// The XML side of an .xlsx package: parsing one part in place, and finding elements and
// attributes by their local name, since some writers put every element under a prefix
// ("x:row") where Excel writes none.

#include "import/ZipArchive.h"

#include <pugixml.hpp>

#include <string>

namespace spreadsheet {

// One parsed part; the document points into the part's own bytes, which it keeps.
struct XmlPart {
    ZipEntry entry;
    pugi::xml_document document;
};

// Unzips and parses a part; throws ReadError when it is missing, damaged or not well-formed.
void loadXmlPart(const ZipArchive& archive, const std::string& name, unsigned parseFlags, XmlPart& part);

// True when `name` is `local` or ends in ":" `local`. Inline for the first case, which is
// every element of every sheet that Excel writes.
bool hasPrefixedLocalName(const char* name, const char* local);
inline bool hasLocalName(const char* name, const char* local)
{
    const char* n = name;
    for (const char* l = local; *n == *l; ++n, ++l)
        if (*n == '\0')
            return true;
    return hasPrefixedLocalName(name, local);
}
inline bool hasLocalName(pugi::xml_node node, const char* local)
{
    return hasLocalName(node.name(), local);
}
pugi::xml_node childByLocalName(pugi::xml_node parent, const char* local);
pugi::xml_attribute attributeByLocalName(pugi::xml_node node, const char* local);

// A part name resolved against the folder of the part that names it ("xl/workbook.xml" and
// "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml"; "/xl/styles.xml" stays absolute);
// "" when it climbs out of the package.
std::string resolvePartName(const std::string& sourcePart, const std::string& target);

// The relationships part of a part: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
std::string relationshipsPartOf(const std::string& part);

} // namespace spreadsheet
