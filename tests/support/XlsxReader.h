#pragma once

// Reads the first worksheet of a written .xlsx back into a grid of cells, for tests: the zip
// through minizip, the sheet and its strings through pugixml. Reads inline strings
// (t="inlineStr"), shared strings (t="s"), formula strings (t="str"), booleans (t="b") and
// numbers.

#include <QList>
#include <QString>

namespace testsupport {

struct Cell {
    enum Kind { Empty, Number, Text, Boolean };
    Kind kind = Empty;
    double number = 0; // Number; Boolean: 1 or 0
    QString text;      // Text

    static Cell empty() { return {}; }
    static Cell of(double value) { return {Number, value, {}}; }
    static Cell of(int value) { return of(double(value)); }
    static Cell of(const QString& value) { return {Text, 0, value}; }
    static Cell of(const char* utf8) { return of(QString::fromUtf8(utf8)); }
    static Cell boolean(bool value) { return {Boolean, value ? 1.0 : 0.0, {}}; }

    bool operator==(const Cell& other) const = default;
    // "empty", "number 12.5", "text \"abc\"", "boolean true": for failure messages.
    QString describe() const;
};

using Sheet = QList<QList<Cell>>;

// The first worksheet as rows of cells, sheet row 1 first: every row as long as the longest
// row, a missing cell Empty. On any problem (no file, not a workbook, malformed XML) returns
// an empty grid and, when `error` is given, says what was wrong there.
Sheet readSheet(const QString& path, QString* error = nullptr);

// Lets QCOMPARE print the cells it compares (found by argument-dependent lookup).
char* toString(const Cell& cell);

} // namespace testsupport
