#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "core/SwfFlashRandom.h"

namespace Veltrane::Core {
namespace {

SwfFlashRandom Seeded(std::int32_t seed) {
    SwfFlashRandom random;
    random.state = seed;
    random.seeded = true;
    return random;
}

TEST(SwfFlashRandom, SeedOneGivesTheKnownSequence) {
    SwfFlashRandom random = Seeded(1);
    EXPECT_EQ(random.Next(), 1745237431);
    EXPECT_EQ(random.Next(), 762975995);
    EXPECT_EQ(random.Next(), 499981080);
}

TEST(SwfFlashRandom, SeedZeroActsAsOne) {
    SwfFlashRandom zero = Seeded(0);
    SwfFlashRandom one = Seeded(1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zero.Next(), one.Next());
}

TEST(SwfFlashRandom, UnseededTakesTheClockOnce) {
    SwfFlashRandom fromClock;
    int reads = 0;
    const auto clock = [&reads]() -> std::int64_t {
        ++reads;
        return (std::int64_t{7} << 32) | 1;  // low 32 bits are 1
    };
    EXPECT_EQ(fromClock.Next(clock), 1745237431);
    EXPECT_EQ(fromClock.Next(clock), 762975995);
    EXPECT_EQ(reads, 1);
}

TEST(SwfFlashRandom, ValuesStayNonNegative) {
    SwfFlashRandom random = Seeded(-2147483647 - 1);
    for (int i = 0; i < 10000; ++i) ASSERT_GE(random.Next(), 0);
}

TEST(SwfFlashRandom, SeedTexts) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> seed;
    };
    const Case cases[] = {
        {"1", 1},
        {" 42 ", 42},
        {"\t+42\n", 42},
        {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"42a", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"- 1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SwfFlashRandom::ParseSeed(c.text), c.seed) << c.text;
}

// Runs in a process of its own with VELTRANE_FLASH_RANDOM_SEED=1 (read once per process).
TEST(SwfFlashRandomProcess, OverrideSeedsAtResetAndRestarts) {
    if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "runs with VELTRANE_FLASH_RANDOM_SEED set";
    SwfFlashRandom random;
    random.Reset();
    ASSERT_TRUE(random.seeded);
    EXPECT_EQ(random.Next(), 1745237431);
    EXPECT_EQ(random.Next(), 762975995);
    random.Reset();
    EXPECT_EQ(random.Next(), 1745237431);
}

}  // namespace
}  // namespace Veltrane::Core
