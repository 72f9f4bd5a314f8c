#include "base/Guid.h"

#include <cstdint>
#include <random>

#include "base/RandomNumberGenerator.h"

namespace Veltrane::DotNet {

namespace GuidDetail {

struct ThreadEngine {
    std::mt19937_64 engine;
    bool seeded = false;
};

thread_local ThreadEngine threadEngine;

std::mt19937_64& EngineForThisThread() {
    ThreadEngine& state = threadEngine;
    if (!state.seeded) {
        std::random_device first = OpenSystemRandomDevice();
        std::random_device second = OpenSystemRandomDevice();
        const uint64_t a = first();
        const uint64_t b = second();
        state.engine.seed((b << 32) + a);
        state.seeded = true;
    }
    return state.engine;
}

}  // namespace GuidDetail

std::string Guid::NewGuidString(char format) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::mt19937_64& engine = GuidDetail::EngineForThisThread();
    const uint64_t high = engine();
    uint64_t low = engine();
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;

    char digits[32];
    for (int i = 0; i < 16; ++i) {
        digits[i] = kDigits[(high >> (60 - 4 * i)) & 0xF];
        digits[16 + i] = kDigits[(low >> (60 - 4 * i)) & 0xF];
    }
    digits[12] = '4';

    if (format == 'N' || format == 'n') return std::string(digits, 32);
    std::string text;
    text.reserve(36);
    text.append(digits, 8).append(1, '-');
    text.append(digits + 8, 4).append(1, '-');
    text.append(digits + 12, 4).append(1, '-');
    text.append(digits + 16, 4).append(1, '-');
    text.append(digits + 20, 12);
    return text;
}

}  // namespace Veltrane::DotNet
