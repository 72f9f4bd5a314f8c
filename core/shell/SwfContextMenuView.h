#pragma once

// The view that shows one context menu over the window with cascading
// submenus, drives it with the pointer and the keys and reports the choice to
// the menu. This holds its layout and input handling; painting the panels
// belongs to the overlay GUI.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/SwfContextMenu.h"
#include "core/shell/SwfOverlayGui.h"

namespace Veltrane::Core {

class ShortcutKeys;

// What the view reads each frame. Pointer in window pixels, y downwards; the
// keys by code name, the mouse buttons as "MouseLeft", "MouseRight", "MouseMiddle".
struct MenuViewInput {
    bool hasPointer = true;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    const ShortcutKeys* keys = nullptr;
    std::int32_t windowWidth = 1;
    std::int32_t windowHeight = 1;
    std::int32_t frame = 0;
};

// The DPI / 96 when known, else the window height / 1080; within 1..3.
float GetUiScale(float dpi, std::int32_t windowHeight);

// The colours of the menus and the menu bar, by the library's theme.
struct SwfMenuPalette {
    Gfx::Color background;
    Gfx::Color border;
    Gfx::Color shadow;
    Gfx::Color hoverFill;
    Gfx::Color hoverBorder;
    Gfx::Color separator;
    Gfx::Color text;
    Gfx::Color disabledText;
    static SwfMenuPalette ForTheme(bool dark);
    // The theme preference ("Veltrane.Library.Theme" 1 is dark).
    static SwfMenuPalette Current();
};

class SwfContextMenuView {
public:
    using ItemPtr = std::shared_ptr<SwfContextMenu::Item>;
    struct Panel {
        std::vector<ItemPtr> rows;
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        std::vector<std::array<float, 4>> rowRects;  // x, y, width, height
        std::int32_t selected = -1;
        std::int32_t parentRow = -1;
    };

    void SetEnabled(bool enabled);
    // Shows a menu at its own position (the runtime's and the projector's way in); null only closes.
    void Open(std::shared_ptr<SwfContextMenu> menu, const MenuViewInput& input, float uiScale);
    // The menu bar's way in: anchored under a title, the opening button's release watched.
    void Show(std::shared_ptr<SwfContextMenu> menu, bool watchRelease, bool selectFirst,
              std::function<void(std::int32_t)> navigate, float anchorX, float anchorY, const MenuViewInput& input,
              float uiScale);
    // Closes the view and dismisses its menu.
    void Cancel(std::int32_t frame);
    // Closes the view; the menu itself is not marked done.
    void Close(std::int32_t frame);
    void Update(const MenuViewInput& input);
    // Measures and lays out the panels when needed (the drawing step's first half).
    void Layout(const MenuViewInput& input);
    // Lays out when needed and records the panels into the view's overlay.
    void OnGUI(const MenuViewInput& input);
    // The view's drawing surface (above every other overlay).
    SwfOverlayGui overlay;
    SwfMenuPalette palette = SwfMenuPalette::ForTheme(false);

    bool IsOpen() const { return menu_ != nullptr && !menu_->done; }
    const std::shared_ptr<SwfContextMenu>& Menu() const { return menu_; }
    float UiScale() const { return uiScale_; }
    std::int32_t CloseFrame() const { return closeFrame_; }
    const std::vector<Panel>& Panels() const { return panels_; }
    // Measures a text at a font size in pixels (the overlay GUI's fonts); an estimate without one.
    std::function<float(const std::u16string&, float fontSize)> measureText;

private:
    float Measure(const std::u16string& text, float fontSize) const;
    void MeasureItems(const std::vector<ItemPtr>& items, float fontSize, std::int32_t depth);
    Panel LayoutPanel(const std::vector<ItemPtr>& rows, float anchorX, float anchorY, const Panel* parent,
                      const MenuViewInput& input) const;
    void OpenSubmenu(std::size_t panel, std::int32_t row, bool selectFirst, const MenuViewInput& input);
    void ClosePanelsAfter(std::size_t panel);
    void Activate(std::size_t panel, std::int32_t row, const MenuViewInput& input);
    void HandlePointer(const MenuViewInput& input);
    void HandleKeys(const MenuViewInput& input);
    static std::int32_t NextEnabled(const Panel& panel, std::int32_t from, std::int32_t step);
    void DrawPanel(const Panel& panel, bool innermost, std::size_t index);

    bool enabled_ = true;
    std::shared_ptr<SwfContextMenu> menu_;
    std::vector<Panel> panels_;
    std::unordered_map<const SwfContextMenu::Item*, float> labelWidths_;
    std::unordered_map<const SwfContextMenu::Item*, float> shortcutWidths_;
    float uiScale_ = 1.0f;
    bool needsLayout_ = false;
    bool pressInside_ = false;
    bool watchRelease_ = false;
    bool openedWithLeft_ = false;
    bool selectFirst_ = false;
    std::function<void(std::int32_t)> navigate_;
    std::int32_t openFrame_ = 0;
    float anchorX_ = 0.0f;
    float anchorY_ = 0.0f;
    float openPointerX_ = 0.0f;
    float openPointerY_ = 0.0f;
    std::int32_t closeFrame_ = -1;
    float lastPointerX_ = -1.0f;
    float lastPointerY_ = -1.0f;
};

}  // namespace Veltrane::Core
