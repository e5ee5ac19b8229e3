// Reader of the recordset platform's XML persistence format.
//
// The bytes are decoded to UTF-8 and checked, then parsed in place with pugixml. Attribute
// values are kept raw (no end-of-line or whitespace normalisation) because the platform
// writes TAB, CR and LF unescaped inside values and means them as data. Namespaces are
// resolved by URI, so a file that binds other prefixes reads the same.

#include "store/AdoXml.h"
#include "store/StoreError.h"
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Offset of the first byte that is not part of valid UTF-8 (a NUL counts as invalid too:
// the in-place parser would take it for the end), or npos. Runs of ASCII are skipped sixteen
// bytes at a time; this pass is a good part of the time a read takes.
std::size_t firstInvalidUtf8(const char* data, std::size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
#if defined(__SSE2__)
        while (i + 16 <= size) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const int stop =
                _mm_movemask_epi8(chunk) | _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
            if (stop != 0) {
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
                break;
            }
            i += 16;
        }
        if (i >= size)
            break;
#endif
        if (s[i] < 0x80) {
            if (s[i] == 0)
                return i;
            ++i;
            continue;
        }
        // Stay here while the text is not ASCII.
        while (i < size && s[i] >= 0x80) {
            const unsigned char c = s[i];
            if (c >= 0xE0 && c <= 0xEF) { // three bytes: most of CJK text
                if (i + 2 >= size)
                    return i;
                const unsigned char c1 = s[i + 1], c2 = s[i + 2];
                if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80)
                    return i;
                if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) // overlong, or a surrogate
                    return i;
                i += 3;
            } else if (c >= 0xC2 && c <= 0xDF) {
                if (i + 1 >= size || (s[i + 1] & 0xC0) != 0x80)
                    return i;
                i += 2;
            } else if (c >= 0xF0 && c <= 0xF4) {
                if (i + 3 >= size)
                    return i;
                const unsigned char c1 = s[i + 1];
                if ((c1 & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80)
                    return i;
                if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) // overlong, or past U+10FFFF
                    return i;
                i += 4;
            } else {
                return i;
            }
        }
    }
    return std::string_view::npos;
}

bool isValidUtf8(std::string_view s)
{
    return firstInvalidUtf8(s.data(), s.size()) == std::string_view::npos;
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
    std::size_t bad = firstInvalidUtf8(buffer.data(), buffer.size());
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

class RowReader {
public:
    RowReader(const Schema& schema, const std::string& file, bool checkDecodedText)
        : m_schema(schema), m_file(file), m_checkText(checkDecodedText)
    {
        m_byName.reserve(schema.columns.size() * 2);
        for (std::size_t i = 0; i < schema.columns.size(); ++i)
            m_byName.emplace(schema.columns[i].xmlName, static_cast<int>(i));
    }

    // Reads one row element into `values`: either empty (a fresh row; values that stand in
    // column order are appended as they come) or one per column (a changed row over its
    // original). `assigned`, when given, marks every column that the element names
    // (forcenull included).
    void read(pugi::xml_node row, std::vector<Value>& values, std::vector<bool>* assigned,
              std::size_t rowNumber)
    {
        const std::size_t count = m_schema.columns.size();
        values.reserve(count);
        std::size_t guess = 0;
        for (pugi::xml_attribute attr = row.first_attribute(); attr; attr = attr.next_attribute()) {
            const char* name = attr.name();
            std::size_t index;
            // Values stand in column order, so the next column is almost always the one.
            if (guess < count && std::strcmp(name, m_schema.columns[guess].xmlName.c_str()) == 0) {
                index = guess;
            } else {
                auto it = m_byName.find(std::string_view(name));
                if (it == m_byName.end()) {
                    if (isForceNull(row, name)) {
                        values.resize(count);
                        applyForceNull(attr.value(), values, assigned);
                    }
                    continue; // attributes that the schema does not declare are ignored
                }
                index = static_cast<std::size_t>(it->second);
            }
            guess = index + 1;
            const char* text = attr.value();
            if (index > values.size())
                values.resize(index);
            if (index == values.size())
                values.push_back(parse(m_schema.columns[index], text, std::strlen(text), rowNumber));
            else
                values[index] = parse(m_schema.columns[index], text, std::strlen(text), rowNumber);
            if (assigned)
                (*assigned)[index] = true;
        }
        values.resize(count);
    }

private:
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

    void applyForceNull(std::string_view list, std::vector<Value>& values, std::vector<bool>* assigned)
    {
        std::size_t pos = 0;
        while (pos < list.size()) {
            while (pos < list.size() &&
                   (list[pos] == ' ' || list[pos] == '\t' || list[pos] == '\r' || list[pos] == '\n'))
                ++pos;
            std::size_t end = pos;
            while (end < list.size() &&
                   !(list[end] == ' ' || list[end] == '\t' || list[end] == '\r' || list[end] == '\n'))
                ++end;
            if (end > pos) {
                auto it = m_byName.find(list.substr(pos, end - pos));
                if (it != m_byName.end()) {
                    values[static_cast<std::size_t>(it->second)] = Value();
                    if (assigned)
                        (*assigned)[static_cast<std::size_t>(it->second)] = true;
                }
            }
            pos = end;
        }
    }

    [[noreturn]] void badValue(const Column& column, std::string_view text, std::size_t rowNumber,
                               const char* what)
    {
        std::string shown(text.substr(0, 40));
        if (text.size() > 40)
            shown += "...";
        fail(ErrorKind::BadValue, m_file,
             "row " + std::to_string(rowNumber) + ", column '" + column.name + "': '" + shown + "' is not " +
                 what);
    }

    Value parse(const Column& column, const char* data, std::size_t size, std::size_t rowNumber)
    {
        std::string_view s(data, size);
        switch (column.type) {
        case ColumnType::Text:
            if (m_checkText && !isValidUtf8(s))
                fail(ErrorKind::Malformed, m_file,
                     "row " + std::to_string(rowNumber) + ", column '" + column.name +
                         "': a character reference is not a valid character");
            return Value::text(s.data(), s.size());
        case ColumnType::Boolean: {
            bool b = false;
            if (!valuetext::parseBoolean(s, b))
                badValue(column, s, rowNumber, "True or False");
            return Value::boolean(b);
        }
        case ColumnType::Int8:
        case ColumnType::UInt8:
        case ColumnType::Int16:
        case ColumnType::UInt16:
        case ColumnType::Int32:
        case ColumnType::UInt32:
        case ColumnType::Int64: {
            std::int64_t v = 0;
            if (!valuetext::parseInt64(s, v) || !inRange(column.type, v))
                badValue(column, s, rowNumber, "a whole number that the column can hold");
            return Value::integer(v);
        }
        case ColumnType::UInt64: {
            std::uint64_t v = 0;
            if (!valuetext::parseUInt64(s, v))
                badValue(column, s, rowNumber, "a whole number that the column can hold");
            return Value::unsignedInteger(v);
        }
        case ColumnType::Single:
        case ColumnType::Double: {
            double d = 0;
            if (!valuetext::parseDouble(s, d))
                badValue(column, s, rowNumber, "a number");
            if (column.type == ColumnType::Single) {
                float single = 0;
                if (!valuetext::toSingle(d, single))
                    badValue(column, s, rowNumber, "a single-precision number");
                d = static_cast<double>(single);
            }
            return Value::real(d);
        }
        case ColumnType::Currency:
        case ColumnType::Decimal:
            if (!valuetext::isDecimalText(s))
                badValue(column, s, rowNumber, "a decimal number");
            return Value::decimal(std::string(s));
        case ColumnType::DateTime:
        case ColumnType::Date: {
            DateTime dt;
            if (!valuetext::parseDateTime(s, dt, false))
                badValue(column, s, rowNumber, "a date");
            if (column.type == ColumnType::Date) // a date column holds no time of day
                dt = DateTime{dt.year, dt.month, dt.day, 0, 0, 0, 0, 0};
            return Value::dateTime(dt);
        }
        case ColumnType::Time: {
            DateTime dt;
            if (!valuetext::parseTime(s, dt)) {
                if (!valuetext::parseDateTime(s, dt, false))
                    badValue(column, s, rowNumber, "a time of day");
                const DateTime dayZero;
                dt.year = dayZero.year; // a time column holds no date
                dt.month = dayZero.month;
                dt.day = dayZero.day;
            }
            return Value::dateTime(dt);
        }
        case ColumnType::Guid: {
            std::string braced;
            if (!valuetext::parseGuid(s, braced, true))
                badValue(column, s, rowNumber, "a braced GUID");
            return Value::guid(std::move(braced));
        }
        case ColumnType::Binary: {
            Bytes bytes;
            if (!valuetext::parseHex(s, bytes))
                badValue(column, s, rowNumber, "hexadecimal binary data");
            return Value::binary(std::move(bytes));
        }
        }
        badValue(column, s, rowNumber, "readable");
    }

    static bool inRange(ColumnType type, std::int64_t v)
    {
        switch (type) {
        case ColumnType::Int8:
            return v >= -128 && v <= 127;
        case ColumnType::UInt8:
            return v >= 0 && v <= 255;
        case ColumnType::Int16:
            return v >= -32768 && v <= 32767;
        case ColumnType::UInt16:
            return v >= 0 && v <= 65535;
        case ColumnType::Int32:
            return v >= INT32_MIN && v <= INT32_MAX;
        case ColumnType::UInt32:
            return v >= 0 && v <= static_cast<std::int64_t>(UINT32_MAX);
        default:
            return true;
        }
    }

    const Schema& m_schema;
    const std::string& m_file;
    bool m_checkText;
    std::unordered_map<std::string_view, int> m_byName;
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

    const std::size_t columnCount = table.schema.columns.size();
    RowReader reader(table.schema, file, checkDecodedText);
    DataNames names(rowName);

    std::size_t estimate = 0;
    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling())
        ++estimate;
    table.rows.reserve(estimate);
    std::vector<Row> inserted;
    std::size_t rowNumber = 0;

    auto readRow = [&](pugi::xml_node node, std::vector<bool>* assigned) {
        std::vector<Value> values;
        reader.read(node, values, assigned, ++rowNumber);
        return values;
    };

    for (pugi::xml_node child = data.first_child(); child; child = child.next_sibling()) {
        switch (names.of(child)) {
        case DataElement::Row:
            table.rows.emplace_back(readRow(child, nullptr), RowStatus::Unmodified);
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
            auto change = std::make_unique<RowChange>();
            change->original = readRow(original, nullptr);
            change->assigned.assign(columnCount, false);
            std::vector<Value> current = change->original;
            if (changed)
                reader.read(changed, current, &change->assigned, rowNumber);
            Row row(std::move(current), RowStatus::Modified);
            row.change = std::move(change);
            table.rows.push_back(std::move(row));
            break;
        }
        case DataElement::Insert:
            for (pugi::xml_node r : child.children()) {
                if (names.of(r) != DataElement::Row)
                    continue;
                std::vector<bool> assigned(columnCount, false);
                Row row(readRow(r, &assigned), RowStatus::New);
                // Remember explicit nulls (rs:forcenull) so that a rewrite keeps them.
                bool explicitNull = false;
                for (std::size_t i = 0; i < columnCount; ++i)
                    explicitNull = explicitNull || (assigned[i] && row.values[i].isNull());
                if (explicitNull) {
                    row.change = std::make_unique<RowChange>();
                    row.change->assigned = std::move(assigned);
                }
                inserted.push_back(std::move(row));
            }
            break;
        case DataElement::Delete:
            for (pugi::xml_node r : child.children()) {
                if (names.of(r) == DataElement::Row)
                    table.deletedRows.push_back(readRow(r, nullptr));
            }
            break;
        default:
            break; // whitespace and anything the format does not define
        }
    }
    // New rows stand after the others, where a rewrite puts its one insert block.
    for (Row& row : inserted)
        table.rows.push_back(std::move(row));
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
