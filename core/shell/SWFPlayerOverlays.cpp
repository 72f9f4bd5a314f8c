// The shell's overlays over the movie: the context-menu view, the menu bar
// and the one-line notice; the menu bar's tick step with its input gates, the
// movie's viewport below the bar, and the painting of all three.
#include <algorithm>
#include <cmath>

#include "base/AppServices.h"
#include "base/Log.h"
#include "base/PlayerPrefs.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "core/SwfNotice.h"
#include "core/SwfRuntime.h"
#include "core/shell/SWFPlayer.h"
#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfDeveloperTools.h"
#include "core/shell/SwfMenuBar.h"
#include "core/shell/SwfOverlayPainter.h"
#include "core/shell/SwfSeekBarView.h"
#include "gfx/Camera.h"
#include "gfx/GLState.h"
#include "gfx/Texture2D.h"
#include "input/InputState.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Core {

namespace {

float MeasureWithOverlayFace(const std::u16string& text, float fontSize) {
    SwfGuiStyle style;
    style.fontSize = static_cast<std::int32_t>(fontSize);
    return style.CalcSize(text).width;
}

}  // namespace

struct SWFPlayer::Overlays {
    SwfContextMenuView view;
    SwfMenuBar bar;
    SwfNotice notice;
    SwfOverlayGui noticeOverlay;
    SwfOverlayGui developerOverlay;
    // The seek bar the shell owns, when it made one.
    SwfSeekBarView* seekBar = nullptr;
    SwfOverlayPainter painter;
};

void SWFPlayer::OverlaysDeleter::operator()(Overlays* overlays) const { delete overlays; }

void SWFPlayer::EnableOverlays() {
    if (overlays_) return;
    overlays_.reset(new Overlays());
    overlays_->view.measureText = MeasureWithOverlayFace;
    overlays_->bar.measureText = MeasureWithOverlayFace;
    overlays_->noticeOverlay.depth = SwfNotice::kOverlayDepth;
    EnableSettingsPanel();
    // A menu is shown only where it can be painted: without the overlays it is closed at once.
    showContextMenu = [this](std::shared_ptr<SwfContextMenu> menu, bool openedByPress, bool highlightFirst) {
        if (!overlays_ || !menu) return;
        const MenuViewInput input = OverlayInput();
        const float scale = GetUiScale(screenDpi, input.windowHeight);
        if (openMenuIndex >= 0 && menu == openMenu) {
            const SwfMenuBar::Anchor anchor = overlays_->bar.GetTitleAnchor(openMenuIndex);
            overlays_->view.Show(
                menu, openedByPress, highlightFirst, [this](std::int32_t step) { pendingMenuStep = step; }, anchor.x,
                anchor.y, input, scale);
            overlays_->bar.highlighted = openMenuIndex;
        } else {
            overlays_->view.Open(menu, input, scale);
        }
    };
    // Animation movies get a seek bar painted over the bottom of the movie.
    seekBarFactory = [this]() -> std::unique_ptr<ISeekBar> {
        auto bar = std::make_unique<SwfSeekBarView>(
            [this] { return OverlayInput(); },
            [this] {
                const MenuViewInput input = OverlayInput();
                const float top = static_cast<float>(MenuBarHeight());
                const float bottom = static_cast<float>(CurrentDeveloperOutputHeight());
                return SwfSeekBarView::Area{0.0f, top, static_cast<float>(input.windowWidth),
                                            std::max(0.0f, static_cast<float>(input.windowHeight) - top - bottom)};
            },
            [this] { return GetUiScale(screenDpi, OverlayInput().windowHeight); });
        if (overlays_) overlays_->seekBar = bar.get();
        return bar;
    };
    showNotice = [this](const std::string& text) {
        if (!overlays_) return;
        if (text.empty()) {
            overlays_->notice.Hide();
        } else {
            overlays_->notice.Show(text, static_cast<float>(applicationTime_));
        }
    };
}

SwfContextMenuView* SWFPlayer::ContextMenuView() const { return overlays_ ? &overlays_->view : nullptr; }
SwfMenuBar* SWFPlayer::MenuBar() const { return overlays_ ? &overlays_->bar : nullptr; }
SwfNotice* SWFPlayer::Notice() const { return overlays_ ? &overlays_->notice : nullptr; }

MenuViewInput SWFPlayer::OverlayInput() const {
    MenuViewInput input;
    input.hasPointer = pointerSeen;
    input.pointerX = pointerX;
    input.pointerY = pointerY;
    input.keys = &shortcutKeys;
    input.windowWidth = std::max(1, screenWidth > 0 ? screenWidth : Gfx::GLState::GetBackbufferWidth());
    input.windowHeight = std::max(1, screenHeight > 0 ? screenHeight : Gfx::GLState::GetBackbufferHeight());
    input.frame = overlayFrame_;
    return input;
}

bool SWFPlayer::IsContextMenuOpen() const { return overlays_ && overlays_->view.IsOpen(); }

bool SWFPlayer::IsContextMenuActive() const {
    return overlays_ && (overlays_->view.IsOpen() || overlays_->view.CloseFrame() == overlayFrame_);
}

std::int32_t SWFPlayer::MenuBarHeight() const { return overlays_ ? overlays_->bar.GetHeight() : 0; }

void SWFPlayer::UpdateMenuBar() {
    if (!overlays_) return;
    SwfMenuBar& bar = overlays_->bar;
    SwfContextMenuView& view = overlays_->view;
    const MenuViewInput input = OverlayInput();
    const bool full = isFullScreen && isFullScreen();
    const bool shown = !full && !conformMode;
    if (shown && bar.titles.empty()) {
        std::vector<std::u16string> titles;
        for (const std::string& title : MenuBarTitles()) titles.push_back(TextEncoding::Utf8ToUtf16(title));
        bar.SetTitles(std::move(titles));
    }
    bar.shown = shown;
    bar.uiScale = GetUiScale(screenDpi, input.windowHeight);
    bar.palette = SwfMenuPalette::Current();
    LayoutBelowMenuBar();

    auto forgetClosed = [&] {
        if (openMenu && (openMenu->done || view.Menu() != openMenu)) {
            openMenu.reset();
            openMenuIndex = -1;
        }
    };
    if (!shown && openMenu && view.Menu() == openMenu) view.Cancel(input.frame);
    forgetClosed();

    const SwfMenuBar::Hit hit = bar.HitTest(input);
    const std::int32_t step = pendingMenuStep;
    pendingMenuStep = 0;
    if (hit.clicked >= 0) {
        if (hit.clicked == openMenuIndex) {
            view.Cancel(input.frame);
        } else {
            OpenMenuBarMenu(hit.clicked, true, false);
        }
    } else if (openMenuIndex >= 0 && hit.hovered >= 0 && hit.hovered != openMenuIndex &&
               hit.hovered != lastHoveredTitle) {
        // Moving along the bar with a menu open switches menus without a click.
        OpenMenuBarMenu(hit.hovered, shortcutKeys.IsDown("MouseLeft"), false);
    } else if (openMenuIndex >= 0 && (step == -1 || step == 1)) {
        StepMenuBar(step);
    }
    forgetClosed();
    lastHoveredTitle = hit.hovered;
    bar.highlighted = openMenuIndex;
    ApplyMenuInputGates(hit.overBar || IsPointerOverDeveloperOutput());
    // The wheel over the output panel scrolls it.
    const float wheel = pendingWheel;
    pendingWheel = 0.0f;
    if (developerTools && wheel != 0.0f && IsPointerOverDeveloperOutput())
        developerTools->Scroll(static_cast<std::int32_t>(std::lround(3.0f * wheel)));
}

void SWFPlayer::ApplyMenuInputGates(bool pointerOnChrome) {
    const bool menuOpen = openMenuIndex >= 0;
    const bool anyDown = shortcutKeys.IsHeldNow("MouseLeft") || shortcutKeys.IsHeldNow("MouseRight") ||
                         shortcutKeys.IsHeldNow("MouseMiddle");
    const bool wentDown = shortcutKeys.WentDown("MouseLeft") || shortcutKeys.WentDown("MouseRight") ||
                          shortcutKeys.WentDown("MouseMiddle");
    bool suspend;
    if (wentDown && !pointerOnChrome && !menuOpen && !IsContextMenuOpen()) {
        pressStartedInMovie = true;
        suspend = false;
    } else {
        if (!anyDown) pressStartedInMovie = false;
        // A press that began in the movie keeps feeding it while it is dragged over the bar.
        suspend = menuOpen || (pointerOnChrome && !pressStartedInMovie);
    }
    Input::SwfInputManager* input = runtime_ ? runtime_->movieInput : nullptr;
    if (!input) {
        menuInputBlocked = false;
        pointerInputSuspended = false;
        return;
    }
    if (menuOpen != menuInputBlocked) {
        menuInputBlocked = menuOpen;
        ApplyMovieInputBlock();
    }
    if (suspend != pointerInputSuspended) {
        pointerInputSuspended = suspend;
        input->SetMouseSuspended(suspend);
    }
}

void SWFPlayer::ApplyMovieInputBlock() {
    Input::SwfInputManager* input = runtime_ ? runtime_->movieInput : nullptr;
    if (input) input->SetBlocked(menuInputBlocked || movieUiBlocksInput_ || settingsInputBlocked_);
}

void SWFPlayer::ResetMenuInputGates() {
    Input::SwfInputManager* input = runtime_ ? runtime_->movieInput : nullptr;
    if (input) {
        if (menuInputBlocked || movieUiBlocksInput_ || settingsInputBlocked_) input->SetBlocked(false);
        if (pointerInputSuspended) input->SetMouseSuspended(false);
    }
    menuInputBlocked = false;
    movieUiBlocksInput_ = false;
    settingsInputBlocked_ = false;
    pointerInputSuspended = false;
    pressStartedInMovie = false;
}

void SWFPlayer::LayoutBelowMenuBar() {
    if (!camera_) return;
    const std::int32_t h = std::max(1, screenHeight > 0 ? screenHeight : Gfx::GLState::GetBackbufferHeight());
    const std::int32_t top = MenuBarHeight();
    const std::int32_t bottom = CurrentDeveloperOutputHeight();
    const std::int32_t covered = top + bottom;
    Gfx::Camera::Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
    if (covered > 0 && covered < h) {
        // The smallest floats whose products with the height reach the pixel counts.
        float y = static_cast<float>(bottom) / static_cast<float>(h);
        while (y * static_cast<float>(h) < static_cast<float>(bottom)) y = std::nextafter(y, 2.0f);
        float height = static_cast<float>(h - covered) / static_cast<float>(h);
        while (height * static_cast<float>(h) < static_cast<float>(h - covered)) height = std::nextafter(height, 2.0f);
        rect = {0.0f, y, 1.0f, height};
    }
    const Gfx::Camera::Rect& now = camera_->rect;
    if (now.x == rect.x && now.y == rect.y && now.width == rect.width && now.height == rect.height) return;
    camera_->rect = rect;
    InvalidatePresentation();
}

void SWFPlayer::UpdateOverlayViews() {
    if (!overlays_) return;
    overlays_->view.Update(OverlayInput());
    if (settingsPanel) settingsPanel->Update(OverlayInput());
    // A menu the view closed releases the movie's input in the same tick.
    if (!overlays_->view.IsOpen() && openMenu && (openMenu->done || overlays_->view.Menu() != openMenu)) {
        openMenu.reset();
        openMenuIndex = -1;
        overlays_->bar.highlighted = -1;
        ApplyMenuInputGates(false);
    }
}

void SWFPlayer::DrawOverlays(std::int32_t width, std::int32_t height) {
    if (!overlays_) return;
    screenWidth = width;
    screenHeight = height;
    const MenuViewInput input = OverlayInput();
    DrawDeveloperTools(width, height);
    SwfOverlayGui* seekOverlay = nullptr;
    if (overlays_->seekBar && SeekBar() == overlays_->seekBar) {
        overlays_->seekBar->OnGUI();
        seekOverlay = &overlays_->seekBar->overlay;
    }
    overlays_->bar.OnGUI(static_cast<float>(width));
    overlays_->view.OnGUI(input);
    if (settingsPanel) settingsPanel->OnGUI(input);
    DrawNotice(static_cast<float>(width), static_cast<float>(height));
    overlays_->painter.Paint(
        {&overlays_->developerOverlay, seekOverlay, &overlays_->bar.overlay, &overlays_->view.overlay,
         settingsPanel ? &settingsPanel->overlay : nullptr, &overlays_->noticeOverlay},
        width, height);
}

void SWFPlayer::DrawNotice(float width, float height) {
    SwfNotice& notice = overlays_->notice;
    SwfOverlayGui& overlay = overlays_->noticeOverlay;
    SwfOverlayGui::FrameScope frame(overlay);
    const SwfNoticeFrame shown = notice.Frame(static_cast<float>(applicationTime_), screenDpi, height);
    if (!shown.visible) return;
    if (!noticePanel_) {
        noticePanel_ = std::make_shared<Gfx::Texture2D>(1, 1, 2, false, false);
        noticePanel_->SetPixel(0, 0, Gfx::Color{1.0f, 1.0f, 1.0f, 1.0f});
        noticePanel_->Apply(true, false);
    }
    SwfGuiStyle style;
    style.fontSize = shown.fontSize;
    style.alignment = 4;
    const std::u16string text = TextEncoding::Utf8ToUtf16(notice.text);
    const SwfGuiStyle::Size size = style.CalcSize(text);
    const float w = size.width + shown.paddingX;
    const float h = size.height + shown.paddingY;
    float x = 0.0f;
    float y = 0.0f;
    SwfNotice::PanelOrigin(width, height, w, h, x, y);
    overlay.depth = SwfNotice::kOverlayDepth;
    const Gfx::Color saved = overlay.tint;
    overlay.tint = {0.0f, 0.0f, 0.0f, shown.panelAlpha};
    overlay.DrawTexture({x, y, w, h}, noticePanel_);
    overlay.tint = saved;
    style.textColor = {1.0f, 1.0f, 1.0f, shown.textAlpha};
    overlay.Label({x, y, w, h}, text, style);
}

void SWFPlayer::SetupDeveloperTools() {
    if (!overlays_ || developerTools || !diagnostics_) return;
    developerTools = std::make_shared<SwfDeveloperTools>();
    developerTools->shown = PlayerPrefs::GetInt("Veltrane.Player.DeveloperOutput", 0) != 0;
    std::weak_ptr<SwfDeveloperTools> weak = developerTools;
    diagnostics_->SetTraceCallback([weak](const std::u16string& text) {
        Log::Info("[SWF trace] %s", TextEncoding::Utf16ToUtf8(text).c_str());
        // A trace after the tools are gone is still logged.
        if (std::shared_ptr<SwfDeveloperTools> tools = weak.lock()) tools->Append(text);
    });
}

void SWFPlayer::SetDeveloperOutputShown(bool shown) {
    if (!developerTools) return;
    developerTools->shown = shown;
    PlayerPrefs::SetInt("Veltrane.Player.DeveloperOutput", shown ? 1 : 0);
    // Without a data folder the preferences would land in the working folder: they stay in memory then.
    if (!AppServices::PersistentDataPath.empty()) PlayerPrefs::Save();
    LayoutBelowMenuBar();
}

void SWFPlayer::CopyDeveloperOutput() {
    if (!developerTools || !setClipboardText) return;
    setClipboardText(developerTools->Text());
    if (showNotice) showNotice(SwfNoticeTexts::OutputCopied);
}

std::int32_t SWFPlayer::CurrentDeveloperOutputHeight() const {
    if (!developerTools || !developerTools->shown) return 0;
    const std::int32_t h = screenHeight > 0 ? screenHeight : Gfx::GLState::GetBackbufferHeight();
    return DeveloperOutputHeight(h, MenuBarHeight());
}

bool SWFPlayer::IsPointerOverDeveloperOutput() const {
    const std::int32_t panel = CurrentDeveloperOutputHeight();
    if (panel <= 0 || !pointerSeen) return false;
    const std::int32_t h = std::max(1, screenHeight > 0 ? screenHeight : Gfx::GLState::GetBackbufferHeight());
    const float above = static_cast<float>(h) - pointerY;
    return pointerX >= 0.0f && pointerX < static_cast<float>(std::max(screenWidth, 1)) && above > 0.0f &&
           above <= static_cast<float>(panel);
}

bool SWFPlayer::PointerInViewport(float& x, float& y) const {
    if (!camera_ || !pointerSeen) return false;
    const std::int32_t h = std::max(1, screenHeight > 0 ? screenHeight : Gfx::GLState::GetBackbufferHeight());
    const std::int32_t w = std::max(1, screenWidth > 0 ? screenWidth : Gfx::GLState::GetBackbufferWidth());
    if (pointerX < 0.0f || pointerY < 0.0f || pointerX >= static_cast<float>(w) || pointerY >= static_cast<float>(h))
        return false;
    const Gfx::Camera::Rect r = camera_->GetPixelRect();
    x = pointerX - r.x;
    y = pointerY - (static_cast<float>(h) - (r.y + r.height));
    return true;
}

void SWFPlayer::UpdateDeveloperTools(std::int32_t framesRun) {
    if (!developerTools || !runtime_) return;
    Display::Stage* stage = runtime_->stage;
    if (framesRun > 0) developerTools->UpdateRedrawRegions(stage);
    Types::Vector2 point;
    bool valid = false;
    float x = 0.0f, y = 0.0f;
    if (stage != nullptr && developerTools->inspector && !IsContextMenuOpen() && !IsSettingsPanelOpen() &&
        PointerInViewport(x, y)) {
        const Types::Vector2 size = stage->GetStageSize();
        if (x >= 0.0f && x < size.x && y >= 0.0f && y < size.y) {
            point = stage->ScreenToTwips({x, y});
            valid = true;
        }
    }
    developerTools->Inspect(stage, runtime_->rootClip, point, valid);
}

void SWFPlayer::DrawDeveloperTools(std::int32_t width, std::int32_t height) {
    SwfOverlayGui& overlay = overlays_->developerOverlay;
    SwfOverlayGui::FrameScope frame(overlay);
    if (!developerTools) return;
    overlay.depth = -940;
    const float uiScale = GetUiScale(screenDpi, height);
    if (runtime_ && runtime_->stage && camera_) {
        // The viewport's top-left corner in the window.
        const Gfx::Camera::Rect r = camera_->GetPixelRect();
        developerTools->DrawStageOverlays(overlay, runtime_->stage,
                                          {r.x, static_cast<float>(height) - (r.y + r.height)}, uiScale);
    }
    const std::int32_t panel = CurrentDeveloperOutputHeight();
    if (panel <= 0) return;
    Display::MovieClip* root = runtime_ ? runtime_->rootClip : nullptr;
    const std::int32_t current = root ? root->currentFrame + 1 : 0;
    const std::int32_t count = root ? std::max(root->FrameCount(), 1) : 0;
    developerTools->Draw(
        overlay, {0.0f, static_cast<float>(height - panel), static_cast<float>(width), static_cast<float>(panel)},
        runtime_ != nullptr && developerPaused, current, count, uiScale);
}

void SWFPlayer::MapMoviePointer() {
    Input::SwfInputManager* input = runtime_ ? runtime_->movieInput : nullptr;
    if (!input) return;
    // The device layer counts rows from the window's bottom; the movie's view starts at the top of the camera's
    // viewport, which lies below the menu bar and above the output panel.
    input->pointerPositionMapper = [this](Types::Vector2 p) { return WindowToMoviePoint(p); };
}

Types::Vector2 SWFPlayer::WindowToMoviePoint(Types::Vector2 p) const {
    const auto height = static_cast<float>(std::max(1, InputSystem::CurrentWindowHeight()));
    if (camera_) {
        const Gfx::Camera::Rect r = camera_->GetPixelRect();
        if (r.height > 0.0f && r.width > 0.0f) return Types::Vector2{p.x - r.x, r.y + r.height - p.y};
    }
    return Types::Vector2{p.x, height - p.y};
}

}  // namespace Veltrane::Core
