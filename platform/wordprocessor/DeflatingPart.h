#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace platform::word {

// A package part deflated on a thread of its own while the caller still produces the rest of
// it, so that compressing the large merged document overlaps with merging.
class DeflatingPart {
public:
    struct Result {
        std::string data; // raw deflate stream
        uint32_t crc = 0;
        uint64_t size = 0; // inflated bytes
    };

    DeflatingPart();
    ~DeflatingPart(); // stops and joins the thread when finish() was never called
    DeflatingPart(const DeflatingPart&) = delete;
    DeflatingPart& operator=(const DeflatingPart&) = delete;

    // Hands a chunk to the thread; waits while kMaxQueuedChunks are still queued.
    void append(std::string chunk);
    static constexpr size_t kMaxQueuedChunks = 4;
    // Ends the stream and waits for the thread; throws Error when deflating failed.
    Result finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    bool m_closed = false;
    bool m_finished = false; // the thread has ended (deflated all or failed)
    std::exception_ptr m_error;
    Result m_result;
    std::thread m_thread;
};

// Deflates whole parts (deflatePart) on a thread of its own, in the order they are handed
// over, so that the many small parts of a merge (a header and a footer per record) are
// compressed while the merge goes on instead of on the merging thread.
class PartDeflater {
public:
    PartDeflater();
    ~PartDeflater(); // stops and joins the thread; parts not deflated yet are dropped
    PartDeflater(const PartDeflater&) = delete;
    PartDeflater& operator=(const PartDeflater&) = delete;

    // Queues a part; returns the ticket that result() takes.
    size_t submit(std::string part);
    // Waits until the part of `ticket` is deflated. The result stays valid as long as this
    // object. Throws Error when deflating that part failed.
    const DeflatingPart::Result& result(size_t ticket);
    // Waits for every part queued so far; throws Error when one failed.
    void finishAll();

private:
    struct Job {
        std::string input;
        DeflatingPart::Result output;
        std::exception_ptr error;
        bool done = false;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs; // a deque keeps the jobs in place while more are queued
    size_t m_next = 0;      // the first job the thread has not taken yet
    bool m_closed = false;
    std::thread m_thread;
};

// Deflates a whole part at once. Window and hash table are sized to the part: the many small
// parts of a merge (headers and footers per record) then cost no large table to clear each.
DeflatingPart::Result deflatePart(const char* data, size_t size);

} // namespace platform::word
