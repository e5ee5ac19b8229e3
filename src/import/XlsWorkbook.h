#pragma once

// An Excel 97-2003 workbook (.xls) opened for import through FreeXL. FreeXL gives each cell
// as a whole number, a number, a text, or a date, date-time or time already told apart by
// the cell's format (and the workbook's 1904 flag); booleans arrive as the numbers 1 and 0.

#include "import/Sheet.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace spreadsheet {

class XlsWorkbook {
public:
    // Throws ReadError when the file is not an .xls workbook or is password-protected.
    explicit XlsWorkbook(const QString& path);

    const QStringList& sheetNames() const { return m_sheetNames; }
    // `index` counts in sheetNames(). Throws ReadError when FreeXL cannot read the sheet.
    Sheet readSheet(int index) const;

private:
    struct Closer {
        void operator()(const void* handle) const;
    };

    QString m_path;
    std::unique_ptr<const void, Closer> m_handle; // FreeXL's, closed however the open ends
    QStringList m_sheetNames;
};

} // namespace spreadsheet
