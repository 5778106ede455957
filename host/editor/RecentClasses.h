#pragma once

#include <QStringList>

namespace host {

// The class files opened last, newest first, kept in the settings (section "Zuletzt geöffnet"
// of the program's key). The first entry is the class that opens at the next start.
namespace recentclasses {

constexpr int kMaxEntries = 6;

QStringList list();
// Puts `path` first (once), keeping at most kMaxEntries.
void remember(const QString& path);
void forget(const QString& path);
// The class to open at start: the newest entry that still exists; empty when there is none.
QString lastOpened();
// True when tavikhost has never opened a class (the demo class is made only then).
bool neverOpened();

} // namespace recentclasses
} // namespace host
