#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace platform::http {

// How a session reaches the server.
struct SessionOptions {
    // Sent as User-Agent.
    QString agent;
    // Empty: the system's proxy settings (on Linux the environment's http_proxy/https_proxy/
    // no_proxy). Otherwise "host:port" of a proxy that is always used, with no bypass list.
    std::optional<QString> namedProxy;
    // Time to establish the connection.
    std::chrono::seconds connectTimeout{15};
    // A transfer that receives nothing for this long (also while waiting for the answer) fails.
    std::chrono::seconds readTimeout{30};
    // A PEM file of the certificate authorities that https servers are checked against, in place
    // of the system's; empty: the system's.
    QString caFile;
    // A transfer whose body arrives slower than minimumSpeed bytes a second, measured over each
    // speedWindow once the connection stands, fails (0: no minimum).
    qint64 minimumSpeed = 0;
    std::chrono::seconds speedWindow{30};
    // The whole request, redirects included, must end within this time (0: no limit).
    std::chrono::seconds totalTimeout{0};
    // Asked while a transfer runs (for every piece of the body, and at least once a second while
    // nothing arrives, also before the connection stands); true ends it with Cancelled. May be
    // called from the session's thread only, so it should read an atomic flag.
    std::function<bool()> cancelled;
};

// Thrown by Session::get when SessionOptions::cancelled asked to stop.
class Cancelled : public Error {
public:
    Cancelled();
};

// The answer of the server, known before the first byte of the body.
struct Response {
    int status = 0;
    // The effective address after redirects.
    QString url;
    // The "Content-Length" header exactly as sent; empty when there was none.
    QByteArray contentLengthText;
    // The length when the header is a plain decimal number, else empty.
    std::optional<qint64> contentLength;
};

// A blocking HTTP client for one worker thread: every request is answered by the server (no
// cache), error statuses (4xx, 5xx) are failures, redirects are followed (at most 10) but never
// from https to plain http, https is verified as curl does by default, and the body arrives in
// blocks of at most blockSize bytes.
// Not thread-safe: one session per thread.
class Session {
public:
    static constexpr std::size_t blockSize = 4096;
    // What one read from the connection may take at most; large, so that a fast transfer needs
    // few reads (the blocks handed on stay at most blockSize).
    static constexpr long receiveBufferSize = 256 * 1024;
    static constexpr int maxRedirects = 10;

    using ResponseHandler = std::function<void(const Response&)>;
    using BlockHandler = std::function<void(const char* data, std::size_t size)>;

    // Throws Error when the HTTP library cannot be initialised.
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const SessionOptions& options() const { return m_options; }

    // Fetches `url` (http:// or https://). `onResponse` runs once, after the headers of the final
    // answer and before the first block; `onBlock` runs for every block of the body. Returns when
    // the whole body has arrived; throws Error with a German message on every failure (no
    // connection, error status, time-out, a body shorter or longer than its "Content-Length",
    // too many redirects, a redirect from https to http, too slow, past the total time-out), Cancelled when
    // the options' cancelled() asked to stop. An exception thrown by a handler ends the transfer and is
    // rethrown.
    Response get(const QString& url, const ResponseHandler& onResponse, const BlockHandler& onBlock);

private:
    struct Transfer;

    // The steps of one request of get(): the handle set up for the transfer; the error of a
    // transfer that was stopped; the address a redirect leads to, refused when it is one hop too
    // many, not http(s) or from https to http.
    void configure(Transfer& t) const;
    void throwIfStopped(const Transfer& t, const QString& current) const;
    static QString redirectTarget(const QString& current, const QByteArray& location, int hop);

    SessionOptions m_options;
    void* m_curl = nullptr;
};

// Reads a "Content-Length" value: a plain decimal number (blanks around it allowed), else empty.
std::optional<qint64> parseContentLength(const QByteArray& text);

} // namespace platform::http
