#include "support/XlsxReader.h"

#include <pugixml.hpp>
#include <unzip.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

namespace testsupport {

namespace {

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// The bytes of one member of the archive, or nothing when it is absent or unreadable.
std::optional<QByteArray> member(unzFile zip, const QString& name)
{
    if (unzLocateFile(zip, name.toUtf8().constData(), 1) != UNZ_OK)
        return std::nullopt;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, read);
    // The read loop ends with 0 at the end of the data and a negative value on an error. Closing
    // also checks the CRC, so a damaged member counts as unreadable.
    const bool complete = read == 0 && unzCloseCurrentFile(zip) == UNZ_OK;
    if (!complete)
        return std::nullopt;
    return bytes;
}

// XML 1.0 holds no control character but TAB, LF and CR, and neither U+FFFE nor U+FFFF: a
// spreadsheet program refuses a part with one. pugixml does not look, so this does.
bool holdsOnlyXmlCharacters(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return false;
        if (byte == 0xEF && i + 2 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

bool parse(pugi::xml_document& document, const QByteArray& bytes)
{
    return holdsOnlyXmlCharacters(bytes) &&
           document.load_buffer(bytes.constData(), std::size_t(bytes.size()));
}

// Spreadsheet text escapes the characters XML cannot hold as _xHHHH_.
QString unescaped(const char* utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    // Copies the text between matches and then the tail: for "a_x000A_b" that is "a", a line feed,
    // then "b" from position 8.
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        // Each escape is one UTF-16 unit, so a surrogate pair written as two escapes joins up
        // again here.
        out += QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

// The text of a string item (<si> or <is>): its <t>, or the <t> of each rich-text run.
QString itemText(const pugi::xml_node& item)
{
    QString text;
    for (const pugi::xml_node& child : item.children()) {
        if (std::string_view(child.name()) == "t")
            text += unescaped(child.text().get());
        else if (std::string_view(child.name()) == "r")
            text += unescaped(child.child("t").text().get());
    }
    return text;
}

// "B12" gives column 1 (from 0) and row 11 (from 0); false for anything else.
bool cellPosition(const char* reference, int& row, int& column)
{
    // Letters count in base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28, which becomes column
    // 27 once counted from 0.
    column = 0;
    const char* p = reference;
    for (; *p >= 'A' && *p <= 'Z'; ++p)
        column = column * 26 + (*p - 'A' + 1);
    row = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p)
        row = row * 10 + (*p - '0');
    // Lower-case letters, "$" signs, a missing part, trailing text and row 0 all fail here.
    if (column == 0 || p == digits || *p != '\0' || row == 0)
        return false;
    --column;
    --row;
    return true;
}

// Where the first sheet lives: workbook.xml names it, its relationship gives the part.
QString firstSheetPart(unzFile zip)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const auto workbookBytes = member(zip, QStringLiteral("xl/workbook.xml"));
    const auto relationBytes = member(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
    pugi::xml_document workbook;
    pugi::xml_document relations;
    if (!workbookBytes || !relationBytes || !parse(workbook, *workbookBytes) ||
        !parse(relations, *relationBytes))
        return fallback;
    const pugi::xml_node sheet = workbook.child("workbook").child("sheets").child("sheet");
    const char* id = sheet.attribute("r:id").value();
    for (const pugi::xml_node& relation : relations.child("Relationships").children("Relationship")) {
        if (std::string_view(relation.attribute("Id").value()) != id)
            continue;
        const QString target = QString::fromUtf8(relation.attribute("Target").value());
        // A target with a leading slash counts from the archive's root, where member names carry
        // no slash; otherwise it is relative to xl/, so "worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml".
        return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    }
    return fallback;
}

Sheet failed(QString* error, const QString& problem)
{
    if (error)
        *error = problem;
    return {};
}

} // namespace

QString Cell::describe() const
{
    switch (kind) {
    case Empty:
        return QStringLiteral("empty");
    case Number:
        // 17 significant digits tell any two different doubles apart, so a failed comparison never
        // prints the same number twice; 0.1 shows as 0.10000000000000001.
        return QStringLiteral("number %1").arg(number, 0, 'g', 17);
    case Text:
        return QStringLiteral("text \"%1\"")
            .arg(text.size() > 80 ? text.left(80) + QStringLiteral("...") : text);
    case Boolean:
        return number != 0 ? QStringLiteral("boolean true") : QStringLiteral("boolean false");
    }
    return {};
}

Sheet readSheet(const QString& path, QString* error)
{
    const Zip zip(unzOpen(path.toLocal8Bit().constData()));
    if (!zip)
        return failed(error, path + QStringLiteral(": not a zip file or not readable"));

    QList<QString> sharedStrings;
    // A workbook without this part is accepted, since its strings may all be inline; a shared
    // string cell then fails the range check below.
    if (const auto bytes = member(zip.get(), QStringLiteral("xl/sharedStrings.xml"))) {
        pugi::xml_document document;
        if (!parse(document, *bytes))
            return failed(error, path + QStringLiteral(": xl/sharedStrings.xml is not well-formed"));
        for (const pugi::xml_node& item : document.child("sst").children("si"))
            sharedStrings.append(itemText(item));
    }

    const QString part = firstSheetPart(zip.get());
    const auto bytes = member(zip.get(), part);
    if (!bytes)
        return failed(error, path + QStringLiteral(": no worksheet ") + part);
    pugi::xml_document document;
    if (!parse(document, *bytes))
        return failed(error, path + QStringLiteral(": ") + part + QStringLiteral(" is not well-formed"));

    Sheet sheet;
    int width = 0;
    for (const pugi::xml_node& rowNode : document.child("worksheet").child("sheetData").children("row")) {
        for (const pugi::xml_node& cellNode : rowNode.children("c")) {
            int row = 0;
            int column = 0;
            if (!cellPosition(cellNode.attribute("r").value(), row, column))
                return failed(error, path + QStringLiteral(": a cell without a plain reference"));
            const std::string_view type = cellNode.attribute("t").value();
            const pugi::xml_node value = cellNode.child("v");
            Cell cell;
            if (type == "inlineStr") {
                cell = Cell::of(itemText(cellNode.child("is")));
            } else if (type == "s") {
                // A cell without a value gives -1 and is refused with the indexes past the end.
                const int index = value.text().as_int(-1);
                if (index < 0 || index >= sharedStrings.size())
                    return failed(error, path + QStringLiteral(": a shared string index out of range"));
                cell = Cell::of(sharedStrings[index]);
            } else if (type == "str") {
                cell = Cell::of(unescaped(value.text().get()));
            } else if (type == "b") {
                cell = Cell::boolean(value.text().as_int() != 0);
            } else if (value) {
                // What is left must parse as a number, so an error value such as #DIV/0! fails the
                // read. A cell without <v> takes none of these branches and stays Empty.
                bool ok = false;
                const double number = QByteArray(value.text().get()).toDouble(&ok);
                if (!ok)
                    return failed(error, path + QStringLiteral(": a number cell that holds no number"));
                cell = Cell::of(number);
            }
            // The XML may leave out empty rows and cells, so the grid grows up to the position
            // named: a lone C2 gives an empty row 0 and three cells in row 1.
            while (sheet.size() <= row)
                sheet.append(QList<Cell>());
            QList<Cell>& cells = sheet[row];
            while (cells.size() <= column)
                cells.append(Cell());
            cells[column] = cell;
            width = std::max(width, column + 1);
        }
    }
    // Width is known only after the last cell, so short and empty rows are padded in a second
    // pass.
    for (QList<Cell>& cells : sheet) {
        while (cells.size() < width)
            cells.append(Cell());
    }
    if (error)
        error->clear();
    return sheet;
}

char* toString(const Cell& cell)
{
    // QTest::toString allocates the text with new[], and QCOMPARE deletes it after printing.
    return QTest::toString(cell.describe());
}

} // namespace testsupport
