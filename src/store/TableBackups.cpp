#include "store/TableBackups.h"

#include "store/AdoXml.h"
#include "store/AtomicFile.h"
#include "store/FileCalls.h"
#include "store/StoreError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

constexpr std::array<std::string_view, 5> ProgramTables = {"tblClass.xml", "tblSubject.xml", "tblStudent.xml",
                                                           "tblExam.xml", "tblUser.xml"};
constexpr std::string_view PrivateTable = "tblUser.xml";
constexpr std::string_view TableSuffix = ".xml";
constexpr mode_t FolderMode = 0700;
constexpr mode_t OwnerOnly = 0600;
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

// The table file a save replaces, following links: false when there is none. Any other failure
// refuses the save, since a table taken for missing would be written as a new one, with neither
// its owner nor its permissions, and without a backup.
bool tableStatus(const std::string& path, struct stat& table)
{
    if (sys::stat(path, table) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw StoreError(ErrorKind::WriteRefused, path, withReason("cannot look at the table file", errno));
}

// The backups of one table (all tables for an empty name), unsorted; with `error` the errno of
// a folder that cannot be read (0 when it can), else empty for it.
std::vector<Backup> scanBackups(const std::string& folder, const std::string& table, int* error = nullptr)
{
    std::vector<Backup> found;
    DIR* dir = sys::opendir(folder);
    if (error)
        *error = dir ? 0 : errno;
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

std::vector<Backup> newestFirst(const std::string& folder, const std::string& table, int* error = nullptr)
{
    std::vector<Backup> backups = scanBackups(folder, table, error);
    std::sort(backups.begin(), backups.end(), newerFirst);
    return backups;
}

// What keeping the replaced version did, so that a failed save can take it back.
struct KeptVersion {
    std::string backup;
    std::string problem;
    bool made = false;      // `backup` is new (one that was there already stays when the save fails)
    std::string madeFolder; // the backup folder, when this save made it
};

// The backup folder, open to its owner alone: the table folder's owner where the saver may give it.
// A folder made open to others (as earlier versions of the program made it) is closed on the way.
bool makeFolder(const std::string& folder, const std::string& tableFolder, KeptVersion& kept)
{
    if (sys::mkdir(folder, FolderMode) == 0) {
        kept.madeFolder = folder;
        struct stat parent {};
        if (sys::stat(tableFolder, parent) == 0 && sys::chown(folder, parent.st_uid, parent.st_gid) != 0)
            static_cast<void>(sys::chown(folder, static_cast<uid_t>(-1), parent.st_gid));
        sys::chmod(folder, FolderMode);
        return true;
    }
    if (errno != EEXIST) {
        kept.problem = withReason("cannot create the backup folder " + folder, errno);
        return false;
    }
    struct stat info {};
    if (sys::stat(folder, info) != 0) {
        kept.problem = withReason("cannot look at the backup folder " + folder, errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        kept.problem = "the backup folder " + folder + " is not a folder";
        return false;
    }
    if ((info.st_mode & 077) != 0)
        sys::chmod(folder, info.st_mode & 07700);
    return true;
}

bool copyBytes(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = sys::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (const char* p = buffer; n > 0;) {
            const ssize_t written = sys::write(to, p, std::size_t(n));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            p += written;
            n -= written;
        }
    }
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error.
ssize_t readFully(int fd, char* buffer, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = sys::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return ssize_t(got);
}

bool sameBytes(const std::string& a, const std::string& b)
{
    const int first = sys::open(a, O_RDONLY | O_CLOEXEC);
    const int second = first < 0 ? -1 : sys::open(b, O_RDONLY | O_CLOEXEC);
    bool same = second >= 0;
    static constexpr std::size_t Chunk = 64 * 1024;
    std::vector<char> x(Chunk);
    std::vector<char> y(Chunk);
    while (same) {
        const ssize_t n = readFully(first, x.data(), Chunk);
        const ssize_t m = readFully(second, y.data(), Chunk);
        same = n >= 0 && n == m && std::equal(x.begin(), x.begin() + n, y.begin());
        if (n < ssize_t(Chunk))
            break;
    }
    if (second >= 0)
        sys::close(second);
    if (first >= 0)
        sys::close(first);
    return same;
}

// Whether the backup holds the table file as it stands, so that keeping it again would only take
// a second name: a link to it, or a copy with its size, time and bytes. A save or restore that was
// killed after keeping its version leaves just that.
bool holdsVersion(const Backup& backup, const struct stat& table, const std::string& tablePath)
{
    struct stat kept {};
    if (sys::lstat(backup.path, kept) != 0 || !S_ISREG(kept.st_mode))
        return false;
    if (kept.st_dev == table.st_dev && kept.st_ino == table.st_ino)
        return true;
    return kept.st_size == table.st_size && kept.st_mtim.tv_sec == table.st_mtim.tv_sec &&
           kept.st_mtim.tv_nsec == table.st_mtim.tv_nsec && sameBytes(backup.path, tablePath);
}

// Puts the finished copy `temporary` in place as `name`, never over another backup; 0 or errno.
int placeCopy(const std::string& temporary, const std::string& name)
{
    if (sys::link(temporary, name) == 0) {
        sys::unlink(temporary);
        return 0;
    }
    const int error = errno;
    if (error == EEXIST) {
        sys::unlink(temporary);
        return EEXIST;
    }
    // A file system without links: the name was free a moment ago, and a rename is all there is.
    struct stat taken {};
    if (sys::lstat(name, taken) == 0) {
        sys::unlink(temporary);
        return EEXIST;
    }
    if (sys::rename(temporary, name) == 0)
        return 0;
    const int renameError = errno;
    sys::unlink(temporary);
    return renameError;
}

// A copy of the table file as the backup `name`, with `mode`, for file systems without links (and
// a table linked from another file system) and for a private table open to others. Written under a
// temporary name first, so that a kill never leaves half a version under a backup's name; never
// more open than `mode`, also while it is written. 0 or the errno of the step that failed.
int copyVersion(const std::string& tablePath, const struct stat& table, const std::string& name, mode_t mode)
{
    const int from = sys::open(tablePath, O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return errno;
    std::string temporary;
    const int to = createTemporaryBeside(joined(folderOf(name), baseNameOf(tablePath)), OwnerOnly, temporary);
    if (to < 0) {
        const int error = errno;
        sys::close(from);
        return error;
    }
    if (sys::fchown(to, table.st_uid, table.st_gid) != 0)
        static_cast<void>(sys::fchown(to, static_cast<uid_t>(-1), table.st_gid));
    bool done = sys::fchmod(to, mode) == 0 && copyBytes(from, to);
    int error = done ? 0 : errno;
    // The copy carries the version's time, as a link does; a kill's leftover copy is known by it.
    const struct timespec times[2] = {table.st_atim, table.st_mtim};
    if (done && (sys::futimens(to, times) != 0 || sys::fsync(to) != 0)) {
        done = false;
        error = errno;
    }
    if (sys::close(to) != 0 && done) {
        done = false;
        error = errno;
    }
    sys::close(from);
    if (!done) {
        sys::unlink(temporary);
        return error;
    }
    return placeCopy(temporary, name);
}

// Makes the table file at `tablePath` (the end of its links; `table` its status) the next backup
// of its table, by a hard link or else a copy, unless the newest backup holds it already.
KeptVersion keepVersion(const std::string& tablePath, const struct stat& table)
{
    KeptVersion kept;
    const std::string folder = backupFolderOf(tablePath);
    if (!makeFolder(folder, folderOf(tablePath), kept))
        return kept;

    const std::string name = tableOf(tablePath);
    // A link shares the table's permissions: a private table open to others is copied instead.
    const mode_t mode =
        isPrivateTableName(baseNameOf(tablePath)) ? table.st_mode & OwnerOnly : table.st_mode & 0777;
    const bool mayLink = mode == (table.st_mode & 0777);
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        // The next number comes from those there: a folder read as empty would start again at 1.
        int error = 0;
        const std::vector<Backup> backups = newestFirst(folder, name, &error);
        if (error != 0) {
            kept.problem = withReason("cannot read the backup folder " + folder, error);
            return kept;
        }
        if (!backups.empty() && holdsVersion(backups.front(), table, tablePath)) {
            kept.backup = backups.front().path;
            return kept;
        }
        const long long number = backups.empty() ? 1 : backups.front().number + 1;
        const std::string backup = joined(folder, backupFileName(name, number, table.st_mtime));
        error = EEXIST;
        if (mayLink)
            error = sys::link(tablePath, backup) == 0 ? 0 : errno;
        if (!mayLink || (error != 0 && error != EEXIST))
            error = copyVersion(tablePath, table, backup, mode);
        if (error == 0) {
            kept.backup = backup;
            kept.made = true;
            return kept;
        }
        if (error != EEXIST) {
            kept.problem = withReason("cannot keep the table as " + backup, error);
            return kept;
        }
    }
    kept.problem = "cannot find a free backup name in " + folder;
    return kept;
}

void takeBack(const KeptVersion& kept)
{
    if (kept.made)
        sys::unlink(kept.backup);
    if (!kept.madeFolder.empty())
        sys::rmdir(kept.madeFolder);
}

// Backups of the private table made open to others (by earlier versions of the program, which
// gave them the table's mode) are closed. Run once the table is a new file, which no backup is.
void closePrivateBackups(const std::vector<Backup>& backups)
{
    for (const Backup& backup : backups) {
        struct stat info {};
        if (sys::lstat(backup.path, info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
            sys::chmod(backup.path, info.st_mode & OwnerOnly);
    }
}

// Keeps the newest KeptNewest backups of the table, by their order of saving, and the newest of
// each of the last KeptDays days; removes the others, except `justKept` (a save always keeps what
// it replaced, whatever its clock says). A name whose time lies ahead of today counts for no day,
// so that versions stamped by a clock set ahead go as soon as newer ones push them out. Best
// effort: what cannot be removed now goes at a later save.
void thin(const std::vector<Backup>& backups, const std::string& justKept)
{
    if (backups.size() <= std::size_t(KeptNewest))
        return;
    const long current = dayOfLocalTime(now());
    std::set<long> days;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        const long day = dayOfBackup(backups[i]);
        const bool newestOfDay = days.insert(day).second;
        const bool recentDay = current - day >= 0 && current - day < KeptDays;
        if (i < std::size_t(KeptNewest) || (newestOfDay && recentDay) || backups[i].path == justKept)
            continue;
        sys::unlink(backups[i].path);
    }
}

// After the table at `tablePath` was written: its backups as they should stay.
void tidyBackups(const std::string& tablePath, const std::string& justKept)
{
    const std::string folder = backupFolderOf(tablePath);
    int error = 0;
    const std::vector<Backup> backups = newestFirst(folder, tableOf(tablePath), &error);
    if (error != 0)
        return;
    // What a copy killed part way left (a copy that found its version kept makes no temporary).
    removeStaleTemporariesOf(joined(folder, baseNameOf(tablePath)));
    if (isPrivateTableName(baseNameOf(tablePath)))
        closePrivateBackups(backups);
    thin(backups, justKept);
}

std::string readWholeFile(const std::string& path)
{
    const int fd = sys::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StoreError(ErrorKind::Unreadable, path, withReason("cannot open the file", errno));
    std::string bytes;
    struct stat info {};
    if (sys::fstat(fd, info) == 0 && info.st_size > 0)
        bytes.reserve(std::size_t(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = sys::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            sys::close(fd);
            throw StoreError(ErrorKind::Unreadable, path, withReason("cannot read the file", error));
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    sys::close(fd);
    return bytes;
}

std::set<std::string> columnNames(const Table& table)
{
    std::set<std::string> names;
    for (const Column& column : table.schema.columns)
        names.insert(column.name);
    return names;
}

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Refuses a backup that declares other columns than the table it would replace (or, when that
// cannot be read, the shipped table): most likely another table's file under this table's name.
void checkColumns(const Table& restored, const std::string& backupPath, const std::string& tablePath,
                  const std::string& shippedFolder)
{
    std::string referencePath;
    Table reference;
    for (const std::string& candidate :
         {tablePath, shippedFolder.empty() ? std::string() : joined(shippedFolder, baseNameOf(tablePath))}) {
        if (candidate.empty())
            continue;
        try {
            reference = readTableFile(candidate);
            referencePath = candidate;
            break;
        } catch (const StoreError&) {
        }
    }
    if (referencePath.empty())
        return;
    const std::set<std::string> wanted = columnNames(reference);
    const std::set<std::string> present = columnNames(restored);
    std::vector<std::string> missing;
    std::vector<std::string> besides;
    std::set_difference(wanted.begin(), wanted.end(), present.begin(), present.end(),
                        std::back_inserter(missing));
    std::set_difference(present.begin(), present.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(besides));
    if (missing.empty() && besides.empty())
        return;
    std::string problem = "its columns are not those of " + referencePath;
    if (!missing.empty())
        problem += "; it lacks " + listed(missing);
    if (!besides.empty())
        problem += "; it has " + listed(besides) + " besides";
    throw StoreError(ErrorKind::UnknownColumn, backupPath, problem);
}

} // namespace

bool isProgramTableName(std::string_view fileName)
{
    return std::find(ProgramTables.begin(), ProgramTables.end(), fileName) != ProgramTables.end();
}

bool isPrivateTableName(std::string_view fileName)
{
    return fileName == PrivateTable;
}

std::string backupFolderOf(const std::string& tablePath)
{
    return joined(folderOf(tablePath), "backup");
}

BackupOutcome writeKeepingBackup(const std::string& path, std::string_view bytes)
{
    return writeKeepingBackup(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

BackupOutcome writeKeepingBackup(const std::string& path,
                                 const std::function<void(const ByteSink&)>& writeContent)
{
    struct stat table {};
    KeptVersion kept;
    // Not a file: the write refuses it and says why.
    if (tableStatus(path, table) && S_ISREG(table.st_mode))
        kept = keepVersion(path, table);
    std::optional<NewFileAccess> access;
    if (isPrivateTableName(baseNameOf(path)))
        access = NewFileAccess{OwnerOnly};
    try {
        writeFileAtomically(path, writeContent, access);
    } catch (...) {
        takeBack(kept);
        throw;
    }
    tidyBackups(path, kept.backup);
    return {kept.backup, kept.problem};
}

BackupOutcome writeTableFileKeepingBackup(const ColumnTable& table, const std::string& path)
{
    requireWritable(table.schema, path);
    return writeKeepingBackup(path, [&](const ByteSink& sink) { writeTable(table, path, sink); });
}

BackupOutcome writeTableFileKeepingBackup(const Table& table, const std::string& path)
{
    requireWritable(table.schema, path);
    return writeTableFileKeepingBackup(ColumnTable::fromRows(table), path);
}

std::vector<Backup> listBackups(const std::string& folder)
{
    return newestFirst(folder, std::string());
}

BackupOutcome restoreBackup(const std::string& programFolder, const std::string& backupPath,
                            const RestoreOptions& options)
{
    Backup backup;
    if (!parseBackupName(baseNameOf(backupPath), backup))
        throw StoreError(ErrorKind::NotATableFile, backupPath,
                         "not named as a backup (<table>-<number>-yyyyMMddTHHmmss+hhmm.xml)");
    const std::string bytes = readWholeFile(backupPath);
    // Refuses a file that the program could not open as the table.
    const Table restored = readTable(bytes, backupPath);

    const std::string tablePath = joined(programFolder, backup.table + std::string(TableSuffix));
    struct stat table {};
    const bool present = tableStatus(tablePath, table);
    if (!options.force)
        checkColumns(restored, backupPath, tablePath, options.shippedFolder);

    if (!present) {
        // Made whole beside, then renamed into place: a restore stopped part way leaves no table.
        struct stat kept {};
        if (sys::stat(backupPath, kept) != 0)
            throw StoreError(ErrorKind::Unreadable, backupPath, withReason("cannot read the file", errno));
        mode_t mode = kept.st_mode & 0777;
        if (isPrivateTableName(baseNameOf(tablePath)))
            mode &= OwnerOnly;
        writeFileAtomically(tablePath, bytes, NewFileAccess{mode, kept.st_uid, kept.st_gid});
        return {};
    }
    KeptVersion kept;
    if (S_ISREG(table.st_mode)) {
        kept = keepVersion(tablePath, table);
        if (!kept.problem.empty()) {
            takeBack(kept);
            throw StoreError(ErrorKind::WriteRefused, tablePath,
                             "the table could not be kept as a backup, so it was not replaced: " +
                                 kept.problem);
        }
    }
    try {
        writeFileAtomically(tablePath, bytes);
    } catch (const StoreError&) {
        takeBack(kept);
        throw;
    }
    tidyBackups(tablePath, kept.backup);
    return {kept.backup, std::string()};
}

void setBackupClock(std::function<std::time_t()> clock)
{
    backupClock() = std::move(clock);
}

} // namespace store
