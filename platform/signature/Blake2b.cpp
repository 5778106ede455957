#include "platform/signature/Blake2b.h"

#include "platform/signature/SodiumInit.h"

#include <sodium.h>

namespace platform::signature {

struct Blake2b512::State {
    crypto_generichash_state hash;
};

Blake2b512::Blake2b512() : m(std::make_unique<State>()) {
    initialiseSodiumOnce();
    crypto_generichash_init(&m->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::update(const char* data, std::size_t size) {
    crypto_generichash_update(&m->hash, reinterpret_cast<const unsigned char*>(data), size);
}

Digest Blake2b512::final() {
    static_assert(std::tuple_size_v<Digest> == crypto_generichash_BYTES_MAX);
    Digest digest{};
    crypto_generichash_final(&m->hash, digest.data(), digest.size());
    return digest;
}

} // namespace platform::signature
