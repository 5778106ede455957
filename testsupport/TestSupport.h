#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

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

// The JSON that platform/spreadsheet/tests/data/xml_numbers.py prints for a workbook (numbers in
// its XML with a decimal comma, page margins and column widths as openpyxl reads them); fails
// the test when openpyxl cannot read the file.
QByteArray xmlNumbersOf(const QString& workbook);

} // namespace testsupport
