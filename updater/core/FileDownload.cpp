#include "updater/core/FileDownload.h"

#include "platform/core/Error.h"
#include "platform/http/HttpSession.h"
#include "updater/core/HashingBlockWriter.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace updater {

namespace {

platform::Error tooLarge(const DownloadJob& job) {
    if (!job.tooLargeReason.isEmpty())
        return platform::Error(job.tooLargeReason, QStringLiteral("more than %1 bytes").arg(job.maxBytes));
    return platform::Error(QStringLiteral("Die Datei ist größer als erlaubt (%1 Bytes).").arg(job.maxBytes));
}

platform::Error wrongSize(qint64 signedSize, qint64 got) {
    return platform::Error(
        QStringLiteral("Die Datei hat nicht die signierte Größe von %1 Bytes.").arg(signedSize),
        QStringLiteral("%1 bytes sent or announced").arg(got));
}

// Before anything is written: an announced length that breaks the limits, or that the disk
// cannot hold, ends the download at once.
void checkAnnouncedSize(const DownloadJob& job, const std::optional<qint64>& announced) {
    if (announced && job.exactBytes && *announced != *job.exactBytes)
        throw wrongSize(*job.exactBytes, *announced);
    if (announced && job.maxBytes >= 0 && *announced > job.maxBytes)
        throw tooLarge(job);
    const std::optional<qint64> needed = job.exactBytes ? job.exactBytes : announced;
    if (!needed)
        return;
    const QStorageInfo storage(QFileInfo(job.localFile).absolutePath());
    const qint64 available = storage.bytesAvailable();
    if (storage.isValid() && available >= 0 && *needed > available)
        throw platform::Error(
            QStringLiteral("Auf dem Datenträger ist nicht genug Platz frei: Die Datei braucht %1 MB, frei "
                           "sind %2 MB.")
                .arg((*needed + (1 << 20) - 1) >> 20)
                .arg(available >> 20),
            QStringLiteral("%1: %2 bytes needed, %3 available")
                .arg(storage.rootPath())
                .arg(*needed)
                .arg(available));
}

} // namespace

QString addressPath(const QString& name) {
    // A backslash separates folders as a slash does; every byte a path segment may not hold
    // as it is (blanks, "%", "?", "#", non-ASCII as UTF-8) is percent-encoded.
    QString separated = name;
    separated.replace('\\', '/');
    return QString::fromLatin1(separated.toUtf8().toPercentEncoding("/!$&'()*+,;=:@"));
}

QString downloadAddress(const QString& url, const QString& serverPath, const QString& serverFile,
                        bool plainHttp) {
    const bool hasScheme = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                           url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    const QString scheme = plainHttp ? QStringLiteral("http://") : QStringLiteral("https://");
    return (hasScheme ? QString() : scheme) + url + '/' + addressPath(serverPath) + '/' +
           addressPath(serverFile);
}

std::optional<QString> insecureAddressProblem(const QString& address, bool plainHttp) {
    if (plainHttp || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return std::nullopt;
    return QStringLiteral(
               "Die Adresse \"%1\" ist unverschlüsselt (http). Updates werden nur über https "
               "geladen, außer die Konfiguration erlaubt es ausdrücklich (\"Unverschluesselt=Wahr\").")
        .arg(address);
}

std::int32_t progressMaximum(const QByteArray& contentLengthText) {
    const QByteArray t = contentLengthText.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return 0;
    for (char c : t)
        if (c < '0' || c > '9')
            return 0;
    return t.toInt();
}

DownloadOutcome runDownload(const DownloadJob& job, const std::function<void(std::int32_t)>& onRange,
                            const std::function<void(std::uint32_t)>& onBlock) {
    DownloadOutcome outcome;
    std::unique_ptr<ExclusiveFile> file;
    // Declared after the file, so that it ends first: the block writer's threads stop before
    // the file they write is closed and removed.
    std::unique_ptr<HashingBlockWriter> blocks;
    try {
        if (const auto problem = insecureAddressProblem(job.address, !job.httpsOnly))
            throw platform::Error(*problem);
        platform::http::SessionOptions options;
        options.agent = job.agent;
        if (job.hasProxy)
            options.namedProxy = job.proxyServer + ':' + job.proxyPort;
        options.connectTimeout = std::chrono::seconds(job.connectTimeout);
        options.readTimeout = std::chrono::seconds(job.readTimeout);
        options.cancelled = job.cancelled;
        options.caFile = job.caFile;
        options.minimumSpeed = job.minimumSpeed;
        options.speedWindow = std::chrono::seconds(job.speedWindow);
        options.totalTimeout = std::chrono::seconds(job.totalTimeout);
        platform::http::Session session(options);
        qint64 total = 0;
        session.get(
            job.address,
            [&](const platform::http::Response& response) {
                checkAnnouncedSize(job, response.contentLength);
                file = std::make_unique<ExclusiveFile>(job.localFile, job.fileMode);
                blocks = std::make_unique<HashingBlockWriter>(
                    [f = file.get()](const char* data, std::size_t size) { f->write(data, size); }, job.hash,
                    kDownloadWriteBlock);
                if (onRange)
                    onRange(progressMaximum(response.contentLengthText));
            },
            [&](const char* data, std::size_t size) {
                total += static_cast<qint64>(size);
                if (job.exactBytes && total > *job.exactBytes)
                    throw wrongSize(*job.exactBytes, total);
                if (job.maxBytes >= 0 && total > job.maxBytes)
                    throw tooLarge(job);
                blocks->append(data, size);
                outcome.bytes += static_cast<std::uint32_t>(size);
                if (onBlock)
                    onBlock(outcome.bytes);
            });
        if (!file) // no answer handed over: nothing to keep
            throw platform::Error(QStringLiteral("Der Server hat keine gültige Antwort gesendet."));
        if (job.exactBytes && total != *job.exactBytes)
            throw wrongSize(*job.exactBytes, total);
        outcome.digest = blocks->finish();
        blocks.reset();
        file->close();
        if (job.keepPending)
            outcome.pending = std::move(file);
        else
            file->replace(job.localFile);
        outcome.ok = true;
    } catch (const platform::http::Cancelled& e) {
        outcome.cancelled = true;
        outcome.error = e.message();
        outcome.detail = e.detail();
    } catch (const platform::Error& e) {
        outcome.error = e.message();
        outcome.detail = e.detail();
    } catch (const std::exception& e) {
        outcome.error = QStringLiteral("Der Download ist fehlgeschlagen.");
        outcome.detail = QString::fromLocal8Bit(e.what());
    }
    if (!outcome.ok)
        outcome.digest.reset();
    return outcome;
}

} // namespace updater
