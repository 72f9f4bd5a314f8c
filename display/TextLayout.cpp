#include "display/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Char.h"
#include "display/TextFieldObject.h"
#include "tags/SwfFontCharacter.h"

namespace Veltrane::Display {

namespace TextLayoutDetail {

constexpr float kBulletOffset = 720.0f;

// Opening characters: no break after them.
constexpr char16_t kNoBreakAfter[] =
    u"([{\u2045\u3008\u300A\u300C\u300E\u3010\u3016\u301A\u301D\uFD3E\uFE35\uFE3B"
    u"\uFE41\uFE43\uFE59\uFF08\uFF3B\uFF5B";
// Closing characters: no break before them.
constexpr char16_t kNoBreakBefore[] =
    u"!),.:;?]}\u2046\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3019\u301C"
    u"\u301F\uFD3F\uFE36\uFE3A\uFE40\uFE42\uFE44\uFE5A\uFE5E\uFF01\uFF09\uFF0C"
    u"\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";

bool InSet(const char16_t* set, char16_t c) {
    for (const char16_t* p = set; *p != 0; ++p)
        if (*p == c) return true;
    return false;
}

// Float to int32 as the layout converts: NaN and out-of-range give INT32_MIN.
std::int32_t TruncateToInt(double value) {
    if (std::isnan(value) || value <= -2147483649.0 || value >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

double LetterSpacing(const TextFieldObject& field) {
    return std::isnan(field.letterSpacing) ? 0.0 : static_cast<double>(field.letterSpacing);
}

// Letter spacing in whole twips, truncated.
float SpacingTwips(const TextFieldObject& field) {
    return static_cast<float>(TruncateToInt(LetterSpacing(field) * 20.0));
}

// Letter spacing rounded to whole pixels, ties to even; 0 when not finite.
double SpacingPixelsRounded(const TextFieldObject& field) {
    const double ls = LetterSpacing(field);
    return std::isfinite(ls) ? std::nearbyint(ls) : 0.0;
}

double DeviceMeasure(const TextFieldObject& field, char16_t ch, std::int32_t next, double sizePixels) {
    if (TextLayout::deviceFontHooks.measureCharAdvance == nullptr) return std::nan("");
    return TextLayout::deviceFontHooks.measureCharAdvance(field, field.fontName, field.bold, field.italic, ch, next,
                                                          sizePixels);
}

}  // namespace TextLayoutDetail

DeviceFontHooks TextLayout::deviceFontHooks;

const std::shared_ptr<Tags::SwfFontCharacter>& TextLayout::EmptyFontRef() {
    static const std::shared_ptr<Tags::SwfFontCharacter> none;
    return none;
}

bool TextLayout::IsUsable(const Tags::SwfFontCharacter* font) {
    return font != nullptr && !font->IsCff && font->EmSize > 0.0f;
}

const Tags::SwfFontCharacter* TextLayout::FieldFont(const TextFieldObject& field) {
    return field.embedFonts ? field.fontCharacter.get() : EmptyFontRef().get();
}

// ---------------------------------------------------------------------------
// Break opportunities

bool TextLayout::CanBreakAt(const std::u16string& text, std::size_t index) {
    if (index == 0 || index >= text.size()) return true;
    const char16_t p = text[index - 1];
    const char16_t c = text[index];
    if (c == u' ') return false;
    if (p >= 0xD800 && p <= 0xDBFF && c >= 0xDC00 && c <= 0xDFFF) return false;
    if (p == u' ' || p == u'-') return true;
    if (p <= 0x22FF && c <= 0x22FF) return false;
    if (TextLayoutDetail::InSet(TextLayoutDetail::kNoBreakAfter, p)) return false;
    if (TextLayoutDetail::InSet(TextLayoutDetail::kNoBreakBefore, c)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Advances

float TextLayout::GlyphAdvance(const TextFieldObject& field, const Tags::SwfFontCharacter& font, char16_t ch,
                               std::int32_t next, float size) {
    const std::uint32_t* glyphIndex = font.CodeTable.Find(ch);
    if (glyphIndex == nullptr || *glyphIndex >= font.Glyphs.size() || !font.Glyphs[*glyphIndex]) return 0.0f;
    const Tags::SwfGlyph& glyph = *font.Glyphs[*glyphIndex];
    double a = glyph.Advance;
    if (a == 0 && !font.HasLayout) {
        const Types::TwipsRect& b = glyph.Bounds;
        const double w = static_cast<double>(b.xMax) - b.xMin;
        a = (b.xMax >= b.xMin && b.yMax >= b.yMin && w > 0) ? w : font.EmSize * 0.5;
    }
    if (next != -1 && next != 10 && next != 13 && field.kerning && font.Kerning.Count() > 0) {
        if (const std::int16_t* adjust =
                font.Kerning.Find(Tags::SwfFontCharacter::KerningKey(ch, static_cast<std::uint32_t>(next))))
            a += *adjust;
    }
    std::int32_t t = TextLayoutDetail::TruncateToInt(a * size / font.EmSize);
    if (t > 0 && font.SmallText) t = static_cast<std::int32_t>((static_cast<std::int64_t>(t) + 19) / 20 * 20);
    return static_cast<float>(t) + TextLayoutDetail::SpacingTwips(field);
}

float TextLayout::EstimateAdvance(const TextFieldObject& field, char16_t ch) {
    const Tags::SwfFontCharacter* font = FieldFont(field);
    const double size = field.fontHeight;
    if (font == nullptr) {
        const double d = TextLayoutDetail::DeviceMeasure(field, ch, -1, size / 20.0);
        if (!std::isnan(d)) return static_cast<float>(d * 20.0);
    } else if (IsUsable(font)) {
        const double scale = size / font->EmSize;
        const std::uint32_t* glyphIndex = font->CodeTable.Find(ch);
        if (glyphIndex == nullptr || *glyphIndex >= font->Glyphs.size() || !font->Glyphs[*glyphIndex])
            return static_cast<float>(scale * font->EmSize * 0.33);
        const Tags::SwfGlyph& glyph = *font->Glyphs[*glyphIndex];
        if (glyph.Advance != 0) return static_cast<float>(scale * glyph.Advance);
        const Types::TwipsRect& b = glyph.Bounds;
        const double w = static_cast<double>(b.xMax) - b.xMin;
        if (b.xMax >= b.xMin && b.yMax >= b.yMin && w > 0) return static_cast<float>(scale * w);
        return static_cast<float>(scale * font->EmSize * 0.5);
    }
    const double base = std::max(1.0, size);
    return static_cast<float>(base * (Char::IsWhiteSpace(ch) ? 0.33 : 0.5));
}

float TextLayout::FieldCharAdvance(const TextFieldObject& field, char16_t ch, std::int32_t next) {
    const Tags::SwfFontCharacter* font = FieldFont(field);
    if (font == nullptr) {
        const double d = TextLayoutDetail::DeviceMeasure(field, ch, next, field.fontHeight / 20.0);
        if (!std::isnan(d)) {
            const double e = d + TextLayoutDetail::SpacingPixelsRounded(field);
            return static_cast<float>(e > 0 ? e * 20.0 : d * 20.0);
        }
    } else if (IsUsable(font)) {
        return GlyphAdvance(field, *font, ch, next, static_cast<float>(field.fontHeight));
    }
    return EstimateAdvance(field, ch) + TextLayoutDetail::SpacingTwips(field);
}

float TextLayout::RunCharAdvance(const TextFieldObject& field, char16_t ch, std::int32_t next, float size) {
    const Tags::SwfFontCharacter* font = FieldFont(field);
    if (font == nullptr) {
        const double d = TextLayoutDetail::DeviceMeasure(field, ch, next, size / 20.0);
        if (!std::isnan(d)) {
            const double e = d + TextLayoutDetail::SpacingPixelsRounded(field);
            return static_cast<float>(e > 0 ? e * 20.0 : d * 20.0);
        }
    } else if (IsUsable(font)) {
        return GlyphAdvance(field, *font, ch, next, size);
    }
    const double ratio = field.fontHeight > 0 ? size / static_cast<double>(field.fontHeight) : 1.0;
    return static_cast<float>(EstimateAdvance(field, ch) * ratio) + TextLayoutDetail::SpacingTwips(field);
}

float TextLayout::AdvanceAt(const TextFieldObject& field, const std::u16string& text, const std::vector<FontRef>* fonts,
                            const std::vector<float>* sizes, std::size_t index, std::size_t length) {
    std::int32_t next = (index + 1 < length && index + 1 < text.size()) ? text[index + 1] : -1;
    const Tags::SwfFontCharacter* font = nullptr;
    if (fonts != nullptr && index < fonts->size()) {
        font = (*fonts)[index].get();
        if (index + 1 >= fonts->size() || (*fonts)[index + 1].get() != font) next = -1;
    }
    const float size =
        sizes != nullptr && index < sizes->size() ? (*sizes)[index] : static_cast<float>(field.fontHeight);
    if (IsUsable(font)) return GlyphAdvance(field, *font, text[index], next, size);
    return RunCharAdvance(field, text[index], next, size);
}

float TextLayout::SpacedDeviceAdvance(const TextFieldObject& field, float advance) {
    const double d = advance + TextLayoutDetail::SpacingPixelsRounded(field);
    return d > 0 ? static_cast<float>(d) : advance;
}

// ---------------------------------------------------------------------------
// Tabs

float TextLayout::NextTabStop(const TextFieldObject& field, const std::vector<std::int32_t>* tabStops, float x) {
    if (tabStops != nullptr && !tabStops->empty()) {
        for (std::int32_t stop : *tabStops)
            if (static_cast<float>(stop) > x) return std::max(0.0f, static_cast<float>(stop) - x);
        return 0.0f;
    }
    const Tags::SwfFontCharacter* font = FieldFont(field);
    double interval;
    const double q = IsUsable(font) && font->HasLayout
                         ? static_cast<double>(field.fontHeight) * (font->Ascent + font->Descent) / font->EmSize
                         : 0.0;
    if (q > 0)
        interval = std::nearbyint(q * 1.979);
    else
        interval = std::max(1, field.fontHeight) / 20.0 * 2.7 * 20.0;
    if (!(interval > -2147483649.0 && interval < 2147483648.0)) return 0.0f;
    const auto k = static_cast<std::int64_t>(interval);
    if (k < 1) return 0.0f;
    std::uint64_t xi = 0;
    if (!std::isnan(x) && x > 0 && x < 4294967296.0f) xi = static_cast<std::uint64_t>(x);
    const std::uint64_t uk = static_cast<std::uint64_t>(k);
    return static_cast<float>(static_cast<double>((xi / uk + 1) * uk) - x);
}

// ---------------------------------------------------------------------------
// Metrics

void TextLayout::FontMetricsAt(const TextFieldObject& field, const Tags::SwfFontCharacter* font, float size,
                               float& ascent, float& descent) {
    if (IsUsable(font) && font->HasLayout) {
        ascent = static_cast<float>(TextLayoutDetail::TruncateToInt(size / font->EmSize * font->Ascent));
        descent = static_cast<float>(TextLayoutDetail::TruncateToInt(size / font->EmSize * font->Descent));
        return;
    }
    if (font == nullptr && FieldFont(field) == nullptr && deviceFontHooks.faceMetrics != nullptr) {
        std::u16string family = field.fontName;
        while (!family.empty() && Char::IsWhiteSpace(family.back())) family.pop_back();
        std::size_t lead = 0;
        while (lead < family.size() && Char::IsWhiteSpace(family[lead])) ++lead;
        family.erase(0, lead);
        if (family.empty()) family = u"_sans";
        double a = 0, d = 0;
        if (deviceFontHooks.faceMetrics(field, family, field.bold, field.italic, a, d)) {
            ascent = static_cast<float>(std::nearbyint(a * size / 20.0) * 20.0);
            descent = static_cast<float>(std::nearbyint(size / 20.0 * d) * 20.0);
            return;
        }
    }
    ascent = size;
    descent = 0;
}

bool TextLayout::FontAscentDescent(const TextFieldObject& field, const Tags::SwfFontCharacter* font,
                                   std::int32_t& ascent, std::int32_t& descent) {
    if (IsUsable(font) && font->HasLayout) {
        float a = 0, d = 0;
        FontMetricsAt(field, font, static_cast<float>(field.fontHeight), a, d);
        ascent = static_cast<std::int32_t>(a);
        descent = static_cast<std::int32_t>(d);
        return true;
    }
    ascent = 0;
    descent = 0;
    return false;
}

void TextLayout::LineMetrics(const TextFieldObject& field, const std::u16string& text,
                             const std::vector<FontRef>* fonts, const std::vector<float>* sizes,
                             const std::vector<float>* leading, std::int32_t start, std::int32_t end, float& ascent,
                             float& descent, float& lineLeading) {
    const Tags::SwfFontCharacter* fieldFont = FieldFont(field);
    const auto fieldSize = static_cast<float>(field.fontHeight);
    if (fonts == nullptr && sizes == nullptr && leading == nullptr) {
        FontMetricsAt(field, fieldFont, fieldSize, ascent, descent);
        lineLeading = static_cast<float>(field.leading);
        return;
    }
    auto fontAt = [&](std::size_t i) -> const Tags::SwfFontCharacter* {
        if (fonts != nullptr && i < fonts->size() && (*fonts)[i]) return (*fonts)[i].get();
        return fieldFont;
    };
    auto sizeAt = [&](std::size_t i) { return sizes != nullptr && i < sizes->size() ? (*sizes)[i] : fieldSize; };
    auto leadingAt = [&](std::size_t i) {
        return leading != nullptr && i < leading->size() ? (*leading)[i] : static_cast<float>(field.leading);
    };
    const std::int32_t length = static_cast<std::int32_t>(text.size());
    const std::int32_t a = std::max(start, 0);
    const std::int32_t e = std::min(end, length);
    lineLeading = -std::numeric_limits<float>::infinity();
    if (a < e) {
        ascent = 0;
        descent = 0;
        for (std::int32_t i = a; i < e; ++i) {
            const auto at = static_cast<std::size_t>(i);
            float ca = 0, cd = 0;
            FontMetricsAt(field, fontAt(at), sizeAt(at), ca, cd);
            ascent = std::max(ascent, ca);
            descent = std::max(descent, cd);
            lineLeading = std::max(lineLeading, leadingAt(at));
        }
        if (leading != nullptr && !leading->empty()) {
            std::int32_t paragraph = std::min(start, length);
            while (paragraph > 0 && text[static_cast<std::size_t>(paragraph - 1)] != u'\r' &&
                   text[static_cast<std::size_t>(paragraph - 1)] != u'\n')
                --paragraph;
            const std::size_t index = std::min(static_cast<std::size_t>(std::max(paragraph, 0)), leading->size() - 1);
            lineLeading = (*leading)[index];
        }
    } else if (length == 0) {
        FontMetricsAt(field, fieldFont, fieldSize, ascent, descent);
        lineLeading = static_cast<float>(field.leading);
    } else {
        const auto last = static_cast<std::size_t>(length - 1);
        FontMetricsAt(field, fontAt(last), sizeAt(last), ascent, descent);
        ascent = std::max(0.0f, ascent);
        descent = std::max(0.0f, descent);
        lineLeading = leadingAt(last);
    }
    if (lineLeading == -std::numeric_limits<float>::infinity()) lineLeading = static_cast<float>(field.leading);
}

float TextLayout::AlignedExtent(const TextFieldObject& field, const std::vector<float>& widths,
                                const std::vector<float>& xs, float available) {
    const std::size_t count = std::min(widths.size(), xs.size());
    if (count == 0) return 0.0f;
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        float x = xs[i];
        if (!field.bullet) {
            const float free = available - xs[i] - widths[i];
            if (free > 0) {
                if (field.alignCode == 1)
                    x += free;
                else if (field.alignCode == 2)
                    x += static_cast<float>(TextLayoutDetail::TruncateToInt(free) / 2);
            }
        }
        low = std::min(low, x);
        high = std::max(high, x + widths[i]);
    }
    return low < high ? high - low : 0.0f;
}

float TextLayout::SnapRightEdge(bool snap, float x, float scale) {
    const float r = x - 0.05f;
    if (snap && scale > 0.000001f && std::isfinite(scale)) return std::floor(r * scale + 0.0001f) / scale;
    return r;
}

// ---------------------------------------------------------------------------
// Line breaking

std::vector<TextLineRecord> TextLayout::BreakLines(const TextFieldObject& field, const std::u16string& text,
                                                   float availableWidth) {
    const std::size_t n = text.size();
    const double ls = TextLayoutDetail::LetterSpacing(field);
    const auto ls20 = static_cast<float>(ls * 20.0);
    const float blockOffset =
        static_cast<float>(std::max(0, field.blockIndent)) + (field.bullet ? TextLayoutDetail::kBulletOffset : 0.0f);
    const std::vector<std::int32_t>* tabStops = field.tabStops ? &*field.tabStops : nullptr;

    const std::optional<std::vector<float>> sizeView = field.GetCharSizes(text);
    const std::optional<std::vector<FontRef>> fontView = field.GetCharFonts(text);
    const std::optional<std::vector<float>> leadingView = field.GetCharLeading(text);
    const std::vector<float>* sizes = sizeView ? &*sizeView : nullptr;
    const std::vector<FontRef>* fonts = fontView ? &*fontView : nullptr;
    const std::vector<float>* leading = leadingView ? &*leadingView : nullptr;
    const bool perRun = fonts != nullptr || sizes != nullptr;

    std::vector<float> pos(n + 1, 0.0f);
    std::vector<float> adv(n + 1, 0.0f);
    std::vector<std::int32_t> visEnd(n + 1, 0);
    std::vector<std::int32_t> breakNext(n + 1, 0);
    // Kerned advance of each character, so tab re-measuring does not measure again.
    std::vector<float> kerned(n + 1, 0.0f);
    bool noTabs = true;

    std::size_t paraStart = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            adv[i] = 0;
            pos[i + 1] = pos[i];
            paraStart = i + 1;
        } else if (c == u'\t') {
            noTabs = false;
            adv[i] = NextTabStop(field, tabStops, pos[i] - pos[paraStart]) + ls20;
            pos[i + 1] = pos[i] + adv[i];
        } else if (perRun) {
            kerned[i] = AdvanceAt(field, text, fonts, sizes, i, n);
            pos[i + 1] = pos[i] + kerned[i];
            const Tags::SwfFontCharacter* font = fonts != nullptr && i < fonts->size() ? (*fonts)[i].get() : nullptr;
            const float size =
                sizes != nullptr && i < sizes->size() ? (*sizes)[i] : static_cast<float>(field.fontHeight);
            adv[i] = IsUsable(font) ? GlyphAdvance(field, *font, c, -1, size) : RunCharAdvance(field, c, -1, size);
        } else {
            const std::int32_t next = i + 1 < n ? text[i + 1] : -1;
            kerned[i] = FieldCharAdvance(field, c, next);
            pos[i + 1] = pos[i] + kerned[i];
            adv[i] = FieldCharAdvance(field, c, -1);
        }
        visEnd[i + 1] = (c == u'\n' || c == u'\r' || c == u' ') ? visEnd[i] : static_cast<std::int32_t>(i + 1);
    }

    breakNext[n] = static_cast<std::int32_t>(n);
    for (std::size_t idx = n; idx >= 1; --idx)
        breakNext[idx - 1] = (idx == n || CanBreakAt(text, idx)) ? static_cast<std::int32_t>(idx) : breakNext[idx];

    // With tabs a range is measured from its own start, so tab positions
    // inside a wrapped line count from the line's start. Every range starts
    // at the current line's start: the running widths of that line are kept
    // and extended, which keeps long lines linear instead of re-measuring.
    std::vector<float> running;
    std::int32_t runningFrom = -1;
    // Without negative advances the running width only grows, so a fit test
    // may stop measuring once the width passed the limit: a word far longer
    // than the line is then not measured to its end for every line.
    bool monotonic = ls20 >= 0;
    for (std::size_t i = 0; i < n && monotonic; ++i) monotonic = kerned[i] >= 0 && adv[i] >= 0;
    auto width = [&](std::int32_t a, std::int32_t e, float limit) -> float {
        if (e <= a) return 0.0f;
        const auto ua = static_cast<std::size_t>(a);
        const auto ue = static_cast<std::size_t>(e);
        if (noTabs) return pos[ue - 1] - pos[ua] + adv[ue - 1];
        if (runningFrom != a) {
            running.assign(1, 0.0f);
            runningFrom = a;
        }
        while (ua + running.size() - 1 < ue - 1) {
            if (monotonic && running.back() > limit) return running.back();
            const std::size_t i = ua + running.size() - 1;
            const char16_t c = text[i];
            float step = 0;
            if (c == u'\t')
                step = ls20 + NextTabStop(field, tabStops, running.back());
            else if (c != u'\r' && c != u'\n')
                step = kerned[i];
            running.push_back(running.back() + step);
        }
        const float before = running[ue - 1 - ua];
        const char16_t last = text[ue - 1];
        if (last == u'\r' || last == u'\n') return before;
        if (last == u'\t') return before + ls20 + NextTabStop(field, tabStops, before);
        return before + adv[ue - 1];
    };
    constexpr float kNoLimit = std::numeric_limits<float>::infinity();
    auto visibleWidth = [&](std::int32_t a, std::int32_t e) {
        return width(a, std::max(a, visEnd[static_cast<std::size_t>(e)]), kNoLimit);
    };
    // Whether the visible width of a..e exceeds the limit.
    auto exceeds = [&](std::int32_t a, std::int32_t e, float limit) {
        return width(a, std::max(a, visEnd[static_cast<std::size_t>(e)]), limit) > limit;
    };

    std::vector<TextLineRecord> lines;
    std::int32_t s = 0;
    const auto length = static_cast<std::int32_t>(n);
    for (;;) {
        std::int32_t parEnd = s;
        while (parEnd < length && text[static_cast<std::size_t>(parEnd)] != u'\r' &&
               text[static_cast<std::size_t>(parEnd)] != u'\n')
            ++parEnd;
        const bool endedByBreak = parEnd < length;
        float indent0 = static_cast<float>(field.indent);
        std::int32_t lineStart = s;
        for (;;) {
            const float startX = indent0 + blockOffset;
            const float avail = availableWidth - startX;
            std::int32_t lineEnd;
            if (lineStart == parEnd || !field.wordWrap) {
                lineEnd = parEnd;
            } else {
                std::int32_t e1 = std::min(breakNext[static_cast<std::size_t>(lineStart)], parEnd);
                bool fallback = exceeds(lineStart, e1, avail);
                lineEnd = e1;
                while (!fallback) {
                    if (e1 == parEnd) {
                        lineEnd = parEnd;
                        break;
                    }
                    const std::int32_t candidate = e1;
                    e1 = std::min(breakNext[static_cast<std::size_t>(e1)], parEnd);
                    if (exceeds(lineStart, e1, avail)) {
                        lineEnd = candidate;
                        break;
                    }
                }
                if (fallback) {
                    // As many whole characters of the first chunk as fit.
                    std::int32_t accepted = lineStart;
                    std::int32_t b = lineStart;
                    while (b < e1) {
                        std::int32_t step = 1;
                        const char16_t c = text[static_cast<std::size_t>(b)];
                        if (c >= 0xD800 && c <= 0xDBFF && b + 1 < e1) {
                            const char16_t d = text[static_cast<std::size_t>(b + 1)];
                            if (d >= 0xDC00 && d <= 0xDFFF) step = 2;
                        }
                        b += step;
                        if (exceeds(lineStart, b, avail)) break;
                        accepted = b;
                    }
                    if (accepted == lineStart) {
                        std::int32_t step = 1;
                        const char16_t c = text[static_cast<std::size_t>(lineStart)];
                        if (c >= 0xD800 && c <= 0xDBFF && lineStart + 1 < parEnd) {
                            const char16_t d = text[static_cast<std::size_t>(lineStart + 1)];
                            if (d >= 0xDC00 && d <= 0xDFFF) step = 2;
                        }
                        accepted = std::min(lineStart + step, parEnd);
                    }
                    lineEnd = accepted;
                }
            }
            const std::int32_t nextStart = (lineEnd == parEnd && endedByBreak) ? parEnd + 1 : lineEnd;

            TextLineRecord record;
            record.start = lineStart;
            record.nextStart = nextStart;
            record.end = lineEnd;
            record.startX = startX;
            LineMetrics(field, text, fonts, sizes, leading, lineStart, nextStart, record.ascent, record.descent,
                        record.leading);
            const float vis = visibleWidth(lineStart, lineEnd);
            record.rightEdge = vis + blockOffset;
            if (lineEnd != parEnd && field.GetAlignmentAt(lineStart) == 3) {
                std::int32_t spaces = 0;
                for (std::int32_t i = lineStart; i < visEnd[static_cast<std::size_t>(lineEnd)]; ++i)
                    if (text[static_cast<std::size_t>(i)] == u' ') ++spaces;
                if (spaces > 0 && avail - vis > 0)
                    record.justifyGap = static_cast<float>(TextLayoutDetail::TruncateToInt((avail - vis) / spaces));
            }
            record.fullWidth = width(lineStart, lineEnd, kNoLimit);
            float largest = 0;
            if (sizes != nullptr && !sizes->empty()) {
                const auto count = static_cast<std::int32_t>(sizes->size());
                const std::int32_t from = std::max(0, std::min(lineStart, count - 1));
                const std::int32_t to = std::max(from + 1, std::min(nextStart, count));
                for (std::int32_t i = from; i < to && i < count; ++i)
                    largest = std::max(largest, (*sizes)[static_cast<std::size_t>(i)]);
            }
            record.fontSize = largest > 0 ? largest : static_cast<float>(field.fontHeight);
            lines.push_back(record);

            if (lineEnd >= parEnd) break;
            lineStart = lineEnd;
            indent0 = 0;
        }
        if (!endedByBreak) break;
        s = parEnd + 1;
    }
    return lines;
}

}  // namespace Veltrane::Display
