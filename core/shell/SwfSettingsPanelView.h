#pragma once

// The player's small modal settings panel over the movie: a centred window
// with four tabs (camera and microphone access with Allow, Deny and
// Remember; local storage; microphone; camera). It records its frame
// through the overlay GUI and acts on completed clicks and Escape.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/shell/SwfContextMenuView.h"
#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Gfx {
class Texture2D;
}

namespace Veltrane::Core {

// What the panel reads and answers of a movie's capture permission record
// (the capture hub of the running movie owns it).
class ISwfCapturePermission {
public:
    virtual ~ISwfCapturePermission() = default;
    virtual std::string Site() const = 0;
    // 0 no decision, 1 allowed, 2 denied.
    virtual std::int32_t Decision() const = 0;
    // Makes the decision; |remember| stores it for the site.
    virtual void Answer(bool allow, bool remember) = 0;
    virtual bool RequestPending() const = 0;
    virtual void ClearPendingRequest() = 0;
    virtual std::vector<std::u16string> Microphones() const = 0;
    virtual std::vector<std::u16string> Cameras() const = 0;
    // Indexes into the device lists; -1 for none.
    virtual std::int32_t ChosenMicrophone() const = 0;
    virtual std::int32_t ChosenCamera() const = 0;
    virtual void ChooseMicrophone(std::int32_t index) = 0;
    virtual void ChooseCamera(std::int32_t index) = 0;
};

class SwfSettingsPanelView {
public:
    enum class Tab : std::int32_t { Privacy = 0, Storage = 1, Microphone = 2, Camera = 3 };
    static constexpr std::int32_t kDepth = -1100;
    static constexpr std::size_t kMaxDeviceRows = 5;

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    // |frame| is the shell's frame counter; |uiScale| the screen's (1..3).
    void Open(ISwfCapturePermission* permission, Tab tab, bool closeOnDecision, std::function<std::int64_t()> usedBytes,
              std::function<void()> onClose, std::int32_t frame, float uiScale);
    void Close(std::int32_t frame);
    bool IsOpen() const { return open_; }
    std::int32_t CloseFrame() const { return closeFrame_; }
    Tab CurrentTab() const { return tab_; }
    bool Remember() const { return remember_; }

    void Update(const MenuViewInput& input);
    void OnGUI(const MenuViewInput& input);
    // A completed click at a window point (y downwards).
    void HandleClick(float x, float y, std::int32_t frame);
    void Decide(bool allow, std::int32_t frame);

    // "1023 bytes", "1 KB", "1.5 KB".
    static std::string FormatUsedBytes(std::int64_t bytes);

    SwfOverlayGui overlay;
    // As last drawn (window pixels, y downwards).
    SwfGuiRect panelRect;
    SwfGuiRect tabRects[4];
    SwfGuiRect allowRect, denyRect, rememberRect, closeRect;
    std::vector<SwfGuiRect> deviceRows;

private:
    void FillRect(const SwfGuiRect& rect, const Gfx::Color& colour);
    void DrawButton(const SwfGuiRect& rect, const std::string& label, bool highlighted);
    void DrawPrivacyTab(const SwfGuiRect& area);
    void DrawStorageTab(const SwfGuiRect& area);
    void DrawDeviceTab(const SwfGuiRect& area, const std::string& title, const std::vector<std::u16string>& names,
                       std::int32_t selected);
    std::string SiteText() const;

    bool enabled_ = true;
    ISwfCapturePermission* permission_ = nullptr;
    std::function<std::int64_t()> usedBytes_;
    std::function<void()> onClose_;
    Tab tab_ = Tab::Privacy;
    bool open_ = false;
    bool closeOnDecision_ = false;
    bool remember_ = false;
    std::int32_t openFrame_ = 0;
    float scale_ = 1.0f;
    bool pressInside_ = false;
    std::int32_t closeFrame_ = -1;
    std::shared_ptr<Gfx::Texture2D> white_;
    SwfGuiStyle body_, heading_, paragraph_;
};

}  // namespace Veltrane::Core
