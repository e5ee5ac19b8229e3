/*
 * Opens the package, follows its relationships to the workbook part, and notes each sheet's name
 * and part, along with where the shared strings and styles are. The constructor fills these
 * members once, and the const read methods rely on them. readSheetRows loads strings and styles
 * afresh at each call and passes them, with the date system, to readWorksheetRows. readSheet is
 * built on it and collects the delivered rows into a Sheet.
 */
#include "import/XlsxWorkbook.h"

#include "import/ReadError.h"
#include "import/XlsxSheetReader.h"
#include "import/XlsxStrings.h"
#include "import/XlsxStyles.h"
#include "import/XlsxXml.h"

#include <cstring>
#include <map>

namespace spreadsheet {

namespace {

// Entities have to be expanded in the attribute values read here: a sheet name stored as "A&amp;B"
// must come out as "A&B".
constexpr unsigned SmallPartFlags = pugi::parse_minimal | pugi::parse_escapes;

bool endsWith(const char* text, const char* suffix)
{
    const std::size_t length = std::strlen(text);
    const std::size_t suffixLength = std::strlen(suffix);
    // The length test comes first because a text shorter than the suffix would put the
    // comparison's start before the text.
    return length >= suffixLength && std::strcmp(text + length - suffixLength, suffix) == 0;
}

struct Relationship {
    std::string type;
    std::string part; // resolved against the part that holds the relationship
};

// A part's relationships by id; none when it has no relationships part. Targets outside the
// package (TargetMode="External") are left out.
std::map<std::string, Relationship> readRelationships(const ZipArchive& archive, const std::string& source,
                                                      const std::string& relationshipsPart)
{
    std::map<std::string, Relationship> relationships;
    if (!archive.contains(relationshipsPart))
        return relationships;
    XmlPart xml;
    loadXmlPart(archive, relationshipsPart, SmallPartFlags, xml);
    for (pugi::xml_node node : xml.document.document_element().children()) {
        if (!hasLocalName(node, "Relationship") ||
            std::strcmp(node.attribute("TargetMode").value(), "External") == 0)
            continue;
        // A repeated Id overwrites the entry before it, so the last one in the document wins.
        relationships[node.attribute("Id").value()] = Relationship{
            node.attribute("Type").value(), resolvePartName(source, node.attribute("Target").value())};
    }
    return relationships;
}

// The part of the first relationship of a type ("…/styles"), or `fallback` when the package
// has that part although no relationship names it, as some writers leave it.
std::string partOfType(const ZipArchive& archive, const std::map<std::string, Relationship>& relationships,
                       const char* typeSuffix, const std::string& fallback)
{
    // The map is sorted by id as text, so among several relationships of one type "rId10" is found
    // before "rId2", whatever their order in the document.
    for (const auto& [id, relationship] : relationships)
        if (endsWith(relationship.type.c_str(), typeSuffix))
            return relationship.part;
    return archive.contains(fallback) ? fallback : std::string();
}

bool isTrue(pugi::xml_attribute attribute)
{
    return std::strcmp(attribute.value(), "1") == 0 || std::strcmp(attribute.value(), "true") == 0;
}

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& path) : m_archive(path)
{
    // The package's own relationships belong to no part, so the empty source makes their targets
    // resolve from the package root.
    const std::string workbookPart =
        partOfType(m_archive, readRelationships(m_archive, std::string(), "_rels/.rels"), "/officeDocument",
                   "xl/workbook.xml");
    if (workbookPart.empty() || !m_archive.contains(workbookPart))
        refuseFile(path, QStringLiteral("不是有效的 .xlsx 工作簿(缺少工作簿部分)"));

    XmlPart workbook;
    loadXmlPart(m_archive, workbookPart, SmallPartFlags, workbook);
    const pugi::xml_node root = workbook.document.document_element();
    m_date1904 = isTrue(childByLocalName(root, "workbookPr").attribute("date1904"));

    const auto relationships = readRelationships(m_archive, workbookPart, relationshipsPartOf(workbookPart));
    for (pugi::xml_node sheet : childByLocalName(root, "sheets").children()) {
        if (!hasLocalName(sheet, "sheet"))
            continue;
        // Names and parts are pushed in step, so one index serves both lists. A sheet whose id
        // finds no relationship still gets an empty part, and is refused only when it is read.
        m_sheetNames.push_back(QString::fromUtf8(sheet.attribute("name").value()));
        const auto found = relationships.find(attributeByLocalName(sheet, "id").value());
        m_sheetParts.push_back(found == relationships.end() ? std::string() : found->second.part);
    }
    m_sharedStringsPart = partOfType(m_archive, relationships, "/sharedStrings", "xl/sharedStrings.xml");
    m_stylesPart = partOfType(m_archive, relationships, "/styles", "xl/styles.xml");
}

Sheet XlsxWorkbook::readSheet(int index) const
{
    Sheet sheet;
    // Padding to rowIndex and then pushing puts the row at that very index: with two rows held and
    // rowIndex 4, rows 2 and 3 are added empty and the new row becomes row 4.
    sheet.name = readSheetRows(index, [&sheet](unsigned rowIndex, std::vector<Cell>& cells) {
        sheet.rows.resize(rowIndex); // the rows skipped before this one, empty
        sheet.rows.push_back(std::move(cells));
    });
    sheet.trim();
    return sheet;
}

QString XlsxWorkbook::readSheetRows(int index, const WorksheetRowSink& sink) const
{
    checkSheetIndex(m_archive.path(), index, m_sheetNames.size());
    const QString& name = m_sheetNames[index];
    const std::string& part = m_sheetParts[std::size_t(index)];
    if (part.empty())
        refuseFile(m_archive.path(), QStringLiteral("工作簿中找不到工作表“%1”的数据").arg(name));

    // A workbook without strings or styles is still readable: the missing part gives an empty
    // table, not an error.
    const std::vector<QString> strings = m_sharedStringsPart.empty()
                                             ? std::vector<QString>()
                                             : readSharedStrings(m_archive, m_sharedStringsPart);
    const std::vector<bool> dateStyles =
        m_stylesPart.empty() ? std::vector<bool>() : readDateStyles(m_archive, m_stylesPart);
    readWorksheetRows(m_archive, part, WorksheetContext{strings, dateStyles, m_date1904}, name, sink);
    return name;
}

} // namespace spreadsheet
