#pragma once

// 下载模板: an empty workbook with the header row that an import of the kind reads, for a
// school to fill in. It never replaces a file: a name that is taken gets "-2", "-3", ...

#include "app/ImportKind.h"

#include <QString>

namespace app {

// Writes "<kind>导入模板.xlsx" into `folder` and returns its path. Throws workbook::WriteError
// when the folder cannot be written.
QString writeImportTemplate(ImportKind kind, const QString& folder);

} // namespace app
