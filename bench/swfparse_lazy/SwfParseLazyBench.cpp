// Parsing a movie of 10,000 characters (shapes and sprites) as the player does,
// with shape records and sprite bodies left for first use, against decoding
// every shape and sprite during the load.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "parsing/SwfParser.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tests/support/SwfWriter.h"

namespace {

using Veltrane::Testing::Bytes;
using Veltrane::Testing::SwfBitWriter;
using Veltrane::Testing::SwfByteWriter;
using Veltrane::Testing::SwfMatrix;
using Veltrane::Testing::SwfPlaceObject;
using Veltrane::Testing::SwfRect;
using Veltrane::Testing::SwfRgba;
using Veltrane::Testing::SwfTagStream;
using Veltrane::Testing::SwfWriter;

constexpr int kShapes = 5000;
constexpr int kSprites = 5000;
constexpr int kEdgesPerShape = 48;
constexpr int kFramesPerSprite = 4;

// DefineShape with one fill, one line and a closed star of straight and
// curved edges.
Bytes StarShape(std::uint16_t id, int seed) {
    SwfByteWriter tag;
    tag.U16(id).Rect(SwfRect{-2000, 2000, -2000, 2000});
    tag.U8(1).U8(0x00).Rgb(SwfRgba{static_cast<std::uint8_t>(seed), 0x40, 0x80, 255});
    tag.U8(1).U16(20).Rgb(SwfRgba{0, 0, 0, 255});
    SwfBitWriter bits;
    bits.WriteBits(1, 4);  // fill index bits
    bits.WriteBits(1, 4);  // line index bits
    // Style change: line style, fill style 1, move to.
    bits.WriteBits(0, 1);
    bits.WriteBits(0b01101, 5);
    bits.WriteBits(12, 5);
    bits.WriteSignedBits(-1000, 12);
    bits.WriteSignedBits(0, 12);
    bits.WriteBits(1, 1);
    bits.WriteBits(1, 1);
    int x = 0;
    for (int i = 0; i < kEdgesPerShape - 1; ++i) {
        const int dx = ((i * 37 + seed) % 200) - 100;
        const int dy = ((i * 53 + seed * 3) % 160) - 80;
        x += dx;
        if (i % 3 == 2) {  // curve
            bits.WriteBits(1, 1);
            bits.WriteBits(0, 1);
            bits.WriteBits(10 - 2, 4);
            bits.WriteSignedBits(dy, 10);
            bits.WriteSignedBits(dx, 10);
            bits.WriteSignedBits(dx, 10);
            bits.WriteSignedBits(-dy, 10);
            x += dx + dy;
        } else {  // general line
            bits.WriteBits(1, 1);
            bits.WriteBits(1, 1);
            bits.WriteBits(10 - 2, 4);
            bits.WriteBits(1, 1);
            bits.WriteSignedBits(dx, 10);
            bits.WriteSignedBits(dy, 10);
        }
    }
    bits.WriteBits(0, 6);  // end of shape
    bits.Align();
    tag.Raw(bits.Data());
    return tag.Take();
}

// A movie of shapes followed by sprites that place them over a few frames.
Bytes TenThousandCharacterMovie() {
    SwfWriter movie(10);
    movie.SetBackgroundColor(SwfRgba{255, 255, 255, 255});
    for (int i = 0; i < kShapes; ++i)
        movie.Tag(SwfTagStream::kDefineShape, StarShape(static_cast<std::uint16_t>(1 + i), i), true);
    for (int i = 0; i < kSprites; ++i) {
        SwfTagStream body;
        for (int frame = 0; frame < kFramesPerSprite; ++frame) {
            SwfPlaceObject place;
            place.depth = 1;
            if (frame == 0) {
                place.characterId = static_cast<std::uint16_t>(1 + (i % kShapes));
                place.name = "part";
            } else {
                place.move = true;
            }
            place.matrix = SwfMatrix{1.0, 1.0, 0.0, 0.0, frame * 40, frame * 20};
            body.PlaceObject2(place);
            body.ShowFrame();
        }
        body.End();
        movie.DefineSprite(static_cast<std::uint16_t>(1 + kShapes + i), kFramesPerSprite, body);
    }
    SwfPlaceObject root;
    root.characterId = static_cast<std::uint16_t>(1 + kShapes);
    movie.PlaceObject2(root);
    movie.ShowFrame();
    movie.End();
    return movie.Build();
}

const Bytes& MovieFile() {
    static const Bytes file = TenThousandCharacterMovie();
    return file;
}

std::shared_ptr<Veltrane::Tags::SwfMovie> ParseMovie() {
    Veltrane::Parsing::SwfParser parser(std::make_shared<Veltrane::Core::SwfDiagnostics>());
    return parser.Parse(MovieFile());
}

// The load as the player does it: shapes are only edge-counted, sprite bodies
// only scanned.
void BM_ParseLazy(benchmark::State& state) {
    std::int64_t characters = 0;
    for (auto _ : state) {
        auto movie = ParseMovie();
        characters = movie->Characters.Count();
        benchmark::DoNotOptimize(movie.get());
    }
    if (characters != kShapes + kSprites) throw std::runtime_error("unexpected character count");
    state.counters["characters"] = static_cast<double>(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(MovieFile().size()));
}

// The same load, then every shape decoded and every sprite body parsed.
void BM_ParseEager(benchmark::State& state) {
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto movie = ParseMovie();
        frames = 0;
        for (auto& [id, character] : movie->Characters) {
            if (auto* shape = dynamic_cast<Veltrane::Tags::SwfShapeCharacter*>(character.get())) {
                benchmark::DoNotOptimize(shape->GetShapeData().get());
            } else if (auto* sprite = dynamic_cast<Veltrane::Tags::SwfSpriteCharacter*>(character.get())) {
                frames += static_cast<std::int64_t>(sprite->EnsureParsed()->Frames.size());
            }
        }
        benchmark::DoNotOptimize(movie.get());
    }
    if (frames != static_cast<std::int64_t>(kSprites) * kFramesPerSprite)
        throw std::runtime_error("unexpected sprite frame count");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(MovieFile().size()));
}

}  // namespace

BENCHMARK(BM_ParseLazy)->Name("ParseCharacters10k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseEager)->Name("ParseCharacters10k/peer:eager")->Unit(benchmark::kMillisecond);
