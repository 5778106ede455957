#include "platform/spreadsheet/PackageXml.h"

#include <QXmlStreamReader>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>
#include <zip.h>

namespace platform::sheet {

// Inflates one entry on a second thread into a few recycled chunk buffers, which the reading
// thread takes in order. Every failure of the inflating side (damaged, too large, encrypted)
// reaches the reader after the chunks inflated before it, as without the thread; when the
// reader stops early (its own error), the inflating thread is stopped and joined first.
class InflateAhead {
public:
    // Inflated bytes, or a progress report of the package (size 0).
    struct Chunk {
        std::vector<char> bytes;
        qint64 size = 0;
        std::optional<std::pair<qint64, qint64>> progress;
    };

    InflateAhead(const zip::ZipPackage& package, const QString& name, ProgressRelay& relay) : m_relay(relay) {
        // A report follows the chunk it was made after (the package reports after each chunk).
        m_relay.m_divert = [this](qint64 done, qint64 total) {
            {
                const std::lock_guard lock(m_mutex);
                Chunk report;
                report.progress = std::make_pair(done, total);
                m_full.push_back(std::move(report));
            }
            m_changed.notify_all();
        };
        m_worker = std::thread([this, &package, name] { run(package, name); });
    }

    ~InflateAhead() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_worker.join();
        m_relay.m_divert = nullptr;
    }

    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // The next chunk, or null at the end of the entry; rethrows the inflating side's failure.
    // The chunk stays valid until the next call.
    const Chunk* next() {
        std::unique_lock lock(m_mutex);
        if (m_current) {
            if (m_current->bytes.capacity() > 0)
                m_free.push_back(std::move(*m_current));
            m_current.reset();
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return !m_full.empty() || m_ended; });
        if (m_full.empty()) {
            if (m_failure)
                std::rethrow_exception(m_failure);
            return nullptr;
        }
        m_current = std::move(m_full.front());
        m_full.pop_front();
        return &*m_current;
    }

    void report(const Chunk& chunk) const {
        if (chunk.progress && m_relay.m_target)
            m_relay.m_target(chunk.progress->first, chunk.progress->second);
    }

private:
    static constexpr size_t kChunks = 8;
    struct Stopped {};

    void run(const zip::ZipPackage& package, const QString& name) {
        std::exception_ptr failure;
        try {
            package.stream(name, [this](const char* data, qint64 size) { put(data, size); });
        } catch (const Stopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        m_failure = failure;
        m_ended = true;
        m_changed.notify_all();
    }

    void put(const char* data, qint64 size) {
        Chunk chunk;
        {
            std::unique_lock lock(m_mutex);
            // Reports between the chunks count too: at most kChunks / 2 chunks wait.
            m_changed.wait(lock,
                           [this] { return m_stopped || m_full.size() + (m_current ? 1 : 0) < kChunks; });
            if (m_stopped)
                throw Stopped{};
            if (!m_free.empty()) {
                chunk = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        chunk.bytes.assign(data, data + size);
        chunk.size = size;
        chunk.progress.reset();
        {
            const std::lock_guard lock(m_mutex);
            m_full.push_back(std::move(chunk));
        }
        m_changed.notify_all();
    }

    ProgressRelay& m_relay;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_full;
    std::vector<Chunk> m_free;
    std::optional<Chunk> m_current;
    bool m_stopped = false;
    bool m_ended = false;
    std::exception_ptr m_failure;
    std::thread m_worker;
};

namespace {

// Below this declared size an entry is inflated on the reading thread: starting a thread would
// cost more than it saves.
constexpr zip_uint64_t kInflateAheadBytes = 1024 * 1024;

bool worthInflatingAhead(const zip::ZipPackage& package, const QString& name) {
    const qint64 index = package.indexOf(name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    return index >= 0 && zip_stat_index(package.handle(), zip_uint64_t(index), 0, &stat) == 0 &&
           (stat.valid & ZIP_STAT_SIZE) && stat.size >= kInflateAheadBytes;
}

} // namespace

void streamFastXml(const zip::ZipPackage& package, const QString& name, FastXmlScanner::Handler& handler,
                   ProgressRelay& progress) {
    FastXmlScanner scanner(handler);
    try {
        if (worthInflatingAhead(package, name)) {
            InflateAhead ahead(package, name, progress);
            while (const InflateAhead::Chunk* chunk = ahead.next()) {
                if (chunk->size > 0)
                    scanner.feed(chunk->bytes.data(), size_t(chunk->size));
                ahead.report(*chunk);
            }
        } else {
            package.stream(name, [&](const char* data, qint64 size) { scanner.feed(data, size_t(size)); });
        }
        scanner.finish();
    } catch (const FastXmlError& e) {
        package.damaged(name, QStringLiteral("XML: %1").arg(QString::fromUtf8(e.what())));
    }
}

void streamXml(const zip::ZipPackage& package, const QString& name,
               const std::function<void(QXmlStreamReader&)>& onToken) {
    QXmlStreamReader xml;
    bool ended = false;
    auto drain = [&] {
        while (!ended) {
            const auto token = xml.readNext();
            // Invalid stands for a real error as well as for a chunk that is used up; the check
            // after the loop tells them apart.
            if (token == QXmlStreamReader::Invalid)
                break;
            onToken(xml);
            ended = token == QXmlStreamReader::EndDocument;
        }
        // Running out of data only means the next chunk is needed.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            package.damaged(name,
                            QStringLiteral("XML line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    };
    package.stream(name, [&](const char* data, qint64 size) {
        if (ended)
            return;
        xml.addData(QByteArray(data, size));
        drain();
    });
    // An entry without any data also ends here, since EndDocument was never reached.
    if (!ended)
        package.damaged(name, QStringLiteral("XML ends early at line %1").arg(xml.lineNumber()));
}

} // namespace platform::sheet
