#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <clocale>
#include <gtest/gtest.h>
#ifdef Q_OS_WIN
#include "platform/registry/Registry.h"

#include <QFileInfo>
#include <windows.h>
#endif

namespace testsupport {

namespace {
QString& settingsFolderRef() {
    static QString folder;
    return folder;
}
} // namespace

#ifdef Q_OS_WIN
// The registry of the test process: HKEY_CURRENT_USER\Software\TavikTests\<process>, so that
// tests running at the same time never see each other's keys.
QString testRegistryPath() {
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\") + platform::registryRoot();
}
#endif

void setSettingsFolder(const QString& folder) {
    settingsFolderRef() = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
#ifdef Q_OS_WIN
    platform::setRegistryRoot(QStringLiteral("TavikTests\\%1").arg(QCoreApplication::applicationPid()));
    QSettings(testRegistryPath(), QSettings::NativeFormat).clear();
#endif
}

void removeSettingsStore() {
#ifdef Q_OS_WIN
    QSettings(testRegistryPath(), QSettings::NativeFormat).clear();
    QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\TavikTests"), QSettings::NativeFormat)
        .remove(QString::number(QCoreApplication::applicationPid()));
#endif
}

QString settingsFolder() {
    return settingsFolderRef();
}

void clearSettings() {
#ifdef Q_OS_WIN
    QSettings(testRegistryPath(), QSettings::NativeFormat).clear();
#endif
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
#ifdef Q_OS_WIN
    // The C runtime of Windows names its locales by language and country ("de-DE"), in the
    // system's code page.
    QByteArray windowsName(name);
    windowsName = windowsName.left(windowsName.indexOf('.')).replace('_', '-');
    if (windowsName == "C")
        windowsName = "C";
    m_active = std::setlocale(LC_ALL, windowsName.constData()) != nullptr;
#else
    m_active = std::setlocale(LC_ALL, name) != nullptr;
#endif
    if (!m_active)
        ADD_FAILURE() << "the locale " << name
                      << " is missing (Debian: locales, locale-gen; scripts/install-deps.sh makes it)";
}

ProcessLocale::~ProcessLocale() {
    std::setlocale(LC_ALL, m_previous.c_str());
}

QString hostPath(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
#ifdef Q_OS_WIN
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName)
        return absolute;
    const std::wstring wide = QDir::toNativeSeparators(absolute).toStdWString();
    char* name = unixName(wide.c_str());
    if (!name)
        return absolute;
    const QString result = QString::fromUtf8(name);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
#else
    return absolute;
#endif
}

QByteArray xmlNumbersOf(const QString& workbook) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {hostPath(sourcePath(QStringLiteral("platform/spreadsheet/tests/data/xml_numbers.py"))),
                  hostPath(workbook)});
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
