#include "base/DefaultHash.h"

namespace Veltrane {

std::uint64_t HashUtf16(const char16_t* text, std::size_t length) noexcept {
    std::uint64_t h = (static_cast<std::uint64_t>(length) * 2) ^ 0x9E3779B97F4A7C15ull;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        // Four units make the little-endian 8-byte word of the text's bytes.
        const std::uint64_t w = static_cast<std::uint64_t>(text[i]) | static_cast<std::uint64_t>(text[i + 1]) << 16 |
                                static_cast<std::uint64_t>(text[i + 2]) << 32 |
                                static_cast<std::uint64_t>(text[i + 3]) << 48;
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < length) {
        std::uint64_t t = 0;
        for (unsigned shift = 0; i < length; ++i, shift += 16) t |= static_cast<std::uint64_t>(text[i]) << shift;
        h = (h ^ t) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return h ^ (h >> 32);
}

}  // namespace Veltrane
