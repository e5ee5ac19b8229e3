#pragma once

// Writes store values to a new .xlsx workbook: one worksheet, row 1 the column names, then
// one row per record, written in order with libxlsxwriter in its constant-memory mode so
// that the memory held does not grow with the number of rows. Plain C++ over the store, no
// Qt: the program's export and the table tool share it.
//
// Cells: a date is the text "yyyy-mm-dd hh:mm:ss" (a date without a time of day gets
// 00:00:00); a number is a number, except a whole number or exact decimal that a spreadsheet
// number (a double) cannot hold exactly, which is its text so that no digit is lost; a
// boolean is a spreadsheet boolean; no value is an empty cell; anything else is its field
// text (store::fieldText). Text longer than a cell holds is cut there; any other text is
// written whole, NULs included, and reads back as it was, whatever escape of the format it
// resembles.
//
// The workbook is written to a hidden temporary file beside the target, created as the
// writer starts (so a folder that cannot be written is reported before any row), and takes
// the target's name only when complete: a failed or abandoned workbook leaves no file. The
// temporary is named as table saves name theirs, so that those a killed export left behind are
// removed by the next workbook of the same name.

#include "store/Table.h"
#include "store/Value.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;

namespace workbook {

inline constexpr std::int64_t MaxDataRows = 1048575; // sheet rows 2 to 1,048,576
inline constexpr int MaxColumns = 16384;
// A cell holds 32,767 characters, counted as the spreadsheet counts them (UTF-16 units).
inline constexpr std::size_t MaxCellCharacters = 32767;

// A workbook that could not be written. Names the target file, says what failed in plain
// words, and keeps the system's error number (errno) of the failed step, 0 when none.
class WriteError : public std::runtime_error {
public:
    WriteError(std::string path, std::string problem, int systemError);

    const std::string& path() const { return m_path; }
    const std::string& problem() const { return m_problem; }
    int systemError() const { return m_systemError; }

private:
    std::string m_path;
    std::string m_problem;
    int m_systemError;
};

// What finish() does when a file already stands at the target.
enum class Existing {
    Replace, // the new workbook replaces it (the table tool's OUT)
    Keep,    // the file is kept and finish() fails with EEXIST (the program never overwrites)
};

class WorkbookWriter {
public:
    // Starts the workbook for `path` and writes the heading row. Throws WriteError when the
    // temporary file cannot be created beside `path` or there are more columns than a sheet
    // holds.
    WorkbookWriter(std::string path, const std::vector<store::Column>& columns);
    // Without a successful finish() everything written is discarded: no file is left.
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Appends one data row; `valueAt(k)` gives the value of column k (a const store::Value&).
    // Throws WriteError past MaxDataRows rows.
    template <class ValueAt> void writeRow(ValueAt&& valueAt)
    {
        beginRow();
        for (int k = 0; k < m_columnCount; ++k)
            writeValue(k, valueAt(k));
    }

    // Completes the workbook and gives it the target's name. Throws WriteError when the file
    // cannot be completed (full disk, a folder gone meanwhile) or, with Existing::Keep, a file
    // appeared at the target; nothing is left behind then.
    void finish(Existing existing);
    // Gives up the workbook at once: nothing is written and no file is left.
    void discard();

    // How many texts (headings included) were cut to MaxCellCharacters.
    std::size_t cutTexts() const { return m_cutTexts; }
    const std::string& path() const { return m_path; }

private:
    void beginRow();
    void writeValue(int column, const store::Value& value);
    void writeText(int column, const std::string& text);
    void release();

    std::string m_path;
    std::string m_tempPath;
    std::vector<store::Column> m_columns;
    int m_columnCount = 0;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    std::int64_t m_dataRows = 0;
    std::size_t m_cutTexts = 0;
    std::string m_scratch;  // reused for texts built per cell, so a row allocates nothing
    std::string m_cellText; // reused for a text as the cell holds it (cut, escaped)
};

// The cell text of a date: "yyyy-mm-dd hh:mm:ss", without the fraction of a second.
std::string dateText(const store::DateTime& value);

} // namespace workbook
