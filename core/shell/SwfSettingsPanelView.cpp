#include "core/shell/SwfSettingsPanelView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/TextEncoding.h"
#include "core/shell/ShortcutKeys.h"

namespace Veltrane::Core {

namespace {

Gfx::Color Rgb(int r, int g, int b, float a = 1.0f) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

const Gfx::Color kBody = Rgb(236, 236, 236);
const Gfx::Color kFrame = Rgb(120, 120, 120);
const Gfx::Color kTitleBar = Rgb(64, 64, 64);
const Gfx::Color kContent = Rgb(255, 255, 255);
const Gfx::Color kUnselectedTab = Rgb(210, 210, 210);
const Gfx::Color kText = Rgb(20, 20, 20);
const Gfx::Color kAccent = Rgb(51, 122, 204);
const Gfx::Color kSelectedRow = Rgb(204, 232, 255);
const Gfx::Color kShadow{0.0f, 0.0f, 0.0f, 0.25f};
const Gfx::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

const char* const kTabLabels[4] = {"Privacy", "Storage", "Microphone", "Camera"};

bool Contains(const SwfGuiRect& r, float x, float y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

float R(float value) { return std::nearbyint(value); }

// Lines of |text| that fit |width| in |style|, broken at spaces (a word wider than the line stands alone).
std::vector<std::u16string> WrapText(const std::u16string& text, const SwfGuiStyle& style, float width) {
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u' ', start);
        if (end == std::u16string::npos) end = text.size();
        const std::u16string word = text.substr(start, end - start);
        const std::u16string joined = line.empty() ? word : line + u" " + word;
        if (!line.empty() && style.CalcSize(joined).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

void SwfSettingsPanelView::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) Close(openFrame_);
}

void SwfSettingsPanelView::Open(ISwfCapturePermission* permission, Tab tab, bool closeOnDecision,
                                std::function<std::int64_t()> usedBytes, std::function<void()> onClose,
                                std::int32_t frame, float uiScale) {
    permission_ = permission;
    tab_ = tab;
    closeOnDecision_ = closeOnDecision;
    usedBytes_ = std::move(usedBytes);
    onClose_ = std::move(onClose);
    remember_ = false;
    pressInside_ = false;
    open_ = true;
    openFrame_ = frame;
    scale_ = std::clamp(std::isfinite(uiScale) ? uiScale : 1.0f, 1.0f, 3.0f);
}

void SwfSettingsPanelView::Close(std::int32_t frame) {
    if (!open_) return;
    open_ = false;
    closeFrame_ = frame;
    // An opening that answered a request leaves it unanswered, so the movie can ask again.
    if (closeOnDecision_ && permission_ && permission_->RequestPending()) permission_->ClearPendingRequest();
    std::function<void()> onClose = std::move(onClose_);
    onClose_ = nullptr;
    if (onClose) onClose();
}

void SwfSettingsPanelView::Update(const MenuViewInput& input) {
    if (!enabled_ || !open_ || input.frame == openFrame_) return;
    if (input.keys && input.keys->WentDown("Escape")) {
        Close(input.frame);
        return;
    }
    if (!input.hasPointer || !input.keys) return;
    if (input.keys->WentDown("MouseLeft")) pressInside_ = Contains(panelRect, input.pointerX, input.pointerY);
    if (input.keys->WentUp("MouseLeft") && pressInside_) {
        pressInside_ = false;
        HandleClick(input.pointerX, input.pointerY, input.frame);
    }
}

void SwfSettingsPanelView::HandleClick(float x, float y, std::int32_t frame) {
    for (std::int32_t i = 0; i < 4; ++i) {
        if (Contains(tabRects[i], x, y)) {
            tab_ = static_cast<Tab>(i);
            return;
        }
    }
    if (Contains(closeRect, x, y)) {
        Close(frame);
        return;
    }
    if (tab_ == Tab::Privacy) {
        if (Contains(rememberRect, x, y)) {
            remember_ = !remember_;
        } else if (Contains(allowRect, x, y)) {
            Decide(true, frame);
        } else if (Contains(denyRect, x, y)) {
            Decide(false, frame);
        }
        return;
    }
    if ((tab_ == Tab::Microphone || tab_ == Tab::Camera) && permission_) {
        for (std::size_t i = 0; i < deviceRows.size(); ++i) {
            if (!Contains(deviceRows[i], x, y)) continue;
            if (tab_ == Tab::Microphone) {
                permission_->ChooseMicrophone(static_cast<std::int32_t>(i));
            } else {
                permission_->ChooseCamera(static_cast<std::int32_t>(i));
            }
            return;
        }
    }
}

void SwfSettingsPanelView::Decide(bool allow, std::int32_t frame) {
    if (permission_) permission_->Answer(allow, remember_);
    if (closeOnDecision_) Close(frame);
}

std::string SwfSettingsPanelView::FormatUsedBytes(std::int64_t bytes) {
    char text[64];
    if (bytes > 1023) {
        const double kb = std::nearbyint(static_cast<double>(bytes) / 1024.0 * 10.0) / 10.0;
        std::snprintf(text, sizeof(text), kb == std::floor(kb) ? "%.0f KB" : "%.1f KB", kb);
    } else {
        std::snprintf(text, sizeof(text), "%lld bytes", static_cast<long long>(bytes));
    }
    return text;
}

std::string SwfSettingsPanelView::SiteText() const { return permission_ ? permission_->Site() : "localhost"; }

void SwfSettingsPanelView::FillRect(const SwfGuiRect& rect, const Gfx::Color& colour) {
    overlay.DrawBox(rect, colour, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
}

void SwfSettingsPanelView::DrawButton(const SwfGuiRect& r, const std::string& label, bool highlighted) {
    const float m = std::max(1.0f, scale_);
    FillRect(r, kFrame);
    FillRect({r.x + m, r.y + m, std::max(0.0f, r.width - 2 * m), std::max(0.0f, r.height - 2 * m)},
             highlighted ? kAccent : kBody);
    SwfGuiStyle style = highlighted ? heading_ : body_;
    style.alignment = 4;
    if (highlighted) style.textColor = kWhite;
    overlay.Label(r, label, style);
}

void SwfSettingsPanelView::OnGUI(const MenuViewInput& input) {
    SwfOverlayGui::FrameScope frame(overlay);
    if (!enabled_ || !open_) return;
    const float s = scale_;
    const float b = std::max(1.0f, R(s));
    if (body_.fontSize != static_cast<std::int32_t>(R(12 * s))) {
        body_ = SwfGuiStyle{};
        body_.fontSize = static_cast<std::int32_t>(R(12 * s));
        body_.alignment = 3;
        body_.clipping = 1;
        body_.textColor = kText;
        heading_ = body_;
        heading_.fontStyle = 1;
        paragraph_ = body_;
        paragraph_.fontSize = static_cast<std::int32_t>(R(11 * s));
    }
    overlay.depth = kDepth;
    const float width = R(320 * s);
    const float height = R(210 * s);
    panelRect = {R((static_cast<float>(input.windowWidth) - width) / 2),
                 R((static_cast<float>(input.windowHeight) - height) / 2), width, height};
    const SwfGuiRect& p = panelRect;
    FillRect({p.x + 3 * s, p.y + 3 * s, p.width, p.height}, kShadow);
    FillRect(p, kFrame);
    const SwfGuiRect inner{p.x + b, p.y + b, p.width - 2 * b, p.height - 2 * b};
    FillRect(inner, kBody);

    const SwfGuiRect bar{inner.x, inner.y, inner.width, R(22 * s)};
    FillRect(bar, kTitleBar);
    SwfGuiStyle title = heading_;
    title.textColor = kWhite;
    // The title's rectangle is smaller than its line: it is centred on it, not cut.
    title.clipping = 0;
    overlay.Label(
        {bar.x + 6 * s, bar.y + 6 * s, std::max(0.0f, bar.width - 12 * s), std::max(0.0f, bar.height - 12 * s)},
        std::string("Veltrane Player Settings"), title);

    const float tabWidth = std::floor(inner.width * 0.25f);
    const float tabHeight = R(22 * s);
    for (std::int32_t i = 0; i < 4; ++i) {
        const bool selected = static_cast<std::int32_t>(tab_) == i;
        tabRects[i] = {inner.x + tabWidth * static_cast<float>(i), bar.y + bar.height, tabWidth, tabHeight};
        FillRect(tabRects[i], selected ? kContent : kUnselectedTab);
        SwfGuiStyle style = selected ? heading_ : body_;
        style.alignment = 4;
        overlay.Label(tabRects[i], std::string(kTabLabels[i]), style);
    }
    const float contentTop = bar.y + bar.height + tabHeight;
    const SwfGuiRect content{inner.x, contentTop, inner.width, inner.y + inner.height - contentTop};
    FillRect(content, kContent);
    const SwfGuiRect area{content.x + 10 * s, content.y + 8 * s, content.width - 20 * s, content.height - 44 * s};

    deviceRows.clear();
    allowRect = denyRect = rememberRect = SwfGuiRect{};
    switch (tab_) {
    case Tab::Privacy: DrawPrivacyTab(area); break;
    case Tab::Storage: DrawStorageTab(area); break;
    case Tab::Microphone:
        DrawDeviceTab(area, "Microphone", permission_ ? permission_->Microphones() : std::vector<std::u16string>{},
                      permission_ ? permission_->ChosenMicrophone() : -1);
        break;
    case Tab::Camera:
        DrawDeviceTab(area, "Camera", permission_ ? permission_->Cameras() : std::vector<std::u16string>{},
                      permission_ ? permission_->ChosenCamera() : -1);
        break;
    }
    closeRect = {inner.x + inner.width - 80 * s, inner.y + inner.height - 30 * s, 70 * s, 22 * s};
    DrawButton(closeRect, "Close", false);
}

void SwfSettingsPanelView::DrawPrivacyTab(const SwfGuiRect& a) {
    const float s = scale_;
    overlay.Label({a.x, a.y, a.width, 18 * s}, std::string("Camera and Microphone Access"), heading_);
    const std::u16string text = TextEncoding::Utf8ToUtf16(
        SiteText() + " is requesting access to your camera and microphone. If you click Allow, you may be recorded.");
    SwfGuiStyle style = paragraph_;
    style.alignment = 0;
    style.wordWrap = true;
    const float lineHeight = std::ceil(style.CalcSize(u"Wy").height);
    float y = a.y + 20 * s;
    for (const std::u16string& line : WrapText(text, style, a.width)) {
        if (y + lineHeight > a.y + 66 * s) break;
        overlay.Label({a.x, y, a.width, lineHeight}, line, style);
        y += lineHeight;
    }
    const std::int32_t decision = permission_ ? permission_->Decision() : 0;
    allowRect = {a.x, a.y + 70 * s, 90 * s, 22 * s};
    denyRect = {a.x + 100 * s, a.y + 70 * s, 90 * s, 22 * s};
    DrawButton(allowRect, "Allow", decision == 1);
    DrawButton(denyRect, "Deny", decision == 2);
    rememberRect = {a.x, a.y + 100 * s, a.width, 18 * s};
    const SwfGuiRect box{a.x, a.y + 103 * s, 12 * s, 12 * s};
    const float m = std::max(1.0f, s);
    FillRect(box, kFrame);
    FillRect({box.x + m, box.y + m, std::max(0.0f, box.width - 2 * m), std::max(0.0f, box.height - 2 * m)},
             remember_ ? kAccent : kContent);
    overlay.Label({a.x + 18 * s, a.y + 100 * s, a.width - 18 * s, 18 * s}, std::string("Remember"), body_);
}

void SwfSettingsPanelView::DrawStorageTab(const SwfGuiRect& a) {
    const float s = scale_;
    overlay.Label({a.x, a.y, a.width, 18 * s}, std::string("Local Storage"), heading_);
    SwfGuiStyle style = paragraph_;
    style.wordWrap = true;
    style.alignment = 0;
    const std::u16string text =
        TextEncoding::Utf8ToUtf16("Amount of information " + SiteText() + " stores on your computer:");
    const float lineHeight = std::ceil(style.CalcSize(u"Wy").height);
    float y = a.y + 22 * s;
    for (const std::u16string& line : WrapText(text, style, a.width)) {
        if (y + lineHeight > a.y + 62 * s) break;
        overlay.Label({a.x, y, a.width, lineHeight}, line, style);
        y += lineHeight;
    }
    std::int64_t used = 0;
    if (usedBytes_) {
        try {
            used = usedBytes_();
        } catch (...) {
            // A failing count shows as nothing stored.
            used = 0;
        }
    }
    overlay.Label({a.x, a.y + 60 * s, a.width, 18 * s}, "Currently used: " + FormatUsedBytes(used), body_);
}

void SwfSettingsPanelView::DrawDeviceTab(const SwfGuiRect& a, const std::string& title,
                                         const std::vector<std::u16string>& names, std::int32_t selected) {
    const float s = scale_;
    overlay.Label({a.x, a.y, a.width, 18 * s}, title, heading_);
    if (names.empty()) {
        std::string lower = title;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        overlay.Label({a.x, a.y + 22 * s, a.width, 18 * s}, "No " + lower + " found.", body_);
        return;
    }
    const std::size_t rows = std::min(names.size(), kMaxDeviceRows);
    const std::int32_t highlighted = selected >= 0 && static_cast<std::size_t>(selected) < names.size() ? selected : 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const SwfGuiRect row{a.x, a.y + (22 + 20 * static_cast<float>(i)) * s, a.width, 19 * s};
        deviceRows.push_back(row);
        if (static_cast<std::int32_t>(i) == highlighted) FillRect(row, kSelectedRow);
        overlay.Label(
            {row.x + 3 * s, row.y + 3 * s, std::max(0.0f, row.width - 6 * s), std::max(0.0f, row.height - 6 * s)},
            names[i], body_);
    }
}

}  // namespace Veltrane::Core
