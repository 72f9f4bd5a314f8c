// Root of the display list of a player window: the movie's frame, the view
// transform from stage twips to viewport pixels, zoom, focus and dragging.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/MulticastEvent.h"
#include "display/DisplayObjectContainer.h"

namespace Veltrane::Display {

class MovieClip;
class TextFieldObject;

// The drag in progress on a stage.
class SwfDragState : public GcObject {
public:
    static SwfDragState* Create();
    void Trace(GcTracer& tracer) override;

    DisplayObject* target = nullptr;
    std::uint8_t lockCenter = 0;
    std::uint8_t hasBounds = 0;
    TwipsRect bounds{0, 0, 0, 0};  // in the parent's coordinates
    Vector2 offset{0.0f, 0.0f};    // object position minus pointer, twips
};

enum class StageScaleMode : std::int32_t { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };

class Stage : public DisplayObjectContainer {
public:
    // Alignment flags.
    static constexpr std::uint8_t kAlignLeft = 1;
    static constexpr std::uint8_t kAlignTop = 2;
    static constexpr std::uint8_t kAlignRight = 4;
    static constexpr std::uint8_t kAlignBottom = 8;
    // Byte k holds the flags of alignment value k + 1 (Top ... BottomRight).
    static constexpr std::uint64_t kAlignFlagTable = 0x0C09060304010802ull;
    // Largest zoom of the context menu and pinch gesture.
    static constexpr float kMaxZoom = 64.0f;

    Stage();
    ~Stage() override;

    void Trace(GcTracer& tracer) override;
    const char* GetClassName() const override;
    // The Stage's own bounds are what the viewport shows, whatever its children cover.
    TwipsRect GetLocalBounds() override { return GetVisibleRect(); }
    void OnRemoved() override;

    // --- Focus ---
    // Sets or clears the focused object; true when the focus changed. Without
    // force an object of another stage is refused.
    bool SetFocus(DisplayObject* object, bool force);
    // Clears the focus when it lies on |object| or inside it; true when it did.
    bool ClearFocusWithin(DisplayObject* object);
    bool ReleaseFocusWithin(DisplayObject* object) { return ClearFocusWithin(object); }
    void SetKeyboardFocusMode(bool on);
    bool TakeInvalidated();

    // --- View transform ---
    Vector2 GetMovieSize() const;
    Vector2 GetStageSize() const;
    float GetStageWidth() const;
    float GetStageHeight() const;
    Vector2 ScreenToTwips(Vector2 screen) const;
    Vector2 TwipsToScreen(Vector2 twips) const;
    // The part of the Stage visible in the viewport, in Stage twips.
    TwipsRect GetVisibleRect() const;
    TwipsRect ComputeViewTransform() const { return GetVisibleRect(); }
    void SetViewportSize(float width, float height);
    void SetAlign(std::int32_t value);
    void SetAlignString(const std::u16string& text);
    std::u16string GetAlignString() const;
    static std::u16string AlignFlagsToString(std::uint8_t flags);
    static std::int32_t ScaleModeFromName(const std::u16string& name);
    void SetZoom(float newZoom, Vector2 twipsPoint, Vector2 screenPoint);
    void UpdateViewTransform();
    bool IsBitmapSizeAllowed(DisplayObject* object, float width, float height) const;

    // --- Dragging ---
    void StartDrag(DisplayObject* target, bool lockCenter, bool hasBounds, const TwipsRect& bounds, Vector2 point);
    void UpdateDrag(Vector2 point);
    void StopDrag();
    MovieClip* GetDropTarget();
    static DisplayObject* FindDropTarget(DisplayObjectContainer* container, DisplayObject* excluded, Vector2 point);

    // --- Fields ---
    TwipsRect frameRect{0, 0, 0, 0};
    float frameRate = 12.0f;
    double scriptFrameRate = 0.0;
    bool scriptFrameRateSet = false;
    Color32 backgroundColor{255, 255, 255, 255};
    std::optional<Color32> movieBackgroundColor;
    std::optional<Color32> scriptBackgroundColor;
    std::int32_t scaleMode = 0;
    std::uint8_t center = 0;
    std::int32_t hostScaleMode = 0;
    std::uint8_t hostScaleActive = 0;
    std::int32_t requestedAlign = 0;
    std::uint8_t requestedAlignFlags = 0;
    std::int32_t effectiveAlign = 0;
    std::uint8_t effectiveAlignFlags = 0;
    Vector2 viewportSize{0.0f, 0.0f};
    bool viewportSet = false;
    Vector2 viewScale{1.0f, 1.0f};
    Vector2 viewOffset{0.0f, 0.0f};
    float zoom = 1.0f;
    Vector2 zoomStageAnchor{0.0f, 0.0f};
    Vector2 zoomScreenAnchor{0.0f, 0.0f};
    Vector2 lastStageSize{0.0f, 0.0f};
    bool lastStageSizeValid = false;
    std::uint8_t showMenu = 1;
    std::uint8_t stageFocusRect = 1;
    std::uint8_t invalidated = 0;
    DisplayObject* focusedObject = nullptr;
    std::uint8_t keyboardFocusMode = 0;
    std::uint8_t drawFocusRect = 0;
    SwfDragState* dragState = nullptr;

    // Host callbacks, installed at load.
    std::function<bool()> focusRectQuery;
    // The SWF version that decides a text field's layout rules; unset counts as recent.
    std::function<std::int32_t(TextFieldObject&)> textFieldVersion;
    std::function<std::int32_t(DisplayObject&)> objectVersion;
    // Installed by the ActionScript 1/2 layer: whether a movie clip has button event handlers.
    std::function<bool(MovieClip*)> buttonClipPredicate;
    // May name another object whose content decides a button clip's hit test.
    std::function<DisplayObject*(MovieClip*)> hitAreaResolver;

    MulticastEvent<> Resized;
    // Raised whenever the view transform is computed again (script resize handlers).
    MulticastEvent<> ViewChanged;
    MulticastEvent<DisplayObject*> FocusLeaving;
    MulticastEvent<DisplayObject*, DisplayObject*> FocusChanged;
    MulticastEvent<DisplayObject*, DisplayObject*> ScriptFocusChanged;

    // Device pixels per Stage pixel; absent (0 or less) until the player publishes one.
    double contentsScaleFactor = 0.0;
};

}  // namespace Veltrane::Display
