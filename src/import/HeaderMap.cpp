/*
 * Turns a header row into a list of normalised names by position and a lookup from name to first
 * column, normalising each asked name the same way.
 */
#include "import/HeaderMap.h"

namespace spreadsheet {

namespace {

bool isSpaceAround(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000';
}

} // namespace

QString normalizeHeader(const QString& header)
{
    // The BOM goes first, so that spaces behind it are trimmed too.
    qsizetype start = header.startsWith(u'\uFEFF') ? 1 : 0;
    qsizetype end = header.size();
    while (start < end && isSpaceAround(header[start]))
        ++start;
    while (end > start && isSpaceAround(header[end - 1]))
        --end;
    return header.sliced(start, end - start);
}

HeaderMap::HeaderMap(const std::vector<Cell>& headerRow)
{
    for (const Cell& cell : headerRow) {
        const QString name = normalizeHeader(cell.toString());
        const int column = int(m_headers.size());
        m_headers.push_back(name);
        if (name.isEmpty())
            continue;
        // Headers A, B, A, A leave A at column 0 and list it once as a duplicate.
        if (!m_columns.contains(name))
            m_columns.insert(name, column);
        else if (!m_duplicates.contains(name))
            m_duplicates.push_back(name);
    }
}

int HeaderMap::column(const QString& name) const
{
    return m_columns.value(normalizeHeader(name), -1);
}

} // namespace spreadsheet
