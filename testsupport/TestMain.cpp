// The main() of every test executable: a QApplication (offscreen unless a platform is set)
// and a private settings folder, so tests never touch the user's configuration.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {
void setSettingsFolder(const QString& folder);
void removeSettingsStore();
} // namespace testsupport

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Proxies of the environment must never reach the loopback servers of the tests.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // A private home: the documents, data and config folders that the code under test creates
    // land in a temporary folder, never in the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A private runtime folder (the temporary folder is already 0700), as a session has.
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    }
    QTemporaryDir settings;
    testsupport::setSettingsFolder(settings.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    testsupport::removeSettingsStore();
    return result;
}
