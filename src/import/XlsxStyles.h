#pragma once

// Which cell styles of an .xlsx show their number as a date or time: the styles part's
// <cellXfs>, each through its number format (a built-in id or one of the part's <numFmts>).

#include "import/ZipArchive.h"

#include <string>
#include <vector>

namespace spreadsheet {

// One flag per cell style, by the style's index (a cell's s="N"). Throws ReadError when the
// part is damaged or not well-formed.
std::vector<bool> readDateStyles(const ZipArchive& archive, const std::string& part);

} // namespace spreadsheet
