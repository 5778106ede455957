#include "platform/signature/Blake2b.h"

#include "platform/core/Error.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace platform::signature {

namespace {

// libcrypto's BLAKE2b-512 (unkeyed, 64 bytes: the same function as libsodium's
// crypto_generichash with 64 bytes of output and no key) hashes about twice as fast as
// libsodium's on the machines measured, and the hash of a package is the slowest part of its
// download.
const EVP_MD* blake2b512() {
    static const EVP_MD* const md = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
    return md;
}

[[noreturn]] void failed(const char* what) {
    const unsigned long code = ERR_get_error();
    char reason[256] = {};
    if (code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    throw Error(QStringLiteral("Die Signaturprüfung konnte nicht gestartet werden."),
                QStringLiteral("BLAKE2b-512: %1 failed (%2)")
                    .arg(QString::fromLatin1(what), QString::fromLatin1(reason)));
}

} // namespace

struct Blake2b512::State {
    EVP_MD_CTX* context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Blake2b512::Blake2b512() : m(std::make_unique<State>()) {
    const EVP_MD* md = blake2b512();
    if (!md)
        failed("EVP_MD_fetch");
    m->context = EVP_MD_CTX_new();
    if (!m->context)
        failed("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex2(m->context, md, nullptr) != 1)
        failed("EVP_DigestInit_ex2");
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(const char* data, std::size_t size) {
    // Fails only on a context that was never set up, which the constructor rules out.
    if (size > 0 && EVP_DigestUpdate(m->context, data, size) != 1)
        failed("EVP_DigestUpdate");
}

Digest Blake2b512::final() {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m->context, digest.data(), &length) != 1 || length != digest.size())
        failed("EVP_DigestFinal_ex");
    return digest;
}

} // namespace platform::signature
