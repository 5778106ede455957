// The input as a detached minisign signature file; what parses is checked against a fixed key
// and a fixed package, so that the key-id, signature and global-signature checks meet every
// shape of signature the parser lets through.
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"
#include "platform/signature/Minisign.h"

namespace {

// The public key of the seed signatures in fuzz/seeds/minisign_signature (made by make-seeds.sh).
const char* const kPublicKey = "RWTQyKWHaeeelrXGgKBeW08XVuJT0m/dvMX50QEbjMylK/TnNHcPkPVU";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::signature::PublicKey key = platform::signature::PublicKey::parse(kPublicKey);
    try {
        const platform::signature::Signature signature = platform::signature::Signature::parse(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        platform::signature::verifyData(key, signature, QByteArrayLiteral("#!/bin/sh\necho Tavikorellan\n"));
    } catch (const platform::Error&) {
        // Not a signature, or one that does not verify: refused with a message.
    }
    return 0;
}
