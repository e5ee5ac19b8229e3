#include "export/WorkbookWriter.h"

#include "store/AtomicFile.h"
#include "store/FieldText.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace workbook {

namespace {

// Whole numbers up to 2^53 are exact in a double; past that a spreadsheet number would
// silently change the last digits.
constexpr std::int64_t ExactWholeLimit = std::int64_t(1) << 53;

[[noreturn]] void refuse(const std::string& path, const std::string& what, int error)
{
    std::string problem = what;
    if (error != 0)
        problem += std::string(": ") + std::strerror(error);
    throw WriteError(path, problem, error);
}

// A fresh hidden file beside the target; libxlsxwriter writes the workbook into it when the
// workbook is closed. It opens up to what the umask allows, as any new workbook does.
std::string createTemporary(const std::string& path)
{
    std::string tempPath;
    const int fd = store::createTemporaryBeside(path, 0666, tempPath);
    if (fd < 0)
        refuse(path, "cannot create a file in its folder", errno);
    ::close(fd);
    return tempPath;
}

void flushToDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// How many UTF-8 bytes of `text` make at most `limit` UTF-16 units, never splitting a
// character; text.size() when the whole text fits.
std::size_t cutPoint(std::string_view text, std::size_t limit)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    if (text.size() <= limit)
        return text.size();
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;                                   // continuation byte
        const std::size_t width = byte >= 0xF0 ? 2 : 1; // four-byte characters are surrogate pairs
        if (units + width > limit)
            return i;
        units += width;
    }
    return text.size();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An underscore that a reader would take for the start of an escape: "_x" and four hex digits.
bool startsEscape(std::string_view text, std::size_t i)
{
    if (i + 6 > text.size() || text[i] != '_' || text[i + 1] != 'x')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!isHexDigit(text[k]))
            return false;
    }
    return true;
}

// U+FFFE or U+FFFF (EF BF BE, EF BF BF) at `i`: characters XML cannot hold.
bool isNoncharacterAt(std::string_view text, std::size_t i)
{
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
           static_cast<unsigned char>(text[i + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
}

// A sheet's text holds a character XML cannot carry as _xHHHH_; libxlsxwriter escapes the
// controls other than TAB and LF itself. What it leaves alone: a NUL, which ends the C text it
// takes; U+FFFE and U+FFFF, which would make the part malformed; and an underscore that begins
// what reads as such an escape ("_x0041_" would come back as "A"), which the format writes as
// the underscore's own escape, _x005F_. Those are escaped into `out`; false, and `out`
// untouched, when `text` has none of them.
bool escapeForCell(std::string_view text, std::string& out)
{
    if (text.find('\0') == std::string_view::npos && text.find("_x") == std::string_view::npos &&
        text.find("\xEF\xBF") == std::string_view::npos)
        return false;
    out.clear();
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            out += "_x0000_";
        } else if (startsEscape(text, i)) {
            out += "_x005F_";
        } else if (isNoncharacterAt(text, i)) {
            out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return true;
}

// libxlsxwriter measures a text against a cell's 32,767 characters as given, so the escapes
// above count seven characters each, and a text that the cell holds may be refused. Such a
// text goes in place of a one-character one that the constant-memory sheet keeps, in its
// array of the row being written, until the row is complete; escaped as libxlsxwriter escapes
// the texts it takes.
lxw_error placeEscapedText(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& escaped)
{
    if (const lxw_error error = worksheet_write_string(sheet, row, col, "_", nullptr); error != LXW_NO_ERROR)
        return error;
    lxw_cell* cell = sheet->optimize && sheet->array ? sheet->array[col] : nullptr;
    if (!cell || cell->type != INLINE_STRING_CELL || cell->row_num != row)
        return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
    char* text = lxw_has_control_characters(escaped.c_str()) ? lxw_escape_control_characters(escaped.c_str())
                                                             : strdup(escaped.c_str());
    if (!text)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    std::free(cell->u.string);
    cell->u.string = text;
    return LXW_NO_ERROR;
}

bool parseDouble(std::string_view text, double& out)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// libxlsxwriter writes numbers with 16 significant digits; the few largest doubles round
// past the largest double there, and a sheet would read them as infinite.
bool fitsSheetNumber(double number)
{
    if (std::fabs(number) < 1e308)
        return true;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.16g", number);
    double readBack = 0;
    return parseDouble(buffer, readBack) && std::isfinite(readBack);
}

void appendTwoDigits(char*& out, int value)
{
    *out++ = char('0' + value / 10 % 10);
    *out++ = char('0' + value % 10);
}

} // namespace

WriteError::WriteError(std::string path, std::string problem, int systemError)
    : std::runtime_error(path + ": " + problem), m_path(std::move(path)), m_problem(std::move(problem)),
      m_systemError(systemError)
{
}

std::string dateText(const store::DateTime& value)
{
    char buffer[32];
    char* out = buffer;
    if (value.year >= 0 && value.year <= 9999) {
        appendTwoDigits(out, value.year / 100);
        appendTwoDigits(out, value.year % 100);
    } else {
        const auto result = std::to_chars(out, buffer + 12, value.year);
        out = result.ptr;
    }
    *out++ = '-';
    appendTwoDigits(out, value.month);
    *out++ = '-';
    appendTwoDigits(out, value.day);
    *out++ = ' ';
    appendTwoDigits(out, value.hour);
    *out++ = ':';
    appendTwoDigits(out, value.minute);
    *out++ = ':';
    appendTwoDigits(out, value.second);
    return std::string(buffer, out);
}

WorkbookWriter::WorkbookWriter(std::string path, const std::vector<store::Column>& columns)
    : m_path(std::move(path)), m_columns(columns), m_columnCount(int(columns.size()))
{
    if (columns.size() > std::size_t(MaxColumns))
        refuse(m_path,
               "the table has " + std::to_string(columns.size()) + " columns; a sheet holds " +
                   std::to_string(MaxColumns),
               0);
    m_tempPath = createTemporary(m_path);

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_workbook = workbook_new_opt(m_tempPath.c_str(), &options);
    if (m_workbook)
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
    if (!m_sheet) {
        const int error = errno;
        release();
        refuse(m_path, "cannot start the workbook (its scratch file cannot be created)", error);
    }
    for (int k = 0; k < m_columnCount; ++k)
        writeText(k, m_columns[std::size_t(k)].name);
}

WorkbookWriter::~WorkbookWriter()
{
    release();
}

void WorkbookWriter::beginRow()
{
    if (m_dataRows >= MaxDataRows)
        refuse(m_path, "more than " + std::to_string(MaxDataRows) + " rows; a sheet holds no more", 0);
    ++m_dataRows;
}

void WorkbookWriter::writeValue(int column, const store::Value& value)
{
    using Kind = store::Value::Kind;
    const auto row = static_cast<lxw_row_t>(m_dataRows);
    const auto col = static_cast<lxw_col_t>(column);
    const store::Column& declared = m_columns[std::size_t(column)];
    lxw_error error = LXW_NO_ERROR;
    switch (value.kind()) {
    case Kind::Null:
        return;
    case Kind::Boolean:
        error = worksheet_write_boolean(m_sheet, row, col, value.asBoolean(), nullptr);
        break;
    case Kind::Integer: {
        const std::int64_t number = value.asInteger();
        if (number < -ExactWholeLimit || number > ExactWholeLimit)
            return writeText(column, store::fieldText(declared, value));
        error = worksheet_write_number(m_sheet, row, col, double(number), nullptr);
        break;
    }
    case Kind::Unsigned: {
        const std::uint64_t number = value.asUnsigned();
        if (number > std::uint64_t(ExactWholeLimit))
            return writeText(column, store::fieldText(declared, value));
        error = worksheet_write_number(m_sheet, row, col, double(number), nullptr);
        break;
    }
    case Kind::Real: {
        double number = value.asReal();
        if (!std::isfinite(number))
            return writeText(column, store::fieldText(declared, value));
        // A single-precision column means the float's shortest text ("4.325"), not the
        // double that holds the float (4.324999809265137).
        if (declared.type == store::ColumnType::Single)
            parseDouble(store::fieldText(declared, value), number);
        if (!fitsSheetNumber(number))
            return writeText(column, store::fieldText(declared, value));
        error = worksheet_write_number(m_sheet, row, col, number, nullptr);
        break;
    }
    case Kind::Decimal: {
        m_scratch = store::shortestDecimal(std::string_view(value.asDecimal().text));
        double number = 0;
        if (!parseDouble(m_scratch, number) || store::shortestDecimal(number) != m_scratch)
            return writeText(column, m_scratch);
        error = worksheet_write_number(m_sheet, row, col, number, nullptr);
        break;
    }
    case Kind::DateTime:
        return writeText(column, dateText(value.asDateTime()));
    case Kind::Text:
        return writeText(column, value.asText());
    case Kind::Binary:
    case Kind::Guid:
        return writeText(column, store::fieldText(declared, value));
    }
    if (error != LXW_NO_ERROR)
        refuse(m_path, std::string("cannot write a cell: ") + lxw_strerror(error), 0);
}

void WorkbookWriter::writeText(int column, const std::string& text)
{
    const auto row = static_cast<lxw_row_t>(m_dataRows);
    const auto col = static_cast<lxw_col_t>(column);
    const std::size_t cut = cutPoint(text, MaxCellCharacters);
    if (cut < text.size())
        ++m_cutTexts;
    const std::string_view kept = std::string_view(text).substr(0, cut);
    const bool escaped = escapeForCell(kept, m_cellText);
    if (!escaped && cut < text.size())
        m_cellText.assign(kept);
    const char* cellText = escaped || cut < text.size() ? m_cellText.c_str() : text.c_str();
    lxw_error error = worksheet_write_string(m_sheet, row, col, cellText, nullptr);
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED && escaped)
        error = placeEscapedText(m_sheet, row, col, m_cellText);
    if (error != LXW_NO_ERROR)
        refuse(m_path, std::string("cannot write a cell: ") + lxw_strerror(error), 0);
}

void WorkbookWriter::finish(Existing existing)
{
    if (!m_workbook)
        refuse(m_path, "the workbook was already finished or discarded", 0);
    errno = 0;
    lxw_workbook* workbook = std::exchange(m_workbook, nullptr);
    m_sheet = nullptr;
    // workbook_close frees the workbook whether or not it succeeds.
    const lxw_error closing = workbook_close(workbook);
    const int closeErrno = errno;
    auto abandon = [&](const std::string& what, int error) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        refuse(m_path, what, error);
    };
    if (closing != LXW_NO_ERROR)
        abandon(std::string("cannot write the workbook (") + lxw_strerror(closing) + ")", closeErrno);
    flushToDisk(m_tempPath);

    if (existing == Existing::Replace) {
        if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
            abandon("cannot put the workbook in place", errno);
    } else if (::link(m_tempPath.c_str(), m_path.c_str()) == 0) {
        // A hard link takes the name only while it is free; the temporary name then goes.
        ::unlink(m_tempPath.c_str());
    } else if (errno == EEXIST) {
        abandon("a file of that name already exists", EEXIST);
    } else {
        // A folder without hard links (a FAT drive, some network shares): check, then rename.
        if (::access(m_path.c_str(), F_OK) == 0)
            abandon("a file of that name already exists", EEXIST);
        if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
            abandon("cannot put the workbook in place", errno);
    }
    m_tempPath.clear();
    store::syncFolderOf(m_path);
}

void WorkbookWriter::discard()
{
    release();
}

void WorkbookWriter::release()
{
    if (m_workbook) {
        // libxlsxwriter closes a constant-memory sheet's scratch file only when it writes the
        // workbook; an abandoned workbook closes it here, or its descriptor would stay open.
        if (m_sheet && m_sheet->optimize_tmpfile) {
            std::fclose(m_sheet->optimize_tmpfile);
            m_sheet->optimize_tmpfile = nullptr;
            m_sheet->file = nullptr;
        }
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        m_sheet = nullptr;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

} // namespace workbook
