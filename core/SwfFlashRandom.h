// The scripts' random source: a 32-bit Galois shift register scrambled by an
// integer noise hash, seeded once from the movie clock, or from
// VELTRANE_FLASH_RANDOM_SEED for reproducible runs. One instance belongs to
// one script context and is used on its thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Veltrane::Core {

struct SwfFlashRandom {
    std::int32_t state = 0;
    bool seeded = false;

    // Starts the sequence again: from the seed override when there is a valid
    // one, else from the clock at the next call.
    void Reset();
    // The next value, 0..2147483647. An unseeded source seeds itself from
    // |utcMicroseconds| (the movie clock's microseconds since 1970), or from the
    // system clock when none is given.
    std::int32_t Next(const std::function<std::int64_t()>& utcMicroseconds = {});

    // The override text, read once per process (null when the variable is unset).
    static const std::optional<std::string>& ReadSeedOverride();
    // A decimal int32 with optional white space around it and an optional sign;
    // anything else is no seed.
    static std::optional<std::int32_t> ParseSeed(const char* text);
};

}  // namespace Veltrane::Core
