/*
 * Opens a zip container read-only, indexes its entries by a normalised name and inflates them
 * chunk by chunk. The reading methods go through stream(), which checks the size limits before a
 * chunk reaches its sink, so the parsers built on it need no limits of their own. The byte total
 * lives in the object and grows over all calls, so re-reading an entry uses up the same budget
 * again.
 */
#include "platform/spreadsheet/ZipArchive.h"

#include "platform/core/Error.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <zip.h>

namespace platform::sheet {

namespace {

// The text belongs to the error object, so it is copied into a QString before zip_error_fini()
// releases it.
QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Closes an open entry on every path.
struct EntryHandle {
    // Null when opening failed; the destructor then has nothing to close.
    zip_file_t* file;
    ~EntryHandle() {
        if (file)
            zip_fclose(file);
    }
};

} // namespace

ZipArchive::ZipArchive(const QString& path, qint64 maxEntryBytes, qint64 maxTotalBytes,
                       std::function<void(qint64, qint64)> progress)
    : m_path(path), m_maxEntryBytes(maxEntryBytes), m_maxTotalBytes(maxTotalBytes),
      m_progress(std::move(progress)) {
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip)
        throw Error(
            QStringLiteral("Die Datei \"%1\" ist keine gültige Arbeitsmappe (kein lesbares ZIP-Archiv).")
                .arg(path),
            QStringLiteral("zip_open: %1").arg(zipErrorText(code)));
    const zip_int64_t entries = zip_get_num_entries(m_zip, 0);
    // The cap limits just the memory reserved up front. An archive with more than 65536 entries is
    // still indexed in full, as the hash grows.
    m_index.reserve(qsizetype(std::min<zip_int64_t>(entries, 1 << 16)));
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        const QString k = key(QString::fromUtf8(name));
        // The first entry wins: of "XL/Workbook.xml" at index 2 and "xl\workbook.xml" at index 7,
        // both with the key "xl/workbook.xml", index 2 stays.
        if (!m_index.contains(k))
            m_index.insert(k, i);
    }
}

QString ZipArchive::key(const QString& name) {
    QString k = name.toLower();
    k.replace(u'\\', u'/');
    return k;
}

ZipArchive::~ZipArchive() {
    // Closes the archive without writing anything back.
    if (m_zip)
        zip_discard(m_zip);
}

qint64 ZipArchive::indexOf(const QString& name) const {
    // -1 stands for a missing name, because 0 is a valid entry index.
    return m_index.value(key(name), -1);
}

bool ZipArchive::contains(const QString& name) const {
    return indexOf(name) >= 0;
}

void ZipArchive::damaged(const QString& entry, const QString& detail) const {
    throw Error(
        QStringLiteral("Die Arbeitsmappe \"%1\" ist beschädigt und kann nicht gelesen werden (Teil \"%2\").")
            .arg(m_path, entry),
        detail);
}

void ZipArchive::stream(const QString& name, const std::function<void(const char*, qint64)>& sink) const {
    const qint64 index = indexOf(name);
    if (index < 0)
        damaged(name, QStringLiteral("entry missing"));
    // Held by a local object since the limit checks, the sink and the progress callback below may
    // all leave by exception.
    EntryHandle entry{zip_fopen_index(m_zip, zip_uint64_t(index), 0)};
    if (!entry.file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD)
            throw Error(
                QStringLiteral("Die Arbeitsmappe \"%1\" ist verschlüsselt und kann nicht gelesen werden.")
                    .arg(m_path),
                QStringLiteral("zip entry %1 encrypted").arg(name));
        damaged(name, QString::fromUtf8(zip_strerror(m_zip)));
    }
    // libzip does not enforce the declared size, so the inflated bytes are counted here.
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Stays 0 when the archive gives no size; the early check then passes and the counting below
    // decides alone.
    const qint64 declared =
        zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            ? qint64(stat.size)
            : 0;
    const auto tooLarge = [&] {
        throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" wird nicht gelesen: ihr Teil \"%2\" ist entpackt "
                                   "größer als %3 MB.")
                        .arg(m_path, name)
                        .arg(m_maxEntryBytes / (1024 * 1024)),
                    QStringLiteral("inflated size limit %1 bytes exceeded").arg(m_maxEntryBytes));
    };
    // An entry that declares more than the limit is refused before anything is inflated; one
    // that declares less but inflates further is caught by the count below.
    if (declared > m_maxEntryBytes)
        tooLarge();
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry.file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            damaged(name, QString::fromUtf8(zip_file_strerror(entry.file)));
        if (n == 0)
            break;
        // Both limits are tested before the sink sees the chunk. With a limit of 300000 bytes and
        // two full reads of 262144, the second brings the total to 524288 and is never delivered.
        total += n;
        if (total > m_maxEntryBytes)
            tooLarge();
        m_totalBytes += n;
        if (m_totalBytes > m_maxTotalBytes)
            throw Error(QStringLiteral("Die Arbeitsmappe \"%1\" wird nicht gelesen: ihre Teile sind entpackt "
                                       "zusammen größer als %2 MB.")
                            .arg(m_path)
                            .arg(m_maxTotalBytes / (1024 * 1024)),
                        QStringLiteral("inflated workbook limit %1 bytes exceeded at %2")
                            .arg(m_maxTotalBytes)
                            .arg(name));
        sink(buffer.constData(), n);
        // An entry may inflate beyond its declared size; the maximum keeps the reported total from
        // falling below the bytes done.
        if (m_progress)
            m_progress(total, std::max(declared, total));
    }
}

QByteArray ZipArchive::read(const QString& name) const {
    QByteArray all;
    stream(name, [&](const char* data, qint64 size) { all.append(data, size); });
    return all;
}

void ZipArchive::streamFastXml(const QString& name, FastXmlScanner::Handler& handler) const {
    FastXmlScanner scanner(handler);
    try {
        stream(name, [&](const char* data, qint64 size) { scanner.feed(data, size_t(size)); });
        // Only after the last chunk can the scanner tell an unfinished document from one still
        // arriving.
        scanner.finish();
    } catch (const FastXmlError& e) {
        damaged(name, QStringLiteral("XML: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ZipArchive::streamXml(const QString& name, const std::function<void(QXmlStreamReader&)>& onToken) const {
    QXmlStreamReader xml;
    bool ended = false;
    // Takes the tokens the data so far allows. Invalid comes both when the data runs out and on
    // real errors; the error code below separates the two.
    auto drain = [&] {
        while (!ended) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            onToken(xml);
            ended = token == QXmlStreamReader::EndDocument;
        }
        // Running out of data only means the next chunk is needed.
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            damaged(name, QStringLiteral("XML line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    };
    stream(name, [&](const char* data, qint64 size) {
        // Chunks after the end of the document are still inflated and counted by stream(), but no
        // longer parsed.
        if (ended)
            return;
        // The bytes are copied, as stream() reuses its buffer for the next chunk.
        xml.addData(QByteArray(data, size));
        drain();
    });
    // Also catches an empty entry, for which the sink is never called.
    if (!ended)
        damaged(name, QStringLiteral("XML ends early at line %1").arg(xml.lineNumber()));
}

} // namespace platform::sheet
