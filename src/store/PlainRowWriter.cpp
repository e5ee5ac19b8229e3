#include "store/PlainRowWriter.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace {

// Pieces at most this long are copied in one fixed-width copy of this many bytes.
constexpr std::size_t kWordCopy = 32;
// The longest piece that a field's room is taken for in one; longer ones go the general way.
constexpr std::size_t kLongestField = 4096;
// Texts up to this long fit the room taken for their field; longer ones take their own.
constexpr std::size_t kShortText = 32;
// The room is taken for a group of fields at once, as many as fit in this (a whole row of a
// usual table), so that the fields themselves need not ask.
constexpr std::size_t kGroupRoom = 16 * 1024;
// A line break inside a start tag: the line end and two tabs.
constexpr std::string_view kBreak = "\r\n\t\t";

} // namespace

PlainRowWriter::PlainRowWriter(const ColumnTable& table, const std::vector<std::string>& names,
                               const std::string& rowElement, FieldWriter& fields)
    : m_table(table), m_names(names), m_fields(fields), m_out(fields.out()), m_rowStart("\t<" + rowElement)
{
    plan();
}

PlainRowWriter::Piece PlainRowWriter::addPiece(std::string_view bytes)
{
    const Piece piece{static_cast<std::uint32_t>(m_pieces.size()), static_cast<std::uint32_t>(bytes.size())};
    m_pieces.append(bytes);
    return piece;
}

// What every row repeats, made once: each column's " name='", and for a dictionary or a boolean
// column each whole field, escaped and closed; then how much room each field takes.
void PlainRowWriter::plan()
{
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

char* PlainRowWriter::putPiece(char* p, Piece piece) const
{
    const char* from = m_pieces.data() + piece.at;
    if (piece.size <= kWordCopy)
        std::memcpy(p, from, kWordCopy); // the reserved room and the buffer's slack take it
    else
        std::memcpy(p, from, piece.size);
    return p + piece.size;
}

void PlainRowWriter::write(std::size_t row)
{
    m_out.append(m_rowStart);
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
            if (char* end = ChunkedOutput::putShortDouble(p, d)) {
                p = end;
                break;
            }
            m_out.commit(p);
            m_fields.real(m_table.schema.columns[plan.index], d);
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
                m_fields.date(m_table.schema.columns[plan.index], dt);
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
char* PlainRowWriter::writeFieldSlowly(char* p, const PlainColumn& plan, std::size_t row)
{
    m_out.commit(p);
    m_fields.separator(2);
    m_out.append(std::string_view(m_pieces).substr(plan.start.at + 1, plan.start.size - 1));
    columnValue(plan, row);
    m_out.push('\'');
    return m_out.cursor();
}

// A row's value of a column, by its storage, through the output's own calls.
void PlainRowWriter::columnValue(const PlainColumn& plan, std::size_t row)
{
    const Column& column = m_table.schema.columns[plan.index];
    const ColumnValues& values = *plan.values;
    switch (values.storage()) {
    case ColumnValues::Storage::Integer32:
    case ColumnValues::Storage::Integer64:
        m_out.integer(values.integer(row));
        break;
    case ColumnValues::Storage::Real:
        m_fields.real(column, values.real(row));
        break;
    case ColumnValues::Storage::Boolean:
        m_out.append(values.boolean(row) ? "True" : "False");
        break;
    case ColumnValues::Storage::Date:
        m_fields.date(column, values.date(row));
        break;
    case ColumnValues::Storage::Text:
    case ColumnValues::Storage::Codes:
        m_out.escaped(values.text(row));
        break;
    case ColumnValues::Storage::Values:
        m_fields.value(column, values.heldValue(row), 1);
        break;
    }
}

} // namespace store
