#pragma once

// The typeface of printed reports: one that holds Chinese, so that names print as names and
// not as boxes, and that the PDF writer can embed, so that a saved file prints the same on a
// machine without it.

#include <QFont>
#include <QString>

namespace reports {

// The first installed family of the CJK sans-serif faces we know, else the first that
// declares Simplified Chinese, else the application's default family.
QString reportFontFamily();

// reportFontFamily() at `points`, bold or not.
QFont reportFont(double points, bool bold = false);

} // namespace reports
