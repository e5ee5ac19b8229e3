/*
 * Passes chunks to a sink on a second thread through a single slot guarded by m_mutex. put() fills
 * the slot and sets m_busy, run() empties it and clears the flag, and m_changed wakes whichever
 * side waits.
 */
#include "store/SinkThread.h"

namespace store {

SinkThread::SinkThread(const ByteSink& sink) : m_sink(sink), m_thread([this] { run(); }) {}

SinkThread::~SinkThread()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SinkThread::waitUntilTaken(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return !m_busy; });
    // The failure is never cleared, so every later put() or finish() throws it again.
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void SinkThread::put(std::string_view chunk)
{
    {
        std::unique_lock lock(m_mutex);
        waitUntilTaken(lock);
        m_chunk = chunk;
        m_busy = true;
    }
    m_changed.notify_all();
}

void SinkThread::finish()
{
    std::unique_lock lock(m_mutex);
    waitUntilTaken(lock);
}

void SinkThread::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stopping; });
        // Tested before the chunk is taken: without finish() first, destruction can drop the last
        // one.
        if (m_stopping)
            return;
        const std::string_view chunk = m_chunk;
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_sink(chunk);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Set under one lock with m_failure, so a waiter that sees the slot free also sees the
        // failure.
        m_busy = false;
        m_failure = failure;
        m_changed.notify_all();
        if (failure)
            return; // nothing more goes to a sink that failed
    }
}

} // namespace store
