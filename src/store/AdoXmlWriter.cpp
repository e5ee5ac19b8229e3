// Writer of the recordset platform's XML persistence format, in the platform's own layout:
// UTF-8 without BOM or declaration, CRLF, tab indentation, single quotes, numeric character
// references for the five markup characters and every other character raw (control characters
// too, NUL included, as the platform writes them), start tags wrapped between attributes once
// a line is long, and pending changes written as pending changes.

#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"
#include "store/ValueText.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace store {

namespace {

// The platform breaks a start tag before the next attribute once the line, counted with the
// line end before it, reaches this many bytes; long binary values are broken the same way.
constexpr std::size_t kLineLimit = 110;

struct EscapeTable {
    // 0: copy; 1: numeric reference
    unsigned char action[256] = {};
    constexpr EscapeTable()
    {
        action[static_cast<unsigned char>('&')] = 1;
        action[static_cast<unsigned char>('\'')] = 1;
        action[static_cast<unsigned char>('"')] = 1;
        action[static_cast<unsigned char>('<')] = 1;
        action[static_cast<unsigned char>('>')] = 1;
    }
};
constexpr EscapeTable kEscape;

bool isNameStart(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b >= 0x80;
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether a column's name can stand as its attribute in a row: an XML name without a colon,
// not starting with "xml" in any letter case. A colon puts the name in a namespace, and those
// of the rows are taken: rs:forcenull is the list of explicit nulls, xmlns:z would rebind the
// row's own prefix; XML keeps the names starting with "xml" for itself. Other columns go under
// an alias, as the platform writes names it cannot use.
bool isUsableAttributeName(std::string_view name)
{
    if (name.empty() || !isNameStart(name.front()))
        return false;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return !(name.size() >= 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
             (name[2] | 0x20) == 'l');
}

// The attribute name of each column in the rows: its own when usable, else "c<N>" with N its
// position from 0, as the platform numbers aliases, or the next N that no other column uses.
std::vector<std::string> attributeNames(const std::vector<Column>& columns)
{
    std::vector<std::string> names(columns.size());
    std::vector<bool> aliased(columns.size(), false);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        names[i] = columns[i].xmlName.empty() ? columns[i].name : columns[i].xmlName;
        aliased[i] = !isUsableAttributeName(names[i]);
    }
    auto taken = [&](const std::string& candidate) {
        for (std::size_t j = 0; j < names.size(); ++j) {
            if (names[j] == candidate && !aliased[j])
                return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!aliased[i])
            continue;
        std::size_t n = i;
        while (taken("c" + std::to_string(n)))
            ++n;
        names[i] = "c" + std::to_string(n);
        aliased[i] = false; // the alias is taken now
    }
    return names;
}

const char* naturalTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return "string";
    case ColumnType::Boolean:
        return "boolean";
    case ColumnType::Int8:
        return "i1";
    case ColumnType::UInt8:
        return "ui1";
    case ColumnType::Int16:
        return "i2";
    case ColumnType::UInt16:
        return "ui2";
    case ColumnType::Int32:
        return "int";
    case ColumnType::UInt32:
        return "ui4";
    case ColumnType::Int64:
        return "i8";
    case ColumnType::UInt64:
        return "ui8";
    case ColumnType::Single:
        return "r4";
    case ColumnType::Double:
        return "float";
    case ColumnType::Currency:
        return "number";
    case ColumnType::Decimal:
        return "number";
    case ColumnType::DateTime:
        return "dateTime";
    case ColumnType::Date:
        return "date";
    case ColumnType::Time:
        return "time";
    case ColumnType::Guid:
        return "uuid";
    case ColumnType::Binary:
        return "bin.hex";
    }
    return "string";
}

Value::Kind naturalKind(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return Value::Kind::Text;
    case ColumnType::Boolean:
        return Value::Kind::Boolean;
    case ColumnType::UInt64:
        return Value::Kind::Unsigned;
    case ColumnType::Single:
    case ColumnType::Double:
        return Value::Kind::Real;
    case ColumnType::Currency:
    case ColumnType::Decimal:
        return Value::Kind::Decimal;
    case ColumnType::DateTime:
    case ColumnType::Date:
    case ColumnType::Time:
        return Value::Kind::DateTime;
    case ColumnType::Guid:
        return Value::Kind::Guid;
    case ColumnType::Binary:
        return Value::Kind::Binary;
    default:
        return Value::Kind::Integer;
    }
}

class Writer {
public:
    Writer(const Table& table, const std::string& file)
        : m_table(table), m_file(file), m_names(attributeNames(table.schema.columns))
    {
    }

    std::string write()
    {
        const Schema& schema = m_table.schema;
        if (schema.hierarchical)
            throw StoreError(
                ErrorKind::Unsupported, m_file,
                "the table nests child rows (a hierarchical recordset); writing it back would lose them");
        m_out.reserve(estimateSize());

        m_out += "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                 "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                 "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                 "\txmlns:z='#RowsetSchema'>";
        newLine();
        m_out += "<s:Schema id='RowsetSchema'>";
        newLine();
        writeSchema();
        m_out += "</s:Schema>";
        newLine();
        m_out += "<rs:data>";
        newLine();
        writeData();
        m_out += "</rs:data>";
        newLine();
        m_out += "</xml>"; // the platform ends the file without a line end
        return std::move(m_out);
    }

private:
    std::size_t estimateSize() const
    {
        std::size_t perRow = 24;
        for (const std::string& name : m_names)
            perRow += name.size() + 16;
        return 2048 + m_table.schema.columns.size() * 300 +
               (m_table.rows.size() + m_table.deletedRows.size()) * perRow;
    }

    void newLine()
    {
        m_out += "\r\n";
        m_lineStart = m_out.size();
        m_lineBias = 2;
    }

    std::size_t lineLength() const { return m_out.size() - m_lineStart + m_lineBias; }

    void tabs(int count) { m_out.append(static_cast<std::size_t>(count), '\t'); }

    void openTag(int depth, std::string_view name)
    {
        tabs(depth);
        m_out += '<';
        m_out += name;
    }

    // The separator before an attribute: a space, or a line break once the line is long.
    void separator(int continuationTabs)
    {
        if (lineLength() >= kLineLimit) {
            newLine();
            tabs(continuationTabs);
        }
        m_out += ' ';
    }

    void escaped(std::string_view text)
    {
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char action = kEscape.action[static_cast<unsigned char>(text[i])];
            if (action == 0)
                continue;
            m_out.append(text.data() + run, i - run);
            run = i + 1;
            static const char hex[] = "0123456789abcdef";
            auto c = static_cast<unsigned char>(text[i]);
            m_out += "&#x";
            m_out += hex[c >> 4];
            m_out += hex[c & 15];
            m_out += ';';
        }
        m_out.append(text.data() + run, text.size() - run);
    }

    void attribute(std::string_view name, std::string_view value, int continuationTabs)
    {
        separator(continuationTabs);
        m_out += name;
        m_out += "='";
        escaped(value);
        m_out += '\'';
    }

    void declared(const DeclaredAttributes& attrs, int continuationTabs)
    {
        for (const DeclaredAttribute& a : attrs)
            attribute(a.name, a.value, continuationTabs);
    }

    void writeSchema()
    {
        const Schema& schema = m_table.schema;
        openTag(1, "s:ElementType");
        if (schema.elementTypeAttributes.empty()) {
            attribute("name", "row", 1);
            attribute("content", "eltOnly", 1);
            attribute("rs:updatable", "true", 1);
        } else {
            declared(schema.elementTypeAttributes, 1);
        }
        m_out += '>';
        newLine();
        for (std::size_t i = 0; i < schema.columns.size(); ++i)
            writeColumn(schema.columns[i], i);
        tabs(2);
        m_out += "<s:extends type='rs:rowbase'/>";
        newLine();
        tabs(1);
        m_out += "</s:ElementType>";
        newLine();
    }

    void writeColumn(const Column& column, std::size_t index)
    {
        const std::string& name = m_names[index];
        openTag(2, "s:AttributeType");
        if (column.attributeTypeAttributes.empty()) {
            // A column made by the program rather than read: declare it the way the platform does.
            attribute("name", name, 3);
            if (name != column.name)
                attribute("rs:name", column.name, 3);
            attribute("rs:number", std::to_string(index + 1), 3);
            attribute("rs:nullable", "true", 3);
            attribute("rs:write", "true", 3);
        } else {
            bool hasRealName = false;
            for (const DeclaredAttribute& a : column.attributeTypeAttributes)
                hasRealName = hasRealName || a.name == "rs:name";
            for (const DeclaredAttribute& a : column.attributeTypeAttributes) {
                if (a.name != "name") {
                    attribute(a.name, a.value, 3);
                    continue;
                }
                // The declared name, or the alias that replaces it, with the real name after it
                // (where the platform puts rs:name) unless the file gave one.
                attribute("name", name, 3);
                if (name != a.value && !hasRealName)
                    attribute("rs:name", column.name, 3);
            }
        }
        const bool synthesiseType =
            column.attributeTypeAttributes.empty() && column.datatypeAttributes.empty();
        // A column declared with an s:datatype child keeps it, empty as it may be: without it
        // the type attributes of the AttributeType would count instead.
        if (column.datatypeAttributes.empty() && !synthesiseType && column.typeOnAttributeType) {
            m_out += "/>";
            newLine();
            return;
        }
        m_out += '>';
        newLine();
        openTag(3, "s:datatype");
        if (synthesiseType) {
            attribute("dt:type", naturalTypeName(column.type), 3);
            if (!column.dbType.empty())
                attribute("rs:dbtype", column.dbType, 3);
        } else {
            declared(column.datatypeAttributes, 3);
        }
        m_out += "/>";
        newLine();
        tabs(2);
        m_out += "</s:AttributeType>";
        newLine();
    }

    void writeData()
    {
        const std::vector<Row>& rows = m_table.rows;
        bool anyNew = false;
        for (const Row& row : rows) {
            if (row.status == RowStatus::New) {
                anyNew = true;
            } else if (row.status == RowStatus::Modified && row.change) {
                writeUpdate(row);
            } else {
                writeRow(1, row.values, nullptr, nullptr);
            }
        }
        if (anyNew) {
            tabs(1);
            m_out += "<rs:insert>";
            newLine();
            for (const Row& row : rows) {
                if (row.status == RowStatus::New)
                    writeRow(2, row.values, nullptr, row.change ? &row.change->assigned : nullptr);
            }
            tabs(1);
            m_out += "</rs:insert>";
            newLine();
        }
        if (!m_table.deletedRows.empty()) {
            tabs(1);
            m_out += "<rs:delete>";
            newLine();
            for (const std::vector<Value>& values : m_table.deletedRows)
                writeRow(2, values, nullptr, nullptr);
            tabs(1);
            m_out += "</rs:delete>";
            newLine();
        }
    }

    void writeUpdate(const Row& row)
    {
        tabs(1);
        m_out += "<rs:update>";
        newLine();
        tabs(2);
        m_out += "<rs:original>";
        newLine();
        writeRow(3, row.change->original, nullptr, nullptr);
        tabs(2);
        m_out += "</rs:original>";
        newLine();
        writeRow(2, row.values, &row.change->assigned, &row.change->assigned);
        tabs(1);
        m_out += "</rs:update>";
        newLine();
    }

    // One row element. `only`: write just the fields marked there. `forceNull`: list the
    // marked fields that are null in rs:forcenull.
    void writeRow(int depth, const std::vector<Value>& values, const std::vector<bool>* only,
                  const std::vector<bool>* forceNull)
    {
        const std::vector<Column>& columns = m_table.schema.columns;
        openTag(depth, rowElementName());
        const std::size_t count = std::min(columns.size(), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (values[i].isNull())
                continue;
            if (only && (i >= only->size() || !(*only)[i]))
                continue;
            separator(depth + 1);
            m_out += m_names[i];
            m_out += "='";
            value(columns[i], values[i], depth);
            m_out += '\'';
        }
        if (forceNull) {
            bool first = true;
            for (std::size_t i = 0; i < count && i < forceNull->size(); ++i) {
                if (!(*forceNull)[i] || !values[i].isNull())
                    continue;
                if (first) {
                    separator(depth + 1);
                    m_out += "rs:forcenull='";
                    first = false;
                } else {
                    m_out += ' ';
                }
                escaped(m_names[i]);
            }
            if (!first)
                m_out += '\'';
        }
        m_out += "/>";
        newLine();
    }

    const std::string& rowElementName()
    {
        if (m_rowElement.empty()) {
            std::string name = "row";
            for (const DeclaredAttribute& a : m_table.schema.elementTypeAttributes) {
                if (a.name == "name" && !a.value.empty())
                    name = a.value;
            }
            m_rowElement = "z:" + name;
        }
        return m_rowElement;
    }

    void value(const Column& column, const Value& v, int depth)
    {
        if (v.kind() != naturalKind(column.type)) {
            // Held in another kind than the column's (set without conversion): convert now so
            // that what is written reads back; Column::convert refuses what cannot be held.
            Value converted = column.convert(v);
            value(column, converted, depth);
            return;
        }
        switch (v.kind()) {
        case Value::Kind::Null:
            break;
        case Value::Kind::Text:
            escaped(v.asText());
            break;
        case Value::Kind::Boolean:
            m_out += v.asBoolean() ? "True" : "False";
            break;
        case Value::Kind::Integer:
            valuetext::appendInt(m_out, v.asInteger());
            break;
        case Value::Kind::Unsigned:
            valuetext::appendUInt(m_out, v.asUnsigned());
            break;
        case Value::Kind::Real: {
            double d = v.asReal();
            if (!std::isfinite(d))
                throw StoreError(ErrorKind::BadValue, m_file,
                                 "column '" + column.name + "' holds a number that the file cannot hold (" +
                                     (std::isnan(d) ? std::string("not a number") : std::string("infinite")) +
                                     ")");
            float single = 0;
            if (column.type == ColumnType::Single && !valuetext::toSingle(d, single))
                throw StoreError(ErrorKind::BadValue, m_file,
                                 "column '" + column.name +
                                     "' holds a number too large for a single-precision column");
            if (column.type == ColumnType::Single)
                valuetext::appendSingle(m_out, single);
            else
                valuetext::appendDouble(m_out, d);
            break;
        }
        case Value::Kind::Decimal:
            escaped(v.asDecimal().text);
            break;
        case Value::Kind::DateTime:
            if (column.type == ColumnType::Date)
                valuetext::appendDate(m_out, v.asDateTime());
            else if (column.type == ColumnType::Time)
                valuetext::appendTime(m_out, v.asDateTime());
            else
                valuetext::appendDateTime(m_out, v.asDateTime(), 'T');
            break;
        case Value::Kind::Guid:
            escaped(v.asGuid().text);
            break;
        case Value::Kind::Binary:
            binary(v.asBinary(), depth);
            break;
        }
    }

    // Lower-case hex, broken inside the value once the line is long (the reader skips the
    // whitespace again).
    void binary(const Bytes& bytes, int depth)
    {
        static const char hex[] = "0123456789abcdef";
        for (std::uint8_t b : bytes) {
            if (lineLength() + 2 > kLineLimit) {
                m_out += "\r\n";
                tabs(depth + 1);
                m_lineStart = m_out.size();
                m_lineBias = 0;
            }
            m_out += hex[b >> 4];
            m_out += hex[b & 15];
        }
    }

    const Table& m_table;
    const std::string& m_file;
    const std::vector<std::string> m_names; // of the columns in the rows
    std::string m_out;
    std::string m_rowElement;
    std::size_t m_lineStart = 0;
    std::size_t m_lineBias = 2;
};

} // namespace

std::string writeTable(const Table& table, const std::string& fileName)
{
    return Writer(table, fileName).write();
}

void writeTableFile(const Table& table, const std::string& path)
{
    const std::string bytes = writeTable(table, path);
    writeFileAtomically(path, bytes);
}

} // namespace store
