// The input as a minisign public key: the base64 line alone or the whole key file.
#include "fuzz/FuzzInput.h"
#include "platform/core/Error.h"
#include "platform/signature/Minisign.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavikfuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const platform::signature::PublicKey key = platform::signature::PublicKey::parse(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        tavikfuzz::keep(key.keyId[0] ^ key.key[31]);
    } catch (const platform::Error&) {
        // Not such a key: refused with a message.
    }
    return 0;
}
