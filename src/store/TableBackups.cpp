#include "store/TableBackups.h"

#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr std::array<std::string_view, 5> ProgramTables = {"tblClass.xml", "tblSubject.xml", "tblStudent.xml",
                                                           "tblExam.xml", "tblUser.xml"};
constexpr std::string_view TableSuffix = ".xml";
constexpr std::size_t StampLength = 15; // yyyyMMdd-HHmmss
constexpr std::size_t MaxSequenceDigits = 6;
// Tries at a free name when other saves keep taking the one found free.
constexpr int NameAttempts = 8;

std::function<std::time_t()>& backupClock()
{
    static std::function<std::time_t()> clock;
    return clock;
}

std::time_t now()
{
    const auto& clock = backupClock();
    return clock ? clock() : std::time(nullptr);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The table a file holds, as backups name it: the file name without ".xml".
std::string tableOf(const std::string& path)
{
    std::string name = baseNameOf(path);
    if (name.ends_with(TableSuffix))
        name.resize(name.size() - TableSuffix.size());
    return name;
}

std::string withReason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

bool isDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int numberAt(std::string_view text, std::size_t at, std::size_t length)
{
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);
    return value;
}

bool isStamp(std::string_view stamp)
{
    if (stamp.size() != StampLength || stamp[8] != '-' || !isDigits(stamp.substr(0, 8)) ||
        !isDigits(stamp.substr(9)))
        return false;
    const int month = numberAt(stamp, 4, 2);
    const int day = numberAt(stamp, 6, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && numberAt(stamp, 9, 2) < 24 &&
           numberAt(stamp, 11, 2) < 60 && numberAt(stamp, 13, 2) <= 60;
}

// "<table>-<stamp>" with a table name that is not empty and not hidden.
bool parseStem(std::string_view stem, int sequence, Backup& backup)
{
    if (stem.size() < StampLength + 2 || stem[stem.size() - StampLength - 1] != '-')
        return false;
    const std::string_view stamp = stem.substr(stem.size() - StampLength);
    const std::string_view table = stem.substr(0, stem.size() - StampLength - 1);
    if (!isStamp(stamp) || table.empty() || table.front() == '.')
        return false;
    backup.table = std::string(table);
    backup.stamp = std::string(stamp);
    backup.sequence = sequence;
    return true;
}

std::string stampOf(std::time_t time)
{
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string backupName(const std::string& table, const std::string& stamp, int sequence)
{
    std::string name = table + "-" + stamp;
    if (sequence > 1)
        name += "-" + std::to_string(sequence);
    return name + std::string(TableSuffix);
}

// A calendar day as a number, so that days apart is a subtraction.
long dayNumber(int year, int month, int day)
{
    const std::chrono::sys_days days{std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                     std::chrono::day(unsigned(day))};
    return static_cast<long>(days.time_since_epoch().count());
}

long dayOfStamp(const std::string& stamp)
{
    return dayNumber(numberAt(stamp, 0, 4), numberAt(stamp, 4, 2), numberAt(stamp, 6, 2));
}

long today()
{
    const std::time_t time = now();
    std::tm local{};
    ::localtime_r(&time, &local);
    return dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The backups of one table (all tables for an empty name), unsorted.
std::vector<Backup> scanBackups(const std::string& folder, const std::string& table)
{
    std::vector<Backup> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        Backup backup;
        if (!parseBackupName(entry->d_name, backup) || (!table.empty() && backup.table != table))
            continue;
        backup.path = joined(folder, backup.fileName);
        found.push_back(std::move(backup));
    }
    ::closedir(dir);
    return found;
}

bool newerFirst(const Backup& a, const Backup& b)
{
    if (a.table != b.table)
        return a.table < b.table;
    if (a.stamp != b.stamp)
        return a.stamp > b.stamp;
    return a.sequence > b.sequence;
}

int nextSequence(const std::string& folder, const std::string& table, const std::string& stamp)
{
    int highest = 1;
    for (const Backup& backup : scanBackups(folder, table)) {
        if (backup.stamp == stamp)
            highest = std::max(highest, backup.sequence);
    }
    return highest + 1;
}

// What keeping the replaced version made, so that a failed save can take it back.
struct KeptVersion {
    std::string backup;
    std::string problem;
    std::string madeFolder; // the backup folder, when this save made it
};

// The backup folder, made with the table folder's owner (where the saver may give it) and its
// permissions, so that the versions are never open to more people than the tables are.
bool makeFolder(const std::string& folder, const std::string& tableFolder, KeptVersion& kept)
{
    if (::mkdir(folder.c_str(), 0700) == 0) {
        kept.madeFolder = folder;
        struct stat parent {};
        if (::stat(tableFolder.c_str(), &parent) == 0) {
            if (::chown(folder.c_str(), parent.st_uid, parent.st_gid) != 0)
                static_cast<void>(::chown(folder.c_str(), static_cast<uid_t>(-1), parent.st_gid));
            ::chmod(folder.c_str(), parent.st_mode & 07777);
        }
        return true;
    }
    if (errno != EEXIST) {
        kept.problem = withReason("cannot create the backup folder " + folder, errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        kept.problem = "the backup folder " + folder + " is not a folder";
        return false;
    }
    return true;
}

bool copyBytes(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (const char* p = buffer; n > 0;) {
            const ssize_t written = ::write(to, p, std::size_t(n));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            p += written;
            n -= written;
        }
    }
}

// A copy of the table file at `name`, for file systems without links (and a table linked from
// another file system). The copy is never more open than the table, also while it is written.
// 0 or the errno of the step that failed.
int copyVersion(const std::string& tablePath, const struct stat& table, const std::string& name)
{
    const int from = ::open(tablePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return errno;
    const int to = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (to < 0) {
        const int error = errno;
        ::close(from);
        return error;
    }
    if (::fchown(to, table.st_uid, table.st_gid) != 0)
        static_cast<void>(::fchown(to, static_cast<uid_t>(-1), table.st_gid));
    bool done = ::fchmod(to, table.st_mode & 0777) == 0 && copyBytes(from, to) && ::fsync(to) == 0;
    int error = done ? 0 : errno;
    const struct timespec times[2] = {table.st_atim, table.st_mtim};
    ::futimens(to, times); // the copy carries the version's time, as a link does
    if (::close(to) != 0 && done) {
        done = false;
        error = errno;
    }
    ::close(from);
    if (!done)
        ::unlink(name.c_str());
    return error;
}

// Makes the table file at `tablePath` (the end of its links) a backup, by a hard link or else a
// copy. Nothing is kept when there is no file to replace.
KeptVersion keepVersion(const std::string& tablePath)
{
    KeptVersion kept;
    struct stat table {};
    // No file: a new table. Not a file: the write refuses it and says why.
    if (::stat(tablePath.c_str(), &table) != 0 || !S_ISREG(table.st_mode))
        return kept;
    const std::string folder = backupFolderOf(tablePath);
    if (!makeFolder(folder, folderOf(tablePath), kept))
        return kept;

    const std::string name = tableOf(tablePath);
    const std::string stamp = stampOf(table.st_mtime);
    int sequence = 1;
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string backup = joined(folder, backupName(name, stamp, sequence));
        // AT_SYMLINK_FOLLOW: a table that is a symbolic link is kept as the file it leads to.
        int error = ::linkat(AT_FDCWD, tablePath.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0
                        ? 0
                        : errno;
        if (error != 0 && error != EEXIST)
            error = copyVersion(tablePath, table, backup);
        if (error == 0) {
            kept.backup = backup;
            return kept;
        }
        if (error != EEXIST) {
            kept.problem = withReason("cannot keep the table as " + backup, error);
            return kept;
        }
        sequence = nextSequence(folder, name, stamp);
    }
    kept.problem = "cannot find a free backup name in " + folder;
    return kept;
}

void takeBack(const KeptVersion& kept)
{
    if (!kept.backup.empty())
        ::unlink(kept.backup.c_str());
    if (!kept.madeFolder.empty())
        ::rmdir(kept.madeFolder.c_str());
}

// Keeps the newest KeptNewest backups of the table and the newest of each of the last KeptDays
// days; removes the others, except `justKept` (a save always keeps what it replaced, whatever its
// clock says). Best effort: what cannot be removed now goes at a later save.
void thin(const std::string& folder, const std::string& table, const std::string& justKept)
{
    std::vector<Backup> backups = scanBackups(folder, table);
    if (backups.size() <= std::size_t(KeptNewest))
        return;
    std::sort(backups.begin(), backups.end(), newerFirst);
    const long current = today();
    std::set<long> days;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        const long day = dayOfStamp(backups[i].stamp);
        const bool newestOfDay = days.insert(day).second;
        const bool recentDay = current - day >= 0 && current - day < KeptDays;
        if (i < std::size_t(KeptNewest) || (newestOfDay && recentDay) || backups[i].path == justKept)
            continue;
        ::unlink(backups[i].path.c_str());
    }
}

std::string readWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(ErrorKind::Unreadable, path, withReason("cannot open the file", errno));
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(std::size_t(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw StoreError(ErrorKind::Unreadable, path, withReason("cannot read the file", error));
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

// A restore onto a table that is gone: an empty file with the backup's owner and permissions
// first, which the atomic write then replaces keeping both, so that a private table is never
// written open to others.
void restoreMissingTable(const std::string& tablePath, const std::string& backupPath, std::string_view bytes)
{
    struct stat backup {};
    if (::stat(backupPath.c_str(), &backup) != 0)
        throw StoreError(ErrorKind::Unreadable, backupPath, withReason("cannot read the file", errno));
    const int fd = ::open(tablePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError(ErrorKind::WriteRefused, tablePath, withReason("cannot create the table", errno));
    if (::fchown(fd, backup.st_uid, backup.st_gid) != 0)
        static_cast<void>(::fchown(fd, static_cast<uid_t>(-1), backup.st_gid));
    ::fchmod(fd, backup.st_mode & 0777);
    ::close(fd);
    try {
        writeFileAtomically(tablePath, bytes);
    } catch (const StoreError&) {
        ::unlink(tablePath.c_str());
        throw;
    }
}

} // namespace

bool isProgramTableName(std::string_view fileName)
{
    return std::find(ProgramTables.begin(), ProgramTables.end(), fileName) != ProgramTables.end();
}

std::string backupFolderOf(const std::string& tablePath)
{
    return joined(folderOf(tablePath), "backup");
}

BackupOutcome writeKeepingBackup(const std::string& path, std::string_view bytes)
{
    const KeptVersion kept = keepVersion(path);
    try {
        writeFileAtomically(path, bytes);
    } catch (const StoreError&) {
        takeBack(kept);
        throw;
    }
    thin(backupFolderOf(path), tableOf(path), kept.backup);
    return {kept.backup, kept.problem};
}

BackupOutcome writeTableFileKeepingBackup(const Table& table, const std::string& path)
{
    const std::string bytes = writeTable(table, path);
    return writeKeepingBackup(path, bytes);
}

bool parseBackupName(std::string_view fileName, Backup& backup)
{
    if (!fileName.ends_with(TableSuffix))
        return false;
    const std::string_view stem = fileName.substr(0, fileName.size() - TableSuffix.size());
    bool parsed = false;
    const std::size_t dash = stem.rfind('-');
    if (dash != std::string_view::npos) {
        const std::string_view sequence = stem.substr(dash + 1);
        if (isDigits(sequence) && sequence.size() <= MaxSequenceDigits && sequence.front() != '0') {
            const int number = numberAt(sequence, 0, sequence.size());
            parsed = number >= 2 && parseStem(stem.substr(0, dash), number, backup);
        }
    }
    if (!parsed && !parseStem(stem, 1, backup))
        return false;
    backup.fileName = std::string(fileName);
    return true;
}

std::string savedAtText(const Backup& backup)
{
    const std::string& s = backup.stamp;
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" +
           s.substr(11, 2) + ":" + s.substr(13, 2);
}

std::vector<Backup> listBackups(const std::string& folder)
{
    std::vector<Backup> backups = scanBackups(folder, std::string());
    std::sort(backups.begin(), backups.end(), newerFirst);
    return backups;
}

BackupOutcome restoreBackup(const std::string& programFolder, const std::string& backupPath)
{
    Backup backup;
    if (!parseBackupName(baseNameOf(backupPath), backup))
        throw StoreError(ErrorKind::NotATableFile, backupPath,
                         "not named as a backup (<table>-yyyyMMdd-HHmmss.xml)");
    const std::string bytes = readWholeFile(backupPath);
    readTable(bytes, backupPath); // refuses a file that the program could not open as the table

    const std::string tablePath = joined(programFolder, backup.table + std::string(TableSuffix));
    struct stat table {};
    if (::lstat(tablePath.c_str(), &table) != 0 && errno == ENOENT) {
        restoreMissingTable(tablePath, backupPath, bytes);
        return {};
    }
    const KeptVersion kept = keepVersion(tablePath);
    if (!kept.problem.empty()) {
        takeBack(kept);
        throw StoreError(ErrorKind::WriteRefused, tablePath,
                         "the table could not be kept as a backup, so it was not replaced: " + kept.problem);
    }
    try {
        writeFileAtomically(tablePath, bytes);
    } catch (const StoreError&) {
        takeBack(kept);
        throw;
    }
    thin(backupFolderOf(tablePath), backup.table, kept.backup);
    return {kept.backup, std::string()};
}

void setBackupClock(std::function<std::time_t()> clock)
{
    backupClock() = std::move(clock);
}

} // namespace store
