#pragma once

#include "platform/signature/Blake2b.h"
#include "updater/core/ExclusiveFile.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace updater {

// A folder or file name on the server as a path of its address: backslashes become "/", and
// blanks, "%", "?", "#", other characters no path may hold and non-ASCII characters (as UTF-8)
// are percent-encoded.
QString addressPath(const QString& name);

// The address of a file on the update server: "https://" + url + "/" + serverPath + "/" + file,
// with the two names turned into address paths and no other change (an empty server path
// gives a double slash). With `plainHttp` (the configuration allows unencrypted transfers) a
// url without scheme gets "http://" instead. A url that already begins with "https://" or
// "http://" keeps its scheme; the url itself is used as it stands.
QString downloadAddress(const QString& url, const QString& serverPath, const QString& serverFile,
                        bool plainHttp = false);

// The reason why an address may not be used: plain http when only https is allowed.
std::optional<QString> insecureAddressProblem(const QString& address, bool plainHttp);

// The progress range of a download: the announced length when it is a decimal number of at
// most nine digits, else 0.
std::int32_t progressMaximum(const QByteArray& contentLengthText);

// One download of one file.
struct DownloadJob {
    QString address;
    QString localFile;
    QString agent = QStringLiteral("Autoupdate");
    bool hasProxy = false;
    QString proxyServer;
    QString proxyPort;
    int connectTimeout = 15; // seconds
    int readTimeout = 30;    // seconds
    qint64 minimumSpeed = 0; // bytes a second over speedWindow (0: none)
    int speedWindow = 30;    // seconds
    int totalTimeout = 0;    // seconds for the whole download (0: none)
    QString caFile;          // certificate authorities for https; empty: the system's
    bool httpsOnly = false;  // an http address fails before anything is sent
    // A body larger than this fails the download, an announced length larger than it before
    // anything is written (-1: no limit).
    qint64 maxBytes = -1;
    // The reason given when the body exceeds maxBytes; empty: a plain "too large".
    QString tooLargeReason;
    // The body must have exactly this many bytes (a size the publisher signed).
    std::optional<qint64> exactBytes;
    // Mode of the new file, whatever the umask.
    unsigned fileMode = 0600;
    // Keep the complete file in its exclusive temporary file instead of putting it under its
    // name, so that it can be checked first (DownloadOutcome::pending). Otherwise it replaces
    // the local file.
    bool keepPending = false;
    // Hash the body with BLAKE2b-512 while it arrives (DownloadOutcome::digest), so that a
    // prehashed signature can be checked without reading the file again.
    bool hash = false;
    // Asked while the download runs (see platform::http::SessionOptions::cancelled); true ends
    // it with DownloadOutcome::cancelled.
    std::function<bool()> cancelled;
};

struct DownloadOutcome {
    bool ok = false;
    QString error;          // German reason on failure
    QString detail;         // for developers
    bool cancelled = false; // ended by DownloadJob::cancelled; error says so
    std::uint32_t bytes = 0;
    // With keepPending: the complete file, not yet under its name.
    std::unique_ptr<ExclusiveFile> pending;
    // With hash: the BLAKE2b-512 digest of exactly the bytes written.
    std::optional<platform::signature::Digest> digest;
};

// The file is written and hashed in blocks of this size (the body arrives in far smaller
// pieces); with HashingBlockWriter's 8 blocks in flight a download holds 4 MiB.
inline constexpr std::size_t kDownloadWriteBlock = 1 << 19;

// Runs the download in the calling thread. The local file is created only when the server has
// answered with success and its announced length fits the limits and the free space of the
// disk, written to a new exclusive file beside the target and put into place when the whole
// body has arrived; a failed or cancelled download leaves nothing under
// the target name and no temporary file. `onRange` gets the progress maximum once before the
// first block, `onBlock` the running total after every piece received.
DownloadOutcome runDownload(const DownloadJob& job, const std::function<void(std::int32_t)>& onRange,
                            const std::function<void(std::uint32_t)>& onBlock);

} // namespace updater
