/*
 * Tells date formats from number formats, by id range or by scanning a format code for the first
 * date letter outside its literal and bracketed parts.
 */
#include "import/NumberFormats.h"

namespace spreadsheet {

bool isBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool isDateFormatCode(std::string_view code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        switch (code[i]) {
        case '"': {
            const std::size_t end = code.find('"', i + 1);
            // A date letter before an unclosed quote has already returned true.
            if (end == std::string_view::npos)
                return false;
            // Left on the closing quote; the loop's own step moves past it.
            i = end;
            break;
        }
        case '[': {
            const std::size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos)
                return false;
            i = end;
            break;
        }
        case '\\': // an escaped character
        case '_':  // the width of the next character
        case '*':  // the next character repeated to fill the cell
            // After a mark at the very end, i passes the size, and the loop simply ends.
            ++i;
            break;
        case 'y':
        case 'Y':
        case 'm':
        case 'M':
        case 'd':
        case 'D':
        case 'h':
        case 'H':
        case 's':
        case 'S':
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace spreadsheet
