#pragma once

// One cell of an imported sheet: empty, a text, a number, a boolean or a date(-time).
//
// Dates are held as the spreadsheet's serial day number in the 1900 date system (1 is
// 1900-01-01, the fraction is the time of day), whatever system the file itself used, so that
// every reader gives the same value for the same moment. An empty text is an empty cell: an
// import never has to tell "" from no value, and an empty cell never reads as 0.

#include <QDate>
#include <QString>
#include <QTime>

#include <variant>

namespace spreadsheet {

class Cell {
public:
    enum class Kind : unsigned char { Empty, Text, Number, Boolean, DateTime };

    Cell() = default;
    static Cell text(QString value);
    static Cell number(double value);
    static Cell boolean(bool value);
    static Cell dateTime(double serial1900);
    // An invalid date gives an empty cell; an invalid time counts as midnight.
    static Cell dateTime(QDate date, QTime time = QTime(0, 0));

    Kind kind() const { return Kind(m_value.index()); }
    bool isEmpty() const { return m_value.index() == 0; }

    // Each reads its own kind; any other kind gives "", 0, false or an invalid date and time.
    const QString& text() const;
    double number() const;
    bool boolean() const;
    QDate date() const; // invalid for a time of day alone (a serial below 1)
    QTime time() const;
    double serial() const; // a DateTime's serial day number in the 1900 system

    // What a spreadsheet shows in its general format: the text; a number with up to 15
    // significant digits, whole numbers without an exponent (2024000001, 13812345678);
    // "TRUE" or "FALSE"; a date as yyyy-MM-dd, with " hh:mm:ss" when it has a time of day.
    QString toString() const;

    bool operator==(const Cell& other) const = default;

private:
    struct Serial {
        double days = 0;
        bool operator==(const Serial& other) const = default;
    };
    // In the order of Kind. 32 bytes, since a sheet of 100,000 rows holds a million of them.
    std::variant<std::monostate, QString, double, bool, Serial> m_value;
};

// The serial day number of a day and time in the 1900 system, with the system's intended
// fault: 1900 counts as a leap year, so days from 1900-03-01 on are one higher than a plain
// count from 1899-12-31. What Excel and every reader of its files rely on.
double serialFromDateTime(QDate date, QTime time);

} // namespace spreadsheet
