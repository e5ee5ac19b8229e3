#pragma once

// The digits-only rule of the input fields (学号, 年龄, 联系电话, the score): digits and the
// point, nothing else, whether typed, pasted, dropped or read from an imported file.

#include <QString>
#include <QStringView>

#include <algorithm>

namespace app {

inline bool isDigitOrPoint(char32_t code)
{
    return (code >= '0' && code <= '9') || code == '.';
}

inline bool holdsOnlyDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isDigitOrPoint(c.unicode()); });
}

// What a digits-only field says when it refuses a character.
inline QString digitsOnlyMessage()
{
    return QStringLiteral("该控件只能允许输入数字");
}

} // namespace app
