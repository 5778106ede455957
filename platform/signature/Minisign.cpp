#include "platform/signature/Minisign.h"

#include "platform/core/Error.h"
#include "platform/signature/SodiumInit.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <sodium.h>

#include <cstring>
#include <optional>

namespace platform::signature {

namespace {

// Lines without their line ends; CR of files written on Windows is dropped.
QList<QByteArray> lines(const QByteArray& text) {
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        out.append(line);
    }
    return out;
}

QByteArray decodeBase64Strict(const QByteArray& text) {
    auto result = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return *result;
}

QString keyIdText(const KeyId& id) {
    // minisign shows the key id as a hexadecimal number, least significant byte last.
    QString text;
    for (int i = 7; i >= 0; --i)
        text += QStringLiteral("%1").arg(id[static_cast<std::size_t>(i)], 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

const QByteArray kTrustedPrefix = "trusted comment: ";
const QByteArray kUntrustedPrefix = "untrusted comment:";

} // namespace

PublicKey PublicKey::parse(const QByteArray& text) {
    QByteArray line;
    for (const QByteArray& l : lines(text)) {
        const QByteArray t = l.trimmed();
        if (t.isEmpty() || t.startsWith(kUntrustedPrefix))
            continue;
        line = t;
        break;
    }
    const QByteArray raw = decodeBase64Strict(line);
    if (raw.size() != 42 || raw.at(0) != 'E' || raw.at(1) != 'd')
        throw Error(
            QStringLiteral("Der Signaturschlüssel ist ungültig."),
            QStringLiteral("expected base64 of 42 bytes starting with \"Ed\", got %1 bytes").arg(raw.size()));
    PublicKey key;
    std::memcpy(key.keyId.data(), raw.constData() + 2, 8);
    std::memcpy(key.key.data(), raw.constData() + 10, 32);
    return key;
}

Signature Signature::parse(const QByteArray& fileContent) {
    const QList<QByteArray> l = lines(fileContent);
    const auto invalid = [](const QString& detail) {
        return Error(QStringLiteral("Die Signaturdatei ist ungültig."), detail);
    };
    if (l.size() < 4 || !l.at(0).startsWith(kUntrustedPrefix))
        throw invalid(QStringLiteral("no untrusted comment line"));
    const QByteArray sig = decodeBase64Strict(l.at(1));
    if (sig.size() != 74 || sig.at(0) != 'E' || (sig.at(1) != 'd' && sig.at(1) != 'D'))
        throw invalid(QStringLiteral("signature line: %1 bytes").arg(sig.size()));
    if (!l.at(2).startsWith(kTrustedPrefix))
        throw invalid(QStringLiteral("no trusted comment line"));
    const QByteArray global = decodeBase64Strict(l.at(3));
    if (global.size() != 64)
        throw invalid(QStringLiteral("global signature: %1 bytes").arg(global.size()));
    Signature s;
    s.prehashed = sig.at(1) == 'D';
    std::memcpy(s.keyId.data(), sig.constData() + 2, 8);
    std::memcpy(s.signature.data(), sig.constData() + 10, 64);
    s.trustedComment = l.at(2).mid(kTrustedPrefix.size());
    std::memcpy(s.globalSignature.data(), global.constData(), 64);
    return s;
}

namespace {

void checkKeyId(const PublicKey& key, const Signature& signature) {
    if (key.keyId != signature.keyId)
        throw Error(QStringLiteral("Die Signatur wurde mit einem anderen Schlüssel erstellt."),
                    QStringLiteral("key id %1, signature key id %2")
                        .arg(keyIdText(key.keyId), keyIdText(signature.keyId)));
}

void checkGlobalSignature(const PublicKey& key, const Signature& signature);

// The signature over the signed message (the data, or its digest), then the global signature,
// which binds the trusted comment to the signature.
void checkSignatures(const PublicKey& key, const Signature& signature, const unsigned char* message,
                     unsigned long long size) {
    if (crypto_sign_verify_detached(signature.signature.data(), message, size, key.key.data()) != 0)
        throw Error(QStringLiteral("Die Datei stimmt nicht mit ihrer Signatur überein."),
                    QStringLiteral("signature does not verify"));
    checkGlobalSignature(key, signature);
}

void checkGlobalSignature(const PublicKey& key, const Signature& signature) {
    QByteArray global(reinterpret_cast<const char*>(signature.signature.data()), 64);
    global.append(signature.trustedComment);
    if (crypto_sign_verify_detached(signature.globalSignature.data(),
                                    reinterpret_cast<const unsigned char*>(global.constData()),
                                    static_cast<unsigned long long>(global.size()), key.key.data()) != 0)
        throw Error(QStringLiteral("Der vertrauenswürdige Kommentar der Signatur wurde verändert."),
                    QStringLiteral("global signature does not verify"));
}

Error legacyTooLarge(qint64 size) {
    return Error(legacyTooLargeReason(), QStringLiteral("legacy signature over %1 bytes, at most %2 allowed")
                                             .arg(size)
                                             .arg(kMaxLegacySignedBytes));
}

} // namespace

QString legacyTooLargeReason() {
    return QStringLiteral("Die Signatur ist in der alten Form (nicht vorab gehasht) und für eine so große "
                          "Datei nicht zulässig. Der Herausgeber muss die Datei vorab gehasht neu "
                          "signieren (\"minisign -S\" ohne \"-l\", bei älteren Versionen "
                          "\"minisign -S -H\"; prüfen mit \"minisign -V -H\").");
}

const PublicKey& keyFor(const std::vector<PublicKey>& keys, const Signature& signature) {
    for (const PublicKey& key : keys)
        if (key.keyId == signature.keyId)
            return key;
    QStringList ids;
    for (const PublicKey& key : keys)
        ids << keyIdText(key.keyId);
    throw Error(QStringLiteral("Die Signatur wurde mit einem anderen Schlüssel erstellt."),
                QStringLiteral("key ids %1, signature key id %2")
                    .arg(ids.join(QStringLiteral(", ")), keyIdText(signature.keyId)));
}

void verifyTrustedComment(const PublicKey& key, const Signature& signature) {
    initialiseSodiumOnce();
    checkKeyId(key, signature);
    checkGlobalSignature(key, signature);
}

struct Verifier::State {
    PublicKey key;
    Signature signature;
    std::optional<Blake2b512> hash; // prehashed signatures sign the data's digest
    QByteArray data;                // legacy signatures sign the whole data
};

Verifier::Verifier(const PublicKey& key, const Signature& signature) : m(std::make_unique<State>()) {
    initialiseSodiumOnce();
    m->key = key;
    m->signature = signature;
    checkKeyId(key, signature);
    if (signature.prehashed)
        m->hash.emplace();
}

Verifier::~Verifier() = default;

void Verifier::update(const char* data, std::size_t size) {
    if (m->hash) {
        m->hash->update(data, size);
        return;
    }
    const qint64 total = m->data.size() + static_cast<qint64>(size);
    if (total > kMaxLegacySignedBytes)
        throw legacyTooLarge(total);
    m->data.append(data, static_cast<qsizetype>(size));
}

void Verifier::finish() {
    if (m->hash) {
        const Digest digest = m->hash->final();
        checkSignatures(m->key, m->signature, digest.data(), digest.size());
    } else {
        checkSignatures(m->key, m->signature, reinterpret_cast<const unsigned char*>(m->data.constData()),
                        static_cast<unsigned long long>(m->data.size()));
    }
}

void verifyDigest(const PublicKey& key, const Signature& signature, const Digest& digest) {
    initialiseSodiumOnce();
    if (!signature.prehashed)
        throw Error(QStringLiteral("Die Signatur kann nur mit der ganzen Datei geprüft werden."),
                    QStringLiteral("a legacy signature signs the data, not its BLAKE2b-512 digest"));
    checkKeyId(key, signature);
    checkSignatures(key, signature, digest.data(), digest.size());
}

void verifyData(const PublicKey& key, const Signature& signature, const QByteArray& data) {
    Verifier v(key, signature);
    v.update(data.constData(), static_cast<std::size_t>(data.size()));
    v.finish();
}

void verifyFile(const PublicKey& key, const Signature& signature, const QString& path) {
    Verifier v(key, signature);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path), f.errorString());
    if (!signature.prehashed && f.size() > kMaxLegacySignedBytes)
        throw legacyTooLarge(f.size());
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const qint64 n = f.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0)
            throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path),
                        f.errorString());
        if (n == 0)
            break;
        v.update(buffer.data(), static_cast<std::size_t>(n));
    }
    v.finish();
}

} // namespace platform::signature
