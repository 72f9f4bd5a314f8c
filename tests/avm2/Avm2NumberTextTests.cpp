#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "avm2/values/Avm2Value.h"
#include "base/Double.h"

namespace Veltrane::Avm2 {
namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The layout of a number's text built from the exact digit search alone,
// step by step as the number text rules state it.
std::u16string ReferenceText(double x) {
    const double magnitude = std::fabs(x);
    const std::u16string digits = Avm2Value::ShortestDigits(magnitude);
    std::u16string text;
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        text = Avm2Value::ToFixedLayout(digits);
    } else {
        std::u16string mantissa;
        std::int32_t exponent = 0;
        Avm2Value::SplitExponent(digits, mantissa, exponent);
        if (exponent > 0 && mantissa.size() > 16) mantissa.resize(16);
        const std::string number = std::to_string(exponent < 0 ? -exponent : exponent);
        text = mantissa + u"e" + (exponent >= 0 ? u"+" : u"-") + std::u16string(number.begin(), number.end());
    }
    return x < 0 ? u"-" + text : text;
}

TEST(Avm2NumberTextTest, NumberToString) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {-0.0, "0"},
        {-1024, "-1024"},
        {-1025, "-1025"},
        {32768, "32768"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {123.456, "123.456"},
        {-0.5, "-0.5"},
        {1e-6, "0.000001"},
        {5e-7, "5e-7"},
        {1.5e-7, "1.5e-7"},
        {1e16, "10000000000000000"},
        {9007199254740994.0, "9007199254740994"},
        {1.2345678901234568e20, "123456789012345680000"},
        {1e21, "1e+21"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::max(), "1.79769313486231e+308"},
        {std::ldexp(1.0, 1021), "2.24711641857789e+307"},
        {std::ldexp(1.0, 1023), "1e+308"},
        {std::ldexp(1.0, 1022), "1e+308"},
        {-std::ldexp(1.0, 1023), "-1e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.9406564584124654e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        // An exact tie between two 16-digit candidates takes the larger one.
        {std::ldexp(1.0, -24), "5.960464477539063e-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Narrow(Avm2Value::NumberToString(c.value)), c.text) << c.text;
        const bool special = std::fabs(c.value) == std::ldexp(1.0, 1023) || std::fabs(c.value) == std::ldexp(1.0, 1022);
        if (!std::isnan(c.value) && !std::isinf(c.value) && c.value != 0 && !special) {
            EXPECT_EQ(Narrow(ReferenceText(c.value)), c.text) << "reference " << c.text;
        }
    }
}

TEST(Avm2NumberTextTest, ShortestDigitShapes) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1e21, "1E+21"},
        {1e-7, "1E-07"},
        {0.1 + 0.2, "3.0000000000000004e-1"},
        {1.0 / 3, "3.333333333333333e-1"},
        {1.0000000000000002, "1.0000000000000002e0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "4.9406564584124654E-324"},
        {FromBits(2), "9.881312916824931E-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(Narrow(Avm2Value::ShortestDigits(c.value)), c.text) << c.text;
}

TEST(Avm2NumberTextTest, ParseExponent) {
    std::int32_t value = 0;
    EXPECT_TRUE(Avm2Value::ParseExponent(u" +12 ", value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(Avm2Value::ParseExponent(u"-2147483648", value));
    EXPECT_EQ(value, -2147483647 - 1);
    EXPECT_FALSE(Avm2Value::ParseExponent(u"", value));
    EXPECT_FALSE(Avm2Value::ParseExponent(u"-", value));
    EXPECT_FALSE(Avm2Value::ParseExponent(u"2147483648", value));
}

TEST(Avm2NumberTextTest, SmallIntegersComeFromTheTable) {
    EXPECT_EQ(Avm2Value::IntToString(-1024), u"-1024");
    EXPECT_EQ(Avm2Value::IntToString(32767), u"32767");
    EXPECT_EQ(Avm2Value::IntToString(32768), u"32768");
    EXPECT_EQ(Avm2Value::IntToString(-2147483647 - 1), u"-2147483648");
}

// Every text that keeps all its digits reads back to the very same double.
void ExpectRoundTrips(std::uint64_t seed, int count) {
    std::mt19937_64 random(seed);
    char buffer[Avm2Value::kNumberTextCapacity];
    for (int i = 0; i < count; ++i) {
        const double x = FromBits(random());
        if (!std::isfinite(x)) continue;
        const int length = Avm2Value::NumberToChars(x, buffer);
        const std::string text(buffer, static_cast<std::size_t>(length));
        const bool cut =
            std::fabs(x) >= 1e21 && text.find('.') != std::string::npos && text.find('e') - text.find('.') - 1 >= 14;
        if (cut) continue;
        const std::u16string wide(text.begin(), text.end());
        double back = 0;
        ASSERT_TRUE(DotNet::Double::TryParse(wide.data(), static_cast<std::int32_t>(wide.size()), &back)) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(x)) << text;
    }
}

TEST(Avm2NumberTextTest, RandomBitPatternsReadBackBitForBit) { ExpectRoundTrips(20261218, 1000000); }

TEST(Avm2NumberTextTest, FastDigitsAgreeWithTheExactSearch) {
    std::mt19937_64 random(4141);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) values.push_back(FromBits(random()));
    // Doubles with short exact expansions, where two candidates can tie.
    for (int e = -60; e <= 80; ++e)
        for (double m : {1.0, 3.0, 5.0, 7.0, 9.0, 11.0, 13.0, 25.0, 125.0, 625.0}) values.push_back(std::ldexp(m, e));
    for (int i = 0; i < 2000; ++i)
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
    // Dyadic fractions near 2^53 and large multiples of powers of five:
    // whole expansions of 17 or 18 digits ending in 5, exact ties.
    for (int i = 0; i < 3000; ++i)
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 5)));
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t m = (random() >> 30) | 1;
        for (int j = static_cast<int>(random() % 8); j > 0 && m < (std::uint64_t{1} << 50); --j) m *= 5;
        values.push_back(std::ldexp(static_cast<double>(m), static_cast<int>(random() % 22)));
    }
    int ties = 0;
    for (double x : values) {
        if (!std::isfinite(x) || x == 0) continue;
        const std::string ours = Narrow(Avm2Value::NumberToString(x));
        ASSERT_EQ(ours, Narrow(ReferenceText(x))) << x;
        char shortest[64];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, x).ptr;
        ties += std::string(shortest, end).find('e') == std::string::npos && std::string(shortest, end) != ours;
    }
    // Ties really occur in this set (std::to_chars breaks them to even).
    EXPECT_GT(ties, 0);
}

TEST(Avm2NumberTextTest, AgreesWithNodeInsideThePlainRange) {
    std::mt19937_64 random(77);
    std::vector<double> values;
    while (values.size() < 3000) {
        const double x = FromBits(random());
        if (std::isfinite(x) && std::fabs(x) >= 1e-6 && std::fabs(x) < 1e21) values.push_back(x);
    }
    std::string script =
        "const b=Buffer.from(require('fs').readFileSync(0));const f=new Float64Array(b.buffer,b.byteOffset,b.length/8);"
        "process.stdout.write(Array.from(f,String).join('\\n'));";
    char path[] = "/tmp/avm2-number-oracle-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* input = fdopen(fd, "wb");
    std::fwrite(values.data(), sizeof(double), values.size(), input);
    std::fclose(input);
    const std::string command = "node -e \"" + script + "\" < " + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    std::size_t read;
    while ((read = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, read);
    pclose(pipe);
    std::remove(path);
    if (output.empty()) GTEST_SKIP() << "node is not available";
    std::size_t start = 0;
    int ties = 0;
    for (double x : values) {
        const std::size_t end = output.find('\n', start);
        const std::string expected = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end + 1;
        const std::string ours = Narrow(Avm2Value::NumberToString(x));
        if (ours == expected) continue;
        // Node breaks an exact tie between two nearest candidates to the even
        // digit, this player to the larger one: same length, both read back.
        ASSERT_EQ(ours.size(), expected.size()) << expected;
        ASSERT_EQ(std::strtod(ours.c_str(), nullptr), x) << expected;
        ASSERT_EQ(std::strtod(expected.c_str(), nullptr), x) << expected;
        ++ties;
    }
    EXPECT_LT(ties, 30);
}

// Run in its own process with LC_ALL=de_DE.UTF-8 (tests/avm2/CMakeLists.txt).
TEST(Avm2NumberTextLocaleProcess, DecimalCommaLocaleDoesNotLeakIn) {
    const bool switched =
        std::setlocale(LC_ALL, "") != nullptr && std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0;
    EXPECT_EQ(Narrow(Avm2Value::NumberToString(0.1 + 0.2)), "0.30000000000000004");
    EXPECT_EQ(Narrow(Avm2Value::ShortestDigits(0.1 + 0.2)), "3.0000000000000004e-1");
    EXPECT_EQ(Avm2Value::StringToNumber(u"1.5"), 1.5);
    ExpectRoundTrips(99, 1000000);
    std::setlocale(LC_ALL, "C");
    if (!switched) GTEST_SKIP() << "no decimal-comma locale installed; checked in the C locale";
}

}  // namespace
}  // namespace Veltrane::Avm2
