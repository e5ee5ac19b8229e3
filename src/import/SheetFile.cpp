/*
 * Picks a reader by the file's suffix and hides the difference between the formats from callers.
 * The functions that take a path go through formatOf() first, so an unsupported suffix or an
 * unusable file is refused before a reader opens it. A text file counts as a workbook of one
 * sheet, named after the file.
 */
#include "import/SheetFile.h"

#include "import/ReadError.h"
#include "import/TextSheetReader.h"
#include "import/XlsWorkbook.h"
#include "import/XlsxWorkbook.h"

#include <QFileInfo>

namespace spreadsheet {

namespace {

enum class Format { Xlsx, Xls, Text };

// The file's format by its suffix, once it is known to be a readable file.
Format formatOf(const QString& path)
{
    // Lower-cased, so "A.XLSX" is an xlsx file. The suffix is judged before the file, so a missing
    // a.pdf is reported as an unsupported type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    Format format = Format::Text;
    if (suffix == QLatin1String("xlsx"))
        format = Format::Xlsx;
    else if (suffix == QLatin1String("xls"))
        format = Format::Xls;
    else if (suffix != QLatin1String("csv") && suffix != QLatin1String("txt"))
        refuseFile(path, QStringLiteral("不支持这种文件类型,只能读取 .xlsx、.xls、.csv 和 .txt 文件"));

    const QFileInfo file(path);
    if (!file.exists())
        refuseFile(path, QStringLiteral("文件不存在"));
    if (!file.isFile())
        refuseFile(path, QStringLiteral("这不是一个文件"));
    if (!file.isReadable())
        refuseFile(path, QStringLiteral("没有读取该文件的权限"));
    return format;
}

} // namespace

QStringList supportedSuffixes()
{
    // formatOf() and fileDialogFilter() hold the same four suffixes; a new one must be added in
    // all three.
    return {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv"), QStringLiteral("txt")};
}

QString fileDialogFilter()
{
    return QStringLiteral("表格文件 (*.xlsx *.xls *.csv *.txt)");
}

QStringList sheetNames(const QString& path)
{
    switch (formatOf(path)) {
    case Format::Xlsx:
        return XlsxWorkbook(path).sheetNames();
    case Format::Xls:
        return XlsWorkbook(path).sheetNames();
    case Format::Text:
        break;
    }
    return {QFileInfo(path).completeBaseName()};
}

Sheet readSheet(const QString& path, int sheetIndex)
{
    switch (formatOf(path)) {
    case Format::Xlsx:
        return XlsxWorkbook(path).readSheet(sheetIndex);
    case Format::Xls:
        return XlsWorkbook(path).readSheet(sheetIndex);
    case Format::Text:
        break;
    }
    // A text file has one sheet, so an index other than 0 is refused.
    checkSheetIndex(path, sheetIndex, 1);
    return readTextSheet(path);
}

QString readSheetRows(const QString& path, int sheetIndex, const RowSink& sink)
{
    if (formatOf(path) == Format::Xlsx)
        return XlsxWorkbook(path).readSheetRows(
            sheetIndex, [&sink](unsigned rowIndex, std::vector<Cell>& cells) { sink(int(rowIndex), cells); });
    Sheet sheet = readSheet(path, sheetIndex);
    for (int row = 0; row < sheet.rowCount(); ++row) {
        std::vector<Cell>& cells = sheet.rows[std::size_t(row)];
        // Empty rows are not reported here, so the indexes a sink gets can jump, as from 0 to 2.
        if (!cells.empty())
            sink(row, cells);
        // Swapping frees the row's memory at once; clear() would keep its capacity until the sheet
        // goes.
        std::vector<Cell>().swap(cells);
    }
    return sheet.name;
}

} // namespace spreadsheet
