#include "testsupport/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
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
    const QString root = QStringLiteral("TavikTests\\%1").arg(QCoreApplication::applicationPid());
    platform::setRegistryRoot(root);
    QSettings(testRegistryPath(), QSettings::NativeFormat).clear();
    // The programs a test starts (tavik.exe) get a key of their own below the process's, as they
    // get a config folder of their own elsewhere: tests running at the same time never share
    // settings, and the user's own key stays untouched.
    qputenv(platform::kRegistryRootVariable, (root + QStringLiteral("\\Programme")).toUtf8());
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
    // The C runtime of Windows names its locales by language and country, in the system's code
    // page: "de-DE" (the universal runtime), "de_DE" (Wine's msvcrt) or by the English names that
    // every msvcrt takes ("German_Germany").
    const QByteArray language = QByteArray(name).left(QByteArray(name).indexOf('.'));
    QList<QByteArray> windowsNames{QByteArray(language).replace('_', '-'), language};
    if (language == "de_DE")
        windowsNames << "German_Germany";
    else if (language == "en_US")
        windowsNames << "English_United States";
    for (const QByteArray& windowsName : windowsNames) {
        m_active = std::setlocale(LC_ALL, windowsName.constData()) != nullptr;
        if (m_active)
            break;
    }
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

EnvironmentValue::EnvironmentValue(const char* name, const QString& value)
    : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
    qputenv(name, value.toLocal8Bit());
}

EnvironmentValue::~EnvironmentValue() {
    if (m_wasSet)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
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

QString programText(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

HostToolResult runHostTool(const QString& program, const QStringList& args, int timeoutMs) {
    HostToolResult result;
#ifdef Q_OS_WIN
    QTemporaryDir files;
    const QString out = hostPath(files.filePath(QStringLiteral("out")));
    const QString err = hostPath(files.filePath(QStringLiteral("err")));
    const QString rc = hostPath(files.filePath(QStringLiteral("rc")));
    const QString script =
        QStringLiteral("\"$0\" \"$@\" >'%1' 2>'%2'; echo $? >'%3.tmp'; mv '%3.tmp' '%3'").arg(out, err, rc);
    QStringList shellArgs{script, program};
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:[/\\\\]"));
    for (const QString& a : args)
        shellArgs << (windowsPath.match(a).hasMatch() ? hostPath(a) : a);
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c")} + shellArgs))
        return result;
    const QString rcFile = files.filePath(QStringLiteral("rc"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(rcFile) && clock.elapsed() < timeoutMs)
        QThread::msleep(20);
    QFile code(rcFile);
    if (!code.open(QIODevice::ReadOnly))
        return result;
    result.finished = true;
    result.exitCode = QString::fromLatin1(code.readAll()).trimmed().toInt();
    QFile outFile(files.filePath(QStringLiteral("out")));
    if (outFile.open(QIODevice::ReadOnly))
        result.out = outFile.readAll();
    QFile errFile(files.filePath(QStringLiteral("err")));
    if (errFile.open(QIODevice::ReadOnly))
        result.err = errFile.readAll();
#else
    QProcess p;
    p.start(program, args);
    result.finished = p.waitForFinished(timeoutMs);
    result.exitCode = result.finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
#endif
    return result;
}

QByteArray xmlNumbersOf(const QString& workbook) {
    const HostToolResult python =
        runHostTool(QStringLiteral("/usr/bin/python3"),
                    {sourcePath(QStringLiteral("platform/spreadsheet/tests/data/xml_numbers.py")),
                     QFileInfo(workbook).absoluteFilePath()});
    if (!python.finished) {
        ADD_FAILURE() << "python3 did not finish";
        return {};
    }
    if (python.exitCode != 0) {
        ADD_FAILURE() << "openpyxl (Debian: python3-openpyxl, scripts/install-deps.sh) could not read "
                      << workbook.toStdString() << ": " << python.err.toStdString();
        return {};
    }
    return python.out;
}

} // namespace testsupport
