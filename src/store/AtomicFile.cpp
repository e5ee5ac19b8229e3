#include "store/AtomicFile.h"

#include "store/FileCalls.h"
#include "store/StoreError.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;

std::string folderOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void refuse(const std::string& path, const std::string& what, int error)
{
    throw StoreError(ErrorKind::WriteRefused, path, what + ": " + std::strerror(error));
}

std::string linkTarget(const std::string& path, const std::string& link)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = sys::readlink(link, target.data(), target.size());
        if (n < 0)
            refuse(path, "cannot read the symbolic link " + link, errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The file that a write to `path` replaces: `path` itself, or the end of its chain of symbolic
// links, so that a table kept elsewhere through a link is updated and the link stays a link.
// A relative target counts from the link's folder; joining the text unnormalised lets the
// kernel resolve ".." through any linked folders as it would for the link itself.
std::string followLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        // A missing file (also a dangling link's target) is created. Any other failure is no
        // answer: taken as "no link", a link would be written over by a plain file.
        if (sys::lstat(current, info) != 0) {
            if (errno == ENOENT)
                return current;
            refuse(path, "cannot look at " + current, errno);
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        if (hops == MaxLinkHops)
            refuse(path, "cannot follow its symbolic links to a file", ELOOP);
        const std::string target = linkTarget(path, current);
        if (target.empty())
            refuse(path, "the symbolic link " + current + " is empty", ENOENT);
        current = target.front() == '/' ? target : folderOf(current) + "/" + target;
    }
}

// The name of a temporary file of ours: "<prefix><pid>-<number>". Gives the pid.
bool temporaryOfProcess(std::string_view name, std::string_view prefix, pid_t& pid)
{
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    // A save writes its pid without leading zeros: any other form is no temporary of ours.
    if (dash == std::string_view::npos || dash + 1 == name.size() || name.front() == '0')
        return false;
    const std::string_view number = name.substr(dash + 1);
    if (number.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    long long value = 0;
    const char* end = name.data() + dash;
    const auto parsed = std::from_chars(name.data(), end, value);
    if (parsed.ec != std::errc() || parsed.ptr != end || value <= 0 || value != static_cast<pid_t>(value))
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// A save killed between creating its temporary file and the rename leaves that file behind.
// The next save of the same file removes those whose process no longer runs; a running
// process's temporary (our own included, which another save may be writing) is left alone.
// Best effort: a temporary that cannot be removed never stops the save.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        pid_t pid = 0;
        if (!temporaryOfProcess(entry->d_name, prefix, pid) || pid == self)
            continue;
        // EPERM: the process runs, under another user.
        if (::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Whether another user's file can get its owner back depends on who saves: root can give it
// back, a member of the file's group can keep the group, anyone else makes the file their own
// (EPERM, as for any file they create; EINVAL for an owner this system cannot map).
bool keepOwner(int fd, uid_t owner, gid_t group)
{
    struct stat created {};
    if (sys::fstat(fd, created) != 0)
        return false;
    const bool anyOwner = owner == static_cast<uid_t>(-1);
    const bool anyGroup = group == static_cast<gid_t>(-1);
    if ((anyOwner || created.st_uid == owner) && (anyGroup || created.st_gid == group))
        return true;
    if (sys::fchown(fd, owner, group) == 0)
        return true;
    if (errno != EPERM && errno != EINVAL)
        return false;
    if (!anyGroup && created.st_gid != group && sys::fchown(fd, static_cast<uid_t>(-1), group) != 0 &&
        errno != EPERM && errno != EINVAL)
        return false;
    return true;
}

// The process's umask, read without setting it where the system can tell it (setting it for a
// moment would give files that other threads create meanwhile the wrong permissions).
mode_t currentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = sys::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Sets the disk writing the bytes just written at `from`, without waiting for it: the disk works
// while the rest of the content is made, and the fsync before the rename finds little left to do
// instead of all of it. A hint, not a step of the save: where it is missing or fails, that fsync
// writes everything, as it always must before the rename.
void startWriteBack(int fd, off_t from, std::size_t size)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    static_cast<void>(::sync_file_range(fd, from, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE));
#else
    static_cast<void>(fd);
    static_cast<void>(from);
    static_cast<void>(size);
#endif
}

} // namespace

void removeStaleTemporariesOf(const std::string& target)
{
    removeStaleTemporaries(folderOf(target), "." + baseNameOf(target) + ".tmp-");
}

int createTemporaryBeside(const std::string& target, mode_t mode, std::string& tempPath)
{
    // Before the new file takes its space: stale temporaries may be what filled the disk.
    const std::string folder = folderOf(target);
    const std::string prefix = "." + baseNameOf(target) + ".tmp-";
    removeStaleTemporaries(folder, prefix);

    // Created exclusively, so that nothing else is overwritten.
    static std::atomic<unsigned> counter{0};
    const std::string stem = folder + "/" + prefix + std::to_string(::getpid()) + "-";
    const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(seed + counter.fetch_add(1));
        int fd = sys::open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolderOf(const std::string& path)
{
    int dir = sys::open(folderOf(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        sys::fsync(dir);
        sys::close(dir);
    }
}

void writeFileAtomically(const std::string& path, std::string_view bytes,
                         const std::optional<NewFileAccess>& newFile)
{
    writeFileAtomically(
        path, [bytes](const ByteSink& sink) { sink(bytes); }, newFile);
}

void writeFileAtomically(const std::string& path, const std::function<void(const ByteSink&)>& writeContent,
                         const std::optional<NewFileAccess>& newFile)
{
    if (path.empty() || path.back() == '/')
        throw StoreError(ErrorKind::WriteRefused, path, "no file name to write to");

    const std::string target = followLinks(path);
    const std::string through = target == path ? std::string() : " (the link's target " + target + ")";
    const std::string name = baseNameOf(target);
    if (name.empty())
        throw StoreError(ErrorKind::WriteRefused, path, "no file name to write to" + through);

    // Only "no such file" makes the file new: a file that cannot be looked at may well be there,
    // and writing it as new would drop its owner and permissions.
    struct stat old {};
    const bool replacing = sys::stat(target, old) == 0;
    if (!replacing && errno != ENOENT)
        refuse(path, "cannot look at the file" + through, errno);
    if (replacing && !S_ISREG(old.st_mode))
        throw StoreError(ErrorKind::WriteRefused, path,
                         "the path names something that is not a file" + through);

    // Readable by its owner alone until it is given the final file's owner and permissions.
    std::string tempPath;
    int fd = createTemporaryBeside(target, 0600, tempPath);
    if (fd < 0)
        refuse(path, "cannot create a file in its folder" + through, errno);

    bool abandoned = false;
    auto abandon = [&](const char* what) {
        int error = errno;
        if (fd >= 0)
            sys::close(fd);
        fd = -1;
        sys::unlink(tempPath);
        abandoned = true;
        refuse(path, what + through, error);
    };

    // The old file's owner, then its permissions (a change of owner clears set-id bits), both
    // before the first byte, so that the content is never more open than the old file was.
    if (replacing && !keepOwner(fd, old.st_uid, old.st_gid))
        abandon("cannot give the new file the old file's owner");
    if (replacing && sys::fchmod(fd, old.st_mode & 07777) != 0)
        abandon("cannot give the new file the old file's permissions");
    if (!replacing && newFile && !keepOwner(fd, newFile->owner, newFile->group))
        abandon("cannot give the new file its owner");
    off_t written = 0;
    try {
        writeContent([&](std::string_view bytes) {
            if (!writeAll(fd, bytes))
                abandon("cannot write the new content");
            startWriteBack(fd, written, bytes.size());
            written += static_cast<off_t>(bytes.size());
        });
    } catch (...) {
        // The sink's own refusal has closed and removed the file already; anything else that the
        // content threw leaves it to be removed here.
        if (!abandoned) {
            sys::close(fd);
            sys::unlink(tempPath);
        }
        throw;
    }
    // A new file opens up to its permissions only once it is complete.
    const mode_t newMode = newFile ? newFile->mode & 07777 : 0666 & ~currentUmask();
    if (!replacing && sys::fchmod(fd, newMode) != 0)
        abandon("cannot give the new file its permissions");
    if (sys::fsync(fd) != 0)
        abandon("cannot flush the new content to disk");
    int closing = sys::close(fd);
    fd = -1;
    if (closing != 0)
        abandon("cannot finish the new content");
    if (sys::rename(tempPath, target) != 0)
        abandon("cannot put the new file in place");

    syncFolderOf(target);
}

} // namespace store
