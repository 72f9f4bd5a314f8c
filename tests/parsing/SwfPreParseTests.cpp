#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ParallelHelpers.h"
#include "parsing/SwfHeader.h"
#include "parsing/SwfParser.h"
#include "tags/SwfMovie.h"
#include "tags/SwfTimeline.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::SwfPreParseTests {

using Bytes = std::vector<std::uint8_t>;
using Parsing::SwfHeader;
using Parsing::SwfParser;

Bytes PreParseMovie(Testing::SwfCompression compression) {
    Testing::SwfWriter writer;
    for (int i = 0; i < 10; ++i) writer.SetBackgroundColor({static_cast<std::uint8_t>(i), 2, 3}).ShowFrame();
    writer.End();
    return writer.Build(compression);
}

class PreParseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-preparse-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        SwfParser::CancelBackgroundPreParse();
        std::filesystem::remove_all(root);
    }

    std::string Store(const std::string& name, const Bytes& bytes) {
        const std::string path = root + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::string root;
};

using SwfPreParseTest = PreParseFiles;

TEST_F(SwfPreParseTest, NothingHappensWithoutHelperThreads) {
    if (!Core::ParallelHelpersDisabled()) GTEST_SKIP() << "helper threads are enabled in this process";
    const std::string path = Store("a.swf", PreParseMovie(Testing::SwfCompression::Zlib));
    SwfParser::StartBackgroundPreParse(path);
    Bytes bytes;
    EXPECT_FALSE(SwfParser::TakePreParsedFile(path, bytes));
    EXPECT_TRUE(bytes.empty());
}

class SwfPreParseProcess : public PreParseFiles {
protected:
    void SetUp() override {
        if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr || Core::ParallelHelpersDisabled()) {
            GTEST_SKIP() << "needs its own process with VELTRANE_ALL_CORES=1";
        }
        PreParseFiles::SetUp();
    }
};

TEST_F(SwfPreParseProcess, TakenFileCarriesItsBodyForOneParse) {
    for (Testing::SwfCompression compression :
         {Testing::SwfCompression::None, Testing::SwfCompression::Zlib, Testing::SwfCompression::Lzma}) {
        const Bytes movie = PreParseMovie(compression);
        const std::string path = Store("movie.swf", movie);
        SwfParser::StartBackgroundPreParse(path);
        Bytes bytes;
        ASSERT_TRUE(SwfParser::TakePreParsedFile(path, bytes));
        EXPECT_EQ(bytes, movie);

        // A copy lives elsewhere: no hand-over, and the hand-over is gone.
        const Bytes copy = bytes;
        std::shared_ptr<SwfHeader> header;
        SwfParser::Buffer body;
        EXPECT_FALSE(SwfParser::TakePreParsedBody(copy, header, body));
        EXPECT_FALSE(SwfParser::TakePreParsedBody(bytes, header, body));

        SwfParser::StartBackgroundPreParse(path);
        Bytes again;
        ASSERT_TRUE(SwfParser::TakePreParsedFile(path, again));
        ASSERT_TRUE(SwfParser::TakePreParsedBody(again, header, body));
        const auto expected = SwfParser::ReadHeader(std::span<const std::uint8_t>(movie.data(), movie.size()));
        ASSERT_NE(header, nullptr);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(*body, *expected.second);
        EXPECT_EQ(header->Version, expected.first->Version);
        // One parse only.
        EXPECT_FALSE(SwfParser::TakePreParsedBody(again, header, body));
    }
}

TEST_F(SwfPreParseProcess, ParseTakesTheBodyReadAheadOnce) {
    const Bytes movie = PreParseMovie(Testing::SwfCompression::Zlib);
    const std::string path = Store("ahead.swf", movie);
    SwfParser::StartBackgroundPreParse(path);
    Bytes bytes;
    ASSERT_TRUE(SwfParser::TakePreParsedFile(path, bytes));
    SwfParser parser;
    auto parsed = parser.Parse(bytes);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->MainTimeline->Frames.size(), 10u);
    // The parse used the hand-over up.
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;
    EXPECT_FALSE(SwfParser::TakePreParsedBody(bytes, header, body));
}

TEST_F(SwfPreParseProcess, ChangedBytesInTheSameBufferAreNotServedTheOldBody) {
    const Bytes movie = PreParseMovie(Testing::SwfCompression::Zlib);
    const std::string path = Store("changed.swf", movie);
    SwfParser::StartBackgroundPreParse(path);
    Bytes bytes;
    ASSERT_TRUE(SwfParser::TakePreParsedFile(path, bytes));
    // Same address, size and first bytes, other content: the parse must read
    // these bytes, not the body decompressed from the file.
    ASSERT_GT(bytes.size(), 40u);
    for (std::size_t i = 32; i < bytes.size(); ++i) bytes[i] ^= 0x5A;
    SwfParser parser;
    std::shared_ptr<Tags::SwfMovie> parsed;
    try {
        parsed = parser.Parse(bytes);
    } catch (const std::exception&) {}
    EXPECT_TRUE(parsed == nullptr || parsed->MainTimeline->Frames.size() < 10u);
}

TEST_F(SwfPreParseProcess, AppendedMovieIsCutOut) {
    const Bytes movie = PreParseMovie(Testing::SwfCompression::Zlib);
    // Sized once and copied into: GCC 12 misreads an insert behind a known
    // fill size as writing out of bounds.
    Bytes projector(5000 + movie.size(), 0x90);
    std::copy(movie.begin(), movie.end(), projector.begin() + 5000);
    for (std::uint8_t b : {0x56, 0x34, 0x12, 0xFA}) projector.push_back(b);
    for (int i = 0; i < 4; ++i) projector.push_back(static_cast<std::uint8_t>(movie.size() >> (8 * i)));
    const std::string path = Store("Game.exe", projector);
    SwfParser::StartBackgroundPreParse(path);
    Bytes bytes;
    ASSERT_TRUE(SwfParser::TakePreParsedFile(path, bytes));
    EXPECT_EQ(bytes, movie);
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;
    EXPECT_TRUE(SwfParser::TakePreParsedBody(bytes, header, body));
}

TEST_F(SwfPreParseProcess, FilesWithoutAHeaderAreStillHandedOut) {
    const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 's', 'w', 'f', '!'};
    const std::string path = Store("text.swf", text);
    SwfParser::StartBackgroundPreParse(path);
    Bytes bytes;
    ASSERT_TRUE(SwfParser::TakePreParsedFile(path, bytes));
    EXPECT_EQ(bytes, text);
    std::shared_ptr<SwfHeader> header;
    SwfParser::Buffer body;
    EXPECT_FALSE(SwfParser::TakePreParsedBody(bytes, header, body));

    const std::string empty = Store("empty.swf", {});
    SwfParser::StartBackgroundPreParse(empty);
    ASSERT_TRUE(SwfParser::TakePreParsedFile(empty, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(SwfParser::TakePreParsedBody(bytes, header, body));
}

TEST_F(SwfPreParseProcess, OtherPathsCancelsAndMissingFilesTakeNothing) {
    const std::string a = Store("a.swf", PreParseMovie(Testing::SwfCompression::None));
    const std::string b = Store("b.swf", PreParseMovie(Testing::SwfCompression::None));
    Bytes bytes;
    // Another path forgets the pre-parse.
    SwfParser::StartBackgroundPreParse(a);
    EXPECT_FALSE(SwfParser::TakePreParsedFile(b, bytes));
    EXPECT_FALSE(SwfParser::TakePreParsedFile(a, bytes));
    // A new start replaces the old one.
    SwfParser::StartBackgroundPreParse(a);
    SwfParser::StartBackgroundPreParse(b);
    EXPECT_FALSE(SwfParser::TakePreParsedFile(a, bytes));
    // Cancelled.
    SwfParser::StartBackgroundPreParse(a);
    SwfParser::CancelBackgroundPreParse();
    EXPECT_FALSE(SwfParser::TakePreParsedFile(a, bytes));
    // Missing, and a folder.
    for (const std::string& path : {root + "/missing.swf", root}) {
        SwfParser::StartBackgroundPreParse(path);
        EXPECT_FALSE(SwfParser::TakePreParsedFile(path, bytes)) << path;
    }
    EXPECT_TRUE(bytes.empty());
}

}  // namespace Veltrane::SwfPreParseTests
