#include "platform/http/HttpSession.h"

#include "platform/core/Error.h"
#include "platform/http/tests/TestServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <iostream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using platform::http::Response;
using platform::http::Session;
using platform::http::SessionOptions;

namespace {

struct Fetched {
    bool ok = false;
    QString error;
    QString detail;
    QByteArray body;
    int responses = 0;
    Response response;
    std::vector<std::size_t> blocks;
};

// The read time-out of 1 s bounds the stalling cases; a test that must not run into it sets its
// own value.
SessionOptions quickOptions() {
    SessionOptions o;
    o.agent = QStringLiteral("Autoupdate");
    o.connectTimeout = std::chrono::seconds(2);
    o.readTimeout = std::chrono::seconds(1);
    return o;
}

Fetched fetch(const QString& url, SessionOptions options = quickOptions()) {
    Fetched f;
    try {
        Session session(options);
        f.response = session.get(
            url,
            [&](const Response& r) {
                ++f.responses;
                f.response = r;
            },
            [&](const char* data, std::size_t size) {
                f.blocks.push_back(size);
                f.body.append(data, static_cast<qsizetype>(size));
            });
        f.ok = true;
    } catch (const platform::Error& e) {
        f.error = e.message();
        f.detail = e.detail();
    }
    return f;
}

// Repeats a 16-byte pattern and cuts it to n: for 5000 bytes it appends 313 times (5008) and drops
// 8. Bodies that the server generates are compared with this, so both sides must use the same
// pattern.
QByteArray payload(int n) {
    QByteArray p;
    while (p.size() < n)
        p.append("0123456789abcdef");
    return p.left(n);
}

class HttpSessionTest : public ::testing::Test {
protected:
    testsupport::HttpTestServer server;
};

TEST(ContentLengthTest, OnlyPlainDecimalNumbersAreLengths) {
    EXPECT_EQ(platform::http::parseContentLength("10000"), 10000);
    EXPECT_EQ(platform::http::parseContentLength(" 0 "), 0);
    EXPECT_EQ(platform::http::parseContentLength(""), std::nullopt);
    EXPECT_EQ(platform::http::parseContentLength("12a"), std::nullopt);
    EXPECT_EQ(platform::http::parseContentLength("-5"), std::nullopt);
    // 20 digits exceed the limit of 18, so this is refused by its size before any conversion.
    EXPECT_EQ(platform::http::parseContentLength("99999999999999999999"), std::nullopt);
}

TEST_F(HttpSessionTest, FileArrivesInBlocksOfAtMost4096BytesWithItsLength) {
    const QByteArray content = payload(10000);
    server.putFile(QStringLiteral("dir/file.bin"), content);
    const Fetched f = fetch(server.url(QStringLiteral("/dir/file.bin")));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_EQ(f.body, content);
    EXPECT_EQ(f.responses, 1);
    EXPECT_EQ(f.response.status, 200);
    EXPECT_EQ(f.response.contentLengthText, "10000");
    EXPECT_EQ(f.response.contentLength, 10000);
    // 10000 bytes are cut into 4096, 4096 and 1808, however curl splits its reads, because a block
    // goes out early only at the end of the body.
    ASSERT_GE(f.blocks.size(), 3u);
    for (std::size_t b : f.blocks)
        EXPECT_LE(b, Session::blockSize);
    // The server's request log shows the no-cache pragma and the agent name.
    EXPECT_TRUE(
        server.requestLog().contains(QStringLiteral("/dir/file.bin pragma=no-cache agent=Autoupdate")));
}

TEST_F(HttpSessionTest, EmptyBodyWithLengthZeroSucceeds) {
    server.putFile(QStringLiteral("empty"), {});
    const Fetched f = fetch(server.url(QStringLiteral("/empty")));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    EXPECT_TRUE(f.body.isEmpty());
    EXPECT_EQ(f.response.contentLength, 0);
    // The length 0 ends the transfer right after the headers: onResponse has run, but onBlock is
    // never called.
    EXPECT_TRUE(f.blocks.empty());
}

TEST_F(HttpSessionTest, FaultyAnswers) {
    struct Case {
        const char* path;
        bool ok;
        int bodySize;      // expected body size on success
        const char* error; // part of the German message on failure
    };
    const Case cases[] = {
        {"/status/404", false, 0, "Fehler 404"},
        {"/status/500", false, 0, "Fehler 500"},
        {"/status/301", false, 0, "Fehler 301"}, // a redirect without a target
        {"/missing-file", false, 0, "Fehler 404"},
        {"/cut/3000/10000", false, 0, "unvollständig"}, // length larger than the body
        {"/nolength/5000", true, 5000, ""},             // no length: read to the end
        {"/badlength/5000", true, 5000, ""},            // a length that is not a number
        {"/keepopen/9000", true, 9000, ""},             // complete by its length, connection open
        {"/redirect/3/keepopen/100", true, 100, ""},
        {"/redirect/10/keepopen/100", true, 100, ""},
        {"/redirect/11/keepopen/100", false, 0, "zu oft"},
        {"/goto/ftp/21/datei", false, 0, "ungültige Adresse"}, // a redirect to neither http nor https
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Fetched f = fetch(server.url(QString::fromLatin1(c.path)));
        EXPECT_EQ(f.ok, c.ok) << f.error.toStdString();
        if (c.ok) {
            EXPECT_EQ(f.body, payload(c.bodySize));
        } else {
            EXPECT_TRUE(f.error.contains(QString::fromUtf8(c.error))) << f.error.toStdString();
            // An error page never reaches the handlers.
            if (QString::fromUtf8(c.error).startsWith(QStringLiteral("Fehler"))) {
                EXPECT_EQ(f.responses, 0);
            }
        }
    }
}

TEST_F(HttpSessionTest, NonNumericLengthIsReportedAsItStands) {
    const Fetched f = fetch(server.url(QStringLiteral("/badlength/10")));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    // The hex escape ends before the "l", which is not a hex digit, so the literal holds the
    // single byte 0xF6. The raw text must come through unconverted, while the parsed length stays
    // empty.
    EXPECT_EQ(f.response.contentLengthText, QByteArray("zw\xf6lf")); // as sent, in Latin-1
    EXPECT_EQ(f.response.contentLength, std::nullopt);
}

TEST_F(HttpSessionTest, ConnectionRefusedFails) {
    // A port that was just free: bind nothing there.
    const Fetched f = fetch(QStringLiteral("http://127.0.0.1:1/x"));
    EXPECT_FALSE(f.ok);
    // Ordinarily nothing listens on port 1, so curl reports CURLE_COULDNT_CONNECT, which
    // failureText turns into this message.
    EXPECT_TRUE(f.error.contains(QStringLiteral("Keine Verbindung"))) << f.error.toStdString();
}

TEST_F(HttpSessionTest, SilentAndStallingServersEndByTheReadTimeout) {
    for (const char* path : {"/stall", "/stallbody/5000"}) {
        SCOPED_TRACE(path);
        QElapsedTimer clock;
        clock.start();
        const Fetched f = fetch(server.url(QString::fromLatin1(path)));
        EXPECT_FALSE(f.ok);
        // The text is the same whether progressCallback or curl's low-speed check notices the
        // silence first, so the test does not depend on which one wins.
        EXPECT_TRUE(f.error.contains(QStringLiteral("Zeitüberschreitung"))) << f.error.toStdString();
        // Far above the read time-out of 1 s, to leave room for a slow machine and for a check
        // that runs only about once a second.
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

TEST_F(HttpSessionTest, CancelEndsASilentOrStallingTransfer) {
    // The read time-out is far away, so only the cancel can end these transfers.
    struct Case {
        const char* path;
        bool cancelAtOnce; // else as soon as the first block has arrived
    };
    for (const Case c : {Case{"/stall", true}, Case{"/stallbody/5000", false}, Case{"/keepopen/100", true}}) {
        SCOPED_TRACE(c.path);
        std::atomic<bool> cancel = c.cancelAtOnce;
        SessionOptions options = quickOptions();
        options.readTimeout = std::chrono::seconds(120);
        // Refers to the local flag, which is declared before the session and therefore outlives
        // it.
        options.cancelled = [&] { return cancel.load(); };
        // Used directly instead of fetch, which would catch Cancelled as a platform::Error and
        // keep only its message.
        Session session(options);
        QByteArray body;
        bool cancelled = false;
        try {
            session.get(
                server.url(QString::fromLatin1(c.path)), [](const Response&) {},
                [&](const char* data, std::size_t size) {
                    body.append(data, static_cast<qsizetype>(size));
                    // Set from inside the transfer; the next callback from curl sees it. A block
                    // is handed over only when 4096 bytes have arrived or the body has ended, so a
                    // stall before that would leave the flag unset.
                    cancel = true;
                });
        } catch (const platform::http::Cancelled& e) {
            cancelled = true;
            EXPECT_TRUE(e.message().contains(QStringLiteral("abgebrochen")));
        }
        EXPECT_TRUE(cancelled);
        EXPECT_LT(body.size(), 10000);
    }
}

TEST_F(HttpSessionTest, NamedProxyIsUsedAndEnvironmentProxyOnlyWithoutIt) {
    server.putFile(QStringLiteral("via-proxy"), "abc");
    testsupport::HttpTestServer proxy;
    // The proxy answers from its own folder, so its content shows who answered.
    proxy.putFile(QStringLiteral("via-proxy"), "vom Proxy");
    SessionOptions options = quickOptions();
    options.namedProxy = proxy.hostPort();
    // no_proxy would bypass a proxy for 127.0.0.1; the named proxy must not be bypassed.
    qputenv("no_proxy", "127.0.0.1,localhost");
    const Fetched viaNamed = fetch(server.url(QStringLiteral("/via-proxy")), options);
    // Removed before the assertions, since a failing ASSERT leaves the test at once and would keep
    // the variable for later tests.
    qunsetenv("no_proxy");
    ASSERT_TRUE(viaNamed.ok) << viaNamed.error.toStdString();
    EXPECT_EQ(viaNamed.body, "vom Proxy");
    // The proxy served the path from its own folder; what matters is that it was asked.
    ASSERT_EQ(proxy.proxyLog().size(), 1);
    // A request through an HTTP proxy names the full address instead of only the path, which is
    // what the log shows here.
    EXPECT_EQ(proxy.proxyLog().first(), QStringLiteral("GET ") + server.url(QStringLiteral("/via-proxy")));

    // Without a named proxy, the system's setting (the environment) applies.
    qputenv("http_proxy", proxy.url(QString()).toUtf8());
    // quickOptions leaves namedProxy empty, so get sets no proxy option and curl reads http_proxy
    // itself.
    const Fetched viaSystem = fetch(server.url(QStringLiteral("/via-proxy")));
    qunsetenv("http_proxy");
    EXPECT_EQ(proxy.proxyLog().size(), 2);
    EXPECT_EQ(viaSystem.body, "vom Proxy");

    const Fetched direct = fetch(server.url(QStringLiteral("/via-proxy")));
    ASSERT_TRUE(direct.ok);
    EXPECT_EQ(direct.body, "abc");
    // Still 2: with the variable gone, the last request went to the server without asking the
    // proxy.
    EXPECT_EQ(proxy.proxyLog().size(), 2);
}

TEST_F(HttpSessionTest, UnreachableNamedProxyFails) {
    SessionOptions options = quickOptions();
    options.namedProxy = QStringLiteral("127.0.0.1:1");
    const Fetched f = fetch(server.url(QStringLiteral("/keepopen/10")), options);
    EXPECT_FALSE(f.ok);
    // Only a failure is required, not a particular text. It shows that get does not fall back to a
    // direct connection, as the server itself could have answered.
    EXPECT_FALSE(f.error.isEmpty());
}

TEST_F(HttpSessionTest, HandlerExceptionEndsTheTransferAndIsRethrown) {
    // 100000 bytes make 24 full blocks and a rest of 1696, so plenty would follow the second block
    // if the exception did not end the transfer.
    server.putFile(QStringLiteral("big"), payload(100000));
    Session session(quickOptions());
    int blocks = 0;
    EXPECT_THROW(session.get(
                     server.url(QStringLiteral("/big")), [](const Response&) {},
                     [&](const char*, std::size_t) {
                         if (++blocks == 2)
                             throw platform::Error(QStringLiteral("Platte voll"));
                     }),
                 platform::Error);
    // No block follows the one that threw, not even a flush of buffered bytes, because get
    // rethrows before it reaches that step.
    EXPECT_EQ(blocks, 2);
}

} // namespace

namespace {

TEST_F(HttpSessionTest, HttpsIsVerifiedAndNeverFallsBackToPlainHttp) {
    // The test server speaks plain HTTP only: an https address to it must fail in the TLS
    // handshake instead of quietly fetching the file unprotected.
    server.putFile(QStringLiteral("secret"), "abc");
    const QString url = QStringLiteral("https://") + server.hostPort() + QStringLiteral("/secret");
    const Fetched f = fetch(url);
    // The failed handshake comes back as a curl error with no stop reason set, and get throws
    // without a second attempt. The message is only checked to be present, since the exact TLS
    // error can differ.
    EXPECT_FALSE(f.ok);
    EXPECT_TRUE(f.body.isEmpty());
    EXPECT_FALSE(f.error.isEmpty());
}

} // namespace

namespace {

using testsupport::HttpTestServer;

// Wine's Schannel accepts a server certificate of any authority when curl leaves the check to
// it (no CA file of its own); the Windows one checks it against the system's authorities.
bool runsUnderWine() {
#ifdef Q_OS_WIN
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

SessionOptions trustingTestCa() {
    SessionOptions o = quickOptions();
    o.caFile = HttpTestServer::testCaFile();
    return o;
}

TEST(HttpsSessionTest, CertificateOfTheConfiguredCaIsAcceptedAnyOtherRefused) {
    HttpTestServer secure(HttpTestServer::Tls::TestCa);
    secure.putFile(QStringLiteral("datei"), "inhalt");
    const Fetched trusted = fetch(secure.url(QStringLiteral("/datei")), trustingTestCa());
    EXPECT_TRUE(trusted.ok) << trusted.error.toStdString() << " / " << trusted.detail.toStdString();
    EXPECT_EQ(trusted.body, "inhalt");

    // The system's authorities do not know the test CA, and a server of a foreign CA is
    // refused even with the test CA configured.
    if (!runsUnderWine()) {
        const Fetched system = fetch(secure.url(QStringLiteral("/datei")));
        EXPECT_FALSE(system.ok);
        EXPECT_EQ(system.error,
                  QStringLiteral("Die sichere Verbindung zum Server konnte nicht geprüft werden."));
    } else {
        std::cout << "Wine's Schannel checks no certificate against the system's authorities (Windows' "
                     "does); with a configured CA curl checks the chain itself, as tested here.\n";
    }
    HttpTestServer foreign(HttpTestServer::Tls::ForeignCa);
    foreign.putFile(QStringLiteral("datei"), "inhalt");
    const Fetched other = fetch(foreign.url(QStringLiteral("/datei")), trustingTestCa());
    EXPECT_FALSE(other.ok);
    EXPECT_TRUE(other.body.isEmpty());
}

TEST(HttpsSessionTest, RedirectFromHttpsToHttpIsRefusedHttpsToHttpsFollowed) {
    HttpTestServer secure(HttpTestServer::Tls::TestCa);
    HttpTestServer plain;
    plain.putFile(QStringLiteral("datei"), "unverschluesselt");
    secure.putFile(QStringLiteral("datei"), "verschluesselt");
    const Fetched down =
        fetch(secure.url(QStringLiteral("/goto/http/%1/datei").arg(plain.port())), trustingTestCa());
    EXPECT_FALSE(down.ok);
    EXPECT_TRUE(down.error.contains(QStringLiteral("unverschlüsselte Adresse"))) << down.error.toStdString();
    EXPECT_TRUE(down.body.isEmpty());
    EXPECT_TRUE(plain.requestLog().isEmpty()); // the plain server was never asked

    const Fetched same =
        fetch(secure.url(QStringLiteral("/goto/https/%1/datei").arg(secure.port())), trustingTestCa());
    EXPECT_TRUE(same.ok) << same.error.toStdString() << " / " << same.detail.toStdString();
    EXPECT_EQ(same.body, "verschluesselt");
    // http to https goes up, which is fine.
    const Fetched up =
        fetch(plain.url(QStringLiteral("/goto/https/%1/datei").arg(secure.port())), trustingTestCa());
    EXPECT_TRUE(up.ok) << up.error.toStdString();
}

TEST_F(HttpSessionTest, DrippingServerFailsTheMinimumSpeedAndEndlessOneTheDeadline) {
    // 2 bytes every 100 ms: something always arrives, so only the minimum speed ends it.
    SessionOptions slow = quickOptions();
    slow.minimumSpeed = 100;
    slow.speedWindow = std::chrono::seconds(1);
    QElapsedTimer clock;
    clock.start();
    const Fetched drip = fetch(server.url(QStringLiteral("/drip/100000/2/100")), slow);
    EXPECT_FALSE(drip.ok);
    EXPECT_EQ(drip.error, QStringLiteral("Der Server sendet zu langsam; der Download wurde beendet."));
    EXPECT_LT(clock.elapsed(), 10000);

    SessionOptions bounded = quickOptions();
    bounded.totalTimeout = std::chrono::seconds(1);
    qint64 received = 0;
    try {
        Session session(bounded);
        session.get(server.url(QStringLiteral("/endless")), {},
                    [&](const char*, std::size_t size) { received += static_cast<qint64>(size); });
        ADD_FAILURE() << "an endless answer ended";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Der Download dauert zu lange und wurde beendet."));
    }
    EXPECT_GT(received, 0);
}

} // namespace
