#pragma once

// Hands chunks of a streamed file to its sink on a thread of its own, one at a time, while the
// writer fills the next: formatting a table and the file system's write of what is formatted
// run side by side instead of one after the other. What the sink throws comes back to the writer
// at its next hand-over (or at finish()), and from then on nothing more goes to the sink. Not
// part of the store's public interface.

#include "store/AtomicFile.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>

namespace store {

class SinkThread {
public:
    explicit SinkThread(const ByteSink& sink);
    // Waits for the chunk that the sink is taking, if any; a chunk not yet taken is dropped.
    ~SinkThread();
    SinkThread(const SinkThread&) = delete;
    SinkThread& operator=(const SinkThread&) = delete;

    // Waits until the sink has taken the chunk handed over before (rethrowing what it threw for
    // it), then hands over `chunk`, whose bytes must stay as they are until the next call.
    void put(std::string_view chunk);
    // Waits until the sink has taken every chunk; rethrows what it threw.
    void finish();

private:
    void run();
    void waitUntilTaken(std::unique_lock<std::mutex>& lock);

    const ByteSink& m_sink;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string_view m_chunk; // handed over, not yet taken by the sink
    bool m_busy = false;      // a chunk is handed over or the sink is taking it
    bool m_stopping = false;
    std::exception_ptr m_failure; // what the sink threw
    std::thread m_thread;         // last: it starts once the rest is made
};

} // namespace store
