#include "updater/core/HashingBlockWriter.h"

#include <algorithm>
#include <cstring>

namespace updater {

HashingBlockWriter::HashingBlockWriter(WriteBlock write, bool hash, std::size_t blockSize, std::size_t blocks)
    : m_write(std::move(write)), m_blockSize(blockSize), m_blocks(std::max<std::size_t>(blocks, 2)) {
    for (Block& block : m_blocks)
        block.data = std::make_unique<char[]>(m_blockSize);
    if (hash)
        m_hash.emplace();
    try {
        m_writer = std::thread(
            [this] { follow(m_written, [this](const Block& b) { m_write(b.data.get(), b.size); }); });
        if (m_hash)
            m_hasher = std::thread([this] {
                follow(m_hashed, [this](const Block& b) { m_hash->update(b.data.get(), b.size); });
            });
    } catch (...) {
        // No destructor runs for a constructor that throws: stop a thread that did start.
        stopThreads();
        throw;
    }
}

HashingBlockWriter::~HashingBlockWriter() {
    stopThreads();
}

void HashingBlockWriter::stopThreads() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    for (std::thread* t : {&m_writer, &m_hasher})
        if (t->joinable())
            t->join();
}

void HashingBlockWriter::append(const char* data, std::size_t size) {
    while (size > 0) {
        Block& current = slot(m_handedOn);
        const std::size_t take = std::min(size, m_blockSize - current.size);
        std::memcpy(current.data.get() + current.size, data, take);
        current.size += take;
        data += take;
        size -= take;
        if (current.size == m_blockSize)
            handOn();
    }
}

// Passes the current block to both threads and waits until the slot of the next one has been
// written and hashed (at once, unless the disk or the hash is m_blocks blocks behind).
void HashingBlockWriter::handOn() {
    std::unique_lock lock(m_mutex);
    ++m_handedOn;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_failure || m_handedOn - released() < m_blocks.size(); });
    if (m_failure)
        std::rethrow_exception(m_failure);
    slot(m_handedOn).size = 0;
}

std::uint64_t HashingBlockWriter::released() const {
    return m_hash ? std::min(m_written, m_hashed) : m_written;
}

void HashingBlockWriter::follow(std::uint64_t& done, const std::function<void(const Block&)>& work) {
    for (std::uint64_t n = 0;; ++n) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock,
                           [&] { return m_abandoned || m_failure || m_noMoreBlocks || n < m_handedOn; });
            if (m_abandoned || m_failure || n >= m_handedOn)
                return;
        }
        // The block is read outside the lock; the receive loop does not touch it again before
        // both threads are done with it.
        try {
            work(slot(n));
        } catch (...) {
            std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
            m_changed.notify_all();
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            done = n + 1;
        }
        m_changed.notify_all();
    }
}

std::optional<platform::signature::Digest> HashingBlockWriter::finish() {
    {
        std::unique_lock lock(m_mutex);
        if (m_failure)
            std::rethrow_exception(m_failure);
        // The last block may be short; no block is filled after it, so there is nothing to
        // wait for here.
        if (slot(m_handedOn).size > 0)
            ++m_handedOn;
        m_noMoreBlocks = true;
    }
    m_changed.notify_all();
    for (std::thread* t : {&m_writer, &m_hasher})
        if (t->joinable())
            t->join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (!m_hash)
        return std::nullopt;
    return m_hash->final();
}

} // namespace updater
