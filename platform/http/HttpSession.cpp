#include "platform/http/HttpSession.h"

#include "platform/core/Error.h"
#include "platform/core/LibraryPath.h"

#include <QFile>
#include <QUrl>
#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

namespace platform::http {

namespace {

void initialiseCurlOnce() {
    static std::once_flag once;
    static CURLcode rc = CURLE_OK;
    std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (rc != CURLE_OK)
        throw Error(QStringLiteral("Die Netzwerkunterstützung konnte nicht gestartet werden."),
                    QString::fromUtf8(curl_easy_strerror(rc)));
}

QByteArray trimmedHeaderValue(const char* data, std::size_t size, std::size_t nameLength) {
    return QByteArray(data + nameLength, static_cast<qsizetype>(size - nameLength)).trimmed();
}

bool headerIs(const char* data, std::size_t size, const char* name) {
    const std::size_t n = std::strlen(name);
    return size >= n && qstrnicmp(data, name, n) == 0;
}

QString failureText(CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Der Server wurde nicht gefunden.");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Der Proxyserver wurde nicht gefunden.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Keine Verbindung zum Server möglich.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Zeitüberschreitung: Der Server antwortet nicht.");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("Die Verbindung zum Server wurde unterbrochen.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Die sichere Verbindung zum Server konnte nicht geprüft werden.");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("Die Adresse des Servers ist ungültig.");
    default:
        return QStringLiteral("Der Download ist fehlgeschlagen.");
    }
}

} // namespace

Cancelled::Cancelled()
    : Error(QStringLiteral("Der Download wurde abgebrochen."), QStringLiteral("cancelled by the user")) {}

std::optional<qint64> parseContentLength(const QByteArray& text) {
    const QByteArray t = text.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    return t.toLongLong();
}

// State of one request (one hop of a redirect chain) shared with curl's callbacks.
struct Session::Transfer {
    enum class Stop {
        None,
        Redirect,
        HttpError,
        Complete,
        TooLong,
        HandlerFailed,
        Stalled,
        TooSlow,
        PastDeadline,
        Cancelled
    };
    using Clock = std::chrono::steady_clock;

    const ResponseHandler* onResponse = nullptr;
    const BlockHandler* onBlock = nullptr;
    Response response;
    QByteArray location;
    bool delivered = false;
    Stop stop = Stop::None;
    std::exception_ptr error;
    qint64 received = 0;
    char block[blockSize];
    std::size_t fill = 0;
    // Time of the last byte from the server: a transfer that gets nothing for readTimeout
    // fails. curl's own low-speed check averages over several seconds and so reacts late to
    // a server that stops in the middle of a body.
    Clock::time_point lastActivity = Clock::now();
    std::chrono::seconds readTimeout{30};
    // The minimum speed is measured over consecutive windows that start when the connection
    // stands: each must bring at least minimumSpeed * speedWindow bytes.
    qint64 minimumSpeed = 0;
    std::chrono::seconds speedWindow{30};
    std::optional<Clock::time_point> windowStart;
    qint64 windowBytes = 0;
    std::optional<Clock::time_point> deadline;
    const std::function<bool()>* cancelled = nullptr;
    CURL* handle = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr; // the request's own, freed after the transfer

    bool cancelRequested() {
        if (!*cancelled || !(*cancelled)())
            return false;
        stop = Stop::Cancelled;
        return true;
    }

    void startHeaderBlock(const char* data, std::size_t size) {
        // "HTTP/1.1 200 OK": the number after the first blank.
        const QByteArray line(data, static_cast<qsizetype>(size));
        const QList<QByteArray> parts = line.simplified().split(' ');
        response.status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        response.contentLengthText.clear();
        response.contentLength.reset();
        location.clear();
    }

    // Called at the blank line that ends a header block; false stops the transfer.
    bool endHeaderBlock() {
        const int status = response.status;
        if (status >= 100 && status < 200)
            return true; // an interim answer; the real one follows
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            stop = Stop::Redirect;
            return false;
        }
        if (status < 200 || status >= 300) {
            stop = Stop::HttpError;
            return false;
        }
        response.contentLength = parseContentLength(response.contentLengthText);
        delivered = true;
        try {
            if (*onResponse)
                (*onResponse)(response);
        } catch (...) {
            error = std::current_exception();
            stop = Stop::HandlerFailed;
            return false;
        }
        if (response.contentLength == 0) {
            // Nothing follows; do not wait for the server to close the connection.
            stop = Stop::Complete;
            return false;
        }
        return true;
    }

    bool deliver(const char* data, std::size_t size) {
        try {
            if (*onBlock)
                (*onBlock)(data, size);
        } catch (...) {
            error = std::current_exception();
            stop = Stop::HandlerFailed;
            return false;
        }
        return true;
    }

    bool flush() {
        if (fill == 0)
            return true;
        const std::size_t n = fill;
        fill = 0;
        return deliver(block, n);
    }

    // Cuts what curl hands over into blocks of blockSize bytes.
    bool body(const char* data, std::size_t size) {
        if (!delivered) {
            stop = Stop::HttpError;
            return false;
        }
        if (response.contentLength && received + static_cast<qint64>(size) > *response.contentLength) {
            stop = Stop::TooLong;
            return false;
        }
        received += static_cast<qint64>(size);
        while (size > 0) {
            if (fill == 0 && size >= blockSize) {
                if (!deliver(data, blockSize))
                    return false;
                data += blockSize;
                size -= blockSize;
                continue;
            }
            const std::size_t take = std::min(size, blockSize - fill);
            std::memcpy(block + fill, data, take);
            fill += take;
            data += take;
            size -= take;
            if (fill == blockSize && !flush())
                return false;
        }
        // The announced length has arrived: the answer is complete even if the server keeps
        // the connection open.
        if (response.contentLength && received == *response.contentLength) {
            if (!flush())
                return false;
            stop = Stop::Complete;
            return false;
        }
        return true;
    }

    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        if (t->cancelRequested())
            return 1;
        const Clock::time_point now = Clock::now();
        if (t->deadline && now > *t->deadline) {
            t->stop = Stop::PastDeadline;
            return 1;
        }
        // Until the connection stands, the connect time-out applies instead.
        curl_off_t connected = 0;
        if (curl_easy_getinfo(t->handle, CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK || connected == 0) {
            t->lastActivity = Clock::now();
            return 0;
        }
        if (now - t->lastActivity > t->readTimeout) {
            t->stop = Stop::Stalled;
            return 1;
        }
        if (t->minimumSpeed > 0) {
            if (!t->windowStart) {
                t->windowStart = now;
                t->windowBytes = t->received;
            } else if (now - *t->windowStart >= t->speedWindow) {
                if (t->received - t->windowBytes < t->minimumSpeed * t->speedWindow.count()) {
                    t->stop = Stop::TooSlow;
                    return 1;
                }
                t->windowStart = now;
                t->windowBytes = t->received;
            }
        }
        return 0;
    }

    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->lastActivity = Clock::now();
        if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
            t->startHeaderBlock(data, n);
        } else if ((n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n')) {
            if (!t->endHeaderBlock())
                return 0;
        } else if (headerIs(data, n, "content-length:")) {
            t->response.contentLengthText = trimmedHeaderValue(data, n, std::strlen("content-length:"));
        } else if (headerIs(data, n, "location:")) {
            t->location = trimmedHeaderValue(data, n, std::strlen("location:"));
        }
        return n;
    }

    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->lastActivity = Clock::now();
        if (t->cancelRequested())
            return 0;
        return t->body(data, n) ? n : 0;
    }
};

Session::Session(SessionOptions options) : m_options(std::move(options)) {
    initialiseCurlOnce();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw Error(QStringLiteral("Die Netzwerkunterstützung konnte nicht gestartet werden."),
                    QStringLiteral("curl_easy_init failed"));
}

Session::~Session() {
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

Response Session::get(const QString& url, const ResponseHandler& onResponse, const BlockHandler& onBlock) {
    CURL* curl = static_cast<CURL*>(m_curl);
    QString current = url;
    std::optional<Transfer::Clock::time_point> deadline;
    if (m_options.totalTimeout.count() > 0)
        deadline = Transfer::Clock::now() + m_options.totalTimeout;
    for (int hop = 0;; ++hop) {
        curl_easy_reset(curl);
        Transfer t;
        t.onResponse = &onResponse;
        t.onBlock = &onBlock;
        t.response.url = current;
        t.readTimeout = m_options.readTimeout;
        t.cancelled = &m_options.cancelled;
        t.minimumSpeed = m_options.minimumSpeed;
        t.speedWindow = std::max(m_options.speedWindow, std::chrono::seconds(1));
        t.deadline = deadline;
        t.handle = curl;
        configure(t);

        const CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(t.headers);
        const QString detail = current + QStringLiteral(": ") +
                               QString::fromUtf8(t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(rc));

        throwIfStopped(t, current);
        if (t.stop == Transfer::Stop::Complete)
            return t.response;
        if (t.stop == Transfer::Stop::Redirect) {
            current = redirectTarget(current, t.location, hop);
            continue;
        }
        if (rc != CURLE_OK)
            throw Error(failureText(rc), detail);
        if (!t.delivered)
            throw Error(QStringLiteral("Der Server hat keine gültige Antwort gesendet."), detail);
        if (!t.flush())
            std::rethrow_exception(t.error);
        if (t.response.contentLength && t.received < *t.response.contentLength)
            throw Error(
                QStringLiteral("Die Verbindung zum Server wurde unterbrochen, die Datei ist unvollständig."),
                current + QStringLiteral(": %1 of %2 bytes").arg(t.received).arg(*t.response.contentLength));
        return t.response;
    }
}

void Session::configure(Transfer& t) const {
    CURL* curl = t.handle;
    const QByteArray address = t.response.url.toUtf8();
    const QByteArray agent = m_options.agent.toUtf8();
    // curl keeps its own copies of the texts set here.
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, receiveBufferSize);
    // Redirects are followed here, hop by hop, so that every answer passes the same checks.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // The length is checked against the body here; curl would reject a malformed header
    // before the body could be read.
    curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_options.readTimeout.count()));
    const QByteArray caFile = ansiLibraryPath(m_options.caFile);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    }
#ifdef Q_OS_WIN
    // Schannel asks for the revocation state of every certificate and fails when nobody can
    // tell (a school's own CA often publishes no list); a certificate listed as revoked
    // still fails.
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
    const QByteArray proxy = m_options.namedProxy ? m_options.namedProxy->toUtf8() : QByteArray();
    if (m_options.namedProxy) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        // Without this, the environment's no_proxy would bypass the named proxy.
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    }
    t.headers = curl_slist_append(t.headers, "Pragma: no-cache");
    t.headers = curl_slist_append(t.headers, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
}

void Session::throwIfStopped(const Transfer& t, const QString& current) const {
    switch (t.stop) {
    case Transfer::Stop::HandlerFailed:
        std::rethrow_exception(t.error);
    case Transfer::Stop::Cancelled:
        throw Cancelled();
    case Transfer::Stop::HttpError:
        throw Error(QStringLiteral("Der Server meldet den Fehler %1.").arg(t.response.status),
                    current + QStringLiteral(": HTTP status %1").arg(t.response.status));
    case Transfer::Stop::TooLong:
        throw Error(
            QStringLiteral("Der Server hat mehr Daten gesendet als angekündigt."),
            current +
                QStringLiteral(": Content-Length %1").arg(QString::fromLatin1(t.response.contentLengthText)));
    case Transfer::Stop::TooSlow:
        throw Error(QStringLiteral("Der Server sendet zu langsam; der Download wurde beendet."),
                    current + QStringLiteral(": less than %1 bytes/s over %2 s")
                                  .arg(m_options.minimumSpeed)
                                  .arg(t.speedWindow.count()));
    case Transfer::Stop::PastDeadline:
        throw Error(QStringLiteral("Der Download dauert zu lange und wurde beendet."),
                    current + QStringLiteral(": not done within %1 s").arg(m_options.totalTimeout.count()));
    case Transfer::Stop::Stalled:
        throw Error(failureText(CURLE_OPERATION_TIMEDOUT),
                    current +
                        QStringLiteral(": nothing received for %1 s").arg(m_options.readTimeout.count()));
    case Transfer::Stop::Complete:
    case Transfer::Stop::Redirect:
    case Transfer::Stop::None:
        return;
    }
}

QString Session::redirectTarget(const QString& current, const QByteArray& location, int hop) {
    if (hop + 1 > maxRedirects)
        throw Error(QStringLiteral("Der Server leitet zu oft weiter."),
                    current + QStringLiteral(": more than %1 redirects").arg(maxRedirects));
    const QUrl next = QUrl(current).resolved(QUrl(QString::fromUtf8(location)));
    if (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https"))
        throw Error(QStringLiteral("Der Server leitet auf eine ungültige Adresse weiter."),
                    current + QStringLiteral(" -> ") + QString::fromUtf8(location));
    // An answer over https that points to plain http would give the rest of the way to
    // whoever sits on the network.
    if (QUrl(current).scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
        throw Error(QStringLiteral("Der Server leitet auf eine unverschlüsselte Adresse weiter; das "
                                   "wird nicht befolgt."),
                    current + QStringLiteral(" -> ") + next.toString());
    return next.toString(QUrl::FullyEncoded);
}

} // namespace platform::http
