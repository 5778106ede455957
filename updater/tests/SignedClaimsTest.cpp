#include "updater/core/SignedClaims.h"

#include "platform/core/Error.h"

#include <gtest/gtest.h>

using namespace updater;

namespace {

QString failureOf(const std::function<void()>& check) {
    try {
        check();
    } catch (const platform::Error& e) {
        return e.message();
    }
    return {};
}

TEST(SignedClaimsTest, UpdateInformationNamesApplicationFileAndTime) {
    const InfoClaims claims = checkInfoClaims(
        " anwendung = Tavikorellan ; Datei=info/update.ini;Zeit=2027-01-03T08:00:00+01:00;Gueltig=7",
        "Tavikorellan", "info\\update.ini");
    EXPECT_EQ(claims.published, QDateTime(QDate(2027, 1, 3), QTime(7, 0), Qt::UTC));
    EXPECT_EQ(claims.validDays, 7);
    EXPECT_EQ(checkInfoClaims("Anwendung=A;Datei=u.ini;Zeit=2027-01-03T08:00:00Z", "A", "u.ini").validDays,
              kDefaultValidDays);

    struct Case {
        const char* comment;
        const char* message;
    };
    for (const Case& c : {
             Case{"Tavikorellan 1.1.0.0", "kein Feld \"Anwendung\""},
             Case{"Anwendung=Andere;Datei=u.ini;Zeit=2027-01-03T08:00:00Z",
                  "\"Andere\", erwartet wird \"A\""},
             Case{"Anwendung=A;Datei=v.ini;Zeit=2027-01-03T08:00:00Z", "\"v.ini\""},
             Case{"Anwendung=A;Datei=u.ini", "kein Feld \"Zeit\""},
             Case{"Anwendung=A;Datei=u.ini;Zeit=gestern", "keine gültige Zeit"},
             Case{"Anwendung=A;Datei=u.ini;Zeit=2027-01-03T08:00:00", "keine gültige Zeit"}, // no zone
             Case{"Anwendung=A;Datei=u.ini;Zeit=2027-01-03T08:00:00Z;Gueltig=0", "Gültigkeit"},
             Case{"Anwendung=A;Datei=u.ini;Zeit=2027-01-03T08:00:00Z;Gueltig=viele", "Gültigkeit"},
         }) {
        SCOPED_TRACE(c.comment);
        const QString failure = failureOf([&] { checkInfoClaims(c.comment, "A", "u.ini"); });
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.message))) << failure.toStdString();
    }
}

TEST(SignedClaimsTest, PackageNamesApplicationVersionAndPath) {
    EXPECT_FALSE(
        checkPackageClaims("Anwendung=A;Version=1.1.0.0;Datei=sub/setup.sh", "A", "1.1.0.0", "sub\\setup.sh")
            .size);
    EXPECT_EQ(
        checkPackageClaims("Anwendung=A;Version=1.1.0.0;Datei=s.sh;Groesse=123", "A", "1.1.0.0", "s.sh").size,
        123);
    struct Case {
        const char* comment;
        const char* message;
    };
    for (const Case& c : {
             Case{"Tavikorellan 0.9.0.0", "kein Feld"},
             Case{"Anwendung=A;Version=0.9.0.0;Datei=s.sh", "Version \"0.9.0.0\", erwartet wird \"1.1.0.0\""},
             Case{"Anwendung=A;Version=1.1;Datei=s.sh", "Version \"1.1\""},
             Case{"Anwendung=A;Version=1.1.0.0;Datei=setup-0.9.sh", "Datei \"setup-0.9.sh\""},
             Case{"Anwendung=B;Version=1.1.0.0;Datei=s.sh", "Anwendung \"B\""},
             Case{"Anwendung=A;Version=1.1.0.0;Datei=s.sh;Groesse=-5", "Größe"},
             Case{"Anwendung=A;Version=1.1.0.0;Datei=s.sh;Groesse=viel", "Größe"},
         }) {
        SCOPED_TRACE(c.comment);
        const QString failure = failureOf([&] { checkPackageClaims(c.comment, "A", "1.1.0.0", "s.sh"); });
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.message))) << failure.toStdString();
    }
    // The version is compared as four numbers.
    EXPECT_NO_THROW(checkPackageClaims("Anwendung=A;Version=01.1.0.0;Datei=s.sh", "A", "1.1.0.0", "s.sh"));
}

TEST(SignedClaimsTest, FreshnessAgainstTheLastAcceptedTimeAndTheValidity) {
    const QDateTime now(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);
    const auto claims = [](const QDateTime& t, int days = kDefaultValidDays) { return InfoClaims{t, days}; };
    EXPECT_FALSE(freshnessProblem(claims(now.addDays(-59)), std::nullopt, now));
    EXPECT_FALSE(freshnessProblem(claims(now.addSecs(3600)), std::nullopt, now));  // clocks differ a little
    EXPECT_FALSE(freshnessProblem(claims(now.addDays(-1)), now.addDays(-1), now)); // the same again
    EXPECT_FALSE(freshnessProblem(claims(now.addDays(-1)), now.addDays(-2), now));
    EXPECT_TRUE(freshnessProblem(claims(now.addDays(-61)), std::nullopt, now)->contains("veraltet"));
    EXPECT_TRUE(freshnessProblem(claims(now.addDays(-8), 7), std::nullopt, now)->contains("gültig 7 Tage"));
    EXPECT_TRUE(freshnessProblem(claims(now.addDays(-2)), now.addDays(-1), now)->contains("älter"));
    EXPECT_TRUE(freshnessProblem(claims(now.addDays(2)), std::nullopt, now)->contains("Zukunft"));
}

} // namespace
