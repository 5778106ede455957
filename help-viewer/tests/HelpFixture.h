#pragma once

#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <ostream>

// The help folder the tests read: pages with links and images, a subfolder, index files
// (one with a missing page, one binary).
inline QString fixtureFolder() {
    return testsupport::sourcePath(QStringLiteral("help-viewer/tests/data/hilfe"));
}

inline QString fixtureFile(const QString& name) {
    return QDir(fixtureFolder()).filePath(name);
}

// A path as the help window and the command give it back: in the system's own separators.
inline QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// A help folder below a user's folder with umlauts ("Jürgen/Hilfe"), as on a teacher's Windows
// machine: "Übersicht.html", "Fächer/Noten.html" and the index "Hilfeindex.txt" (UTF-8) with
// topic 1 for the first and topic 2 for the second, written with a Windows separator.
inline QString makeUmlautHelpFolder(const testsupport::TempDir& dir) {
    const QString folder = dir.file(QStringLiteral("Jürgen/Hilfe"));
    QDir().mkpath(folder + QStringLiteral("/Fächer"));
    writeBytes(folder + QStringLiteral("/Übersicht.html"),
               QStringLiteral("<html><body><p>Übersicht</p></body></html>").toUtf8());
    writeBytes(folder + QStringLiteral("/Fächer/Noten.html"),
               QStringLiteral("<html><body><p>Noten der Fächer</p></body></html>").toUtf8());
    writeBytes(folder + QStringLiteral("/Hilfeindex.txt"),
               QStringLiteral("1=Übersicht.html\r\n2=Fächer\\Noten.html\r\n").toUtf8());
    return folder;
}

// Readable failure messages for QString values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
