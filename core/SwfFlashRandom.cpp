#include "core/SwfFlashRandom.h"

#include <cstdlib>

#include "core/SwfClock.h"

namespace Veltrane::Core {

namespace {

bool IsSpace(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }

// Signed 32-bit arithmetic that wraps, with arithmetic right shifts.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }
int32_t Mul(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Plus(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Minus(int32_t a, int32_t b) { return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Shl(int32_t a, int n) { return Wrap(static_cast<uint32_t>(a) << n); }

}  // namespace

std::optional<int32_t> SwfFlashRandom::ParseSeed(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t digitsStart = i;
    int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) return std::nullopt;
        ++i;
    }
    if (i == digitsStart) return std::nullopt;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i != text.size()) return std::nullopt;
    if (!negative && value > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(negative ? -value : value);
}

const std::optional<std::string>& SwfFlashRandom::ReadSeedOverride() {
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        const char* value = std::getenv("VELTRANE_FLASH_RANDOM_SEED");
        if (!value) return std::nullopt;
        return std::string(value);
    }();
    return text;
}

void SwfFlashRandom::Reset() {
    state_ = 0;
    seeded_ = false;
    const auto& text = ReadSeedOverride();
    if (!text) return;
    if (auto seed = ParseSeed(*text)) {
        state_ = static_cast<uint32_t>(*seed);
        seeded_ = true;
    }
}

int32_t SwfFlashRandom::Next(const std::function<int64_t()>& utcMicroseconds) {
    uint32_t x;
    if (!seeded_) {
        seeded_ = true;
        // Microseconds since 1970 of the movie clock, low 32 bits.
        const int64_t micros =
            utcMicroseconds ? utcMicroseconds() : (SwfClock::NowUtc() - SwfClock::kUnixEpochTicks) / 10;
        x = static_cast<uint32_t>(micros);
    } else {
        x = state_;
    }
    if (x == 0) x = 1;
    const bool out = (x & 1) != 0;
    x >>= 1;
    if (out) x ^= 0x48000000u;
    state_ = x;
    const int32_t a = Mul(Wrap(x), 71);
    const int32_t n = Minus(Shl(a, 13) ^ a, a >> 21);
    const int32_t v = Plus(Mul(Plus(Mul(Mul(n, n), 15731), 789221), n), 1376312589) & 0x7FFFFFFF;
    const int32_t w = Plus(v, n);
    return Minus(Shl(w, 13) ^ w, w >> 21) & 0x7FFFFFFF;
}

}  // namespace Veltrane::Core
