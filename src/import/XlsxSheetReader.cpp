#include "import/XlsxSheetReader.h"

#include "import/ReadError.h"
#include "import/SheetDataScanner.h"
#include "import/XlsxStrings.h"
#include "import/XlsxXml.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>

namespace spreadsheet {

namespace {

// Days from 1900's serial 0 to 1904-01-01, which is serial 0 of the 1904 system.
constexpr double Date1904Offset = 1462;

// Digits alone, at most nine of them, as a number; false for anything else. Faster than
// from_chars on the short numbers that fill a sheet's attributes.
bool parseDigits(const char* text, unsigned& value)
{
    value = 0;
    const char* at = text;
    for (; *at >= '0' && *at <= '9'; ++at) {
        if (at - text == 9)
            return false;
        value = value * 10 + unsigned(*at - '0');
    }
    return at != text && *at == '\0';
}

// "B7" as column 1 and row 7 (rows from 1, as written); false for anything else.
bool parseReference(const char* reference, unsigned& column, unsigned& row)
{
    const char* at = reference;
    column = 0;
    for (; (*at >= 'A' && *at <= 'Z') || (*at >= 'a' && *at <= 'z'); ++at) {
        if (at - reference == 3)
            return false;
        column = column * 26 + unsigned((*at | 0x20) - 'a' + 1);
    }
    if (at == reference || column > MaxSheetColumns || !parseDigits(at, row) || row < 1 || row > MaxSheetRows)
        return false;
    --column;
    return true;
}

// A cell's number: whole numbers of up to 15 digits (ids, ages, date serials) directly, since
// they are exact as doubles; anything else through from_chars.
bool parseNumber(const char* text, std::size_t length, double& number)
{
    const char* at = text + (*text == '-' ? 1 : 0);
    const char* end = text + length;
    if (end - at >= 1 && end - at <= 15) {
        std::int64_t whole = 0;
        const char* digit = at;
        for (; digit != end && *digit >= '0' && *digit <= '9'; ++digit)
            whole = whole * 10 + (*digit - '0');
        if (digit == end) {
            number = double(at == text ? whole : -whole);
            return true;
        }
    }
    const auto [stop, error] = std::from_chars(text, end, number);
    return error == std::errc() && stop == end;
}

QString columnName(unsigned column)
{
    QString name;
    for (unsigned n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t('A' + (n - 1) % 26)));
    return name;
}

// Reads the rows of a sheet's data into rows of cells, in order, and hands on each row that
// has a value. The rows come from the scanner (SheetDataScanner.h) a run at a time, or from the
// parsed nodes of the whole part; the checks and the cells are the same either way.
class WorksheetReader : public SheetDataHandler {
public:
    // Rows before `firstHandedOn` are checked but not handed on (they were already).
    WorksheetReader(const ZipArchive& archive, const WorksheetContext& context, const QString& sheetName,
                    const WorksheetRowSink& sink, unsigned firstHandedOn = 0)
        : m_archive(archive), m_context(context), m_sheetName(sheetName), m_sink(sink),
          m_firstHandedOn(firstHandedOn)
    {
    }

    // The row elements among the children of `parent`.
    void readRows(pugi::xml_node parent)
    {
        for (pugi::xml_node row = parent.first_child(); row; row = row.next_sibling()) {
            if (!hasLocalName(row, "row"))
                continue;
            const pugi::xml_attribute number = row.attribute("r");
            beginRow(number ? number.value() : nullptr);
            for (pugi::xml_node cell = row.first_child(); cell; cell = cell.next_sibling()) {
                if (hasLocalName(cell, "c"))
                    readCell(cell);
            }
            endRow();
        }
    }

    void beginRow(const char* reference) override
    {
        unsigned rowIndex = m_nextRow;
        if (reference) {
            unsigned written = 0;
            if (!parseDigits(reference, written) || written < 1 || written > MaxSheetRows)
                refuse(QStringLiteral("第 %1 行的行号无效").arg(QString::fromUtf8(reference)));
            rowIndex = written - 1;
        }
        if (rowIndex >= MaxSheetRows)
            refuse(QStringLiteral("行数超过 %1 行").arg(MaxSheetRows));
        if (rowIndex < m_nextRow)
            refuse(QStringLiteral("第 %1 行重复或次序错乱").arg(rowIndex + 1));
        m_nextRow = rowIndex + 1;
        m_rowIndex = rowIndex;
        m_nextColumn = 0;
        m_cells.clear();
        m_cells.reserve(m_width);
    }

    void cell(const ScannedCell& cell) override
    {
        const unsigned column = place(cell.reference);
        keep(column, cell.isInline
                         ? Cell::text(decodeEscapedCharacters(cell.inlineText, std::strlen(cell.inlineText)))
                         : valueOf(cell.type, cell.style, cell.value, column));
    }

    void endRow() override
    {
        if (m_cells.empty())
            return;
        m_width = m_cells.size();
        m_cellCount += m_cells.size();
        if (m_cellCount > MaxSheetCells)
            refuse(QStringLiteral("单元格过多(超过 %1 个)").arg(MaxSheetCells));
        if (m_rowIndex >= m_firstHandedOn) {
            m_sink(m_rowIndex, m_cells);
            m_handedOn = m_rowIndex + 1;
        }
        m_cells.clear(); // kept for the next row, unless the sink took them
    }

    // The row after the last one handed on (0 before any).
    unsigned handedOn() const { return m_handedOn; }

private:
    [[noreturn]] void refuse(const QString& problem) const
    {
        refuseFile(m_archive.path(), QStringLiteral("工作表“%1”中%2").arg(m_sheetName, problem));
    }

    void readCell(pugi::xml_node cell)
    {
        const char* reference = nullptr;
        const char* type = nullptr;
        const char* style = nullptr;
        for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (name[0] == '\0' || name[1] != '\0')
                continue;
            if (name[0] == 'r')
                reference = a.value();
            else if (name[0] == 't')
                type = a.value();
            else if (name[0] == 's')
                style = a.value();
        }
        const unsigned column = place(reference);
        const bool isInline = type && std::strcmp(type, "inlineStr") == 0;
        // The one child that holds the value: <is> for an inline string, <v> otherwise (after
        // the formula <f>, when there is one).
        pugi::xml_node holder = cell.first_child();
        while (holder && !hasLocalName(holder, isInline ? "is" : "v"))
            holder = holder.next_sibling();
        keep(column, isInline ? Cell::text(stringItemText(holder))
                              : valueOf(type, style, holder.child_value(), column));
    }

    // The column of the row's next cell, from its reference when it has one.
    unsigned place(const char* reference)
    {
        unsigned column = m_nextColumn;
        if (reference) {
            unsigned referencedRow = 0;
            if (!parseReference(reference, column, referencedRow) || referencedRow != m_rowIndex + 1)
                refuse(QStringLiteral("单元格位置“%1”无效").arg(QString::fromUtf8(reference)));
        }
        if (column < m_nextColumn || column >= MaxSheetColumns)
            refuse(QStringLiteral("单元格 %1%2 重复或次序错乱").arg(columnName(column)).arg(m_rowIndex + 1));
        m_nextColumn = column + 1;
        return column;
    }

    void keep(unsigned column, Cell value)
    {
        if (value.isEmpty())
            return; // styled empty cells past the last value are not kept
        if (m_cells.size() < column)
            m_cells.resize(column);
        m_cells.push_back(std::move(value));
    }

    Cell valueOf(const char* type, const char* style, const char* value, unsigned column) const
    {
        const auto where = [&] { return columnName(column) + QString::number(m_rowIndex + 1); };
        if (*value == '\0')
            return {};

        if (!type || std::strcmp(type, "n") == 0) {
            double number = 0;
            if (!parseNumber(value, std::strlen(value), number))
                refuse(QStringLiteral("单元格 %1 的数值“%2”无效").arg(where(), QString::fromUtf8(value)));
            if (isDateStyle(style))
                return Cell::dateTime(m_context.date1904 ? number + Date1904Offset : number);
            return Cell::number(number);
        }
        if (type[0] == 's' && type[1] == '\0') {
            unsigned index = 0;
            if (!parseDigits(value, index) || index >= m_context.sharedStrings.size())
                refuse(QStringLiteral("单元格 %1 引用的共享文本“%2”不存在")
                           .arg(where(), QString::fromUtf8(value)));
            return Cell::text(m_context.sharedStrings[index]);
        }
        if (std::strcmp(type, "b") == 0) {
            if (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0)
                return Cell::boolean(true);
            if (std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0)
                return Cell::boolean(false);
            refuse(QStringLiteral("单元格 %1 的逻辑值“%2”无效").arg(where(), QString::fromUtf8(value)));
        }
        if (std::strcmp(type, "d") == 0) {
            const QString text = QString::fromUtf8(value);
            const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (moment.isValid())
                return Cell::dateTime(moment.date(), moment.time());
            const QDate day = QDate::fromString(text, Qt::ISODate);
            if (!day.isValid())
                refuse(QStringLiteral("单元格 %1 的日期“%2”无效").arg(where(), text));
            return Cell::dateTime(day);
        }
        // "str" (a formula's text), "e" (an error value such as #N/A) and any type unknown
        // here: the value as the text it is.
        return Cell::text(decodeEscapedCharacters(value, std::strlen(value)));
    }

    bool isDateStyle(const char* style) const
    {
        unsigned index = 0;
        return style && parseDigits(style, index) && index < m_context.dateStyles.size() &&
               m_context.dateStyles[index];
    }

    const ZipArchive& m_archive;
    const WorksheetContext& m_context;
    const QString& m_sheetName;
    const WorksheetRowSink& m_sink;
    unsigned m_firstHandedOn = 0;
    unsigned m_handedOn = 0;
    unsigned m_nextRow = 0; // 0-based index of the row that an unnumbered <row> would be
    unsigned m_rowIndex = 0;
    unsigned m_nextColumn = 0;
    std::vector<Cell> m_cells; // the row being read
    std::size_t m_width = 0;
    std::size_t m_cellCount = 0;
};

// A value's text kept in its element rather than in a child node of its own: a third fewer
// nodes to build and to walk.
constexpr unsigned SheetParseFlags = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_embed_pcdata;

// The piece read so far cannot be taken apart into rows here: the whole part is parsed instead.
struct WholePartNeeded {};

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// The sheet's data a piece at a time, as it is unzipped. The part is cut after a row's end tag,
// and each run of whole rows is taken apart by the scanner, so that only a piece of the part
// is held at once and no nodes are built. What stands before and after the data is checked as
// a document of its own at the end. A cut can fall in the wrong place only inside a comment, a
// CDATA section or a processing instruction, which the scanner never reads: whatever it does
// not read is left to the parse of the whole part, which reads a valid part all the same and
// refuses a broken one with the offset of its fault.
class WorksheetPieces {
public:
    explicit WorksheetPieces(WorksheetReader& reader) : m_reader(reader) {}

    void add(const char* bytes, std::size_t size)
    {
        m_buffer.append(bytes, size);
        if (m_state == State::Head)
            findDataStart();
        if (m_state == State::Rows)
            readWholeRows();
        if (m_state == State::Tail) {
            m_tail += m_buffer;
            m_buffer.clear();
        }
    }

    void finish()
    {
        if (m_state != State::Tail)
            throw WholePartNeeded{}; // no data, or data without its end
        // The head and the tail as one document, the data left out: well-formed, with the data
        // where the whole part's reader looks for it.
        std::string outside = m_head + (m_selfClosing ? std::string() : m_dataEnd) + m_tail;
        pugi::xml_document document;
        if (!document.load_buffer_inplace(outside.data(), outside.size(), SheetParseFlags) ||
            !childByLocalName(document.document_element(), "sheetData"))
            throw WholePartNeeded{};
    }

private:
    enum class State { Head, Rows, Tail };

    // The start tag of the data, "<sheetData>" or with a prefix ("<x:sheetData>").
    void findDataStart()
    {
        for (std::size_t at = m_buffer.find("sheetData"); at != std::string::npos;
             at = m_buffer.find("sheetData", at + 1)) {
            std::size_t open = at;
            if (open > 0 && m_buffer[open - 1] == ':') {
                --open;
                while (open > 0 && isNameCharacter(m_buffer[open - 1]))
                    --open;
            }
            const std::size_t nameEnd = at + 9;
            if (open == 0 || m_buffer[open - 1] != '<' || nameEnd >= m_buffer.size())
                continue;
            const char next = m_buffer[nameEnd];
            if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\r' && next != '\n')
                continue;
            const std::size_t close = m_buffer.find('>', nameEnd);
            if (close == std::string::npos)
                return; // the start tag goes on in the next piece
            const std::string prefix = m_buffer.substr(open, at - open); // "" or "x:"
            m_selfClosing = m_buffer[close - 1] == '/';
            m_rowEnd = "</" + prefix + "row>";
            m_scanner = std::make_unique<SheetDataScanner>(prefix);
            m_dataEnd = "</" + prefix + "sheetData>";
            m_head = m_buffer.substr(0, close + 1);
            m_buffer.erase(0, close + 1);
            m_state = m_selfClosing ? State::Tail : State::Rows;
            return;
        }
    }

    void readWholeRows()
    {
        // The end tag stands after the last row's: only the text after that, and only what was
        // added since the last look, can hold it (a look over the whole piece would cost a
        // compare at every tag).
        const std::size_t lastRowEnd = m_buffer.rfind(m_rowEnd);
        std::size_t from = m_searched > m_dataEnd.size() ? m_searched - m_dataEnd.size() : 0;
        if (lastRowEnd != std::string::npos)
            from = std::max(from, lastRowEnd);
        const std::size_t end = m_buffer.find(m_dataEnd, from);
        m_searched = m_buffer.size();
        if (end != std::string::npos) {
            readRows(end);
            m_buffer.erase(0, end + m_dataEnd.size());
            m_state = State::Tail;
            return;
        }
        if (lastRowEnd == std::string::npos)
            return;
        const std::size_t cut = lastRowEnd + m_rowEnd.size();
        readRows(cut);
        m_buffer.erase(0, cut);
        m_searched -= cut;
    }

    void readRows(std::size_t size)
    {
        if (!m_scanner->scan(m_buffer.data(), m_buffer.data() + size, m_reader))
            throw WholePartNeeded{};
    }

    WorksheetReader& m_reader;
    State m_state = State::Head;
    std::string m_buffer;
    std::string m_head;
    std::string m_tail;
    std::string m_rowEnd;
    std::string m_dataEnd;
    bool m_selfClosing = false;
    std::size_t m_searched = 0; // how much of the buffer has been looked at for the end tag
    std::unique_ptr<SheetDataScanner> m_scanner;
};

} // namespace

void readWorksheetRows(const ZipArchive& archive, const std::string& part, const WorksheetContext& context,
                       const QString& sheetName, const WorksheetRowSink& sink)
{
    WorksheetReader reader(archive, context, sheetName, sink);
    try {
        WorksheetPieces pieces(reader);
        archive.readInPieces(part, [&](const char* bytes, std::size_t size) { pieces.add(bytes, size); });
        pieces.finish();
        return;
    } catch (const WholePartNeeded&) {
    }
    XmlPart xml;
    loadXmlPart(archive, part, SheetParseFlags, xml);
    WorksheetReader whole(archive, context, sheetName, sink, reader.handedOn());
    whole.readRows(childByLocalName(xml.document.document_element(), "sheetData"));
}

} // namespace spreadsheet
