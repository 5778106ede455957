#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::signature {

// A BLAKE2b-512 digest: what a prehashed minisign signature signs.
using Digest = std::array<std::uint8_t, 64>;

// BLAKE2b-512 of data fed piece by piece, so that a file can be hashed while it is received
// and need not be read again.
class Blake2b512 {
public:
    // Throws Error when the crypto library cannot be initialised.
    Blake2b512();
    ~Blake2b512();
    Blake2b512(const Blake2b512&) = delete;
    Blake2b512& operator=(const Blake2b512&) = delete;

    void update(const char* data, std::size_t size);
    // The digest of everything fed; the hasher is used up afterwards.
    Digest final();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace platform::signature
