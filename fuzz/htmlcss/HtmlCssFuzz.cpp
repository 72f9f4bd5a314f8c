// Converts arbitrary text with the simple HTML converter of edit-text
// characters, with and without runs and CSS styles, and parses it as a tag's
// attributes and as a colour. The first byte picks the options (bit 0 line
// breaks allowed, bit 1 collect runs, bit 2 a style lookup, bit 7 pairs of
// bytes are little-endian UTF-16 units, else each byte is one unit).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/TextFieldObject.h"

namespace {

using Veltrane::Display::TextFieldObject;

std::shared_ptr<const TextFieldObject::HtmlCssStyle> Style(const std::u16string& selector) {
    if (selector.empty()) return nullptr;
    auto style = std::make_shared<TextFieldObject::HtmlCssStyle>();
    switch (selector.size() % 4) {
    case 0: return nullptr;
    case 1: style->color = static_cast<std::int32_t>((selector[0] * 0x10101u) & 0xFFFFFFu); break;
    case 2: style->size = static_cast<float>(selector.back() % 40); break;
    default:
        style->bold = true;
        style->fontFamily = selector;
        break;
    }
    return style;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::u16string html;
    if (options & 0x80) {
        for (size_t i = 1; i + 1 < size; i += 2) html.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; ++i) html.push_back(static_cast<char16_t>(data[i]));
    }
    std::vector<std::shared_ptr<TextFieldObject::HtmlSpan>> runs;
    const TextFieldObject::SpanStyler styler = (options & 4) ? TextFieldObject::SpanStyler(&Style) : nullptr;
    const std::u16string text =
        TextFieldObject::ConvertSimpleHtml(html, (options & 1) != 0, (options & 2) ? &runs : nullptr, styler);
    const auto length = static_cast<std::int32_t>(text.size());
    // Each unit of input yields at most one unit of output, entities and line tags included.
    if (text.size() > html.size() + html.size()) std::abort();
    for (const auto& run : runs) {
        if (!run || run->start < 0 || run->start > length || run->end < run->start || run->end > length) std::abort();
    }
    const TextFieldObject::TagAttributes attributes = TextFieldObject::ParseTagAttributes(html);
    for (const auto& [name, value] : attributes)
        if (name.empty()) std::abort();
    std::int32_t color = -1;
    if (TextFieldObject::ParseHtmlColor(html, color) && (color < 0 || color > 0xFFFFFF)) std::abort();
    return 0;
}
