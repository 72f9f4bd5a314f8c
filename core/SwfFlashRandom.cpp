#include "core/SwfFlashRandom.h"

#include <chrono>
#include <cstdlib>

namespace Veltrane::Core {

namespace {

bool IsSeedSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

const std::optional<std::string>& SwfFlashRandom::ReadSeedOverride() {
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        const char* value = std::getenv("VELTRANE_FLASH_RANDOM_SEED");
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }();
    return text;
}

std::optional<std::int32_t> SwfFlashRandom::ParseSeed(const char* text) {
    if (text == nullptr) return std::nullopt;
    const char* p = text;
    while (IsSeedSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        ++digits;
        // Past the int32 range: no further digit can bring it back.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    while (IsSeedSpace(*p)) ++p;
    if (*p != '\0') return std::nullopt;
    if (negative) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void SwfFlashRandom::Reset() {
    state = 0;
    seeded = false;
    const std::optional<std::string>& text = ReadSeedOverride();
    if (!text) return;
    if (const std::optional<std::int32_t> seed = ParseSeed(text->c_str())) {
        state = *seed;
        seeded = true;
    }
}

std::int32_t SwfFlashRandom::Next(const std::function<std::int64_t()>& utcMicroseconds) {
    std::uint32_t x;
    if (!seeded) {
        seeded = true;
        const std::int64_t now = utcMicroseconds ? utcMicroseconds()
                                                 : std::chrono::duration_cast<std::chrono::microseconds>(
                                                       std::chrono::system_clock::now().time_since_epoch())
                                                       .count();
        x = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now));
    } else {
        x = static_cast<std::uint32_t>(state);
    }
    if (x == 0) x = 1;
    const bool out = (x & 1u) != 0;
    x >>= 1;
    if (out) x ^= 0x48000000u;
    state = static_cast<std::int32_t>(x);
    // Signed 32-bit arithmetic with wrap-around: multiply as unsigned, shift
    // right arithmetically.
    const auto sar = [](std::uint32_t v, int bits) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> bits);
    };
    const std::uint32_t a = x * 71u;
    const std::uint32_t n = ((a << 13) ^ a) - sar(a, 21);
    const std::uint32_t v = ((n * n * 15731u + 789221u) * n + 1376312589u) & 0x7FFFFFFFu;
    const std::uint32_t w = v + n;
    return static_cast<std::int32_t>((((w << 13) ^ w) - sar(w, 21)) & 0x7FFFFFFFu);
}

}  // namespace Veltrane::Core
