#include "tools/ScoreHistoryCommands.h"

#include "store/AdoXml.h"
#include "store/AppPath.h"
#include "store/ScoreHistory.h"
#include "store/ScoreTables.h"
#include "store/StoreError.h"
#include "store/SubjectLocks.h"
#include "store/TableBackups.h"
#include "store/TableChanges.h"
#include "store/clsCurrentDb.h"
#include "tools/ToolOutput.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

int refuse(const std::string& path, std::string_view problem)
{
    writeOut(stderr, "quillon-tables: " + path + ": " + std::string(problem) + "\n");
    return ExitRefused;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string scoreText(const std::optional<std::string>& score)
{
    return score ? *score : std::string("(none)");
}

std::string studentText(const store::ScoreOwner& owner)
{
    return owner.studentNumber.empty() ? owner.student : owner.student + " (" + owner.studentNumber + ")";
}

// Every command works on the tables of DIR through the store, as the program does on its own.
bool useProgramFolder(const std::string& folder)
{
    if (!isFolder(folder))
        return false;
    store::setProgramFolder(folder);
    return true;
}

void sayBackupNotKept(const std::string& table, const store::BackupOutcome& outcome)
{
    if (!outcome.problem.empty())
        writeOut(stderr, "quillon-tables: " + store::tablePath(table) +
                             ": written, but the version it replaced was not kept: " + outcome.problem +
                             "\n");
}

int listHistory(const std::string& folder, const std::optional<std::string>& subject,
                const std::optional<std::string>& student)
{
    if (!useProgramFolder(folder))
        return refuse(folder, "not a folder");
    const std::vector<store::HistoryEntry> entries =
        store::readScoreHistory([&](const store::HistoryEntry& entry) {
            if (subject && entry.owner.subject != *subject)
                return false;
            return !student || entry.owner.student == *student || entry.owner.studentNumber == *student;
        });
    const std::string trail = store::tablePath(store::historytable::Table);
    if (entries.empty()) {
        writeOut(stdout, "no changes recorded in " + trail + "\n");
        return ExitOk;
    }
    std::string out = "changes recorded in " + trail + ", newest first:\n";
    for (const store::HistoryEntry& entry : entries)
        out += entry.time + "  " + entry.owner.subject + "  " + studentText(entry.owner) + "  " +
               scoreText(entry.oldScore) + " -> " + scoreText(entry.newScore) + "  by " + entry.user +
               "  (score row " + (entry.scoreId.empty() ? std::string("without id") : entry.scoreId) + ")\n";
    writeOut(stdout, out);
    return ExitOk;
}

int setLock(const std::string& folder, const std::string& subject, bool lock)
{
    if (!useProgramFolder(folder))
        return refuse(folder, "not a folder; nothing was changed");
    const std::string table = store::tablePath(store::locktable::Table);
    const std::string lockedAlready = "'" + subject + "' is locked already; nothing was changed\n";
    const std::unique_ptr<store::Recordset> locks = store::openLockTable();
    const bool held = store::holdsLock(*locks, subject);
    if (lock && held) {
        writeOut(stdout, lockedAlready);
        return ExitOk;
    }
    if (!lock && !held)
        return refuse(table, "'" + subject + "' is not locked; nothing was changed");
    // Onto the lock table as it stands, as a window saves it: a lock that another run set or
    // lifted meanwhile stays as that run left it, and one of the same subject ends this lock.
    const store::TableChanges changes =
        lock ? store::lockChanges(*locks, subject, toolUser(), store::localNow())
             : store::unlockChanges(*locks, subject);
    const store::SaveResult saved =
        store::Db().source().save(store::locktable::Table, changes,
                                  lock ? store::lockedOnce(subject, "locked") : store::WholeTableCheck());
    if (saved.kind == store::SaveResult::Kind::Refused) {
        writeOut(stdout, lockedAlready);
        return ExitOk;
    }
    if (saved.kind == store::SaveResult::Kind::Conflict)
        return refuse(table,
                      "another run changed the lock of '" + subject + "' meanwhile; nothing was changed");
    sayBackupNotKept(store::locktable::Table, saved.backup);
    writeOut(stdout, (lock ? "locked '" : "unlocked '") + subject + "' in " + table + "\n");
    return ExitOk;
}

} // namespace

bool isScoreHistoryCommand(std::string_view command)
{
    return command == "history" || command == "lock" || command == "unlock";
}

int runScoreHistoryCommand(int argc, char** argv, int (*usageError)(std::string_view problem))
{
    const std::string_view command = argv[1];
    if (command == "history") {
        if (argc < 3 || argc > 5)
            return usageError("history takes DIR, the program folder, and SUBJECT and STUDENT if wanted");
        const auto argument = [&](int k) {
            return argc > k ? std::optional<std::string>(argv[k]) : std::nullopt;
        };
        return listHistory(argv[2], argument(3), argument(4));
    }
    if (argc != 4)
        return usageError(std::string(command) + " takes DIR, the program folder, and SUBJECT");
    return setLock(argv[2], argv[3], command == "lock");
}

std::string toolUser()
{
    std::string name;
    if (const passwd* account = ::getpwuid(::geteuid()); account && account->pw_name)
        name = account->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        name = "uid " + std::to_string(::geteuid());
    return name + " (quillon-tables)";
}

ScoreTableReplacement::ScoreTableReplacement(const std::string& tablePath) : m_path(tablePath)
{
    if (fileNameOf(tablePath) != store::examtable::Table + ".xml")
        return;
    m_folder = folderOf(tablePath);
    struct stat info {};
    if (::stat(tablePath.c_str(), &info) != 0 && errno == ENOENT)
        return; // no table before: every score it holds after is new
    try {
        m_before = store::readTableFile(tablePath);
    } catch (const store::StoreError& error) {
        m_unreadable = error.what();
    }
}

void ScoreTableReplacement::recordChanges()
{
    if (m_folder.empty())
        return;
    const std::string trail = m_folder + "/" + store::historytable::Table + ".xml";
    if (!m_unreadable.empty()) {
        writeOut(stderr, "quillon-tables: " + trail +
                             ": not written: the table replaced could not be read, so what changed is not "
                             "known (" +
                             m_unreadable + ")\n");
        return;
    }
    try {
        const store::Table after = store::readTableFile(m_path);
        store::Table before;
        if (m_before)
            before = *m_before;
        else
            before.schema = after.schema;
        const std::vector<store::ScoreChange> changes = store::scoreChanges(before, after);
        store::setProgramFolder(m_folder);
        sayBackupNotKept(store::historytable::Table,
                         store::appendScoreHistory(changes, toolUser(), store::localNow()));
    } catch (const store::StoreError& error) {
        writeOut(stderr, "quillon-tables: " + trail + ": " + m_path +
                             " is written, but the score trail could not be: " + error.what() + "\n");
    }
}

} // namespace tools
