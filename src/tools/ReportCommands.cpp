/*
 * Turns one command line into one PDF report of a program folder. parse fills Arguments and checks
 * them against the kind of report; buildReport then opens the tables that kind needs, resolves
 * class and subject names, and returns the report for writeReportPdf to draw. Helpers below
 * buildReport throw a Refusal, which runReportCommand catches and prints beside the store's and
 * the PDF writer's own errors. The Qt application and the program folder must be set up before
 * buildReport runs. The signal handlers share a flag with the drawing callback, which stops the
 * work when it is set.
 */
#include "tools/ReportCommands.h"

#include "app/ExamTable.h"
#include "app/ScoreStatistics.h"
#include "reports/PdfFile.h"
#include "reports/RankedScoresReport.h"
#include "reports/ReportCards.h"
#include "reports/RosterReport.h"
#include "reports/SchoolTables.h"
#include "reports/StatisticsSummaryReport.h"
#include "reports/StudentRegister.h"
#include "store/AppPath.h"
#include "store/StoreError.h"
#include "store/clsCurrentDb.h"
#include "tools/ToolOutput.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <charconv>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tools {

namespace {

// Set by Ctrl+C or a termination request: the page being drawn is the last, and the PDF's
// temporary goes.
volatile std::sig_atomic_t g_interrupted = 0;

// Does no more than set the flag, because little else is allowed inside a signal handler. The
// callback given to writeReportPdf reads it, and nothing sets it back to 0.
void interrupt(int)
{
    g_interrupted = 1;
}

// A refusal with what it concerns, said on standard error.
struct Refusal {
    // The path the problem is about: a table file, the program folder or the PDF.
    std::string what;
    std::string problem;
};

int refuse(const Refusal& refusal)
{
    writeOut(stderr, "quillon-tables: " + refusal.what + ": " + refusal.problem + "\n");
    return ExitRefused;
}

struct Arguments {
    std::string folder;
    std::string kind;
    std::vector<std::string> values; // CLASS, SUBJECT
    std::string pdf;
    // Cards on a page, 1 to 20. The default is a valid value too, so parse needs its own flag to
    // tell whether the option was given.
    int perPage = 1;
};

std::string quoted(const QString& text)
{
    return "'" + text.toStdString() + "'";
}

std::string tableFile(const std::string& table)
{
    return store::tablePath(table);
}

// The table from the program folder, with the columns the report reads.
std::unique_ptr<store::Recordset> openTable(const std::string& table, const std::vector<std::string>& columns)
{
    std::unique_ptr<store::Recordset> rows = store::Db().OpenXMl(table);
    // A null recordset is turned into a refusal here, so callers can use the result without a
    // test.
    if (!rows)
        throw Refusal{tableFile(table), "no such table file"};
    // Looked for before any report is built, so that a missing column is refused with the table's
    // file and the column's name.
    for (const std::string& column : columns) {
        if (rows->schema().indexOf(column) < 0)
            throw Refusal{tableFile(table), "no column " + column + ", which the report needs"};
    }
    return rows;
}

std::unique_ptr<store::Recordset> openStudents(bool everyRosterColumn)
{
    using namespace reports::tables;
    // The flag widens the check to the roster's columns; the other reports get by with number,
    // name and class, and so accept a table that lacks the rest.
    return openTable(Students, everyRosterColumn
                                   ? RosterColumns
                                   : std::vector<std::string>{StudentNumber, StudentName, ClassId});
}

std::unique_ptr<store::Recordset> openClasses()
{
    return openTable(reports::tables::Classes, {reports::tables::Id, reports::tables::ClassName});
}

std::unique_ptr<store::Recordset> openSubjects()
{
    return openTable(reports::tables::Subjects, {reports::tables::SubjectName});
}

std::unique_ptr<store::Recordset> openScores()
{
    using namespace app::examtable;
    return openTable(Table, {Id, Subject, Student, Score});
}

// The id of the one class of that name.
QString classNamed(const std::string& name, const store::Recordset& students, const store::Recordset& classes)
{
    const reports::StudentRegister school(students, classes);
    // Names need not be unique, so the lookup gives a list. Two classes with the same name are
    // refused rather than the first one taken, since the report would otherwise cover an arbitrary
    // class.
    const QStringList ids = school.classIdsNamed(QString::fromStdString(name));
    if (ids.isEmpty())
        throw Refusal{tableFile(reports::tables::Classes),
                      "no class named " + quoted(QString::fromStdString(name))};
    if (ids.size() > 1)
        throw Refusal{tableFile(reports::tables::Classes),
                      std::to_string(ids.size()) + " classes are named " +
                          quoted(QString::fromStdString(name)) +
                          "; give each its own name in the program's class list"};
    return ids.first();
}

QString subjectNamed(const std::string& name, const store::Recordset& subjects)
{
    const QString subject = QString::fromStdString(name);
    // The match is exact, case included.
    if (!reports::subjectNames(subjects).contains(subject))
        throw Refusal{tableFile(reports::tables::Subjects), "no subject " + quoted(subject)};
    return subject;
}

std::unique_ptr<reports::Report> buildReport(const Arguments& arguments)
{
    // The indexing of values below has no checks of its own: it relies on valuesFit having passed
    // in parse. Each kind opens its own tables, so a scores report does not fail over a missing
    // student table.
    const std::string& kind = arguments.kind;
    const auto& values = arguments.values;
    if (kind == "roster") {
        auto students = openStudents(true);
        const auto classes = openClasses();
        std::optional<QString> classId;
        // Resolved before the students are moved into the report, because classNamed still reads
        // them. Without a CLASS the id stays empty.
        if (!values.empty())
            classId = classNamed(values[0], *students, *classes);
        return std::make_unique<reports::RosterReport>(std::move(students), *classes, classId);
    }
    if (kind == "scores") {
        const QString subject = subjectNamed(values[0], *openSubjects());
        return std::make_unique<reports::RankedScoresReport>(openScores(), subject,
                                                             app::readScoreThresholds());
    }
    if (kind == "blank") {
        const auto students = openStudents(false);
        const auto classes = openClasses();
        // Resolved in a statement of its own, so a wrong class is refused before the subject table
        // is even opened.
        const QString classId = classNamed(values[0], *students, *classes);
        return std::make_unique<reports::BlankSheetReport>(*students, *classes, classId,
                                                           subjectNamed(values[1], *openSubjects()));
    }
    // Cards and summary both read all four tables. These recordsets end with this function, so the
    // report returned must not hold on to references to them.
    const auto students = openStudents(false);
    const auto classes = openClasses();
    const auto subjects = openSubjects();
    const auto scores = openScores();
    if (kind == "cards")
        return std::make_unique<reports::ReportCards>(*students, *classes, *subjects, *scores,
                                                      classNamed(values[0], *students, *classes),
                                                      arguments.perPage);
    // The kind left over is summary, as parse lets no sixth kind through.
    return std::make_unique<reports::StatisticsSummaryReport>(*students, *classes, *subjects, *scores,
                                                              app::readScoreThresholds());
}

// The values each kind takes: fewest and most.
bool valuesFit(const std::string& kind, std::size_t count)
{
    if (kind == "roster")
        return count <= 1;
    if (kind == "scores" || kind == "cards")
        return count == 1;
    if (kind == "blank")
        return count == 2;
    // A kind not listed fits no count, not even 0.
    return kind == "summary" && count == 0;
}

// Returns the problem's wording for usageError, or nothing when the arguments are complete. On a
// problem, *arguments may be partly filled and is not to be used.
std::optional<std::string> parse(int argc, char** argv, Arguments* arguments)
{
    std::vector<std::string> positional;
    bool perPageGiven = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--pdf" || argument == "--per-page") {
            if (i + 1 >= argc)
                return std::string(argument) + " needs a value";
            // The increment steps over the value, so the loop does not take it for a positional
            // argument as well.
            const std::string value = argv[++i];
            if (argument == "--pdf") {
                // An empty path means not given yet, both here and in the check at the end.
                if (!arguments->pdf.empty())
                    return std::string("--pdf given twice");
                arguments->pdf = value;
                continue;
            }
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), arguments->perPage);
            // The whole value must be the number: "4" passes, "4x" stops at the x, an empty value
            // has no digits, and "0" and "21" are out of range.
            if (error != std::errc() || end != value.data() + value.size() || arguments->perPage < 1 ||
                arguments->perPage > 20)
                return "--per-page takes a number of cards from 1 to 20, not '" + value + "'";
            perPageGiven = true;
            continue;
        }
        positional.emplace_back(argument);
    }
    // The slice below starts at the third positional argument and needs these two: DIR blank 3A
    // Maths leaves the values 3A and Maths.
    if (positional.size() < 2)
        return std::string("report takes DIR and one of roster, scores, blank, cards, summary");
    arguments->folder = positional[0];
    arguments->kind = positional[1];
    arguments->values.assign(positional.begin() + 2, positional.end());
    const std::string& kind = arguments->kind;
    if (kind != "roster" && kind != "scores" && kind != "blank" && kind != "cards" && kind != "summary")
        return "unknown report '" + kind + "'";
    if (!valuesFit(kind, arguments->values.size()))
        return "report " + kind + " takes " +
               (kind == "roster"   ? std::string("at most a CLASS")
                : kind == "scores" ? std::string("a SUBJECT")
                : kind == "blank"  ? std::string("a CLASS and a SUBJECT")
                : kind == "cards"  ? std::string("a CLASS")
                                   : std::string("nothing more"));
    if (perPageGiven && kind != "cards")
        return std::string("--per-page is for cards only");
    if (arguments->pdf.empty())
        return std::string("report needs --pdf OUT.pdf");
    return std::nullopt;
}

bool isFolder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one. A path it cannot look up
    // gives false.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Qt's own notes (its platform and font set-up) are not for the clerk: the tool says what it
// has to say itself.
void keepQtQuiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

bool isReportCommand(std::string_view command)
{
    return command == "report";
}

int runReportCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    Arguments arguments;
    if (const std::optional<std::string> problem = parse(argc, argv, &arguments))
        return usageError(*problem);
    if (!isFolder(arguments.folder))
        return refuse({arguments.folder, "no such folder"});

    // Laying text out needs a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application is constructed, because the platform set-up already writes
    // notes.
    qInstallMessageHandler(keepQtQuiet);
    // Qt sees the tool's name alone, so it does not take the report's options for its own. It
    // keeps using both variables, which must therefore outlive the application object.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication application(qtArgc, qtArgv);

    store::setProgramFolder(arguments.folder);
    std::signal(SIGINT, interrupt);
    std::signal(SIGTERM, interrupt);
    const QString out = QString::fromLocal8Bit(arguments.pdf.c_str());
    // Said before any table is read; the write refuses a file that appears meanwhile too.
    if (QFileInfo::exists(out))
        return refuse({arguments.pdf, "a file of that name already exists; nothing was written"});
    try {
        const std::unique_ptr<reports::Report> report = buildReport(arguments);
        // Drawing goes on while the callback returns true. After a signal it returns false, and
        // the writer answers Cancelled.
        const reports::PdfResult result = reports::writeReportPdf(
            *report, reports::currentPageHeading(), out, reports::ExistingFile::Refuse,
            [](int, int) { return g_interrupted == 0; });
        if (result == reports::PdfResult::Cancelled)
            return refuse({arguments.pdf, "interrupted; nothing was written"});
    } catch (const Refusal& refusal) {
        return refuse(refusal);
    } catch (const reports::PdfWriteError& error) {
        return refuse({error.path().toStdString(), error.problem().toStdString()});
    } catch (const store::StoreError& error) {
        // A store error tied to no file is reported against the program folder, so that the
        // message still names a place.
        return refuse({error.file().empty() ? arguments.folder : error.file(), error.problem()});
    }
    return ExitOk;
}

} // namespace tools
