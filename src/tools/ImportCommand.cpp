/*
 * Plans a spreadsheet import, prints the plan as a preview and then applies that same plan.
 * runImportCommand turns the command line into Arguments for import, which sets the program folder
 * before it plans, since neither planning nor applying is handed the folder. A refused plan stops
 * before the preview, rows in error can stop it just after, and a dry run ends short of
 * applyImport. Once the data is written, a failed backup or score trail is a warning and the
 * command still succeeds.
 */
#include "tools/ImportCommand.h"

#include "app/ImportApply.h"
#include "app/ImportPlan.h"
#include "import/ReadError.h"
#include "import/SheetFile.h"
#include "store/AppPath.h"
#include "store/ScoreHistory.h"
#include "tools/ScoreHistoryCommands.h"
#include "tools/ToolOutput.h"

#include <QFileInfo>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace tools {

namespace {

struct Arguments {
    std::string folder;
    std::string kind;
    std::string file;
    // Empty without --sheet: import then plans with index 0 and does not ask for the workbook's
    // sheet names.
    std::optional<std::string> sheet;
    bool dryRun = false;
    app::ImportOptions options;
};

int refuse(const std::string& what, const QString& problem)
{
    writeOut(stderr, "quillon-tables: " + what + ": " + problem.toStdString() + "\n");
    return ExitRefused;
}

// The sheet's place among the workbook's sheets: a number from 1, or a sheet's name.
std::optional<int> sheetIndex(const std::string& wanted, const QStringList& sheets)
{
    int number = 0;
    const char* end = wanted.data() + wanted.size();
    // Text that is a number to its last character counts as a place, even if a sheet bears it as a
    // name: of three sheets, "3" gives index 2, while "0" and "4" give nothing. "3a" leaves text
    // over and "99999999999" does not fit an int, so both are looked up as names.
    if (const auto [at, error] = std::from_chars(wanted.data(), end, number);
        error == std::errc() && at == end)
        return number >= 1 && number <= sheets.size() ? std::optional<int>(number - 1) : std::nullopt;
    const qsizetype named = sheets.indexOf(QString::fromStdString(wanted));
    return named >= 0 ? std::optional<int>(int(named)) : std::nullopt;
}

// "12", or "12 数学" for a score, since one row of a wide sheet holds several.
std::string rowLabel(const app::ImportPlan& plan, const app::PreviewRow& row)
{
    std::string label = std::to_string(row.sheetRow);
    if (plan.kind == app::ImportKind::Scores) {
        const QStringList values = plan.valuesOf(row);
        // The third value is read only when there is one; a shorter row is labelled with its
        // number alone.
        if (values.size() > 2)
            label += " " + values[2].toStdString();
    }
    return label;
}

std::string previewLines(const app::ImportPlan& plan)
{
    std::string out;
    for (const app::PreviewRow& row : plan.rows) {
        out += rowLabel(plan, row) + "\t" + app::statusText(row.status).toStdString();
        if (!row.reason.isEmpty())
            out += "\t" + row.reason.toStdString();
        out += '\n';
    }
    return out + app::countsLine(plan).toStdString() + "\n";
}

int import(const Arguments& arguments)
{
    // runImportCommand has already turned away an unknown kind with a message, so this return says
    // nothing.
    const std::optional<app::ImportKind> kind = app::importKindByToolName(arguments.kind);
    if (!kind)
        return ExitUsage;
    if (!QFileInfo(QString::fromStdString(arguments.folder)).isDir())
        return refuse(arguments.folder, QStringLiteral("not a folder; nothing was written"));
    store::setProgramFolder(arguments.folder);

    const QString file = QString::fromStdString(arguments.file);
    app::ImportPlan plan;
    try {
        int index = 0;
        if (arguments.sheet) {
            const QStringList sheets = spreadsheet::sheetNames(file);
            const std::optional<int> found = sheetIndex(*arguments.sheet, sheets);
            if (!found)
                return refuse(arguments.file, QStringLiteral("no sheet '%1'; the sheets are: %2")
                                                  .arg(QString::fromStdString(*arguments.sheet),
                                                       sheets.join(QStringLiteral(", "))));
            index = *found;
        }
        plan = app::planImportFile(*kind, file, index, arguments.options);
    } catch (const spreadsheet::ReadError& error) {
        return refuse(arguments.file, error.problem());
    }
    if (plan.refused())
        return refuse(arguments.file, plan.refusal);

    writeOut(stdout, previewLines(plan));
    // Checked after the preview is out, so that a blocked import still shows which rows are at
    // fault.
    if (plan.blockedByErrors())
        return refuse(arguments.file, app::errorsLeftMessage(plan));
    if (arguments.dryRun) {
        writeOut(stdout, "dry run: nothing was written\n");
        return ExitOk;
    }

    const app::ImportOutcome outcome = app::applyImport(plan, toolUser(), store::localNow());
    // A failure may take two lines: first that an earlier list could not be put back, then the
    // refusal itself, which supplies the exit code.
    if (!outcome.written) {
        if (!outcome.restoreProblem.isEmpty())
            refuse(arguments.file, QStringLiteral("the list written before could not be put back: ") +
                                       outcome.restoreProblem);
        return refuse(arguments.file, outcome.refusal);
    }
    for (const auto& [table, backup] : outcome.backups) {
        if (!backup.problem.empty())
            writeOut(stderr,
                     "quillon-tables: " + store::AppPath() + table +
                         ".xml: written, but the version it replaced was not kept: " + backup.problem + "\n");
    }
    if (outcome.historyError)
        writeOut(stderr, "quillon-tables: the scores are written, but the score trail could not be: " +
                             std::string(outcome.historyError->what()) + "\n");
    writeOut(stdout, app::importedMessage(outcome).toStdString() + "\n");
    return ExitOk;
}

} // namespace

bool isImportCommand(std::string_view command)
{
    return command == "import";
}

int runImportCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    Arguments arguments;
    std::vector<std::string> positional;
    // The tool's name and the command come first, so reading starts at 2. Options may stand
    // before, between or after the three positional arguments.
    for (int k = 2; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (argument == "--dry-run") {
            arguments.dryRun = true;
        } else if (argument == "--update") {
            arguments.options.update = true;
        } else if (argument == "--create-missing") {
            arguments.options.createMissing = true;
        } else if (argument == "--skip-errors") {
            arguments.options.skipErrors = true;
        } else if (argument == "--sheet") {
            // The value is the next argument whatever it looks like, so a sheet name may begin
            // with a dash. A repeated --sheet replaces the earlier one.
            if (++k == argc)
                return usageError("--sheet takes N, the sheet's place (1 for the first) or its name");
            arguments.sheet = argv[k];
        } else if (argument.size() > 1 && argument.front() == '-') {
            // A lone "-" does not come here: it is one character long and counts as positional.
            return usageError("import does not know the option " + std::string(argument));
        } else {
            positional.emplace_back(argument);
        }
    }
    if (positional.size() != 3)
        return usageError("import takes DIR, KIND and FILE");
    arguments.folder = positional[0];
    arguments.kind = positional[1];
    arguments.file = positional[2];
    // Checked before import runs, so that a wrong KIND ends with usageError's result and no folder
    // or file is touched.
    if (!app::importKindByToolName(arguments.kind))
        return usageError("KIND is students, classes, subjects or scores, not '" + arguments.kind + "'");
    return import(arguments);
}

} // namespace tools
