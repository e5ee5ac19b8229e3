#pragma once

// A short lock of one table file, held while a save reads the table afresh, applies its
// changes and writes it, so that no other run's save comes in between.
//
// The lock is a lock of the whole of a lock file, ".locks/<table file name>.lock" in the table's
// folder, taken with fcntl's open-file-description locks. The lock file is made on first use and
// never removed: the lock is the kernel's, not the file's, so the lock of a run that ended
// (killed mid-save, a machine that went down with an NFS lock manager) goes with it, and the
// next run takes it over without anyone deleting anything. Two locks in one process exclude each
// other as two processes do. On a network folder the file system must pass byte-range locks on
// to the server (NFS with its lock manager, SMB with locking enabled); a share mounted with
// "nolock" or "nobrl" locks on each machine alone.

#include <chrono>
#include <string>

namespace store {

class TableLock {
public:
    // How long a save waits for another run's save before it gives up.
    static constexpr std::chrono::milliseconds DefaultWait{10000};

    // Takes the lock of the table file `tablePath`, waiting up to `wait` for another holder.
    // Throws StoreError(Busy) when the wait runs out, StoreError(WriteRefused) when the lock file
    // cannot be made or opened (a folder that takes no writes); nothing is held then.
    explicit TableLock(const std::string& tablePath, std::chrono::milliseconds wait = DefaultWait);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // The lock file of a table file.
    static std::string lockFileOf(const std::string& tablePath);

private:
    int m_fd = -1;
};

} // namespace store
