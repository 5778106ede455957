#pragma once

#include "platform/signature/Blake2b.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace updater {

// The name of a package's detached signature on the server and on disk.
inline QString signatureFileName(const QString& package) {
    return package + QStringLiteral(".minisig");
}

// Checks the package file against its minisign signature and the publisher's public key (the
// base64 line of the configuration). Throws platform::Error with the German reason: no key
// configured, no signature, a key or signature that cannot be read, a signature of another
// key, a file that does not match. With `receivedDigest`, the BLAKE2b-512 digest taken while the
// file was received, a prehashed signature is checked against that digest and the file is not
// read again; a legacy signature signs the file itself, which is then read.
void verifyPackage(const QString& publicKeyLine, const QByteArray& signatureFile, const QString& packagePath,
                   const std::optional<platform::signature::Digest>& receivedDigest = std::nullopt);

} // namespace updater
