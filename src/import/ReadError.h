#pragma once

// The one error of the spreadsheet readers: a file that is missing, unreadable, malformed or
// of a kind they do not read. Its message is ready to show and names the file.

#include <QByteArray>
#include <QString>

#include <exception>

namespace spreadsheet {

class ReadError : public std::exception {
public:
    ReadError(QString file, QString problem, QString message);

    const QString& file() const { return m_file; }
    const QString& problem() const { return m_problem; } // what was wrong, without the file
    const QString& message() const { return m_message; } // "无法读取文件“…”: <problem>"
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_file;
    QString m_problem;
    QString m_message;
    QByteArray m_utf8;
};

// Throws "无法读取文件“<path>”: <problem>".
[[noreturn]] void refuseFile(const QString& path, const QString& problem);

// Refuses a sheet position outside 0 .. sheetCount - 1: "工作簿中没有第 N 个工作表".
void checkSheetIndex(const QString& path, int sheetIndex, qsizetype sheetCount);

} // namespace spreadsheet
