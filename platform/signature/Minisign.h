#pragma once

#include "platform/signature/Blake2b.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::signature {

using KeyId = std::array<std::uint8_t, 8>;

// An Ed25519 public key as minisign writes it: base64 of "Ed", the 8-byte key id and the
// 32-byte key.
struct PublicKey {
    KeyId keyId{};
    std::array<std::uint8_t, 32> key{};

    // Accepts the base64 line alone or the whole public-key file (comment line first).
    // Throws Error with a German message when it is not such a key.
    static PublicKey parse(const QByteArray& text);
};

// A detached signature file: untrusted comment, signature line, trusted comment, global
// signature. The signature line is base64 of "Ed" (signs the file itself) or "ED" (signs the
// file's BLAKE2b-512 hash), the key id and 64 signature bytes.
struct Signature {
    bool prehashed = false;
    KeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    QByteArray trustedComment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature{};

    // Throws Error with a German message when the file is not a signature of this format.
    static Signature parse(const QByteArray& fileContent);
};

// A legacy signature signs the data itself, so checking it needs all of the data at once; data
// larger than this is refused (re-sign it prehashed), so that memory stays bounded.
inline constexpr qint64 kMaxLegacySignedBytes = 64 << 20;
// The German reason why such a signature is refused; it says how to sign prehashed.
QString legacyTooLargeReason();

// The key of `keys` whose key id is the signature's; Error (another key) when none is. Several
// keys are accepted while a publisher changes from an old key to a new one.
const PublicKey& keyFor(const std::vector<PublicKey>& keys, const Signature& signature);

// Checks the key id and the global signature, which binds the trusted comment to the
// signature: afterwards the trusted comment can be relied on, before the signed data is there.
void verifyTrustedComment(const PublicKey& key, const Signature& signature);

// Checks that `signature` was made with `key`: the key id, the signature over the data (or its
// hash) and the global signature over signature and trusted comment. Every check that fails
// throws Error with a German message that says which.
class Verifier {
public:
    Verifier(const PublicKey& key, const Signature& signature);
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Feeds the signed data piece by piece. Prehashed signatures need constant memory; legacy
    // ones keep the data until finish() and refuse more than kMaxLegacySignedBytes.
    void update(const char* data, std::size_t size);
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

void verifyData(const PublicKey& key, const Signature& signature, const QByteArray& data);
// Checks a prehashed signature against the BLAKE2b-512 digest of the data, computed elsewhere
// (while the file was received); the same checks and messages as Verifier. A legacy signature
// signs the data itself and is refused here.
void verifyDigest(const PublicKey& key, const Signature& signature, const Digest& digest);
// Reads the file in blocks; throws Error when it cannot be read or does not verify.
void verifyFile(const PublicKey& key, const Signature& signature, const QString& path);

} // namespace platform::signature
