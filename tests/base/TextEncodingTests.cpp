#include "base/TextEncoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Veltrane::TextEncoding {
namespace {

std::string TestBytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

std::u16string TestUnits(std::initializer_list<int> values) {
    std::u16string s;
    for (int v : values) s.push_back(static_cast<char16_t>(v));
    return s;
}

// The WHATWG UTF-8 decoder, written as its state machine, as an independent check.
std::u16string WhatwgUtf8Decode(const std::string& input) {
    std::u16string out;
    std::uint32_t cp = 0;
    int needed = 0, seen = 0;
    std::uint8_t lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size()) {
            if (needed) out.push_back(0xFFFD);
            break;
        }
        const std::uint8_t b = static_cast<std::uint8_t>(input[i]);
        if (needed == 0) {
            if (b <= 0x7F) {
                out.push_back(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;
                if (b == 0xED) upper = 0x9F;
                needed = 2;
                cp = b & 0xF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;
                needed = 3;
                cp = b & 0x7;
            } else {
                out.push_back(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            cp = needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out.push_back(0xFFFD);
            --i;  // prepend the byte to the stream
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        if (++seen != needed) continue;
        AppendUtf16CodePoint(out, cp);
        cp = needed = seen = 0;
    }
    return out;
}

TEST(TextEncodingTest, AppendUtf16CodePoint) {
    const struct {
        std::uint32_t cp;
        std::u16string expected;
    } cases[] = {
        {0x41, u"A"},
        {0xFFFF, TestUnits({0xFFFF})},
        {0xD800, TestUnits({0xFFFD})},
        {0xDFFF, TestUnits({0xFFFD})},
        {0x10000, TestUnits({0xD800, 0xDC00})},
        {0x1F600, TestUnits({0xD83D, 0xDE00})},
        {0x10FFFF, TestUnits({0xDBFF, 0xDFFF})},
        {0x110000, TestUnits({0xFFFD})},
        {0xFFFFFFFF, TestUnits({0xFFFD})},
    };
    for (const auto& c : cases) {
        std::u16string out = u"x";
        AppendUtf16CodePoint(out, c.cp);
        EXPECT_EQ(u"x" + c.expected, out) << std::hex << c.cp;
    }
}

TEST(TextEncodingTest, AppendUtf8CodePoint) {
    const struct {
        std::uint32_t cp;
        std::string expected;
    } cases[] = {
        {0x00, TestBytes({0x00})},
        {0x7F, TestBytes({0x7F})},
        {0x80, TestBytes({0xC2, 0x80})},
        {0x7FF, TestBytes({0xDF, 0xBF})},
        {0x800, TestBytes({0xE0, 0xA0, 0x80})},
        {0xFFFF, TestBytes({0xEF, 0xBF, 0xBF})},
        {0xD83D, TestBytes({0xEF, 0xBF, 0xBD})},
        {0x10000, TestBytes({0xF0, 0x90, 0x80, 0x80})},
        {0x10FFFF, TestBytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {0x110000, TestBytes({0xEF, 0xBF, 0xBD})},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendUtf8CodePoint(out, c.cp);
        EXPECT_EQ(c.expected, out) << std::hex << c.cp;
    }
}

TEST(TextEncodingTest, Utf8ToUtf16ReplacesMaximalSubparts) {
    const struct {
        std::string input;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"plain ASCII text that is longer than eight bytes", u"plain ASCII text that is longer than eight bytes"},
        {TestBytes({0xC0, 0x80}), TestUnits({0xFFFD, 0xFFFD})},
        {TestBytes({0xE0, 0x80, 0x80}), TestUnits({0xFFFD, 0xFFFD, 0xFFFD})},
        {TestBytes({0xED, 0xA0, 0x80}), TestUnits({0xFFFD, 0xFFFD, 0xFFFD})},
        {TestBytes({0xF4, 0x90, 0x80, 0x80}), TestUnits({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {TestBytes({0xF0, 0x90, 0x41}), TestUnits({0xFFFD, 0x41})},
        {TestBytes({0xE2, 0x82}), TestUnits({0xFFFD})},
        {TestBytes({0x80, 0x41}), TestUnits({0xFFFD, 0x41})},
        {TestBytes({0xF0, 0x9F, 0x98, 0x80}), TestUnits({0xD83D, 0xDE00})},
        {TestBytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}), TestUnits({0xE9, 0x20AC})},
        {TestBytes({0xF5, 0xFF, 0xC1}), TestUnits({0xFFFD, 0xFFFD, 0xFFFD})},
        {TestBytes({0xE2, 0x82, 0xE2, 0x82, 0xAC}), TestUnits({0xFFFD, 0x20AC})},
        {TestBytes({0xF0, 0x9F, 0x98}), TestUnits({0xFFFD})},
        {TestBytes({0xED, 0x9F, 0xBF}), TestUnits({0xD7FF})},
        {TestBytes({0xEE, 0x80, 0x80}), TestUnits({0xE000})},
        {std::string("a\0b", 3), TestUnits({'a', 0, 'b'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Utf8ToUtf16(c.input)) << ::testing::PrintToString(c.input);
        EXPECT_EQ(c.expected, Utf8ToUtf16(c.input.data(), c.input.size()));
    }
}

TEST(TextEncodingTest, Utf8ToUtf16AgreesWithReferenceDecoderOnRandomBytes) {
    std::mt19937 random(12345);
    // Bytes biased towards the interesting lead and continuation ranges, in runs
    // long enough to cross the eight-byte ASCII path at every offset.
    const std::vector<int> pool = {0x41, 0x7F, 0x00, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                   0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF, 0x20, 0x61, 0x62};
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            const bool ascii = random() % 3 == 0;
            input.push_back(static_cast<char>(ascii ? 0x20 + random() % 0x5F : pool[random() % pool.size()]));
        }
        const std::u16string expected = WhatwgUtf8Decode(input);
        ASSERT_EQ(expected, Utf8ToUtf16(input)) << ::testing::PrintToString(input);

        std::u16string strict = u"untouched";
        const bool wellFormed = TryDecodeUtf8(input.data(), input.size(), strict);
        // Well-formed exactly when the lenient decoder replaced nothing that was not already U+FFFD.
        std::string reencoded = Utf16ToUtf8(expected);
        ASSERT_EQ(wellFormed, reencoded == input) << ::testing::PrintToString(input);
        ASSERT_EQ(wellFormed ? expected : u"untouched", strict);
    }
}

TEST(TextEncodingTest, EveryScalarValueRoundTrips) {
    std::string utf8;
    std::u16string utf16;
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        AppendUtf8CodePoint(utf8, cp);
        AppendUtf16CodePoint(utf16, cp);
    }
    EXPECT_EQ(utf16, Utf8ToUtf16(utf8));
    EXPECT_EQ(utf8, Utf16ToUtf8(utf16));
    std::u16string strict;
    EXPECT_TRUE(TryDecodeUtf8(utf8.data(), utf8.size(), strict));
    EXPECT_EQ(utf16, strict);
    EXPECT_EQ(utf16, DecodeUtf8OrLatin1(utf8.data(), utf8.size()));
}

TEST(TextEncodingTest, TryDecodeUtf8) {
    const struct {
        std::string input;
        bool ok;
        std::u16string expected;
    } cases[] = {
        {"Ab", true, u"Ab"},
        {TestBytes({0xE0, 0xA0, 0x80}), true, TestUnits({0x800})},
        {"", true, u""},
        {TestBytes({0xED, 0xA0, 0x80}), false, u""},
        {TestBytes({0xC0, 0x80}), false, u""},
        {TestBytes({0xE2, 0x82}), false, u""},
        {"0123456789" + TestBytes({0xFF}), false, u""},
    };
    for (const auto& c : cases) {
        std::u16string out = u"before";
        EXPECT_EQ(c.ok, TryDecodeUtf8(c.input.data(), c.input.size(), out)) << ::testing::PrintToString(c.input);
        EXPECT_EQ(c.ok ? c.expected : u"before", out);
    }
    std::u16string out = u"before";
    const std::uint8_t bytes[] = {0xC3, 0xA9};
    EXPECT_TRUE(TryDecodeUtf8(bytes, 2, out));
    EXPECT_EQ(TestUnits({0xE9}), out);
}

TEST(TextEncodingTest, DecodeUtf8OrLatin1) {
    const struct {
        std::string input;
        std::u16string expected;
    } cases[] = {
        {TestBytes({0x41, 0xE9, 0x42}), TestUnits({0x41, 0xE9, 0x42})},
        {TestBytes({0xC3, 0xA9}), TestUnits({0xE9})},
        {TestBytes({0xE2, 0x82}), TestUnits({0xE2, 0x82})},
        {TestBytes({0xC0, 0x80}), TestUnits({0xC0, 0x80})},
        {TestBytes({0xED, 0xA0, 0x80}), TestUnits({0xD800})},
        {TestBytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}), TestUnits({0xD83D, 0xDE00})},
        {TestBytes({0xF0, 0x9F, 0x98, 0x80}), TestUnits({0xD83D, 0xDE00})},
        {TestBytes({0xE0, 0x80, 0x80}), TestUnits({0xE0, 0x80, 0x80})},
        {TestBytes({0xF0, 0x80, 0x80, 0x80}), TestUnits({0xF0, 0x80, 0x80, 0x80})},
        {TestBytes({0xF4, 0x90, 0x80, 0x80}), TestUnits({0xF4, 0x90, 0x80, 0x80})},
        {TestBytes({0xF5, 0x80, 0xFF}), TestUnits({0xF5, 0x80, 0xFF})},
        {TestBytes({0xC3, 0x41, 0xC3, 0xA9}), TestUnits({0xC3, 0x41, 0xE9})},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DecodeUtf8OrLatin1(c.input.data(), c.input.size())) << ::testing::PrintToString(c.input);
}

TEST(TextEncodingTest, DecodeUtf16Bytes) {
    const struct {
        std::string input;
        bool bigEndian;
        std::u16string expected;
    } cases[] = {
        {TestBytes({0x41, 0x00, 0x42}), false, TestUnits({0x41, 0xFFFD})},
        {TestBytes({0x3D, 0xD8, 0x00, 0xDE}), false, TestUnits({0xD83D, 0xDE00})},
        {TestBytes({0x3D, 0xD8, 0x41, 0x00}), false, TestUnits({0xFFFD, 0x41})},
        {TestBytes({0x00, 0xDE, 0x41, 0x00}), false, TestUnits({0xFFFD, 0x41})},
        {TestBytes({0x00, 0x41, 0x00, 0x42}), true, u"AB"},
        {TestBytes({0xD8, 0x3D, 0xDE, 0x00}), true, TestUnits({0xD83D, 0xDE00})},
        {TestBytes({0x3D, 0xD8}), false, TestUnits({0xFFFD})},
        {TestBytes({0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}), false, TestUnits({0xFFFD, 0xD83D, 0xDE00})},
        {TestBytes({0x41}), false, TestUnits({0xFFFD})},
        {"", true, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, DecodeUtf16Bytes(c.input.data(), c.input.size(), c.bigEndian))
            << ::testing::PrintToString(c.input);
}

TEST(TextEncodingTest, Utf16ToUtf8) {
    EXPECT_EQ(TestBytes({0xEF, 0xBF, 0xBD, 0x41}), Utf16ToUtf8(TestUnits({0xD83D, 0x41})));
    EXPECT_EQ(TestBytes({0xF0, 0x9F, 0x98, 0x80}), Utf16ToUtf8(TestUnits({0xD83D, 0xDE00})));
    EXPECT_EQ(TestBytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}), Utf16ToUtf8(TestUnits({0xDE00, 0xD83D})));
    EXPECT_EQ(TestBytes({0x61, 0xEF, 0xBF, 0xBD}), Utf16ToUtf8(TestUnits({0x61, 0xD83D})));
    EXPECT_EQ(TestBytes({0x61, 0xC3, 0xA9, 0x62, 0xE2, 0x82, 0xAC}),
              Utf16ToUtf8(TestUnits({0x61, 0xE9, 0x62, 0x20AC})));
    EXPECT_EQ("", Utf16ToUtf8(u""));
    const std::u16string text = u"hello";
    EXPECT_EQ("hel", Utf16ToUtf8(text.data(), 3));
}

TEST(TextEncodingTest, Utf16ToUtf8AgreesWithPerUnitEncodingOnRandomText) {
    std::mt19937 random(99);
    const std::vector<char16_t> pool = {u'a',   u'Z',   u' ',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,
                                        0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF, 0xE9};
    for (int round = 0; round < 20000; ++round) {
        std::u16string input;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            input.push_back(random() % 2 ? u'a' + random() % 26 : pool[random() % pool.size()]);
        std::string expected;
        for (std::size_t i = 0; i < input.size(); ++i) {
            const char16_t unit = input[i];
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < input.size() && input[i + 1] >= 0xDC00 &&
                input[i + 1] <= 0xDFFF) {
                AppendUtf8CodePoint(expected, 0x10000 + ((unit - 0xD800u) << 10) + (input[i + 1] - 0xDC00u));
                ++i;
            } else {
                AppendUtf8CodePoint(expected, unit);
            }
        }
        ASSERT_EQ(expected, Utf16ToUtf8(input)) << ::testing::PrintToString(input);
    }
}

TEST(TextEncodingTest, DecodeLatin1) {
    const std::uint8_t bytes[] = {0x00, 0x41, 0x80, 0xE9, 0xFF};
    EXPECT_EQ(TestUnits({0x00, 0x41, 0x80, 0xE9, 0xFF}), DecodeLatin1(bytes, sizeof bytes));
    EXPECT_EQ(u"", DecodeLatin1(static_cast<const char*>(nullptr), 0));
}

}  // namespace
}  // namespace Veltrane::TextEncoding
