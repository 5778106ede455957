#pragma once

#include "platform/signature/Blake2b.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace updater {

// Gathers the small pieces of a received body into large blocks, writes each full block in the
// calling thread and, when asked, hashes the body with BLAKE2b-512 on a thread of its own, so
// that hashing runs alongside the transfer instead of after it or in its way. A block comes
// back for reuse once it is hashed; at most `blocks` of them exist, so a hash that falls behind
// slows the receive loop instead of filling memory.
class HashingBlockWriter {
public:
    using WriteBlock = std::function<void(const char* data, std::size_t size)>;

    HashingBlockWriter(WriteBlock write, bool hash, std::size_t blockSize, std::size_t blocks = 8);
    // Stops the hash thread if finish() was not reached (a failed or cancelled download).
    ~HashingBlockWriter();
    HashingBlockWriter(const HashingBlockWriter&) = delete;
    HashingBlockWriter& operator=(const HashingBlockWriter&) = delete;

    // Copies a piece; a block that becomes full is written (an exception of the write function
    // passes through; the writer is not used again after it) and handed to the hash.
    void append(const char* data, std::size_t size);
    // Writes what is left and waits for the hash: the digest of every byte appended, or
    // nothing when no hash was asked for.
    std::optional<platform::signature::Digest> finish();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    void flush();
    void hashLoop();
    void stopHashing();

    WriteBlock m_write;
    std::size_t m_blockSize;
    std::vector<Block> m_blocks;
    Block* m_current = nullptr;

    std::optional<platform::signature::Blake2b512> m_hash;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Block*> m_toHash; // full blocks in body order
    std::vector<Block*> m_free;
    bool m_noMoreBlocks = false;
    bool m_abandoned = false;
    std::thread m_thread;
};

} // namespace updater
