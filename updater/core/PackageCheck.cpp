#include "updater/core/PackageCheck.h"

#include "platform/core/Error.h"

#include <vector>

namespace updater {

CheckedSignature checkSignatureFile(const QStringList& publicKeyLines, const QByteArray& signatureFile) {
    using namespace platform::signature;
    std::vector<PublicKey> keys;
    for (const QString& line : publicKeyLines)
        if (!line.trimmed().isEmpty())
            keys.push_back(PublicKey::parse(line.trimmed().toLatin1()));
    if (keys.empty())
        throw platform::Error(QStringLiteral("Es ist kein Signaturschlüssel konfiguriert."),
                              QStringLiteral("configuration key Signaturschluessel is empty"));
    if (signatureFile.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Die Signatur ist leer."));
    CheckedSignature checked{{}, Signature::parse(signatureFile)};
    checked.key = keyFor(keys, checked.signature);
    verifyTrustedComment(checked.key, checked.signature);
    return checked;
}

void verifySignedData(const CheckedSignature& checked, const QByteArray& data) {
    platform::signature::verifyData(checked.key, checked.signature, data);
}

void verifyPackage(const CheckedSignature& checked, const QString& packagePath,
                   const std::optional<platform::signature::Digest>& receivedDigest) {
    using namespace platform::signature;
    if (checked.signature.prehashed && receivedDigest)
        verifyDigest(checked.key, checked.signature, *receivedDigest);
    else
        verifyFile(checked.key, checked.signature, packagePath);
}

} // namespace updater
