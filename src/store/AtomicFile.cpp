#include "store/AtomicFile.h"

#include "store/StoreError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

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

// A fresh file beside the target, created exclusively so that nothing else is overwritten.
int createTemporary(const std::string& path, std::string& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const std::string stem =
        folderOf(path) + "/." + baseNameOf(path) + ".tmp-" + std::to_string(::getpid()) + "-";
    const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = stem + std::to_string(seed + counter.fetch_add(1));
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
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

} // namespace

void writeFileAtomically(const std::string& path, std::string_view bytes)
{
    if (path.empty() || path.back() == '/')
        throw StoreError(ErrorKind::WriteRefused, path, "no file name to write to");

    struct stat old {};
    const bool replacing = ::stat(path.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        throw StoreError(ErrorKind::WriteRefused, path, "the path names something that is not a file");

    std::string tempPath;
    int fd = createTemporary(path, tempPath);
    if (fd < 0)
        refuse(path, "cannot create a file in its folder", errno);

    auto abandon = [&](const char* what) {
        int error = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempPath.c_str());
        refuse(path, what, error);
    };

    if (!writeAll(fd, bytes))
        abandon("cannot write the new content");
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        abandon("cannot give the new file the old file's permissions");
    if (::fsync(fd) != 0)
        abandon("cannot flush the new content to disk");
    int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        abandon("cannot finish the new content");
    if (::rename(tempPath.c_str(), path.c_str()) != 0)
        abandon("cannot put the new file in place");

    // Make the rename itself durable; a failure here no longer risks the content.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace store
