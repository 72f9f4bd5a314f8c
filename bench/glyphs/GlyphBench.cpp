// Outline extraction plus rasterisation of the 95 printable ASCII glyphs of
// DejaVu Sans at 12, 24 and 72 pixels: our reader and exact-area rasteriser
// against FreeType's outline loader and smooth rasteriser (no hinting).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "rendering/fonts/SwfHostFont.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace {

using Veltrane::Rendering::SwfHostFont;
using Veltrane::Rendering::SwfOpenTypeFont;

const char* const FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<std::vector<std::uint8_t>> FontBytes() {
    static auto bytes = [] {
        std::ifstream in(FontPath, std::ios::binary);
        return std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void GlyphsOurs(benchmark::State& state) {
    auto font = SwfOpenTypeFont::FromMappedFile(FontBytes(), 0);
    if (!font) {
        state.SkipWithError("DejaVu Sans is missing");
        return;
    }
    const auto size = static_cast<std::int32_t>(state.range(0));
    const float scale = static_cast<float>(size) / static_cast<float>(font->unitsPerEm);
    std::size_t pixels = 0;
    for (auto _ : state) {
        // Outlines are cached per font; start cold so that every pass reads glyf again.
        font->outlineCache.clear();
        for (std::int32_t c = 0x20; c < 0x7F; ++c) {
            std::int32_t g = font->GetGlyphIndex(c);
            SwfHostFont::Glyph glyph;
            SwfHostFont::RasterizeOutline(font->GetGlyphOutline(g), scale,
                                          static_cast<float>(font->GetAdvanceWidth(g)) * scale, size, false, false,
                                          glyph);
            pixels += glyph.coverage.size();
        }
    }
    benchmark::DoNotOptimize(pixels);
    state.SetItemsProcessed(state.iterations() * 95);
}

void GlyphsFreeType(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    auto bytes = FontBytes();
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face) != 0) {
        state.SkipWithError("FreeType could not open DejaVu Sans");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
    std::size_t pixels = 0;
    for (auto _ : state) {
        for (FT_ULong c = 0x20; c < 0x7F; ++c) {
            FT_UInt g = FT_Get_Char_Index(face, c);
            FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            pixels += static_cast<std::size_t>(face->glyph->bitmap.rows) * face->glyph->bitmap.width;
        }
    }
    benchmark::DoNotOptimize(pixels);
    state.SetItemsProcessed(state.iterations() * 95);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(GlyphsOurs)->Arg(12)->Name("AsciiGlyphs12px/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphsFreeType)->Arg(12)->Name("AsciiGlyphs12px/peer:freetype")->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphsOurs)->Arg(24)->Name("AsciiGlyphs24px/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphsFreeType)->Arg(24)->Name("AsciiGlyphs24px/peer:freetype")->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphsOurs)->Arg(72)->Name("AsciiGlyphs72px/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(GlyphsFreeType)->Arg(72)->Name("AsciiGlyphs72px/peer:freetype")->Unit(benchmark::kMicrosecond);
