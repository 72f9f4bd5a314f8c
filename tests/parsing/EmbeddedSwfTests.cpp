#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "parsing/SwfParser.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::EmbeddedSwfTests {

using Bytes = std::vector<std::uint8_t>;
using Parsing::FindEmbeddedSwf;
using Parsing::HasSwfSignature;
using Parsing::IsProjectorPath;
using Parsing::SwfParser;
using Testing::SwfCompression;
using Testing::SwfWriter;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void AppendU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendU64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Movie(SwfCompression compression = SwfCompression::None) {
    SwfWriter writer;
    writer.ShowFrame().End();
    return writer.Build(compression);
}

Bytes ProjectorTrailer(std::uint32_t length) {
    Bytes b{0x56, 0x34, 0x12, 0xFA};
    AppendU32(b, length);
    return b;
}

Bytes GameAppTrailer(std::uint64_t game, std::uint32_t manifest, std::uint32_t version = 1) {
    Bytes b;
    AppendU64(b, game);
    AppendU32(b, manifest);
    AppendU32(b, version);
    const Bytes magic = Text("Veltrane.Game.v1");
    b.insert(b.end(), magic.begin(), magic.end());
    return b;
}

// Program bytes that begin with an executable magic and hold no "WS".
Bytes Program(std::size_t size, const Bytes& magic = {0x7F, 'E', 'L', 'F'}) {
    Bytes b = magic;
    while (b.size() < size) b.push_back(static_cast<std::uint8_t>(0x90 + b.size() % 7));
    return b;
}

struct Found {
    bool ok = false;
    std::size_t offset = 0;
    std::size_t length = 0;
};

Found Find(const Bytes& bytes) {
    Found f;
    f.ok = FindEmbeddedSwf(bytes.data(), bytes.size(), f.offset, f.length);
    return f;
}

TEST(EmbeddedSwfTest, SignatureTest) {
    struct Case {
        std::string bytes;
        bool expected;
    };
    const Case cases[] = {
        {std::string("FWS\x0a\0\0\0\0", 8), true},  {std::string("CWS\x01\0\0\0\0", 8), true},
        {std::string("ZWS\x3b\0\0\0\0", 8), true},  {std::string("ZWS\x3c\0\0\0\0", 8), false},
        {std::string("FWS\x00\0\0\0\0", 8), false}, {std::string("GWS\x0a\0\0\0\0", 8), false},
        {std::string("FWT\x0a\0\0\0\0", 8), false}, {std::string("FWS\x0a\0\0\0", 7), false},
    };
    for (const Case& c : cases) {
        const Bytes b = Text(c.bytes);
        EXPECT_EQ(HasSwfSignature(b.data(), b.size()), c.expected) << c.bytes;
    }
    EXPECT_FALSE(HasSwfSignature(nullptr, 8));
}

TEST(EmbeddedSwfTest, PlainMoviesAreNeverContainers) {
    for (SwfCompression compression : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        Bytes movie = Movie(compression);
        // Even a projector trailer at its end does not make it one.
        const Bytes withTrailer = Concat({movie, ProjectorTrailer(static_cast<std::uint32_t>(movie.size() - 8))});
        EXPECT_FALSE(Find(movie).ok);
        EXPECT_FALSE(Find(withTrailer).ok);
        Bytes copy = withTrailer;
        EXPECT_FALSE(SwfParser::ExtractEmbeddedSwf(copy));
        EXPECT_EQ(copy, withTrailer);
    }
    Bytes empty;
    EXPECT_FALSE(SwfParser::ExtractEmbeddedSwf(empty));
    EXPECT_FALSE(Find(Program(15)).ok);
}

TEST(EmbeddedSwfTest, ProjectorTrailerGivesTheBytesBeforeIt) {
    const Bytes movie = Movie(SwfCompression::Zlib);
    // The projector rule needs no executable magic.
    const Bytes file =
        Concat({Text("not an executable at all"), movie, ProjectorTrailer(static_cast<std::uint32_t>(movie.size()))});
    const Found f = Find(file);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.offset, 24u);
    EXPECT_EQ(f.length, movie.size());

    Bytes extracted = file;
    ASSERT_TRUE(SwfParser::ExtractEmbeddedSwf(extracted));
    EXPECT_EQ(extracted, movie);
}

TEST(EmbeddedSwfTest, ProjectorTrailersThatDoNotFitAreSkipped) {
    const Bytes movie = Movie();
    const Bytes prefix = Text("prefix bytes....");
    // Length 7, longer than the file, and pointing at bytes without a signature.
    for (std::uint32_t length : {7u, static_cast<std::uint32_t>(prefix.size() + movie.size() + 1), 0xFFFFFFFFu,
                                 static_cast<std::uint32_t>(movie.size() - 1)}) {
        EXPECT_FALSE(Find(Concat({prefix, movie, ProjectorTrailer(length)})).ok) << length;
    }
    // A failed projector trailer still leaves the executable scan.
    const Bytes exe = Concat({Program(64), movie, Program(9, {1}), ProjectorTrailer(0xFFFFFFF0u)});
    const Found f = Find(exe);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.offset, 64u);
    EXPECT_EQ(f.length, movie.size());
}

TEST(EmbeddedSwfTest, GameAppTrailerWithAnyVersion) {
    const Bytes movie = Movie(SwfCompression::Lzma);
    const Bytes manifest = Text("{\n  \"format\": \"veltrane.game-app\"\n}\n");
    for (std::uint32_t version : {1u, 2u, 0xFFFFFFFFu}) {
        // A game-app file alone begins with the movie: a plain SWF, as above.
        for (const Bytes& program : {Text("any program"), Program(100)}) {
            const Bytes file =
                Concat({program, movie, manifest,
                        GameAppTrailer(movie.size(), static_cast<std::uint32_t>(manifest.size()), version)});
            const Found f = Find(file);
            ASSERT_TRUE(f.ok) << version;
            EXPECT_EQ(f.offset, program.size());
            EXPECT_EQ(f.length, movie.size());
        }
    }
}

TEST(EmbeddedSwfTest, GameAppTrailersThatDoNotFitAreSkipped) {
    const Bytes movie = Movie();
    const Bytes manifest = Text("{}");
    const std::uint32_t m = static_cast<std::uint32_t>(manifest.size());
    struct Case {
        std::uint64_t game;
        std::uint32_t manifest;
    };
    // Lengths that wrap in 32 or 64 bits, and ones just past the file.
    const Case cases[] = {{7, m},
                          {movie.size() + 1, m},
                          {0xFFFFFFFFFFFFFFFFull, m},
                          {0x8000000000000000ull, m},
                          {movie.size(), 0xFFFFFFFFu},
                          {movie.size(), static_cast<std::uint32_t>(movie.size() + m + 1)},
                          {movie.size() - 1, m}};
    for (const Case& c : cases) {
        const Bytes file = Concat({Text("program"), movie, manifest, GameAppTrailer(c.game, c.manifest)});
        EXPECT_FALSE(Find(file).ok) << c.game << " " << c.manifest;
    }
    // One magic byte off: not a game app.
    Bytes file = Concat({movie, manifest, GameAppTrailer(movie.size(), m)});
    file.back() = '2';
    EXPECT_FALSE(Find(file).ok);
}

// An uncompressed movie whose rectangle's first byte is at least 16 and that
// ends with the end tag.
Bytes FwsCandidate(std::uint32_t declared, std::uint8_t version = 10) {
    Bytes b{'F', 'W', 'S', version};
    AppendU32(b, declared);
    b.push_back(0x78);
    while (b.size() < declared) b.push_back(0x11);
    b[declared - 2] = 0;
    b[declared - 1] = 0;
    return b;
}

TEST(EmbeddedSwfTest, ExecutableScanTakesTheLargestDeclaredLength) {
    const Bytes small = FwsCandidate(40);
    const Bytes large = FwsCandidate(90);
    const Bytes other = FwsCandidate(90);
    for (const Bytes& magic : {Bytes{'M', 'Z'}, Bytes{0x7F, 'E', 'L', 'F'}, Bytes{0xCA, 0xFE, 0xBA, 0xBE},
                               Bytes{0xCF, 0xFA, 0xED, 0xFE}, Bytes{0xFE, 0xED, 0xFA, 0xCE}}) {
        const Bytes exe =
            Concat({Program(50, magic), small, Program(10, {1}), large, Program(10, {1}), other, Program(30, {1})});
        const Found f = Find(exe);
        ASSERT_TRUE(f.ok);
        // Of equal lengths the first stays.
        EXPECT_EQ(f.offset, 50u + small.size() + 10u);
        EXPECT_EQ(f.length, 90u);
    }
    // The same bytes without an executable magic hold nothing.
    EXPECT_FALSE(Find(Concat({Program(50, {'N', 'Z'}), large, Program(30, {1})})).ok);
}

TEST(EmbeddedSwfTest, ExecutableCandidatesByLetter) {
    const Bytes exe = Program(40);
    // A zlib-compressed movie runs to the end of the file.
    const Bytes cws = Movie(SwfCompression::Zlib);
    Found f = Find(Concat({exe, cws, Program(25, {1})}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.offset, 40u);
    EXPECT_EQ(f.length, cws.size() + 25u);

    // An LZMA movie ends after its compressed length.
    const Bytes zws = Movie(SwfCompression::Lzma);
    f = Find(Concat({exe, zws, Program(25, {1})}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.offset, 40u);
    EXPECT_EQ(f.length, zws.size());

    // An uncompressed one needs the end tag at its declared end.
    Bytes fws = FwsCandidate(60);
    f = Find(Concat({exe, fws, Program(25, {1})}));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.length, 60u);
    fws[58] = 1;
    EXPECT_FALSE(Find(Concat({exe, fws, Program(25, {1})})).ok);
    // Rejections: version 61, a rectangle byte below 16, CWS below version 6,
    // a declared length past the end.
    EXPECT_FALSE(Find(Concat({exe, FwsCandidate(60, 61), Program(25, {1})})).ok);
    fws = FwsCandidate(60);
    fws[8] = 15;
    EXPECT_FALSE(Find(Concat({exe, fws, Program(25, {1})})).ok);
    Bytes oldCws = cws;
    oldCws[3] = 5;
    EXPECT_FALSE(Find(Concat({exe, oldCws})).ok);
    Bytes shortFws = FwsCandidate(60);
    shortFws.resize(50);
    EXPECT_FALSE(Find(Concat({exe, shortFws})).ok);
}

TEST(EmbeddedSwfTest, TruncatedExecutablesAreReadInBounds) {
    // Every cut of a file with candidates near its end: no read past the end.
    const Bytes full = Concat({Program(20), FwsCandidate(40), Movie(SwfCompression::Lzma), Movie(SwfCompression::Zlib),
                               GameAppTrailer(40, 3), ProjectorTrailer(40)});
    for (std::size_t size = 0; size <= full.size(); ++size) {
        Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        cut.shrink_to_fit();
        const Found f = Find(cut);
        if (f.ok) {
            EXPECT_LE(f.offset + f.length, size);
        }
    }
}

TEST(EmbeddedSwfTest, ExtractReleasesLargeUnusedStorage) {
    const Bytes movie = Movie();
    Bytes big = Concat({Program(5 * 1024 * 1024), movie, ProjectorTrailer(static_cast<std::uint32_t>(movie.size()))});
    ASSERT_TRUE(SwfParser::ExtractEmbeddedSwf(big));
    EXPECT_EQ(big, movie);
    EXPECT_LT(big.capacity(), 1024u * 1024u);

    // Small cuts keep their storage.
    Bytes small = Concat({Program(1024), movie, ProjectorTrailer(static_cast<std::uint32_t>(movie.size()))});
    const std::size_t capacity = small.capacity();
    ASSERT_TRUE(SwfParser::ExtractEmbeddedSwf(small));
    EXPECT_EQ(small, movie);
    EXPECT_EQ(small.capacity(), capacity);
}

TEST(EmbeddedSwfTest, ProjectorPaths) {
    struct Case {
        const char* path;
        bool expected;
    };
    const Case cases[] = {{"Game.exe", true},     {"C:\\Games\\GAME.EXE", true},
                          {"game.Exe/", true},    {"My.app\\/", true},
                          {"saver.scr", true},    {"game.swf", false},
                          {".exe", true},         {"exe", false},
                          {"/", false},           {"", false},
                          {"a.ex", false},        {".ap", false},
                          {"/x/Player.app", true}};
    for (const Case& c : cases) EXPECT_EQ(IsProjectorPath(c.path), c.expected) << c.path;
}

class AppBundleMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-bundle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void Write(const std::string& relative, std::size_t size) {
        const std::filesystem::path path = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    std::string root;
};

TEST_F(AppBundleMovieTest, MovieSwfOutranksLargerMovies) {
    Write("Game.app/Contents/Resources/movie.swf", 10);
    Write("Game.app/Contents/Resources/big.swf", 5000);
    Write("Game.app/Contents/Resources/huge.dat", 9000);
    Write("Game.app/Contents/MacOS/player", 90000);
    EXPECT_EQ(SwfParser::ResolveAppBundleMovie(root + "/Game.app/"), root + "/Game.app/Contents/Resources/movie.swf");
}

TEST_F(AppBundleMovieTest, LargestSwfWithoutAMovieSwf) {
    Write("Game.app/Contents/Resources/small.swf", 10);
    Write("Game.app/Contents/Resources/Big.SWF", 5000);
    Write("Game.app/Contents/Resources/huge.dat", 9000);
    Write("Game.app/Contents/Resources/folder.swf/inner", 1);
    EXPECT_EQ(SwfParser::ResolveAppBundleMovie(root + "/Game.app"), root + "/Game.app/Contents/Resources/Big.SWF");
}

TEST_F(AppBundleMovieTest, LargestProgramWithoutAnySwf) {
    Write("Game.app/Contents/Resources/readme.txt", 10);
    Write("Game.app/Contents/MacOS/small", 100);
    Write("Game.app/Contents/MacOS/projector", 7000);
    EXPECT_EQ(SwfParser::ResolveAppBundleMovie(root + "/Game.app//"), root + "/Game.app/Contents/MacOS/projector");
}

TEST_F(AppBundleMovieTest, OtherPathsComeBackUnchanged) {
    Write("Empty.app/Contents/Info.plist", 10);
    Write("movie.swf", 10);
    for (const std::string& path : {std::string(), root + "/Empty.app/", root + "/movie.swf", root + "/missing/"}) {
        EXPECT_EQ(SwfParser::ResolveAppBundleMovie(path), path);
    }
}

}  // namespace Veltrane::EmbeddedSwfTests
