/*
 * Builds the readers' error and throws it with a message made from path and problem.
 */
#include "import/ReadError.h"

#include <QDir>

namespace spreadsheet {

// m_utf8 is built from m_message, since the parameter is already moved from, so it must stay
// declared after it.
ReadError::ReadError(QString file, QString problem, QString message)
    : m_file(std::move(file)), m_problem(std::move(problem)), m_message(std::move(message)),
      m_utf8(m_message.toUtf8())
{
}

void refuseFile(const QString& path, const QString& problem)
{
    throw ReadError(path, problem,
                    QStringLiteral("无法读取文件“%1”: %2").arg(QDir::toNativeSeparators(path), problem));
}

void checkSheetIndex(const QString& path, int sheetIndex, qsizetype sheetCount)
{
    if (sheetIndex < 0 || sheetIndex >= sheetCount)
        refuseFile(path, QStringLiteral("工作簿中没有第 %1 个工作表").arg(sheetIndex + 1));
}

} // namespace spreadsheet
