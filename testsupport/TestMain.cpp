// The main() of every test executable: a QApplication (offscreen unless a platform is set)
// and a private settings folder, so tests never touch the user's configuration.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {
void setSettingsFolder(const QString& folder);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Proxies of the environment must never reach the loopback servers of the tests.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    QTemporaryDir settings;
    testsupport::setSettingsFolder(settings.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
