// Lays arbitrary text out in a text field with an embedded font and checks
// the line records. Byte 0: options (bit 0 word wrap, bit 1 bullet, bit 2
// justify, bit 3 kerning, bit 4 tab stops, bit 5 input field, bit 6 runs);
// byte 1: width in 20-twip steps; byte 2: letter spacing; byte 3: indent.
// The rest are UTF-16 units in pairs of bytes, little-endian.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "tags/SwfFontCharacter.h"

namespace {

std::shared_ptr<Veltrane::Tags::SwfFontCharacter> Font() {
    auto font = std::make_shared<Veltrane::Tags::SwfFontCharacter>();
    font->EmSize = 1024;
    font->HasLayout = true;
    font->Ascent = 800;
    font->Descent = 224;
    for (std::uint32_t c = 0x20; c < 0x80; ++c) {
        auto glyph = std::make_shared<Veltrane::Tags::SwfGlyph>();
        glyph->Advance = static_cast<std::int32_t>((c * 37) % 900) - 100;  // some negative advances
        font->CodeTable.Set(c, static_cast<std::uint32_t>(font->Glyphs.size()));
        font->Glyphs.push_back(glyph);
    }
    font->Kerning.Set(Veltrane::Tags::SwfFontCharacter::KerningKey('A', 'V'), -300);
    return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Veltrane::Display::TextFieldObject;
    using Veltrane::Display::TextLayout;
    if (size < 4) return 0;
    static const auto font = Font();
    TextFieldObject field;
    field.embedFonts = true;
    field.fontCharacter = font;
    field.fontHeight = 240;
    field.wordWrap = data[0] & 1;
    field.bullet = data[0] & 2;
    field.alignCode = (data[0] & 4) ? 3 : 0;
    field.kerning = data[0] & 8;
    if (data[0] & 16) field.tabStops = std::vector<std::int32_t>{200, 100, 5000};
    field.isInput = data[0] & 32;
    field.letterSpacing = static_cast<float>(static_cast<std::int8_t>(data[2])) / 4.0f;
    field.indent = (static_cast<std::int8_t>(data[3])) * 20;
    std::u16string text;
    for (size_t i = 4; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const float width = data[1] * 20.0f;
    field.SetTextBounds({0, static_cast<std::int32_t>(width) + 80, 0, 2000});
    field.SetText(text);
    if (data[0] & 64) {
        auto run = std::make_shared<TextFieldObject::HtmlSpan>();
        run->start = static_cast<std::int32_t>(text.size() / 3);
        run->end = static_cast<std::int32_t>(text.size() / 2 + 1);
        run->relativeSize = 6;
        run->leading = 40;
        field.SetRuns(std::vector<std::shared_ptr<TextFieldObject::HtmlSpan>>{run});
    }
    const auto lines = TextLayout::BreakLines(field, text, width);
    if (lines.empty()) std::abort();
    std::int32_t expected = 0;
    const auto n = static_cast<std::int32_t>(text.size());
    for (const auto& line : lines) {
        if (line.start != expected || line.end < line.start || line.nextStart < line.end || line.nextStart > n)
            std::abort();
        if (line.end > line.start) {
            // A line never splits a surrogate pair, nor holds a line break.
            const char16_t last = text[static_cast<std::size_t>(line.end - 1)];
            if (last >= 0xD800 && last <= 0xDBFF && line.end < n &&
                text[static_cast<std::size_t>(line.end)] >= 0xDC00 &&
                text[static_cast<std::size_t>(line.end)] <= 0xDFFF)
                std::abort();
            for (std::int32_t i = line.start; i < line.end; ++i)
                if (text[static_cast<std::size_t>(i)] == u'\r' || text[static_cast<std::size_t>(i)] == u'\n')
                    std::abort();
        }
        expected = line.nextStart;
    }
    if (expected != n) std::abort();
    field.Layout();
    if (field.GetNumLines() < 1 || field.GetMaxScrollV() < 1) std::abort();
    return 0;
}
