#include "core/shell/SwfDeveloperTools.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/TextEncoding.h"

namespace Veltrane::Core {

namespace {

bool StartsWithWord(const std::string& text, const char* word) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    for (const char* w = word; *w != 0; ++w, ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != *w) return false;
    }
    return i >= text.size() || !std::isalpha(static_cast<unsigned char>(text[i]));
}

Gfx::Color ConsoleRgba(int r, int g, int b, int a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

}  // namespace

SwfDeveloperTools::LineKind SwfDeveloperTools::Classify(const std::string& line) {
    for (const char* word : {"error", "typeerror", "referenceerror", "rangeerror", "syntaxerror", "securityerror"}) {
        if (StartsWithWord(line, word)) return LineKind::Error;
    }
    if (StartsWithWord(line, "warning")) return LineKind::Warning;
    return LineKind::Normal;
}

void SwfDeveloperTools::Append(const std::u16string& text) {
    const std::string utf8 = TextEncoding::Utf16ToUtf8(text);
    std::lock_guard guard(mutex_);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = utf8.find('\n', start);
        std::string line = utf8.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const LineKind kind = Classify(line);
        lines_.push_back({std::move(line), kind});
        if (lines_.size() > kMaxLines) lines_.pop_front();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A view scrolled back keeps showing the same lines.
    if (scroll_ > 0) scroll_ = std::min(scroll_ + 1, static_cast<std::int32_t>(lines_.size()) - 1);
}

std::string SwfDeveloperTools::Text() const {
    std::lock_guard guard(mutex_);
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += '\n';
    }
    return out;
}

bool SwfDeveloperTools::HasLines() const {
    std::lock_guard guard(mutex_);
    return !lines_.empty();
}

std::size_t SwfDeveloperTools::LineCount() const {
    std::lock_guard guard(mutex_);
    return lines_.size();
}

void SwfDeveloperTools::ClearLog() {
    std::lock_guard guard(mutex_);
    lines_.clear();
    scroll_ = 0;
}

void SwfDeveloperTools::Scroll(std::int32_t lines) {
    std::lock_guard guard(mutex_);
    const auto last = std::max<std::int64_t>(0, static_cast<std::int64_t>(lines_.size()) - 1);
    scroll_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(scroll_) + lines, 0, last));
}

std::int32_t SwfDeveloperTools::ScrollOffset() const {
    std::lock_guard guard(mutex_);
    return scroll_;
}

void SwfDeveloperTools::Draw(SwfOverlayGui& overlay, const SwfGuiRect& panel, bool paused, std::int32_t currentFrame,
                             std::int32_t frameCount, float uiScale) {
    if (!(panel.width > 0.0f) || !(panel.height > 0.0f)) return;
    const float s = uiScale;
    const Gfx::Color none{0.0f, 0.0f, 0.0f, 0.0f};
    overlay.DrawBox(panel, ConsoleRgba(12, 14, 18, 240), none, 0.0f, 0.0f);
    overlay.DrawBox({panel.x, panel.y, panel.width, std::max(1.0f, std::nearbyint(s))}, ConsoleRgba(255, 255, 255, 40),
                    none, 0.0f, 0.0f);
    SwfGuiStyle style;
    style.fontSize = static_cast<std::int32_t>(std::nearbyint(12.0f * s));
    style.alignment = 3;
    style.clipping = 1;
    const float pad = std::nearbyint(8.0f * s);
    const float lineHeight = std::nearbyint(16.0f * s);
    // The header: what the panel is and where the movie stands.
    SwfGuiStyle header = style;
    header.textColor = ConsoleRgba(160, 168, 184, 255);
    std::string title = "Output";
    if (frameCount > 0) title += "   frame " + std::to_string(currentFrame) + " / " + std::to_string(frameCount);
    if (paused) title += "   paused";
    overlay.Label({panel.x + pad, panel.y + pad * 0.5f, panel.width - 2 * pad, lineHeight}, title, header);

    std::lock_guard guard(mutex_);
    const float top = panel.y + pad * 0.5f + lineHeight;
    const auto rows = static_cast<std::int64_t>(std::floor((panel.y + panel.height - pad * 0.5f - top) / lineHeight));
    if (rows <= 0 || lines_.empty()) return;
    const std::int64_t newest = static_cast<std::int64_t>(lines_.size()) - 1 - scroll_;
    const std::int64_t oldest = std::max<std::int64_t>(0, newest - rows + 1);
    for (std::int64_t i = oldest; i <= newest; ++i) {
        const Line& line = lines_[static_cast<std::size_t>(i)];
        SwfGuiStyle lineStyle = style;
        lineStyle.textColor = line.kind == LineKind::Error     ? ConsoleRgba(255, 120, 110, 255)
                              : line.kind == LineKind::Warning ? ConsoleRgba(255, 200, 90, 255)
                                                               : ConsoleRgba(228, 232, 240, 255);
        const float y = top + static_cast<float>(i - oldest) * lineHeight;
        overlay.Label({panel.x + pad, y, panel.width - 2 * pad, lineHeight}, line.text, lineStyle);
    }
}

}  // namespace Veltrane::Core
