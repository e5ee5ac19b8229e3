#pragma once

// The built table tool (quillon-tables) run over a table file as an administrator runs it,
// and its `dump` read back: the rows as the tool prints them, CSV fields split again. Header
// only; Qt Core.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

struct ToolRun {
    int exitCode = -1; // -1: the tool did not run to its end
    QByteArray output;
    QString errors; // standard error, as the administrator reads it
};

inline ToolRun runTableTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(QUILLON_TABLES_TOOL), arguments);
    ToolRun run;
    if (!tool.waitForStarted(10000) || !tool.waitForFinished(60000)) {
        run.errors = QStringLiteral("the table tool did not run: ") + tool.errorString();
        return run;
    }
    run.output = tool.readAllStandardOutput();
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return run;
}

// A run of the tool for its own tests, byte for byte: standard output and error as it wrote
// them. exitCode -1 (and nothing read) when it did not end normally within 30 seconds.
struct ToolOutput {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// With `input`, that goes in through standard input, which is then closed; without, standard
// input is left as the process got it.
inline ToolOutput runTool(const QStringList& arguments, const std::optional<QByteArray>& input = std::nullopt)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_TABLES_TOOL), arguments);
    ToolOutput run;
    if (input) {
        if (!process.waitForStarted(30000))
            return run;
        process.write(*input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// RFC 4180 records: fields split at commas, quoted fields unquoted, CRLF between records.
inline QList<QStringList> csvRecords(const QString& text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !record.isEmpty())
        records << (record << field);
    return records;
}

// The rows that `quillon-tables dump` prints for the file, as "value|value|..." with the named
// columns in that order. Empty, with `error` saying why, when the tool refuses the file or a
// column is not in its dump.
inline QStringList dumpedRows(const QString& path, const QStringList& columns, QString* error)
{
    const ToolRun run = runTableTool({QStringLiteral("dump"), path});
    if (run.exitCode != 0) {
        *error = QStringLiteral("dump failed (%1): %2").arg(run.exitCode).arg(run.errors);
        return {};
    }
    const QList<QStringList> records = csvRecords(QString::fromUtf8(run.output));
    if (records.isEmpty()) {
        *error = QStringLiteral("dump printed no column names");
        return {};
    }
    QList<qsizetype> wanted;
    for (const QString& column : columns) {
        const qsizetype at = records.first().indexOf(column);
        if (at < 0) {
            *error = QStringLiteral("no column %1 in the dump: %2")
                         .arg(column, records.first().join(QLatin1Char(',')));
            return {};
        }
        wanted << at;
    }
    QStringList rows;
    for (qsizetype r = 1; r < records.size(); ++r) {
        QStringList fields;
        for (const qsizetype at : wanted)
            fields << records[r].value(at);
        rows << fields.join(QLatin1Char('|'));
    }
    error->clear();
    return rows;
}

} // namespace testsupport
