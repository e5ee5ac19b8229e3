#include "controls/DatePicker.h"

#include <QFocusEvent>

namespace app {

namespace {

// The picker holds the value as written in the table, with no time zone, so that no date
// moves across a daylight-saving change.
QDateTime shownOf(const store::DateTime& stored)
{
    return QDateTime(QDate(stored.year, stored.month, stored.day),
                     QTime(stored.hour, stored.minute, stored.second), Qt::UTC);
}

store::Value valueOf(const QDateTime& shown)
{
    store::DateTime stored;
    stored.year = shown.date().year();
    stored.month = shown.date().month();
    stored.day = shown.date().day();
    stored.hour = shown.time().hour();
    stored.minute = shown.time().minute();
    stored.second = shown.time().second();
    return store::Value::dateTime(stored);
}

QDateTime nowToTheSecond()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateTimeEdit(parent)
{
    setTimeSpec(Qt::UTC);
    setMinimumDateTime(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC));
    setSpecialValueText(QStringLiteral("未填写"));
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setValue(store::Value());
}

void DatePicker::setValue(const store::Value& value)
{
    m_value = value;
    QDateTime shown;
    if (value.kind() == store::Value::Kind::DateTime)
        shown = shownOf(value.asDateTime());
    display(shown.isValid() ? shown : minimumDateTime());
    if (hasFocus())
        offerTodayForNoDate();
}

void DatePicker::setToNow()
{
    const QDateTime now = nowToTheSecond();
    m_value = valueOf(now);
    display(now);
}

store::Value DatePicker::value() const
{
    if (dateTime() == m_shown)
        return m_value;
    return showsNoDate() ? store::Value() : valueOf(dateTime());
}

void DatePicker::display(const QDateTime& shown)
{
    setDateTime(shown);
    m_shown = dateTime(); // as the picker's range has it
    m_offeredToday = false;
}

void DatePicker::offerTodayForNoDate()
{
    // Sections cannot be typed into "未填写", and the calendar would open at the first day.
    if (showsNoDate() && dateTime() == m_shown) {
        display(nowToTheSecond());
        m_offeredToday = true;
    }
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    offerTodayForNoDate();
    QDateTimeEdit::focusInEvent(event);
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    // The calendar popping up takes the focus while the user is still choosing.
    if (event->reason() != Qt::PopupFocusReason && m_offeredToday && dateTime() == m_shown)
        display(minimumDateTime());
}

} // namespace app
