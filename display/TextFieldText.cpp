// Text-field scrolling and text setting: plain text, the text property,
// HTML text, range replacement, initial text, and the exchange between the
// field and its text model; the colour and underline views of the runs.
#include <algorithm>
#include <cmath>

#include "display/FlashTextModel.h"
#include "display/TextFieldObject.h"
#include "tags/SwfTextCharacter.h"

namespace Veltrane::Display {

namespace TextFieldTextDetail {

std::int32_t RoundTwips(double value) {
    if (!std::isfinite(value)) return 0;
    const double v = std::nearbyint(value * 20.0);
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

std::uint8_t AlignCode(const std::u16string& align) {
    if (align == u"right") return 1;
    if (align == u"center") return 2;
    if (align == u"justify") return 3;
    return 0;
}

bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool SpansDiffer(const FlashRunFormat& a, const FlashRunFormat& b) {
    return a.font != b.font || !SameNumber(a.size, b.size) || a.color != b.color ||
           !SameNumber(a.letterSpacing, b.letterSpacing) || a.kerning != b.kerning || a.bold != b.bold ||
           a.italic != b.italic || a.underline != b.underline || !SameNumber(a.leading, b.leading) || a.url != b.url ||
           a.align != b.align;
}

}  // namespace TextFieldTextDetail

// ---------------------------------------------------------------------------
// Scrolling

void TextFieldObject::SetScrollV(std::int32_t v) {
    Layout();
    const std::int32_t value = v < 2 ? 1 : std::min(v, std::max(1, maxScrollV));
    if (value != layoutResults.scrollV) {
        layoutResults.scrollV = value;
        renderDirty = true;
    }
}

void TextFieldObject::SetScrollH(std::int32_t h) {
    Layout();
    const std::int32_t value = h < 0 ? 0 : std::min(h, std::max(0, maxScrollH));
    if (value != scrollH) {
        scrollH = value;
        renderDirty = true;
    }
}

float TextFieldObject::GetScrollPosition() {
    Layout();
    const std::int32_t v = layoutResults.scrollV;
    if (v < 2) return 0;
    if (!lineTops.empty()) return lineTops[std::min(static_cast<std::size_t>(v - 1), lineTops.size() - 1)];
    return static_cast<float>(v - 1) * layoutResults.lineHeight;
}

std::int32_t TextFieldObject::GetBottomScrollV() {
    Layout();
    layoutResults.scrollV = std::clamp(layoutResults.scrollV, 1, std::max(1, maxScrollV));
    scrollH = std::clamp(scrollH, 0, std::max(0, maxScrollH));
    const float top = GetScrollPosition();
    const std::int32_t lines = layoutResults.lineCount;
    if (lines <= 0) return std::max(1, lines);
    const double height = textBounds.IsEmpty() ? 0.0 : (static_cast<double>(textBounds.yMax) - textBounds.yMin) * 0.05;
    const double visibleBottom = top + height - 4 + 0.01;
    const double lead = std::max(0.0, leading * 0.05);
    for (std::int32_t i = 0; i < lines; ++i) {
        const double bottom = static_cast<std::size_t>(i) < lineBottoms.size()
                                  ? lineBottoms[static_cast<std::size_t>(i)]
                                  : (i + 1) * static_cast<double>(layoutResults.lineHeight) - lead;
        if (bottom > visibleBottom) return std::max(1, std::max(i, layoutResults.scrollV));
    }
    return std::max(1, lines);
}

// ---------------------------------------------------------------------------
// Text setting

void TextFieldObject::SetPlainText(const std::u16string& newText) {
    pendingHtml.reset();
    htmlSpans.clear();
    SetText(newText);
}

bool TextFieldObject::SetTextProperty(const std::u16string& newText, std::int32_t swfVersion) {
    if (!html) plainTextAssigned = true;
    if (newText == text && (!model || !model->defaultFormatChanged)) return false;
    std::shared_ptr<FlashTextModel> textModel = GetTextModel(swfVersion);
    textModel->SetText(newText);
    pendingHtml.reset();
    SetText(newText);
    SyncRunsFromModel();
    return true;
}

bool TextFieldObject::SetHtmlText(const std::u16string& htmlText, std::int32_t swfVersion) {
    if (!html && !styleSheetLookup) return SetTextProperty(htmlText, swfVersion);
    if (!model || !model->defaultFormatChanged) {
        if (lastHtml.valid && lastHtml.textVersion == textVersion && lastHtml.runsVersion == runsVersion &&
            lastHtml.swfVersion == swfVersion && lastHtml.multiline == multiline &&
            lastHtml.condenseWhite == condenseWhite && lastHtml.html == htmlText)
            return false;
        if (GetHtmlText(swfVersion) == htmlText) {
            RememberHtml(htmlText, swfVersion);
            return false;
        }
    }
    std::shared_ptr<FlashTextModel> textModel = GetTextModel(swfVersion);
    std::u16string plain;
    std::vector<FlashTextRun> runs;
    ParseHtmlText(htmlText, textModel->defaultFormat, styleSheetLookup, multiline, condenseWhite, swfVersion, plain,
                  runs);
    textModel->SetTextAndRuns(plain, runs);
    if (styleSheetLookup)
        textModel->htmlSource = htmlText;
    else
        textModel->htmlSource.reset();
    pendingHtml.reset();
    SetText(plain);
    SyncRunsFromModel();
    RememberHtml(htmlText, swfVersion);
    return true;
}

std::u16string TextFieldObject::GetHtmlText(std::int32_t swfVersion) {
    if (!html && !styleSheetLookup && (!editTextCharacter || !editTextCharacter->Html || plainTextAssigned))
        return text;
    std::shared_ptr<FlashTextModel> textModel = GetTextModel(swfVersion);
    if (textModel->htmlSource) return *textModel->htmlSource;
    return WriteHtmlText(textModel->text, textModel->GetRuns());
}

std::shared_ptr<FlashTextModel> TextFieldObject::GetTextModel(std::int32_t swfVersion) {
    if (!model) {
        auto created = std::make_shared<FlashTextModel>();
        created->defaultFormat = BuildDefaultFormat();
        if (editTextCharacter) {
            const bool leftAligned = swfVersion > 7
                                         ? (editTextCharacter->Html && editTextCharacter->InitialText.empty())
                                         : (html || editTextCharacter->Html);
            if (leftAligned) created->defaultFormat->align = u"left";
        }
        model = created;
        if (html && pendingHtml) {
            std::u16string plain;
            std::vector<FlashTextRun> runs;
            ParseHtmlText(*pendingHtml, model->defaultFormat, styleSheetLookup, multiline, condenseWhite, swfVersion,
                          plain, runs);
            model->SetTextAndRuns(plain, runs);
            pendingHtml.reset();
            text = plain;
            ++textVersion;
            InvalidateLayout();
            SyncRunsFromModel();
        } else {
            model->SetText(text);
        }
    }
    if (model->text != text) model->UpdateText(text);
    return model;
}

void TextFieldObject::SyncRunsFromModel() {
    if (!model) return;
    const std::shared_ptr<FlashRunFormat> first = model->GetFirstFormat();
    if (first) {
        ApplyDefaultFormat(*first);
    } else {
        const std::shared_ptr<FlashRunFormat> resolved = FlashRunFormat::Resolve(model->defaultFormat);
        if (resolved) ApplyDefaultFormat(*resolved);
    }
    if (!model->text.empty())
        BuildRunsFromSpans(model->GetRuns());
    else if (!htmlSpans.empty())
        SetRuns(std::nullopt);
}

void TextFieldObject::ApplyDefaultFormat(const FlashRunFormat& format) {
    namespace D = TextFieldTextDetail;
    if (!format.font.empty()) fontName = format.font;
    if (std::isfinite(format.size) && format.size > 0) fontHeight = std::max(1, D::RoundTwips(format.size));
    textColorRgba.r = static_cast<std::uint8_t>((format.color >> 16) & 0xFF);
    textColorRgba.g = static_cast<std::uint8_t>((format.color >> 8) & 0xFF);
    textColorRgba.b = static_cast<std::uint8_t>(format.color & 0xFF);
    bold = format.bold;
    italic = format.italic;
    underline = format.underline;
    alignCode = D::AlignCode(format.align);
    leftMargin = D::RoundTwips(format.leftMargin);
    rightMargin = D::RoundTwips(format.rightMargin);
    indent = D::RoundTwips(format.indent);
    leading = D::RoundTwips(format.leading);
    blockIndent = D::RoundTwips(format.blockIndent);
    letterSpacing = std::isfinite(format.letterSpacing) ? static_cast<float>(format.letterSpacing) : 0.0f;
    kerning = format.kerning;
    bullet = format.bullet;
    std::vector<std::int32_t> stops;
    if (format.tabStops)
        for (double stop : *format.tabStops) stops.push_back(D::RoundTwips(stop));
    tabStops = std::move(stops);
    url = format.url;
    target = format.target;
    display = format.display;
    InvalidateLayout();
}

void TextFieldObject::BuildRunsFromSpans(const std::vector<FlashTextRun>& spans) {
    namespace D = TextFieldTextDetail;
    bool differ = false;
    if (spans.size() >= 2 && spans[0].format) {
        for (std::size_t i = 1; i < spans.size() && !differ; ++i)
            differ = spans[i].format && D::SpansDiffer(*spans[0].format, *spans[i].format);
    }
    if (!differ) {
        if (!htmlSpans.empty()) SetRuns(std::nullopt);
        return;
    }
    std::vector<std::shared_ptr<HtmlSpan>> runs;
    std::int32_t start = 0;
    for (const FlashTextRun& span : spans) {
        auto run = std::make_shared<HtmlSpan>();
        run->start = start;
        run->end = start + span.count;
        start = run->end;
        if (span.format) {
            const FlashRunFormat& f = *span.format;
            run->fontName = f.font;
            run->color = f.color & 0xFFFFFF;
            run->size = static_cast<float>(f.size);
            run->bold = f.bold;
            run->italic = f.italic;
            run->underline = f.underline;
            if (!f.url.empty()) run->url = f.url;
            if (!f.target.empty()) run->target = f.target;
            run->alignment = D::AlignCode(f.align);
            run->alignmentSet = true;
            run->leading = static_cast<float>(D::RoundTwips(f.leading));
        }
        run->isExplicit = true;
        runs.push_back(run);
    }
    SetRuns(std::move(runs));
}

void TextFieldObject::ReplaceText(std::int32_t begin, std::int32_t end, const std::u16string& newText,
                                  std::int32_t swfVersion) {
    std::shared_ptr<FlashTextModel> textModel = GetTextModel(swfVersion);
    textModel->ReplaceRange(begin, end, newText);
    pendingHtml.reset();
    SetText(textModel->text);
    SyncRunsFromModel();
}

void TextFieldObject::ReapplyStyleSheet(std::int32_t swfVersion) {
    if (!styleSheetLookup || !model || !model->htmlSource) return;
    const std::u16string raw = *model->htmlSource;
    std::u16string plain;
    std::vector<FlashTextRun> runs;
    ParseHtmlText(raw, model->defaultFormat, styleSheetLookup, multiline, condenseWhite, swfVersion, plain, runs);
    model->SetTextAndRuns(plain, runs);
    model->htmlSource = raw;
    pendingHtml.reset();
    SetText(plain);
    SyncRunsFromModel();
    RememberHtml(raw, swfVersion);
}

void TextFieldObject::SetInitialText(const std::u16string& initial, bool isHtml, bool breaksAllowed) {
    if (isHtml)
        pendingHtml = initial;
    else
        pendingHtml.reset();
    SetText(isHtml ? ConvertSimpleHtml(initial, breaksAllowed, nullptr, nullptr) : initial);
    htmlSpans.clear();
    if (isHtml && !initial.empty()) ConvertSimpleHtml(initial, breaksAllowed, &htmlSpans, spanStyler);
    runsText = text;
    colorCache.valid = false;
}

void TextFieldObject::SetTextAuto(const std::u16string& value, bool breaksAllowed) {
    if (html) {
        SetInitialText(value, true, breaksAllowed);
        return;
    }
    pendingHtml.reset();
    htmlSpans.clear();
    SetText(value);
}

void TextFieldObject::RememberHtml(const std::u16string& htmlText, std::int32_t swfVersion) {
    lastHtml = LastHtmlRecord{true, htmlText, textVersion, runsVersion, swfVersion, multiline, condenseWhite};
}

// ---------------------------------------------------------------------------
// Colour and underline views

std::optional<std::vector<Color32>> TextFieldObject::GetRenderRuns() {
    if (!RunsCurrent()) return std::nullopt;
    if (colorCache.valid && colorCache.textColor == textColorRgba) {
        if (colorCache.colors.empty()) return std::nullopt;
        return colorCache.colors;
    }
    std::vector<Color32> colors;
    const auto length = static_cast<std::int32_t>(text.size());
    for (const auto& run : htmlSpans) {
        if (!run) continue;
        const std::int32_t a = std::clamp(run->start, 0, length);
        const std::int32_t e = std::clamp(run->end, 0, length);
        if (e <= a) continue;
        if (run->color < 0 && colors.empty()) continue;
        if (colors.empty()) colors.assign(text.size(), textColorRgba);
        Color32 c = textColorRgba;
        if (run->color >= 0) {
            c.r = static_cast<std::uint8_t>((run->color >> 16) & 0xFF);
            c.g = static_cast<std::uint8_t>((run->color >> 8) & 0xFF);
            c.b = static_cast<std::uint8_t>(run->color & 0xFF);
        }
        std::fill(colors.begin() + a, colors.begin() + e, c);
    }
    colorCache = ColorCache{true, textColorRgba, colors};
    if (colors.empty()) return std::nullopt;
    return colors;
}

bool TextFieldObject::HasUnderline() const {
    if (underline) return true;
    if (!RunsCurrent()) return false;
    for (const auto& run : htmlSpans)
        if (run && run->underline) return true;
    return false;
}

std::optional<std::vector<bool>> TextFieldObject::GetUnderlineMask(const std::u16string& displayText) const {
    if (displayText.empty()) return std::nullopt;
    const bool current = RunsCurrent();
    if (!underline) {
        bool any = false;
        if (current)
            for (const auto& run : htmlSpans) any = any || (run && run->underline);
        if (!any) return std::nullopt;
    }
    std::vector<bool> mask(displayText.size(), underline);
    if (!current) return mask;
    const auto length = static_cast<std::int32_t>(displayText.size());
    for (const auto& run : htmlSpans) {
        if (!run || !(run->underline || run->isExplicit)) continue;
        const std::int32_t a = std::clamp(run->start, 0, length);
        const std::int32_t e = std::clamp(run->end, 0, length);
        for (std::int32_t i = a; i < e; ++i) mask[static_cast<std::size_t>(i)] = run->underline;
    }
    return mask;
}

}  // namespace Veltrane::Display
