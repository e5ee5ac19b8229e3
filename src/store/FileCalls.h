#pragma once

// The file system calls of the save, backup and restore paths, in one place, so that a test can
// make any one of them fail, or stop the process right there as a kill would. Each behaves as
// the POSIX call of the same name (-1 with errno set on failure); link follows a symbolic link
// at `from` (linkat with AT_SYMLINK_FOLLOW). Nothing here retries or reports: the callers name
// the step that failed.

#include <functional>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace store::sys {

int open(const std::string& path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* buffer, std::size_t size);
int fsync(int fd);
int close(int fd);
int stat(const std::string& path, struct stat& info);
int lstat(const std::string& path, struct stat& info);
int fstat(int fd, struct stat& info);
ssize_t readlink(const std::string& path, char* buffer, std::size_t size);
int rename(const std::string& from, const std::string& to);
int link(const std::string& from, const std::string& to);
int unlink(const std::string& path);
int mkdir(const std::string& path, mode_t mode);
int rmdir(const std::string& path);
int chmod(const std::string& path, mode_t mode);
int fchmod(int fd, mode_t mode);
int chown(const std::string& path, uid_t owner, gid_t group);
int fchown(int fd, uid_t owner, gid_t group);
int futimens(int fd, const struct timespec times[2]);
DIR* opendir(const std::string& path);

// The calls a test can tell apart.
enum class Call {
    Open,
    Read,
    Write,
    Sync,
    Close,
    Stat, // stat, lstat and fstat
    ReadLink,
    Rename,
    Link,
    Unlink,
    MakeFolder,
    RemoveFolder,
    ChangeMode,
    ChangeOwner,
    SetTimes,
    OpenFolder,
};

// For tests: called before each of the calls above with the path it acts on (for a call on a
// descriptor, the path the descriptor was opened with; the source for rename and link). It
// returns 0 to let the call run or an errno to fail it with, untried; to stand in for a kill it
// ends the process itself. An empty function removes it.
using CallHook = std::function<int(Call call, const std::string& path)>;
void setCallHookForTesting(CallHook hook);

} // namespace store::sys
