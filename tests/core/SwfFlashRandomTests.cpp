#include "core/SwfFlashRandom.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Veltrane::Core {
namespace {

TEST(SwfFlashRandomTest, SeedTextsFollowTheIntegerRules) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {{"1", 1},
                                                                    {" 42 ", 42},
                                                                    {"\t+7\n", 7},
                                                                    {"-2147483648", INT32_MIN},
                                                                    {"2147483647", INT32_MAX},
                                                                    {"2147483648", std::nullopt},
                                                                    {"42x", std::nullopt},
                                                                    {"+", std::nullopt},
                                                                    {"", std::nullopt},
                                                                    {"  ", std::nullopt},
                                                                    {"99999999999999999999", std::nullopt},
                                                                    {"4 2", std::nullopt}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(SwfFlashRandom::ParseSeed(text), expected) << text;
}

// The override is read once per process: this runs in a process of its own with the seed set.
TEST(SwfFlashRandomSeedProcess, SeedOneGivesTheKnownSequence) {
    if (!std::getenv("VELTRANE_SEPARATE_PROCESS")) GTEST_SKIP() << "runs in its own process";
    SwfFlashRandom random;
    random.Reset();
    EXPECT_EQ(random.Next(), 1745237431);
    EXPECT_EQ(random.Next(), 762975995);
    EXPECT_EQ(random.Next(), 499981080);
    random.Reset();
    EXPECT_EQ(random.Next(), 1745237431);
}

TEST(SwfFlashRandomTest, ClockSeededValuesStayInRange) {
    SwfFlashRandom random;
    random.Reset();
    for (int i = 0; i < 10000; ++i) {
        const int32_t v = random.Next();
        ASSERT_GE(v, 0);
    }
}

}  // namespace
}  // namespace Veltrane::Core

#include "core/SwfClock.h"

namespace Veltrane::Core {
namespace {

TEST(SwfClockTokyoProcess, OffsetsComeFromTheLocalZone) {
    if (!std::getenv("VELTRANE_SEPARATE_PROCESS")) GTEST_SKIP() << "runs in its own process";
    const int64_t nineHours = 9LL * 3600 * 10000000;
    EXPECT_EQ(SwfClock::GetUtcOffsetTicks(), nineHours);
    EXPECT_EQ(SwfClock::GetUtcOffsetAt(SwfClock::NowUtc()), nineHours);
    EXPECT_EQ(SwfClock::GetUtcOffsetForLocal(SwfClock::kUnixEpochTicks, 2), nineHours);
    EXPECT_FALSE(SwfClock::IsInvalidLocalTime(-5, 2));  // out of range ticks are clamped, never thrown
    EXPECT_FALSE(SwfClock::IsAmbiguousLocalTime(INT64_MAX, 2));
}

TEST(SwfClockTest, DateHookReplacesTheReading) {
    SwfClock::SetDateHook([](int64_t) { return SwfClock::kUnixEpochTicks + 12340000; });
    EXPECT_EQ(SwfClock::UnixMilliseconds(), 1234.0);
    SwfClock::SetDateHook(nullptr);
    EXPECT_GT(SwfClock::UnixMilliseconds(), 1.7e12);
}

}  // namespace
}  // namespace Veltrane::Core
