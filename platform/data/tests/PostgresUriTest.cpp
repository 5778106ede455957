#include "platform/data/PostgresUri.h"

#include "platform/core/Error.h"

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
