#pragma once

#include "platform/signature/Blake2b.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace updater {

// Gathers the small pieces of a received body into large blocks and hands each full block to a
// thread that writes it and, when asked, to a second one that hashes the body with BLAKE2b-512,
// so that the receive loop only copies: it never waits for the disk or the hash while a free
// block is left. Both threads read the same block; it comes back for reuse once both are done
// with it. At most `blocks` blocks exist, so a disk or hash that falls behind slows the
// receive loop instead of filling memory.
class HashingBlockWriter {
public:
    // Runs on the writing thread, one block after the other in body order.
    using WriteBlock = std::function<void(const char* data, std::size_t size)>;

    HashingBlockWriter(WriteBlock write, bool hash, std::size_t blockSize, std::size_t blocks = 8);
    // Stops both threads if finish() was not reached (a failed or cancelled download); blocks
    // not written by then are dropped.
    ~HashingBlockWriter();
    HashingBlockWriter(const HashingBlockWriter&) = delete;
    HashingBlockWriter& operator=(const HashingBlockWriter&) = delete;

    // Copies a piece; a block that becomes full is handed on. Throws the exception of a write
    // that failed meanwhile (the writer is not used again after it); nothing is written after
    // a failed write.
    void append(const char* data, std::size_t size);
    // Hands on what is left and waits until everything is written and hashed: the digest of
    // every byte appended, or nothing when no hash was asked for. Throws the exception of a
    // failed write.
    std::optional<platform::signature::Digest> finish();

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };

    // Blocks are numbered in body order; block n lies in slot n % m_blocks.size().
    Block& slot(std::uint64_t n) { return m_blocks[n % m_blocks.size()]; }
    void handOn();
    // Blocks both threads are done with.
    std::uint64_t released() const;
    // The loop of the writing or the hashing thread: `work` for blocks 0, 1, ... as they are
    // handed on, `done` counting them, until the end, a failure of either thread or abandon.
    void follow(std::uint64_t& done, const std::function<void(const Block&)>& work);
    void stopThreads();

    WriteBlock m_write;
    std::size_t m_blockSize;
    std::vector<Block> m_blocks;
    std::optional<platform::signature::Blake2b512> m_hash;

    // The receive loop fills block m_handedOn; the threads follow behind it.
    std::uint64_t m_handedOn = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_written = 0; // blocks written
    std::uint64_t m_hashed = 0;  // blocks hashed
    bool m_noMoreBlocks = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure; // of a write (or the hash); both threads stop at it
    std::thread m_writer;
    std::thread m_hasher;
};

} // namespace updater
