#include "platform/wordprocessor/DeflatingPart.h"

#include "platform/core/Error.h"

#include <QString>
#include <algorithm>
#include <zlib.h>

namespace platform::word {

DeflatingPart::DeflatingPart() : m_thread([this] { run(); }) {}

DeflatingPart::~DeflatingPart() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DeflatingPart::append(std::string chunk) {
    if (chunk.empty())
        return;
    {
        // The producer waits while the queue is full, so that a part produced faster than it
        // is deflated holds a few chunks in memory, not all of them.
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_queue.size() < kMaxQueuedChunks || m_finished; });
        if (m_finished)
            return; // deflating failed; finish() reports it
        m_queue.push_back(std::move(chunk));
    }
    m_changed.notify_all();
}

DeflatingPart::Result DeflatingPart::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_error)
        std::rethrow_exception(m_error);
    return std::move(m_result);
}

void DeflatingPart::run() {
    try {
        z_stream stream{};
        // Level 1 and a raw stream (no zlib header): what a zip entry holds.
        if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error(QStringLiteral("Das Dokument kann nicht komprimiert werden."),
                        QStringLiteral("deflateInit2 failed"));
        uLong crc = crc32(0, nullptr, 0);
        char out[65536];
        const auto pump = [&](const std::string* chunk, int flush) {
            if (chunk) {
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk->data()));
                stream.avail_in = uInt(chunk->size());
            }
            int status = Z_OK;
            do {
                stream.next_out = reinterpret_cast<Bytef*>(out);
                stream.avail_out = sizeof out;
                status = deflate(&stream, flush);
                if (status == Z_STREAM_ERROR) {
                    deflateEnd(&stream);
                    throw Error(QStringLiteral("Das Dokument kann nicht komprimiert werden."),
                                QStringLiteral("deflate failed"));
                }
                m_result.data.append(out, sizeof out - stream.avail_out);
            } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        };
        for (;;) {
            std::string chunk;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_closed || !m_queue.empty(); });
                if (m_queue.empty())
                    break;
                chunk = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all(); // room for the producer
            // Chunks stay below 4 GB: each is one record's copy of the body.
            crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
            m_result.size += chunk.size();
            pump(&chunk, Z_NO_FLUSH);
        }
        pump(nullptr, Z_FINISH);
        deflateEnd(&stream);
        m_result.crc = uint32_t(crc);
    } catch (...) {
        m_error = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

PartDeflater::PartDeflater() : m_thread([this] { run(); }) {}

PartDeflater::~PartDeflater() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

size_t PartDeflater::submit(std::string part) {
    size_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = m_jobs.size();
        m_jobs.push_back(Job{std::move(part), {}, {}, false});
    }
    m_changed.notify_all();
    return ticket;
}

const DeflatingPart::Result& PartDeflater::result(size_t ticket) {
    std::unique_lock lock(m_mutex);
    Job& job = m_jobs.at(ticket);
    m_changed.wait(lock, [&] { return job.done; });
    if (job.error)
        std::rethrow_exception(job.error);
    return job.output;
}

void PartDeflater::finishAll() {
    size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = m_jobs.size();
    }
    for (size_t ticket = 0; ticket < count; ++ticket)
        result(ticket);
}

void PartDeflater::run() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closed || m_next < m_jobs.size(); });
            if (m_closed)
                return;
            job = &m_jobs[m_next++];
        }
        DeflatingPart::Result output;
        std::exception_ptr error;
        try {
            output = deflatePart(job->input.data(), job->input.size());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            job->output = std::move(output);
            job->error = error;
            job->done = true;
            job->input = std::string();
        }
        m_changed.notify_all();
    }
}

DeflatingPart::Result deflatePart(const char* data, size_t size) {
    int windowBits = 9;
    while (windowBits < MAX_WBITS && (size_t(1) << windowBits) < size)
        ++windowBits;
    const int memLevel = std::clamp(windowBits - 7, 1, 8);
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error(QStringLiteral("Das Dokument kann nicht komprimiert werden."),
                    QStringLiteral("deflateInit2 failed"));
    DeflatingPart::Result result;
    result.size = size;
    result.crc = uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
    result.data.resize(deflateBound(&stream, uLong(size)));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(result.data.data());
    stream.avail_out = uInt(result.data.size());
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw Error(QStringLiteral("Das Dokument kann nicht komprimiert werden."),
                    QStringLiteral("deflate returned %1").arg(status));
    result.data.resize(stream.total_out);
    return result;
}

} // namespace platform::word
