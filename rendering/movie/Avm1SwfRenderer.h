// Draws the display list of an ActionScript 1/2 or script-less movie into a
// render target, recording everything into a command buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Color32.h"
#include "base/GcRoot.h"
#include "base/ColorTransform.h"
#include "base/TwipsRect.h"
#include "gfx/Matrix4x4.h"
#include "gfx/MaterialPropertyBlock.h"
#include "base/Matrix2D.h"
#include "gfx/RenderTargetIdentifier.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"
#include "rendering/movie/SwfShapePrefetch.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}
namespace Veltrane::Gfx {
class CommandBuffer;
class Material;
class Mesh;
class Shader;
}  // namespace Veltrane::Gfx
namespace Veltrane::Display {
class BitmapObject;
class SwfBitmapSurface;
class ShapeObject;
class DisplayObject;
class DisplayObjectContainer;
class StaticTextObject;
class Stage;
class TextFieldObject;
class VideoObject;
}  // namespace Veltrane::Display
namespace Veltrane::Tags {
struct SwfFilter;
struct SwfGradientEntry;
struct SwfShapeData;
}  // namespace Veltrane::Tags
namespace Veltrane::Gfx {
class RenderTexture;
class Texture;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Rendering {
class SwfDeviceFontProvider;
class SwfMeshCache;
class SwfTextureCache;
struct ShapeMesh;

// How a material paints and how it treats the stencil.
enum class SwfPaintKind : uint8_t { Solid = 0, Gradient = 1, Bitmap = 2 };
enum class SwfStencilPass : uint8_t { Content = 0, MaskWrite = 1, MaskClear = 2 };

// The off-screen rectangle laid out around an object for a filter chain: its
// corner in drawing units snapped to the pixel grid, its pixel size, and the
// matrices that place content in it and put it back. All zero when layout fails.
struct FilterRegion {
    float originX = 0, originY = 0;
    float localWidth = 0, localHeight = 0;
    float pixelScaleX = 0, pixelScaleY = 0;
    float targetPixelScaleX = 0, targetPixelScaleY = 0;
    int32_t pixelWidth = 0, pixelHeight = 0;
    Gfx::Matrix4x4 quadMatrix;
    Gfx::Matrix4x4 contentMatrix;
    Gfx::Matrix4x4 targetQuadMatrix;
};

// A rectangle in drawing units.
struct RenderRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// A text field's selection as the runtime shows it: highlight rectangles,
// the selected character range and the caret, in the field's own pixels.
struct TextFieldSelection {
    std::vector<RenderRect> highlights;
    Types::Color32 highlightColor{0, 0, 0, 255};
    int32_t start = -1, end = -1;
    bool caretVisible = false;
    RenderRect caret;
    Types::Color32 caretColor{0, 0, 0, 255};
};

class Avm1SwfRenderer {
public:
    // Masks are written only below this stencil level.
    static constexpr int32_t kMaxStencilLevel = 200;

    explicit Avm1SwfRenderer(Core::SwfDiagnostics* diagnostics);
    virtual ~Avm1SwfRenderer();
    Avm1SwfRenderer(const Avm1SwfRenderer&) = delete;
    Avm1SwfRenderer& operator=(const Avm1SwfRenderer&) = delete;

    // Releases the cached materials, the unit quad and the shader; afterwards
    // nothing is drawn. May run more than once.
    void Dispose();

    uint32_t GetDrawCallCount() const { return drawCalls_; }
    uint32_t GetVisitedObjectCount() const { return visitedObjects_; }
    int32_t GetAntiAliasingSamples() const { return antiAliasingSamples_; }
    // Stores the sample count the device supports for the request (1, 2, 4 or 8,
    // halved to the device's maximum); cache and filter targets use it.
    void SetAntiAliasingSamples(int32_t count);
    bool GetHighQualityText() const { return highQualityText_; }
    void SetHighQualityText(bool on) { highQualityText_ = on; }
    void SetRenderScale(float scale);
    float GetRenderScale() const { return renderScale_; }
    // (width x height x 4) / scale^2 of the last frame drawn above render scale 2, else 0.
    double GetPixelBudget() const { return pixelBudget_; }
    bool HasVectorShader() const { return shader_ != nullptr; }

    // Draws a stage into the target (width and height below 1 count as 1).
    // The walk keeps an explicit guard on the native stack: a display list
    // deeper than the stack allows is cut with a warning.
    void DrawFrame(Gfx::CommandBuffer* commands, Display::Stage* stage, Gfx::RenderTargetIdentifier target,
                   int32_t width, int32_t height);

    // BitmapData.draw of a display object, and the page draw of bitmap printing
    // (SwfPrinting::RenderPage): draws it into a surface's
    // GPU copy under a matrix (pixels, translation in twips) and colour
    // transform, its own transform left out. Needs the GL thread.
    using SurfaceDraw = std::function<void(Display::DisplayObject*, const std::shared_ptr<Display::SwfBitmapSurface>&,
                                           const Types::Matrix2D&, const Types::ColorTransform&)>;
    SurfaceDraw MakeSurfaceDraw();
    // A surface larger than one texture has no full-size GPU copy: it is drawn
    // tile by tile, each tile seeded from and read back into its CPU picture.
    // Tiles are at most |tileLimit| (0: the surfaces' texture limit, at most 4096).
    void DrawIntoOversizedSurface(Display::DisplayObject* object, Display::SwfBitmapSurface& surface,
                                  const Types::Matrix2D& matrix, const Types::ColorTransform& cx,
                                  int32_t tileLimit = 0);
    // BitmapData.draw of a display object for a script: one filled rectangle is
    // written straight into the CPU pixels, anything else is rendered. With a
    // clip (surface pixels; a negative size counts from the other edge) only the
    // clip's part of the surface changes, nothing at all when the clip misses it,
    // and the answer is true: the clip was applied. An oversized surface takes no
    // clip: false, and nothing is drawn. Without a clip the answer is false.
    // Rendered with the sample count of SetAntiAliasingSamples.
    // The pixels of a width x height bitmap such a draw can change (filters
    // included, 4 pixels to spare); none for the stage, an object whose bounds
    // are not known, or one that misses the bitmap.
    std::optional<Types::RectInt> ScriptDrawBounds(Display::DisplayObject* object, int32_t width, int32_t height,
                                                   const Types::Matrix2D& matrix);
    // The part of a large surface (65536 pixels or more) a script draw redraws:
    // the object's bounds with 4 pixels to spare, grown to power-of-two sides
    // of at least 64 (cut to the surface) so targets can be reused; none when
    // that would be more than half the surface, the bounds are not known, or
    // VELTRANE_DRAW_REGION is "0" (which also leaves ScriptDrawBounds empty).
    std::optional<Types::RectInt> ChooseScriptDrawRegion(Display::DisplayObject* object,
                                                         const Display::SwfBitmapSurface& surface,
                                                         const Types::Matrix2D& matrix);
    bool DrawIntoScriptSurface(Display::DisplayObject* object,
                               const std::shared_ptr<Display::SwfBitmapSurface>& surface, const Types::Matrix2D& matrix,
                               const Types::ColorTransform& cx, const std::optional<Types::RectInt>& clip);

    // Letterbox bars: the shell's colour, and whether the movie's own content
    // covers the area around the stage (then no bars are drawn).
    void SetLetterboxColor(Types::Color32 colour) { letterboxColor_ = colour; }
    void SetSurroundingsCovered(bool covered) { surroundingsCovered_ = covered; }

    // One cached material per (paint, blend, level, pass); null without the shader.
    std::shared_ptr<Gfx::Material> GetMaterial(SwfPaintKind kind, uint8_t blend, int32_t level, SwfStencilPass pass);
    static uint64_t MaterialKey(SwfPaintKind kind, uint8_t blend, int32_t level, SwfStencilPass pass);
    static std::string BlendModeName(uint8_t blend);
    // Writes the blend factors of a blend mode on a material, warning about the
    // modes drawn as Normal.
    void ApplyBlendState(Gfx::Material& material, uint8_t blend);
    static void ApplyStencilState(Gfx::Material& material, int32_t level, SwfStencilPass pass);
    void DrawStencilQuad(Gfx::CommandBuffer* commands, const Gfx::Matrix4x4& matrix, int32_t level,
                         SwfStencilPass pass);
    // A solid rectangle in the pixel space of |matrix|; colour tinted by |cx|.
    void FillRect(Gfx::CommandBuffer* commands, Types::Color32 colour, const Types::ColorTransform& cx, int32_t level,
                  SwfStencilPass pass, float x, float y, float width, float height, const Gfx::Matrix4x4& matrix,
                  uint8_t blend);
    // Normal and Normal1 take the blend mode inherited from the containers.
    uint8_t EffectiveBlend(uint8_t mode) const { return mode < 2 ? inheritedBlend_ : mode; }

    // The walk that asks the mesh caches for a draw's shapes before it starts.
    const SwfShapePrefetch& ShapePrefetch() const { return prefetch_; }

    // Finds the mesh cache of the movie a display object comes from.
    using MeshCacheResolver = std::function<SwfMeshCache*(int32_t movieId)>;
    void SetMeshCacheResolver(MeshCacheResolver resolver) { meshCaches_ = std::move(resolver); }

    // Finds the texture cache of a movie: bitmap fills whose bitmap a script
    // surface holds are drawn from that surface's current picture.
    using TextureCacheResolver = std::function<SwfTextureCache*(int32_t movieId)>;
    void SetTextureCacheResolver(TextureCacheResolver resolver) { textureCaches_ = std::move(resolver); }

    // Bitmap fills and gradient ramps of a movie's meshes come from its
    // texture cache; the cache must outlive the mesh cache's use of it.
    static void InstallTextureSources(SwfMeshCache& meshes, SwfTextureCache& textures);

    // Half-octave steps of a shape's drawing scale against the view scale, and
    // the skew of stroked shapes in eighths (64 when unknown); false when the
    // plain mesh serves.
    struct ScaleSteps {
        int32_t x = 0, y = 0, skew = 0;
    };
    bool ComputeScaleSteps(const Tags::SwfShapeData& shape, const Gfx::Matrix4x4& matrix, ScaleSteps& steps) const;

    // Records the draw of one sub-mesh of a shape mesh with its paint. With
    // the movie's texture cache a bitmap paint is drawn from the surface that
    // now holds its bitmap, and not at all once that surface is disposed.
    // |count| > 1 draws that many following vertex-colour paints with it.
    void DrawMeshPaint(Gfx::CommandBuffer* commands, const ShapeMesh& mesh, size_t index,
                       const Types::ColorTransform& cx, int32_t level, const Gfx::Matrix4x4& matrix,
                       SwfStencilPass pass, uint8_t blend, SwfTextureCache* textures = nullptr, size_t count = 1);

    // Draws one object under |matrix| (its own pixels to target pixels) and
    // |cx|, which replace its own transform; invisible objects are drawn too.
    void DrawObjectToTarget(Gfx::CommandBuffer* commands, Display::DisplayObject* object, const Gfx::Matrix4x4& matrix,
                            const Types::ColorTransform& cx, Gfx::RenderTargetIdentifier target, int32_t width,
                            int32_t height);
    bool IsOffscreenDraw() const { return offscreenDraw_; }

    // The container walk: clip layers mask their depth range through the
    // stencil; fully transparent subtrees are cut.
    void DrawChildren(Gfx::CommandBuffer* commands, Display::DisplayObjectContainer* container, int32_t level,
                      const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    void DrawDisplayObject(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                           SwfStencilPass pass, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx,
                           bool forceVisible, bool applyOwn, bool checkMask = true);
    // Gathers the objects that serve as script masks under |root|; they are
    // not drawn as content this frame. A heap walk: any depth is fine.
    void CollectScriptMasks(Display::DisplayObject* root);
    // The mask drawn where it stands on the stage, in the drawing space of
    // the masked object's parent.
    static Gfx::Matrix4x4 ScriptMaskMatrix(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix);

    // An object's local matrix, colour transform and scroll rectangle as drawn
    // this frame: interpolated between frames while the display list
    // interpolates motion, else the stored values.
    static Types::Matrix2D GetDrawingLocalMatrix(Display::DisplayObject* object);
    static Types::ColorTransform GetDrawingColorTransform(Display::DisplayObject* object);
    static bool GetDrawingScrollRect(Display::DisplayObject* object, Types::Rect& rect);

    // Target pixels (y down, origin top-left) to clip space.
    static Gfx::Matrix4x4 TargetProjection(float width, float height);

    // Moves each edge of an axis-aligned quad that lies within a pixel of the
    // viewport's edge, or beyond it, 64 pixels past that edge.
    static Gfx::Matrix4x4 ExtendQuadToViewport(const Gfx::Matrix4x4& quad, float viewportWidth, float viewportHeight);

    // Pictures: bitmaps (library bitmaps and script surfaces) and video frames.
    void DrawBitmap(Gfx::CommandBuffer* commands, Display::BitmapObject* bitmap, const Types::ColorTransform& cx,
                    int32_t level, SwfStencilPass pass, const Gfx::Matrix4x4& matrix, uint8_t blend);
    void DrawVideo(Gfx::CommandBuffer* commands, Display::VideoObject* video, const Types::ColorTransform& cx,
                   int32_t level, SwfStencilPass pass, const Gfx::Matrix4x4& matrix, uint8_t blend);
    // Auto snapping applies only to an unscaled, unrotated matrix; snapped
    // translations land on whole pixels.
    static Gfx::Matrix4x4 SnapBitmapMatrix(uint8_t snapping, const Gfx::Matrix4x4& matrix);
    // The shared 1 x 1 white texture single-colour surfaces are drawn with.
    std::shared_ptr<Gfx::Texture2D> UniformTexelTexture();
    static Types::ColorTransform TintColorTransform(Types::Color32 colour, const Types::ColorTransform& cx);

    // Text: glyph origins moved onto the pixel grid (whole pixels, or thirds
    // of a pixel horizontally for sub-pixel fitting) when the CSM word asks.
    Gfx::Matrix4x4 SnapGlyphMatrix(uint32_t csm, const Gfx::Matrix4x4& matrix) const;
    void DrawStaticText(Gfx::CommandBuffer* commands, Display::StaticTextObject* text, const Types::ColorTransform& cx,
                        int32_t level, SwfStencilPass pass, const Gfx::Matrix4x4& matrix, uint8_t blend);
    void DrawTextField(Gfx::CommandBuffer* commands, Display::TextFieldObject* field, const Types::ColorTransform& cx,
                       int32_t level, SwfStencilPass pass, const Gfx::Matrix4x4& matrix, uint8_t blend);
    struct PixelRect {
        bool aligned = false;
        float x = 0, y = 0, width = 0, height = 0;
        Gfx::Matrix4x4 matrix;
    };
    PixelRect ComputeTextFieldPixelRect(float px, float py, float width, float height,
                                        const Gfx::Matrix4x4& matrix) const;
    void FillTextFieldRect(Gfx::CommandBuffer* commands, Types::Color32 colour, const Types::ColorTransform& cx,
                           int32_t level, SwfStencilPass pass, float x, float y, float width, float height,
                           const Gfx::Matrix4x4& matrix, uint8_t blend);
    void DrawRectOutline(Gfx::CommandBuffer* commands, Types::Color32 colour, const Types::ColorTransform& cx,
                         int32_t level, SwfStencilPass pass, float x, float y, float width, float height,
                         const Gfx::Matrix4x4& matrix, uint8_t blend);
    // The text of a field, clipped to its text area: embedded-font glyphs, or
    // device text. Characters in [selectionStart, selectionEnd) keep their
    // own colour (the highlight shows under them).
    void DrawTextFieldGlyphs(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                             const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass, float x, float y,
                             float width, float height, const Gfx::Matrix4x4& matrix, uint8_t blend, bool device,
                             int32_t selectionStart = -1, int32_t selectionEnd = -1);
    // Answers a field's selection (false: none); installed by the runtime.
    using TextSelectionProvider = std::function<bool(Display::TextFieldObject*, TextFieldSelection&)>;
    void SetTextSelectionProvider(TextSelectionProvider provider) { textSelections_ = std::move(provider); }
    // Device text: the host-font text image the device-font layer renders at the current scale.
    void DrawDeviceFontText(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                            const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                            const Gfx::Matrix4x4& matrix, uint8_t blend);
    // Device text as host-font outlines: each glyph a cached mesh drawn like a
    // shape, tinted by its run colour; x is stretched by the layout scale.
    void DrawHostGlyphRuns(Gfx::CommandBuffer* commands, Display::TextFieldObject* field,
                           const std::vector<SwfDeviceFontProvider::OutlineGlyph>& glyphs, float layoutScale,
                           const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                           const Gfx::Matrix4x4& matrix, uint8_t blend);
    // Outline glyph meshes are cached under (face id | 2^29) x 2^32 + glyph.
    static uint64_t HostGlyphMeshKey(uint32_t faceId, int32_t glyph) {
        return (static_cast<uint64_t>(faceId | 0x20000000u) << 32) | static_cast<uint32_t>(glyph);
    }
    // The provider device text is laid out with: the one given, else one of the renderer's own.
    void SetDeviceFontProvider(SwfDeviceFontProvider* provider) { deviceFonts_ = provider; }
    SwfDeviceFontProvider* DeviceFontProvider();
    // The text anti-aliasing parameters of a field's device text.
    static void TextCsmValues(bool advanced, bool highQuality, float thickness, float sharpness, float out[4]);
    // Glyph meshes of embedded fonts are cached under 2^62 + font id x 2^32 + glyph.
    static uint64_t GlyphMeshKey(uint16_t fontId, uint32_t glyph) {
        return (uint64_t{1} << 62) + (static_cast<uint64_t>(fontId) << 32) + glyph;
    }

    // scale9Grid: the object drawn once per non-empty cell, clipped to the cell.
    bool DrawScale9(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level, SwfStencilPass pass,
                    bool ignoreBlend, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    // Scale-9 attempt, scroll-rectangle clip, then the per-class draw.
    void DrawObjectContent(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                           SwfStencilPass pass, bool ignoreBlend, const Gfx::Matrix4x4& matrix,
                           const Types::ColorTransform& cx, bool allowScale9);

    // Off-screen drawing: target context, regions, bounds and the filter chain.
    bool HasExplicitTarget() const { return hasExplicitTarget_; }
    int32_t FilterDepth() const { return filterDepth_; }
    float PixelScaleX() const { return pixelScaleX_; }
    float PixelScaleY() const { return pixelScaleY_; }
    void SetPixelBudgetForTesting(double budget) { pixelBudget_ = budget; }
    bool LayoutRegion(FilterRegion& region, bool clampToVisibleArea, const RenderRect& bounds) const;
    Gfx::Matrix4x4 SnapToPixels(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix);
    bool ComputeRenderBounds(Display::DisplayObject* object, RenderRect& out, bool includeFilters, bool force,
                             const Gfx::Matrix4x4& matrix);
    bool TryGetRenderBounds(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix, RenderRect& out);
    static void ExpandBoundsByFilters(RenderRect& rect, const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters,
                                      float scaleX, float scaleY);
    static bool HasEffectiveFilters(const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters);
    static bool IsEffectiveFilter(const Tags::SwfFilter* filter);
    static bool IsIdentityColorMatrix(const std::vector<float>& matrix);
    bool DrawWithFilters(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                         const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    // Warned once per key until the filter resources are released.
    void WarnOnce(const std::string& key, const std::string& message);
    void ReleaseFilterResources();
    bool HasFilterMaterial() const { return filterMaterial_ != nullptr; }
    std::shared_ptr<Gfx::Material> GetCompositeMaterial(uint8_t blend, int32_t level);
    // The filter shader's pass that draws a premultiplied image as it is.
    static constexpr int32_t kFilterCompositePass = 7;
    uint32_t GetFilterPassCount() const { return filterPasses_; }
    // Gradient filters: stops sampled into a 256 x 1 ramp (bytes R, G, B, A; R lowest).
    static uint32_t SampleGradientStops(const std::vector<Tags::SwfGradientEntry>& stops, int32_t position);
    std::shared_ptr<Gfx::Texture2D> GetGradientRampTexture(const Tags::SwfFilter& filter);
    size_t GradientRampCount() const { return gradientRamps_.size(); }

    // Blend layers and destination-copy blending.
    static int32_t DestinationBlendKind(uint8_t mode);
    std::shared_ptr<Gfx::Material> GetDestinationBlendMaterial(int32_t kind, int32_t level);
    bool DrawBlendLayer(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                        const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    static bool NeedsLayerIsolation(Display::DisplayObject* object, int32_t depth);
    static int32_t CountDrawnParts(Display::DisplayObject* object, int32_t limit);
    // Soft masks: a bitmap-drawn object masked by the alpha of a bitmap-drawn mask.
    bool DrawWithSoftMask(Gfx::CommandBuffer* commands, Display::DisplayObject* object, bool forceVisible,
                          bool applyOwn, int32_t level, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    // Whether drawing the object would read the surface: as a bitmap, or as a
    // bitmap fill of a shape anywhere in its subtree, masks and button states.
    bool DisplayTreeUsesBitmap(Display::DisplayObject* object, const Display::SwfBitmapSurface* surface);
    // Answers whether bitmap id of a movie is drawn from the surface (the movie's texture cache).
    using BitmapSurfaceQuery =
        std::function<bool(int32_t movieId, uint16_t bitmapId, const Display::SwfBitmapSurface* surface)>;
    void SetBitmapSurfaceQuery(BitmapSurfaceQuery query) { bitmapSurfaceQuery_ = std::move(query); }

    // cacheAsBitmap: an unchanged object is drawn as one quad of its cached image.
    bool DrawFromBitmapCache(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                             const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    void RemoveBitmapCacheEntry(Display::DisplayObject* object);
    void ClearBitmapCaches();
    void NextFrameStamp() { frameStamp_ = frameStamp_ == 0xFFFFFFFFu ? 1u : frameStamp_ + 1; }
    uint32_t FrameStamp() const { return frameStamp_; }
    void SetFrameStampForTesting(uint32_t stamp) { frameStamp_ = stamp; }
    void SweepStaleBitmapCaches();
    uint64_t ComputeContentSignature(Display::DisplayObject* object, bool includeLocalMatrix,
                                     const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    static int32_t PadCacheSize(int32_t n);
    static bool CacheTextureFits(const Gfx::RenderTexture* texture, int32_t width, int32_t height, bool exact);
    // The cached image of an object, for tests and diagnostics; null without one.
    std::shared_ptr<Gfx::RenderTexture> GetCachedTexture(Display::DisplayObject* object) const;
    size_t BitmapCacheCount() const { return bitmapCache_.size(); }
    size_t FilterOutputCount() const { return filterOutputs_.size(); }
    int64_t FilterOutputPixels() const { return filterOutputPixels_; }
    // Largest cached image side; tests stand for smaller devices with it (0: the device's).
    static void SetMaxCacheSideForTesting(int32_t side);
    // Script draws keep each target within this many bytes (0: the normal budget).
    static void SetScriptLayerBudgetForTesting(int64_t bytes);
    static int32_t MaxCacheSide();
    // The stage's bitmap size rule for the object's whole image (bounds in drawing units, before any clamping).
    bool BitmapSizeAllowed(Display::DisplayObject* object, const RenderRect& bounds) const;

private:
    // The GPU part of a surface draw: the whole picture, or only |area| of it
    // (drawn in a temporary target seeded with that part and copied back).
    void DrawIntoSurfaceOnGpu(Display::DisplayObject* object, Display::SwfBitmapSurface& surface,
                              const Types::Matrix2D& matrix, const Types::ColorTransform& cx,
                              const std::optional<Types::RectInt>& area);
    struct TargetState {
        Gfx::RenderTargetIdentifier target;
        int32_t pixelWidth = 1, pixelHeight = 1;
        float viewport[4] = {0, 0, 1, 1};
        float visible[4] = {0, 0, 1, 1};
        float pixelScaleX = 1, pixelScaleY = 1;
        float offscreenScaleX = 1, offscreenScaleY = 1;
    };
    struct FilterIds {
        int32_t a = -1, b = -1, c = -1;
    };
    struct FilterTargets {
        FilterIds ids;
        bool b = false, c = false;
    };
    TargetState SaveTargetState() const;
    void RestoreTargetState(const TargetState& state);
    void SetTargetViewport(Gfx::CommandBuffer* commands, float x, float y, float width, float height);
    FilterIds GetFilterTargetIds(int32_t depth);
    FilterTargets EnterFilterLevel(Gfx::CommandBuffer* commands, const FilterRegion& region, bool withB, bool withC);
    void LeaveFilterLevel(Gfx::CommandBuffer* commands, const FilterTargets& targets, const TargetState& saved);
    void BindFilterSource(Gfx::CommandBuffer* commands, int32_t id, const FilterRegion& region);
    void DrawFilterPass(Gfx::CommandBuffer* commands, int32_t id, const FilterRegion& region, int32_t shaderPass);
    void FilterScale(Display::DisplayObject* object, const Gfx::Matrix4x4& matrix, float& x, float& y) const;
    int32_t RunFilterList(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids, const FilterRegion& region,
                          const std::vector<std::shared_ptr<Tags::SwfFilter>>& filters, float scaleX, float scaleY);
    int32_t RenderBlurFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                             const FilterRegion& region, int32_t passes, float sizeX, float sizeY);
    int32_t RenderColorMatrixFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                    const FilterRegion& region, const Tags::SwfFilter& filter);
    int32_t RenderShadowOrGlowFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                     const FilterRegion& region, const Tags::SwfFilter& filter, float sizeX,
                                     float sizeY, float scaleY, int32_t passes);
    int32_t RenderBevelFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                              const FilterRegion& region, const Tags::SwfFilter& filter, float sizeX, float sizeY,
                              float scaleY, int32_t passes, bool gradient);
    int32_t RenderGradientGlowFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                     const FilterRegion& region, const Tags::SwfFilter& filter, float sizeX,
                                     float sizeY, float scaleY, int32_t passes);
    int32_t RenderConvolutionFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                    const FilterRegion& region, const Tags::SwfFilter& filter);
    int32_t RenderDisplacementMapFilter(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                        const FilterRegion& region, const Tags::SwfFilter& filter, float scaleX,
                                        float scaleY);
    int32_t ApplyColorTransformStep(Gfx::CommandBuffer* commands, int32_t input, const FilterIds& ids,
                                    const FilterRegion& region, const Types::ColorTransform& cx);
    void SetUpFilterMaterial();
    void EndTarget();
    void DrawWithDestinationBlend(Gfx::CommandBuffer* commands, const Gfx::RenderTargetIdentifier& source,
                                  const Gfx::Matrix4x4& quad, int32_t kind, int32_t level, float texelX, float texelY,
                                  float sizeX, float sizeY);
    bool ShapeUsesBitmap(Display::ShapeObject* shape, const Display::SwfBitmapSurface* surface);

    struct BitmapCacheEntry {
        GcRoot<Display::DisplayObject> owner;
        std::shared_ptr<Gfx::RenderTexture> texture;
        uint64_t signature = 0;
        float placement[4] = {0, 0, 0, 0};
        int32_t width = 0, height = 0;
        uint32_t lastUsed = 0;
    };
    struct FilterOutputEntry {
        GcRoot<Display::DisplayObject> owner;
        std::shared_ptr<Gfx::RenderTexture> texture;
        uint64_t signature = 0;
        int32_t width = 0, height = 0;
        uint32_t lastUsed = 0;
        bool valid = false;
        Gfx::Matrix4x4 quadMatrix;
        float translation[2] = {0, 0};
    };
    void RenderIntoCache(Gfx::CommandBuffer* commands, Display::DisplayObject* object, BitmapCacheEntry& entry,
                         const FilterRegion& region, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    void DrawCachedBitmap(Gfx::CommandBuffer* commands, BitmapCacheEntry& entry, const FilterRegion& region,
                          Display::DisplayObject* object, int32_t level);
    void SignatureWalk(uint64_t& state, Display::DisplayObject* object, bool includeLocalMatrix);
    std::shared_ptr<FilterOutputEntry> AcquireFilterOutputEntry(Display::DisplayObject* object, int32_t width,
                                                                int32_t height);
    void DrawFilterOutput(Gfx::CommandBuffer* commands, FilterOutputEntry& entry, const Gfx::Matrix4x4& matrix,
                          Display::DisplayObject* object, int32_t level, const Types::ColorTransform& cx);
    // The property block that makes the composite pass apply |cx|; null for the identity.
    const Gfx::MaterialPropertyBlock* CompositeColour(const Types::ColorTransform& cx);
    void RemoveFilterOutputEntry(Display::DisplayObject* object);
    void SweepFilterOutputCache();
    void ClearFilterOutputCache();

    struct TimelineMaskEntry {
        int32_t clipDepth = 0;
        Display::DisplayObject* mask = nullptr;
    };
    void DrawObjectByType(Gfx::CommandBuffer* commands, Display::DisplayObject* object, int32_t level,
                          SwfStencilPass pass, bool ignoreBlend, const Gfx::Matrix4x4& matrix,
                          const Types::ColorTransform& cx);
    void DrawShape(Gfx::CommandBuffer* commands, Display::ShapeObject* shape, const Types::ColorTransform& cx,
                   int32_t level, SwfStencilPass pass, const Gfx::Matrix4x4& matrix, uint8_t blend);
    void ClearMaskEntriesAfter(Gfx::CommandBuffer* commands, std::vector<TimelineMaskEntry>& list, int32_t keep,
                               int32_t level, const Gfx::Matrix4x4& matrix, const Types::ColorTransform& cx);
    void BeginTarget(Gfx::CommandBuffer* commands, Gfx::RenderTargetIdentifier target, int32_t width, int32_t height,
                     float stageWidth, float stageHeight);
    void DrawViewportQuad(Gfx::CommandBuffer* commands, const Types::TwipsRect& visible,
                          const Gfx::Matrix4x4& quadMatrix, SwfStencilPass pass);
    void DrawLetterbox(Gfx::CommandBuffer* commands, Display::Stage* stage);
    void DrawFocusRectangle(Gfx::CommandBuffer* commands, Display::Stage* stage, const Gfx::Matrix4x4& stageMatrix);
    void DrawStageBackground(Gfx::CommandBuffer* commands, Display::Stage* stage, const Types::TwipsRect& visible,
                             const Gfx::Matrix4x4& quadMatrix);

    Core::SwfDiagnostics* diagnostics_ = nullptr;
    std::shared_ptr<Gfx::Shader> shader_;
    std::shared_ptr<Gfx::Mesh> unitQuad_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> materials_;
    Gfx::MaterialPropertyBlock properties_;
    // Property ids of the per-draw values, looked up once: the id registry
    // takes a lock and hashes a string on every call.
    struct PaintPropertyIds {
        int32_t cxMul = 0;
        int32_t cxAdd = 0;
        int32_t mainTex = 0;
        int32_t bitmapSampling = 0;
        int32_t gradKind = 0;
        int32_t gradFocal = 0;
        int32_t gradSpread = 0;
        int32_t compositeUv = 0;
        int32_t compositeCx = 0;
        int32_t compositeCxMul = 0;
        int32_t compositeCxAdd = 0;
    };
    PaintPropertyIds ids_;
    uint32_t drawCalls_ = 0;
    uint32_t visitedObjects_ = 0;
    uint32_t morphBuilds_ = 0;
    bool inFrame_ = false;
    float renderScale_ = 1.0f;
    double pixelBudget_ = 0.0;
    int32_t antiAliasingSamples_ = 1;
    bool highQualityText_ = true;
    float viewScaleX_ = 1.0f;
    float viewScaleY_ = 1.0f;
    uint8_t inheritedBlend_ = 0;
    Types::Color32 letterboxColor_{0, 0, 0, 255};
    bool surroundingsCovered_ = false;
    std::vector<std::vector<TimelineMaskEntry>> maskListPool_;
    // Copies of child lists walked while drawing, reused from frame to frame.
    std::vector<std::vector<Display::DisplayObject*>> childListPool_;
    struct ChildListLease {
        Avm1SwfRenderer* self;
        std::vector<Display::DisplayObject*> list;
        ChildListLease(Avm1SwfRenderer* renderer, const std::vector<Display::DisplayObject*>& children);
        ~ChildListLease();
        ChildListLease(const ChildListLease&) = delete;
        ChildListLease& operator=(const ChildListLease&) = delete;
    };
    bool offscreenDraw_ = false;
    std::unordered_set<Display::DisplayObject*> scriptMasks_;
    std::unordered_set<Display::DisplayObject*> visited_;
    MeshCacheResolver meshCaches_;
    TextureCacheResolver textureCaches_;
    SwfShapePrefetch prefetch_;
    Display::DisplayObject* drawRoot_ = nullptr;
    Display::DisplayObject* currentObject_ = nullptr;
    float scale9ScaleX_ = 1.0f;
    float scale9ScaleY_ = 1.0f;
    std::shared_ptr<Gfx::Texture2D> uniformTexel_;
    std::unordered_map<const Display::VideoObject*, uint64_t> videoVersions_;

    // Current-target state.
    bool hasExplicitTarget_ = false;
    Gfx::RenderTargetIdentifier target_;
    int32_t targetPixelWidth_ = 1;
    int32_t targetPixelHeight_ = 1;
    float viewport_[4] = {0, 0, 1, 1};
    float visibleArea_[4] = {0, 0, 1, 1};
    float stageExtentX_ = 1, stageExtentY_ = 1;
    float pixelScaleX_ = 1, pixelScaleY_ = 1;
    float offscreenScaleX_ = 1, offscreenScaleY_ = 1;
    int32_t filterDepth_ = 0;
    std::unordered_set<Display::DisplayObject*> boundsSet_;
    std::vector<FilterIds> filterIds_;
    std::shared_ptr<Gfx::Shader> filterShader_;
    std::shared_ptr<Gfx::Material> filterMaterial_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> compositeMaterials_;
    std::unordered_set<std::string> warnedKeys_;
    std::unordered_map<std::string, std::shared_ptr<Gfx::Texture2D>> kernelTextures_;
    std::unordered_map<std::string, std::shared_ptr<Gfx::Texture2D>> gradientRamps_;
    uint32_t filterPasses_ = 0;

    // Bitmap cache and filter output cache.
    std::unordered_map<Display::DisplayObject*, std::shared_ptr<BitmapCacheEntry>> bitmapCache_;
    std::unordered_map<Display::DisplayObject*, std::shared_ptr<FilterOutputEntry>> filterOutputs_;
    int64_t filterOutputPixels_ = 0;
    uint32_t frameStamp_ = 0;
    bool inCacheRender_ = false;
    bool volatileContent_ = false;
    std::unordered_set<Display::DisplayObject*> signatureSet_;
    // The object whose own colour transform the signature walk leaves out (a
    // filtered image kept without it); null otherwise.
    Display::DisplayObject* signatureColourLeftOut_ = nullptr;
    SwfDeviceFontProvider* deviceFonts_ = nullptr;
    TextSelectionProvider textSelections_;
    std::vector<SwfDeviceFontProvider::OutlineGlyph> hostGlyphs_;
    TextFieldSelection selection_;
    BitmapSurfaceQuery bitmapSurfaceQuery_;
    std::unordered_map<int64_t, std::shared_ptr<Gfx::Material>> destinationMaterials_;
    std::shared_ptr<SwfDeviceFontProvider> ownDeviceFonts_;
};

}  // namespace Veltrane::Rendering
