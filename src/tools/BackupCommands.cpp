#include "tools/BackupCommands.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/StoreError.h"
#include "store/TableBackups.h"
#include "tools/ScoreHistoryCommands.h"
#include "tools/ToolOutput.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tools {

namespace {

int refuse(const std::string& path, std::string_view problem)
{
    writeOut(stderr, "quillon-tables: " + path + ": " + std::string(problem) + "\n");
    return ExitRefused;
}

// A folder that already ends in a slash gets no second one: "data/" and "data" both give
// "data/backup". An empty folder would give a path from the root, but both commands refuse one
// first, since stat fails on it.
std::string joined(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "2026-06-14 17:30:05 +0800"; backups named before the offsets were written leave it blank.
constexpr std::size_t SavedWidth = 25;

// With `right` the spaces go in front, so that numbers line up: "42" at width 5 becomes three
// spaces and "42". Longer text is returned whole, not cut.
std::string padded(std::string text, std::size_t width, bool right)
{
    if (text.size() < width)
        text.insert(right ? std::size_t(0) : text.size(), width - text.size(), ' ');
    return text;
}

// The number of rows as the program would see them, or "unreadable".
std::string rowsOf(const store::Backup& backup)
{
    // The count takes a full read of the backup. One that does not read still gets its line in the
    // list, instead of ending the command.
    try {
        return std::to_string(store::readTableFile(backup.path).rows.size());
    } catch (const store::StoreError&) {
        return "unreadable";
    }
}

std::string sizeOf(const store::Backup& backup)
{
    struct stat info {};
    return ::stat(backup.path.c_str(), &info) == 0 ? std::to_string(info.st_size) : std::string("?");
}

int listBackups(const std::string& programFolder)
{
    if (!isFolder(programFolder))
        return refuse(programFolder, "not a folder");
    const std::string folder = joined(programFolder, "backup");
    const std::vector<store::Backup> backups = store::listBackups(folder);
    if (backups.empty()) {
        writeOut(stdout, "no backups in " + folder + "\n");
        return ExitOk;
    }

    std::size_t tableWidth = std::string_view("table").size();
    for (const store::Backup& backup : backups)
        tableWidth = std::max(tableWidth, backup.table.size());
    std::string out = "backups in " + folder + ", newest first:\n";
    out += padded("table", tableWidth, false) + "  " + padded("saved", SavedWidth, false) + "  " +
           padded("rows", 10, true) + "  " + padded("bytes", 12, true) + "  backup\n";
    for (const store::Backup& backup : backups)
        out += padded(backup.table, tableWidth, false) + "  " +
               padded(store::savedAtText(backup), SavedWidth, false) + "  " +
               padded(rowsOf(backup), 10, true) + "  " + padded(sizeOf(backup), 12, true) + "  " +
               backup.fileName + "\n";
    writeOut(stdout, out);
    return ExitOk;
}

std::string programTableList()
{
    return "tblClass, tblSubject, tblStudent, tblExam, tblUser";
}

int restore(const std::string& programFolder, const std::string& name, bool force)
{
    if (!isFolder(programFolder))
        return refuse(programFolder, "not a folder; nothing was changed");
    // A plain name is one that `backups` lists; a path names a backup kept elsewhere.
    const std::string path =
        name.find('/') == std::string::npos ? joined(joined(programFolder, "backup"), name) : name;
    const std::size_t slash = path.find_last_of('/');
    store::Backup backup;
    if (!store::parseBackupName(slash == std::string::npos ? path : path.substr(slash + 1), backup))
        return refuse(
            path, "not named as a backup (<table>-<number>-yyyyMMddTHHmmss+hhmm.xml); nothing was changed");
    if (!store::isProgramTableName(backup.table + ".xml"))
        return refuse(path, "a backup of " + backup.table +
                                ", which is none of the tables of a program folder (" + programTableList() +
                                "); nothing was changed");
    // The tables shipped beside the tool are what a missing or broken table's columns should be.
    const store::RestoreOptions options{force, store::executableFolder()};
    try {
        ScoreTableReplacement scores(joined(programFolder, backup.table + ".xml"));
        const store::BackupOutcome outcome = store::restoreBackup(programFolder, path, options);
        scores.recordChanges();
        std::string said = "restored " + joined(programFolder, backup.table + ".xml") + " from " + path;
        said += outcome.backup.empty() ? "; there was no table to keep\n"
                                       : "; the table it replaced is kept as " + outcome.backup + "\n";
        writeOut(stdout, said);
    } catch (const store::StoreError& error) {
        const std::string advice = error.kind() == store::ErrorKind::UnknownColumn
                                       ? " (restore --force puts it back all the same)"
                                       : "";
        return refuse(error.file().empty() ? path : error.file(),
                      error.problem() + "; nothing was changed" + advice);
    }
    return ExitOk;
}

} // namespace

bool isBackupCommand(std::string_view command)
{
    return command == "backups" || command == "restore";
}

int runBackupCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    const std::string_view command = argv[1];
    if (command == "backups") {
        if (argc != 3)
            return usageError("backups takes DIR, the program folder");
        return listBackups(argv[2]);
    }
    const bool force = argc > 2 && std::string_view(argv[2]) == "--force";
    if (argc != (force ? 5 : 4))
        return usageError("restore takes DIR, the program folder, and BACKUP (and --force before them)");
    return restore(argv[force ? 3 : 2], argv[force ? 4 : 3], force);
}

namespace {

template <class Content> void writeTableOrProgramTableOf(const Content& table, const std::string& outPath)
{
    const std::size_t slash = outPath.find_last_of('/');
    if (!store::isProgramTableName(slash == std::string::npos ? outPath : outPath.substr(slash + 1))) {
        store::writeTableFile(table, outPath);
        return;
    }
    ScoreTableReplacement scores(outPath);
    const store::BackupOutcome outcome = store::writeTableFileKeepingBackup(table, outPath);
    scores.recordChanges();
    if (!outcome.problem.empty())
        writeOut(stderr, "quillon-tables: " + outPath +
                             ": written, but the version it replaced was not kept: " + outcome.problem +
                             "\n");
}

} // namespace

void writeTableOrProgramTable(const store::Table& table, const std::string& outPath)
{
    writeTableOrProgramTableOf(table, outPath);
}

void writeTableOrProgramTable(const store::ColumnTable& table, const std::string& outPath)
{
    writeTableOrProgramTableOf(table, outPath);
}

} // namespace tools
