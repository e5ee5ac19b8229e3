/*
 * Reads an .xls workbook through FreeXL and turns each cell into the program's own Cell. The
 * constructor opens the file, refuses a password-protected one and collects the sheet names, whose
 * positions are the indexes readSheet takes. readSheet then makes one sheet active on the shared
 * handle and copies its values row by row. Failed FreeXL calls that leave nothing to read end in
 * refuseFile with the workbook's path.
 */
#include "import/XlsWorkbook.h"

#include "import/ReadError.h"

#include <QFile>

#include <freexl.h>

namespace spreadsheet {

namespace {

QString openProblem(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("无法打开或读取该文件");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    default:
        return QStringLiteral("不是有效的 .xls 工作簿(文件已损坏或不是 Excel 97-2003 格式)");
    }
}

// FreeXL's "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS" as a cell; empty when it is none.
Cell dateTimeCell(int type, const char* text)
{
    const QString value = QString::fromLatin1(text);
    // A time alone becomes a fraction of a day: 06:00:00 is 21,600,000 ms of 86,400,000, so 0.25.
    // Validity is tested first because an invalid QTime also counts 0 ms and would pass for
    // midnight.
    if (type == FREEXL_CELL_TIME) {
        const QTime time = QTime::fromString(value, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? Cell::dateTime(double(time.msecsSinceStartOfDay()) / (24.0 * 60 * 60 * 1000))
                              : Cell();
    }
    if (type == FREEXL_CELL_DATE)
        return Cell::dateTime(QDate::fromString(value, QStringLiteral("yyyy-MM-dd")));
    const QDateTime moment = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return Cell::dateTime(moment.date(), moment.time());
}

} // namespace

XlsWorkbook::XlsWorkbook(const QString& path) : m_path(path)
{
    const void* handle = nullptr;
    const int opened = freexl_open(QFile::encodeName(path).constData(), &handle);
    // Owned before the result is checked: when a refusal below throws out of the constructor, the
    // members already built are destroyed, and that closes the handle.
    m_handle.reset(handle); // FreeXL asks for a close even after a failed open
    if (opened != FREEXL_OK)
        refuseFile(path, openProblem(opened));
    unsigned int protection = 0;
    if (freexl_get_info(m_handle.get(), FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
        protection == FREEXL_BIFF_OBFUSCATED)
        refuseFile(path, QStringLiteral("工作簿设有密码,请先在表格程序中取消密码再导入"));
    unsigned int sheetCount = 0;
    // The code passed here only picks the default message of openProblem.
    if (freexl_get_info(m_handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        refuseFile(path, openProblem(FREEXL_BIFF_WORKBOOK_NOT_FOUND));
    for (unsigned int i = 0; i < sheetCount; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle.get(), static_cast<unsigned short>(i), &name) != FREEXL_OK ||
            !name)
            refuseFile(path, openProblem(FREEXL_BIFF_WORKBOOK_NOT_FOUND));
        m_sheetNames.push_back(QString::fromUtf8(name));
    }
}

void XlsWorkbook::Closer::operator()(const void* handle) const
{
    freexl_close(handle);
}

Sheet XlsWorkbook::readSheet(int index) const
{
    checkSheetIndex(m_path, index, m_sheetNames.size());
    Sheet sheet;
    sheet.name = m_sheetNames[index];
    const QString unreadable = QStringLiteral("无法读取工作表“%1”,文件可能已损坏").arg(sheet.name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    // The active sheet is state of the handle, so it must be selected before the dimensions and
    // cells are asked for, even though this method is const.
    if (freexl_select_active_worksheet(m_handle.get(), static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(m_handle.get(), &rows, &columns) != FREEXL_OK)
        refuseFile(m_path, unreadable);

    // Rows are all created up front, so one without values still keeps its place and later row
    // indexes stay right.
    sheet.rows.resize(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        std::vector<Cell>& cells = sheet.rows[r];
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(m_handle.get(), r, c, &value) != FREEXL_OK)
                refuseFile(m_path, unreadable);
            Cell cell;
            switch (value.type) {
            case FREEXL_CELL_INT:
                cell = Cell::number(value.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                cell = Cell::number(value.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                cell = Cell::text(QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell = dateTimeCell(value.type, value.value.text_value);
                break;
            default:
                break;
            }
            if (cell.isEmpty())
                continue;
            // Columns come in ascending order, so this only ever grows the row, filling the gap
            // with empty cells. With values in columns 0 and 3, the size goes from 1 to 3 and the
            // push lands at index 3.
            cells.resize(c);
            cells.push_back(std::move(cell));
        }
    }
    sheet.trim();
    return sheet;
}

} // namespace spreadsheet
