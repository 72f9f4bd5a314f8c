#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/AesKeySchedule.h"
#include "base/Exception.h"
#include "base/Guid.h"
#include "base/RandomNumberGenerator.h"
#include "tests/base/AesOracle.h"

namespace Veltrane::CryptoTests {

using DotNet::AesKeySchedule;

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

struct BlockVector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix C and the ECB examples of SP 800-38A (F.1.1, F.1.3, F.1.5).
const BlockVector kBlockVectors[] = {
    {"FIPS-197 C.1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.2", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS-197 C.3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"ECB-AES128 #1", "2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a",
     "3ad77bb40d7a3660a89ecaf32466ef97"},
    {"ECB-AES128 #2", "2b7e151628aed2a6abf7158809cf4f3c", "ae2d8a571e03ac9c9eb76fac45af8e51",
     "f5d3d58503b9699de785895a96fdbaaf"},
    {"ECB-AES128 #3", "2b7e151628aed2a6abf7158809cf4f3c", "30c81c46a35ce411e5fbc1191a0a52ef",
     "43b1cd7f598ece23881b00e3ed030688"},
    {"ECB-AES128 #4", "2b7e151628aed2a6abf7158809cf4f3c", "f69f2445df4f9b17ad2b417be66c3710",
     "7b0c785e27e8ad3f8223207104725dd4"},
    {"ECB-AES192 #1", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "6bc1bee22e409f96e93d7e117393172a",
     "bd334f1d6e45f25ff712a214571fa5cc"},
    {"ECB-AES192 #4", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "f69f2445df4f9b17ad2b417be66c3710",
     "9a4b41ba738d6c72fb16691603c18e0e"},
    {"ECB-AES256 #1", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "6bc1bee22e409f96e93d7e117393172a", "f3eed1bdb5d2a03c064b5a7e3db181f8"},
    {"ECB-AES256 #4", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f69f2445df4f9b17ad2b417be66c3710", "23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

TEST(AesTest, PublishedVectorsEncryptAndDecrypt) {
    for (const BlockVector& v : kBlockVectors) {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> key = Hex(v.key);
        const std::vector<uint8_t> plain = Hex(v.plain);
        AesKeySchedule schedule;
        AesKeySchedule::Init(schedule, key.data(), key.size());
        uint8_t out[16];
        AesKeySchedule::EncryptBlock(schedule, plain.data(), out);
        EXPECT_EQ(ToHex(out, 16), v.cipher);
        const std::vector<uint8_t> cipher = Hex(v.cipher);
        AesKeySchedule::DecryptBlock(schedule, cipher.data(), out);
        EXPECT_EQ(ToHex(out, 16), v.plain);
    }
}

TEST(AesTest, CallerSideChainingMatchesCbcExample) {
    // SP 800-38A F.2.1 (CBC-AES128): chaining done by the caller, as the RTMFP code does.
    const std::vector<uint8_t> key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::vector<uint8_t> plain =
        Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected =
        "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";
    AesKeySchedule schedule;
    AesKeySchedule::Init(schedule, key.data(), key.size());
    std::vector<uint8_t> chain = Hex("000102030405060708090a0b0c0d0e0f");
    std::vector<uint8_t> cipher(plain.size());
    for (size_t block = 0; block < plain.size(); block += 16) {
        uint8_t in[16];
        for (int i = 0; i < 16; ++i) in[i] = plain[block + i] ^ chain[i];
        AesKeySchedule::EncryptBlock(schedule, in, cipher.data() + block);
        chain.assign(cipher.begin() + block, cipher.begin() + block + 16);
    }
    EXPECT_EQ(ToHex(cipher.data(), cipher.size()), expected);
}

TEST(AesTest, KeyLengthsAndRounds) {
    const std::vector<uint8_t> key(40, 0x5A);
    for (size_t length : {0, 1, 15, 17, 23, 25, 31, 33, 40}) {
        AesKeySchedule schedule;
        AesKeySchedule::Init(schedule, key.data(), 16);
        try {
            AesKeySchedule::Init(schedule, key.data(), length);
            ADD_FAILURE() << "length " << length << " accepted";
        } catch (const DotNet::CryptographicException& e) {
            EXPECT_STREQ(e.what(), "Specified key is not a valid size for this algorithm.");
            EXPECT_STREQ(e.TypeName(), "CryptographicException");
        }
        // A failed set leaves the schedule zeroed.
        EXPECT_EQ(schedule.rounds, 0);
        EXPECT_TRUE(std::all_of(std::begin(schedule.roundKeys), std::end(schedule.roundKeys),
                                [](uint8_t b) { return b == 0; }));
    }
    const std::pair<size_t, int> valid[] = {{16, 10}, {24, 12}, {32, 14}};
    for (const auto& [length, rounds] : valid) {
        AesKeySchedule schedule;
        AesKeySchedule::Init(schedule, key.data(), length);
        EXPECT_EQ(schedule.rounds, rounds);
        // Words past the schedule stay zero.
        const size_t used = 16 * static_cast<size_t>(rounds + 1);
        EXPECT_TRUE(
            std::all_of(schedule.roundKeys + used, std::end(schedule.roundKeys), [](uint8_t b) { return b == 0; }));
    }
}

TEST(AesTest, InPlaceRoundTripForEveryKeySize) {
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t length : {16, 24, 32}) {
        AesKeySchedule schedule;
        AesKeySchedule::Init(schedule, key.data(), length);
        for (int trial = 0; trial < 64; ++trial) {
            uint8_t block[16], original[16];
            for (int i = 0; i < 16; ++i) original[i] = block[i] = static_cast<uint8_t>(trial * 16 + i * 7);
            AesKeySchedule::EncryptBlock(schedule, block, block);
            EXPECT_NE(ToHex(block, 16), ToHex(original, 16));
            AesKeySchedule::DecryptBlock(schedule, block, block);
            ASSERT_EQ(ToHex(block, 16), ToHex(original, 16)) << "length " << length;
        }
    }
}

// libcrypto against the former byte-table cipher: random keys of every size,
// one-block and many-block calls, separate and shared buffers, and several
// keys in turn so the per-thread context cache is exercised past its size.
TEST(AesTest, MatchesFormerCipherOnRandomKeysAndBlocks) {
    std::mt19937_64 rng(24);
    std::vector<AesKeySchedule> schedules;
    for (size_t length : {16u, 24u, 32u, 16u, 24u, 32u, 16u}) {
        std::vector<uint8_t> key(length);
        for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
        AesKeySchedule schedule;
        AesKeySchedule::Init(schedule, key.data(), key.size());
        schedules.push_back(schedule);
    }
    for (int round = 0; round < 200; ++round) {
        const AesKeySchedule& schedule = schedules[rng() % schedules.size()];
        const size_t blocks = 1 + rng() % 9;
        std::vector<uint8_t> plain(16 * blocks);
        for (uint8_t& b : plain) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> expected(plain.size());
        for (size_t i = 0; i < blocks; ++i)
            AesOracle::EncryptBlock(schedule, plain.data() + 16 * i, expected.data() + 16 * i);
        std::vector<uint8_t> cipher(plain.size());
        AesKeySchedule::EncryptBlocks(schedule, plain.data(), cipher.data(), blocks);
        ASSERT_EQ(cipher, expected) << "round " << round;
        uint8_t one[16];
        AesKeySchedule::EncryptBlock(schedule, plain.data(), one);
        ASSERT_TRUE(std::equal(one, one + 16, expected.begin()));

        std::vector<uint8_t> back(expected);
        AesKeySchedule::DecryptBlocks(schedule, back.data(), back.data(), blocks);
        ASSERT_EQ(back, plain) << "round " << round;
        AesOracle::DecryptBlock(schedule, expected.data(), one);
        ASSERT_TRUE(std::equal(one, one + 16, plain.begin()));
        AesKeySchedule::DecryptBlock(schedule, expected.data(), one);
        ASSERT_TRUE(std::equal(one, one + 16, plain.begin()));
    }
}

// A schedule without a key keeps the former cipher's output (round keys all
// zero, no middle rounds) instead of failing.
TEST(AesTest, ScheduleWithoutKeyKeepsFormerOutput) {
    AesKeySchedule schedule;
    uint8_t key[16] = {};
    AesKeySchedule::Init(schedule, key, sizeof key);  // builds the tables
    schedule = AesKeySchedule{};
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i * 17);
    uint8_t ours[16];
    uint8_t former[16];
    AesKeySchedule::EncryptBlock(schedule, block, ours);
    AesOracle::EncryptBlock(schedule, block, former);
    EXPECT_TRUE(std::equal(ours, ours + 16, former));
    AesKeySchedule::DecryptBlock(schedule, block, ours);
    AesOracle::DecryptBlock(schedule, block, former);
    EXPECT_TRUE(std::equal(ours, ours + 16, former));
}

TEST(AesTest, SboxesMatchFips197) {
    DotNet::AesTables::Build();
    EXPECT_EQ(DotNet::AesTables::sbox[0x00], 0x63);
    EXPECT_EQ(DotNet::AesTables::sbox[0x01], 0x7c);
    EXPECT_EQ(DotNet::AesTables::sbox[0x53], 0xed);
    EXPECT_EQ(DotNet::AesTables::sbox[0xff], 0x16);
    EXPECT_EQ(DotNet::AesTables::inverseSbox[0x63], 0x00);
    EXPECT_EQ(DotNet::AesTables::inverseSbox[0x00], 0x52);
    std::set<int> values(std::begin(DotNet::AesTables::sbox), std::end(DotNet::AesTables::sbox));
    EXPECT_EQ(values.size(), 256u);
}

TEST(RandomBytesTest, ZeroCountAndFilledBuffers) {
    DotNet::RandomNumberGenerator::GetBytes(nullptr, 0);
    std::vector<uint8_t> a(4096, 0), b(4096, 0);
    DotNet::RandomNumberGenerator::GetBytes(a.data(), a.size());
    DotNet::RandomNumberGenerator::GetBytes(b.data(), b.size());
    EXPECT_NE(a, b);
    // 4096 random bytes without a single byte value of 0..255 missing is vanishingly unlikely to fail.
    std::set<uint8_t> seen(a.begin(), a.end());
    EXPECT_GT(seen.size(), 250u);
}

TEST(GuidTest, DigitFormIsVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string guid = DotNet::Guid::NewGuidString(i % 2 ? 'N' : 'n');
        ASSERT_EQ(guid.size(), 32u);
        EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
        EXPECT_EQ(guid[12], '4') << guid;
        EXPECT_NE(std::string("89ab").find(guid[16]), std::string::npos) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(GuidTest, OtherFormatsAreGrouped) {
    for (char format : {'D', 'd', 'B', 'x', '\0'}) {
        const std::string guid = DotNet::Guid::NewGuidString(format);
        ASSERT_EQ(guid.size(), 36u) << format;
        for (size_t i = 0; i < guid.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                EXPECT_EQ(guid[i], '-') << guid;
            } else {
                EXPECT_NE(std::string("0123456789abcdef").find(guid[i]), std::string::npos) << guid;
            }
        }
        EXPECT_EQ(guid[14], '4');
    }
}

TEST(GuidTest, ThreadsDrawDifferentSequences) {
    std::vector<std::string> first, second;
    std::thread a([&] {
        for (int i = 0; i < 50; ++i) first.push_back(DotNet::Guid::NewGuidString('N'));
    });
    std::thread b([&] {
        for (int i = 0; i < 50; ++i) second.push_back(DotNet::Guid::NewGuidString('N'));
    });
    a.join();
    b.join();
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 100u);
}

}  // namespace Veltrane::CryptoTests
