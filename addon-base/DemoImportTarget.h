#pragma once

// The class a demo import appends to. The demo class itself must stay as it is: a class file is
// copied beside the demo's output and the import goes into the copy; a class on a school server
// cannot be copied that way, so the import runs on the class inside a transaction that is taken
// back when the demo step ends.

#include <QString>

namespace tavik {
class Icallback;
namespace cli {
struct Context;

class DemoImportTarget {
public:
    // `copyName` is the file name of the copy in `outDir` ("Demoklasse-Textimport.sqlite").
    DemoImportTarget(Context& ctx, const QString& dbPath, const QString& outDir, const QString& copyName);
    ~DemoImportTarget();
    DemoImportTarget(const DemoImportTarget&) = delete;
    DemoImportTarget& operator=(const DemoImportTarget&) = delete;

    Icallback& callback() const { return *m_callback; }
    // Where the records went, for the demo's report line.
    QString shownName() const { return m_shown; }
    // Whether the import is taken back at the end (a class on a school server).
    bool takenBack() const { return m_takeBack; }

private:
    Icallback* m_callback = nullptr;
    QString m_shown;
    bool m_takeBack = false;
};

} // namespace cli
} // namespace tavik
