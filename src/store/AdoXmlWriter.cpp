// Writer of the recordset platform's XML persistence format, in the platform's own layout:
// UTF-8 without BOM or declaration, CRLF, tab indentation, single quotes, numeric character
// references for the five markup characters and every other character raw (control characters
// too, NUL included, as the platform writes them), start tags wrapped between attributes once
// a line is long, and pending changes written as pending changes. The bytes go out through a
// buffer of a fixed size (ChunkedOutput.h) a chunk at a time, into the temporary file of the
// save, so that writing a table takes no memory in proportion to its size. Here: the document,
// the schema and the rows with pending changes; the rows without them go the fast way
// (PlainRowWriter.h), values the general way (FieldWriter.h).

#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/ChunkedOutput.h"
#include "store/FieldWriter.h"
#include "store/PlainRowWriter.h"
#include "store/StoreError.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace store {

namespace {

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

class Writer {
public:
    Writer(const ColumnTable& table, const std::string& file, ChunkedOutput& out)
        : m_table(table), m_file(file), m_names(attributeNames(table.schema.columns)), m_out(out),
          m_fields(out, file)
    {
    }

    void write()
    {
        requireWritable(m_table.schema, m_file);
        m_out.startLine(2); // counted as if a line end stood before the file
        m_out.append("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                     "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                     "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                     "\txmlns:z='#RowsetSchema'>");
        newLine();
        m_out.append("<s:Schema id='RowsetSchema'>");
        newLine();
        writeSchema();
        m_out.append("</s:Schema>");
        newLine();
        m_out.append("<rs:data>");
        newLine();
        writeData();
        m_out.append("</rs:data>");
        newLine();
        m_out.append("</xml>"); // the platform ends the file without a line end
        m_out.flush();
    }

private:
    // A line's length counts the line end before it.
    void newLine() { m_fields.newLine(); }

    void openTag(int depth, std::string_view name)
    {
        m_out.tabs(depth);
        m_out.push('<');
        m_out.append(name);
    }

    // The separator before an attribute: a space, or a line break once the line is long.
    void separator(int continuationTabs) { m_fields.separator(continuationTabs); }

    void attribute(std::string_view name, std::string_view value, int continuationTabs)
    {
        separator(continuationTabs);
        m_out.append(name);
        m_out.append("='");
        m_out.escaped(value);
        m_out.push('\'');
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
        m_out.push('>');
        newLine();
        for (std::size_t i = 0; i < schema.columns.size(); ++i)
            writeColumn(schema.columns[i], i);
        m_out.tabs(2);
        m_out.append("<s:extends type='rs:rowbase'/>");
        newLine();
        m_out.tabs(1);
        m_out.append("</s:ElementType>");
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
            m_out.append("/>");
            newLine();
            return;
        }
        m_out.push('>');
        newLine();
        openTag(3, "s:datatype");
        if (synthesiseType) {
            attribute("dt:type", naturalTypeName(column.type), 3);
            if (!column.dbType.empty())
                attribute("rs:dbtype", column.dbType, 3);
        } else {
            declared(column.datatypeAttributes, 3);
        }
        m_out.append("/>");
        newLine();
        m_out.tabs(2);
        m_out.append("</s:AttributeType>");
        newLine();
    }

    void writeData()
    {
        const std::size_t rows = m_table.rowCount();
        const bool anyPending = !m_table.pendingRows().empty();
        bool anyNew = false;
        PlainRowWriter plain(m_table, m_names, rowElementName(), m_fields);
        for (std::size_t row = 0; row < rows; ++row) {
            if (anyPending) {
                const RowStatus status = m_table.status(row);
                const RowChange* change = m_table.change(row);
                if (status == RowStatus::New) {
                    anyNew = true;
                    continue;
                }
                if (status == RowStatus::Modified && change) {
                    writeUpdate(m_table.rowValues(row), *change);
                    continue;
                }
            }
            plain.write(row);
        }
        if (anyNew) {
            m_out.tabs(1);
            m_out.append("<rs:insert>");
            newLine();
            for (std::size_t row = 0; row < rows; ++row) {
                if (m_table.status(row) != RowStatus::New)
                    continue;
                const RowChange* change = m_table.change(row);
                writeRow(2, m_table.rowValues(row), nullptr, change ? &change->assigned : nullptr);
            }
            m_out.tabs(1);
            m_out.append("</rs:insert>");
            newLine();
        }
        if (!m_table.deletedRows.empty()) {
            m_out.tabs(1);
            m_out.append("<rs:delete>");
            newLine();
            for (const std::vector<Value>& values : m_table.deletedRows)
                writeRow(2, values, nullptr, nullptr);
            m_out.tabs(1);
            m_out.append("</rs:delete>");
            newLine();
        }
    }

    void writeUpdate(const std::vector<Value>& values, const RowChange& change)
    {
        m_out.tabs(1);
        m_out.append("<rs:update>");
        newLine();
        m_out.tabs(2);
        m_out.append("<rs:original>");
        newLine();
        writeRow(3, change.original, nullptr, nullptr);
        m_out.tabs(2);
        m_out.append("</rs:original>");
        newLine();
        writeRow(2, values, &change.assigned, &change.assigned);
        m_out.tabs(1);
        m_out.append("</rs:update>");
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
            m_out.append(m_names[i]);
            m_out.append("='");
            m_fields.value(columns[i], values[i], depth);
            m_out.push('\'');
        }
        if (forceNull) {
            bool first = true;
            for (std::size_t i = 0; i < count && i < forceNull->size(); ++i) {
                if (!(*forceNull)[i] || !values[i].isNull())
                    continue;
                if (first) {
                    separator(depth + 1);
                    m_out.append("rs:forcenull='");
                    first = false;
                } else {
                    m_out.push(' ');
                }
                m_out.escaped(m_names[i]);
            }
            if (!first)
                m_out.push('\'');
        }
        m_out.append("/>");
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

    const ColumnTable& m_table;
    const std::string& m_file;
    const std::vector<std::string> m_names; // of the columns in the rows
    ChunkedOutput& m_out;
    FieldWriter m_fields;
    std::string m_rowElement;
};

} // namespace

void requireWritable(const Schema& schema, const std::string& fileName)
{
    if (schema.hierarchical)
        throw StoreError(
            ErrorKind::Unsupported, fileName,
            "the table nests child rows (a hierarchical recordset); writing it back would lose them");
}

void writeTable(const ColumnTable& table, const std::string& fileName, const ByteSink& sink)
{
    ChunkedOutput out(sink);
    Writer(table, fileName, out).write();
}

void writeTable(const Table& table, const std::string& fileName, const ByteSink& sink)
{
    requireWritable(table.schema, fileName);
    writeTable(ColumnTable::fromRows(table), fileName, sink);
}

std::string writeTable(const Table& table, const std::string& fileName)
{
    std::string bytes;
    writeTable(table, fileName, [&bytes](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

void writeTableFile(const ColumnTable& table, const std::string& path)
{
    requireWritable(table.schema, path);
    writeFileAtomically(path, [&](const ByteSink& sink) { writeTable(table, path, sink); });
}

void writeTableFile(const Table& table, const std::string& path)
{
    requireWritable(table.schema, path);
    writeTableFile(ColumnTable::fromRows(table), path);
}

} // namespace store
