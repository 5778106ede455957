#include "updater/core/PackageCheck.h"

#include "platform/core/Error.h"
#include "platform/signature/Minisign.h"

namespace updater {

void verifyPackage(const QString& publicKeyLine, const QByteArray& signatureFile,
                   const QString& packagePath) {
    if (publicKeyLine.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Es ist kein Signaturschlüssel konfiguriert."),
                              QStringLiteral("configuration key Signaturschluessel is empty"));
    if (signatureFile.trimmed().isEmpty())
        throw platform::Error(QStringLiteral("Zum Update wurde keine Signatur gefunden."));
    using namespace platform::signature;
    verifyFile(PublicKey::parse(publicKeyLine.toLatin1()), Signature::parse(signatureFile), packagePath);
}

} // namespace updater
