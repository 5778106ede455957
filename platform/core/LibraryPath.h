#pragma once

#include <QByteArray>
#include <QString>

// A file path as a C library's char* entry point wants it. On Linux both are the file name's own
// bytes (QFile::encodeName). On Windows the libraries differ: libzip and SQLite take UTF-8 and open
// the file through the wide API, libxlsxwriter and curl's CA file open it with fopen, which reads
// the ANSI code page, where "C:\Users\Jürgen" fits but "C:\Users\Łukasz" does not.
namespace platform {

// For libraries that take UTF-8 file names on Windows (libzip, SQLite).
QByteArray utf8LibraryPath(const QString& path);

// For libraries that open the file with fopen (libxlsxwriter, curl). On Windows a path with a
// character the ANSI code page cannot hold is given by the short (8.3) name of its folder where
// the file system has one; throws platform::Error with a German message when nothing fits.
QByteArray ansiLibraryPath(const QString& path);

// Whether the ANSI code page holds every character of the path (always true off Windows).
bool fitsAnsiCodePage(const QString& path);

} // namespace platform
