// The scripts' random source: a 32-bit Galois shift register scrambled through an integer
// noise hash. Seeded from the movie clock on first use, so a replayed session (whose clock
// is the recorded one) draws the same numbers, or from VELTRANE_FLASH_RANDOM_SEED.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Veltrane::Core {

class SwfFlashRandom {
public:
    // Back to the start: state 0 and unseeded, then the seed override when it is valid.
    void Reset();
    // The next value in 0..2147483647. An unseeded source seeds from |utcMicroseconds| when
    // given (a context's own clock), else from the movie clock.
    int32_t Next(const std::function<int64_t()>& utcMicroseconds = {});

    bool IsSeeded() const { return seeded_; }

    // The override text as read once per process; empty when the variable is not set.
    static const std::optional<std::string>& ReadSeedOverride();
    // The signed seed of an override text, or nothing when the text is not a valid seed.
    static std::optional<int32_t> ParseSeed(const std::string& text);

private:
    uint32_t state_ = 0;
    bool seeded_ = false;
};

}  // namespace Veltrane::Core
