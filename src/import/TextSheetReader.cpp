#include "import/TextSheetReader.h"

#include "import/ReadError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace spreadsheet {

namespace {

constexpr qint64 MaxTextFileBytes = qint64(1) << 30; // 1 GB, as for a workbook's part

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuseFile(path, QStringLiteral("无法打开或读取该文件"));
    if (file.size() > MaxTextFileBytes)
        refuseFile(path, QStringLiteral("文件超过 1 GB,不予读取"));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        refuseFile(path, QStringLiteral("无法打开或读取该文件"));
    return bytes;
}

QString decode(const QByteArray& bytes, const QString& path)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.isValidUtf8())
        return QStringDecoder(QStringConverter::Utf8).decode(bytes); // the decoder drops the BOM
    // Stateless: a sequence cut off at the end is an error too, not a character held back.
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    if (!gb18030.isValid())
        refuseFile(path, QStringLiteral("文件不是 UTF-8 编码,而本机无法识别 GB18030 编码"));
    const QString text = gb18030.decode(bytes);
    if (gb18030.hasError())
        refuseFile(path, QStringLiteral("文件不是 UTF-8 或 GB18030 编码的文本"));
    return text;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// A tab when the first line holds more tabs than commas outside quoted fields.
QChar separatorOf(QStringView text)
{
    qsizetype commas = 0;
    qsizetype tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (isLineEnd(c))
            break;
        else if (c == u',')
            ++commas;
        else if (c == u'\t')
            ++tabs;
    }
    return tabs > commas ? QChar(u'\t') : QChar(u',');
}

class DelimitedText {
public:
    DelimitedText(QStringView text, QChar separator) : m_text(text), m_separator(separator) {}

    // The rows; false when the text ends inside a quoted field, `openLine` then says on which
    // line (from 1) that field began.
    bool split(std::vector<std::vector<Cell>>& rows, qsizetype& openLine)
    {
        std::vector<Cell> cells;
        qsizetype line = 1;
        qsizetype i = 0;
        const qsizetype size = m_text.size();
        while (i < size) {
            QString field;
            if (m_text[i] == u'"') {
                const qsizetype startLine = line;
                ++i;
                for (;;) {
                    if (i >= size) {
                        openLine = startLine;
                        return false;
                    }
                    const QChar c = m_text[i++];
                    if (c == u'"') {
                        if (i < size && m_text[i] == u'"') {
                            field += u'"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == u'\n' || (c == u'\r' && (i >= size || m_text[i] != u'\n')))
                        ++line;
                    field += c;
                }
            }
            // The unquoted field, or what follows a closing quote before the separator.
            const qsizetype start = i;
            while (i < size && m_text[i] != m_separator && !isLineEnd(m_text[i]))
                ++i;
            if (i > start)
                field += m_text.sliced(start, i - start);
            cells.push_back(Cell::text(std::move(field)));

            if (i < size && m_text[i] == m_separator) {
                ++i;
                if (i == size) // "a,b," ends with an empty field
                    cells.emplace_back();
                continue;
            }
            if (i < size) { // a line end: CRLF, LF or CR
                i += m_text[i] == u'\r' && i + 1 < size && m_text[i + 1] == u'\n' ? 2 : 1;
                ++line;
            }
            rows.push_back(std::move(cells));
            cells.clear();
        }
        return true;
    }

private:
    QStringView m_text;
    QChar m_separator;
};

} // namespace

Sheet readTextSheet(const QString& path)
{
    const QString text = decode(readBytes(path), path);
    Sheet sheet;
    sheet.name = QFileInfo(path).completeBaseName();
    qsizetype openLine = 0;
    if (!DelimitedText(text, separatorOf(text)).split(sheet.rows, openLine))
        refuseFile(path, QStringLiteral("第 %1 行开始的带引号字段没有结束的引号").arg(openLine));
    sheet.trim();
    return sheet;
}

} // namespace spreadsheet
