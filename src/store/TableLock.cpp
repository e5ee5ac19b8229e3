/*
 * Guards one table file against concurrent saves by holding a kernel lock on a companion file in a
 * ".locks" folder beside it. The constructor makes the folder, opens the lock file and retries the
 * lock with growing pauses until it succeeds or the wait runs out. From then on the open
 * descriptor is the lock, and the destructor gives it up by closing it.
 */
#include "store/TableLock.h"

#include "store/FileCalls.h"
#include "store/StoreError.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace store {

namespace {

// Keeps the trailing slash, so names can be appended directly: "data/a.xml" gives "data/", and a
// bare "a.xml" gives "./".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string lastError()
{
    return std::strerror(errno);
}

// The whole file, for writing, by open file description: a second descriptor of this process
// is refused as another process is.
bool tryLock(int fd)
{
    // Zeroed start and length mean from the first byte to the end, however long the file grows;
    // open-file-description locks also require l_pid to be 0.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

} // namespace

std::string TableLock::lockFileOf(const std::string& tablePath)
{
    return folderOf(tablePath) + ".locks/" + nameOf(tablePath) + ".lock";
}

TableLock::TableLock(const std::string& tablePath, std::chrono::milliseconds wait)
{
    const std::string folder = folderOf(tablePath) + ".locks";
    // Open to every user of the program folder: the runs that share a folder share its locks.
    if (sys::mkdir(folder, 0777) != 0 && errno != EEXIST)
        throw StoreError(ErrorKind::WriteRefused, tablePath,
                         "the lock folder cannot be made: " + lastError());
    const std::string lockFile = lockFileOf(tablePath);
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, which
    // would hold the lock after this object is gone.
    m_fd = sys::open(lockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw StoreError(ErrorKind::WriteRefused, tablePath,
                         "the lock file cannot be opened: " + lastError());

    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(200);
    while (!tryLock(m_fd)) {
        // Saved at once, because later calls such as close may overwrite errno before the message
        // is built.
        const int error = errno;
        if ((error != EAGAIN && error != EACCES && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            // A constructor that throws gets no destructor call, so the descriptor has to be
            // closed here.
            sys::close(m_fd);
            m_fd = -1;
            if (error != EAGAIN && error != EACCES && error != EINTR)
                throw StoreError(ErrorKind::WriteRefused, tablePath,
                                 "the lock file cannot be locked: " + std::string(std::strerror(error)));
            throw StoreError(ErrorKind::Busy, tablePath,
                             "another run has held the table's lock for " + std::to_string(wait.count()) +
                                 " ms");
        }
        // Pauses double from 200 to 3200 microseconds, then stay at 5000. The deadline is tested
        // after a failed try, so a wait of zero still makes one attempt.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

TableLock::~TableLock()
{
    // Closing the only descriptor of the description releases its lock.
    if (m_fd >= 0)
        sys::close(m_fd);
}

} // namespace store
