#include "base/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace Veltrane::DotNet {
namespace {

constexpr std::chars_format FormPlain = std::chars_format{};

std::string FmtDouble(double v, std::chars_format form = FormPlain) {
    char buffer[400];
    auto [end, ec] = FormatDoubleCore(buffer, buffer + sizeof buffer, v, form);
    EXPECT_EQ(ec, std::errc{});
    return std::string(buffer, end);
}

std::string FmtFloat(float v, std::chars_format form = FormPlain) {
    char buffer[64];
    auto [end, ec] = FormatFloatCore(buffer, buffer + sizeof buffer, v, form);
    EXPECT_EQ(ec, std::errc{});
    return std::string(buffer, end);
}

std::string FmtPrecision(double v, std::chars_format form, int precision) {
    char buffer[400];
    auto [end, ec] = FormatDoublePrecision(buffer, buffer + sizeof buffer, v, form, precision);
    EXPECT_EQ(ec, std::errc{});
    return std::string(buffer, end);
}

double FmtDoubleFromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float FmtFloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(NumberFormatTest, ShortestDoubleTable) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {10000.0, "10000"},
        {100000.0, "1e+05"},
        {123456.0, "123456"},
        {1e21, "1e+21"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {0.00012, "0.00012"},
        {0.000012, "1.2e-05"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.0 / 3.0, "0.6666666666666666"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {9007199254740992.0, "9007199254740992"},
        {-1.5, "-1.5"},
        {1.5e300, "1.5e+300"},
        {123.456, "123.456"},
        {1e22, "1e+22"},
        {1152921504606846976.0, "1152921504606846976"},  // 2^60: fixed prints the exact value
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1e-7, "1e-07"},
        {12345678.9, "12345678.9"},
        {4.35, "4.35"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FmtDouble(c.value), c.text) << c.text;
    }
    EXPECT_EQ(FmtDouble(0.0, std::chars_format::scientific), "0e+00");
    EXPECT_EQ(FmtDouble(-0.0, std::chars_format::scientific), "-0e+00");
}

TEST(NumberFormatTest, ScientificAndFixedForms) {
    EXPECT_EQ(FmtDouble(1e23, std::chars_format::fixed), "99999999999999991611392");
    EXPECT_EQ(FmtDouble(0.5, std::chars_format::scientific), "5e-01");
    EXPECT_EQ(FmtDouble(125.0, std::chars_format::scientific), "1.25e+02");
    EXPECT_EQ(FmtDouble(1e100, std::chars_format::scientific), "1e+100");
    EXPECT_EQ(FmtDouble(0.0001, std::chars_format::fixed), "0.0001");
    EXPECT_EQ(FmtDouble(100000.0, std::chars_format::fixed), "100000");
    EXPECT_EQ(FmtDouble(1234.5, std::chars_format::fixed), "1234.5");
    EXPECT_EQ(FmtDouble(-3.0, std::chars_format::scientific), "-3e+00");
}

TEST(NumberFormatTest, ComposeScientificPadsExponent) {
    DecimalDigits d;
    d.digits[0] = '5';
    d.count = 1;
    d.exponent = -1;
    std::string out = "stale";
    ComposeScientific(out, d);
    EXPECT_EQ(out, "5e-01");
    std::memcpy(d.digits, "125", 3);
    d.count = 3;
    d.exponent = 2;
    ComposeScientific(out, d);
    EXPECT_EQ(out, "1.25e+02");
    d.count = 1;
    d.exponent = 100;
    ComposeScientific(out, d);
    EXPECT_EQ(out, "1e+100");
    EXPECT_TRUE(RoundTripsDouble(d, 1e100));
    EXPECT_FALSE(RoundTripsDouble(d, 1e99));
}

TEST(NumberFormatTest, SpecialValues) {
    EXPECT_EQ(FmtDouble(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(FmtDouble(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(FmtDouble(FmtDoubleFromBits(0xFFF8000000000000ull)), "-nan(ind)");
    EXPECT_EQ(FmtDouble(FmtDoubleFromBits(0x7FF8000000000000ull)), "nan");
    EXPECT_EQ(FmtDouble(FmtDoubleFromBits(0xFFF8000000000001ull)), "-nan");
    EXPECT_EQ(FmtDouble(FmtDoubleFromBits(0x7FF0000000000001ull)), "nan(snan)");
    EXPECT_EQ(FmtFloat(FmtFloatFromBits(0xFFC00000u)), "-nan(ind)");
    EXPECT_EQ(FmtFloat(FmtFloatFromBits(0x7FC00000u)), "nan");
    EXPECT_EQ(FmtFloat(FmtFloatFromBits(0x7F800001u)), "nan(snan)");
    EXPECT_EQ(FmtFloat(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(FmtPrecision(FmtDoubleFromBits(0xFFF8000000000000ull), std::chars_format::fixed, 2), "-nan(ind)");
    EXPECT_EQ(FmtPrecision(std::numeric_limits<double>::infinity(), std::chars_format::hex, 2), "inf");
}

TEST(NumberFormatTest, RangeTooSmallWritesNothing) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    auto [end, ec] = FormatDoubleShortest(buffer, buffer + 4, 12345.0);
    EXPECT_EQ(ec, std::errc::value_too_large);
    EXPECT_EQ(end, buffer + 4);
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
    auto fits = FormatDoubleShortest(buffer, buffer + 5, 12345.0);
    EXPECT_EQ(fits.ec, std::errc{});
    EXPECT_EQ(std::string(buffer, fits.ptr), "12345");
    auto special = FormatFloatShortest(buffer, buffer + 3, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(special.ec, std::errc::value_too_large);
    auto precise = FormatDoublePrecision(buffer, buffer + 4, 3.14159, std::chars_format::fixed, 3);
    EXPECT_EQ(precise.ec, std::errc::value_too_large);
}

TEST(NumberFormatTest, UnsupportedFormsAreRejected) {
    char buffer[64];
    for (std::chars_format form : {FormPlain, std::chars_format::general, std::chars_format::hex}) {
        auto r = FormatDouble(buffer, buffer + sizeof buffer, 1.0, form);
        EXPECT_EQ(r.ec, std::errc::invalid_argument);
        EXPECT_EQ(r.ptr, buffer);
        auto f = FormatFloat(buffer, buffer + sizeof buffer, 1.0f, form);
        EXPECT_EQ(f.ec, std::errc::invalid_argument);
        EXPECT_EQ(f.ptr, buffer);
    }
    auto ok = FormatDouble(buffer, buffer + sizeof buffer, 0.5, std::chars_format::scientific);
    EXPECT_EQ(std::string(buffer, ok.ptr), "5e-01");
    auto okFloat = FormatFloat(buffer, buffer + sizeof buffer, 0.25f, std::chars_format::fixed);
    EXPECT_EQ(std::string(buffer, okFloat.ptr), "0.25");
}

TEST(NumberFormatTest, ShortestFloatTable) {
    EXPECT_EQ(FmtFloat(0.1f), "0.1");
    EXPECT_EQ(FmtFloat(16777216.0f), "16777216");
    EXPECT_EQ(FmtFloat(1e10f), "1e+10");
    EXPECT_EQ(FmtFloat(3.4028235e38f), "3.4028235e+38");
    EXPECT_EQ(FmtFloat(1e-45f), "1e-45");
    EXPECT_EQ(FmtFloat(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(FmtFloat(-0.0f), "-0");
    EXPECT_EQ(FmtFloat(1.17549435e-38f), "1.1754944e-38");
    EXPECT_EQ(FmtFloat(100.0f), "100");
}

TEST(NumberFormatTest, PrecisionForms) {
    EXPECT_EQ(FmtPrecision(3.0, std::chars_format::hex, 1), "1.8p+1");
    EXPECT_EQ(FmtPrecision(-3.0, std::chars_format::hex, 1), "-1.8p+1");
    EXPECT_EQ(FmtPrecision(3.141592653589793, std::chars_format::fixed, -1), "3.141593");
    EXPECT_EQ(FmtPrecision(1234.5, std::chars_format::scientific, 2), "1.23e+03");
    EXPECT_EQ(FmtPrecision(0.0001, std::chars_format::general, 3), "0.0001");
    EXPECT_EQ(FmtPrecision(1e300, std::chars_format::fixed, 0).size(), 301u);
    EXPECT_EQ(FmtPrecision(-0.0, std::chars_format::fixed, 1), "-0.0");
}

TEST(NumberFormatTest, PrintfCIgnoresTheUserLocale) {
    // A decimal-comma locale, where one is installed, must not leak in.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const bool switched =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    std::string out;
    PrintfC(out, "%.*f", 2, 1.5);
    EXPECT_EQ(out, "1.50");
    EXPECT_EQ(FmtDouble(0.25), "0.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched) {
        GTEST_SKIP() << "no decimal-comma locale installed";
    }
}

TEST(NumberFormatTest, PrintfCLongOutput) {
    std::string out;
    PrintfC(out, "%.*f", 0, std::numeric_limits<double>::max());
    EXPECT_EQ(out.size(), 309u);
    EXPECT_EQ(out.substr(0, 17), "17976931348623157");
    PrintfC(out, "%.*e", 3, 0.5);
    EXPECT_EQ(out, "5.000e-01");
}

TEST(NumberFormatTest, ShortestMatchesTheMinimalDigitCount) {
    // Random bit patterns: the text must read back exactly and be as short as
    // the shortest round-trip representation.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        const double v = FmtDoubleFromBits(random());
        if (!std::isfinite(v)) {
            continue;
        }
        const std::string text = FmtDouble(v, std::chars_format::scientific);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        char reference[64];
        auto r = std::to_chars(reference, reference + sizeof reference, v, std::chars_format::scientific);
        const std::string ref(reference, r.ptr);
        auto digitCount = [](const std::string& s) {
            size_t n = 0;
            for (char c : s) {
                if (c == 'e') {
                    break;
                }
                n += (c >= '0' && c <= '9') ? 1 : 0;
            }
            return n;
        };
        EXPECT_EQ(digitCount(text), digitCount(ref)) << text << " vs " << ref;
    }
    for (int i = 0; i < 20000; ++i) {
        const float f = FmtFloatFromBits(static_cast<uint32_t>(random()));
        if (!std::isfinite(f)) {
            continue;
        }
        const std::string text = FmtFloat(f, std::chars_format::scientific);
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
        char reference[64];
        auto r = std::to_chars(reference, reference + sizeof reference, f, std::chars_format::scientific);
        const std::string ref(reference, r.ptr);
        EXPECT_EQ(text.find('e'), ref.find('e')) << text << " vs " << ref;
    }
}

}  // namespace
}  // namespace Veltrane::DotNet
