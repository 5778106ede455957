#include "platform/wordprocessor/DocxPackage.h"

#include "platform/core/Error.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <vector>
#include <zip.h>

namespace platform::word {

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

// The package is built in memory and written to the file in one piece at close(): libzip
// writing a file itself makes a few small writes and seeks per part (thousands for a merge),
// and it writes a new file and renames it over `path`, so a caller holding `path` open (as
// SafeFileWriter does, to sync it) would keep the old, empty file.
PackageWriter::PackageWriter(const QString& path) : m_path(path) {
    zip_error_t error;
    zip_error_init(&error);
    m_buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (m_buffer)
        m_zip = zip_open_from_source(m_buffer, ZIP_TRUNCATE, &error);
    const QString reason = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    if (!m_zip) {
        if (m_buffer)
            zip_source_free(m_buffer);
        m_buffer = nullptr;
        throw Error(QStringLiteral("Die Datei „%1“ kann nicht angelegt werden.").arg(shown(path)),
                    QStringLiteral("zip_open_from_source %1: %2").arg(path, reason));
    }
    // The archive owns the buffer now; this reference keeps it past zip_close.
    zip_source_keep(m_buffer);
}

PackageWriter::~PackageWriter() {
    if (m_zip)
        zip_discard(m_zip);
    if (m_buffer)
        zip_source_free(m_buffer);
}

void PackageWriter::fail(const QString& what) const {
    throw Error(QStringLiteral("Das Dokument „%1“ kann nicht geschrieben werden.").arg(shown(m_path)),
                what + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(m_zip)));
}

zip_int64_t PackageWriter::addSource(const QString& name, zip_source_t* source, bool compress) {
    if (!source)
        fail(QStringLiteral("zip source for ") + name);
    const zip_int64_t index =
        zip_file_add(m_zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(QStringLiteral("zip_file_add ") + name);
    }
    if (compress)
        zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    return index;
}

// Parts up to this size are deflated here with tables sized to them (see deflatePart); larger
// ones are left to libzip.
constexpr size_t kSmallPartBytes = size_t(1) << 20;

void PackageWriter::add(const QString& name, QByteArray data) {
    if (!data.isEmpty() && size_t(data.size()) <= kSmallPartBytes) {
        addSmall(name, data.toStdString());
        return;
    }
    m_bytes.push_back(std::move(data));
    const QByteArray& kept = m_bytes.back();
    addSource(name, zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0), true);
}

void PackageWriter::addStored(const QString& name, QByteArray data) {
    m_bytes.push_back(std::move(data));
    const QByteArray& kept = m_bytes.back();
    const zip_int64_t index =
        addSource(name, zip_source_buffer(m_zip, kept.constData(), zip_uint64_t(kept.size()), 0), false);
    zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
}

void PackageWriter::add(const QString& name, std::string data) {
    if (!data.empty() && data.size() <= kSmallPartBytes) {
        addSmall(name, std::move(data));
        return;
    }
    m_strings.push_back(std::move(data));
    const std::string& kept = m_strings.back();
    addSource(name, zip_source_buffer(m_zip, kept.data(), zip_uint64_t(kept.size()), 0), true);
}

namespace {

// A zip source that hands libzip a part's deflated bytes with their sizes and checksum, so
// that libzip writes them as they are. A part still being deflated (`deflater` and `ticket`)
// is waited for when libzip first asks for it.
struct DeflatedSource {
    const DeflatingPart::Result* part;
    PartDeflater* deflater = nullptr;
    size_t ticket = 0;
    size_t position = 0;
    zip_error_t error;
};

zip_int64_t deflatedSource(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<DeflatedSource*>(user);
    if (!source->part &&
        (command == ZIP_SOURCE_OPEN || command == ZIP_SOURCE_READ || command == ZIP_SOURCE_STAT)) {
        try {
            source->part = &source->deflater->result(source->ticket);
        } catch (...) {
            zip_error_set(&source->error, ZIP_ER_INTERNAL, 0);
            return -1;
        }
    }
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source->position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const size_t left = source->part->data.size() - source->position;
        const size_t n = std::min<size_t>(left, size_t(length));
        std::memcpy(data, source->part->data.data() + source->position, n);
        source->position += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = source->part->size;
        st->comp_size = source->part->data.size();
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = source->part->crc;
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

namespace {

zip_source_t* deflatedZipSource(zip_t* zip, DeflatedSource* source) {
    zip_error_init(&source->error);
    zip_source_t* zipSource = zip_source_function(zip, deflatedSource, source);
    if (!zipSource) {
        zip_error_fini(&source->error);
        delete source;
    }
    return zipSource;
}

} // namespace

void PackageWriter::addDeflated(const QString& name, DeflatingPart::Result data) {
    m_deflated.push_back(std::move(data));
    addSource(name, deflatedZipSource(m_zip, new DeflatedSource{&m_deflated.back(), nullptr, 0, 0, {}}),
              false);
}

void PackageWriter::addSmall(const QString& name, std::string data) {
    if (!m_smallParts)
        m_smallParts = std::make_unique<PartDeflater>();
    const size_t ticket = m_smallParts->submit(std::move(data));
    addSource(name, deflatedZipSource(m_zip, new DeflatedSource{nullptr, m_smallParts.get(), ticket, 0, {}}),
              false);
}

void PackageWriter::copy(const zip::ZipPackage& from, const QString& name) {
    const qint64 index = from.indexOf(name);
    if (index < 0)
        return;
    addSource(name, zip_source_zip(m_zip, from.handle(), zip_uint64_t(index), 0, 0, -1), false);
}

void PackageWriter::writeBuffer() {
    QFile file(m_path);
    const auto failed = [&](const QString& what) {
        throw Error(QStringLiteral("Das Dokument „%1“ kann nicht geschrieben werden.").arg(shown(m_path)),
                    what);
    };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(m_buffer, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
        failed(QStringLiteral("zip_source_stat: ") +
               QString::fromUtf8(zip_error_strerror(zip_source_error(m_buffer))));
    if (zip_source_open(m_buffer) != 0)
        failed(QStringLiteral("zip_source_open: ") +
               QString::fromUtf8(zip_error_strerror(zip_source_error(m_buffer))));
    const auto closeSource = qScopeGuard([&] { zip_source_close(m_buffer); });
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failed(QStringLiteral("open: ") + file.errorString());
    std::vector<char> chunk(size_t(1) << 20);
    zip_uint64_t left = st.size;
    while (left > 0) {
        const zip_int64_t n =
            zip_source_read(m_buffer, chunk.data(), std::min<zip_uint64_t>(left, chunk.size()));
        if (n <= 0)
            failed(QStringLiteral("zip_source_read: ") +
                   QString::fromUtf8(zip_error_strerror(zip_source_error(m_buffer))));
        if (file.write(chunk.data(), n) != n)
            failed(QStringLiteral("write: ") + file.errorString());
        left -= zip_uint64_t(n);
    }
    if (!file.flush())
        failed(QStringLiteral("flush: ") + file.errorString());
    file.close();
}

void PackageWriter::close() {
    // A part that could not be deflated fails here with its own reason.
    if (m_smallParts)
        m_smallParts->finishAll();
    if (zip_close(m_zip) != 0)
        fail(QStringLiteral("zip_close"));
    m_zip = nullptr;
    writeBuffer();
    m_bytes.clear();
    m_strings.clear();
    m_deflated.clear();
    m_smallParts.reset();
}

} // namespace platform::word
