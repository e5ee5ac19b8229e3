/*
 * Lends out a kept set of connections and closes them from a background thread once they sit idle.
 * take() tops the set up and marks it in use, and release() stamps the time and wakes the thread.
 * One flag under m_guard stands for the whole set, so idle time runs only after release().
 */
#include "database/ReadConnections.h"

namespace database {

ReadConnections::ReadConnections(const PgConnection& first, std::chrono::milliseconds keptFor)
    : m_first(first), m_keptFor(keptFor)
{
}

ReadConnections::~ReadConnections() = default;

std::vector<PgConnection*> ReadConnections::take(std::size_t count)
{
    const std::lock_guard<std::mutex> lock(m_guard);
    m_inUse = true;
    while (m_connections.size() < count)
        m_connections.push_back(m_first.another());
    if (!m_closer.joinable())
        m_closer = std::jthread([this](std::stop_token stop) { closeWhenUnused(stop); });
    std::vector<PgConnection*> taken;
    for (std::size_t k = 0; k < count; ++k)
        taken.push_back(m_connections[k].get());
    return taken;
}

void ReadConnections::release()
{
    {
        const std::lock_guard<std::mutex> lock(m_guard);
        m_inUse = false;
        m_lastUse = std::chrono::steady_clock::now();
    }
    m_changed.notify_all();
}

std::size_t ReadConnections::held() const
{
    const std::lock_guard<std::mutex> lock(m_guard);
    return m_connections.size();
}

void ReadConnections::closeWhenUnused(std::stop_token stop)
{
    std::unique_lock<std::mutex> lock(m_guard);
    while (!stop.stop_requested()) {
        if (m_connections.empty() || m_inUse) {
            m_changed.wait(lock, stop, [this] { return !m_connections.empty() && !m_inUse; });
            continue;
        }
        const auto due = m_lastUse + m_keptFor;
        if (std::chrono::steady_clock::now() >= due) {
            m_connections.clear(); // each ends its session with the server
            continue;
        }
        // A release() during this wait does not move `due`; the next pass works it out afresh.
        // With 5 s kept and releases at 0 s and 3 s, it wakes at 5 s and waits on until 8 s.
        m_changed.wait_until(lock, stop, due, [this] { return m_inUse; });
    }
}

} // namespace database
