#include "app/modIni.h"

#include "store/AppPath.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace app {

namespace {

const QString SettingsSection = QStringLiteral("UserDefault");
const QString SettingsFileName = QStringLiteral("UserDefault.ini");
// The reading buffer holds 79 bytes with its terminator, so 78 bytes of a value come back.
constexpr qsizetype MaxValueBytes = 78;
const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString settingsPath(const QString& otherFile)
{
    return otherFile.isEmpty() ? QString::fromStdString(store::AppPath()) + SettingsFileName : otherFile;
}

// One line of the file: its text and the line break that ended it ("" for a last line
// without one), so that unchanged lines are written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> splitLines(const QByteArray& body)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < body.size()) {
        const qsizetype newline = body.indexOf('\n', start);
        if (newline < 0) {
            lines.push_back({body.mid(start), QByteArray()});
            break;
        }
        const bool crlf = newline > start && body.at(newline - 1) == '\r';
        const qsizetype textEnd = crlf ? newline - 1 : newline;
        lines.push_back({body.mid(start, textEnd - start), crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n")});
        start = newline + 1;
    }
    return lines;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.sliced(first, last - first);
}

bool sameName(QByteArrayView stored, const QString& wanted)
{
    return QString::fromUtf8(stored).compare(wanted, Qt::CaseInsensitive) == 0;
}

enum class LineKind { Other, Section, Key };

LineKind kindOf(QByteArrayView text)
{
    const QByteArrayView trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || trimmed.front() == ';' || trimmed.front() == '#')
        return LineKind::Other;
    if (trimmed.front() == '[')
        return LineKind::Section;
    return trimmed.contains('=') ? LineKind::Key : LineKind::Other;
}

QByteArrayView sectionName(QByteArrayView text)
{
    QByteArrayView inner = trimBlanks(text).sliced(1);
    const qsizetype close = inner.indexOf(']');
    return trimBlanks(close < 0 ? inner : inner.first(close));
}

QByteArrayView keyName(QByteArrayView text) { return trimBlanks(text.first(text.indexOf('='))); }

// The stored value as the platform's reader gives it: blanks around it dropped, then one
// pair of enclosing quotes (double or single) removed, which is how surrounding spaces survive.
QByteArrayView storedValue(QByteArrayView text)
{
    QByteArrayView value = trimBlanks(text.sliced(text.indexOf('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

QString cutToReadLimit(QByteArrayView utf8)
{
    if (utf8.size() <= MaxValueBytes)
        return QString::fromUtf8(utf8);
    qsizetype end = MaxValueBytes;
    // Back off to the first byte of a character that the limit would split.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(utf8.first(end));
}

// Quotes the value when reading it back would otherwise lose its surrounding blanks or a
// pair of quotes of its own.
QByteArray encodedValue(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    if (utf8.isEmpty())
        return utf8;
    const char first = utf8.front();
    const char last = utf8.back();
    const bool ownQuotes = utf8.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (isBlank(first) || isBlank(last) || ownQuotes)
        return '"' + utf8 + '"';
    return utf8;
}

bool breaksLine(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.contains(QChar(0));
}

// A key that the file format can hold on one line and find again.
bool isWritableKey(const QString& key)
{
    if (key.isEmpty() || breaksLine(key) || key.contains(QLatin1Char('=')))
        return false;
    const QByteArray utf8 = key.toUtf8();
    if (trimBlanks(utf8).size() != utf8.size())
        return false;
    const char first = utf8.front();
    return first != '[' && first != ';' && first != '#';
}

struct SettingsText {
    QByteArray bom;
    std::vector<Line> lines;
};

SettingsText parse(const QByteArray& data)
{
    SettingsText text;
    QByteArray body = data;
    if (body.startsWith(Utf8Bom)) {
        text.bom = Utf8Bom;
        body.remove(0, Utf8Bom.size());
    }
    text.lines = splitLines(body);
    return text;
}

// Where the key stands in the first section of that name: the section's header line, the
// key's line, and the section's last line that is not blank (-1 for what was not found).
struct Place {
    int section = -1;
    int key = -1;
    int lastFilled = -1;
};

Place locate(const std::vector<Line>& lines, const QString& section, const QString& key)
{
    Place place;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QByteArray& text = lines[i].text;
        const LineKind kind = kindOf(text);
        if (kind == LineKind::Section) {
            if (place.section >= 0)
                break;
            if (sameName(sectionName(text), section))
                place.section = place.lastFilled = i;
            continue;
        }
        if (place.section < 0)
            continue;
        if (kind == LineKind::Key && sameName(keyName(text), key)) {
            place.key = i;
            break;
        }
        if (!trimBlanks(text).isEmpty())
            place.lastFilled = i;
    }
    return place;
}

QByteArray lineBreakOf(const QByteArray& data)
{
    if (data.contains("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (data.contains('\n'))
        return QByteArrayLiteral("\n");
#ifdef Q_OS_WIN
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

// The key's stored value in the section; nothing when the key or the file is absent or unreadable.
std::optional<QByteArray> storedValueOf(const QString& key, const QString& otherFile, const QString& section)
{
    QFile file(settingsPath(otherFile));
    if (key.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const SettingsText text = parse(data);
    const Place place = locate(text.lines, section, key);
    if (place.key < 0)
        return std::nullopt;
    return storedValue(text.lines[place.key].text).toByteArray();
}

} // namespace

QString ReadIni(const QString& key, const QString& defaultValue, const QString& otherFile, const QString& section)
{
    const std::optional<QByteArray> stored = storedValueOf(key, otherFile, section);
    return stored ? cutToReadLimit(*stored) : defaultValue;
}

QString ReadIniWhole(const QString& key, const QString& defaultValue, const QString& otherFile,
                     const QString& section)
{
    const std::optional<QByteArray> stored = storedValueOf(key, otherFile, section);
    return stored ? QString::fromUtf8(*stored) : defaultValue;
}

bool WriteIni(const QString& key, const QString& value, const QString& otherFile)
{
    if (!isWritableKey(key) || breaksLine(value))
        return false;
    const QString path = settingsPath(otherFile);

    QByteArray data;
    if (QFileInfo::exists(path)) {
        // A file that is there but cannot be read is left alone rather than replaced.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
    }

    SettingsText text = parse(data);
    std::vector<Line>& lines = text.lines;
    const QByteArray lineBreak = lineBreakOf(data);
    const QByteArray encoded = encodedValue(value);
    const Place place = locate(lines, SettingsSection, key);

    if (place.key >= 0) {
        // Keep the key as it is spelled and the blanks after "=", replace only the value.
        QByteArray& line = lines[place.key].text;
        qsizetype valueStart = line.indexOf('=') + 1;
        while (valueStart < line.size() && (line.at(valueStart) == ' ' || line.at(valueStart) == '\t'))
            ++valueStart;
        line = line.left(valueStart) + encoded;
    } else {
        const QByteArray keyLine = key.toUtf8() + '=' + encoded;
        if (place.section >= 0) {
            Line& previous = lines[place.lastFilled];
            if (previous.end.isEmpty())
                previous.end = lineBreak;
            lines.insert(lines.begin() + place.lastFilled + 1, Line{keyLine, lineBreak});
        } else {
            if (!lines.empty() && lines.back().end.isEmpty())
                lines.back().end = lineBreak;
            lines.push_back({'[' + SettingsSection.toUtf8() + ']', lineBreak});
            lines.push_back({keyLine, lineBreak});
        }
    }

    QByteArray output = text.bom;
    for (const Line& line : lines)
        output += line.text + line.end;

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(output) != output.size())
        return false;
    return out.commit();
}

} // namespace app
