#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/GameApp.h"
#include "tests/support/SwfWriter.h"

namespace Veltrane::GameAppTests {

using Bytes = std::vector<std::uint8_t>;
using Library::GameApp;
using Testing::SwfCompression;
using Testing::SwfRect;
using Testing::SwfWriter;

Bytes MovieOfSize(int widthPx, int heightPx, SwfCompression compression = SwfCompression::None) {
    SwfWriter writer(10, SwfRect{0, widthPx * 20, 0, heightPx * 20});
    writer.ShowFrame().End();
    return writer.Build(compression);
}

std::uint64_t Fnv(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

GameApp::Source SourceOf(Bytes movie, std::string title = "Tiny Game", std::string movieName = "tiny.swf",
                         std::string flashVars = "") {
    GameApp::Source source;
    source.title = std::move(title);
    source.movieName = std::move(movieName);
    source.flashVars = std::move(flashVars);
    source.movie = std::move(movie);
    return source;
}

// The manifest text inside a written container.
std::string ManifestOf(const Bytes& file) {
    const std::size_t size = file.size();
    std::uint32_t m = 0;
    for (int i = 3; i >= 0; --i) m = (m << 8) | file[size - 24 + static_cast<std::size_t>(i)];
    return std::string(file.end() - 32 - m, file.end() - 32);
}

void PutU32(Bytes& file, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU64(Bytes& file, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A container with the manifest text given.
Bytes ContainerWith(const Bytes& movie, const std::string& manifest, const Bytes& program = {}) {
    Bytes file = program;
    file.insert(file.end(), movie.begin(), movie.end());
    file.insert(file.end(), manifest.begin(), manifest.end());
    file.resize(file.size() + 32);
    const std::size_t t = file.size() - 32;
    PutU64(file, t, movie.size());
    PutU32(file, t + 8, static_cast<std::uint32_t>(manifest.size()));
    PutU32(file, t + 12, 1);
    std::memcpy(file.data() + t + 16, "Veltrane.Game.v1", 16);
    return file;
}

class GameAppFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/veltrane-gameapp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        path = root + "/Game.veltrane";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void Store(const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string ReadError() {
        try {
            GameApp::Read(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "<no error>";
    }

    std::string root;
    std::string path;
};

TEST(GameAppWriteTest, ManifestText) {
    const Bytes movie = MovieOfSize(550, 400);
    Bytes out;
    std::string error;
    ASSERT_TRUE(GameApp::WriteTo(SourceOf(movie, "A \"quoted\"\tgame\x01", "tiny.swf", "a=1&b=2"), out, error));
    EXPECT_EQ(ManifestOf(out),
              "{\n"
              "  \"format\": \"veltrane.game-app\",\n"
              "  \"version\": 1,\n"
              "  \"title\": \"A \\\"quoted\\\"\\tgame\\u0001\",\n"
              "  \"movieName\": \"tiny.swf\",\n"
              "  \"saveId\": \"" +
                  std::to_string(Fnv(movie)) +
                  "\",\n"
                  "  \"width\": 550,\n"
                  "  \"height\": 400,\n"
                  "  \"flashVars\": \"a=1&b=2\"\n"
                  "}\n");
    // Layout: movie first, trailer last.
    ASSERT_EQ(out.size(), movie.size() + ManifestOf(out).size() + 32);
    EXPECT_TRUE(std::equal(movie.begin(), movie.end(), out.begin()));
    const Bytes trailerTail(out.end() - 20, out.end());
    EXPECT_EQ(trailerTail,
              (Bytes{1, 0, 0, 0, 'V', 'e', 'l', 't', 'r', 'a', 'n', 'e', '.', 'G', 'a', 'm', 'e', '.', 'v', '1'}));
}

TEST(GameAppWriteTest, DefaultsForTitleNameSizeAndFlashVars) {
    struct Case {
        int width, height;
        std::string name;
        int expectWidth, expectHeight;
        std::string expectName;
    };
    const Case cases[] = {{5000, 600, "", 800, 600, "game.swf"},
                          {64, 4096, "..", 64, 4096, "game.swf"},
                          {63, 600, "a/b.swf", 800, 600, "game.swf"},
                          {640, 480, "c:d", 640, 480, "game.swf"},
                          {640, 480, "a\\b", 640, 480, "game.swf"},
                          {640, 480, std::string(256, 'n'), 640, 480, "game.swf"},
                          {640, 480, std::string(255, 'n'), 640, 480, std::string(255, 'n')},
                          {640, 480, ".x", 640, 480, ".x"}};
    for (const Case& c : cases) {
        Bytes out;
        std::string error;
        ASSERT_TRUE(GameApp::WriteTo(SourceOf(MovieOfSize(c.width, c.height), "", c.name), out, error));
        const std::string manifest = ManifestOf(out);
        EXPECT_NE(manifest.find("\"title\": \"Flash game\""), std::string::npos);
        EXPECT_NE(manifest.find("\"movieName\": \"" + c.expectName + "\""), std::string::npos) << c.name;
        EXPECT_NE(manifest.find("\"width\": " + std::to_string(c.expectWidth) + ",\n"), std::string::npos) << manifest;
        EXPECT_NE(manifest.find("\"height\": " + std::to_string(c.expectHeight) + "\n}"), std::string::npos)
            << manifest;
        EXPECT_EQ(manifest.find("flashVars"), std::string::npos);
    }
}

TEST(GameAppWriteTest, NotAMovieLeavesTheOutputAlone) {
    Bytes out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(GameApp::AppendTo(out, SourceOf(Bytes{'N', 'O', 'T', 'A', 'S', 'W', 'F', 0, 0, 0}), error));
    EXPECT_EQ(error, "The game is not a Flash movie (.swf).");
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
}

TEST(GameAppWriteTest, SharingFromAProgramWithAGameReplacesIt) {
    const Bytes program{'M', 'Z', 9, 9, 9, 9};
    std::string error;
    Bytes first = program;
    ASSERT_TRUE(GameApp::ReadOwnProgram(first, SourceOf(MovieOfSize(100, 100), "One"), error));
    Bytes second = first;
    const Bytes movie2 = MovieOfSize(200, 100);
    ASSERT_TRUE(GameApp::ReadOwnProgram(second, SourceOf(movie2, "Two"), error));
    Bytes expected = program;
    ASSERT_TRUE(GameApp::AppendTo(expected, SourceOf(movie2, "Two"), error));
    EXPECT_EQ(second, expected);

    // A program without a game keeps all of its bytes.
    Bytes plain = program;
    ASSERT_TRUE(GameApp::ReadOwnProgram(plain, SourceOf(movie2, "Two"), error));
    EXPECT_EQ(plain, expected);
}

TEST(GameAppWriteTest, OwnProgramErrors) {
    std::string error;
    Bytes empty;
    EXPECT_FALSE(GameApp::ReadOwnProgram(empty, SourceOf(MovieOfSize(100, 100)), error));
    EXPECT_EQ(error, "Veltrane could not read its own program file.");

    // Trailers whose lengths do not fit the program, also ones that wrap.
    const Bytes good = ContainerWith(MovieOfSize(100, 100), "{}", Bytes{'M', 'Z'});
    for (const auto& [movieLength, manifestLength] :
         std::vector<std::pair<std::uint64_t, std::uint32_t>>{{good.size(), 2},
                                                              {0xFFFFFFFFFFFFFFFFull, 2},
                                                              {0xFFFFFFFFFFFFFFF0ull, 0xFFFFFFFFu},
                                                              {10, static_cast<std::uint32_t>(good.size() - 41)}}) {
        Bytes program = good;
        PutU64(program, program.size() - 32, movieLength);
        PutU32(program, program.size() - 24, manifestLength);
        const Bytes before = program;
        error.clear();
        EXPECT_FALSE(GameApp::ReadOwnProgram(program, SourceOf(MovieOfSize(100, 100)), error)) << movieLength;
        EXPECT_EQ(error, "Veltrane could not read its own program file.");
        EXPECT_EQ(program, before);
    }
}

TEST_F(GameAppFileTest, WrittenGamesReadBack) {
    for (SwfCompression compression : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        const Bytes movie = MovieOfSize(640, 480, compression);
        for (const Bytes& program : {Bytes(), Bytes(1000, 0x90)}) {
            Bytes file = program;
            std::string error;
            ASSERT_TRUE(GameApp::AppendTo(file, SourceOf(movie, "Tïtle ✓", "Main Movie.swf", "x=\"1\"\n"), error));
            Store(file);
            const std::optional<GameApp> game = GameApp::Read(path);
            ASSERT_TRUE(game.has_value());
            EXPECT_EQ(game->manifest.title, "Tïtle ✓");
            EXPECT_EQ(game->manifest.movieName, "Main Movie.swf");
            EXPECT_EQ(game->manifest.saveId, std::to_string(Fnv(movie)));
            EXPECT_EQ(game->manifest.flashVars, "x=\"1\"\n");
            EXPECT_EQ(game->width, 640);
            EXPECT_EQ(game->height, 480);
            EXPECT_EQ(game->movieOffset, program.size());
            EXPECT_EQ(game->movieLength, movie.size());
            Bytes read;
            ASSERT_TRUE(GameApp::ReadMovie(path, *game, read));
            EXPECT_EQ(read, movie);
        }
    }
}

TEST_F(GameAppFileTest, FilesWithoutAGame) {
    EXPECT_FALSE(GameApp::Read(root + "/missing").has_value());
    EXPECT_FALSE(GameApp::Read(root).has_value());
    Bytes file;
    std::string error;
    ASSERT_TRUE(GameApp::WriteTo(SourceOf(MovieOfSize(100, 100)), file, error));
    Store(Bytes(file.end() - 31, file.end()));
    EXPECT_FALSE(GameApp::Read(path).has_value());
    for (std::size_t at : {file.size() - 16, file.size() - 1}) {
        Bytes changed = file;
        changed[at] ^= 0x20;
        Store(changed);
        EXPECT_FALSE(GameApp::Read(path).has_value());
    }
}

TEST_F(GameAppFileTest, DamagedTrailers) {
    const Bytes movie = MovieOfSize(100, 100);
    Bytes file;
    std::string error;
    ASSERT_TRUE(GameApp::WriteTo(SourceOf(movie), file, error));
    const std::size_t t = file.size() - 32;
    struct Case {
        std::size_t at;
        int width;
        std::uint64_t value;
    };
    const Case cases[] = {{t + 12, 4, 2},
                          {t + 12, 4, 0},
                          {t + 8, 4, 0},
                          {t + 8, 4, 65537},
                          {t, 8, 7},
                          {t, 8, 0x20000001},
                          {t, 8, 0xFFFFFFFFFFFFFFFFull},
                          {t, 8, 0x8000000000000000ull},
                          {t, 8, movie.size() + 1},
                          {t + 8, 4, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        Bytes changed = file;
        if (c.width == 8) {
            PutU64(changed, c.at, c.value);
        } else {
            PutU32(changed, c.at, static_cast<std::uint32_t>(c.value));
        }
        Store(changed);
        EXPECT_EQ(ReadError(), "The game inside this app is damaged.") << c.at - t << " " << c.value;
    }
}

TEST_F(GameAppFileTest, DamagedManifests) {
    const Bytes movie = MovieOfSize(100, 100);
    const std::string good =
        "{\"format\": \"veltrane.game-app\", \"version\": 1, \"movieName\": \"g.swf\", "
        "\"saveId\": \"12-3\", \"width\": 100, \"height\": 100";
    const std::string bad[] = {
        "{not json",
        "[1, 2]",
        "{\"format\": \"veltrane.game-app\", \"movieName\": \"g.swf\", \"saveId\": \"1\", \"width\": 100, "
        "\"height\": 100}",
        good + ", \"version\": 2}",
        good + ", \"version\": \"1\"}",
        good + ", \"format\": \"other\"}",
        good + ", \"saveId\": \"12a\"}",
        good + ", \"saveId\": \"\"}",
        good + ", \"saveId\": \"123456789012345678901234567890123\"}",
        good + ", \"width\": 5000}",
        good + ", \"height\": 63.9}",
        good + ", \"width\": 1e300}",
        good + ", \"width\": \"100\"}",
        good + ", \"movieName\": \"../g.swf\"}",
        good + ", \"movieName\": 5}",
        good + ", \"title\": \"a\\u0000b\"}",
    };
    for (const std::string& manifest : bad) {
        Store(ContainerWith(movie, manifest));
        EXPECT_EQ(ReadError(), "The game inside this app is damaged.") << manifest;
    }
    // The last occurrence of a key counts; fractions are truncated.
    Store(ContainerWith(movie, good + ", \"version\": 1.9, \"width\": 4096.7, \"title\": \"T\", \"extra\": [1]}"));
    const std::optional<GameApp> game = GameApp::Read(path);
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->width, 4096);
    EXPECT_EQ(game->height, 100);
    EXPECT_EQ(game->manifest.title, "T");
    EXPECT_EQ(game->manifest.saveId, "12-3");
    EXPECT_EQ(game->manifest.flashVars, "");
}

TEST_F(GameAppFileTest, ReadMovieRefusesBadLengths) {
    Bytes file;
    std::string error;
    ASSERT_TRUE(GameApp::WriteTo(SourceOf(MovieOfSize(100, 100)), file, error));
    Store(file);
    GameApp game = *GameApp::Read(path);
    Bytes out;
    for (std::uint64_t length : {std::uint64_t{0}, std::uint64_t{0x20000001}}) {
        GameApp changed = game;
        changed.movieLength = length;
        EXPECT_FALSE(GameApp::ReadMovie(path, changed, out));
    }
    // Past the end of the file: the read comes up short.
    GameApp shifted = game;
    shifted.movieOffset = file.size();
    EXPECT_FALSE(GameApp::ReadMovie(path, shifted, out));
    shifted.movieOffset = 0xFFFFFFFFFFFFFFF0ull;
    EXPECT_FALSE(GameApp::ReadMovie(path, shifted, out));
    EXPECT_FALSE(GameApp::ReadMovie(root + "/missing", game, out));
}

TEST(GameAppStageSizeTest, HeadersOfEachKind) {
    for (SwfCompression compression : {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma}) {
        std::int32_t width = -1, height = -1;
        ASSERT_TRUE(Library::ReadSwfStageSize(MovieOfSize(550, 400, compression), width, height));
        EXPECT_EQ(width, 550);
        EXPECT_EQ(height, 400);
    }
    // Negative and odd twips divide toward zero.
    SwfWriter writer(10, SwfRect{-39, 0, 0, 59});
    writer.ShowFrame().End();
    std::int32_t width = -1, height = -1;
    ASSERT_TRUE(Library::ReadSwfStageSize(writer.Build(), width, height));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
}

TEST(GameAppStageSizeTest, OnlyTheStartOfACompressedMovieIsNeeded) {
    // A stored block with the start of the body, then data that would break
    // the decoder if it were read.
    SwfWriter writer(10, SwfRect{0, 640 * 20, 0, 480 * 20});
    for (int i = 0; i < 20; ++i) writer.SetBackgroundColor({static_cast<std::uint8_t>(i), 1, 2});
    writer.ShowFrame().End();
    const Bytes fws = writer.Build();
    ASSERT_GE(fws.size(), 48u);
    Bytes cws{'C', 'W', 'S', 10, fws[4], fws[5], fws[6], fws[7], 0x78, 0x9C, 0x00, 40, 0, 0xD7, 0xFF};
    cws.insert(cws.end(), fws.begin() + 8, fws.begin() + 48);
    cws.insert(cws.end(), {0xFF, 0xFF, 0xFF, 0xFF});
    std::int32_t width = 0, height = 0;
    ASSERT_TRUE(Library::ReadSwfStageSize(cws, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST(GameAppStageSizeTest, NotMovies) {
    const Bytes cases[] = {
        Bytes{'F', 'W', 'S', 10, 0, 0, 0, 0},                                    // 8 bytes
        Bytes{'F', 'W', 'S', 0, 0, 0, 0, 0, 0},                                  // version 0
        Bytes{'X', 'W', 'S', 10, 0, 0, 0, 0, 0},                                 // signature
        Bytes{'F', 'W', 'S', 10, 0, 0, 0, 0, 0xF8, 0, 0},                        // 31-bit fields in 3 bytes
        Bytes{'C', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0x9C},                        // no deflate data
        Bytes{'C', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF},            // reserved block type
        Bytes{'Z', 'W', 'S', 10, 8, 0, 0, 0, 0, 0, 0, 0, 0x5D, 0, 0, 0, 1, 0},   // stored length 8
        Bytes{'Z', 'W', 'S', 10, 99, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 1, 0},  // bad properties
    };
    for (const Bytes& bytes : cases) {
        std::int32_t width = 7, height = 7;
        EXPECT_FALSE(Library::ReadSwfStageSize(bytes, width, height)) << bytes.size();
        EXPECT_EQ(width, 7);
        EXPECT_EQ(height, 7);
    }
}

TEST(GameAppJsonStringTest, Escapes) {
    std::string out = "x";
    Library::AppendJsonString(out,
                              "a\"b\\c\td\ne\rf\x1f"
                              "\x7f\xc3\xa9/");
    EXPECT_EQ(out,
              "x\"a\\\"b\\\\c\\td\\ne\\rf\\u001f"
              "\x7f\xc3\xa9/\"");
}

}  // namespace Veltrane::GameAppTests
