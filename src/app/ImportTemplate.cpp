/*
 * Turns the headers of an import kind into text-named columns and has a WorkbookWriter finish a
 * workbook from them with no rows added. The loop ends with the first free file name, or with a
 * write error other than a name already taken.
 */
#include "app/ImportTemplate.h"

#include "app/ImportColumns.h"
#include "export/WorkbookWriter.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace app {

QString writeImportTemplate(ImportKind kind, const QString& folder)
{
    std::vector<store::Column> columns;
    for (const QString& header : templateHeaders(kind)) {
        store::Column column;
        column.name = header.toStdString();
        column.xmlName = column.name;
        columns.push_back(std::move(column));
    }
    const QString base = importKindInfo(kind).caption + QStringLiteral("导入模板");
    for (int attempt = 1;; ++attempt) {
        const QString name = attempt == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".xlsx"));
        // This check only skips names known to be taken. A file can still appear before finish,
        // which is why finish is told to keep it and EEXIST leads to the next number.
        if (QFileInfo::exists(path))
            continue;
        try {
            workbook::WorkbookWriter writer(QFile::encodeName(path).toStdString(), columns);
            writer.finish(workbook::Existing::Keep);
            return path;
        } catch (const workbook::WriteError& error) {
            // A file that appeared meanwhile is kept: the next name is tried.
            if (error.systemError() != EEXIST)
                throw;
        }
    }
}

} // namespace app
