/*
 * Turns a cell, or a text alone, into a calendar day. A date cell answers with its own day, while
 * a text is trimmed and then read once, left to right, by a cursor that moves forward and never
 * back. Year, separator, month, second mark and day must follow each other directly, and a time
 * after them is checked but not returned.
 */
#include "import/CellDate.h"

#include <QTime>

namespace spreadsheet {

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

class DateText {
public:
    explicit DateText(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    // A number of minDigits to maxDigits ASCII digits; -1 when there is none.
    int number(int minDigits, int maxDigits)
    {
        int value = 0;
        int digits = 0;
        // Stops at maxDigits even when more digits follow: "20100315" gives the year 2010, and the
        // separator test then fails at the next digit.
        while (digits < maxDigits && !atEnd() && m_text[m_at] >= u'0' && m_text[m_at] <= u'9') {
            value = value * 10 + (m_text[m_at].unicode() - u'0');
            ++m_at;
            ++digits;
        }
        return digits >= minDigits ? value : -1;
    }

    bool take(QChar c)
    {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    bool skipSpaces()
    {
        const qsizetype from = m_at;
        while (!atEnd() && isSpace(m_text[m_at]))
            ++m_at;
        return m_at > from;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// " h:mm" or " h:mm:ss" after the day, or nothing.
bool timeOfDayFollows(DateText& text)
{
    if (text.atEnd())
        return true;
    // Without a space the text is not at its end here, so "2010-03-15x" is refused; spaces up to
    // the end are accepted.
    if (!text.skipSpaces() || text.atEnd())
        return text.atEnd();
    const int hour = text.number(1, 2);
    if (hour < 0 || !text.take(u':'))
        return false;
    const int minute = text.number(2, 2);
    int second = 0;
    if (text.take(u':'))
        second = text.number(2, 2);
    // A missing minute or second is -1 here, so "8:30:" fails, and QTime refuses 24:00.
    return minute >= 0 && second >= 0 && text.atEnd() && QTime(hour, minute, second).isValid();
}

} // namespace

std::optional<QDate> dateFromText(const QString& value)
{
    QStringView trimmed(value);
    while (!trimmed.isEmpty() && isSpace(trimmed.front()))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && isSpace(trimmed.back()))
        trimmed.chop(1);

    DateText text(trimmed);
    const int year = text.number(4, 4);
    if (year < 0)
        return std::nullopt;
    // The mark after the month depends on the one after the year, so "2010-3/15" is refused.
    QChar afterMonth;
    if (text.take(u'-'))
        afterMonth = u'-';
    else if (text.take(u'/'))
        afterMonth = u'/';
    else if (text.take(u'年'))
        afterMonth = u'月';
    else
        return std::nullopt;
    const int month = text.number(1, 2);
    if (month < 0 || !text.take(afterMonth))
        return std::nullopt;
    const int day = text.number(1, 2);
    if (day < 0 || (afterMonth == u'月' && !text.take(u'日')) || !timeOfDayFollows(text))
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> cellDate(const Cell& cell)
{
    if (cell.kind() == Cell::Kind::DateTime) {
        const QDate date = cell.date();
        if (date.isValid())
            return date;
        return std::nullopt;
    }
    if (cell.kind() == Cell::Kind::Text)
        return dateFromText(cell.text());
    return std::nullopt;
}

} // namespace spreadsheet
