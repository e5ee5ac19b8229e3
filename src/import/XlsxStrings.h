#pragma once

// The texts of an .xlsx: the shared-string table, and the text of one string item (a <si> of
// that table, or a cell's inline <is>): its rich-text runs joined, its phonetic guides left
// out, and the "_x000D_" escapes by which the format writes control characters decoded.

#include "import/ZipArchive.h"

#include <QString>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace spreadsheet {

QString stringItemText(pugi::xml_node item);

// "_xHHHH_" as the character HHHH ("_x005F_" is the underscore itself); other text unchanged.
QString decodeEscapedCharacters(const char* utf8, std::size_t length);

// Throws ReadError when the part is damaged or not well-formed.
std::vector<QString> readSharedStrings(const ZipArchive& archive, const std::string& part);

} // namespace spreadsheet
