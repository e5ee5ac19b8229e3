// quillon-tables: inspects, dumps and rewrites table files, for administrators and scripted
// checks. It reads and writes through the store exactly as the program does.

#include "export/WorkbookWriter.h"
#include "store/AdoXml.h"
#include "store/FieldText.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Value.h"
#include "tools/AccountCommands.h"
#include "tools/BackupCommands.h"
#include "tools/DatabaseCommands.h"
#include "tools/ImportCommand.h"
#include "tools/ReportCommands.h"
#include "tools/ScoreHistoryCommands.h"
#include "tools/ToolOutput.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using tools::ExitOk;
using tools::ExitRefused;
using tools::ExitUsage;
using tools::writeOut;

constexpr std::string_view UsageText =
    "usage: quillon-tables info FILE\n"
    "       quillon-tables dump FILE\n"
    "       quillon-tables rewrite FILE OUT\n"
    "       quillon-tables export FILE OUT.xlsx\n"
    "       quillon-tables passwd tblUser.xml NAME\n"
    "       quillon-tables adduser tblUser.xml NAME LEVEL\n"
    "       quillon-tables backups DIR\n"
    "       quillon-tables restore [--force] DIR BACKUP\n"
    "       quillon-tables history DIR [SUBJECT [STUDENT]]\n"
    "       quillon-tables lock DIR SUBJECT\n"
    "       quillon-tables unlock DIR SUBJECT\n"
    "       quillon-tables report DIR roster [CLASS] | scores SUBJECT | blank CLASS SUBJECT |\n"
    "                      cards CLASS [--per-page N] | summary  --pdf OUT.pdf\n"
    "       quillon-tables import DIR KIND FILE [--sheet N] [--dry-run] [--update]\n"
    "                      [--create-missing] [--skip-errors]\n"
    "       quillon-tables migrate DIR URL\n"
    "       quillon-tables unload URL DIR\n"
    "\n"
    "  info     the columns with their declared types, and the number of rows\n"
    "  dump     the current rows as CSV (RFC 4180) on standard output\n"
    "  rewrite  reads FILE and writes it to OUT as the program saves a table\n"
    "           (OUT may be FILE; on any error nothing is written); OUT named as a\n"
    "           table of a program folder (tblClass.xml, tblSubject.xml, tblStudent.xml,\n"
    "           tblExam.xml, tblUser.xml) keeps the file it replaces in OUT's folder's\n"
    "           backup/, as the program's saves do\n"
    "  export   writes the current rows to the workbook OUT.xlsx as the program prints\n"
    "           them: row 1 the column names, numbers as numbers, dates as\n"
    "           yyyy-mm-dd hh:mm:ss, other values as dump writes them (on any error\n"
    "           nothing is written)\n"
    "  passwd   sets a new password for the account NAME (names are compared\n"
    "           without leading and trailing spaces)\n"
    "  adduser  adds the account NAME with LEVEL 1 (super administrator),\n"
    "           2 (administrator) or 3 (ordinary user); the name must be new\n"
    "  backups  the backups of the program folder DIR (in DIR/backup/): table, when\n"
    "           that version was saved, rows, size and the BACKUP name, newest first\n"
    "  restore  puts BACKUP (a name that backups lists, or a path) back as its table\n"
    "           in DIR, atomically, after keeping the current table as a backup;\n"
    "           a file that does not read as a table is refused, and so is one\n"
    "           whose columns are not those of the table (or of the shipped one,\n"
    "           when the table is missing or broken) unless --force is given\n"
    "  history  the recorded changes of scores in DIR (tblExamHistory.xml), newest\n"
    "           first: when, subject, student, the score before and after, who; of\n"
    "           SUBJECT only, and of STUDENT (a name or a 学号) only, when given\n"
    "  lock     no score of SUBJECT may change in the program until it is unlocked\n"
    "           (kept in DIR's tblExamLock.xml)\n"
    "  unlock   lifts the lock of SUBJECT\n"
    "  report   prints a report of the program folder DIR as the program's 报表 menu\n"
    "           does, to the new PDF file OUT.pdf (an existing file is refused; a\n"
    "           failed or interrupted run leaves no file): the roster of the class\n"
    "           CLASS (a 班级名称) or of every class, the ranked list of SUBJECT (a\n"
    "           科目), the blank marking sheet of CLASS for SUBJECT, the report cards\n"
    "           of CLASS (N to a page, 1 unless given), or the school's statistics\n"
    "  import   reads FILE (.xlsx, .xls, .csv or .txt; the sheet N, 1 for the first,\n"
    "           or the sheet so named) into DIR's tables with the checks of the\n"
    "           program's 数据导入: KIND students, classes, subjects or scores (a row\n"
    "           per score, or a column per subject); prints each row's status and\n"
    "           reason, then writes every table once; --update replaces a student or\n"
    "           score already stored (else skipped), --create-missing adds unknown\n"
    "           classes and subjects; rows in error write nothing unless\n"
    "           --skip-errors leaves them out; --dry-run writes nothing\n"
    "  migrate  copies the five tables of the program folder DIR into the PostgreSQL\n"
    "           database URL (postgresql://user@host/dbname), which must hold none of\n"
    "           their rows yet; all or nothing, the rows counted afterwards\n"
    "  unload   writes the five tables of the database URL as table files into DIR,\n"
    "           none of which may be there yet; the rows counted afterwards\n"
    "\n"
    "  a database address holds no password: it comes from ~/.pgpass or the\n"
    "  server's own authentication\n"
    "\n"
    "  restore and rewrite onto DIR's tblExam.xml record what they changed in its\n"
    "  tblExamHistory.xml, by the system user through quillon-tables\n"
    "\n"
    "  passwd and adduser read the password from standard input, never from the\n"
    "  command line: twice and not shown at a terminal, else the first line. The\n"
    "  file is written only when everything is accepted.\n";

// Also handed as a function pointer to the account and backup commands, so its signature must stay
// the one they declare.
int usageError(std::string_view problem)
{
    std::string message = "quillon-tables: ";
    message += problem;
    message += "\n\n";
    message += UsageText;
    writeOut(stderr, message);
    return ExitUsage;
}

// Returns the refusal status, so that a caller can report and leave in one statement.
int tableError(const std::string& path, std::string_view problem)
{
    // An empty name is shown as one, so that the message still says which name was wrong.
    std::string message = "quillon-tables: " + (path.empty() ? std::string("\"\"") : path) + ": ";
    message += problem;
    message += '\n';
    writeOut(stderr, message);
    return ExitRefused;
}

// Declarations keep their qualified names as the file wrote them; the prefixes are the
// file's choice, so declared attributes are found by their local name.
std::string_view localName(std::string_view qualifiedName)
{
    // Cuts at the first colon: "rs:maxLength" gives "maxLength", and a name without a prefix comes
    // back whole.
    const auto colon = qualifiedName.find(':');
    return colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
}

// Looks through the datatype's attributes before those of the attribute type, so the first set
// wins when both declare the name. Names without a prefix are passed over. The result points into
// `column` and is valid only as long as the column is; it is null when nothing matches.
const std::string* declaredAttribute(const store::Column& column, std::string_view local)
{
    for (const auto* attributes : {&column.datatypeAttributes, &column.attributeTypeAttributes}) {
        for (const auto& attribute : *attributes) {
            if (attribute.name.find(':') != std::string::npos && localName(attribute.name) == local)
                return &attribute.value;
        }
    }
    return nullptr;
}

// Each part appears only when it is declared: type "string", dbtype "str" and maxLength "50" give
// "string (rs:dbtype str), maxLength 50".
std::string declaredTypeText(const store::Column& column)
{
    const std::string* type = declaredAttribute(column, "type");
    std::string text = type ? *type : std::string("(no dt:type: text)");
    if (const std::string* dbType = declaredAttribute(column, "dbtype"))
        text += " (rs:dbtype " + *dbType + ")";
    if (const std::string* maxLength = declaredAttribute(column, "maxLength"))
        text += ", maxLength " + *maxLength;
    return text;
}

int info(const std::string& path)
{
    const store::Table table = store::readTableFile(path);
    const auto& columns = table.schema.columns;

    // The text is collected whole and written once, so a single check at the end covers all of the
    // output.
    std::string out = "file: " + path + "\n";
    out += "columns: " + std::to_string(columns.size()) + "\n";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        out += "  " + std::to_string(i + 1) + ". " + column.name + ": " + declaredTypeText(column);
        if (column.xmlName != column.name)
            out += " (written as " + column.xmlName + ")";
        out += '\n';
    }
    out += "rows: " + std::to_string(table.rows.size()) + "\n";

    // New and modified rows are counted by their status among the current rows. Deleted ones are
    // held in a list of their own and are not part of the "rows" figure above.
    if (table.hasPendingChanges()) {
        std::size_t added = 0;
        std::size_t modified = 0;
        for (const auto& row : table.rows) {
            // The comparison adds 1 or 0.
            added += row.status == store::RowStatus::New;
            modified += row.status == store::RowStatus::Modified;
        }
        out += "pending: " + std::to_string(added) + " new, " + std::to_string(modified) + " modified, " +
               std::to_string(table.deletedRows.size()) + " deleted\n";
    }
    if (table.schema.hierarchical)
        out += "hierarchical: yes (child rowsets; cannot be rewritten)\n";

    // writeOut flushes, so a full disk or a closed pipe shows here and turns into exit status 1
    // rather than passing for a complete result.
    if (!writeOut(stdout, out))
        return tableError(path, "cannot write to standard output");
    return ExitOk;
}

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles the quotes inside: say
// "hi", Bob becomes "say ""hi"", Bob" with the outer quotes added. Other fields go out unchanged.
void appendCsvField(std::string& out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

int dump(const std::string& path)
{
    const store::Table table = store::readTableFile(path);
    const auto& columns = table.schema.columns;

    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            out += ',';
        appendCsvField(out, columns[i].name);
    }
    out += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += ',';
            // A row with fewer values than there are columns still gets its commas, so each record
            // has the same number of fields: a and b under three columns give "a,b," and the line
            // end.
            if (i < row.values.size())
                appendCsvField(out, store::fieldText(columns[i], row.values[i]));
        }
        out += "\r\n";
    }

    if (!writeOut(stdout, out))
        return tableError(path, "cannot write to standard output");
    return ExitOk;
}

int rewrite(const std::string& path, const std::string& outPath)
{
    // The write goes through a temporary file that replaces OUT only when complete, so
    // rewriting a file in place is safe and a failure leaves OUT as it was.
    const store::Table table = store::readTableFile(path);
    // The read stays outside this block: its errors go to run, which names FILE, while those
    // caught here come from the write and have to be sorted between OUT and FILE.
    try {
        tools::writeTableOrProgramTable(table, outPath);
    } catch (const store::StoreError& error) {
        // A refused write is a fault of OUT (its error may name no file, for an empty OUT);
        // a table that cannot be written back is a fault of FILE.
        if (error.kind() == store::ErrorKind::WriteRefused)
            return tableError(outPath, error.problem());
        return tableError(path, error.problem() + "; nothing was written to " + outPath);
    }
    return ExitOk;
}

int exportWorkbook(const std::string& path, const std::string& outPath)
{
    const store::Table table = store::readTableFile(path);
    if (table.rows.size() > std::size_t(workbook::MaxDataRows))
        return tableError(path, std::to_string(table.rows.size()) + " rows; a sheet holds " +
                                    std::to_string(workbook::MaxDataRows) + "; nothing was written to " +
                                    outPath);
    std::size_t cutTexts = 0;
    try {
        workbook::WorkbookWriter writer(outPath, table.schema.columns);
        static const store::Value NoValue;
        for (const auto& row : table.rows)
            writer.writeRow([&](int k) -> const store::Value& {
                return std::size_t(k) < row.values.size() ? row.values[std::size_t(k)] : NoValue;
            });
        writer.finish(workbook::Existing::Replace);
        cutTexts = writer.cutTexts();
    } catch (const workbook::WriteError& error) {
        return tableError(error.path(), error.problem());
    }
    if (cutTexts > 0)
        writeOut(stderr, "quillon-tables: " + path + ": " + std::to_string(cutTexts) +
                             " texts longer than a cell holds were cut to " +
                             std::to_string(workbook::MaxCellCharacters) + " characters\n");
    return ExitOk;
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return usageError("no command given");
    const std::string_view command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        writeOut(stdout, UsageText);
        return ExitOk;
    }

    std::string path;
    try {
        if (command == "info" || command == "dump") {
            if (argc != 3)
                return usageError(std::string(command) + " takes one FILE");
            path = argv[2];
            return command == "info" ? info(path) : dump(path);
        }
        if (command == "rewrite") {
            if (argc != 4)
                return usageError("rewrite takes FILE and OUT");
            path = argv[2];
            return rewrite(path, argv[3]);
        }
        if (command == "export") {
            if (argc != 4)
                return usageError("export takes FILE and OUT.xlsx");
            path = argv[2];
            return exportWorkbook(path, argv[3]);
        }
        if (tools::isAccountCommand(command))
            return tools::runAccountCommand(argc, argv, usageError);
        if (tools::isBackupCommand(command))
            return tools::runBackupCommand(argc, argv, usageError);
        if (tools::isReportCommand(command))
            return tools::runReportCommand(argc, argv, usageError);
        if (tools::isScoreHistoryCommand(command))
            return tools::runScoreHistoryCommand(argc, argv, usageError);
        if (tools::isImportCommand(command))
            return tools::runImportCommand(argc, argv, usageError);
        if (tools::isDatabaseCommand(command))
            return tools::runDatabaseCommand(argc, argv, usageError);
    } catch (const store::StoreError& error) {
        return tableError(error.file().empty() ? path : error.file(), error.problem());
    } catch (const std::exception& error) {
        return tableError(path, error.what());
    }
    return usageError("unknown command '" + std::string(command) + "'");
}

} // namespace

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    // Past the file-size limit a write then fails with EFBIG and is refused like any other
    // failed write (temporary removed, the reason said), instead of the signal ending the tool
    // without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef _WIN32
    // CSV records end in CRLF already; keep the C library from adding a CR of its own.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return run(argc, argv);
}
