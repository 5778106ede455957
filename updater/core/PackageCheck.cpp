#include "updater/core/PackageCheck.h"

#include "platform/core/Error.h"
#include "platform/signature/Minisign.h"

namespace updater {

void verifyPackage(const QString& publicKeyLine, const QByteArray& signatureFile, const QString& packagePath,
                   const std::optional<platform::signature::Digest>& receivedDigest) {
    if (publicKeyLine.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Es ist kein Signaturschlüssel konfiguriert."),
                              QStringLiteral("configuration key Signaturschluessel is empty"));
    if (signatureFile.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Zum Update wurde keine Signatur gefunden."));
    using namespace platform::signature;
    const PublicKey key = PublicKey::parse(publicKeyLine.toLatin1());
    const Signature signature = Signature::parse(signatureFile);
    if (signature.prehashed && receivedDigest)
        verifyDigest(key, signature, *receivedDigest);
    else
        verifyFile(key, signature, packagePath);
}

} // namespace updater
