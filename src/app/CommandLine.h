#pragma once

// The program's command line, read before the application object exists so that --version
// and --help answer on a machine without a display. The options are --data DIR (or
// --data=DIR, read by DataFolder), --db URL (or --db=URL: the tables in that PostgreSQL
// database), --version and --help; Qt's own options (-style, -platform,
// ...) are left for the application object, which takes them out of the arguments. Anything
// else is refused with the usage, so that a mistyped option never starts a run.

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace app {

struct CommandLine {
    enum class Request { Run, ShowVersion, ShowHelp, Refuse };
    Request request = Request::Run;
    // For Refuse: what was wrong, in Chinese.
    QString refusal;
    // For Run: the --data folder, if given, and the problem when the option has no folder.
    std::optional<QString> dataFolder;
    QString dataProblem;
    // For Run: the --db address, if given (a missing one is refused with the usage).
    std::optional<QString> databaseUrl;
};

// Exit statuses of a run that ends at its command line or at its start.
constexpr int ExitUsage = 2;       // an argument the program does not know
constexpr int ExitStartFailed = 1; // a bad --data folder

// The arguments as the program was given them (the first is the executable).
QStringList argumentsOf(int argc, char** argv);
CommandLine readCommandLine(const QStringList& arguments);

QString usageText();   // the --help text, ending in a line break
QString versionText(); // "Quillon <version>"

// Answers --version and --help on `out`, a refused line (with the usage) on `err`, and returns
// the exit status; no value when the run goes on.
std::optional<int> answerCommandLine(const CommandLine& line, std::FILE* out, std::FILE* err);

// A problem found at start-up, told on standard error (for a start from a terminal or a
// script) and in a message box (for a start from the desktop). Needs the application object.
void reportStartupProblem(const QString& problem);

} // namespace app
