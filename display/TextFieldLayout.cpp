// Text-field layout: when it is redone, the line-breaking and fast paths,
// autoSize and scroll limits; and the per-character views of the runs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/SwfCaseMapping.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"
#include "tags/SwfFontCharacter.h"

namespace Veltrane::Display {

namespace TextFieldLayoutDetail {

// 2 pixels of gutter on each side.
constexpr std::int32_t kGutterTwips = 80;

bool EndsWithBreak(const std::u16string& text) {
    return !text.empty() && (text.back() == u'\r' || text.back() == u'\n');
}

// Whether the movie that made the field is SWF 8 or later, as far as the stage can say.
std::int32_t FieldVersion(TextFieldObject& field) {
    Stage* stage = field.GetStage();
    if (stage == nullptr || !stage->textFieldVersion) return -1;
    return stage->textFieldVersion(field);
}

bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b) {
    return Types::SwfCaseMapping::IgnoreCaseEqual{}(a, b);
}

}  // namespace TextFieldLayoutDetail

std::int32_t& TextFieldObject::PendingBoundsSuppression() {
    static std::int32_t depth = 0;
    return depth;
}

void TextFieldObject::SetText(const std::u16string& newText) {
    if (newText == text) return;
    text = newText;
    ++textVersion;
    InvalidateLayout();
}

void TextFieldObject::SetLayoutDirty(bool dirty) {
    if (dirty) {
        InvalidateLayout();
        widthMarker = -1;
        return;
    }
    renderDirty = false;
    widthMarker = -1;
}

std::u16string TextFieldObject::NormalizeAutoSize(const std::u16string& value) {
    for (const char16_t* word : {u"left", u"center", u"right"})
        if (TextFieldLayoutDetail::EqualsIgnoreCase(value, word)) return word;
    return u"none";
}

void TextFieldObject::SetAutoSize(const std::u16string& value) {
    const std::u16string normal = NormalizeAutoSize(value);
    if (normal == autoSize) return;
    autoSize = normal;
    InvalidateLayout();
}

float TextFieldObject::GetDeviceTextScale() {
    if (embedFonts) return 1.0f;
    const Matrix2D& m = GetRenderMatrix();
    const double a = m.a;
    const double d = m.d;
    if (std::isnan(a) || std::isnan(d) || std::fabs(a) < 1e-6 || std::fabs(d) < 1e-6) return 1.0f;
    const double s = std::fabs(d) / std::fabs(a);
    if (std::fabs(s - 1.0) < 1e-6 || std::isinf(s)) return 1.0f;
    return static_cast<float>(s);
}

std::u16string TextFieldObject::DisplayText() const { return password ? std::u16string(text.size(), u'*') : text; }

void TextFieldObject::Layout() {
    namespace D = TextFieldLayoutDetail;
    if (layoutValid && (embedFonts || GetDeviceTextScale() == layoutResults.renderScale)) return;
    // Device text is laid out by the font layer's provider when it can;
    // otherwise here, by estimate.
    if (deviceFontProvider != nullptr && !embedFonts && TextLayout::deviceFontHooks.layoutField != nullptr) {
        TextLayout::deviceFontHooks.layoutField(*this);
        if (layoutValid && GetDeviceTextScale() == layoutResults.renderScale) return;
    }
    const Tags::SwfFontCharacter* font = TextLayout::FieldFont(*this);
    if (embedFonts && !TextLayout::IsUsable(font)) {
        lineTops.clear();
        lineBottoms.clear();
        FinishLayout(1, 0, static_cast<float>(std::max(1, fontHeight + leading)) * 0.05f, 0);
        return;
    }
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    const bool metricsKnown = TextLayout::FontAscentDescent(*this, font, ascent, descent);
    const float lineHeightTwips = metricsKnown ? std::max(1.0f, static_cast<float>(ascent + descent + leading))
                                               : std::max(1.0f, static_cast<float>(fontHeight + leading));
    const float scale = GetDeviceTextScale();
    const float available =
        textBounds.IsEmpty()
            ? -static_cast<float>(D::kGutterTwips)
            : static_cast<float>(static_cast<std::int64_t>(textBounds.xMax) - textBounds.xMin - D::kGutterTwips);
    const float wrapWidth = std::max(0.0f, available / scale - static_cast<float>(leftMargin + rightMargin));
    const std::u16string shown = DisplayText();
    const bool uniform = !GetCharSizes(shown) && !GetCharFonts(shown) && !GetCharLeading(shown);
    const bool endsWithBreak = D::EndsWithBreak(shown);

    if (uniform && !wordWrap) {
        lineTops.clear();
        lineBottoms.clear();
        const std::int32_t version = D::FieldVersion(*this);
        const bool trimTrailing = alignCode != 0 && (version < 0 || version >= 8);
        const std::vector<std::int32_t>* stops = tabStops ? &*tabStops : nullptr;
        std::vector<float> widths;
        std::vector<float> starts;
        float pen = 0;
        float content = 0;
        std::int32_t lines = 1;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const char16_t c = shown[i];
            if (c == u'\r' || c == u'\n') {
                widths.push_back(trimTrailing ? content : pen);
                starts.push_back(static_cast<float>(indent));
                pen = content = 0;
                ++lines;
                continue;
            }
            const std::int32_t next = i + 1 < shown.size() ? shown[i + 1] : -1;
            pen +=
                c == u'\t' ? TextLayout::NextTabStop(*this, stops, pen) : TextLayout::FieldCharAdvance(*this, c, next);
            if (c != u' ') content = pen;
        }
        if (isInput || !endsWithBreak || widths.empty()) {
            widths.push_back(trimTrailing ? content : pen);
            starts.push_back(static_cast<float>(indent));
        }
        const float width = scale * TextLayout::AlignedExtent(*this, widths, starts, wrapWidth) * 0.05f;
        float height = -1;
        if (metricsKnown) {
            if (!isInput && shown.empty()) {
                height = 0;
            } else {
                std::int32_t n = lines;
                if (!isInput && lines >= 2 && endsWithBreak) n = lines - 1;
                const float lead = n > 1 ? static_cast<float>(leading) : 0.0f;
                height = std::max(0.0f, n * lineHeightTwips - lead) * 0.05f;
            }
        }
        FinishLayout(lines, width, lineHeightTwips * 0.05f, height);
        return;
    }

    const std::vector<TextLineRecord> records = TextLayout::BreakLines(*this, shown, wrapWidth);
    std::vector<float> widths;
    std::vector<float> starts;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TextLineRecord& r = records[i];
        if (i > 0 && i + 1 == records.size() && !isInput && r.start == r.end) continue;
        const bool beginsParagraph = r.start == 0 || shown[static_cast<std::size_t>(r.start - 1)] == u'\r' ||
                                     shown[static_cast<std::size_t>(r.start - 1)] == u'\n';
        const float j = beginsParagraph ? static_cast<float>(indent) : 0.0f;
        widths.push_back(alignCode != 0 ? r.rightEdge - (r.startX - j) : r.fullWidth);
        starts.push_back(r.startX);
    }
    const float width = scale * TextLayout::AlignedExtent(*this, widths, starts, wrapWidth) * 0.05f;
    const auto count = static_cast<std::int32_t>(records.size());
    if (!uniform) {
        float height = -1;
        if (metricsKnown) {
            std::int32_t n = count;
            if (!isInput && shown.empty()) {
                height = 0;
            } else {
                if (n > 1 && endsWithBreak) n = n - 1;
                float sum = 0;
                for (std::int32_t i = 0; i < n; ++i)
                    sum += records[static_cast<std::size_t>(i)].ascent + records[static_cast<std::size_t>(i)].descent +
                           records[static_cast<std::size_t>(i)].leading;
                const float lead = n > 1 ? records[static_cast<std::size_t>(n - 1)].leading : 0.0f;
                height = std::max(0.0f, sum - lead) * 0.05f;
            }
        }
        lineTops.clear();
        lineBottoms.clear();
        float top = 0;
        for (const TextLineRecord& r : records) {
            lineTops.push_back(top * 0.05f);
            lineBottoms.push_back((top + r.ascent + r.descent) * 0.05f);
            top += r.ascent + r.descent + r.leading;
        }
        lineTops.push_back(top * 0.05f);
        FinishLayout(count, width, lineHeightTwips * 0.05f, height);
        return;
    }
    float height = -1;
    if (metricsKnown) {
        std::int32_t lines = count;
        if (!isInput && count >= 2 && endsWithBreak) --lines;
        const float lead = lines > 1 ? static_cast<float>(leading) : 0.0f;
        height = (!isInput && shown.empty()) ? 0.0f : std::max(0.0f, lines * lineHeightTwips - lead) * 0.05f;
    }
    lineTops.clear();
    lineBottoms.clear();
    FinishLayout(count, width, lineHeightTwips * 0.05f, height);
}

void TextFieldObject::SetLayoutMetrics(std::int32_t lines, float width, float lineHeight) {
    lineTops.clear();
    lineBottoms.clear();
    FinishLayout(lines, width, lineHeight, -1);
}

void TextFieldObject::FinishLayout(std::int32_t lines, float width, float lineHeight, float height) {
    hasPendingAutoSizeBounds = false;
    layoutResults.metricsValid = false;
    layoutResults.textWidth = std::max(0.0f, width);
    layoutResults.lineHeight = std::max(0.05f, lineHeight);
    layoutResults.lineCount = std::max(1, lines);
    if (height < 0 && !isInput && DisplayText().empty()) height = 0;
    layoutResults.textHeight = height >= 0 ? height : layoutResults.lineCount * layoutResults.lineHeight;
    textHeight = static_cast<std::int32_t>(std::lround(20.0 * layoutResults.textHeight));
    if (autoSize == u"none") {
        UpdateScrollLimits();
        return;
    }
    TwipsRect next = textBounds;
    if (!wordWrap) {
        float extra = 0;
        if (isInput) {
            const std::int32_t version = TextFieldLayoutDetail::FieldVersion(*this);
            extra = version >= 0 && version < 9 ? 3.0f : 2.5f;
        }
        const double w =
            std::nearbyint(20.0 * ((leftMargin + rightMargin) * 0.05 + layoutResults.textWidth + 4.0 + extra));
        const auto widthTwips = static_cast<std::int32_t>(w > 0 && w < 2147483647.0 ? w : 0);
        if (autoSize == u"center")
            next.xMin = static_cast<std::int32_t>(
                (static_cast<std::int64_t>(textBounds.xMin) + textBounds.xMax - widthTwips) / 2);
        else if (autoSize == u"right")
            next.xMin = textBounds.xMax - widthTwips;
        next.xMax = next.xMin + widthTwips;
    }
    const double h = std::nearbyint((layoutResults.textHeight + 4.0) * 20.0);
    next.yMax = h < 1 ? textBounds.yMin : textBounds.yMin + static_cast<std::int32_t>(std::min(h, 2147483647.0));
    if (!(next == textBounds)) {
        pendingAutoSizeBounds = next;
        hasPendingAutoSizeBounds = true;
        RegisterLive();
    }
    UpdateScrollLimits();
}

void TextFieldObject::UpdateScrollLimits() {
    const bool invalid = textBounds.IsEmpty();
    const double visibleHeight = invalid ? -4.0 : (static_cast<double>(textBounds.yMax) - textBounds.yMin) * 0.05 - 4.0;
    if (wordWrap) {
        maxScrollH = 0;
    } else {
        const double visibleWidth =
            invalid ? 0.0 : std::max(0.0, (static_cast<double>(textBounds.xMax) - textBounds.xMin) * 0.05 - 4.0);
        double content = (leftMargin + rightMargin) * 0.05 + layoutResults.textWidth;
        if (isInput) content += 0.25 * visibleWidth;
        const double m = std::floor(content - visibleWidth);
        maxScrollH = m > 0 && m <= 2147483647.0 ? static_cast<std::int32_t>(m) : 0;
    }
    const double overflow = layoutResults.textHeight - visibleHeight;
    const std::int32_t lines = layoutResults.lineCount;
    std::int32_t value = lines;
    if (overflow <= 0) {
        value = 1;
    } else if (!lineTops.empty()) {
        for (std::int32_t i = 1; i < lines; ++i) {
            const std::size_t top = std::min(static_cast<std::size_t>(i), lineTops.size() - 1);
            if (overflow <= lineTops[top]) {
                value = i + 1;
                break;
            }
        }
    } else {
        for (std::int32_t j = 1; j < lines; ++j) {
            if (overflow <= j * static_cast<double>(layoutResults.lineHeight)) {
                value = j + 1;
                break;
            }
        }
    }
    maxScrollV = std::max(1, value);
    layoutValid = true;
    layoutResults.renderScale = GetDeviceTextScale();
    const std::int32_t v = std::clamp(layoutResults.scrollV, 1, std::max(1, maxScrollV));
    const std::int32_t hScroll = std::clamp(scrollH, 0, std::max(0, maxScrollH));
    if (v != layoutResults.scrollV || hScroll != scrollH) {
        layoutResults.scrollV = v;
        scrollH = hScroll;
        renderDirty = true;
    }
}

void TextFieldObject::ApplyPendingBounds() {
    if (!hasPendingAutoSizeBounds) return;
    hasPendingAutoSizeBounds = false;
    textBounds = pendingAutoSizeBounds;
    UpdateScrollLimits();
    renderDirty = true;
}

void TextFieldObject::ApplyAutoSize() {
    Layout();
    ApplyPendingBounds();
}

float TextFieldObject::GetTextWidth() {
    Layout();
    return layoutResults.textWidth;
}

float TextFieldObject::GetTextHeight() {
    Layout();
    return layoutResults.textHeight;
}

std::int32_t TextFieldObject::GetScrollV() {
    Layout();
    return layoutResults.scrollV;
}

std::int32_t TextFieldObject::GetScrollH() {
    Layout();
    return scrollH;
}

std::int32_t TextFieldObject::GetMaxScrollV() {
    Layout();
    return maxScrollV;
}

std::int32_t TextFieldObject::GetMaxScrollH() {
    Layout();
    return maxScrollH;
}

std::int32_t TextFieldObject::GetNumLines() {
    Layout();
    return layoutResults.lineCount;
}

// ---------------------------------------------------------------------------
// Runs and per-character views

void TextFieldObject::SetRuns(std::optional<std::vector<std::shared_ptr<HtmlSpan>>> runs) {
    htmlSpans = runs ? std::move(*runs) : std::vector<std::shared_ptr<HtmlSpan>>{};
    runsText = text;
    ++runsVersion;
    renderRunCache.formatVersion = -1;
    InvalidateLayout();
}

bool TextFieldObject::RunsCurrent() const { return !htmlSpans.empty() && runsText && *runsText == text; }

std::optional<std::vector<float>> TextFieldObject::GetCharSizes(const std::u16string& displayText) const {
    if (!RunsCurrent() || displayText.empty()) return std::nullopt;
    std::optional<std::vector<float>> sizes;
    const auto length = static_cast<std::int32_t>(displayText.size());
    for (const auto& run : htmlSpans) {
        if (!run) continue;
        const std::int32_t a = std::clamp(run->start, 0, length);
        const std::int32_t e = std::clamp(run->end, 0, length);
        if (e <= a) continue;
        if (run->size < 0 && run->relativeSize == 0) continue;
        float value = run->size >= 0 ? run->size * 20.0f : run->relativeSize * 20.0f + static_cast<float>(fontHeight);
        value = std::clamp(value, 20.0f, 10240.0f);
        if (!sizes) sizes.emplace(displayText.size(), static_cast<float>(fontHeight));
        std::fill(sizes->begin() + a, sizes->begin() + e, value);
    }
    return sizes;
}

std::optional<std::vector<float>> TextFieldObject::GetCharLeading(const std::u16string& displayText) const {
    if (!RunsCurrent() || displayText.empty()) return std::nullopt;
    std::optional<std::vector<float>> values;
    const auto length = static_cast<std::int32_t>(displayText.size());
    for (const auto& run : htmlSpans) {
        if (!run || std::isnan(run->leading)) continue;
        const std::int32_t a = std::clamp(run->start, 0, length);
        const std::int32_t e = std::clamp(run->end, 0, length);
        if (e <= a) continue;
        if (!values && run->leading == static_cast<float>(leading)) continue;
        if (!values) values.emplace(displayText.size(), static_cast<float>(leading));
        std::fill(values->begin() + a, values->begin() + e, run->leading);
    }
    return values;
}

std::optional<std::vector<std::shared_ptr<Tags::SwfFontCharacter>>> TextFieldObject::GetCharFonts(
    const std::u16string& displayText) const {
    const std::shared_ptr<Tags::SwfFontCharacter>& fieldFont = embedFonts ? fontCharacter : TextLayout::EmptyFontRef();
    if (!TextLayout::IsUsable(fieldFont.get()) || !fontResolver || !RunsCurrent()) return std::nullopt;
    if (fontCache.valid && fontCache.displayText == displayText && fontCache.textVersion == textVersion &&
        fontCache.runsVersion == runsVersion && fontCache.fieldFont == fieldFont.get())
        return fontCache.fonts;
    std::optional<std::vector<std::shared_ptr<Tags::SwfFontCharacter>>> fonts;
    const auto length = static_cast<std::int32_t>(displayText.size());
    for (const auto& run : htmlSpans) {
        if (!run) continue;
        const std::int32_t a = std::clamp(run->start, 0, length);
        const std::int32_t e = std::clamp(run->end, 0, length);
        if (e <= a) continue;
        const std::u16string runName = run->fontName && !run->fontName->empty() ? *run->fontName : fontName;
        const bool runBold = run->isExplicit ? run->bold : (bold || run->bold);
        const bool runItalic = run->isExplicit ? run->italic : (italic || run->italic);
        std::shared_ptr<Tags::SwfFontCharacter> chosen = fieldFont;
        if (!(TextFieldLayoutDetail::EqualsIgnoreCase(runName, fontName) && runBold == fieldFont->Bold &&
              runItalic == fieldFont->Italic)) {
            auto found = fontResolver(const_cast<TextFieldObject&>(*this), runName, runBold, runItalic);
            if (TextLayout::IsUsable(found.first.get())) {
                chosen = found.first;
                bool known = false;
                for (auto& entry : fontIds)
                    if (entry.first == chosen.get()) {
                        entry.second = found.second;
                        known = true;
                    }
                if (!known) fontIds.emplace_back(chosen.get(), found.second);
            }
        }
        if (!fonts && chosen == fieldFont) continue;
        if (!fonts) fonts.emplace(displayText.size(), fieldFont);
        std::fill(fonts->begin() + a, fonts->begin() + e, chosen);
    }
    fontCache = FontCache{true, displayText, textVersion, runsVersion, fieldFont.get(), fonts};
    return fonts;
}

std::int32_t TextFieldObject::GetFontId(const Tags::SwfFontCharacter* font) const {
    if (font == nullptr || font == fontCharacter.get()) return fontContextId;
    for (const auto& entry : fontIds)
        if (entry.first == font) return entry.second;
    return fontContextId;
}

std::uint8_t TextFieldObject::GetAlignmentAt(std::int32_t index) const {
    if (RunsCurrent()) {
        for (auto it = htmlSpans.rbegin(); it != htmlSpans.rend(); ++it) {
            const auto& run = *it;
            if (run && run->alignmentSet && index >= run->start && index < run->end) return run->alignment;
        }
    }
    return alignCode;
}

}  // namespace Veltrane::Display
