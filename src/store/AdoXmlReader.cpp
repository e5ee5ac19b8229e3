// Reader of the recordset platform's XML persistence format.
//
// The bytes are decoded to UTF-8 and checked, then parsed in place with pugixml. Attribute
// values are kept raw (no end-of-line or whitespace normalisation) because the platform
// writes TAB, CR and LF unescaped inside values and means them as data. Namespaces are
// resolved by URI, so a file that binds other prefixes reads the same.

#include "store/AdoXml.h"
#include "store/RowBuilder.h"
#include "store/StoreError.h"
#include "store/Utf8Check.h"
#include "store/ValueText.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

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

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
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
        if (u == 0)
            fail(ErrorKind::Malformed, file, "the file holds a NUL character");
        appendUtf8(out, u);
    }
    return out;
}

bool isValidUtf8(std::string_view s)
{
    return utf8::isValid(s);
}

// Turns the file's bytes into checked UTF-8 without a BOM, in `buffer`.
void decodeToUtf8(std::string& buffer, const std::string& file)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
    if (buffer.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        buffer = utf16ToUtf8(std::string_view(buffer).substr(2), false, file);
    } else if (buffer.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        buffer = utf16ToUtf8(std::string_view(buffer).substr(2), true, file);
    } else if (buffer.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        buffer.erase(0, 3);
    } else if (buffer.size() >= 4 && at(0) == '<' && at(1) == 0 && at(2) != 0) {
        buffer = utf16ToUtf8(buffer, false, file); // UTF-16LE without a BOM
    } else if (buffer.size() >= 4 && at(0) == 0 && at(1) == '<') {
        buffer = utf16ToUtf8(buffer, true, file);
    }
    std::size_t bad = utf8::firstInvalid(buffer);
    if (bad != std::string_view::npos) {
        if (buffer[bad] == 0)
            fail(ErrorKind::Malformed, file, "the file holds a NUL byte at offset " + std::to_string(bad));
        fail(ErrorKind::Malformed, file, "invalid UTF-8 at byte offset " + std::to_string(bad));
    }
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
        std::string_view value = attr.value();
        if (!isValidUtf8(value))
            fail(ErrorKind::Malformed, file,
                 "a character reference in the declaration of '" + std::string(name) +
                     "' is not a valid character");
        out.push_back(
            DeclaredAttribute{std::string(canonicalPrefix(q.ns)) + std::string(q.local), std::string(value)});
    }
    return out;
}

const std::string* findDeclared(const DeclaredAttributes& attrs, std::string_view name)
{
    for (const DeclaredAttribute& a : attrs) {
        if (a.name == name)
            return &a.value;
    }
    return nullptr;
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
        column.typeOnAttributeType = findDeclared(column.attributeTypeAttributes, "dt:type") != nullptr;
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
            std::string_view type = child.attribute("type").value();
            pugi::xml_node declared;
            for (pugi::xml_node top : schemaNode.children()) {
                if (isElement(top, Ns::Schema, "AttributeType") && type == top.attribute("name").value()) {
                    declared = top;
                    break;
                }
            }
            if (!declared)
                fail(ErrorKind::NotATableFile, file,
                     "the schema refers to a column '" + std::string(type) + "' that it does not declare");
            schema.columns.push_back(columnFrom(declared, file));
        } else if (q.local == "ElementType") {
            schema.hierarchical = true; // a chapter: child rows, not a column
        }
    }
    if (schema.columns.empty())
        fail(ErrorKind::NotATableFile, file, "not a table file: the schema declares no columns");
    for (std::size_t i = 0; i < schema.columns.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (schema.columns[i].xmlName == schema.columns[j].xmlName)
                fail(ErrorKind::NotATableFile, file,
                     "the schema declares the column '" + schema.columns[i].xmlName + "' twice");
        }
    }
    return schema;
}

// ---- rows -----------------------------------------------------------------------------------

// Reads the attributes of a row element of the XML tree into the row builder.
class TreeRowReader {
public:
    explicit TreeRowReader(RowBuilder& builder) : m_builder(builder) {}

    void read(pugi::xml_node row)
    {
        for (pugi::xml_attribute attr = row.first_attribute(); attr; attr = attr.next_attribute()) {
            const char* name = attr.name();
            std::size_t column = m_builder.expectedColumn();
            if (column >= m_builder.columnCount() || !isNamed(name, m_builder.xmlName(column))) {
                const int found = m_builder.columnOf(name);
                if (found < 0) {
                    if (isForceNull(row, name))
                        m_builder.forceNull(attr.value());
                    continue; // attributes that the schema does not declare are ignored
                }
                column = static_cast<std::size_t>(found);
            }
            m_builder.setField(column, attr.value());
        }
    }

private:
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

std::string parseProblem(const pugi::xml_parse_result& result, std::size_t size)
{
    auto offset = static_cast<std::size_t>(result.offset);
    if (result.status == pugi::status_end_element_mismatch || offset >= size)
        return std::string("not well-formed XML (") + result.description() + ", at byte " +
               std::to_string(result.offset) + "; the file may be truncated)";
    return std::string("not well-formed XML (") + result.description() + ", at byte " +
           std::to_string(result.offset) + ")";
}

Table readFromBuffer(std::string& buffer, const std::string& file)
{
    decodeToUtf8(buffer, file);
    if (buffer.find_first_not_of(" \t\r\n") == std::string::npos)
        fail(ErrorKind::Malformed, file, "the file is empty");
    // Character references can decode to bytes that are no valid UTF-8; only then do text
    // values need a second look.
    const bool checkDecodedText = buffer.find("&#") != std::string::npos;

    pugi::xml_document doc;
    const unsigned flags = pugi::parse_escapes; // raw TAB/CR/LF in values are data
    const std::size_t size = buffer.size();
    pugi::xml_parse_result result = doc.load_buffer_inplace(buffer.data(), size, flags, pugi::encoding_utf8);
    if (!result)
        fail(ErrorKind::Malformed, file, parseProblem(result, size));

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

    std::string rowName;
    Table table;
    table.schema = readSchema(root, file, rowName);

    pugi::xml_node data = childElement(root, Ns::Rowset, "data");
    if (!data)
        fail(ErrorKind::NotATableFile, file, "not a table file: it has no row data (rs:data)");

    RowBuilder builder(table, file, checkDecodedText);
    TreeRowReader reader(builder);
    DataNames names(rowName);

    std::size_t estimate = 0;
    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling())
        ++estimate;
    table.rows.reserve(estimate);

    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling()) {
        switch (names.of(child)) {
        case DataElement::Row:
            builder.beginRow();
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

} // namespace

Table readTable(std::string_view bytes, const std::string& fileName)
{
    std::string buffer(bytes);
    return readFromBuffer(buffer, fileName);
}

Table readTableFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(ErrorKind::Unreadable, path, std::string("cannot open the file: ") + std::strerror(errno));
    std::string buffer;
    struct stat info {};
    std::size_t expected = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
        expected = static_cast<std::size_t>(info.st_size);
    // Read straight into the buffer that the parser then works in.
    buffer.resize(expected > 0 ? expected : 65536);
    std::size_t filled = 0;
    for (;;) {
        char probe[4096];
        const bool full = filled == buffer.size(); // the file may have grown since fstat
        ssize_t n = full ? ::read(fd, probe, sizeof probe)
                         : ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            fail(ErrorKind::Unreadable, path, std::string("cannot read the file: ") + std::strerror(error));
        }
        if (n == 0)
            break;
        if (full) {
            buffer.append(probe, static_cast<std::size_t>(n));
            buffer.resize(buffer.size() * 3 / 2 > buffer.size() + 65536 ? buffer.size() * 3 / 2
                                                                        : buffer.size() + 65536);
        }
        filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    ::close(fd);
    return readFromBuffer(buffer, path);
}

} // namespace store
