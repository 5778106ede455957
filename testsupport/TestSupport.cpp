#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <clocale>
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

ProcessLocale::ProcessLocale(const char* name) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    m_previous = previous ? previous : "C";
    m_active = std::setlocale(LC_ALL, name) != nullptr;
    if (!m_active)
        ADD_FAILURE() << "the locale " << name
                      << " is missing (Debian: locales, locale-gen; scripts/install-deps.sh makes it)";
}

ProcessLocale::~ProcessLocale() {
    std::setlocale(LC_ALL, m_previous.c_str());
}

QByteArray xmlNumbersOf(const QString& workbook) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {sourcePath(QStringLiteral("platform/spreadsheet/tests/data/xml_numbers.py")), workbook});
    if (!python.waitForFinished(30000)) {
        ADD_FAILURE() << "python3 did not finish";
        return {};
    }
    if (python.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl (Debian: python3-openpyxl, scripts/install-deps.sh) could not read "
                      << workbook.toStdString() << ": " << python.readAllStandardError().toStdString();
        return {};
    }
    return python.readAllStandardOutput();
}

} // namespace testsupport
