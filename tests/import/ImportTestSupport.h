#pragma once

// What the reader tests share: cells that QCOMPARE can print, the rows of a sheet as texts,
// the message a refused file gives, and one part of a written package changed.

#include "import/ReadError.h"
#include "import/Sheet.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QStringList>
#include <QTest>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

namespace spreadsheet {

// "empty", "text \"张三\"", "number 95.5", "boolean true", "date 2010-03-15": found by
// argument-dependent lookup, so that QCOMPARE shows what differs.
inline char* toString(const Cell& cell)
{
    QString kind;
    switch (cell.kind()) {
    case Cell::Kind::Empty:
        return qstrdup("empty");
    case Cell::Kind::Text:
        return qstrdup(("text \"" + cell.text() + "\"").toUtf8().constData());
    case Cell::Kind::Number:
        kind = QStringLiteral("number ");
        break;
    case Cell::Kind::Boolean:
        kind = QStringLiteral("boolean ");
        break;
    case Cell::Kind::DateTime:
        kind = QStringLiteral("date ");
        break;
    }
    return qstrdup((kind + cell.toString()).toUtf8().constData());
}

} // namespace spreadsheet

Q_DECLARE_METATYPE(spreadsheet::Cell)

namespace importtest {

// Rows of texts written as UTF-8 literals, for comparing with what a reader gives.
inline QList<QStringList> rows(std::initializer_list<std::initializer_list<const char*>> utf8Rows)
{
    QList<QStringList> result;
    for (const auto& cells : utf8Rows) {
        QStringList texts;
        for (const char* cell : cells)
            texts.push_back(QString::fromUtf8(cell));
        result.push_back(texts);
    }
    return result;
}

// Each row's cells as they show, "" for an empty cell.
inline QList<QStringList> rowTexts(const spreadsheet::Sheet& sheet)
{
    QList<QStringList> rows;
    for (const std::vector<spreadsheet::Cell>& cells : sheet.rows) {
        QStringList texts;
        for (const spreadsheet::Cell& cell : cells)
            texts.push_back(cell.toString());
        rows.push_back(texts);
    }
    return rows;
}

// The whole message that a refused file shows.
inline QString refusal(const QString& path, const QString& problem)
{
    return QStringLiteral("无法读取文件“%1”: %2").arg(QDir::toNativeSeparators(path), problem);
}

// The message of the ReadError that `read` throws, or "" when it throws none.
template <typename Read> QString messageOf(Read read)
{
    try {
        read();
    } catch (const spreadsheet::ReadError& error) {
        return error.message();
    }
    return {};
}

// Applies `change` to one entry of a written package.
inline bool changeEntry(const QString& path, const char* name,
                        const std::function<QByteArray(QByteArray)>& change)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error);
    if (!archive)
        return false;
    zip_stat_t stat;
    QByteArray bytes;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        bytes.resize(qsizetype(stat.size));
        zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
        const bool read = file && zip_fread(file, bytes.data(), stat.size) == zip_int64_t(stat.size);
        if (file)
            zip_fclose(file);
        if (!read) {
            zip_discard(archive);
            return false;
        }
    }
    const QByteArray changed = change(bytes);
    void* copy = std::malloc(std::size_t(changed.size()));
    std::memcpy(copy, changed.constData(), std::size_t(changed.size()));
    zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(changed.size()), 1);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

} // namespace importtest
