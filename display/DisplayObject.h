// Base class of every node of the display list.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Color32.h"
#include "base/ColorTransform.h"
#include "base/GcObject.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane {
class GcTracer;
}

namespace Veltrane::Tags {
class SwfCharacter;
struct SwfFilter;
}  // namespace Veltrane::Tags

namespace Veltrane::Gfx {
struct Matrix4x4;
}

namespace Veltrane::Display {

class DisplayObject;
class DisplayObjectContainer;
class MovieClip;
class ButtonObject;
class Stage;
struct Scale9Mapping;

using Types::Color32;
using Types::ColorTransform;
using Types::Matrix2D;
using Types::Rect;
using Types::TwipsRect;
using Types::Vector2;

// How a container finds a child by name: the exact name index, the index
// that ignores case, or (any other value) a linear exact scan.
enum class NameLookupMode : std::int32_t { Exact = 0, IgnoreCase = 1, Scan = 2 };

// Process-wide state of the display list (main thread unless stated).
struct DisplayList {
    // Counts trees changed while script runtimes watch them.
    inline static std::uint64_t treeChangeCounter = 0;
    // Raised by every runtime that sets up ActionScript 3, lowered when it unloads.
    inline static std::int32_t treeChangeTrackingCount = 0;
    // Incremented by every child-list change of any container.
    inline static std::uint64_t displayListVersion = 0;
    // Number of (object, mask) pairs whose mask is another object.
    inline static std::atomic<std::int32_t> activeMaskCount{0};
    // Set once any blend shader program has been attached.
    inline static std::uint8_t blendShaderInUse = 0;
    // Which name lookup GetChildByNameHashed serves.
    inline static NameLookupMode nameLookupMode = NameLookupMode::Exact;
    // Clock of transform invalidations and cache updates.
    inline static std::uint64_t transformClock = 0;

    // Frame stamps of smooth motion.
    inline static std::uint64_t frameStamp = 2;
    inline static std::uint64_t previousFrameStamp = 1;
    inline static std::uint8_t movedThisFrame = 0;
    inline static std::uint8_t movedLastFrame = 0;
    inline static std::uint8_t smoothMotion = 0;

    // --- Drawing-time values of motion interpolation (set by the player shell) ---
    // In [0, 1] while drawing, -1 outside drawing.
    inline static float interpolationFraction = -1.0f;
    // Squared twips; a larger displacement is drawn without interpolation. 0 disables.
    inline static float teleportDistanceSquared = 0.0f;
    inline static float pointerX = 0.0f;
    inline static float pointerY = 0.0f;
    inline static std::uint8_t pointerMoved = 0;
    inline static std::int32_t interpolatedValueCount = 0;
    inline static std::int32_t followingPointerCount = 0;
    // --- end of drawing-time values ---

    // Called once per movie frame by the frame loop.
    static void AdvanceFrameStamp(bool full);
    // Smooth-motion bookkeeping of the developer tools after a full advance.
    static void NoteFrameAdvanced();
};

// Camera of a 3-D display object; made on first request by the script layer.
struct PerspectiveProjection {
    double fieldOfView = 55.0;
    double centerX = 0.0;
    double centerY = 0.0;
};

// Scroll positions before recent changes, for interpolated drawing.
struct ScrollHistory {
    std::uint64_t stamp = 0;
    std::uint64_t previousStamp = 0;
    float x = 0.0f;
    float y = 0.0f;
    float olderX = 0.0f;
    float olderY = 0.0f;
};

// Colour transforms before recent changes, for interpolated drawing.
struct ColorHistory {
    std::uint64_t stamp = 0;
    std::uint64_t previousStamp = 0;
    ColorTransform recorded;
    ColorTransform older;
};

// Stage points converted into an object's content space during one hit-test pass.
struct PointCache {
    std::int32_t passStamp = 0;
    std::int32_t count = 0;
    std::int32_t nextSlot = 0;
    Vector2 keys[3];
    Vector2 values[3];
};

class DisplayObject : public GcObject {
public:
    DisplayObject();
    ~DisplayObject() override;

    // --- Virtual operations, in slot order ---
    void Trace(GcTracer& tracer) override;
    virtual const char* GetClassName() const = 0;
    virtual std::uint16_t GetRatio() const;
    virtual bool IsInteractive() const;
    virtual DisplayObjectContainer* AsContainer();
    virtual MovieClip* AsMovieClip();
    virtual ButtonObject* AsButton();
    virtual void SetRatio(std::uint16_t value);
    virtual void InvalidateTransform();
    virtual TwipsRect GetLocalBounds() = 0;
    virtual TwipsRect GetLocalEdgeBounds();
    virtual TwipsRect GetLocalRenderBounds();
    virtual TwipsRect GetStageBounds();
    // Where the keyboard focus rectangle goes (stage twips): the stage bounds;
    // a button's is its hit area's.
    virtual TwipsRect GetFocusRectBounds();
    virtual bool HitTestPoint(bool shapeFlag, Vector2 stagePoint);
    virtual bool HitTestContent(bool shapeFlag, Vector2 stagePoint);
    virtual bool HitTestPointer(bool shapeFlag, Vector2 stagePoint);
    virtual bool HitTestMask(bool shapeFlag, Vector2 stagePoint);
    virtual void AdvanceFrame();
    virtual bool HasTimeline() const;
    virtual void OnRemoved();

    // --- Transform and colour ---
    void SetMatrix(const Matrix2D& m);
    void SetMatrixKeepDecomposition(const Matrix2D& m);
    void SetMatrix3D(std::shared_ptr<Gfx::Matrix4x4> m);
    void WrapMatrixToFixedPoint();
    void SetX(double x);
    void SetY(double y);
    double GetScaleX();
    double GetScaleY();
    double GetScaleXPercent();
    double GetScaleYPercent();
    double GetRotation();
    void SetScaleXPercent(double percent);
    void SetScaleYPercent(double percent);
    void SetRotation(double degrees);
    void SetColorTransform(const ColorTransform& ct);
    void SetAlpha(float multiplier);
    void UpdateConcatenatedTransform();
    const Matrix2D& GetRenderMatrix();
    const Matrix2D& GetConcatenatedMatrix();
    const ColorTransform& GetConcatenatedColorTransform();
    // Fills the scale, rotation and skew view of the matrix.
    void ComputeDecomposition();

    // --- Names ---
    void SetName(const std::optional<std::u16string>& newName);
    void SetNameString(const std::u16string& newName);
    static bool IsAutoInstanceName(const std::u16string& s);
    // A flag that becomes 1 once some object takes the name; null when the
    // name already names an object or cannot be watched.
    static std::uint8_t* WatchName(const std::u16string& s);

    // --- Other state ---
    void SetMask(DisplayObject* m);
    void SetScrollRect(const std::optional<Rect>& r);
    void SetScale9Grid(const std::optional<Rect>& g);
    void SetOpaqueBackground(const std::optional<Color32>& c);
    void SetBlendShaderProgram(std::shared_ptr<void> program);
    void SetVisible(bool v);
    Stage* GetStage();
    DisplayObject* GetRoot();
    static void MarkTreeChanged(DisplayObject* object);
    std::u16string GetTargetPath();
    bool TakesFrameAdvance();

    // --- 3-D transforms and perspective projection (points in twips unless stated) ---
    Vector2 GlobalToLocal3D(Vector2 stagePoint);
    Vector2 LocalToGlobal3D(Vector2 localPoint);
    // Pixels in, pixels out.
    Vector2 Local3DToGlobal(double x, double y, double z);
    // True with the focal length and centre (pixels) when a perspective is defined here.
    bool GetPerspective(double& focalLength, double& centerX, double& centerY);
    Gfx::Matrix4x4 GetProjectionMatrix();
    Gfx::Matrix4x4 GetConcatenatedMatrix3D(bool applyOwnOffset);
    // This object's 4x4 matrix (pixels), with or without its scroll offset.
    Gfx::Matrix4x4 GetLocalMatrix4x4(bool applyScrollOffset) const;
    static bool HasMatrix3DInChain(const DisplayObject* object);

    // --- Bounds, sizes, point conversion and hit tests ---
    static TwipsRect ComputeBoundsInSpace(DisplayObject* object, const Matrix2D& space, bool edges);
    TwipsRect GetBoundsRect();
    TwipsRect GetEdgeRect();
    TwipsRect GetVisibleBounds(DisplayObject* target);
    TwipsRect MapRectToSpace(const TwipsRect& rect, DisplayObject* target);
    double GetWidth();
    double GetHeight();
    void SetWidth(double width);
    void SetHeight(double height);
    float GetPlainWidth();
    float GetPlainHeight();
    Rect GetPixelBounds(const std::optional<Matrix2D>& space);
    Vector2 LocalToGlobal(Vector2 p);
    Vector2 ContentToGlobal(Vector2 p);
    Vector2 GlobalToLocal(Vector2 p);
    Vector2 GlobalToContent(Vector2 p);
    bool TryGlobalToLocal(Vector2 p, Vector2& result);
    Vector2 GlobalToLocalSnapped(Vector2 p);
    bool PassesHitClip(Vector2 p);
    bool IsInsideScrollRect(Vector2 p);
    bool HitTestBoundsAt(bool shapeFlag, Vector2 p);
    bool IsClipLayer() const;
    bool HasLeafContent();
    bool IsUsedAsMask() const;
    DisplayObject* GetTopmostObjectAt(Vector2 p);
    std::vector<DisplayObject*> GetTopmostAt(Vector2 p);
    // Pointer target below p; false when nothing was hit. |target| may be null on a hit.
    bool FindPointerTarget(Vector2 p, DisplayObject*& target);
    DisplayObject* FindButtonTarget(Vector2 p);
    bool HitTestButtonClip(Vector2 p);
    void CollectObjectsUnderPoint(Vector2 p, std::vector<DisplayObject*>& out);
    // --- end of bounds, sizes, point conversion and hit tests ---

    // --- Motion interpolation ---
    void RecordMatrixHistory(const Matrix2D& oldMatrix);
    void RecordColorHistory(const ColorTransform& oldColorTransform);
    void RecordScrollHistory(Vector2 oldScrollPosition);
    Matrix2D GetInterpolatedMatrix();
    Matrix2D GetInterpolatedLocalMatrix();
    Matrix2D GetInterpolatedConcatenatedMatrix();
    std::optional<Rect> GetInterpolatedScrollRect();
    ColorTransform GetInterpolatedColorTransform();
    bool UpdatePointerFollow();
    // --- end of motion interpolation ---

    // --- Scale-9 grid ---
    bool ComputeScale9Mapping(Scale9Mapping& mapping);
    // --- end of scale-9 grid ---

    // --- Fields, in layout order ---
    GcObject* scriptState = nullptr;  // Avm2::Avm2DisplayState
    DisplayObjectContainer* parent = nullptr;
    std::uint64_t instanceId = 0;
    std::uint8_t registeredRoot = 0;
    std::uint64_t changeStamp = 0;
    std::uint8_t namedByPlacement = 0;
    std::int32_t depth = 0;
    std::uint8_t createdByTimeline = 0;
    std::uint8_t spareFlag = 0;
    GcObject* bindingOwner = nullptr;
    std::uint8_t timelineOriginOnSwap = 0;
    // An ActionScript 3 script re-added or re-ordered this timeline object:
    // timeline removes only unmap its depth.
    std::uint8_t scriptReordered = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    std::uint16_t characterId = 0;
    std::int32_t movieId = 0;
    std::int32_t clipDepth = 0;
    std::uint8_t blendMode = 0;
    GcObject* blendShader = nullptr;
    std::vector<std::shared_ptr<Tags::SwfFilter>> filters;
    std::uint8_t cacheAsBitmap = 0;
    std::uint8_t renderFlag = 0;
    std::uint16_t ratio = 0;
    std::uint8_t mouseEnabled = 1;
    std::uint8_t interactionFlag = 1;
    std::uint8_t mouseChildren = 1;
    std::uint8_t doubleClickEnabled = 0;
    std::optional<std::int32_t> tabIndex;
    std::optional<bool> tabEnabled;
    std::optional<bool> tabChildren;
    std::optional<bool> focusRect;
    std::shared_ptr<PerspectiveProjection> perspectiveProjection;
    Matrix2D matrix;
    ColorTransform colorTransform;
    std::uint8_t visible = 1;
    std::optional<std::u16string> name;
    std::uint8_t nameGivenAsString = 0;
    Matrix2D renderMatrix;
    Matrix2D concatenatedMatrix;
    ColorTransform concatenatedColorTransform;
    std::uint8_t transformDirty = 1;
    std::uint8_t decompositionValid = 0;
    double scaleXPercent = 100.0;
    double scaleYPercent = 100.0;
    double rotationDegrees = 0.0;
    double skewRadians = 0.0;
    std::uint8_t scriptTransformed = 0;
    std::uint8_t rawMatrix = 0;
    Color32 opaqueBackground;
    std::uint8_t hasOpaqueBackground = 0;
    Rect scrollRect;
    std::uint8_t hasScrollRect = 0;
    Rect scale9Grid;
    std::uint8_t hasScale9Grid = 0;
    DisplayObject* mask = nullptr;
    DisplayObject* maskOwner = nullptr;
    std::shared_ptr<void> blendShaderProgram;
    std::shared_ptr<Gfx::Matrix4x4> matrix3D;

    // Motion history.
    std::uint64_t historyStamp = 0;
    std::uint64_t previousHistoryStamp = 0;
    std::uint64_t placementStamp = 0;
    Matrix2D previousMatrix;
    Matrix2D olderMatrix;
    std::uint8_t followingPointer = 0;
    std::uint8_t followCountX = 0;
    std::uint8_t followCountY = 0;
    float followOffsetX = 0.0f;
    float followOffsetY = 0.0f;
    std::uint64_t followCheckedStamp = 0;
    std::unique_ptr<ScrollHistory> scrollHistory;
    std::unique_ptr<ColorHistory> colorHistory;
    std::unique_ptr<PointCache> pointCache;

    // Transform clock values of the last invalidation and the last update of
    // the caches: the caches are stale while any ancestor-or-self was
    // invalidated after they were computed.
    std::uint64_t transformInvalidatedAt = 0;
    std::uint64_t transformComputedAt = 0;

private:
    // Records the history when the matrix differs from |oldMatrix|, then invalidates.
    void MatrixChanged(const Matrix2D& oldMatrix);
};

}  // namespace Veltrane::Display
