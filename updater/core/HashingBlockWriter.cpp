#include "updater/core/HashingBlockWriter.h"

#include <cstring>

namespace updater {

HashingBlockWriter::HashingBlockWriter(WriteBlock write, bool hash, std::size_t blockSize, std::size_t blocks)
    : m_write(std::move(write)), m_blockSize(blockSize),
      m_blocks(hash ? std::max<std::size_t>(blocks, 2) : 1) {
    for (Block& block : m_blocks) {
        block.data = std::make_unique<char[]>(m_blockSize);
        m_free.push_back(&block);
    }
    m_current = m_free.back();
    m_free.pop_back();
    if (hash) {
        m_hash.emplace();
        m_thread = std::thread([this] { hashLoop(); });
    }
}

HashingBlockWriter::~HashingBlockWriter() {
    stopHashing();
}

void HashingBlockWriter::stopHashing() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HashingBlockWriter::append(const char* data, std::size_t size) {
    while (size > 0) {
        const std::size_t take = std::min(size, m_blockSize - m_current->size);
        std::memcpy(m_current->data.get() + m_current->size, data, take);
        m_current->size += take;
        data += take;
        size -= take;
        if (m_current->size == m_blockSize)
            flush();
    }
}

// Hands the current block to the hash, writes it meanwhile (both only read it) and goes on
// with a free block.
void HashingBlockWriter::flush() {
    if (!m_hash) {
        if (m_current->size > 0)
            m_write(m_current->data.get(), m_current->size);
        m_current->size = 0;
        return;
    }
    Block* const full = m_current;
    const std::size_t size = full->size;
    {
        std::lock_guard lock(m_mutex);
        m_toHash.push_back(full);
    }
    m_changed.notify_all();
    // The block is not reused before this thread has taken a free one below, so the hash thread
    // may read it while it is written. A failed write leaves the block with the hash; the
    // destructor stops the hash thread.
    m_current = nullptr;
    m_write(full->data.get(), size);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_current = m_free.back();
    m_free.pop_back();
    m_current->size = 0;
}

void HashingBlockWriter::hashLoop() {
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_abandoned || m_noMoreBlocks || !m_toHash.empty(); });
            if (m_abandoned || m_toHash.empty())
                return;
            block = m_toHash.front();
            m_toHash.pop_front();
        }
        // The hash runs outside the lock, so the receive loop can queue the next block meanwhile.
        m_hash->update(block->data.get(), block->size);
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(block);
        }
        m_changed.notify_all();
    }
}

std::optional<platform::signature::Digest> HashingBlockWriter::finish() {
    if (m_current->size > 0)
        flush();
    if (!m_hash)
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        m_noMoreBlocks = true;
    }
    m_changed.notify_all();
    m_thread.join();
    return m_hash->final();
}

} // namespace updater
