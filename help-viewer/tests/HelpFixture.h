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

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

// Readable failure messages for QString values.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
