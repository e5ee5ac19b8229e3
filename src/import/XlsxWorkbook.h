#pragma once

// An .xlsx workbook opened for import: the package's own parts, found through its
// relationships as the format lays them out: _rels/.rels names the workbook part, whose
// <sheets> give the sheets' names in order and whose relationships give each sheet's part and
// the shared strings and styles. workbookPr date1904 switches the workbook to the 1904 date
// system. Nothing is unzipped beyond the workbook part and its relationships until a sheet is
// read; then its strings, its styles and its own part are, each once.

#include "import/Sheet.h"
#include "import/XlsxSheetReader.h"
#include "import/ZipArchive.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace spreadsheet {

class XlsxWorkbook {
public:
    // Throws ReadError when the file is not an .xlsx package or its workbook part is broken.
    explicit XlsxWorkbook(const QString& path);

    const QStringList& sheetNames() const { return m_sheetNames; }
    // `index` counts in sheetNames(). Throws ReadError when a part it needs is missing, damaged
    // or malformed.
    Sheet readSheet(int index) const;
    // The same sheet a row at a time (readWorksheetRows); returns its name.
    QString readSheetRows(int index, const WorksheetRowSink& sink) const;

private:
    ZipArchive m_archive;
    QStringList m_sheetNames;
    std::vector<std::string> m_sheetParts; // "" where the sheet's relationship names no part
    std::string m_sharedStringsPart;       // "" when the workbook has none
    std::string m_stylesPart;
    bool m_date1904 = false;
};

} // namespace spreadsheet
