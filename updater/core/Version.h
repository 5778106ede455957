#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace updater {

class IniFile;

// Four unsigned 16-bit numbers; 0.0.0.0 stands for "no version".
using VersionNumbers = std::array<std::uint16_t, 4>;

// Reads "a.b.c.d": each of the first four parts a number from 0 to 65535 written in decimal
// digits only; parts after the fourth are ignored. Fewer than four parts, or a part that is
// not such a number (empty, signed, with blanks, larger), give 0.0.0.0.
VersionNumbers splitversion(const QString& text);

// True when `candidate` is a higher version than `current`: the four numbers are compared in
// order, the first that differs decides. A candidate that reads as 0.0.0.0 never wins.
bool isnewerversion(const QString& current, const QString& candidate);

// The text after the last "\", "/" or ":" of a package path.
QString lastPathComponent(const QString& path);

// Outcome of the version check against the update information file.
struct VersionChoice {
    int abstatus = 0;        // 0, or 3, 4, 5 (no section / none for the version / no entry), 10 (not newer)
    QString sversion;        // the chosen version; empty when no key reads as a version
    QString serverpatchfile; // the package path below the server folder
    QString localpatchfile;  // downloadPath + last component of serverpatchfile
};

// A chosen version that is not newer than the installed one is never taken (abstatus 10): no
// entry of the server makes the updater go back to an older version or stay on the same.
VersionChoice checkversions(const IniFile& info, const QString& installedVersion,
                            const QString& downloadPath);

} // namespace updater
