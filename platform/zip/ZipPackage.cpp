#include "platform/zip/ZipPackage.h"

#include "platform/core/Strings.h"

#include "platform/core/Error.h"
#include "platform/core/LibraryPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <zip.h>

namespace platform::zip {

DocumentKind excelWorkbook() {
    return {QStringLiteral("Excel-Arbeitsmappe"), QStringLiteral("keine Excel-Arbeitsmappe")};
}

DocumentKind openDocumentSpreadsheet() {
    return {QStringLiteral("OpenDocument-Tabelle"), QStringLiteral("keine OpenDocument-Tabelle")};
}

DocumentKind wordDocument() {
    return {QStringLiteral("Word-Dokument"), QStringLiteral("kein Word-Dokument")};
}

DocumentKind openDocumentText() {
    return {QStringLiteral("OpenDocument-Text"), QStringLiteral("kein OpenDocument-Text")};
}

namespace {

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Closes an open entry on every path.
struct EntryHandle {
    zip_file_t* file;
    ~EntryHandle() {
        if (file)
            zip_fclose(file);
    }
};

} // namespace

ZipPackage::ZipPackage(const QString& path, DocumentKind kind, ZipLimits limits, Progress progress)
    : m_path(path), m_kind(std::move(kind)), m_limits(limits), m_progress(std::move(progress)) {
    const QFileInfo info(path);
    if (!info.exists())
        throw Error(QStringLiteral("Die Datei „%1“ wurde nicht gefunden.").arg(shownPath()),
                    QStringLiteral("missing file %1").arg(path));
    if (!info.isFile())
        throw Error(QStringLiteral("„%1“ ist keine Datei.").arg(shownPath()),
                    QStringLiteral("not a file %1").arg(path));
    int code = 0;
    m_zip = zip_open(utf8LibraryPath(path).constData(), ZIP_RDONLY, &code);
    if (!m_zip)
        throw Error(QStringLiteral("Die Datei „%1“ ist %2: sie ist kein lesbares ZIP-Archiv oder sie ist "
                                   "beschädigt.")
                        .arg(shownPath(), m_kind.notA),
                    QStringLiteral("zip_open %1: %2").arg(path, zipErrorText(code)));
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(qsizetype(std::min<zip_int64_t>(count, 1 << 16)));
    m_index.reserve(qsizetype(std::min<zip_int64_t>(count, 1 << 16)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        m_entries << (name ? QString::fromUtf8(name) : QString());
        if (!name)
            continue;
        const QString k = key(m_entries.back());
        if (!m_index.contains(k))
            m_index.insert(k, i);
    }
}

ZipPackage::~ZipPackage() {
    if (m_zip)
        zip_discard(m_zip);
}

QString ZipPackage::shownPath() const {
    return QDir::toNativeSeparators(m_path);
}

QString ZipPackage::key(const QString& name) {
    QString k = name.toLower();
    k.replace(u'\\', u'/');
    if (k.startsWith(u'/'))
        k.remove(0, 1);
    return k;
}

qint64 ZipPackage::indexOf(const QString& name) const {
    return m_index.value(key(name), -1);
}

QString ZipPackage::find(const QString& name) const {
    const qint64 index = indexOf(name);
    return index < 0 ? QString() : m_entries.at(qsizetype(index));
}

void ZipPackage::damaged(const QString& entry, const QString& detail) const {
    throw Error(QStringLiteral("Die Datei „%1“ kann nicht als %2 gelesen werden: ihr Teil „%3“ ist "
                               "beschädigt.")
                    .arg(shownPath(), m_kind.name, entry),
                detail);
}

void ZipPackage::stream(const QString& name, const Sink& sink) const {
    const qint64 index = indexOf(name);
    if (index < 0)
        throw Error(QStringLiteral("Die Datei „%1“ kann nicht als %2 gelesen werden: ihr Teil „%3“ fehlt, "
                                   "die Datei ist beschädigt.")
                        .arg(shownPath(), m_kind.name, name),
                    QStringLiteral("missing zip entry %1").arg(name));
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool statted = zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0;
    const auto encrypted = [&] {
        return Error(
            QStringLiteral("Die Datei „%1“ ist verschlüsselt (mit einem Kennwort geschützt) und kann "
                           "nicht als %2 gelesen werden. Bitte heben Sie den Kennwortschutz auf und "
                           "speichern Sie sie erneut.")
                .arg(shownPath(), m_kind.name),
            QStringLiteral("zip entry %1 encrypted").arg(name));
    };
    if (statted && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw encrypted();
    const qint64 declared = statted && (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
    const auto tooLarge = [&] {
        return Error(
            QStringLiteral("Die Datei „%1“ wird nicht als %2 gelesen: ihr Teil „%3“ ist entpackt "
                           "größer als %4.")
                .arg(shownPath(), m_kind.name, name, platform::shownByteSize(m_limits.maxEntryBytes)),
            QStringLiteral("zip entry %1 inflates past %2 bytes").arg(name).arg(m_limits.maxEntryBytes));
    };
    // An entry that declares more than the limit is refused before anything is inflated; one
    // that declares less but inflates further is caught by the count below.
    if (declared > m_limits.maxEntryBytes)
        throw tooLarge();
    EntryHandle entry{zip_fopen_index(m_zip, zip_uint64_t(index), 0)};
    if (!entry.file) {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        if (code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD)
            throw encrypted();
        damaged(name, QString::fromUtf8(zip_strerror(m_zip)));
    }
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry.file, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            damaged(name, QString::fromUtf8(zip_file_strerror(entry.file)));
        if (n == 0)
            break;
        total += n;
        if (total > m_limits.maxEntryBytes)
            throw tooLarge();
        m_totalBytes += n;
        if (m_totalBytes > m_limits.maxTotalBytes)
            throw Error(QStringLiteral("Die Datei „%1“ wird nicht als %2 gelesen: ihre Teile sind entpackt "
                                       "zusammen größer als %3.")
                            .arg(shownPath(), m_kind.name, platform::shownByteSize(m_limits.maxTotalBytes)),
                        QStringLiteral("inflated package limit %1 bytes exceeded at %2")
                            .arg(m_limits.maxTotalBytes)
                            .arg(name));
        sink(buffer.constData(), n);
        if (m_progress)
            m_progress(total, std::max(declared, total));
    }
}

QByteArray ZipPackage::read(const QString& name) const {
    QByteArray all;
    stream(name, [&](const char* data, qint64 size) { all.append(data, qsizetype(size)); });
    return all;
}

} // namespace platform::zip
