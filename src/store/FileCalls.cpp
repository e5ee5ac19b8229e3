/*
 * Runs POSIX file calls behind a check that a test can hook into. Each wrapper asks allowed()
 * first and makes the real call only if the hook, when there is one, returns 0. Hooks work with
 * paths, so while one is set open() records the path of each descriptor, the descriptor calls look
 * it up, and close() drops it. Without a hook nothing is recorded.
 */
#include "store/FileCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace store::sys {

namespace {

// The lock guards the map and the replacing of the hook; it is not held while the hook runs.
struct Seam {
    CallHook hook;
    std::map<int, std::string> openedAs; // while a hook is set: the path of each descriptor
    std::mutex lock;
};

Seam& seam()
{
    static Seam instance;
    return instance;
}

// Whether the call may run: true without a hook; otherwise what the hook says, errno set when not.
bool allowed(Call call, const std::string& path)
{
    Seam& s = seam();
    if (!s.hook)
        return true;
    const int error = s.hook(call, path);
    if (error == 0)
        return true;
    // The hook's number becomes errno, so the caller sees the same -1 and errno as from a real
    // failure: a hook returning ENOSPC for a write looks like a full disk.
    errno = error;
    return false;
}

// Returns a copy, so the path stays good after the lock is released and the entry erased. A
// descriptor that was not recorded gives an empty path.
std::string pathOf(int fd)
{
    Seam& s = seam();
    if (!s.hook)
        return {};
    const std::lock_guard<std::mutex> guard(s.lock);
    const auto found = s.openedAs.find(fd);
    return found == s.openedAs.end() ? std::string() : found->second;
}

bool allowed(Call call, int fd)
{
    // Testing the hook first spares normal runs the path string.
    return !seam().hook || allowed(call, pathOf(fd));
}

} // namespace

int open(const std::string& path, int flags, mode_t mode)
{
    if (!allowed(Call::Open, path))
        return -1;
    const int fd = ::open(path.c_str(), flags, mode);
    Seam& s = seam();
    if (fd >= 0 && s.hook) {
        const std::lock_guard<std::mutex> guard(s.lock);
        // Assignment, not insert: the system reuses descriptor numbers, and an old entry must give
        // way to the new path.
        s.openedAs[fd] = path;
    }
    return fd;
}

ssize_t read(int fd, void* buffer, std::size_t size)
{
    return allowed(Call::Read, fd) ? ::read(fd, buffer, size) : -1;
}

ssize_t write(int fd, const void* buffer, std::size_t size)
{
    return allowed(Call::Write, fd) ? ::write(fd, buffer, size) : -1;
}

int fsync(int fd)
{
    return allowed(Call::Sync, fd) ? ::fsync(fd) : -1;
}

int close(int fd)
{
    Seam& s = seam();
    if (s.hook) {
        // Taken before the entry goes, because the hook is asked about this path afterwards.
        const std::string path = pathOf(fd);
        {
            const std::lock_guard<std::mutex> guard(s.lock);
            // Erased before the real close: once the number is free, another thread's open may get
            // it and record its own path, which a later erase would remove.
            s.openedAs.erase(fd);
        }
        // A close that fails still releases the descriptor, as the real one does.
        if (!allowed(Call::Close, path)) {
            // The real close may change errno, so the hook's error is kept across it.
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return ::close(fd);
}

int stat(const std::string& path, struct stat& info)
{
    return allowed(Call::Stat, path) ? ::stat(path.c_str(), &info) : -1;
}

int lstat(const std::string& path, struct stat& info)
{
    return allowed(Call::Stat, path) ? ::lstat(path.c_str(), &info) : -1;
}

int fstat(int fd, struct stat& info)
{
    return allowed(Call::Stat, fd) ? ::fstat(fd, &info) : -1;
}

ssize_t readlink(const std::string& path, char* buffer, std::size_t size)
{
    return allowed(Call::ReadLink, path) ? ::readlink(path.c_str(), buffer, size) : -1;
}

int rename(const std::string& from, const std::string& to)
{
    return allowed(Call::Rename, from) ? ::rename(from.c_str(), to.c_str()) : -1;
}

int link(const std::string& from, const std::string& to)
{
    return allowed(Call::Link, from)
               ? ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW)
               : -1;
}

int unlink(const std::string& path)
{
    return allowed(Call::Unlink, path) ? ::unlink(path.c_str()) : -1;
}

int mkdir(const std::string& path, mode_t mode)
{
    return allowed(Call::MakeFolder, path) ? ::mkdir(path.c_str(), mode) : -1;
}

int rmdir(const std::string& path)
{
    return allowed(Call::RemoveFolder, path) ? ::rmdir(path.c_str()) : -1;
}

int chmod(const std::string& path, mode_t mode)
{
    return allowed(Call::ChangeMode, path) ? ::chmod(path.c_str(), mode) : -1;
}

int fchmod(int fd, mode_t mode)
{
    return allowed(Call::ChangeMode, fd) ? ::fchmod(fd, mode) : -1;
}

int chown(const std::string& path, uid_t owner, gid_t group)
{
    return allowed(Call::ChangeOwner, path) ? ::chown(path.c_str(), owner, group) : -1;
}

int fchown(int fd, uid_t owner, gid_t group)
{
    return allowed(Call::ChangeOwner, fd) ? ::fchown(fd, owner, group) : -1;
}

int futimens(int fd, const struct timespec times[2])
{
    return allowed(Call::SetTimes, fd) ? ::futimens(fd, times) : -1;
}

// A refusal is a null pointer here, not -1, with errno set all the same. The stream's own
// descriptor is not recorded.
DIR* opendir(const std::string& path)
{
    return allowed(Call::OpenFolder, path) ? ::opendir(path.c_str()) : nullptr;
}

void setCallHookForTesting(CallHook hook)
{
    Seam& s = seam();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.hook = std::move(hook);
    // Entries are not kept up while no hook is set, so old ones could name the wrong file. A
    // descriptor opened before this call reaches the new hook with an empty path.
    s.openedAs.clear();
}

} // namespace store::sys
