#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Sha256.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfMovie.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;
using namespace Veltrane::Tags;
using Veltrane::Testing::SwfCompression;
using Veltrane::Testing::SwfWriter;

namespace MovieDigestTesting {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

SwfWriter SampleWriter(std::uint8_t version = 10, std::uint8_t red = 200) {
    SwfWriter writer(version);
    writer.SetBackgroundColor({red, 30, 40});
    writer.DefineShape(1, {0, 2000, 0, 1000}, {10, 20, 30});
    Testing::SwfPlaceObject place;
    place.characterId = 1;
    writer.PlaceObject2(place);
    writer.ShowFrame().End();
    return writer;
}

std::shared_ptr<SwfMovie> HandMovie(std::vector<std::uint8_t> body, int version = 10) {
    auto movie = std::make_shared<SwfMovie>();
    movie->Body = std::make_shared<std::vector<std::uint8_t>>(std::move(body));
    movie->Header = std::make_shared<Parsing::SwfHeader>();
    movie->Header->Version = version;
    return movie;
}

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// ExportAssets (code 56): count, then id and name pairs.
Testing::Bytes ExportAssets(const std::vector<std::pair<std::uint16_t, std::string>>& exports) {
    Testing::SwfByteWriter w;
    w.U16(static_cast<std::uint16_t>(exports.size()));
    for (const auto& [id, name] : exports) w.U16(id).String(name);
    return w.Take();
}

TEST(SwfContentDigestTest, SameForEveryStoredFormAndEqualToTheUncompressedFile) {
    const SwfWriter writer = SampleWriter();
    const Testing::Bytes plain = writer.Build(SwfCompression::None);
    std::uint8_t expected[32];
    Sha256::Compute(expected, plain.data(), plain.size());

    for (SwfCompression form : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        SCOPED_TRACE(static_cast<int>(form));
        auto parsed = ParserTesting::ParseMovieBytes(writer.Build(form));
        const SwfContentDigest digest = parsed.movie->ContentSha256();
        EXPECT_EQ(digest.Digest, std::vector<std::uint8_t>(expected, expected + 32));
        EXPECT_EQ(digest.Length, plain.size());
    }
}

TEST(SwfContentDigestTest, KnownDigestsOfHandMadeBodies) {
    // SHA-256 of "FWS" 0x0A 08 00 00 00 and of "FWS" 0x0A 0B 00 00 00 01 02 03.
    EXPECT_EQ(Hex(HandMovie({})->ContentSha256().Digest),
              "86d1e34c318dea22613ec601e72b4755a69d96ac9c6a484b248d01aee891ca7b");
    const SwfContentDigest three = HandMovie({1, 2, 3})->ContentSha256();
    EXPECT_EQ(Hex(three.Digest), "d7841aa025baca75e58c1439fb07876bf135e272600d89e24ffca6a267eead13");
    EXPECT_EQ(three.Length, 11u);
}

TEST(SwfContentDigestTest, DistinctMoviesGiveDistinctDigests) {
    const auto a = ParserTesting::ParseWriter(SampleWriter(10, 200)).movie->ContentSha256();
    const auto b = ParserTesting::ParseWriter(SampleWriter(10, 201)).movie->ContentSha256();
    const auto c = ParserTesting::ParseWriter(SampleWriter(9, 200)).movie->ContentSha256();
    EXPECT_NE(a.Digest, b.Digest);
    EXPECT_NE(a.Digest, c.Digest);  // only the version byte differs
    EXPECT_EQ(a.Length, c.Length);
}

TEST(SwfContentDigestTest, SecondCallReturnsTheCachedDigest) {
    auto movie = HandMovie({1, 2, 3});
    const SwfContentDigest first = movie->ContentSha256();
    ASSERT_EQ(movie->ContentDigestCache, first.Digest);
    (*movie->Body)[0] = 99;  // not hashed again, so the change goes unseen
    const SwfContentDigest second = movie->ContentSha256();
    EXPECT_EQ(second.Digest, first.Digest);
    EXPECT_EQ(second.Length, 11u);
    EXPECT_NE(HandMovie({99, 2, 3})->ContentSha256().Digest, first.Digest);
}

TEST(SwfContentDigestTest, ConcurrentFirstCallsAgree) {
    auto movie = HandMovie(Pattern(1 << 20));
    std::vector<SwfContentDigest> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&movie, &seen, i] { seen[i] = movie->ContentSha256(); });
    for (auto& t : threads) t.join();
    std::uint8_t expected[32];
    Sha256Context context;
    Sha256::Init(context);
    const std::uint8_t head[8] = {'F', 'W', 'S', 10, 8, 0, 16, 0};
    Sha256::Update(context, head, 8);
    Sha256::Update(context, movie->Body->data(), movie->Body->size());
    Sha256::Final(expected, context);
    for (const SwfContentDigest& digest : seen) {
        EXPECT_EQ(digest.Digest, std::vector<std::uint8_t>(expected, expected + 32));
        EXPECT_EQ(digest.Length, (1u << 20) + 8u);
    }
}

TEST(SwfContentDigestTest, NoBodyOrNoHeaderGivesNothing) {
    auto noBody = HandMovie({1});
    noBody->Body.reset();
    auto noHeader = HandMovie({1});
    noHeader->Header.reset();
    for (SwfMovie* movie : {noBody.get(), noHeader.get()}) {
        const SwfContentDigest digest = movie->ContentSha256();
        EXPECT_TRUE(digest.Digest.empty());
        EXPECT_EQ(digest.Length, 0u);
        EXPECT_TRUE(movie->ContentDigestCache.empty());
    }
}

TEST(SwfContentKeyTest, KnownKeys) {
    struct KeyCase {
        std::size_t size;
        std::uint64_t expected;
    };
    // Worked out separately from the FNV-1a definition over length, head, windows and tail.
    const KeyCase cases[] = {
        {0, 0}, {1, 0x3797a75fe3ed54a6ull}, {100, 0x239c3ad9f848dcd7ull}, {300000, 0x42f2e2613ffecaf6ull}};
    for (const KeyCase& c : cases) EXPECT_EQ(HandMovie(Pattern(c.size))->ContentKey(), c.expected) << c.size;
    EXPECT_EQ(HandMovie({1})->ContentKey(), 0x67fffb1b8ae8d199ull);

    auto noBody = HandMovie({1});
    noBody->Body.reset();
    EXPECT_EQ(noBody->ContentKey(), 0u);
}

TEST(SwfContentKeyTest, OnlyHeadTailAndSampledWindowsCount) {
    // 1,280,000 bytes: windows every 20,000 bytes, 1,024 long; head and tail 65,536.
    const std::vector<std::uint8_t> base = Pattern(1280000);
    const std::uint64_t key = HandMovie(base)->ContentKey();
    const auto keyWithFlip = [&base](std::size_t at) {
        std::vector<std::uint8_t> bytes = base;
        bytes[at] ^= 0x5A;
        return HandMovie(std::move(bytes))->ContentKey();
    };
    for (std::size_t unsampled : {std::size_t{65536}, std::size_t{101024}, std::size_t{102000}, std::size_t{1214463}})
        EXPECT_EQ(keyWithFlip(unsampled), key) << unsampled;
    for (std::size_t sampled : {std::size_t{0}, std::size_t{65535}, std::size_t{100000}, std::size_t{101023},
                                std::size_t{1260000}, std::size_t{1214464}, std::size_t{1279999}})
        EXPECT_NE(keyWithFlip(sampled), key) << sampled;

    // The length is mixed in: one more zero byte changes the key.
    std::vector<std::uint8_t> longer = base;
    longer.push_back(0);
    EXPECT_NE(HandMovie(std::move(longer))->ContentKey(), key);
}

TEST(SwfContentKeyTest, SameForEveryStoredForm) {
    const SwfWriter writer = SampleWriter();
    const std::uint64_t plain = ParserTesting::ParseMovieBytes(writer.Build(SwfCompression::None)).movie->ContentKey();
    EXPECT_NE(plain, 0u);
    EXPECT_EQ(ParserTesting::ParseMovieBytes(writer.Build(SwfCompression::Zlib)).movie->ContentKey(), plain);
    EXPECT_EQ(ParserTesting::ParseMovieBytes(writer.Build(SwfCompression::Lzma)).movie->ContentKey(), plain);
    EXPECT_NE(ParserTesting::ParseWriter(SampleWriter(10, 201)).movie->ContentKey(), plain);
}

TEST(EqualsIgnoreAsciiCaseTest, FoldsOnlyAsciiLetters) {
    struct NameCase {
        std::u16string a;
        std::u16string b;
        bool expected;
    };
    const NameCase cases[] = {
        {u"", u"", true},
        {u"Hero", u"hERO", true},
        {u"AZaz09_", u"azAZ09_", true},
        {u"hero", u"heroes", false},
        {u"@[`{", u"`{@[", false},            // neighbours of the letter ranges are not letters
        {u"\u00C9lan", u"\u00E9lan", false},  // accented capital and small letter
        {u"\u212A", u"k", false},             // Kelvin sign
        {u"stra\u00DFe", u"STRASSE", false},  // no letter expands into two
        {u"\u0130", u"i", false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.expected) << c.b.size();
        EXPECT_EQ(EqualsIgnoreAsciiCase(c.b, c.a), c.expected) << c.b.size();
    }
}

TEST(SwfExportLookupTest, ExactNameFirstThenFirstCaseInsensitiveMatch) {
    SwfWriter writer;
    writer.DefineShape(1, {0, 20, 0, 20}, {1, 2, 3});
    writer.DefineShape(2, {0, 20, 0, 20}, {1, 2, 3});
    writer.DefineShape(4, {0, 20, 0, 20}, {1, 2, 3});
    writer.Tag(56, ExportAssets({{1, "HERO"}, {2, "hero"}, {3, "Ghost"}, {4, "\xC3\x89lan"}}));
    writer.ShowFrame().End();
    auto parsed = ParserTesting::ParseWriter(writer);
    const SwfMovie& movie = *parsed.movie;

    struct LookupCase {
        std::u16string name;
        std::uint16_t id;
        bool found;
    };
    const LookupCase cases[] = {
        {u"hero", 2, true},                            // exact match wins over the earlier "HERO"
        {u"HERO", 1, true},       {u"Hero", 1, true},  // no exact entry: first in storage order
        {u"ghost", 3, false},                          // exported id without a character
        {u"\u00C9LAN", 4, true},                       // ASCII letters fold, the accented one matches as is
        {u"\u00E9lan", 0, false},                      // the accented letter does not fold
        {u"missing", 0, false},   {u"", 0, false},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with id " << c.id << ", length " << c.name.size());
        std::uint16_t id = 777;
        std::shared_ptr<SwfCharacter> character = std::make_shared<SwfCharacter>();
        EXPECT_EQ(movie.FindExportedCharacter(c.name, id, character), c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(character, c.found ? movie.FindCharacter(c.id) : nullptr);
    }
}

TEST(SwfExportLookupTest, RemovedEntriesAreSkipped) {
    SwfMovie movie;
    auto shape = std::make_shared<SwfCharacter>();
    shape->Id = 9;
    movie.Characters.Set(9, shape);
    movie.ExportIds.Set(u"Alpha", 9);
    movie.ExportIds.Set(u"Beta", 9);
    movie.ExportIds.Remove(u"Alpha");

    std::uint16_t id = 0;
    std::shared_ptr<SwfCharacter> character;
    EXPECT_FALSE(movie.FindExportedCharacter(u"ALPHA", id, character));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(movie.FindExportedCharacter(u"BETA", id, character));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(character, shape);
}

}  // namespace MovieDigestTesting
