#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/Sha256.h"
#include "base/TextEncoding.h"
#include "base/tables/Cp932Table.h"
#include "tests/base/Sha256Oracle.h"

namespace Veltrane::LegacyTextEncodingTests {

using Bytes = std::vector<std::uint8_t>;

std::u16string Win1252(const Bytes& b) { return TextEncoding::Windows1252ToUtf16(b.data(), 0, b.size()); }
std::u16string Legacy(const Bytes& b) { return TextEncoding::DecodeWindows1252(b.data(), 0, b.size()); }
bool LooksSjis(const Bytes& b) { return TextEncoding::IsLikelyShiftJis(b.data(), b.size()); }
std::u16string Sjis(const Bytes& b) { return TextEncoding::DecodeShiftJis(b.data(), b.size()); }
std::string EncodeSjis(const std::u16string& s) { return TextEncoding::EncodeShiftJis(s.data(), s.size()); }

TEST(Windows1252Test, HighRowAndUnassignedBytes) {
    EXPECT_EQ(Win1252({0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xE9, 0x41, 0x00}),
              (std::u16string{0x20AC, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x0178, 0xE9, 0x41, 0x00}));
    const Bytes b{1, 2, 0x93, 0x94};
    EXPECT_EQ(TextEncoding::Windows1252ToUtf16(b.data(), 2, 2), (std::u16string{0x201C, 0x201D}));
    EXPECT_EQ(TextEncoding::Windows1252ToUtf16(b.data(), 1, 0), u"");
}

TEST(Windows1252Test, LegacyDecodePrefersShiftJisOnlyWithKanaRows) {
    // Valid pairs led by 0x93 and 0x8B, but none by 0x81-0x83.
    EXPECT_EQ(Legacy({0x93, 0x48, 0x8B, 0x9E}), (std::u16string{0x201C, 0x0048, 0x2039, 0x017E}));
    EXPECT_EQ(Legacy({0x82, 0xA0}), u"\u3042");
    EXPECT_EQ(Legacy({0x82, 0xA0, 0x82}), (std::u16string{0x201A, 0xA0, 0x201A}));
    EXPECT_EQ(TextEncoding::RedecodeAsUtf8(u"x\u00e9"), u"x\u00e9");
}

TEST(ShiftJisTest, Detection) {
    struct Case {
        Bytes bytes;
        bool expected;
    } cases[] = {
        {{0x82, 0xA0}, true},
        {{0x88, 0x9F}, false},
        {{0xB1}, false},
        {{'a', 'b', 'c'}, false},
        {{}, false},
        {{0x82, 0xA0, 0x82}, false},
        {{0x85, 0x40}, false},
        {{0x82, 0x7F}, false},
        {{0x81, 0x40, 0xB1, 'x', 0x88, 0x9F}, true},
        {{0xF0, 0x40, 0x82, 0xA0}, false},  // user-defined rows have no cells here
        {{0x80, 0x82, 0xA0}, false},
        {{0xA0, 0x82, 0xA0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(LooksSjis(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
}

TEST(ShiftJisTest, Decoding) {
    EXPECT_EQ(Sjis({0x82, 0x20}), u"\uFFFD ");
    EXPECT_EQ(Sjis({0x80}), u"\uFFFD");
    EXPECT_EQ(Sjis({0xA0, 0xFD, 0xFE, 0xFF}), u"\uFFFD\uFFFD\uFFFD\uFFFD");
    // Python's cp932 maps the user-defined area to private-use characters; we do not.
    EXPECT_EQ(Sjis({0xF0, 0x40}), u"\uFFFD@");
    EXPECT_EQ(Sjis({0xB1, 0xDF, 'A', 0x82, 0xA0, 0x88, 0x9F, 0x82}), u"\uFF71\uFF9FA\u3042\u4E9C\uFFFD");
    EXPECT_EQ(Sjis({0x87, 0x90, 0x81, 0xE0, 0xFA, 0x40}), u"\u2252\u2252\u2170");
}

TEST(ShiftJisTest, TableShape) {
    int mapped = 0;
    for (char16_t c : TextEncoding::Cp932::kDoubleByteTable) mapped += c != 0;
    EXPECT_EQ(mapped, 7724);
}

TEST(ShiftJisTest, Encoding) {
    EXPECT_EQ(EncodeSjis(u"\u3042"), "\x82\xA0");
    EXPECT_EQ(EncodeSjis(u"\uFF71"), "\xB1");
    EXPECT_EQ(EncodeSjis(u"\u20AC"), "?");
    EXPECT_EQ(EncodeSjis(u"\U0001F600"), "??");
    EXPECT_EQ(EncodeSjis(u"\u2252"), "\x81\xE0");
    EXPECT_EQ(EncodeSjis(u"\u2170"), "\xEE\xEF");
    EXPECT_EQ(EncodeSjis(u"a"), "a");
}

TEST(ShiftJisTest, EveryPairRoundTripsThroughItsLowestCode) {
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            const Bytes pair{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const std::u16string text = Sjis(pair);
            if (text.size() != 1) continue;
            const std::string back = EncodeSjis(text);
            ASSERT_EQ(back.size(), 2u);
            EXPECT_EQ(Sjis(Bytes(back.begin(), back.end())), text);
            EXPECT_LE(static_cast<std::uint8_t>(back[0]) * 256 + static_cast<std::uint8_t>(back[1]),
                      lead * 256 + trail);
        }
    }
}

std::string Hex(const std::uint8_t* d) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s.push_back(digits[d[i] >> 4]);
        s.push_back(digits[d[i] & 15]);
    }
    return s;
}

TEST(Sha256Test, KnownDigests) {
    std::uint8_t out[32];
    Sha256::Compute(out, nullptr, 0);
    EXPECT_EQ(Hex(out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    Sha256::Compute(out, "abc", 3);
    EXPECT_EQ(Hex(out), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Test, MillionA) {
    const std::string a(1000000, 'a');
    std::uint8_t out[32];
    Sha256::Compute(out, a.data(), a.size());
    EXPECT_EQ(Hex(out), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, PiecewiseUpdatesMatchOneShot) {
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::uint8_t whole[32], pieces[32], again[32];
    Sha256::Compute(whole, data.data(), data.size());
    Sha256Context context;
    Sha256::Init(context);
    std::size_t pos = 0;
    const std::size_t sizes[] = {1, 63, 64, 65};
    for (int i = 0; pos < data.size(); ++i) {
        const std::size_t n = std::min(sizes[i % 4], data.size() - pos);
        Sha256::Update(context, data.data() + pos, n);
        pos += n;
    }
    Sha256::Final(pieces, context);
    EXPECT_EQ(Hex(whole), Hex(pieces));
    Sha256::Update(context, "abc", 3);
    Sha256::Final(again, context);
    EXPECT_EQ(Hex(again), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256Test, Hmac) {
    std::uint8_t key[100];
    for (int i = 0; i < 100; ++i) key[i] = static_cast<std::uint8_t>(i);
    std::uint8_t longKey[32], hashedKey[32], keyDigest[32];
    Sha256::Hmac(longKey, key, 100, "message", 7);
    Sha256::Compute(keyDigest, key, 100);
    Sha256::Hmac(hashedKey, keyDigest, 32, "message", 7);
    EXPECT_EQ(Hex(longKey), Hex(hashedKey));
    EXPECT_EQ(Hex(longKey), "db6809271b5ef15f93eaacb092765bdaba0f29c729418c566ab2c3769a1b5f13");
}

// libcrypto's block work against the former compression: random lengths in
// random pieces, and HMAC keys around the 64-byte block.
TEST(Sha256Test, MatchesFormerDigestOnRandomInput) {
    using Sha256Oracle::FormerSha256;
    std::mt19937_64 rng(256);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> data(rng() % (round < 200 ? 300 : 20000));
        for (auto& b : data) b = static_cast<std::uint8_t>(rng());
        std::uint8_t ours[32], former[32];
        Sha256Context context;
        Sha256::Init(context);
        for (std::size_t pos = 0; pos < data.size();) {
            const std::size_t n = std::min<std::size_t>(rng() % 200, data.size() - pos);
            Sha256::Update(context, data.data() + pos, n);
            pos += n;
        }
        Sha256::Final(ours, context);
        FormerSha256::Compute(former, data.data(), data.size());
        ASSERT_EQ(Hex(ours), Hex(former)) << "round " << round;
        const std::size_t keyLength = rng() % 140;
        FormerSha256::Hmac(former, data.data(), std::min(keyLength, data.size()), data.data(), data.size());
        Sha256::Hmac(ours, data.data(), std::min(keyLength, data.size()), data.data(), data.size());
        ASSERT_EQ(Hex(ours), Hex(former)) << "round " << round;
    }
}

}  // namespace Veltrane::LegacyTextEncodingTests
