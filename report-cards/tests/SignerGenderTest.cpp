/*
 * Checks how a signer's gender is read from the form of address in a name and how a choice is kept
 * in the settings. Choices are filed under a class identity together with the signer, so each pair
 * has its own value. The store test saves through one object and reads through a second on the
 * same key, which shows that the values come from the settings and not from memory.
 */
#include "report-cards/core/SignerGender.h"
#include "platform/registry/Registry.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

using namespace tavikzeugnis;

namespace {

TEST(ZeugnisSignerGender, TheFormOfAddressGivesTheChoice) {
    // Only a whole first word counts, in upper or lower case and after leading blanks; "(Frau)" at
    // the end decides nothing. An empty optional means undecided and leaves the choice to the next
    // rule.
    const struct {
        const char* name;
        std::optional<Gender> expected;
    } cases[] = {
        {"Frau Sabine Krause", Gender::Weiblich}, {"Herr Dr. Michael Brandt", Gender::Maennlich},
        {"  Frau\tDr. Weiß", Gender::Weiblich},   {"frau krause", Gender::Weiblich},
        {"HERR Brandt", Gender::Maennlich},       {"Frau", Gender::Weiblich},
        {"Frauke Schmidt", std::nullopt}, // a first name, not the form of address
        {"Herrmann Lutz", std::nullopt},          {"Dr. Michael Brandt", std::nullopt},
        {"Sabine Krause (Frau)", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(genderFromAddress(QString::fromUtf8(c.name)), c.expected) << c.name;

    // A stored choice wins over the name; without either the choice is "männlich".
    EXPECT_EQ(initialGender(Gender::Maennlich, QStringLiteral("Frau Krause")), Gender::Maennlich);
    EXPECT_EQ(initialGender(std::nullopt, QStringLiteral("Frau Krause")), Gender::Weiblich);
    EXPECT_EQ(initialGender(std::nullopt, QStringLiteral("S. Krause")), Gender::Maennlich);
}

TEST(ZeugnisSignerGender, ChoicesAreKeptPerClassAndSigner) {
    testsupport::clearSettings();
    // The identity is the first of the three texts that is not empty, with outer blanks removed:
    // here the first, then the path, then "3a".
    EXPECT_EQ(classIdentity(QStringLiteral(" Klasse 3a 2026/27 "), QStringLiteral("/k.sqlite"), "3a"),
              QStringLiteral("Klasse 3a 2026/27"));
    EXPECT_EQ(classIdentity(QString(), QStringLiteral("/k.sqlite"), "3a"), QStringLiteral("/k.sqlite"));
    EXPECT_EQ(classIdentity(QString(), QString(), "3a"), QStringLiteral("3a"));

    const QString key = QStringLiteral("Software\\ZADozu\\Tavikorellan\\Forms\\Wordmainform");
    SignerGenderStore store(key);
    // Slashes, backslashes and "=" in an identity do not reach the store's structure.
    const QString a = QStringLiteral("Klasse 3a 2026/27");
    const QString b = QStringLiteral("C:\\Klassen\\3b=neu.sqlite");
    // A pair never saved gives an empty optional, not a default gender, so initialGender can still
    // turn to the name.
    EXPECT_EQ(store.load(a, Signer::Schulleitung), std::nullopt);
    store.save(a, Signer::Schulleitung, Gender::Weiblich);
    store.save(a, Signer::Klassenlehrkraft, Gender::Maennlich);
    store.save(b, Signer::Klassenlehrkraft, Gender::Weiblich);
    store.save(b, Signer::Klassenlehrkraft, Gender::Maennlich); // the last choice counts

    const SignerGenderStore reread(key);
    EXPECT_EQ(reread.load(a, Signer::Schulleitung), Gender::Weiblich);
    EXPECT_EQ(reread.load(a, Signer::Klassenlehrkraft), Gender::Maennlich);
    EXPECT_EQ(reread.load(b, Signer::Klassenlehrkraft), Gender::Maennlich);
    EXPECT_EQ(reread.load(b, Signer::Schulleitung), std::nullopt);
    EXPECT_EQ(reread.load(QStringLiteral("Klasse 4a"), Signer::Schulleitung), std::nullopt);
    const auto stored = platform::RegistryKey::open(key, false);
    ASSERT_TRUE(stored.has_value());
    // Four saves leave three values: two signers for the first class and one for the second, whose
    // later save replaced the earlier.
    EXPECT_EQ(stored->valueNames().size(), 3);
    // A backslash separates keys in a registry path, so the second identity would show up here as
    // nested keys if it were used unchanged.
    EXPECT_TRUE(stored->subKeyNames().isEmpty());
    testsupport::clearSettings();
}

} // namespace
