#pragma once

// The header row of an imported sheet: which column each header names. Headers are compared
// after normalising (normalizeHeader), exactly and case-sensitively, as the program compares
// its own column names.

#include "import/Cell.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace spreadsheet {

// A header as typed: without a BOM at its start (the first header of a text file saved with
// one) and without spaces, tabs, line breaks and full-width spaces (U+3000) around it.
QString normalizeHeader(const QString& header);

class HeaderMap {
public:
    // A header cell is read as its text (a number header as it shows: 2024).
    explicit HeaderMap(const std::vector<Cell>& headerRow);

    // The column of the first header with that name (normalised too), or -1 when none has it.
    int column(const QString& name) const;
    bool contains(const QString& name) const { return column(name) >= 0; }

    // The normalised headers, one per column of the header row, "" for an empty one.
    const QStringList& headers() const { return m_headers; }
    // The names that head more than one column, in the order they first repeat.
    const QStringList& duplicates() const { return m_duplicates; }

private:
    QStringList m_headers;
    QHash<QString, int> m_columns;
    QStringList m_duplicates;
};

} // namespace spreadsheet
