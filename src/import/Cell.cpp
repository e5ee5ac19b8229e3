/*
 * Holds one spreadsheet cell as a tagged value: nothing, text, number, boolean or a date serial.
 * Dates stay stored as the serial, a count of days whose fraction is the time of day; date(),
 * time() and toString() split it on demand, and serialFromDateTime() does the reverse. Both
 * directions must agree on the two day zeros around serial 60.
 */
#include "import/Cell.h"

#include <cmath>
#include <cstdint>

namespace spreadsheet {

namespace {

constexpr std::int64_t MsecsPerDay = 24 * 60 * 60 * 1000;
// Serial 60 is the 1900-02-29 that never was; from 61 on the count runs from 1899-12-30.
constexpr std::int64_t FictitiousLeapDay = 60;

// Serial 59 gives 1900-02-28 from 1899-12-31, and 61 gives 1900-03-01 from 1899-12-30.
QDate dayZero(std::int64_t day)
{
    return day > FictitiousLeapDay ? QDate(1899, 12, 30) : QDate(1899, 12, 31);
}

// The serial as whole days and milliseconds into the day, rounded to the millisecond so
// that 0.999999999 of a day is the next midnight rather than 23:59:59.999; false for a
// negative or absurd serial.
bool splitSerial(double serial, std::int64_t& day, std::int64_t& msecs)
{
    // Written as a negated comparison because NaN fails every comparison. The upper bound also
    // keeps the millisecond total far inside the range of std::int64_t.
    if (!(serial >= 0) || serial > 3.0e6) // past 9999-12-31 and NaN alike
        return false;
    const auto total = std::int64_t(std::llround(serial * double(MsecsPerDay)));
    day = total / MsecsPerDay;
    msecs = total % MsecsPerDay;
    return true;
}

} // namespace

static_assert(sizeof(Cell) <= 32, "a sheet holds a million cells: keep them small");

// Empty text produces an empty cell, so a cell made here never holds a zero-length text.
Cell Cell::text(QString value)
{
    Cell cell;
    if (!value.isEmpty())
        cell.m_value.emplace<QString>(std::move(value));
    return cell;
}

Cell Cell::number(double value)
{
    Cell cell;
    cell.m_value.emplace<double>(value);
    return cell;
}

Cell Cell::boolean(bool value)
{
    Cell cell;
    cell.m_value.emplace<bool>(value);
    return cell;
}

// The serial is stored unchecked; one that splitSerial refuses shows up later as an invalid date
// and time.
Cell Cell::dateTime(double serial1900)
{
    Cell cell;
    cell.m_value.emplace<Serial>(Serial{serial1900});
    return cell;
}

Cell Cell::dateTime(QDate date, QTime time)
{
    if (!date.isValid())
        return {};
    return dateTime(serialFromDateTime(date, time.isValid() ? time : QTime(0, 0)));
}

// Another kind of cell yields a shared empty string, which is static so that the returned
// reference stays valid.
const QString& Cell::text() const
{
    static const QString none;
    const QString* text = std::get_if<QString>(&m_value);
    return text ? *text : none;
}

// A cell of another kind also gives 0, so check kind() to tell it from a real zero.
double Cell::number() const
{
    const double* number = std::get_if<double>(&m_value);
    return number ? *number : 0;
}

bool Cell::boolean() const
{
    const bool* value = std::get_if<bool>(&m_value);
    return value && *value;
}

double Cell::serial() const
{
    const Serial* serial = std::get_if<Serial>(&m_value);
    return serial ? serial->days : 0;
}

QDate Cell::date() const
{
    std::int64_t day = 0;
    std::int64_t msecs = 0;
    // Day 0 is a time without a date, and day 60 has no calendar date; time() still answers for
    // both.
    if (kind() != Kind::DateTime || !splitSerial(serial(), day, msecs) || day < 1 || day == FictitiousLeapDay)
        return {};
    return dayZero(day).addDays(day);
}

QTime Cell::time() const
{
    std::int64_t day = 0;
    std::int64_t msecs = 0;
    if (kind() != Kind::DateTime || !splitSerial(serial(), day, msecs))
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

QString Cell::toString() const
{
    switch (kind()) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return text();
    case Kind::Number:
        // Fifteen digits hide binary rounding noise: 0.1 + 0.2 reads "0.3".
        return QString::number(number(), 'g', 15);
    case Kind::Boolean:
        return boolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::DateTime: {
        const QDate day = date();
        const QTime clock = time();
        // An invalid time means the serial was refused, so its plain number is shown: -1 reads
        // "-1".
        if (!clock.isValid())
            return QString::number(serial(), 'g', 15);
        const QString clockText = clock.toString(QStringLiteral("hh:mm:ss"));
        if (!day.isValid())
            return clockText;
        const QString dayText = day.toString(QStringLiteral("yyyy-MM-dd"));
        // 61.5 reads "1900-03-01 12:00:00", 61 only "1900-03-01", and 0.5, having no date,
        // "12:00:00".
        return clock == QTime(0, 0) ? dayText : dayText + QLatin1Char(' ') + clockText;
    }
    }
    return {};
}

// Mirrors dayZero(): 1900-02-28 gives 59 and 1900-03-01 gives 61, so no valid date yields day 60.
// An invalid time counts as midnight.
double serialFromDateTime(QDate date, QTime time)
{
    const QDate leapDayEnd(1900, 3, 1);
    const std::int64_t day =
        date < leapDayEnd ? QDate(1899, 12, 31).daysTo(date) : QDate(1899, 12, 30).daysTo(date);
    return double(day) + double(time.isValid() ? time.msecsSinceStartOfDay() : 0) / double(MsecsPerDay);
}

} // namespace spreadsheet
