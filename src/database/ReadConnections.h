#pragma once

// The further connections of a source's reads in parts (PgTableSource): made when a read first
// needs them, kept for the reads that follow soon after (a window opened after another, a table
// read again after a save), and closed once unused for a while, so that a run that sits idle
// holds one connection of the server's and not several. A thread of its own closes them; it
// starts with the first connection made.

#include "database/PgConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace database {

class ReadConnections {
public:
    // Connections to the database of `first`, unused for `keptFor` at most.
    explicit ReadConnections(const PgConnection& first, std::chrono::milliseconds keptFor);
    ~ReadConnections();
    ReadConnections(const ReadConnections&) = delete;
    ReadConnections& operator=(const ReadConnections&) = delete;

    // `count` connections (not connected yet where they are new), the caller's until release().
    std::vector<PgConnection*> take(std::size_t count);
    void release();

    // How many are held now.
    std::size_t held() const;

private:
    void closeWhenUnused(std::stop_token stop);

    const PgConnection& m_first;
    const std::chrono::milliseconds m_keptFor;
    mutable std::mutex m_guard;
    std::condition_variable_any m_changed;
    std::vector<std::unique_ptr<PgConnection>> m_connections;
    bool m_inUse = false;
    std::chrono::steady_clock::time_point m_lastUse;
    std::jthread m_closer; // last: it stops and joins before the connections go
};

} // namespace database
