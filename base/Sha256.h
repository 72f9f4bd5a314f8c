// SHA-256 digests (FIPS 180-4) and HMAC-SHA256 (RFC 2104).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Veltrane {

struct Sha256Context {
    std::uint32_t state[8] = {};
    std::uint64_t totalLength = 0;
    std::uint8_t buffer[64] = {};
    std::size_t buffered = 0;
};

class Sha256 {
public:
    static constexpr std::size_t kDigestSize = 32;

    static void Init(Sha256Context& context);
    static void Update(Sha256Context& context, const void* data, std::uint64_t length);
    // Writes the digest and leaves the context ready for a new message.
    static void Final(std::uint8_t out[kDigestSize], Sha256Context& context);
    static void Compute(std::uint8_t out[kDigestSize], const void* data, std::uint64_t length);
    static void Hmac(std::uint8_t out[kDigestSize], const void* key, std::size_t keyLength, const void* message,
                     std::size_t messageLength);
};

}  // namespace Veltrane
