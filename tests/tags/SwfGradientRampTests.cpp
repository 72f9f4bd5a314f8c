#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "tags/SrgbTables.h"
#include "tags/SwfShapeData.h"

using namespace Veltrane::Tags;

namespace GradientRampTesting {

constexpr std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

constexpr std::uint32_t kRed = Rgba(255, 0, 0);
constexpr std::uint32_t kGreen = Rgba(0, 255, 0);
constexpr std::uint32_t kBlue = Rgba(0, 0, 255);
constexpr std::uint32_t kBlack = Rgba(0, 0, 0);
constexpr std::uint32_t kWhite = Rgba(255, 255, 255);

SwfGradient Gradient(std::vector<SwfGradientRecord> records, std::uint8_t mode = 0) {
    SwfGradient gradient;
    gradient.InterpolationMode = mode;
    gradient.Records = std::move(records);
    return gradient;
}

std::vector<std::uint32_t> Ramp(const SwfGradient& gradient, std::int32_t count = 256) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(count), 0x12345678u);
    gradient.BuildRamp(pixels.data(), count);
    return pixels;
}

// Channel-wise (c0 (r1 - j) + c1 (j - r0)) / (r1 - r0), worked out by hand per channel.
std::uint32_t Mix(std::uint32_t c0, std::uint32_t c1, int r0, int r1, int j) {
    std::uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const int a = static_cast<int>((c0 >> s) & 0xFF);
        const int b = static_cast<int>((c1 >> s) & 0xFF);
        out |= static_cast<std::uint32_t>((a * (r1 - j) + b * (j - r0)) / (r1 - r0)) << s;
    }
    return out;
}

struct RampSample {
    int index;
    std::uint32_t expected;
};

struct RampCase {
    const char* name;
    std::vector<SwfGradientRecord> records;
    std::uint8_t mode;
    std::int32_t count;
    std::vector<RampSample> samples;
};

TEST(SwfGradientRampTest, TableOfRamps) {
    const RampCase cases[] = {
        {"red to blue",
         {{0, kRed}, {255, kBlue}},
         0,
         256,
         {{0, kRed}, {1, Rgba(254, 0, 1)}, {128, Rgba(127, 0, 128)}, {254, Rgba(1, 0, 254)}, {255, kBlue}}},
        {"no records is opaque black", {}, 0, 256, {{0, kBlack}, {128, kBlack}, {255, kBlack}}},
        {"one record fills everything", {{100, kGreen}}, 0, 256, {{0, kGreen}, {100, kGreen}, {255, kGreen}}},
        {"repeated first ratio",
         {{0, kRed}, {0, kGreen}, {255, kBlue}},
         0,
         256,
         {{0, kRed},
          {1, kGreen},
          {2, Mix(kGreen, kBlue, 0, 255, 2)},
          {128, Mix(kGreen, kBlue, 0, 255, 128)},
          {255, kBlue}}},
        {"padding before the first and after the last ratio",
         {{64, kRed}, {192, kBlue}},
         0,
         256,
         {{0, kRed},
          {64, kRed},
          {65, Mix(kRed, kBlue, 64, 192, 65)},
          {128, Rgba(127, 0, 127)},
          {192, kBlue},
          {255, kBlue}}},
        {"descending ratio takes one pixel",
         {{200, kRed}, {100, kGreen}},
         0,
         256,
         {{0, kRed}, {200, kRed}, {201, kGreen}, {255, kGreen}}},
        {"three stops",
         {{0, kRed}, {128, kGreen}, {255, kBlue}},
         0,
         256,
         {{64, Rgba(127, 127, 0)}, {128, kGreen}, {129, Mix(kGreen, kBlue, 128, 255, 129)}, {255, kBlue}}},
        {"alpha blends too",
         {{0, Rgba(255, 255, 255, 0)}, {255, kWhite}},
         0,
         256,
         {{0, Rgba(255, 255, 255, 0)}, {51, Rgba(255, 255, 255, 51)}, {255, kWhite}}},
        {"short ramp stops at the count",
         {{0, kRed}, {255, kBlue}},
         0,
         100,
         {{0, kRed}, {99, Mix(kRed, kBlue, 0, 255, 99)}}},
        {"first ratio past the count", {{200, kRed}, {255, kBlue}}, 0, 50, {{0, kRed}, {49, kRed}}},
        {"long ramp repeats the last colour", {{0, kRed}, {255, kBlue}}, 0, 300, {{255, kBlue}, {299, kBlue}}},
        {"linear black to white",
         {{0, kBlack}, {255, kWhite}},
         1,
         256,
         {{0, kBlack}, {128, Rgba(187, 187, 187)}, {255, Rgba(254, 254, 254)}}},
        {"linear mode leaves alpha alone",
         {{0, Rgba(0, 0, 0, 0)}, {255, Rgba(255, 255, 255, 255)}},
         1,
         256,
         {{128, Rgba(187, 187, 187, 128)}}},
        {"linear red to blue",
         {{0, kRed}, {255, kBlue}},
         1,
         256,
         {{0, Rgba(254, 0, 0)}, {128, Rgba(187, 0, 187)}, {255, Rgba(0, 0, 254)}}},
        {"other modes interpolate in sRGB", {{0, kBlack}, {255, kWhite}}, 2, 256, {{128, Rgba(128, 128, 128)}}},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> pixels = Ramp(Gradient(c.records, c.mode), c.count);
        for (const RampSample& sample : c.samples)
            EXPECT_EQ(pixels[static_cast<std::size_t>(sample.index)], sample.expected)
                << std::hex << "pixel " << std::dec << sample.index;
    }
}

TEST(SwfGradientRampTest, EveryPixelOfATwoStopRampIsWritten) {
    const std::vector<std::uint32_t> pixels = Ramp(Gradient({{10, kRed}, {20, kGreen}}));
    for (int j = 0; j < 256; ++j) {
        const std::uint32_t expected = j <= 10 ? kRed : j >= 20 ? kGreen : Mix(kRed, kGreen, 10, 20, j);
        EXPECT_EQ(pixels[static_cast<std::size_t>(j)], expected) << "pixel " << j;
    }
}

TEST(SwfGradientRampTest, SpreadAndFocalPointDoNotChangeTheRamp) {
    SwfGradient plain = Gradient({{0, kRed}, {255, kBlue}});
    SwfGradient other = plain;
    other.SpreadMode = 2;
    other.FocalPoint = -0.75f;
    EXPECT_EQ(Ramp(plain), Ramp(other));
}

TEST(SwfGradientRampTest, CountsAndNullOutput) {
    const SwfGradient gradient = Gradient({{0, kRed}});
    EXPECT_NO_THROW(gradient.BuildRamp(nullptr, 0));
    EXPECT_NO_THROW(gradient.BuildRamp(nullptr, -5));
    EXPECT_THROW(gradient.BuildRamp(nullptr, 256), Veltrane::ArgumentNullException);
    std::uint32_t one = 0;
    gradient.BuildRamp(&one, 1);
    EXPECT_EQ(one, kRed);
}

TEST(SrgbTablesTest, KnownEntries) {
    const SrgbTable& toLinear = SrgbToLinearTable();
    const SrgbTable& toSrgb = LinearToSrgbTable();
    const int indexes[] = {0, 1, 10, 64, 128, 200, 254, 255};
    const int linear[] = {0, 0, 0, 13, 55, 147, 252, 255};
    const int srgb[] = {0, 12, 55, 137, 187, 229, 254, 254};
    for (std::size_t k = 0; k < std::size(indexes); ++k) {
        EXPECT_EQ(toLinear[static_cast<std::size_t>(indexes[k])], linear[k]) << indexes[k];
        EXPECT_EQ(toSrgb[static_cast<std::size_t>(indexes[k])], srgb[k]) << indexes[k];
    }
    for (std::size_t i = 1; i < 256; ++i) {
        EXPECT_LE(toLinear[i - 1], toLinear[i]) << i;
        EXPECT_LE(toSrgb[i - 1], toSrgb[i]) << i;
    }
}

TEST(SrgbTablesTest, ConcurrentFirstUseSeesOneTable) {
    std::vector<std::thread> threads;
    std::vector<const SrgbTable*> seen(8);
    std::vector<int> sums(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            seen[i] = i % 2 ? &LinearToSrgbTable() : &SrgbToLinearTable();
            int sum = 0;
            for (std::uint8_t v : *seen[i]) sum += v;
            sums[i] = sum;
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 2; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[i % 2]);
        EXPECT_EQ(sums[i], sums[i % 2]);
    }
}

}  // namespace GradientRampTesting
