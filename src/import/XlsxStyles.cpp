/*
 * Turns the styles part into one flag per cell style. It first gathers the part's own number
 * formats by id, then walks the cell styles in document order, looking each id up there before
 * asking whether it is a built-in date format.
 */
#include "import/XlsxStyles.h"

#include "import/NumberFormats.h"
#include "import/XlsxXml.h"

#include <map>

namespace spreadsheet {

std::vector<bool> readDateStyles(const ZipArchive& archive, const std::string& part)
{
    XmlPart xml;
    loadXmlPart(archive, part, pugi::parse_minimal | pugi::parse_escapes, xml);
    const pugi::xml_node styleSheet = xml.document.document_element();

    // A workbook may give a built-in id a code of its own; the code then decides.
    std::map<int, bool> ownFormats;
    for (pugi::xml_node format : childByLocalName(styleSheet, "numFmts").children())
        if (hasLocalName(format, "numFmt"))
            ownFormats[attributeByLocalName(format, "numFmtId").as_int(-1)] =
                isDateFormatCode(attributeByLocalName(format, "formatCode").value());

    std::vector<bool> dateStyles;
    for (pugi::xml_node style : childByLocalName(styleSheet, "cellXfs").children()) {
        if (!hasLocalName(style, "xf"))
            continue;
        // A style without numFmtId counts as id 0, while a format without one is filed under -1,
        // so the two defaults do not match.
        const int id = attributeByLocalName(style, "numFmtId").as_int(0);
        const auto own = ownFormats.find(id);
        dateStyles.push_back(own != ownFormats.end() ? own->second : isBuiltInDateFormat(id));
    }
    return dateStyles;
}

} // namespace spreadsheet
