// Reads arbitrary bytes as text-field HTML, writes the text and runs back as
// HTML and reads that again. The first byte picks the field's options (bit 0
// multiline, bit 1 condenseWhite, bits 2-5 the SWF version); each further
// byte is one UTF-16 unit, or, when bit 7 of the first byte is set, pairs of
// bytes are little-endian units. The re-read must give the same plain text,
// with a final paragraph break.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/FlashTextModel.h"
#include "display/TextFieldObject.h"

namespace {

using namespace Veltrane::Display;

void CheckRuns(const std::u16string& text, const std::vector<FlashTextRun>& runs) {
    if (runs.empty()) std::abort();
    std::int64_t total = 0;
    for (const FlashTextRun& run : runs) {
        if (!run.format || run.count < 0) std::abort();
        total += run.count;
    }
    if (total != static_cast<std::int64_t>(text.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    const bool multiline = options & 1;
    const bool condenseWhite = options & 2;
    const std::int32_t version = 5 + ((options >> 2) & 15);
    std::u16string html;
    if (options & 0x80) {
        for (size_t i = 1; i + 1 < size; i += 2) html.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; ++i) html.push_back(static_cast<char16_t>(data[i]));
    }

    auto styles = [](const std::u16string& name) -> std::shared_ptr<FlashTextFormat> {
        if (name == u"blk" || name == u".blk") {
            auto format = std::make_shared<FlashTextFormat>();
            format->display = u"block";
            return format;
        }
        if (name == u"hide") {
            auto format = std::make_shared<FlashTextFormat>();
            format->display = u"none";
            return format;
        }
        return nullptr;
    };
    std::u16string text;
    std::vector<FlashTextRun> runs;
    TextFieldObject::ParseHtmlText(html, nullptr, (options & 0x40) ? TextStyleResolver(styles) : TextStyleResolver(),
                                   multiline, condenseWhite, version, text, runs);
    CheckRuns(text, runs);

    std::u16string written = TextFieldObject::WriteHtmlText(text, runs);
    std::u16string again;
    std::vector<FlashTextRun> againRuns;
    TextFieldObject::ParseHtmlText(written, nullptr, {}, true, false, 10, again, againRuns);
    CheckRuns(again, againRuns);
    std::u16string expected = text;
    if (!expected.empty() && expected.back() != u'\r') expected.push_back(u'\r');
    if (again != expected) std::abort();

    // The model takes the runs as they are.
    FlashTextModel model;
    model.SetTextAndRuns(text, runs);
    if (model.charFormats.size() != text.size()) std::abort();
    return 0;
}
