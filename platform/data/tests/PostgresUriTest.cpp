#include "platform/data/PostgresUri.h"

#include "platform/core/Error.h"

#include <QUrl>
#include <gtest/gtest.h>

using platform::data::PostgresUri;

TEST(PostgresUriTest, ReadsTheClassAddressAndPassesLibpqOptionsOn) {
    const PostgresUri uri = PostgresUri::parse(
        "postgresql://lehrer:Geh%27eim@schulserver:5433/schule?schema=Klasse%203%C3%A4&sslmode=require");
    EXPECT_EQ(uri.host, "schulserver");
    EXPECT_EQ(uri.port, 5433);
    EXPECT_EQ(uri.database, "schule");
    EXPECT_EQ(uri.user, "lehrer");
    EXPECT_EQ(uri.password, "Geh'eim");
    EXPECT_EQ(uri.schema, "Klasse 3ä");
    EXPECT_EQ(uri.driverOptions(), "sslmode='require'");
    // The password is never part of the address as it is shown and kept.
    EXPECT_EQ(uri.text(),
              "postgresql://lehrer@schulserver:5433/schule?sslmode=require&schema=Klasse%203%C3%A4");
    EXPECT_EQ(PostgresUri::parse(uri.text()).schema, "Klasse 3ä");

    const PostgresUri socket = PostgresUri::parse("postgres:///schule?host=/run/postgresql&port=5432");
    EXPECT_EQ(socket.host, "/run/postgresql");
    EXPECT_EQ(socket.port, 5432);
    EXPECT_EQ(socket.schemaName(), "public");
    EXPECT_EQ(PostgresUri::parse(socket.text()).host, "/run/postgresql");
    EXPECT_EQ(PostgresUri::parse("postgresql://localhost/db?application_name=a%27b%5C").driverOptions(),
              "application_name='a\\'b\\\\'");

    EXPECT_TRUE(PostgresUri::isUri("PostgreSQL://h/db"));
    EXPECT_FALSE(PostgresUri::isUri("/home/lehrer/klasse.sqlite"));
}

TEST(PostgresUriTest, RefusesAddressesThatCouldChangeTheConnection) {
    for (const char* text : {
             "postgresql://h/db?password=x",            // the password only in the user part
             "postgresql://h/db?options=-c%20role%3Dx", // server options
             "postgresql://h/db?ssl%20mode=x",          // no keyword
             "postgresql://h/db?sslmode=a%3Bhost%3Dx",  // Qt's option separator
             "postgresql://h/db/x",                     // no such database name
             "postgresql://h/db?port=99999",
             "klasse.sqlite",
         }) {
        try {
            PostgresUri::parse(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains("keine gültige Adresse")) << text;
        }
    }
}

TEST(PostgresUriTest, OnlyThisMachineAsWrittenIsLocal) {
    const struct {
        const char* uri;
        bool local;
    } cases[] = {
        {"postgresql:///schule", true},
        {"postgresql:///schule?host=/run/postgresql", true},
        {"postgresql://localhost/schule", true},
        {"postgresql://LOCALHOST:5433/schule", true},
        {"postgresql://127.0.0.1/schule", true},
        {"postgresql://127.0.0.2/schule", true},
        {"postgresql://[::1]/schule", true},
        {"postgresql://schulserver/schule", false}, // even where the name resolves to this machine
        {"postgresql://localhost.example.org/schule", false},
        {"postgresql://127.0.0.1.nip.io/schule", false},
        {"postgresql://10.0.0.5/schule", false},
        {"postgresql://[2001:db8::1]/schule", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostgresUri::parse(QString::fromUtf8(c.uri)).isLocal(), c.local) << c.uri;
}

TEST(PostgresUriTest, ARemoteServerIsReachedEncryptedUnlessTheAddressSaysOtherwise) {
    qunsetenv("PGSSLROOTCERT"); // the tests' home folder has no ~/.postgresql/root.crt
    const struct {
        const char* uri;
        const char* options;
    } cases[] = {
        {"postgresql://schulserver/schule", "sslmode='require';channel_binding='require'"},
        {"postgresql://schulserver/schule?sslrootcert=/etc/schule/ca.crt",
         "sslrootcert='/etc/schule/ca.crt';sslmode='verify-full'"},
        {"postgresql://schulserver/schule?sslmode=disable", "sslmode='disable'"},
        {"postgresql://schulserver/schule?channel_binding=prefer",
         "channel_binding='prefer';sslmode='require'"},
        {"postgresql://localhost/schule", ""},
        {"postgresql:///schule?host=/run/postgresql", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PostgresUri::parse(QString::fromUtf8(c.uri)).driverOptions(), QString::fromUtf8(c.options))
            << c.uri;
    // The defaults are for the connection only: the address is kept as written.
    EXPECT_EQ(PostgresUri::parse("postgresql://schulserver/schule").text(),
              "postgresql://schulserver/schule");
    qputenv("PGSSLROOTCERT", "/etc/schule/ca.crt");
    EXPECT_EQ(PostgresUri::parse("postgresql://schulserver/schule").driverOptions(), "sslmode='verify-full'");
    qunsetenv("PGSSLROOTCERT");
}

TEST(PostgresUriTest, EachWrongPartOfTheAddressHasItsOwnMessageAndNoneShowsThePassword) {
    const struct {
        const char* uri;
        const char* says;
    } cases[] = {
        {"postgresql://lehrer:Geheim123@h/db?password=Geheim123", "Passwort gehört nicht in die Adresse"},
        {"postgresql://lehrer:Geheim123@h/db?sslpassword=Geheim123", "Passwort gehört nicht in die Adresse"},
        {"postgresql://lehrer:Geheim123@h/db?sslmode=bogus", "„bogus“ ist kein Wert für sslmode"},
        {"postgresql://lehrer:Geheim123@h/db?connect_timeout=abc",
         "„abc“ ist keine ganze Zahl für connect_timeout"},
        {"postgresql://lehrer:Geheim123@h/db?unbekannt=1", "unbekannte Angabe „unbekannt“"},
        {"postgresql://lehrer:Geheim123@h/db?Password=Geheim123", "Passwort gehört nicht in die Adresse"},
        {"postgresql://lehrer:Geheim123@h/db?schema=a&schema=b", "mehrfach angegeben"},
        {"postgresql://lehrer:Geheim123@h/db?schema=a%00b", "Nullzeichen"},
        {"postgresql://lehrer:Geheim123@h/db?application_name=a%00b", "Nullzeichen"},
        {"postgresql://lehrer:Geheim123@h:99999/db", "fehlerhafte Schreibweise"},
    };
    for (const auto& c : cases) {
        try {
            PostgresUri::parse(QString::fromUtf8(c.uri));
            ADD_FAILURE() << "accepted " << c.uri;
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
            EXPECT_FALSE(e.fullText().contains(QStringLiteral("Geheim123"))) << e.fullText().toStdString();
        }
    }
}

TEST(PostgresUriTest, AClassNameTheServerWouldCutIsRefusedWithTheLimit) {
    const QString longest(63, u'k');
    EXPECT_EQ(PostgresUri::parse("postgresql://h/db?schema=" + longest).schema, longest);
    // 64 letters, or 32 umlauts of two bytes each: the server keeps 63 bytes.
    for (const QString& name : {QString(64, u'k'), QString(32, u'ä'), QString(62, u'k') + u'ü'}) {
        try {
            PostgresUri::parse("postgresql://h/db?schema=" +
                               QString::fromLatin1(QUrl::toPercentEncoding(name)));
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const platform::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("höchstens 63 Bytes")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("zu lang"))) << e.message().toStdString();
        }
    }
}

TEST(PostgresUriTest, AnIPv6ServerIsRememberedWithItsBrackets) {
    for (const char* text :
         {"postgresql://lehrer@[::1]:5433/schule?schema=k", "postgresql://[2001:db8::7]/schule"}) {
        const PostgresUri uri = PostgresUri::parse(QString::fromUtf8(text));
        EXPECT_EQ(uri.text(), QString::fromUtf8(text));
        EXPECT_EQ(PostgresUri::parse(uri.text()).host, uri.host);
    }
    EXPECT_EQ(PostgresUri::parse("postgresql://[::1]:5433/schule").host, "::1");
}
