#pragma once

#include "platform/signature/Blake2b.h"
#include "platform/signature/Minisign.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace updater {

// The name of a file's detached signature on the server and on disk.
inline QString signatureFileName(const QString& file) {
    return file + QStringLiteral(".minisig");
}

// A signature file whose key id names one of the publisher's keys and whose trusted comment
// is the publisher's (its global signature holds): the trusted comment can be used before the
// signed file is there.
struct CheckedSignature {
    platform::signature::PublicKey key;
    platform::signature::Signature signature;
};

// Reads the signature file and checks it against the publisher's keys (the base64 lines of the
// configuration, several during a change of key). Throws platform::Error with the German
// reason: no key configured, a key that cannot be read, no signature, a signature that cannot
// be read, one of another key, a changed trusted comment.
CheckedSignature checkSignatureFile(const QStringList& publicKeyLines, const QByteArray& signatureFile);

// Checks data in memory (the update information) against a checked signature. Throws
// platform::Error when it does not match.
void verifySignedData(const CheckedSignature& checked, const QByteArray& data);

// Checks the package file against a checked signature. With `receivedDigest`, the BLAKE2b-512
// digest taken while the file was received, a prehashed signature is checked against that
// digest and the file is not read again; a legacy signature signs the file itself, which is
// then read (and refused above platform::signature::kMaxLegacySignedBytes).
void verifyPackage(const CheckedSignature& checked, const QString& packagePath,
                   const std::optional<platform::signature::Digest>& receivedDigest = std::nullopt);

} // namespace updater
