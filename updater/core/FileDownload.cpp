#include "updater/core/FileDownload.h"

#include "platform/core/Error.h"
#include "platform/http/HttpSession.h"
#include "updater/core/HashingBlockWriter.h"
#include "updater/core/StreamedFile.h"

namespace updater {

QString addressPath(const QString& name) {
    // A backslash separates folders as a slash does; every byte a path segment may not hold
    // as it is (blanks, "%", "?", "#", non-ASCII as UTF-8) is percent-encoded.
    QString separated = name;
    separated.replace('\\', '/');
    return QString::fromLatin1(separated.toUtf8().toPercentEncoding("/!$&'()*+,;=:@"));
}

QString downloadAddress(const QString& url, const QString& serverPath, const QString& serverFile) {
    const bool hasScheme = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                           url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    return (hasScheme ? QString() : QStringLiteral("http://")) + url + '/' + addressPath(serverPath) + '/' +
           addressPath(serverFile);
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
    std::unique_ptr<platform::SafeFileWriter> writer;
    // Declared after the writer, so that they end first: the block writer's threads stop before
    // the file they write is closed and removed.
    std::unique_ptr<StreamedFile> file;
    std::unique_ptr<HashingBlockWriter> blocks;
    try {
        platform::http::SessionOptions options;
        options.agent = job.agent;
        if (job.hasProxy)
            options.namedProxy = job.proxyServer + ':' + job.proxyPort;
        options.connectTimeout = std::chrono::seconds(job.connectTimeout);
        options.readTimeout = std::chrono::seconds(job.readTimeout);
        options.cancelled = job.cancelled;
        platform::http::Session session(options);
        qint64 total = 0;
        session.get(
            job.address,
            [&](const platform::http::Response& response) {
                writer = std::make_unique<platform::SafeFileWriter>(job.localFile);
                file = std::make_unique<StreamedFile>(writer->tempPath(), job.localFile);
                blocks = std::make_unique<HashingBlockWriter>(
                    [f = file.get()](const char* data, std::size_t size) { f->write(data, size); }, job.hash,
                    kDownloadWriteBlock);
                if (onRange)
                    onRange(progressMaximum(response.contentLengthText));
            },
            [&](const char* data, std::size_t size) {
                total += static_cast<qint64>(size);
                if (job.maxBytes >= 0 && total > job.maxBytes)
                    throw platform::Error(
                        QStringLiteral("Die Datei ist größer als erlaubt (%1 Bytes).").arg(job.maxBytes));
                blocks->append(data, size);
                outcome.bytes += static_cast<std::uint32_t>(size);
                if (onBlock)
                    onBlock(outcome.bytes);
            });
        outcome.digest = blocks->finish();
        file->close();
        if (job.keepPending)
            outcome.pending = std::move(writer);
        else
            writer->commit();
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
