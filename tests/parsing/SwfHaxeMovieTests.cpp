// Movies compiled by the haxe compiler at test time, read like movies found in
// the wild: header, frames, ABC blocks, symbol classes and embedded assets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "parsing/SwfHeader.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSoundCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;

namespace {

namespace fs = std::filesystem;

const char* const kHaxeMain = R"(class Main extends flash.display.Sprite {
    public function new() {
        super();
        graphics.beginFill(0xFF0000);
        graphics.drawRect(0, 0, 100, 100);
        trace("hello");
    }
    static function main() {
        flash.Lib.current.addChild(new Main());
    }
}
)";

// Shapes drawn with lines, curves and fills on display objects of their own.
const char* const kHaxeDrawing = R"(import flash.display.Shape;
import flash.display.Sprite;
class Main extends Sprite {
    public function new() {
        super();
        var circle = new Shape();
        circle.graphics.lineStyle(2, 0x00FF00);
        circle.graphics.beginFill(0x0000FF, 0.5);
        circle.graphics.drawCircle(50, 50, 40);
        circle.graphics.endFill();
        addChild(circle);
        var path = new Shape();
        path.graphics.lineStyle(1, 0);
        path.graphics.moveTo(0, 0);
        path.graphics.curveTo(10, 20, 30, 0);
        path.graphics.lineTo(60, 60);
        addChild(path);
        trace("drawn");
    }
    static function main() {
        flash.Lib.current.addChild(new Main());
    }
}
)";

// A bitmap, a byte array and a sound embedded as classes.
const char* const kHaxeAssets = R"(import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.display.Sprite;
import flash.utils.ByteArray;

@:bitmap("red.png") class RedBitmap extends BitmapData {}
@:file("data.bin") class Blob extends ByteArray {}
@:sound("beep.wav") class Beep extends flash.media.Sound {}

class Main extends Sprite {
    public function new() {
        super();
        addChild(new Bitmap(new RedBitmap(0, 0)));
        trace(new Blob().length);
        new Beep().play();
    }
    static function main() {
        flash.Lib.current.addChild(new Main());
    }
}
)";

const char* const kHaxeMetadata =
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""/></rdf:RDF>)";

bool HaxeAvailable() {
    static const bool available = std::system("haxe -version >/dev/null 2>&1") == 0;
    return available;
}

std::string HaxeBigEndian32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string HaxeLittleEndian32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A 4x3 RGBA PNG of opaque red, stored uncompressed inside its zlib stream.
std::string HaxeRedPng() {
    std::string raw;
    for (int row = 0; row < 3; ++row) {
        raw += '\0';
        for (int x = 0; x < 4; ++x) raw += std::string("\xFF\x00\x00\xFF", 4);
    }
    const Testing::Bytes zlib = Testing::ZlibCompress(Testing::Bytes(raw.begin(), raw.end()));
    auto chunk = [](const std::string& type, const std::string& data) {
        const Testing::Bytes typed(type.begin(), type.end());
        Testing::Bytes all = typed;
        all.insert(all.end(), data.begin(), data.end());
        // CRC-32 of type and data.
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::uint8_t byte : all) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return HaxeBigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + HaxeBigEndian32(~crc);
    };
    const std::string header = HaxeBigEndian32(4) + HaxeBigEndian32(3) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", std::string(zlib.begin(), zlib.end())) + chunk("IEND", "");
}

// 2205 unsigned 8-bit mono samples at 11025 Hz.
std::string HaxeBeepWav() {
    std::string samples;
    for (int i = 0; i < 2205; ++i) samples += char((i / 10) % 2 ? 168 : 128);
    const std::string format = HaxeLittleEndian32(16) + std::string("\x01\x00\x01\x00", 4) + HaxeLittleEndian32(11025) +
                               HaxeLittleEndian32(11025) + std::string("\x01\x00\x08\x00", 4);
    return "RIFF" + HaxeLittleEndian32(static_cast<std::uint32_t>(36 + samples.size())) + "WAVEfmt " + format + "data" +
           HaxeLittleEndian32(static_cast<std::uint32_t>(samples.size())) + samples;
}

std::string HaxeBlob() {
    std::string blob;
    for (int i = 0; i < 1024; ++i) blob += char(i & 0xFF);
    return blob;
}

// Writes the files into a fresh folder, runs haxe there with the options and
// returns the SWF; empty (with a failure recorded) when haxe fails.
Testing::Bytes CompileHaxeMovie(const std::map<std::string, std::string>& files, const std::string& options) {
    static int serial = 0;
    const fs::path dir =
        fs::temp_directory_path() / ("veltrane-haxe-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, content] : files) std::ofstream(dir / name, std::ios::binary) << content;
    const std::string command =
        "cd '" + dir.string() + "' && haxe -swf out.swf -main Main " + options + " >haxe.log 2>&1";
    Testing::Bytes file;
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(dir / "haxe.log");
        ADD_FAILURE() << "haxe failed to compile the test movie: "
                      << std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(dir / "out.swf", std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return file;
}

const char* const kHaxeStandardOptions = "-swf-version 11 -swf-header 320:240:30:FFFFFF -D native_trace";

// Every ABC block is an ABC file (minor 16, major 46) and none came from a
// malformed tag.
void ExpectCleanActionScript3Movie(const ParserTesting::ParsedMovie& parsed) {
    const Tags::SwfMovie& movie = *parsed.movie;
    EXPECT_TRUE(movie.IsActionScript3);
    ASSERT_FALSE(movie.AbcBlocks.empty());
    for (const auto& block : movie.AbcBlocks) {
        ASSERT_TRUE(block->Data);
        ASSERT_GE(block->Data->size(), 4u);
        EXPECT_EQ((*block->Data)[0], 16);
        EXPECT_EQ((*block->Data)[2], 46);
        EXPECT_EQ((*block->Data)[3], 0);
    }
    ASSERT_TRUE(movie.DocumentClass.has_value());
    EXPECT_FALSE(movie.DocumentClass->empty());
    EXPECT_EQ(parsed.sink->IssueCount(Core::SwfDiagnosticCategories::Parser, ""), 0);
    // Nothing at all is reported for a well-formed movie.
    EXPECT_EQ(parsed.sink->DistinctIssueCount(), 0) << ParserTesting::SinkLines(parsed);
    for (const auto& line : parsed.sink->IssueLines()) EXPECT_EQ(line.find("malformed"), std::string::npos) << line;
    EXPECT_EQ(movie.SkippedTagCounts.Count(), 0) << ParserTesting::SinkLines(parsed);
}

}  // namespace

TEST(SwfHaxeMovieTest, CompiledMovieParsesToFramesAndAbc) {
    if (!HaxeAvailable()) GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    const Testing::Bytes file = CompileHaxeMovie({{"Main.hx", kHaxeMain}}, "-D native_trace");
    ASSERT_GT(file.size(), 8u);

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    EXPECT_GE(movie.MainTimeline->Frames.size(), 1u);
    ExpectCleanActionScript3Movie(parsed);
}

TEST(SwfHaxeMovieTest, DrawingMovieHeaderAndControlTags) {
    if (!HaxeAvailable()) GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    const Testing::Bytes file = CompileHaxeMovie({{"Main.hx", kHaxeDrawing}}, kHaxeStandardOptions);
    ASSERT_GT(file.size(), 8u);
    ASSERT_EQ(file[0], 'C');  // haxe compresses with zlib by default

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    ASSERT_TRUE(movie.Header);
    const Parsing::SwfHeader& header = *movie.Header;
    EXPECT_EQ(header.Compression, 1);
    EXPECT_EQ(header.Version, 13);  // Flash Player 11 movies are SWF 13
    EXPECT_EQ(header.FrameSize, (Types::TwipsRect{0, 6400, 0, 4800}));
    EXPECT_EQ(header.FrameRate, 30.0f);
    EXPECT_EQ(header.FrameCount, 1);
    ASSERT_TRUE(movie.Body);
    EXPECT_EQ(header.DeclaredLength, movie.Body->size() + 8);
    EXPECT_EQ(movie.MainTimeline->Frames.size(), 1u);
    EXPECT_TRUE(movie.HasBackgroundColor);
    EXPECT_EQ(movie.BackgroundColor, (Types::Color32{255, 255, 255, 255}));
    EXPECT_FALSE(movie.UseGpu);
    EXPECT_FALSE(movie.UseDirectBlit);
    ExpectCleanActionScript3Movie(parsed);
    ASSERT_EQ(movie.AbcBlocks.size(), 1u);
    EXPECT_EQ(movie.AbcBlocks[0]->FrameIndex, 0);
    // The drawing is done by script: no shapes in the dictionary.
    EXPECT_EQ(movie.Characters.Count(), 0);
    ASSERT_EQ(movie.SymbolClasses.size(), 1u);
    EXPECT_EQ(movie.SymbolClasses[0].CharacterId, 0);
    EXPECT_EQ(movie.SymbolClasses[0].ClassName, *movie.DocumentClass);
}

TEST(SwfHaxeMovieTest, EmbeddedAssetsOnTheSecondFrameOfAnUncompressedMovie) {
    if (!HaxeAvailable()) GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    const std::string blob = HaxeBlob();
    const Testing::Bytes file = CompileHaxeMovie(
        {{"Main.hx", kHaxeAssets},
         {"red.png", HaxeRedPng()},
         {"data.bin", blob},
         {"beep.wav", HaxeBeepWav()},
         {"meta.xml", kHaxeMetadata}},
        std::string(kHaxeStandardOptions) +
            " -D swf-preloader-frame -D swf-metadata=meta.xml -D swf-script-timeout=20 -D no-swf-compress -D swf-gpu");
    ASSERT_GT(file.size(), 8u);
    ASSERT_EQ(file[0], 'F');

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    ExpectCleanActionScript3Movie(parsed);
    EXPECT_EQ(movie.Header->Compression, 0);
    EXPECT_EQ(movie.Header->DeclaredLength, file.size());
    EXPECT_EQ(movie.Header->FrameCount, 2);
    EXPECT_EQ(movie.MainTimeline->Frames.size(), 2u);
    EXPECT_TRUE(movie.UseGpu);
    EXPECT_EQ(movie.ScriptTimeoutSeconds, 20);
    ASSERT_TRUE(movie.Metadata);
    EXPECT_EQ(*movie.Metadata,
              std::u16string(kHaxeMetadata, kHaxeMetadata + std::char_traits<char>::length(kHaxeMetadata)));

    // Assets, scripts and symbol classes all follow the preloader frame.
    ASSERT_EQ(movie.AbcBlocks.size(), 1u);
    EXPECT_EQ(movie.AbcBlocks[0]->FrameIndex, 1);
    ASSERT_EQ(movie.Characters.Count(), 3);
    for (const auto& entry : movie.SymbolClasses) EXPECT_EQ(entry.FrameIndex, 1);

    std::map<std::u16string, std::shared_ptr<Tags::SwfCharacter>> byClass;
    for (auto& [id, character] : movie.Characters) {
        ASSERT_TRUE(character->ClassName) << id;
        byClass[*character->ClassName] = character;
        const std::int32_t* frame = movie.CharacterFrames.Find(id);
        ASSERT_NE(frame, nullptr) << id;
        EXPECT_EQ(*frame, 1) << id;
    }

    auto bitmap = std::dynamic_pointer_cast<Tags::SwfBitmapCharacter>(byClass[u"RedBitmap"]);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->Kind, Tags::SwfBitmapKind::Png);
    EXPECT_EQ(bitmap->Width, 4);
    EXPECT_EQ(bitmap->Height, 3);

    auto binary = std::dynamic_pointer_cast<Tags::SwfBinaryDataCharacter>(byClass[u"Blob"]);
    ASSERT_TRUE(binary);
    std::string bytes;
    if (binary->DataView.buffer)
        bytes.assign(reinterpret_cast<const char*>(binary->DataView.Data()), binary->DataView.length);
    else if (binary->Data)
        bytes.assign(binary->Data->begin(), binary->Data->end());
    EXPECT_EQ(bytes, blob);

    auto sound = std::dynamic_pointer_cast<Tags::SwfSoundCharacter>(byClass[u"Beep"]);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->Format, 0);  // uncompressed, native byte order
    EXPECT_EQ(sound->SampleRate, 11025);
    EXPECT_FALSE(sound->Is16Bit);
    EXPECT_FALSE(sound->Stereo);
    EXPECT_EQ(sound->SampleCount, 2205u);
}

TEST(SwfHaxeMovieTest, DebuggerAndTelemetryTagsAndTheLzmaForm) {
    if (!HaxeAvailable()) GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    const Testing::Bytes file =
        CompileHaxeMovie({{"Main.hx", kHaxeDrawing}},
                         std::string(kHaxeStandardOptions) +
                             " -D fdb -D swf-direct-blit -D advanced-telemetry -D swf-debug-password=secret");
    ASSERT_GT(file.size(), 8u);

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    ExpectCleanActionScript3Movie(parsed);
    EXPECT_TRUE(movie.UseDirectBlit);
    ASSERT_TRUE(movie.TelemetryPasswordHash);  // telemetry on, no password
    EXPECT_TRUE(movie.TelemetryPasswordHash->empty());
    ASSERT_TRUE(movie.DebuggerPasswordHash);
    EXPECT_FALSE(movie.DebuggerPasswordHash->empty());

    // The same body as a ZWS file reads back identically.
    ASSERT_TRUE(movie.Body);
    const Testing::Bytes body(movie.Body->begin(), movie.Body->end());
    Testing::Bytes properties;
    const Testing::Bytes packed = Testing::LzmaCompressSwf(body, properties);
    Testing::Bytes zws = {'Z', 'W', 'S', file[3], file[4], file[5], file[6], file[7]};
    const auto packedSize = static_cast<std::uint32_t>(packed.size());
    for (int shift = 0; shift < 32; shift += 8) zws.push_back(static_cast<std::uint8_t>(packedSize >> shift));
    zws.insert(zws.end(), properties.begin(), properties.end());
    zws.insert(zws.end(), packed.begin(), packed.end());

    const ParserTesting::ParsedMovie again = ParserTesting::ParseMovieBytes(zws);
    EXPECT_EQ(again.movie->Header->Compression, 2);
    ASSERT_TRUE(again.movie->Body);
    EXPECT_EQ(*again.movie->Body, *movie.Body);
    EXPECT_EQ(again.movie->AbcBlocks.size(), movie.AbcBlocks.size());
    EXPECT_EQ(again.movie->DocumentClass, movie.DocumentClass);
}

TEST(SwfHaxeMovieTest, LibraryShapeAndSpriteAreReadOnFirstUse) {
    if (!HaxeAvailable()) GTEST_SKIP() << "haxe is not installed; skipping the compiled-movie test";
    // A library movie whose shape and three-frame sprite haxe copies into its output.
    Testing::SwfTagStream clip;
    Testing::SwfPlaceObject place;
    place.characterId = 1;
    clip.PlaceObject2(place);
    for (int frame = 1; frame <= 3; ++frame) {
        Testing::SwfPlaceObject move;
        move.move = true;
        move.matrix = Testing::SwfMatrix{1.0, 1.0, 0.0, 0.0, frame * 100, 0};
        clip.PlaceObject2(move).ShowFrame();
    }
    clip.End();
    Testing::SwfWriter library(10);
    library.FileAttributes(true)
        .DefineShape(1, Testing::SwfRect{0, 400, 0, 200}, Testing::SwfRgba{0, 128, 255, 255}, 3)
        .DefineSprite(2, 3, clip)
        .SymbolClass({{2, "Clip"}})
        .ShowFrame()
        .End();
    const Testing::Bytes libraryFile = library.Build();

    const Testing::Bytes file =
        CompileHaxeMovie({{"Main.hx", kHaxeMain}, {"lib.swf", std::string(libraryFile.begin(), libraryFile.end())}},
                         std::string(kHaxeStandardOptions) + " -swf-lib lib.swf");
    ASSERT_GT(file.size(), 8u);

    const ParserTesting::ParsedMovie parsed = ParserTesting::ParseMovieBytes(file);
    const Tags::SwfMovie& movie = *parsed.movie;
    ExpectCleanActionScript3Movie(parsed);
    EXPECT_EQ(movie.ClassNames.At(2), u"Clip");

    auto shape = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(movie.FindCharacter(1));
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->EdgeCount(), 4);
    auto shapeData = shape->GetShapeData();
    ASSERT_TRUE(shapeData);
    EXPECT_EQ(shape->GetShapeData(), shapeData);

    auto sprite = std::dynamic_pointer_cast<Tags::SwfSpriteCharacter>(movie.FindCharacter(2));
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->IsPending());
    const auto& timeline = sprite->EnsureParsed();
    ASSERT_TRUE(timeline);
    EXPECT_FALSE(sprite->IsPending());
    ASSERT_EQ(timeline->Frames.size(), 3u);
    ASSERT_EQ(timeline->Frames[0]->PlaceCommands.size(), 2u);
    EXPECT_EQ(timeline->Frames[2]->PlaceCommands.size(), 1u);
}
