// The OpenType reader on arbitrary bytes: loading, character maps, advances,
// kerning and the outlines of TrueType simple and composite glyphs and CFF
// charstrings, and the glyph rasteriser on those outlines. Every failure must
// be a clean result, never a crash or a hang.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "rendering/fonts/SwfHostFont.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane;
    using Rendering::SwfOpenTypeFont;
    // The reader keeps a pointer to the bytes, so give it its own copy.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    std::uint64_t directory = 0;
    if (size >= 16 && std::memcmp(data, "ttcf", 4) == 0)
        directory = SwfOpenTypeFont::CollectionFaceOffset(data, size, 1);
    auto font = SwfOpenTypeFont::FromMappedFile(bytes, directory);
    if (!font) return 0;
    std::vector<std::int32_t> glyphs;
    for (std::int32_t c : {0x20, 0x41, 0x61, 0xE9, 0x3042, 0x1F600, 0xF041, -1}) {
        try {
            glyphs.push_back(font->GetGlyphIndex(c));
        } catch (const IndexOutOfRangeException&) {}
    }
    std::int32_t count = font->numGlyphs > 0 ? font->numGlyphs : 8;
    for (std::int32_t g = 0; g < count && g < 48; ++g) glyphs.push_back(g);
    glyphs.push_back(count - 1);
    glyphs.push_back(count);
    for (std::int32_t g : glyphs) {
        (void)font->GetAdvanceWidth(g);
        const auto& outline = font->GetGlyphOutline(g);
        for (const auto& segment : outline) {
            if (segment.contour < 0) __builtin_trap();
        }
        // The rasteriser on whatever the outline holds, plain and with both
        // synthetic styles. Bitmaps up to 4094 pixels a side are legitimate but
        // slow; the fuzzer keeps to outlines that fit 512 pixels.
        float extent = 0;
        for (const auto& segment : outline) {
            for (float v :
                 {segment.start.x, segment.start.y, segment.control.x, segment.control.y, segment.end.x, segment.end.y})
                extent = std::max(extent, std::fabs(v));
        }
        float scale = 16.0f / static_cast<float>(font->unitsPerEm);
        if (extent * scale * 2 <= 512.0f) {
            Rendering::SwfHostFont::Glyph glyph;
            Rendering::SwfHostFont::RasterizeOutline(outline, scale, 8.0f, 16, false, false, glyph);
            Rendering::SwfHostFont::RasterizeOutline(outline, scale * 2, 8.0f, 32, true, true, glyph);
            if (glyph.coverage.size() != static_cast<std::size_t>(glyph.width) * glyph.height) __builtin_trap();
        }
        // The TrueType path also runs on fonts that carry both outline kinds.
        if (font->cff && font->glyfOffset >= 0) {
            Rendering::SwfOutlineBuilder builder;
            try {
                font->BuildGlyfOutline(g, builder, {}, 0);
            } catch (const Rendering::SwfGlyphBudgetExceeded&) {
            } catch (const IndexOutOfRangeException&) {}
        }
    }
    for (std::size_t i = 0; i + 1 < glyphs.size() && i < 16; ++i) {
        (void)font->GetKerning(glyphs[i], glyphs[i + 1]);
        (void)font->GetKernTableValue(glyphs[i + 1], glyphs[i]);
    }
    return 0;
}
