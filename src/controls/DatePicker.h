#pragma once

// A date picker over a table's date-and-time value, shown as a date.
// A value the user has not changed is handed back exactly as it was given: no value, a fraction
// of a second, a time of day the picker does not show. The picker's first day stands for no
// value and shows as "未填写"; coming to such a picker offers today to type over or pick from,
// and leaving it unchanged shows "未填写" again.

#include <QDateTime>
#include <QDateTimeEdit>

#include "store/Value.h"

namespace app {

class DatePicker : public QDateTimeEdit {
    Q_OBJECT

public:
    explicit DatePicker(QWidget* parent = nullptr);

    // Shows a stored value (a date and time, or no value).
    void setValue(const store::Value& value);
    // The current date and time of day, to the second, as the value (a new record's).
    void setToNow();
    // The value given, unless the user has picked another date since; the first day (shown as
    // "未填写") gives no value.
    store::Value value() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void display(const QDateTime& shown);
    void offerTodayForNoDate();
    bool showsNoDate() const { return dateTime() == minimumDateTime(); }

    store::Value m_value;
    QDateTime m_shown;           // what the picker showed for m_value; another date is the user's
    bool m_offeredToday = false; // today stands in for "未填写" while the user is here
};

} // namespace app
