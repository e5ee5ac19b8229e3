#pragma once

// The files and folders the import tests work on: workbooks written by libxlsxwriter as a
// school's spreadsheet program saves them (texts, numbers, dates in a date format, empty
// cells), CSV in UTF-8 with or without BOM and in GB18030, and a scratch program folder with
// the shipped tables and the test's own rows. Header only; Qt Core, the store, libxlsxwriter.

#include "support/StoreTestSupport.h"
#include "support/TableRows.h"

#include "store/AppPath.h"
#include "store/clsCurrentDb.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QVariant>

#include <xlsxwriter.h>

#include <utility>
#include <vector>

namespace importtest {

// One row of a sheet: a QString is a text cell, an int or double a number, a QDate a date in
// the yyyy-mm-dd format, an invalid QVariant an empty cell.
using SheetRows = QList<QVariantList>;

struct WorkbookSheet {
    QString name;
    SheetRows rows;
};

inline bool writeWorkbook(const QString& path, const std::vector<WorkbookSheet>& sheets)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    if (!book)
        return false;
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (const WorkbookSheet& sheet : sheets) {
        lxw_worksheet* worksheet = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            for (qsizetype c = 0; c < sheet.rows[r].size(); ++c) {
                const QVariant& cell = sheet.rows[r][c];
                const auto row = lxw_row_t(r);
                const auto column = lxw_col_t(c);
                switch (cell.typeId()) {
                case QMetaType::QString:
                    worksheet_write_string(worksheet, row, column, cell.toString().toUtf8().constData(),
                                           nullptr);
                    break;
                case QMetaType::Int:
                case QMetaType::Double:
                    worksheet_write_number(worksheet, row, column, cell.toDouble(), nullptr);
                    break;
                case QMetaType::QDate: {
                    const QDate day = cell.toDate();
                    lxw_datetime moment = {day.year(), day.month(), day.day(), 0, 0, 0};
                    worksheet_write_datetime(worksheet, row, column, &moment, date);
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

inline bool writeWorkbook(const QString& path, const SheetRows& rows)
{
    return writeWorkbook(path, {{QStringLiteral("Sheet1"), rows}});
}

enum class Encoding { Utf8, Utf8WithBom, Gb18030 };

// The rows as CSV, every cell its text (a date as yyyy-MM-dd), CRLF between records.
inline bool writeCsv(const QString& path, const SheetRows& rows, Encoding encoding)
{
    QString text;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& cell : row)
            cells << (cell.typeId() == QMetaType::QDate ? cell.toDate().toString(Qt::ISODate)
                                                        : cell.toString());
        text += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QByteArray bytes;
    if (encoding == Encoding::Gb18030)
        bytes = QStringEncoder("GB18030").encode(text);
    else
        bytes =
            (encoding == Encoding::Utf8WithBom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    return testsupport::writeAll(path, bytes);
}

// A fresh program folder with the shipped tables, which the store uses while it lives.
class ImportFolder {
public:
    ImportFolder()
    {
        for (const char* table : {"tblClass", "tblSubject", "tblStudent", "tblExam", "tblUser"})
            QFile::copy(testsupport::shippedTablePath(QString::fromLatin1(table)),
                        file(QString::fromLatin1(table) + ".xml"));
        store::setProgramFolder(m_dir.path().toStdString());
    }
    ~ImportFolder()
    {
        store::setProgramFolder(std::string());
        store::CloseStore();
    }
    ImportFolder(const ImportFolder&) = delete;
    ImportFolder& operator=(const ImportFolder&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString table(const char* name) const { return file(QString::fromLatin1(name) + ".xml"); }

    // The table with the shipped declarations and these rows.
    void write(const char* table, const std::vector<testsupport::TableRow>& rows) const
    {
        testsupport::writeTableRows(this->table(table), QString::fromLatin1(table), rows);
    }
    // The classes (班级名称) or subjects (科目), ids from 1.
    void writeNames(const char* table, const char* column, const QStringList& names) const
    {
        std::vector<testsupport::TableRow> rows;
        for (qsizetype k = 0; k < names.size(); ++k)
            rows.push_back({{"id", store::Value::integer(k + 1)}, {column, testsupport::textOf(names[k])}});
        write(table, rows);
    }
    QStringList rows(const char* table, const std::vector<std::string>& columns) const
    {
        return testsupport::tableRows(this->table(table), columns);
    }

private:
    QTemporaryDir m_dir;
};

// A student of tblStudent with every required field.
inline testsupport::TableRow studentRow(int id, const char* number, const char* name, const char* classId)
{
    using store::Value;
    return {{"id", Value::integer(id)},        {"学号", Value::text(number)},
            {"名字", Value::text(name)},       {"性别", Value::text("男")},
            {"年龄", Value::integer(15)},      {"联系电话", Value::text("13800000000")},
            {"家庭地址", Value::text("北京")}, {"民族", Value::text("汉")},
            {"籍贯", Value::text("北京")},     {"ClassID", Value::text(classId)}};
}

} // namespace importtest
