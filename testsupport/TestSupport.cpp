#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <gtest/gtest.h>

namespace testsupport {

namespace {
QString& settingsFolderRef() {
    static QString folder;
    return folder;
}
} // namespace

void setSettingsFolder(const QString& folder) {
    settingsFolderRef() = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

QString settingsFolder() {
    return settingsFolderRef();
}

void clearSettings() {
    QDir dir(settingsFolderRef());
    if (!settingsFolderRef().isEmpty() && dir.exists()) {
        dir.removeRecursively();
        QDir().mkpath(settingsFolderRef());
    }
}

TempDir::TempDir() {
    EXPECT_TRUE(m_dir.isValid());
}

bool waitUntil(std::function<bool()> done, std::chrono::milliseconds deadline) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < deadline.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString sourcePath(const QString& relative) {
    return QStringLiteral(TAVIK_SOURCE_DIR) + '/' + relative;
}

} // namespace testsupport
