// Writer of the recordset platform's XML persistence format, in the platform's own layout:
// UTF-8 without BOM or declaration, CRLF, tab indentation, single quotes, numeric character
// references for the five markup characters and every other character raw (control characters
// too, NUL included, as the platform writes them), start tags wrapped between attributes once
// a line is long, and pending changes written as pending changes. The bytes go out through a
// buffer of a fixed size (ChunkedOutput.h) a chunk at a time, into the temporary file of the
// save, so that writing a table takes no memory in proportion to its size.

#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/ChunkedOutput.h"
#include "store/StoreError.h"
#include "store/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace store {

namespace {

// The platform breaks a start tag before the next attribute once the line, counted with the
// line end before it, reaches this many bytes; long binary values are broken the same way.
constexpr std::size_t kLineLimit = 110;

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

// Doubles of a few binary places (scores in half points, whole numbers) written without the
// general conversion: their 17-digit form is their exact decimal form, which this gives, in at
// most 24 bytes at `p`. Null for any other double.
char* putShortDouble(char* p, double d)
{
    const double magnitude = std::fabs(d);
    if (!(magnitude < 1e12) || magnitude < 0.25)
        return nullptr;
    const double quarters = magnitude * 4;
    if (quarters != std::floor(quarters))
        return nullptr;
    const auto q = static_cast<std::uint64_t>(quarters);
    if (d < 0)
        *p++ = '-';
    p = std::to_chars(p, p + 16, q / 4).ptr;
    static const char* const fractions[] = {"", ".25", ".5", ".75"};
    const char* fraction = fractions[q % 4];
    while (*fraction)
        *p++ = *fraction++;
    return p;
}

class Writer {
public:
    Writer(const ColumnTable& table, const std::string& file, ChunkedOutput& out)
        : m_table(table), m_file(file), m_names(attributeNames(table.schema.columns)), m_out(out)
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
    void newLine()
    {
        m_out.append("\r\n");
        m_out.startLine(2);
    }

    std::size_t lineLength() const { return m_out.lineLength(); }

    void openTag(int depth, std::string_view name)
    {
        m_out.tabs(depth);
        m_out.push('<');
        m_out.append(name);
    }

    // The separator before an attribute: a space, or a line break once the line is long.
    void separator(int continuationTabs)
    {
        if (lineLength() >= kLineLimit) {
            newLine();
            m_out.tabs(continuationTabs);
        }
        m_out.push(' ');
    }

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
        prepareRows();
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
            writePlainRow(row);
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

    // How a plain row writes a column, decided once per save.
    enum class Form : std::uint8_t {
        Pieces,  // by code (Codes) or by value (Boolean): the whole field made beforehand
        Integer, // the attribute's start, then the digits
        Real,    // the same with a double
        Date,    // the same with a date, by the column's type
        Time,
        DateTime,
        Text,     // the same with the escaped text
        General,  // the attribute's start, then the value as rows with pending changes write it
        Unbounded // a name longer than a field's room: the whole field through the general path
    };
    // A run of bytes in m_pieces.
    struct Piece {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
    };
    struct PlainColumn {
        const ColumnValues* values = nullptr;
        std::size_t index = 0;
        Form form = Form::General;
        Piece start;               // " name='"
        std::vector<Piece> fields; // Pieces: " name='" + escaped value + "'" for each code, or False, True
        std::size_t room = 0;      // the most the field takes with a line break (a text up to kShortText)
        bool opensGroup = false;   // the room of its group is taken before it
        std::size_t ahead = 0;     // the room of this field and those after it in its group
    };
    // Pieces at most this long are copied in one fixed-width copy of this many bytes.
    static constexpr std::size_t kWordCopy = 32;
    // The longest piece that a field's room is taken for in one; longer ones go the general way.
    static constexpr std::size_t kLongestField = 4096;
    // Texts up to this long fit the room taken for their field; longer ones take their own.
    static constexpr std::size_t kShortText = 32;
    // The room is taken for a group of fields at once, as many as fit in this (a whole row of a
    // usual table), so that the fields themselves need not ask.
    static constexpr std::size_t kGroupRoom = 16 * 1024;
    // A line break inside a start tag: the line end and two tabs.
    static constexpr std::string_view kBreak = "\r\n\t\t";

    Piece addPiece(std::string_view bytes)
    {
        const Piece piece{static_cast<std::uint32_t>(m_pieces.size()),
                          static_cast<std::uint32_t>(bytes.size())};
        m_pieces.append(bytes);
        return piece;
    }

    // What every plain row repeats, made once: its start tag, each column's " name='", and for a
    // dictionary or a boolean column each whole field, escaped and closed.
    void prepareRows()
    {
        m_plainRowStart = "\t<" + rowElementName();
        m_plain.clear();
        m_pieces.clear();
        const std::vector<Column>& columns = m_table.schema.columns;
        for (std::size_t c = 0; c < m_table.columnCount(); ++c) {
            PlainColumn plan;
            plan.values = &m_table.column(c);
            plan.index = c;
            const std::string start = " " + m_names[c] + "='";
            plan.start = addPiece(start);
            std::size_t longest = start.size();
            switch (plan.values->storage()) {
            case ColumnValues::Storage::Codes:
            case ColumnValues::Storage::Boolean: {
                plan.form = Form::Pieces;
                const bool codes = plan.values->storage() == ColumnValues::Storage::Codes;
                const std::size_t count = codes ? plan.values->dictionary().size() : 2;
                for (std::size_t code = 0; code < count; ++code) {
                    std::string field = start;
                    if (codes)
                        ChunkedOutput::escapeInto(field, plan.values->dictionary().at(code));
                    else
                        field += code ? "True" : "False";
                    field += '\'';
                    longest = std::max(longest, field.size());
                    plan.fields.push_back(addPiece(field));
                }
                plan.room = longest;
                break;
            }
            case ColumnValues::Storage::Integer32:
            case ColumnValues::Storage::Integer64:
                plan.form = Form::Integer;
                plan.room = start.size() + 24 + 1;
                break;
            case ColumnValues::Storage::Real:
                // Single precision has a conversion of its own.
                plan.form = columns[c].type == ColumnType::Single ? Form::General : Form::Real;
                plan.room = start.size() + 24 + 1;
                break;
            case ColumnValues::Storage::Date:
                plan.form = columns[c].type == ColumnType::Date   ? Form::Date
                            : columns[c].type == ColumnType::Time ? Form::Time
                                                                  : Form::DateTime;
                plan.room = start.size() + 29 + 1;
                break;
            case ColumnValues::Storage::Text:
                plan.form = Form::Text;
                plan.room = start.size() + 6 * kShortText + 16 + 1;
                break;
            case ColumnValues::Storage::Values:
                plan.form = Form::General;
                plan.room = start.size();
                break;
            }
            plan.room += kBreak.size();
            if (longest > kLongestField) {
                plan.form = Form::Unbounded;
                plan.room = 0; // the output takes room for each of its parts
            }
            m_plain.push_back(std::move(plan));
        }
        for (std::size_t first = 0; first < m_plain.size();) {
            std::size_t end = first + 1, room = m_plain[first].room;
            while (end < m_plain.size() && room + m_plain[end].room <= kGroupRoom)
                room += m_plain[end++].room;
            m_plain[first].opensGroup = true;
            for (std::size_t c = first; c < end; ++c) {
                m_plain[c].ahead = room;
                room -= m_plain[c].room;
            }
            first = end;
        }
        // Room for a fixed-width copy from the last piece.
        m_pieces.append(kWordCopy, '\0');
    }

    char* putPiece(char* p, Piece piece) const
    {
        const char* from = m_pieces.data() + piece.at;
        if (piece.size <= kWordCopy)
            std::memcpy(p, from, kWordCopy); // the reserved room and the buffer's slack take it
        else
            std::memcpy(p, from, piece.size);
        return p + piece.size;
    }

    // A row without a pending change, straight from the columns, through a pointer into room
    // taken beforehand for a group of fields.
    void writePlainRow(std::size_t row)
    {
        m_out.append(m_plainRowStart);
        char* p = m_out.cursor();
        for (const PlainColumn& plan : m_plain) {
            if (plan.opensGroup)
                p = m_out.reserve(p, plan.ahead);
            const ColumnValues& values = *plan.values;
            if (values.isNull(row))
                continue;
            // What the fields after this one in its group need once a field took room of its own.
            const std::size_t rest = plan.ahead - plan.room;
            // The separator: a space, or a line break once the line is long. The space is the
            // first byte of every piece.
            if (m_out.lineLength(p) >= kLineLimit && plan.form != Form::Unbounded) {
                std::memcpy(p, kBreak.data(), kBreak.size());
                m_out.startLineAt(p + 2, 2);
                p += kBreak.size();
            }
            switch (plan.form) {
            case Form::Pieces: {
                const bool codes = values.storage() == ColumnValues::Storage::Codes;
                p = putPiece(p, plan.fields[codes ? values.code(row) : values.boolean(row)]);
                continue;
            }
            case Form::Integer:
                p = ChunkedOutput::putInteger(putPiece(p, plan.start), values.integer(row));
                break;
            case Form::Real: {
                p = putPiece(p, plan.start);
                const double d = values.real(row);
                if (char* end = putShortDouble(p, d)) {
                    p = end;
                    break;
                }
                m_out.commit(p);
                real(m_table.schema.columns[plan.index], d);
                p = m_out.reserve(m_out.cursor(), 1 + rest);
                break;
            }
            case Form::Date:
            case Form::Time:
            case Form::DateTime: {
                p = putPiece(p, plan.start);
                const DateTime dt = values.date(row);
                if (!ChunkedOutput::fitsFixedWidth(dt)) {
                    m_out.commit(p);
                    date(m_table.schema.columns[plan.index], dt);
                    p = m_out.reserve(m_out.cursor(), 1 + rest);
                } else if (plan.form == Form::Date) {
                    p = ChunkedOutput::putDate(p, dt);
                } else if (plan.form == Form::Time) {
                    p = ChunkedOutput::putTime(p, dt);
                } else {
                    p = ChunkedOutput::putDateTime(p, dt, 'T');
                }
                break;
            }
            case Form::Text: {
                p = putPiece(p, plan.start);
                const std::string_view text = values.text(row);
                const std::size_t room = 6 * text.size() + 16 + 1 + rest;
                if (text.size() <= kShortText) {
                    p = ChunkedOutput::putEscaped(p, text);
                } else if (room <= ChunkedOutput::kChunk) {
                    p = ChunkedOutput::putEscaped(m_out.reserve(p, room), text);
                } else {
                    m_out.commit(p);
                    m_out.escaped(text);
                    p = m_out.reserve(m_out.cursor(), 1 + rest);
                }
                break;
            }
            case Form::General:
                m_out.commit(putPiece(p, plan.start));
                columnValue(plan, row);
                p = m_out.reserve(m_out.cursor(), 1 + rest);
                break;
            case Form::Unbounded:
                p = m_out.reserve(writeFieldSlowly(p, plan, row), rest);
                continue;
            }
            *p++ = '\'';
        }
        p = m_out.reserve(p, 4);
        std::memcpy(p, "/>\r\n", 4);
        p += 4;
        m_out.startLineAt(p, 2);
        m_out.commit(p);
    }

    // A field of a column whose name is too long for a field's room, through the general path.
    char* writeFieldSlowly(char* p, const PlainColumn& plan, std::size_t row)
    {
        m_out.commit(p);
        separator(2);
        m_out.append(std::string_view(m_pieces).substr(plan.start.at + 1, plan.start.size - 1));
        columnValue(plan, row);
        m_out.push('\'');
        return m_out.cursor();
    }

    // A row's value of a column, by its storage, through the output's own calls.
    void columnValue(const PlainColumn& plan, std::size_t row)
    {
        const Column& column = m_table.schema.columns[plan.index];
        const ColumnValues& values = *plan.values;
        switch (values.storage()) {
        case ColumnValues::Storage::Integer32:
        case ColumnValues::Storage::Integer64:
            m_out.integer(values.integer(row));
            break;
        case ColumnValues::Storage::Real:
            real(column, values.real(row));
            break;
        case ColumnValues::Storage::Boolean:
            m_out.append(values.boolean(row) ? "True" : "False");
            break;
        case ColumnValues::Storage::Date:
            date(column, values.date(row));
            break;
        case ColumnValues::Storage::Text:
        case ColumnValues::Storage::Codes:
            m_out.escaped(values.text(row));
            break;
        case ColumnValues::Storage::Values:
            value(column, values.heldValue(row), 1);
            break;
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
            value(columns[i], values[i], depth);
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
            m_out.escaped(v.asText());
            break;
        case Value::Kind::Boolean:
            m_out.append(v.asBoolean() ? "True" : "False");
            break;
        case Value::Kind::Integer:
            m_out.integer(v.asInteger());
            break;
        case Value::Kind::Unsigned:
            m_out.unsignedInteger(v.asUnsigned());
            break;
        case Value::Kind::Real:
            real(column, v.asReal());
            break;
        case Value::Kind::Decimal:
            m_out.escaped(v.asDecimal().text);
            break;
        case Value::Kind::DateTime:
            date(column, v.asDateTime());
            break;
        case Value::Kind::Guid:
            m_out.escaped(v.asGuid().text);
            break;
        case Value::Kind::Binary:
            binary(v.asBinary(), depth);
            break;
        }
    }

    void date(const Column& column, const DateTime& dt)
    {
        if (column.type == ColumnType::Date)
            m_out.date(dt);
        else if (column.type == ColumnType::Time)
            m_out.time(dt);
        else
            m_out.dateTime(dt, 'T');
    }

    void real(const Column& column, double d)
    {
        if (!std::isfinite(d))
            throw StoreError(ErrorKind::BadValue, m_file,
                             "column '" + column.name + "' holds a number that the file cannot hold (" +
                                 (std::isnan(d) ? std::string("not a number") : std::string("infinite")) +
                                 ")");
        if (column.type == ColumnType::Single) {
            float single = 0;
            if (!valuetext::toSingle(d, single))
                throw StoreError(ErrorKind::BadValue, m_file,
                                 "column '" + column.name +
                                     "' holds a number too large for a single-precision column");
            m_scratch.clear();
            valuetext::appendSingle(m_scratch, single);
            m_out.append(m_scratch);
            return;
        }
        if (char* end = putShortDouble(m_out.room(24), d)) {
            m_out.commit(end);
            return;
        }
        m_scratch.clear();
        valuetext::appendDouble(m_scratch, d);
        m_out.append(m_scratch);
    }

    // Lower-case hex, broken inside the value once the line is long (the reader skips the
    // whitespace again).
    void binary(const Bytes& bytes, int depth)
    {
        static const char hex[] = "0123456789abcdef";
        for (std::uint8_t b : bytes) {
            if (lineLength() + 2 > kLineLimit) {
                m_out.append("\r\n");
                m_out.tabs(depth + 1);
                m_out.startLine(0); // here neither the line end nor the tabs count
            }
            m_out.push(hex[b >> 4]);
            m_out.push(hex[b & 15]);
        }
    }

    const ColumnTable& m_table;
    const std::string& m_file;
    const std::vector<std::string> m_names; // of the columns in the rows
    ChunkedOutput& m_out;
    std::string m_plainRowStart;      // "\t<z:row"
    std::vector<PlainColumn> m_plain; // how a plain row writes each column
    std::string m_pieces;             // what the plain rows copy, with kWordCopy bytes after the last
    std::string m_rowElement;
    std::string m_scratch; // a number's text on its way to the output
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
