// Character measuring for device fonts: advances and kerning straight from
// the host's font files, independent of any glyph atlas.
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/Char.h"
#include "base/TextEncoding.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/fonts/SwfFontFamilies.h"
#include "rendering/fonts/SwfHostFontRegistry.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {

namespace {

// Font names come from scripts; past this many distinct requests the name
// table starts afresh so a script cannot grow it without bound. Parsed fonts
// stay in the per-file table, which the machine's font files bound.
constexpr std::size_t MaxMeasuringRequests = 4096;

struct MeasuringState {
    std::recursive_mutex lock;
    std::unordered_map<std::u16string, std::shared_ptr<SwfOpenTypeFont>, SwfFontNameHash, SwfFontNameEqual> byKey;
    std::unordered_map<std::u16string, std::shared_ptr<SwfOpenTypeFont>, SwfFontNameHash, SwfFontNameEqual> byFile;
    std::u16string memoName;
    std::int32_t memoStyle = -1;
    std::shared_ptr<SwfOpenTypeFont> memoFont;

    MeasuringState() {
        byKey.max_load_factor(1.0f);
        byFile.max_load_factor(1.0f);
    }
};

MeasuringState& Measuring() {
    static auto* state = new MeasuringState();
    return *state;
}

bool HasKerning(const SwfOpenTypeFont& font) {
    return font.kernPairs.has_value() || font.gposPairSubtables.has_value();
}

}  // namespace

float SwfDeviceFontProvider::AdvanceToPixels(float size, std::int32_t unitsPerEm, std::int32_t advance) {
    float v = ((size * 20.0f) / static_cast<float>(unitsPerEm)) * static_cast<float>(advance);
    std::int32_t t = std::numeric_limits<std::int32_t>::min();
    if (!std::isnan(v) && v >= -2147483648.0f && v < 2147483648.0f) t = static_cast<std::int32_t>(v);
    double p = static_cast<double>(t) / 20.0;
    return static_cast<float>(std::trunc(p + std::copysign(0.49999999999999994, p)));
}

std::shared_ptr<SwfOpenTypeFont> SwfDeviceFontProvider::LoadMeasuringFont(std::u16string_view name, bool bold,
                                                                          bool italic) {
    MeasuringState& state = Measuring();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    std::size_t first = 0, last = name.size();
    while (first < last && Char::IsWhiteSpace(name[first])) ++first;
    while (last > first && Char::IsWhiteSpace(name[last - 1])) --last;
    std::u16string trimmed(name.substr(first, last - first));
    if (trimmed.empty()) trimmed = u"_sans";
    std::u16string key = trimmed + u"|" + (bold ? u"b" : u"") + (italic ? u"i" : u"");
    if (auto it = state.byKey.find(key); it != state.byKey.end()) return it->second;
    std::shared_ptr<SwfOpenTypeFont> result;
    try {
        std::string path;
        std::uint64_t faceOffset = 0;
        if (SwfHostFontRegistry::FindFaceFile(ResolveFontFamilies(trimmed), bold, italic, path, faceOffset)) {
            std::string offsetText = std::to_string(faceOffset);
            std::u16string fileKey =
                TextEncoding::Utf8ToUtf16(path) + u"#" + std::u16string(offsetText.begin(), offsetText.end());
            if (auto it = state.byFile.find(fileKey); it != state.byFile.end()) {
                result = it->second;
            } else {
                result = SwfOpenTypeFont::Load(path, faceOffset);
                state.byFile[fileKey] = result;
            }
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        result = nullptr;
    }
    if (state.byKey.size() >= MaxMeasuringRequests) state.byKey.clear();
    state.byKey[key] = result;
    return result;
}

std::shared_ptr<SwfOpenTypeFont> SwfDeviceFontProvider::GetMeasuringFont(std::u16string_view name, bool bold,
                                                                         bool italic) {
    MeasuringState& state = Measuring();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    std::int32_t style = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (style == state.memoStyle && name == state.memoName) return state.memoFont;
    auto font = LoadMeasuringFont(name, bold, italic);
    state.memoName = std::u16string(name);
    state.memoStyle = style;
    state.memoFont = font;
    return font;
}

float SwfDeviceFontProvider::MeasureCharAdvance(std::u16string_view name, bool bold, bool italic, std::uint32_t c,
                                                std::int32_t next, float size) {
    if (size <= 0.0f) return std::numeric_limits<float>::quiet_NaN();
    MeasuringState& state = Measuring();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    auto font = GetMeasuringFont(name, bold, italic);
    if (!font || font->unitsPerEm <= 0) return std::numeric_limits<float>::quiet_NaN();
    std::int32_t g = font->FindGlyphIndex(static_cast<std::int32_t>(c));
    if (g == 0 && c >= 33) {
        auto fallback = GetMeasuringFont(u"_sans", bold, italic);
        if (fallback && fallback != font && fallback->unitsPerEm > 0) {
            std::int32_t g2 = fallback->FindGlyphIndex(static_cast<std::int32_t>(c));
            if (g2 == 0) return 0.0f;
            return AdvanceToPixels(size, fallback->unitsPerEm, fallback->GetAdvanceWidth(g2));
        }
    }
    std::int32_t advance = font->GetAdvanceWidth(g);
    if (g != 0 && next > 0 && next != 10 && next != 13 && HasKerning(*font)) {
        std::int32_t g2 = font->FindGlyphIndex(next);
        if (g2 != 0) advance += font->GetKerning(g, g2);
    }
    return AdvanceToPixels(size, font->unitsPerEm, advance);
}

}  // namespace Veltrane::Rendering
