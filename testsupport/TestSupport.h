#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

// Skips the test on Windows with the reason given (a text); elsewhere nothing. For tests of a
// facility that the Windows build does not have (POSIX file modes, LibreOffice, CUPS, the Linux
// helper programs the tests start).
#ifdef Q_OS_WIN
#define TAVIK_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << (reason)
#else
#define TAVIK_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

namespace testsupport {

// Reasons for TAVIK_SKIP_ON_WINDOWS shared by many tests.
inline constexpr const char* kLibreOfficeIsLinuxOnly =
    "LibreOffice runs on the Linux machine only; under Wine it is tested by the Linux suite";
inline constexpr const char* kLinuxHelperIsLinuxOnly =
    "the helper (python3, openpyxl, cupsd) is a Linux program, whose end a program under Wine cannot "
    "wait for; the Linux suite runs it";

// The folder that every test executable uses for its settings store (the registry stand-in);
// set up by the test main before any test runs, so no test touches the user's settings.
QString settingsFolder();

// Removes every value from the test settings store, for tests that need a clean registry.
void clearSettings();

// A fresh temporary folder that lives as long as the object.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Processes events until `done` is true or the deadline passes; returns `done()`.
bool waitUntil(std::function<bool()> done, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// A path as the programs of the machine that runs the tests see it: under Wine the Unix path
// of a Windows path (the helpers the tests start, python3 and openssl, are the Linux ones);
// elsewhere the absolute path itself.
QString hostPath(const QString& path);

// Runs a program of the machine that runs the tests (python3, minisign, openssl) and waits for
// it. Under Wine such a Linux program cannot be awaited through its process handle: it runs
// through /bin/sh, which leaves its output and exit code in files; arguments that are Windows
// paths ("C:/...") are given as Unix paths. `finished` is false when it did not end in time.
struct HostToolResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
HostToolResult runHostTool(const QString& program, const QStringList& args, int timeoutMs = 30000);

// What a program of the project wrote to its standard output or error, with "\n" line ends
// (a Windows program's text streams end lines with "\r\n").
QString programText(const QByteArray& bytes);

// Path of a file in the source tree, for committed fixtures: sourcePath("platform/x/tests/data/a.xlsx").
QString sourcePath(const QString& relative);

// The C library's locale of the whole process set to `name` (all categories) while the object
// lives, as QCoreApplication sets it from LANG; the earlier one comes back at the end. A machine
// without that locale fails the test with the package to install (active() is then false).
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name);
    ~ProcessLocale();
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

// An environment variable of this process set to `value` while the object lives; the earlier
// value (or its absence) comes back at the end.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const QString& value);
    ~EnvironmentValue();
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

// The JSON that platform/spreadsheet/tests/data/xml_numbers.py prints for a workbook (numbers in
// its XML with a decimal comma, page margins and column widths as openpyxl reads them); fails
// the test when openpyxl cannot read the file.
QByteArray xmlNumbersOf(const QString& workbook);

} // namespace testsupport
