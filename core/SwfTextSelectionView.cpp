// Selection highlights and the caret of text fields, measured the way the
// movie renderer lays the text out, so the highlight sits on the glyphs.
#include "core/SwfTextSelectionView.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/SwfRuntime.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "display/TextLayout.h"

namespace Veltrane::Core {

namespace SelectionViewDetail {

// 2 pixels of gutter on each side of the text.
constexpr float kGutterTwips = 40;

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

struct FieldBox {
    float x0 = 0, y0 = 0, right = 0, bottom = 0;  // pixels
};

FieldBox BoxOf(const Display::TextFieldObject& field) {
    // The drawn box: a grow flag mirrors it to the other side of the origin.
    const Types::TwipsRect b = field.DrawnBox();
    FieldBox box;
    box.x0 = static_cast<float>(b.xMin) * 0.05f;
    box.y0 = static_cast<float>(b.yMin) * 0.05f;
    const bool inverted = b.xMax < b.xMin || b.yMax < b.yMin;
    box.right = inverted ? box.x0 : static_cast<float>((static_cast<double>(b.xMax) - b.xMin) * 0.05) + box.x0;
    box.bottom = inverted ? box.y0 : static_cast<float>((static_cast<double>(b.yMax) - b.yMin) * 0.05) + box.y0;
    return box;
}

}  // namespace SelectionViewDetail

std::vector<TextLineGeometry> MeasureTextFieldLines(Display::TextFieldObject& field) {
    namespace D = Veltrane::Display;
    field.Layout();
    const std::u16string text = field.DisplayText();
    const Types::TwipsRect b = field.DrawnBox();
    const float x0 = static_cast<float>(b.xMin);
    const float y0 = static_cast<float>(b.yMin);
    const float boxWidth = b.xMax >= b.xMin && b.yMax >= b.yMin ? static_cast<float>(b.xMax - b.xMin) : 0;
    const float available = std::max(0.0f, boxWidth - 2 * SelectionViewDetail::kGutterTwips -
                                               static_cast<float>(field.leftMargin + field.rightMargin));
    std::vector<D::TextLineRecord> lines = D::TextLayout::BreakLines(field, text, available);
    if (lines.empty()) {
        // An empty field still has a line for its caret.
        D::TextLineRecord line;
        float ascent = 0, descent = 0;
        D::TextLayout::FontMetricsAt(field, D::TextLayout::FieldFont(field), static_cast<float>(field.fontHeight),
                                     ascent, descent);
        line.ascent = ascent;
        line.descent = descent;
        line.leading = static_cast<float>(field.leading);
        line.startX = static_cast<float>(field.indent);
        lines.push_back(line);
    }
    const std::optional<std::vector<float>> sizes = field.GetCharSizes(text);
    const auto fonts = field.GetCharFonts(text);
    const std::vector<std::int32_t>* stops = field.tabStops ? &*field.tabStops : nullptr;
    const float v = field.GetScrollPosition() * 20.0f;
    const auto count = static_cast<std::int32_t>(lines.size());
    const std::int32_t first = std::min(std::max(field.GetScrollV(), 1) - 1, count);
    const auto n = static_cast<std::int32_t>(text.size());

    std::vector<TextLineGeometry> out;
    float above = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const D::TextLineRecord& line = lines[static_cast<std::size_t>(i)];
        const float top = y0 + SelectionViewDetail::kGutterTwips + above - v;
        above += line.ascent + line.descent + line.leading;
        TextLineGeometry g;
        g.visible = i >= first;
        g.start = std::clamp(line.start, 0, n);
        g.end = std::clamp(line.end, g.start, n);
        while (g.end > g.start && SelectionViewDetail::IsBreak(text[static_cast<std::size_t>(g.end) - 1])) --g.end;
        g.nextStart = std::max(std::clamp(line.nextStart, 0, n), g.end);
        g.top = top * 0.05f;
        g.textHeight = (line.ascent + line.descent) * 0.05f;
        g.fullHeight = (line.ascent + line.descent + line.leading) * 0.05f;
        // The same start, alignment and advances as the glyph draw.
        float x = std::max(0.0f, static_cast<float>(field.leftMargin) + line.startX) + x0 +
                  SelectionViewDetail::kGutterTwips - static_cast<float>(field.scrollH) * 20;
        const std::uint8_t align = field.GetAlignmentAt(line.start);
        const float slack = available - line.startX - line.rightEdge;
        if (align == 1) x += std::max(0.0f, slack);
        if (align == 2) x += std::max(0.0f, slack * 0.5f);
        g.xs.reserve(static_cast<std::size_t>(g.end - g.start) + 1);
        g.xs.push_back(x * 0.05f);
        for (std::int32_t c = g.start; c < g.end; ++c) {
            const auto index = static_cast<std::size_t>(c);
            const char16_t ch = text[index];
            if (SelectionViewDetail::IsBreak(ch)) {
            } else if (ch == u'\t') {
                x = D::TextLayout::NextTabStop(field, stops, x - x0 - SelectionViewDetail::kGutterTwips) + x0 +
                    SelectionViewDetail::kGutterTwips;
            } else {
                const std::int32_t next = c + 1 < n ? text[index + 1] : -1;
                x += (fonts || sizes) ? D::TextLayout::AdvanceAt(field, text, fonts ? &*fonts : nullptr,
                                                                 sizes ? &*sizes : nullptr, index, text.size())
                                      : D::TextLayout::FieldCharAdvance(field, ch, next);
                if (ch == u' ') x += line.justifyGap;
            }
            g.xs.push_back(x * 0.05f);
        }
        out.push_back(std::move(g));
    }
    return out;
}

void ComputeTextSelectionGeometry(Display::TextFieldObject& field, std::int32_t begin, std::int32_t end,
                                  std::int32_t caret, bool showCaret, TextFieldSelectionView& view) {
    view.caretPresent = false;
    view.caret = TextSelectionRect{};
    const std::vector<TextLineGeometry> lines = MeasureTextFieldLines(field);
    const SelectionViewDetail::FieldBox box = SelectionViewDetail::BoxOf(field);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TextLineGeometry& line = lines[i];
        if (!line.visible) continue;
        const bool lastLine = i + 1 == lines.size();
        const auto xAt = [&line](std::int32_t index) {
            const std::size_t k = static_cast<std::size_t>(std::clamp(index - line.start, 0, line.end - line.start));
            return line.xs[k];
        };
        if (begin < end) {
            const std::int32_t s = std::max(line.start, begin);
            const std::int32_t t = std::min(end, line.end);
            if (s < t) {
                // A selection running on to the next line covers the leading between them.
                const float bottom = line.top + (lastLine || line.end >= end ? line.textHeight : line.fullHeight);
                const float left = std::max(xAt(s), box.x0);
                const float top = std::max(line.top, box.y0);
                const float right = std::min(xAt(t), box.right);
                const float low = std::min(bottom, box.bottom);
                if (right > left && low > top) view.rects.push_back({left, top, right - left, low - top});
            }
        }
        if (showCaret && caret >= 0 && !view.caretPresent && line.start <= caret &&
            (caret < line.nextStart || lastLine)) {
            // A caret on a line scrolled off the top is not moved onto another line.
            const float cx = std::floor(xAt(std::min(caret, line.end)));
            const float top = std::max(line.top, box.y0);
            const float height = std::min(line.top + line.textHeight, box.bottom) - top;
            if (height > 0 && box.x0 <= cx && cx < box.right) {
                view.caretPresent = true;
                view.caret = {cx, top, 1, height};
            }
        }
    }
}

std::int32_t TextFieldCharIndexAtPoint(Display::TextFieldObject& field, float x, float y, bool strict) {
    const std::vector<TextLineGeometry> lines = MeasureTextFieldLines(field);
    if (lines.empty()) return -1;
    std::size_t found = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (y < lines[i].top + lines[i].fullHeight) {
            found = i;
            break;
        }
    }
    if (strict) {
        if (found == lines.size() || y < lines[found].top) return -1;
        const TextLineGeometry& line = lines[found];
        for (std::size_t k = 0; k + 1 < line.xs.size(); ++k)
            if (line.xs[k] <= x && x < line.xs[k + 1]) return line.start + static_cast<std::int32_t>(k);
        return -1;
    }
    // Above the text the first line answers, below it the last; the nearer
    // side of the character under the point gives the insertion index.
    const TextLineGeometry& line = lines[std::min(found, lines.size() - 1)];
    std::int32_t index = line.start;
    for (std::size_t k = 0; k + 1 < line.xs.size(); ++k) {
        if (line.xs[k] > x) break;
        index = line.start + static_cast<std::int32_t>(k) + (x > (line.xs[k] + line.xs[k + 1]) * 0.5f ? 1 : 0);
    }
    return std::clamp(index, 0, static_cast<std::int32_t>(field.text.size()));
}

const TextFieldSelectionView* SwfTextSelectionView::Build(SwfRuntime& runtime, Display::TextFieldObject* field) {
    if (field == nullptr || runtime.stage == nullptr || !(field->selectable || field->isInput)) return nullptr;
    const bool focused = runtime.stage->focusedObject == field;
    if (!focused && !field->alwaysShowSelection) return nullptr;
    const SwfRuntime::TextSelection s = runtime.GetTextFieldSelection(field);
    const std::int32_t caret = s.begin == s.end ? s.begin : -1;
    bool caretVisible = false;
    if (focused) {
        const auto length = static_cast<std::int32_t>(field->text.size());
        if (&runtime != lastRuntime_ || field != lastField_ || caret != lastCaret_ || length != lastLength_) {
            // The caret shows at once after every move.
            lastRuntime_ = &runtime;
            lastField_ = field;
            lastCaret_ = caret;
            lastLength_ = length;
            runtime.caretResetTime = runtime.caretClock;
        }
        caretVisible =
            s.begin == s.end && field->isInput && SwfRuntime::CaretVisible(runtime.caretClock, runtime.caretResetTime);
        view_.highlightColor = {0, 0, 0, 255};
        if (s.begin == s.end && !caretVisible) return nullptr;
    } else {
        if (s.begin == s.end) return nullptr;
        view_.highlightColor = {0x55, 0x55, 0x55, 255};
    }
    view_.begin = s.begin;
    view_.end = s.end;
    view_.rects.clear();
    ComputeTextSelectionGeometry(*field, s.begin, s.end, caret, caretVisible, view_);
    if (view_.caretPresent) {
        view_.caretColor = field->textColorRgba;
        const std::int32_t index = std::max(caret, 1) - 1;
        const std::optional<std::vector<Types::Color32>> colours = field->GetRenderRuns();
        if (colours && static_cast<std::size_t>(index) < colours->size())
            view_.caretColor = (*colours)[static_cast<std::size_t>(index)];
    }
    if (!view_.caretPresent && view_.rects.empty()) return nullptr;
    return &view_;
}

}  // namespace Veltrane::Core
