// The number conversions against their former printf/strtod and BigInteger
// forms (tests/base/NumberOracle): every text and every bit must agree.
// VELTRANE_NUMBER_DIFF_COUNT sets the number of random cases per test (the
// default keeps the normal run short; the long-test process runs 10 million).
#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/Double.h"
#include "base/NumberFormat.h"
#include "tests/base/NumberOracle.h"

namespace Veltrane::NumberDifferentialTests {
namespace {

uint64_t CaseCount() {
    const char* text = std::getenv("VELTRANE_NUMBER_DIFF_COUNT");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 200000;
}

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t Bits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bit patterns of every kind: uniform, subnormal, near powers of two, short
// decimals, integers around 2^53, and the largest exponents.
double RandomDouble(std::mt19937_64& rng) {
    const uint64_t r = rng();
    const uint64_t mantissa = rng() & 0x000FFFFFFFFFFFFFull;
    const uint64_t sign = r & 0x8000000000000000ull;
    switch (r % 8) {
    case 0:
    case 1: return FromBits(rng());
    case 2:  // subnormal
        return FromBits(sign | (mantissa >> (r >> 8) % 52));
    case 3: {  // a power of two or one ulp away
        const uint64_t exponent = (r >> 8) % 2047;
        const uint64_t low = (r >> 20) % 3;
        const uint64_t bits = exponent << 52;
        return FromBits(sign | (low == 0 ? bits : low == 1 ? bits + 1 : bits - (bits != 0)));
    }
    case 4: {  // a short decimal, which has a short shortest text
        const int digits = 1 + static_cast<int>((r >> 8) % 17);
        const int exponent = static_cast<int>((r >> 16) % 640) - 330;
        char text[64];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(rng() % 100000000000000000ull),
                      exponent);
        std::string s(text);
        if (static_cast<int>(s.find('e')) > digits) s.erase(static_cast<size_t>(digits), s.find('e') - digits);
        return std::strtod(s.c_str(), nullptr);
    }
    case 5:  // integers around 2^53 and below
        return static_cast<double>((uint64_t{1} << ((r >> 8) % 60)) + (rng() % 4096)) - 2048.0;
    case 6:  // the top and the bottom of the exponent range
        return FromBits(sign | (((r >> 8) % 2 == 0 ? 2046 - (r >> 9) % 8 : (r >> 9) % 8) << 52) | mantissa);
    default: {  // values with 15 to 17 significant digits
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", 14 + static_cast<int>((r >> 8) % 3), FromBits(rng()));
        return std::strtod(text, nullptr);
    }
    }
}

std::string FormatOurs(double v, std::chars_format form) {
    char buffer[400];
    auto [end, ec] = DotNet::FormatDoubleCore(buffer, buffer + sizeof buffer, v, form);
    return ec == std::errc{} ? std::string(buffer, end) : "error";
}

std::string FormatFormer(double v, std::chars_format form) {
    char buffer[400];
    auto [end, ec] = NumberOracle::FormatDoubleCore(buffer, buffer + sizeof buffer, v, form);
    return ec == std::errc{} ? std::string(buffer, end) : "error";
}

std::string FormatOurs(float v, std::chars_format form) {
    char buffer[400];
    auto [end, ec] = DotNet::FormatFloatCore(buffer, buffer + sizeof buffer, v, form);
    return ec == std::errc{} ? std::string(buffer, end) : "error";
}

std::string FormatFormer(float v, std::chars_format form) {
    char buffer[400];
    auto [end, ec] = NumberOracle::FormatFloatCore(buffer, buffer + sizeof buffer, v, form);
    return ec == std::errc{} ? std::string(buffer, end) : "error";
}

constexpr std::chars_format kForms[] = {std::chars_format{}, std::chars_format::scientific, std::chars_format::fixed};

TEST(NumberDifferentialTest, EveryPowerOfTwoFormatsAsBefore) {
    for (uint64_t exponent = 0; exponent < 2047; ++exponent) {
        for (uint64_t low : {uint64_t{0}, uint64_t{1}}) {
            const double v = FromBits(exponent << 52 | low);
            for (std::chars_format form : kForms) {
                ASSERT_EQ(FormatOurs(v, form), FormatFormer(v, form)) << std::hexfloat << v;
            }
        }
    }
    for (uint32_t exponent = 0; exponent < 255; ++exponent) {
        for (uint32_t low : {0u, 1u}) {
            const float v = FloatFromBits(exponent << 23 | low);
            for (std::chars_format form : kForms) {
                ASSERT_EQ(FormatOurs(v, form), FormatFormer(v, form)) << std::hexfloat << v;
            }
        }
    }
    for (uint64_t bits : {0x0000000000000000ull, 0x8000000000000000ull, 0x7FF0000000000000ull, 0xFFF8000000000000ull,
                          0x7FF8000000000001ull, 0x7FF0000000000001ull, 0x7FEFFFFFFFFFFFFFull, 0x000FFFFFFFFFFFFFull}) {
        for (std::chars_format form : kForms) {
            ASSERT_EQ(FormatOurs(FromBits(bits), form), FormatFormer(FromBits(bits), form)) << std::hex << bits;
        }
    }
}

TEST(NumberDifferentialTest, RandomDoublesFormatAsBefore) {
    std::mt19937_64 rng(0x5EED0024);
    const uint64_t count = CaseCount();
    for (uint64_t i = 0; i < count; ++i) {
        const double v = RandomDouble(rng);
        const std::chars_format form = kForms[i % 3];
        ASSERT_EQ(FormatOurs(v, form), FormatFormer(v, form)) << "case " << i << " bits " << std::hex << Bits(v);
    }
}

TEST(NumberDifferentialTest, RandomFloatsFormatAsBefore) {
    std::mt19937_64 rng(0xF10A7);
    const uint64_t count = CaseCount();
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t r = rng();
        uint32_t bits = static_cast<uint32_t>(r);
        if ((r >> 32) % 4 == 0) bits &= 0x807FFFFFu >> ((r >> 40) % 23);  // subnormal
        const float v = FloatFromBits(bits);
        const std::chars_format form = kForms[i % 3];
        ASSERT_EQ(FormatOurs(v, form), FormatFormer(v, form)) << "case " << i << " bits " << std::hex << bits;
    }
}

// The exact decimal expansion of the midpoint between a positive double and
// its upper neighbour (the x87 long double holds it exactly).
std::string Midpoint(double v) {
    const long double low = v;
    const long double high = std::nextafter(v, HUGE_VAL);
    char text[1200];
    std::snprintf(text, sizeof text, "%.800Le", (low + high) / 2);
    std::string s(text);
    // Drop the trailing zeros of the mantissa.
    const size_t e = s.find('e');
    size_t last = e;
    while (last > 0 && s[last - 1] == '0') --last;
    if (s[last - 1] == '.') --last;
    return s.substr(0, last) + s.substr(e);
}

// Decimal texts of every kind: 15, 16 and 17 significant digits of random
// doubles, short decimals, long digit runs, midpoints and their neighbours in
// the last digit, subnormals, overflow and underflow, and the accepted
// spellings (sign, surrounding spaces, ".5", "5.", exponent forms).
std::string RandomText(std::mt19937_64& rng) {
    const uint64_t r = rng();
    char text[128];
    std::string s;
    switch (r % 10) {
    case 0:
    case 1:
    case 2:
        std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>((r >> 8) % 3), RandomDouble(rng));
        s = text;
        break;
    case 3: {
        std::snprintf(text, sizeof text, "%" PRIu64, rng() % 100000000);
        s = text;
        const int point = static_cast<int>((r >> 8) % (s.size() + 1));
        s.insert(static_cast<size_t>(point), ".");
        if ((r >> 16) % 3 == 0) s += "e" + std::to_string(static_cast<int>((r >> 20) % 60) - 30);
        break;
    }
    case 4: {  // long runs of digits
        const int length = 18 + static_cast<int>((r >> 8) % 40);
        for (int i = 0; i < length; ++i) s.push_back(static_cast<char>('0' + rng() % 10));
        s.insert(static_cast<size_t>((r >> 16) % length), ".");
        s += "e" + std::to_string(static_cast<int>((r >> 24) % 700) - 350);
        break;
    }
    case 5: {  // a midpoint, exactly or one unit off in a chosen digit
        if ((r >> 8) % 8 != 0) {
            // Most midpoints cut at 17 to 25 digits: the cases next to a tie.
            double v = std::fabs(RandomDouble(rng));
            if (!std::isfinite(v) || v == 0) v = 1.5;
            std::snprintf(text, sizeof text, "%.*Le", 16 + static_cast<int>((r >> 12) % 9),
                          (static_cast<long double>(v) + std::nextafter(v, HUGE_VAL)) / 2);
            s = text;
            break;
        }
        double v = std::fabs(RandomDouble(rng));
        if (!std::isfinite(v) || v == std::numeric_limits<double>::max()) v = 1.0;
        s = Midpoint(v);
        const size_t e = s.find('e');
        if ((r >> 12) % 3 != 0 && e > 2) {
            // Nudge the last digit up or down: just above or below the tie.
            char& last = s[e - 1];
            if ((r >> 14) % 2 == 0 && last < '9')
                ++last;
            else if (last > '0')
                --last;
        }
        break;
    }
    case 6:  // subnormals and the edge of underflow
        std::snprintf(text, sizeof text, "%.*e", static_cast<int>((r >> 8) % 20),
                      FromBits(rng() & 0x001FFFFFFFFFFFFFull));
        s = text;
        break;
    case 7: {  // overflow, underflow, huge exponents
        const char* forms[] = {"1e309",      "1.7976931348623158e308",    "1.7976931348623157e308",  "2e-324",
                               "3e-324",     "2.4703282292062327e-324",   "2.4703282292062328e-324", "1e-400",
                               "0e99999",    "123e-99999999999999999999", "9e99999999999999999999",  "0.000e-5",
                               "00000.00001"};
        s = forms[(r >> 8) % 13];
        break;
    }
    case 8: {  // the 15/16/17-digit boundary: 2^53 neighbours and 9s
        const uint64_t m = (uint64_t{1} << 53) + (rng() % 64) - 32;
        std::snprintf(text, sizeof text, "%" PRIu64 "%s", m * (1 + (r >> 8) % 3), (r >> 12) % 2 ? ".5" : "");
        s = text;
        break;
    }
    default: {
        std::snprintf(text, sizeof text, "%.17g", RandomDouble(rng));
        s = text;
        if ((r >> 8) % 2 == 0 && s.find('e') != std::string::npos) s.replace(s.find('e'), 1, "E");
        break;
    }
    }
    // Spellings around the number.
    switch ((r >> 40) % 8) {
    case 0: s = "+" + s; break;
    case 1: s = " \t" + s + "\n "; break;
    case 2:
        if (s[0] == '0' && s.size() > 1 && s[1] == '.') s.erase(0, 1);
        break;
    case 3:
        if (s.find('.') == std::string::npos && s.find('e') == std::string::npos) s += ".";
        break;
    case 4:
        if (s[0] != '-') s = "-" + s;
        break;
    default: break;
    }
    return s;
}

void ExpectSameParse(const std::string& narrow, uint64_t index) {
    const std::u16string text(narrow.begin(), narrow.end());
    double ours = -1;
    double former = -1;
    const bool okOurs = DotNet::Double::TryParse(text.data(), static_cast<int32_t>(text.size()), &ours);
    const bool okFormer = NumberOracle::TryParseDouble(text.data(), static_cast<int32_t>(text.size()), &former);
    ASSERT_EQ(okOurs, okFormer) << "case " << index << " '" << narrow << "'";
    ASSERT_EQ(Bits(ours), Bits(former)) << "case " << index << " '" << narrow << "'";
}

TEST(NumberDifferentialTest, RandomTextsParseAsBefore) {
    std::mt19937_64 rng(0xDEC1);
    const uint64_t count = CaseCount();
    for (uint64_t i = 0; i < count; ++i) {
        ASSERT_NO_FATAL_FAILURE(ExpectSameParse(RandomText(rng), i));
    }
}

// Every double's own shortest and 17-digit texts read back the same way.
TEST(NumberDifferentialTest, FormattedTextsParseAsBefore) {
    std::mt19937_64 rng(0x70BAC);
    const uint64_t count = CaseCount() / 4;
    for (uint64_t i = 0; i < count; ++i) {
        const double v = RandomDouble(rng);
        if (!std::isfinite(v)) continue;
        ASSERT_NO_FATAL_FAILURE(ExpectSameParse(FormatOurs(v, std::chars_format{}), i));
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", v);
        ASSERT_NO_FATAL_FAILURE(ExpectSameParse(text, i));
    }
}

TEST(NumberDifferentialTest, SpellingsAndRejectsParseAsBefore) {
    const char* texts[] = {"",
                           " ",
                           "+",
                           "-",
                           ".",
                           "e5",
                           ".e5",
                           "1e",
                           "1e+",
                           "1e-",
                           "1.5.5",
                           "1,5",
                           "0x10",
                           "inf",
                           "-inf",
                           "nan",
                           "NaN",
                           "-nan",
                           "+Infinity",
                           "infinity",
                           "-INFINITY",
                           "Infinityx",
                           "1 2",
                           "\u00a01",
                           "1f",
                           "1d",
                           "--1",
                           "+-1",
                           "5.",
                           ".5",
                           "-.5e-3",
                           "+0",
                           "-0",
                           "0e0",
                           "1e0000000000000000001",
                           "00000000000000000000000000000000001",
                           "1_000",
                           "１"};
    uint64_t index = 0;
    for (const char* text : texts) {
        ASSERT_NO_FATAL_FAILURE(ExpectSameParse(text, index++));
    }
    // Long texts: megabyte digit runs and runs of zeros around a tie.
    std::string run = "0." + std::string(200000, '0') + "1e200010";
    ASSERT_NO_FATAL_FAILURE(ExpectSameParse(run, index++));
    std::string tie = Midpoint(1.0);
    tie.insert(tie.find('e'), std::string(5000, '0'));
    ASSERT_NO_FATAL_FAILURE(ExpectSameParse(tie, index++));
    tie.insert(tie.find('e'), "1");
    ASSERT_NO_FATAL_FAILURE(ExpectSameParse(tie, index++));
}

}  // namespace
}  // namespace Veltrane::NumberDifferentialTests
