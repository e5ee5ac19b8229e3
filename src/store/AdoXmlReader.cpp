// Reader of the recordset platform's XML persistence format.
//
// Two ways through a file. Files of the plain form the platform writes take the quick way:
// the declarations before the data section are parsed as a small XML tree of their own, and
// the rows are scanned straight from the text (DataScanner), a file a window at a time
// (TextWindow). Any other file, and any file with a fault, is decoded to UTF-8, checked and
// parsed whole in place with pugixml; that way also gives every error, so a file reads the
// same, or fails the same, whichever way it went.
//
// Attribute values are kept raw (no end-of-line or whitespace normalisation) because the
// platform writes TAB, CR and LF unescaped inside values and means them as data; it writes the
// other control characters, NUL included, raw there too, and they are read there and refused
// anywhere else (ControlCharacters.h). Namespaces are resolved by URI, so a file that binds
// other prefixes reads the same (through the tree).

#include "store/AdoXml.h"
#include "store/ControlCharacters.h"
#include "store/DataScanner.h"
#include "store/RowBuilder.h"
#include "store/StoreError.h"
#include "store/TextWindow.h"
#include "store/Utf8Check.h"
#include "store/ValueText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace store {

namespace {

constexpr std::string_view kSchemaUri = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr std::string_view kDatatypeUri = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr std::string_view kRowsetUri = "urn:schemas-microsoft-com:rowset";
constexpr std::string_view kRowUri = "#RowsetSchema";

enum class Ns { None, Schema, Datatype, Rowset, Row, Other };

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

Ns namespaceOfUri(std::string_view uri)
{
    if (equalsNoCase(uri, kSchemaUri))
        return Ns::Schema;
    if (equalsNoCase(uri, kDatatypeUri))
        return Ns::Datatype;
    if (equalsNoCase(uri, kRowsetUri))
        return Ns::Rowset;
    if (equalsNoCase(uri, kRowUri))
        return Ns::Row;
    return Ns::Other;
}

const char* canonicalPrefix(Ns ns)
{
    switch (ns) {
    case Ns::Schema:
        return "s:";
    case Ns::Datatype:
        return "dt:";
    case Ns::Rowset:
        return "rs:";
    case Ns::Row:
        return "z:";
    default:
        return "";
    }
}

// The URI bound to `prefix` ("" for the default namespace) where `node` stands.
const char* lookupNamespace(pugi::xml_node node, std::string_view prefix)
{
    for (; node; node = node.parent()) {
        if (node.type() != pugi::node_element)
            continue;
        for (pugi::xml_attribute attr : node.attributes()) {
            std::string_view name = attr.name();
            if (prefix.empty() ? name == "xmlns"
                               : (name.size() == prefix.size() + 6 && name.substr(0, 6) == "xmlns:" &&
                                  name.substr(6) == prefix))
                return attr.value();
        }
    }
    return nullptr;
}

struct QName {
    Ns ns = Ns::None;
    std::string_view local;
};

QName splitName(pugi::xml_node scope, std::string_view name, bool isElement)
{
    std::size_t colon = name.find(':');
    QName q;
    std::string_view prefix;
    if (colon == std::string_view::npos) {
        q.local = name;
        if (!isElement)
            return q; // unprefixed attributes are in no namespace
    } else {
        prefix = name.substr(0, colon);
        q.local = name.substr(colon + 1);
        if (prefix.empty() || q.local.empty() || q.local.find(':') != std::string_view::npos) {
            q.ns = Ns::Other; // not a qualified name; nothing of the format
            return q;
        }
    }
    const char* uri = lookupNamespace(scope, prefix);
    q.ns = uri ? namespaceOfUri(uri) : (prefix.empty() ? Ns::None : Ns::Other);
    return q;
}

QName elementName(pugi::xml_node node)
{
    return splitName(node, node.name(), true);
}

bool isNamespaceDeclaration(std::string_view name)
{
    return name == "xmlns" || name.substr(0, 6) == "xmlns:";
}

// The first namespace declaration that `element` makes twice ("" when none): XML allows one,
// and the readers would otherwise differ over which of the two counts.
std::string_view duplicateDeclaration(pugi::xml_node element)
{
    for (pugi::xml_attribute attr : element.attributes()) {
        if (!isNamespaceDeclaration(attr.name()))
            continue;
        for (pugi::xml_attribute before : element.attributes()) {
            if (before == attr)
                break;
            if (std::strcmp(before.name(), attr.name()) == 0)
                return attr.name();
        }
    }
    return {};
}

bool isElement(pugi::xml_node node, Ns ns, std::string_view local)
{
    if (node.type() != pugi::node_element)
        return false;
    QName q = elementName(node);
    return q.ns == ns && q.local == local;
}

pugi::xml_node childElement(pugi::xml_node parent, Ns ns, std::string_view local)
{
    for (pugi::xml_node child : parent.children()) {
        if (isElement(child, ns, local))
            return child;
    }
    return {};
}

// ---- bytes to checked UTF-8 ----------------------------------------------------------------

[[noreturn]] void fail(ErrorKind kind, const std::string& file, const std::string& problem)
{
    throw StoreError(kind, file, problem);
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian, const std::string& file)
{
    if (bytes.size() % 2 != 0)
        fail(ErrorKind::Malformed, file, "the UTF-16 text ends in the middle of a character");
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                fail(ErrorKind::Malformed, file, "invalid UTF-16: a lone surrogate at the end");
            std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                fail(ErrorKind::Malformed, file,
                     "invalid UTF-16: a lone surrogate at byte " + std::to_string(i));
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            fail(ErrorKind::Malformed, file, "invalid UTF-16: a lone surrogate at byte " + std::to_string(i));
        }
        utf8::append(out, u);
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    return utf8::isValid(s);
}

// The file's text as checked UTF-8 without a BOM: a part of `bytes`, or the converted text
// of a UTF-16 file, which is kept in `converted`.
std::string_view decodeToUtf8(std::string_view bytes, std::string& converted, const std::string& file)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::string_view text = bytes;
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        text = converted = utf16ToUtf8(bytes.substr(2), false, file);
    } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        text = converted = utf16ToUtf8(bytes.substr(2), true, file);
    } else if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        text.remove_prefix(3);
    } else if (bytes.size() >= 4 && at(0) == '<' && at(1) == 0 && at(2) != 0) {
        text = converted = utf16ToUtf8(bytes, false, file); // UTF-16LE without a BOM
    } else if (bytes.size() >= 4 && at(0) == 0 && at(1) == '<') {
        text = converted = utf16ToUtf8(bytes, true, file);
    }
    std::size_t bad = utf8::firstInvalid(text);
    if (bad != std::string_view::npos)
        fail(ErrorKind::Malformed, file, "invalid UTF-8 at byte offset " + std::to_string(bad));
    return text;
}

std::string controlProblem(char control, std::size_t offset)
{
    static const char hex[] = "0123456789ABCDEF";
    const auto c = static_cast<unsigned char>(control);
    std::string name = "U+00";
    name.push_back(hex[c >> 4]);
    name.push_back(hex[c & 15]);
    if (c == 0)
        name += ", NUL";
    return "the file holds a control character (" + name + ") outside a value, at byte offset " +
           std::to_string(offset);
}

// Offset of the first character reference that the XML parser decodes to NUL, or npos. It
// would end the value there without a word, so such a file is refused instead (XML has no
// reference to NUL; the platform writes a NUL raw). The parser reads "&#" digits ";" or
// "&#x" hex digits ";" and keeps the code in 32 bits, so "&#4294967296;" is NUL to it too.
std::size_t firstNulReference(std::string_view text)
{
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        std::size_t i = at + 2;
        const bool hex = i < text.size() && text[i] == 'x';
        if (hex)
            ++i;
        const std::size_t firstDigit = i;
        std::uint32_t code = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= '0' && c <= '9')
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(c - '0');
            else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                code = code * 16 + static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            else
                break;
        }
        if (i > firstDigit && i < text.size() && text[i] == ';' && code == 0)
            return at;
    }
    return std::string_view::npos;
}

// ---- schema ---------------------------------------------------------------------------------

ColumnType columnTypeOf(std::string_view dtType, std::string_view dbType)
{
    struct Entry {
        std::string_view name;
        ColumnType type;
    };
    static const Entry entries[] = {
        {"string", ColumnType::Text},       {"boolean", ColumnType::Boolean},
        {"i1", ColumnType::Int8},           {"ui1", ColumnType::UInt8},
        {"i2", ColumnType::Int16},          {"ui2", ColumnType::UInt16},
        {"int", ColumnType::Int32},         {"i4", ColumnType::Int32},
        {"ui4", ColumnType::UInt32},        {"i8", ColumnType::Int64},
        {"ui8", ColumnType::UInt64},        {"r4", ColumnType::Single},
        {"float", ColumnType::Double},      {"r8", ColumnType::Double},
        {"dateTime", ColumnType::DateTime}, {"dateTime.tz", ColumnType::DateTime},
        {"date", ColumnType::Date},         {"time", ColumnType::Time},
        {"time.tz", ColumnType::Time},      {"uuid", ColumnType::Guid},
        {"bin.hex", ColumnType::Binary},    {"fixed.14.4", ColumnType::Currency},
    };
    if (dtType.empty())
        return ColumnType::Text;
    if (equalsNoCase(dtType, "number"))
        return equalsNoCase(dbType, "currency") ? ColumnType::Currency : ColumnType::Decimal;
    for (const Entry& e : entries) {
        if (equalsNoCase(dtType, e.name))
            return e.type;
    }
    return ColumnType::Text; // other XDR types are text forms
}

const std::string* findDeclared(const DeclaredAttributes& attrs, std::string_view name)
{
    for (const DeclaredAttribute& a : attrs) {
        if (a.name == name)
            return &a.value;
    }
    return nullptr;
}

// The declaration attributes of an element with their prefixes made canonical (s, dt, rs).
// Namespace declarations and attributes of unknown namespaces are left out: the writer
// declares only the four namespaces of the format.
DeclaredAttributes declaredAttributes(pugi::xml_node node, const std::string& file)
{
    DeclaredAttributes out;
    for (pugi::xml_attribute attr : node.attributes()) {
        std::string_view name = attr.name();
        if (isNamespaceDeclaration(name))
            continue;
        QName q = splitName(node, name, false);
        if (q.ns == Ns::Other)
            continue;
        std::string scratch;
        const std::string_view value = controls::restore(attr.value(), scratch);
        if (!isValidUtf8(value))
            fail(ErrorKind::Malformed, file,
                 "a character reference in the declaration of '" + std::string(name) +
                     "' is not a valid character");
        std::string canonical = std::string(canonicalPrefix(q.ns)) + std::string(q.local);
        // XML allows an attribute once per element (also under two prefixes of one namespace);
        // a second `name` would leave the reader and the rewrite at odds over which one counts.
        if (findDeclared(out, canonical))
            fail(ErrorKind::Malformed, file,
                 "the declaration <" + std::string(node.name()) + "> gives the attribute '" + canonical +
                     "' twice");
        out.push_back(DeclaredAttribute{std::move(canonical), std::string(value)});
    }
    return out;
}

Column columnFrom(pugi::xml_node attributeType, const std::string& file)
{
    Column column;
    column.attributeTypeAttributes = declaredAttributes(attributeType, file);
    const std::string* xmlName = findDeclared(column.attributeTypeAttributes, "name");
    if (!xmlName || xmlName->empty())
        fail(ErrorKind::NotATableFile, file, "a column declaration (s:AttributeType) has no name");
    column.xmlName = *xmlName;
    const std::string* realName = findDeclared(column.attributeTypeAttributes, "rs:name");
    column.name = realName ? *realName : *xmlName;

    pugi::xml_node datatype = childElement(attributeType, Ns::Schema, "datatype");
    const DeclaredAttributes* typeAttrs = nullptr;
    if (datatype) {
        column.datatypeAttributes = declaredAttributes(datatype, file);
        typeAttrs = &column.datatypeAttributes;
    } else {
        column.typeOnAttributeType = true;
        typeAttrs = &column.attributeTypeAttributes;
    }
    const std::string* dtType = findDeclared(*typeAttrs, "dt:type");
    const std::string* dbType = findDeclared(*typeAttrs, "rs:dbtype");
    column.dbType = dbType ? *dbType : std::string();
    column.type = columnTypeOf(dtType ? std::string_view(*dtType) : std::string_view(), column.dbType);
    if (const std::string* scale = findDeclared(*typeAttrs, "rs:scale")) {
        std::int64_t s = 0;
        // Numeric scales are at most 38 here; anything else is not a scale to pad to.
        if (valuetext::parseInt64(*scale, s) && s >= 0 && s <= 64)
            column.scale = static_cast<int>(s);
    }
    return column;
}

Schema readSchema(pugi::xml_node root, const std::string& file, std::string& rowElementName)
{
    pugi::xml_node schemaNode = childElement(root, Ns::Schema, "Schema");
    if (!schemaNode)
        fail(ErrorKind::NotATableFile, file, "not a table file: it has no column declarations (s:Schema)");
    pugi::xml_node elementType = childElement(schemaNode, Ns::Schema, "ElementType");
    if (!elementType)
        fail(ErrorKind::NotATableFile, file,
             "not a table file: its schema declares no row type (s:ElementType)");

    Schema schema;
    schema.elementTypeAttributes = declaredAttributes(elementType, file);
    const std::string* rowName = findDeclared(schema.elementTypeAttributes, "name");
    rowElementName = rowName && !rowName->empty() ? *rowName : std::string("row");

    // The columns declared at the top of the schema, by name (the first of a name counts),
    // gathered once at the first reference so that each reference is found in one step.
    std::unordered_map<std::string_view, pugi::xml_node> declaredAtTop;
    bool topGathered = false;
    for (pugi::xml_node child : elementType.children()) {
        if (child.type() != pugi::node_element)
            continue;
        QName q = elementName(child);
        if (q.ns != Ns::Schema)
            continue;
        if (q.local == "AttributeType") {
            schema.columns.push_back(columnFrom(child, file));
        } else if (q.local == "attribute") {
            // A reference to a column declared at the top of the schema.
            if (!topGathered) {
                for (pugi::xml_node top : schemaNode.children()) {
                    if (isElement(top, Ns::Schema, "AttributeType"))
                        declaredAtTop.try_emplace(top.attribute("name").value(), top);
                }
                topGathered = true;
            }
            std::string_view type = child.attribute("type").value();
            const auto found = declaredAtTop.find(type);
            const pugi::xml_node declared = found == declaredAtTop.end() ? pugi::xml_node() : found->second;
            if (!declared)
                fail(ErrorKind::NotATableFile, file,
                     "the schema refers to a column '" + controls::restored(type) +
                         "' that it does not declare");
            schema.columns.push_back(columnFrom(declared, file));
        } else if (q.local == "ElementType") {
            schema.hierarchical = true; // a chapter: child rows, not a column
        }
    }
    if (schema.columns.empty())
        fail(ErrorKind::NotATableFile, file, "not a table file: the schema declares no columns");
    // One pass with a set, so that a file declaring a great many columns still opens quickly.
    std::unordered_set<std::string_view> seen;
    seen.reserve(schema.columns.size());
    for (const Column& column : schema.columns) {
        if (!seen.insert(column.xmlName).second)
            fail(ErrorKind::NotATableFile, file,
                 "the schema declares the column '" + column.xmlName + "' twice");
    }
    return schema;
}

// ---- rows -----------------------------------------------------------------------------------

// Reads the attributes of a row element of the XML tree into the row builder.
class TreeRowReader {
public:
    // `restoreControls`: the values may hold control characters in their two-byte form.
    TreeRowReader(RowBuilder& builder, bool restoreControls) : m_builder(builder), m_restore(restoreControls)
    {
    }

    void read(pugi::xml_node row)
    {
        for (pugi::xml_attribute attr = row.first_attribute(); attr; attr = attr.next_attribute()) {
            const char* name = attr.name();
            std::size_t column = m_builder.expectedColumn();
            if (column >= m_builder.columnCount() || !isNamed(name, m_builder.xmlName(column))) {
                const int found = m_builder.columnOf(name);
                if (found < 0) {
                    if (isForceNull(row, name))
                        m_builder.forceNull(value(attr));
                    continue; // attributes that the schema does not declare are ignored
                }
                column = static_cast<std::size_t>(found);
            }
            m_builder.setField(column, value(attr));
        }
    }

private:
    std::string_view value(pugi::xml_attribute attr)
    {
        return m_restore ? controls::restore(attr.value(), m_scratch) : std::string_view(attr.value());
    }

    // `name` (NUL-terminated) is `expected`: an inline loop, cheaper than a strcmp call for
    // the short names of columns. It stops at the first difference, so it never reads past
    // the end of `name`.
    static bool isNamed(const char* name, const std::string& expected)
    {
        const std::size_t size = expected.size();
        for (std::size_t i = 0; i < size; ++i) {
            if (name[i] != expected[i])
                return false;
        }
        return name[size] == '\0';
    }

    bool isForceNull(pugi::xml_node row, std::string_view name)
    {
        std::size_t colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != "forcenull")
            return false;
        std::string_view prefix = name.substr(0, colon);
        if (prefix != m_rowsetPrefix) {
            const char* uri = lookupNamespace(row, prefix);
            if (!uri || namespaceOfUri(uri) != Ns::Rowset)
                return false;
            m_rowsetPrefix = std::string(prefix);
        }
        return true;
    }

    RowBuilder& m_builder;
    bool m_restore;
    std::string m_scratch;
    std::string m_rowsetPrefix = "rs";
};

// Element kinds inside rs:data, resolved once per distinct element name.
enum class DataElement { Row, Update, Original, Insert, Delete, Other };

class DataNames {
public:
    DataNames(std::string rowName) : m_rowName(std::move(rowName)) {}

    DataElement of(pugi::xml_node node)
    {
        if (node.type() != pugi::node_element)
            return DataElement::Other;
        const char* name = node.name();
        for (const auto& [cached, kind] : m_cache) {
            if (cached == name)
                return kind;
        }
        QName q = elementName(node);
        DataElement kind = DataElement::Other;
        if (q.ns == Ns::Row && q.local == m_rowName)
            kind = DataElement::Row;
        else if (q.ns == Ns::Rowset && q.local == "update")
            kind = DataElement::Update;
        else if (q.ns == Ns::Rowset && q.local == "original")
            kind = DataElement::Original;
        else if (q.ns == Ns::Rowset && q.local == "insert")
            kind = DataElement::Insert;
        else if (q.ns == Ns::Rowset && q.local == "delete")
            kind = DataElement::Delete;
        if (m_cache.size() < 16)
            m_cache.emplace_back(std::string(name), kind);
        return kind;
    }

private:
    std::string m_rowName;
    std::vector<std::pair<std::string, DataElement>> m_cache;
};

// `offset`: where the parser stopped, in `text` as read. The line is given as well: rows stand
// one to a line, so that a fault deep in a large table can be found.
std::string parseProblem(const pugi::xml_parse_result& result, std::string_view text, std::size_t offset)
{
    const std::size_t before = std::min(offset, text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(before), '\n');
    const std::string where = ", at line " + std::to_string(line) + ", byte " + std::to_string(offset);
    if (result.status == pugi::status_end_element_mismatch || offset >= text.size())
        return std::string("not well-formed XML (") + result.description() + where +
               "; the file may be truncated)";
    return std::string("not well-formed XML (") + result.description() + where + ")";
}

// How many control characters in their two-byte form the attribute values of the whole tree
// hold.
std::size_t protectedInValues(const pugi::xml_document& doc)
{
    std::size_t count = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        for (pugi::xml_attribute attr : node.attributes())
            count += controls::countProtected(attr.value());
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return count;
}

// The root element as the only element of a document, or an empty node.
pugi::xml_node onlyRoot(const pugi::xml_document& doc)
{
    pugi::xml_node root;
    for (pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (root)
            return {};
        root = child;
    }
    return root;
}

// The names the data section uses, from the namespace declarations of the root element: the
// scanner expects the rowset prefix "rs" and one prefix for the row schema.
bool dataNamesAtRoot(pugi::xml_node root, DataScanner::Names& names)
{
    const char* rowsetUri = lookupNamespace(root, "rs");
    if (!rowsetUri || namespaceOfUri(rowsetUri) != Ns::Rowset || !duplicateDeclaration(root).empty())
        return false;
    names.rowset = "rs";
    for (pugi::xml_attribute attr : root.attributes()) {
        const std::string_view name = attr.name();
        if (name.substr(0, 6) == "xmlns:" && namespaceOfUri(attr.value()) == Ns::Row) {
            names.row = std::string(name.substr(6));
            return true;
        }
    }
    return false;
}

constexpr std::string_view kDataStart = "<rs:data>";

// Reads on until the window holds the start tag of the data section; its offset in
// window.text(), or npos.
std::size_t findDataStart(TextWindow& window)
{
    std::size_t searched = 0;
    for (;;) {
        const std::string_view text = window.text();
        const std::size_t at = text.find(kDataStart, searched);
        if (at != std::string_view::npos || window.atEnd())
            return at;
        searched = text.size() < kDataStart.size() ? 0 : text.size() - kDataStart.size() + 1;
        if (!window.readOn(text.data(), 2 * text.size() + 65536))
            return std::string_view::npos;
    }
}

// Reads the file with the data section scanned straight from the text (see DataScanner.h)
// and only the declarations before it read through an XML tree, a small one of their own.
// Empty when the file is not of the plain form that this takes; the caller then reads it
// whole through the tree, which also gives the errors, so that a broken file is reported the
// same way whichever reader met the fault first.
std::optional<ColumnTable> readQuickly(TextWindow& window, const std::string& file)
{
    const std::size_t at = findDataStart(window);
    if (at == std::string::npos)
        return std::nullopt;
    const std::string_view head = window.text().substr(0, at);
    // A comment or CDATA section could hold a "<rs:data>" that is no tag. The XML parser
    // takes control characters only in their two-byte form and ends a value at a reference to
    // NUL: the tree reader decides about both.
    if (head.find("<!") != std::string_view::npos || controls::first(head) != std::string_view::npos ||
        firstNulReference(head) != std::string_view::npos || (!window.checked() && !isValidUtf8(head)))
        return std::nullopt;
    // The declarations as a document of their own: it parses only when the data section
    // stands directly in the root element.
    std::string declarations(head);
    declarations += "</xml>";
    pugi::xml_document doc;
    if (!doc.load_buffer_inplace(declarations.data(), declarations.size(), pugi::parse_escapes,
                                 pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = onlyRoot(doc);
    if (!root || std::strcmp(root.name(), "xml") != 0 || childElement(root, Ns::Rowset, "data"))
        return std::nullopt;
    try {
        DataScanner::Names names;
        ColumnTable table(readSchema(root, file, names.rowElement));
        if (!dataNamesAtRoot(root, names))
            return std::nullopt;
        // The scanner decodes character references itself and refuses those that are no
        // character, so text values need no second check.
        RowBuilder builder(table, file, false);
        DataScanner scanner(window, window.text().data() + at + kDataStart.size(), names, builder);
        if (!scanner.read())
            return std::nullopt;
        builder.finish();
        return table;
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// Reads the whole file through an XML tree, built in place in a copy of `text` (checked UTF-8).
ColumnTable readThroughTree(std::string_view text, const std::string& file)
{
    // Character references can decode to bytes that are no valid UTF-8; only then do text
    // values need a second look.
    const bool checkDecodedText = text.find("&#") != std::string_view::npos;
    if (checkDecodedText) {
        const std::size_t at = firstNulReference(text);
        if (at != std::string_view::npos)
            fail(ErrorKind::Malformed, file,
                 "the character reference at byte offset " + std::to_string(at) +
                     " stands for NUL, which XML does not allow");
    }

    // Control characters inside values go to the parser in their two-byte form; anywhere else
    // they make the file malformed.
    std::string buffer;
    std::size_t controlCount = 0;
    if (controls::first(text) != std::string_view::npos) {
        const std::size_t outside = controls::firstOutsideValues(text);
        if (outside != std::string_view::npos)
            fail(ErrorKind::Malformed, file, controlProblem(text[outside], outside));
        controlCount = controls::protect(text, buffer);
    } else {
        buffer.assign(text);
    }

    pugi::xml_document doc;
    const unsigned flags = pugi::parse_escapes; // raw TAB/CR/LF in values are data
    pugi::xml_parse_result result =
        doc.load_buffer_inplace(buffer.data(), buffer.size(), flags, pugi::encoding_utf8);
    if (!result) {
        auto offset = static_cast<std::size_t>(result.offset);
        if (controlCount > 0) {
            std::string unparsed; // the buffer as it was before the parser wrote into it
            controls::protect(text, unparsed);
            offset = controls::originalOffset(unparsed, offset);
        }
        fail(ErrorKind::Malformed, file, parseProblem(result, text, offset));
    }
    // Every control character must have come out in a value; one that the parser put anywhere
    // else (a name, text, a comment it dropped) stood outside the values after all.
    if (controlCount > 0 && protectedInValues(doc) != controlCount)
        fail(ErrorKind::Malformed, file, "the file holds a control character outside a value");

    pugi::xml_node root;
    for (pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (root)
            fail(ErrorKind::Malformed, file, "not well-formed XML: more than one root element");
        root = child;
    }
    if (!root)
        fail(ErrorKind::Malformed, file, "the file holds no XML element");
    if (std::strcmp(root.name(), "xml") != 0)
        fail(ErrorKind::NotATableFile, file,
             std::string("not a table file: its root element is <") + root.name() + ">, not <xml>");
    if (const std::string_view twice = duplicateDeclaration(root); !twice.empty())
        fail(ErrorKind::Malformed, file,
             "not well-formed XML: the root element declares '" + std::string(twice) + "' twice");

    std::string rowName;
    ColumnTable table(readSchema(root, file, rowName));

    pugi::xml_node data = childElement(root, Ns::Rowset, "data");
    if (!data)
        fail(ErrorKind::NotATableFile, file, "not a table file: it has no row data (rs:data)");

    RowBuilder builder(table, file, checkDecodedText);
    TreeRowReader reader(builder, controlCount > 0);
    DataNames names(rowName);

    std::size_t estimate = 0;
    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling())
        ++estimate;
    builder.expectRows(estimate);

    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling()) {
        switch (names.of(child)) {
        case DataElement::Row:
            builder.beginPlainRow();
            reader.read(child);
            builder.endPlainRow();
            break;
        case DataElement::Update: {
            pugi::xml_node original, changed;
            for (pugi::xml_node part : child.children()) {
                DataElement kind = names.of(part);
                if (kind == DataElement::Original && !original) {
                    for (pugi::xml_node r : part.children()) {
                        if (names.of(r) == DataElement::Row) {
                            original = r;
                            break;
                        }
                    }
                    if (!original)
                        fail(ErrorKind::NotATableFile, file,
                             "a changed row (rs:update) has an empty rs:original");
                } else if (kind == DataElement::Row && !changed) {
                    changed = part;
                }
            }
            if (!original)
                fail(ErrorKind::NotATableFile, file, "a changed row (rs:update) has no rs:original");
            builder.beginRow();
            reader.read(original);
            builder.endOriginal();
            if (changed) {
                builder.beginChangedRow();
                reader.read(changed);
            }
            builder.endUpdate();
            break;
        }
        case DataElement::Insert:
            for (pugi::xml_node r : child.children()) {
                if (names.of(r) != DataElement::Row)
                    continue;
                builder.beginRow(true);
                reader.read(r);
                builder.endInsertedRow();
            }
            break;
        case DataElement::Delete:
            for (pugi::xml_node r : child.children()) {
                if (names.of(r) != DataElement::Row)
                    continue;
                builder.beginRow();
                reader.read(r);
                builder.endDeletedRow();
            }
            break;
        default:
            break; // whitespace and anything the format does not define
        }
    }
    builder.finish();
    return table;
}

ColumnTable readText(std::string_view bytes, const std::string& file)
{
    std::string converted;
    const std::string_view text = decodeToUtf8(bytes, converted, file);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        fail(ErrorKind::Malformed, file, "the file is empty");
    TextWindow window(text);
    if (std::optional<ColumnTable> table = readQuickly(window, file))
        return std::move(*table);
    return readThroughTree(text, file);
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

// The file read a window at a time: the memory that a read passes through is then the rows
// and a small window, not a copy of the whole file as well. Empty when the quick reader does
// not take the file, or when it is not UTF-8. The window leaves the check of UTF-8 to the
// quick reader: it checks the declarations, and the scanner the values, which are the only
// bytes of a file that it takes and that can be other than ASCII and the declared names; it
// refuses the file at the first fault, and the whole read then tells where it is. (A UTF-16
// file has NULs and no "<rs:data>" in its head.)
std::optional<ColumnTable> readFileQuickly(int fd, const std::string& path)
{
    TextWindow window(fd, fileWindowBytes(), false);
    if (!window.readOn(window.text().data(), 3))
        return std::nullopt;
    const std::string_view start = window.text();
    if (start.substr(0, 3) == "\xEF\xBB\xBF" && !window.readOn(start.data() + 3, 0))
        return std::nullopt;
    return readQuickly(window, path);
}

std::string readWholeFile(int fd, const std::string& path)
{
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(ErrorKind::Unreadable, path, std::string("cannot read the file: ") + std::strerror(errno));
        if (n == 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

ColumnTable readColumns(std::string_view bytes, const std::string& fileName)
{
    return readText(bytes, fileName);
}

ColumnTable readColumnsFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(ErrorKind::Unreadable, path, std::string("cannot open the file: ") + std::strerror(errno));
    const FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (std::optional<ColumnTable> table = readFileQuickly(fd, path))
            return std::move(*table);
        if (::lseek(fd, 0, SEEK_SET) != 0)
            fail(ErrorKind::Unreadable, path, std::string("cannot read the file: ") + std::strerror(errno));
    }
    const std::string bytes = readWholeFile(fd, path);
    return readText(bytes, path);
}

Table readTable(std::string_view bytes, const std::string& fileName)
{
    return readColumns(bytes, fileName).toRows();
}

Table readTableFile(const std::string& path)
{
    return readColumnsFile(path).toRows();
}

} // namespace store
