// The school server reached as a remote host: encrypted by default, the server's name checked
// against the school's certificate, no password to a server that does not offer TLS, and a
// message of its own for each cause. "Remote" without a network: a name that only libpq's
// hostaddr=127.0.0.1 maps to the test server (a loopback address would count as local).
#include "platform/core/Error.h"
#include "platform/data/Connection.h"
#include "platform/data/PostgresUri.h"
#include "testsupport/PostgresTestServer.h"

#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::data::Connection;
using platform::data::PostgresUri;

namespace {

// A stand-in for a PostgreSQL server on a free port of 127.0.0.1 that offers no TLS (it answers
// "N" to libpq's SSLRequest, as a server with ssl=off does) and then either asks for the password
// in clear text and notes what arrives, or refuses the session as a full server does.
class FakeServer {
public:
    enum class Answer { CleartextPassword, TooManyClients };

    explicit FakeServer(Answer answer) : m_answer(answer) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("fake server: no port");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int port() const { return m_port; }
    bool sawStartup() const {
        std::lock_guard lock(m_mutex);
        return m_sawStartup;
    }
    QByteArray passwordReceived() const {
        std::lock_guard lock(m_mutex);
        return m_password;
    }

private:
    // Reads exactly n bytes within a few seconds; false when the client is gone.
    static bool readExactly(int fd, char* buffer, size_t n) {
        size_t got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t r = ::read(fd, buffer + got, n - got);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    }
    static quint32 be32(const char* p) {
        quint32 v;
        std::memcpy(&v, p, 4);
        return ntohl(v);
    }
    static QByteArray message(char type, const QByteArray& body) {
        QByteArray out(1, type);
        const quint32 length = htonl(quint32(body.size() + 4));
        out.append(reinterpret_cast<const char*>(&length), 4);
        return out + body;
    }
    static QByteArray errorResponse(const char* state, const char* text) {
        QByteArray body;
        body += QByteArray("SFATAL") + '\0' + QByteArray("VFATAL") + '\0' + 'C' + state + '\0' + 'M' + text +
                '\0';
        body += '\0';
        return message('E', body);
    }
    static void send(int fd, const QByteArray& bytes) {
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return;
    }

    void serve() {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                talk(client);
                ::close(client);
            }
        }
    }

    void talk(int fd) {
        char head[8];
        for (;;) {
            if (!readExactly(fd, head, 8))
                return;
            const quint32 length = be32(head);
            const quint32 code = be32(head + 4);
            if (length == 8 && (code == 80877103 || code == 80877104)) {
                send(fd, "N"); // SSLRequest or GSSENCRequest: not offered
                continue;
            }
            if (length < 8 || length > 10000)
                return;
            QByteArray rest(int(length - 8), '\0');
            if (!readExactly(fd, rest.data(), size_t(rest.size())))
                return;
            break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_sawStartup = true;
        }
        if (m_answer == Answer::TooManyClients) {
            send(fd, errorResponse("53300", "sorry, too many clients already"));
            return;
        }
        QByteArray request;
        const quint32 cleartext = htonl(3);
        request.append(reinterpret_cast<const char*>(&cleartext), 4);
        send(fd, message('R', request));
        char type[5];
        if (!readExactly(fd, type, 5) || type[0] != 'p')
            return;
        const quint32 length = be32(type + 1);
        if (length < 4 || length > 10000)
            return;
        QByteArray password(int(length - 4), '\0');
        if (!readExactly(fd, password.data(), size_t(password.size())))
            return;
        {
            std::lock_guard lock(m_mutex);
            m_password = password.left(password.indexOf('\0'));
        }
        send(fd, errorResponse("28P01", "password authentication failed for user \"lehrer\""));
    }

    Answer m_answer;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    bool m_sawStartup = false;
    QByteArray m_password;
};

// The test server under a name of its own, reached through hostaddr=127.0.0.1.
PostgresUri remoteTestServer(const QString& name, const QString& rootCertificate = {}) {
    const QUrl server(testsupport::postgresServerUri());
    PostgresUri uri;
    uri.host = name;
    uri.port = server.port();
    uri.database = server.path().mid(1);
    uri.user = server.userName();
    uri.options.append({QStringLiteral("hostaddr"), QStringLiteral("127.0.0.1")});
    if (!rootCertificate.isEmpty())
        uri.options.append({QStringLiteral("sslrootcert"), rootCertificate});
    return uri;
}

QString failureOf(const PostgresUri& uri, const QString& password = {}) {
    try {
        Connection::openPostgres(uri, password);
    } catch (const platform::Error& e) {
        return e.message();
    }
    return QStringLiteral("(verbunden)");
}

bool encrypted(Connection& c) {
    return c
        .select(QStringLiteral("SELECT ssl FROM pg_catalog.pg_stat_ssl WHERE pid OPERATOR(pg_catalog.=) "
                               "pg_catalog.pg_backend_pid()"))
        .value(0)
        .value(0)
        .toBool();
}

} // namespace

TEST(PostgresTls, WithTheSchoolsCertificateTheServerMustProveItsName) {
    qunsetenv("PGSSLROOTCERT");
    const QString ca = testsupport::postgresTestRootCertificate();
    auto c = Connection::openPostgres(remoteTestServer(QStringLiteral("schulserver.test"), ca));
    EXPECT_TRUE(encrypted(*c));

    // The same server under a name its certificate does not hold.
    const QString wrongName = failureOf(remoteTestServer(QStringLiteral("anderer.test"), ca));
    EXPECT_TRUE(wrongName.contains(QStringLiteral("nicht nachweisen, dass er der richtige Server ist")))
        << wrongName.toStdString();
    EXPECT_TRUE(wrongName.contains(QStringLiteral("anderer.test")));

    const QString noFile =
        failureOf(remoteTestServer(QStringLiteral("schulserver.test"), QStringLiteral("/gibt/es/nicht.crt")));
    EXPECT_TRUE(noFile.contains(QStringLiteral("Zertifikat der Schule"))) << noFile.toStdString();
}

TEST(PostgresTls, WithoutACertificateARemoteServerIsStillReachedEncryptedAndTheLoginBound) {
    qunsetenv("PGSSLROOTCERT");
    auto c = Connection::openPostgres(remoteTestServer(QStringLiteral("anderer.test")));
    EXPECT_TRUE(encrypted(*c));
    // The login was SCRAM bound to the TLS channel (channel_binding=require): libpq refuses
    // the connection otherwise, so the session being there says it.
    EXPECT_EQ(c->select(QStringLiteral("SELECT pg_catalog.current_user()")).value(0).value(0).toString(),
              QStringLiteral("lehrer"));
}

TEST(PostgresTls, AServerWithoutTlsGetsNoPasswordUnlessTheAddressAllowsItExplicitly) {
    qunsetenv("PGSSLROOTCERT");
    const QString secret = QStringLiteral("Geheim-456");
    for (const QString& ca : {QString(), testsupport::postgresTestRootCertificate()}) {
        FakeServer fake(FakeServer::Answer::CleartextPassword);
        PostgresUri uri = remoteTestServer(QStringLiteral("schulserver.test"), ca);
        uri.port = fake.port();
        const QString refused = failureOf(uri, secret);
        EXPECT_TRUE(refused.contains(QStringLiteral("wäre nicht verschlüsselt"))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("Das Passwort wurde nicht gesendet")));
        EXPECT_FALSE(refused.contains(secret));
        EXPECT_FALSE(fake.sawStartup()) << "nothing beyond the request for TLS went out";
        EXPECT_TRUE(fake.passwordReceived().isEmpty());
    }
    // The teacher's own choice for a server she trusts: then the password does go in the clear,
    // which shows that the stand-in would have received it.
    FakeServer fake(FakeServer::Answer::CleartextPassword);
    PostgresUri allowed = remoteTestServer(QStringLiteral("schulserver.test"));
    allowed.port = fake.port();
    allowed.options.append({QStringLiteral("sslmode"), QStringLiteral("disable")});
    const QString message = failureOf(allowed, secret);
    EXPECT_EQ(fake.passwordReceived(), secret.toUtf8());
    EXPECT_TRUE(message.contains(QStringLiteral("Passwort stimmen nicht"))) << message.toStdString();
    EXPECT_FALSE(message.contains(secret));
}

TEST(PostgresTls, EachRefusalOfTheConnectionNamesItsCause) {
    FakeServer full(FakeServer::Answer::TooManyClients);
    PostgresUri uri = remoteTestServer(QStringLiteral("schulserver.test"));
    uri.port = full.port();
    uri.options.append({QStringLiteral("sslmode"), QStringLiteral("disable")});
    const QString tooMany = failureOf(uri);
    EXPECT_TRUE(tooMany.contains(QStringLiteral("zu viele Verbindungen"))) << tooMany.toStdString();

    PostgresUri closed = remoteTestServer(QStringLiteral("schulserver.test"));
    closed.port = 1; // nothing listens there
    const QString unreachable = failureOf(closed);
    EXPECT_TRUE(unreachable.contains(QStringLiteral("nicht erreichbar"))) << unreachable.toStdString();

    // Options that pass the address check but that this libpq refuses when it connects.
    PostgresUri bad = remoteTestServer(QStringLiteral("schulserver.test"));
    bad.options.append({QStringLiteral("sslmode"), QStringLiteral("bogus")});
    const QString invalid = failureOf(bad);
    EXPECT_TRUE(invalid.contains(QStringLiteral("ungültige Angabe"))) << invalid.toStdString();

    const QSet<QString> distinct{tooMany, unreachable, invalid};
    EXPECT_EQ(distinct.size(), 3);
}
