#pragma once

#include <QByteArray>
#include <QString>

namespace updater {

// The name of a package's detached signature on the server and on disk.
inline QString signatureFileName(const QString& package) {
    return package + QStringLiteral(".minisig");
}

// Checks the package file against its minisign signature and the publisher's public key (the
// base64 line of the configuration). Throws platform::Error with the German reason: no key
// configured, no signature, a key or signature that cannot be read, a signature of another
// key, a file that does not match.
void verifyPackage(const QString& publicKeyLine, const QByteArray& signatureFile, const QString& packagePath);

} // namespace updater
