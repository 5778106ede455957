#include "platform/registry/Registry.h"
#include "testsupport/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using platform::RegIniFile;
using platform::RegistryKey;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::clearSettings(); }
};

TEST_F(RegistryTest, KeyPathMapsToOrganisationApplicationAndGroup) {
    const struct {
        QString path, org, app, group;
    } cases[] = {
        {"Software\\ZADozu\\Tavikorellan\\Forms", "ZADozu", "Tavikorellan", "Forms"},
        {"HKEY_CURRENT_USER\\Software\\ZADozu\\Tavikorellan", "ZADozu", "Tavikorellan", ""},
        {"Software\\ZADozu\\Prog\\LXHilfe\\Sub", "ZADozu", "Prog", "LXHilfe/Sub"},
        {"Software/ZADozu", "ZADozu", "ZADozu", ""},
    };
    for (const auto& c : cases) {
        const auto loc = platform::locateRegistryKey(c.path);
        EXPECT_EQ(loc.organisation, c.org) << c.path.toStdString();
        EXPECT_EQ(loc.application, c.app) << c.path.toStdString();
        EXPECT_EQ(loc.group, c.group) << c.path.toStdString();
    }
}

TEST_F(RegistryTest, OpenWithoutCreatingFindsNothingThenCreatedKeyExists) {
    const QString path = "Software\\ZADozu\\Tavikorellan\\Leer";
    EXPECT_FALSE(RegistryKey::open(path, false).has_value());
    EXPECT_FALSE(RegistryKey::exists(path));
    auto created = RegistryKey::open(path, true);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(created->valueNames().isEmpty());
    EXPECT_TRUE(RegistryKey::exists(path));
    EXPECT_TRUE(RegistryKey::open(path, false).has_value());
}

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreCase) {
    auto key = RegistryKey::open("Software\\ZADozu\\Tavikorellan", true);
    key->writeString("Version", "1.2.3.4");
    key->writeInteger("Zahl", 42);
    EXPECT_EQ(key->readString("version"), "1.2.3.4");
    EXPECT_EQ(key->readInteger("ZAHL"), 42);
    key->writeString("VERSION", "2.0.0.0");
    EXPECT_EQ(key->valueNames(), (QStringList{"Version", "Zahl"}));
    EXPECT_EQ(key->readString("Version"), "2.0.0.0");
    EXPECT_EQ(key->readInteger("Version", -1), -1);
    EXPECT_EQ(key->readString("fehlt", "vorgabe"), "vorgabe");
    key->deleteValue("zahl");
    EXPECT_FALSE(key->valueExists("Zahl"));
}

TEST_F(RegistryTest, IntegersReadBackInANewStore) {
    RegistryKey::open("Software\\ZADozu\\Tavikorellan\\Forms", true)->writeInteger("Links", 17);
    // A new key object reads the file afresh, where the number is stored as text.
    EXPECT_EQ(RegistryKey::open("Software\\ZADozu\\Tavikorellan\\Forms", false)->readInteger("links"), 17);
}

TEST_F(RegistryTest, IniViewSectionIsSubkey) {
    RegIniFile ini("Software\\ZADozu\\Tavikorellan");
    EXPECT_FALSE(ini.sectionExists("Einstellungen"));
    EXPECT_EQ(ini.readString("Einstellungen", "Zeugnisvorlage1", "x"), "x");
    ini.writeString("Einstellungen", "Zeugnisvorlage1", "/tmp/a.docx");
    ini.writeInteger("Einstellungen", "Anzahl", 6);
    EXPECT_TRUE(ini.sectionExists("einstellungen"));
    auto sub = RegistryKey::open("Software\\ZADozu\\Tavikorellan\\Einstellungen", false);
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->readString("zeugnisvorlage1"), "/tmp/a.docx");
    EXPECT_EQ(ini.readInteger("Einstellungen", "Anzahl"), 6);
    EXPECT_EQ(ini.readSection("Einstellungen"), (QStringList{"Anzahl", "Zeugnisvorlage1"}));
    ini.eraseSection("Einstellungen");
    EXPECT_FALSE(ini.sectionExists("Einstellungen"));
}

TEST_F(RegistryTest, StoreLivesInTheTestSettingsFolder) {
    RegistryKey::open("Software\\ZADozu\\Tavikorellan", true)->writeString("a", "b");
#ifdef Q_OS_WIN
    // The registry itself, below the test process's own root.
    const QSettings key(QStringLiteral("HKEY_CURRENT_USER\\Software\\") + platform::registryRoot() +
                            QStringLiteral("\\ZADozu\\Tavikorellan"),
                        QSettings::NativeFormat);
    EXPECT_EQ(key.value("a").toString(), "b");
    EXPECT_FALSE(QFile::exists(testsupport::settingsFolder() + "/ZADozu/Tavikorellan.conf"));
#else
    EXPECT_TRUE(QFile::exists(testsupport::settingsFolder() + "/ZADozu/Tavikorellan.conf"));
#endif
}

#ifdef Q_OS_WIN
// Without a root the keys are the user's own: HKEY_CURRENT_USER\Software\ZADozu\Tavikorellan, as
// the system's own registry functions find them (a subkey of this process only, removed again).
TEST_F(RegistryTest, WithoutARootTheKeysAreTheUsersOwnRegistryKeys) {
    const QString testRoot = platform::registryRoot();
    const QString probe = QStringLiteral("Probe%1").arg(QCoreApplication::applicationPid());
    const std::wstring probePath =
        (QStringLiteral("Software\\ZADozu\\Tavikorellan\\") + probe).toStdWString();
    platform::setRegistryRoot(QString());
    RegIniFile("Software\\ZADozu\\Tavikorellan").writeString(probe, "Lehrer", "Jürgen Müller");
    RegIniFile("Software\\ZADozu\\Tavikorellan").writeInteger(probe, "Klassenstufe", 3);
    platform::setRegistryRoot(testRoot);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, probePath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t text[64] = {};
    DWORD type = 0;
    DWORD size = sizeof(text);
    EXPECT_EQ(RegQueryValueExW(key, L"Lehrer", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(QString::fromWCharArray(text), "Jürgen Müller");
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, probePath.c_str()), ERROR_SUCCESS);

    // The test's own root never reaches the user's key.
    RegIniFile("Software\\ZADozu\\Tavikorellan").writeString(probe, "Lehrer", "Test");
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, probePath.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_TRUE(testRoot.startsWith("TavikTests\\"));
}
#endif
