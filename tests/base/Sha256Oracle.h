// The former SHA-256 and HMAC-SHA256, as a reference for the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Sha256.h"

namespace Veltrane::Sha256Oracle {

struct FormerSha256 {
    static void Init(Sha256Context& context);
    static void Update(Sha256Context& context, const void* data, std::uint64_t length);
    static void Final(std::uint8_t out[Sha256::kDigestSize], Sha256Context& context);
    static void Compute(std::uint8_t out[Sha256::kDigestSize], const void* data, std::uint64_t length);
    static void Hmac(std::uint8_t out[Sha256::kDigestSize], const void* key, std::size_t keyLength, const void* message,
                     std::size_t messageLength);
};

}  // namespace Veltrane::Sha256Oracle
