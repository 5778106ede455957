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

    void append(std::string chunk);
    // Ends the stream and waits for the thread; throws Error when deflating failed.
    Result finish();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    bool m_closed = false;
    bool m_finished = false;
    std::exception_ptr m_error;
    Result m_result;
    std::thread m_thread;
};

// Deflates a whole part at once. Window and hash table are sized to the part: the many small
// parts of a merge (headers and footers per record) then cost no large table to clear each.
DeflatingPart::Result deflatePart(const char* data, size_t size);

} // namespace platform::word
