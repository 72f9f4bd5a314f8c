// The pixel store behind a script BitmapData, behind bitmap characters handed
// to scripts, and behind the player's own off-screen bitmaps.
//
// Invariants: stored pixels are words whose bytes are R, G, B, A (A << 24 |
// B << 16 | G << 8 | R), straight (not premultiplied) colour, rows bottom-up
// (pixel (x, y) from the top is element x + (height - 1 - y) * width). An
// opaque surface keeps alpha 255 in every stored pixel. A new surface is a
// uniform colour without pixel memory; a surface with a lazy source shows that
// texture's CPU copy until its first write. At most one copy is newer than the
// others: gpuAuthoritative says the render target `current` holds the picture
// and CPU work reads it back first (SyncToCpu); otherwise the CPU picture (or
// the uniform colour) is the picture and the upload texture follows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ColorTransform.h"
#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::Gfx {
class CommandBuffer;
class RenderTexture;
class Texture;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Tags {
struct SwfFilter;
}

namespace Veltrane::Display {

class DisplayObject;

class SwfBitmapSurface : public std::enable_shared_from_this<SwfBitmapSurface> {
public:
    // Oversized surfaces keep their full size only up to this many pixels (2^27).
    static constexpr std::uint64_t MaxOversizedPixels = 134217728;

    SwfBitmapSurface(std::int32_t width, std::int32_t height, bool transparent, std::uint32_t fillArgb);
    virtual ~SwfBitmapSurface();
    SwfBitmapSurface(const SwfBitmapSurface&) = delete;
    SwfBitmapSurface& operator=(const SwfBitmapSurface&) = delete;

    // Largest texture side surfaces use: the device's, clamped to 2048..16384,
    // 4096 before a context has reported; cached on first use.
    static std::int32_t MaxTextureSize();
    // Tests stand for other devices with this; 0 returns to the device's value.
    static void SetMaxTextureSizeForTesting(std::int32_t size);

    static std::uint32_t ArgbToStored(std::uint32_t argb, bool transparent);
    static std::uint32_t StoredToArgb(std::uint32_t stored);
    static std::shared_ptr<SwfBitmapSurface> CreateEmptyPlaceholder();

    // Materialises pixels (callers call it only when pixels is empty).
    std::vector<std::uint32_t>& EnsureCpuPixels();
    // The common end of every CPU write; the caller increments version.
    void MarkCpuModified();
    // A stored pixel by bottom-up buffer index, from a lazy source without materialising when possible.
    std::uint32_t ReadStoredPixel(std::int32_t index);
    // The pixels, materialised, for an operation that reads or writes them.
    std::vector<std::uint32_t>& CpuPixels();
    // Reads a newer GPU copy back into pixels (straight alpha); nothing otherwise.
    void SyncToCpu();
    virtual void Dispose();

    // Pixel access; reads outside return 0, writes outside are ignored.
    std::uint32_t GetPixel32(std::int32_t x, std::int32_t y);
    void SetPixel32(std::int32_t x, std::int32_t y, std::uint32_t argb);
    void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t rgb);

    // Colour conversions between straight and premultiplied alpha.
    static std::uint32_t PM(std::uint32_t c, std::uint32_t a) { return (c * a + 127) / 255; }
    static std::uint32_t Premultiply(std::uint32_t argb);
    static std::uint32_t Unpremultiply(std::uint32_t argb);
    static std::uint32_t StoredToArgbRoundTrip(std::uint32_t stored);
    static std::uint32_t UnpremultiplyChannel(std::uint32_t p, std::uint32_t a, std::uint32_t factor);
    static std::uint32_t UnpremultiplyExact(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);
    static void UnpremultiplyInPlace(std::uint32_t* pixels, std::size_t count);
    static const std::uint32_t UnpremultiplyTable[256];

    // Creation and texture interchange.
    static std::shared_ptr<SwfBitmapSurface> CreateFromPixels(std::int32_t width, std::int32_t height,
                                                              const std::vector<std::uint32_t>& pixels,
                                                              bool transparent);
    static std::shared_ptr<SwfBitmapSurface> CreateCopy(const std::shared_ptr<SwfBitmapSurface>& source,
                                                        bool transparent);
    std::shared_ptr<SwfBitmapSurface> Clone();
    static void AttachLazySource(SwfBitmapSurface& surface, std::shared_ptr<Gfx::Texture2D> texture);
    // Surfaces still reading this texture copy its pixels first.
    static void ReleaseLazySourcesOf(const Gfx::Texture2D* texture);
    // A surface of a texture's picture: an exact copy of the surface a snapshot
    // texture was made from, else the texture's CPU pixels (read lazily).
    static std::shared_ptr<SwfBitmapSurface> CreateFromTexture(const std::shared_ptr<Gfx::Texture2D>& texture,
                                                               bool transparent);
    // A rectangle inside the surface to and from a texture's CPU copy, row 0 the
    // rectangle's bottom row; premultiplied on the way out when asked.
    void CopyRectToTexture(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Gfx::Texture2D& texture,
                           bool premultiply);
    void CopyRectFromTexture(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                             const Gfx::Texture2D& texture, bool unpremultiply);
    // A texture of the picture (downscaled when oversized); needs the GL thread.
    std::shared_ptr<Gfx::Texture2D> CreateSnapshotTexture();
    // The picture as a sampled texture, uploading when the CPU picture is newer.
    std::shared_ptr<Gfx::Texture2D> GetUploadedTexture();
    // The picture with straight alpha for sampling: the upload texture, or the GPU
    // copy (converted once per write when it holds premultiplied colour).
    std::shared_ptr<Gfx::Texture> GetSamplingTexture();
    // The uniform colour (stored form) when every pixel holds it and no newer GPU
    // copy exists: a renderer can draw a stretched texel instead of uploading.
    bool TryGetUniformColor(std::uint32_t& stored) const;
    // The picture for the renderers: the GPU copy as it is when it holds
    // premultiplied colour (|premultiplied| true), else the sampling texture.
    std::shared_ptr<Gfx::Texture> GetDrawTexture(bool& premultiplied);

    // A GPU write: BeginGpuDraw returns the target to draw into (the current picture
    // with straight or, for transparent surfaces, premultiplied colour);
    // EndGpuDraw hands authority to the GPU copy. Main (GL) thread only.
    Gfx::RenderTexture* BeginGpuDraw(bool useDrawTarget, bool premultiplied);
    void EndGpuDraw();
    // The rectangle the running GPU operation writes (for the dirty-rectangle bookkeeping).
    void ReportOperationRect(const Types::RectInt& rect);
    // One pixel straight from the GPU copy, at most four times per content version
    // and only for surfaces of 1,024 pixels or more; false sends the caller to SyncToCpu.
    bool ReadPixelFromGpu(std::int32_t x, std::int32_t y, std::uint32_t& stored);
    // A rectangle of the GPU copy (rows bottom first, straight colour), cached per
    // thread and content version; at most two reads per version. Null: fall back.
    const std::uint32_t* ReadRegionFromGpu(const Types::RectInt& rect, std::int32_t& stride);
    // Reads a rectangle of the GPU copy as it is stored (bottom-up coordinates,
    // bottom row first), counted and timed as a readback.
    bool ReadCurrentRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t* out);
    static std::int64_t ReadbackCount();
    static std::int64_t ReadbackPixels();
    static std::int64_t ReadbackNanoseconds();
    // Nanoseconds spent waiting for the GPU, process-wide and readable from any
    // thread: script time-outs move their deadlines forward by its growth.
    static std::int64_t GpuStallNanoseconds();
    // Time the player spent drawing display objects into surfaces for scripts
    // (BitmapData.draw), less the GPU stalls within it, which are already counted.
    static void AddNativeDrawingNanoseconds(std::int64_t nanoseconds);
    static std::int64_t NativeDrawingNanoseconds();
    // All the time script time-outs leave out: GPU stalls and native drawing.
    static std::int64_t ScriptExcludedNanoseconds();

    // GPU objects of a surface; shared with the live-surface registry so that
    // they outlive the surface until a housekeeping pass frees them on the GL thread.
    struct GpuResources {
        ~GpuResources();
        std::shared_ptr<Gfx::Texture2D> texture;       // "Veltrane BitmapData Texture"
        std::shared_ptr<Gfx::RenderTexture> current;   // the picture while the GPU copy is authoritative
        std::shared_ptr<Gfx::RenderTexture> draw;      // written while an operation reads current
        std::shared_ptr<Gfx::RenderTexture> straight;  // unpremultiplied copy of current, for sampling
    };

    // Housekeeping, main thread between frames: frees dead surfaces' GPU objects,
    // idle CPU copies, and forces a collection when memory grows past the budget.
    static constexpr std::int64_t MemoryBudgetBytes = 402653184;           // 384 MiB of growth
    static constexpr std::int64_t WebPlayerMemoryBudgetBytes = 201326592;  // 192 MiB in a browser
    // The host's platform picks the budget; set at start-up (default: not the web player).
    static void SetWebPlayerPlatform(bool webPlayer);
    static std::int64_t MemoryBudget();
    static void Housekeeping();
    static bool IsOverMemoryBudget();
    static bool HousekeepingOverdue();
    static void ReleaseAllGpuResources();
    static std::string FormatStatistics();
    static std::int64_t GpuBytes();
    static std::int64_t CpuBytes();
    static std::int32_t PressureCollections();
    // Tests move time with this (null returns to the steady clock).
    static void SetClockForTesting(std::function<std::int64_t()> clock);
    void ReleaseIdleCpuPixels(std::int64_t now);
    // Size of the GPU copies of an oversized surface.
    std::int32_t DownscaleFactor() const;
    std::vector<std::uint32_t>& BuildDownscaledPixels();

    // Premultiply (PM[a][c]) and its exact inverse on PM's values (SS[a][p]).
    static std::uint8_t Premultiplied(std::uint32_t c, std::uint32_t a);
    static std::uint8_t StoredStraight(std::uint32_t p, std::uint32_t a);

    // Rectangle operations. Rectangles are clipped; empty ones change nothing.
    void FillRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t argb);
    void FloodFill(std::int32_t x, std::int32_t y, std::uint32_t argb);
    // Throws OverflowException for an offset of INT32_MIN.
    void Scroll(std::int32_t dx, std::int32_t dy);
    void ColorTransformRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, float redMultiplier,
                            float greenMultiplier, float blueMultiplier, float alphaMultiplier, float redOffset,
                            float greenOffset, float blueOffset, float alphaOffset);
    static bool ColorTransformSkipTest(float redMultiplier, float greenMultiplier, float blueMultiplier,
                                       float alphaMultiplier, float redOffset, float greenOffset, float blueOffset,
                                       float alphaOffset);
    using RowWriter = std::function<void(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* row)>;
    void WriteRows(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const RowWriter& writer);
    void ReplacePixels(const std::vector<std::uint32_t>& words);
    static std::int32_t AbsChecked(std::int32_t value);
    bool GetColorBoundsRect(bool premultipliedCompare, std::uint32_t mask, std::uint32_t color, bool findColor,
                            Types::RectInt& out);

    // Copies and merges; the destination is this surface.
    static std::uint32_t OverAvm2(std::uint32_t source, std::uint32_t destination, bool destinationTransparent);
    void CopyPixels(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                    std::int32_t h, std::int32_t dx, std::int32_t dy,
                    const std::shared_ptr<SwfBitmapSurface>& alphaSource, std::int32_t ax, std::int32_t ay,
                    bool mergeAlpha);
    void CopyRect(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
                  std::int32_t h, std::int32_t dx, std::int32_t dy);
    // The GPU forms of the merge copy onto a transparent GPU-resident destination:
    // in the shader against a copy of the rectangle (up to 2048 x 2048), or by
    // reading back just the rectangle (at most a quarter of the surface).
    bool MergeCopyOnGpu(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                        std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy);
    bool MergeCopyByRegionRead(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                               std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy);
    bool MergeCopyAvm2(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                       std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy);
    void ForceOpaqueRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void Merge(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy, std::int32_t w,
               std::int32_t h, std::int32_t dx, std::int32_t dy, std::int32_t redMultiplier,
               std::int32_t greenMultiplier, std::int32_t blueMultiplier, std::int32_t alphaMultiplier);

    // Threshold and pixel vectors (ARGB words, rows top first).
    static std::int32_t ParseThresholdOperation(const std::u16string& operation);
    std::uint32_t Threshold(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                            std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                            const std::u16string& operation, std::uint32_t threshold, std::uint32_t color,
                            std::uint32_t mask, bool copySource);
    void ReadRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::vector<std::uint32_t>& out);
    // Throws OverflowException when w * h overflows 32 bits to a negative count.
    std::vector<std::uint32_t> ReadRectToVector(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void SetVector(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                   const std::vector<std::uint32_t>& words);
    std::vector<std::uint8_t> ReadPremultipliedRgba();
    void WritePremultipliedRect(const std::vector<std::uint8_t>& picture, std::int32_t pictureWidth,
                                std::int32_t pictureHeight, std::int32_t x, std::int32_t y, std::int32_t w,
                                std::int32_t h, std::int32_t dx, std::int32_t dy);

    // BitmapData.draw of a surface, in the player's integer arithmetic on the CPU;
    // a normal-mode draw without clip into an opaque GPU-resident picture is one
    // GPU blit instead (partial alpha within one step of the CPU's rounding).
    // Blend modes use the SWF numbering (11 alpha and 12 erase go to ApplyAlphaMaskAvm2).
    void DrawSurfaceAvm2(const std::shared_ptr<SwfBitmapSurface>& source, const Types::Matrix2D& matrix,
                         const Types::ColorTransform& colorTransform, std::int32_t blendMode,
                         const std::optional<Types::Rect>& clip, bool smoothing);
    // Draws that reached their pixel region, CPU and GPU together.
    static std::int64_t DrawCount();
    // The GPU blit of the "Hidden/Veltrane/SurfaceBlit" shader, matching the CPU kernels.
    bool CanBlitOnGpu(const SwfBitmapSurface* source, bool allowTransparentDestination);
    void BlitOnGpu(const std::shared_ptr<Gfx::Texture>& texture, std::int32_t sourceWidth, std::int32_t sourceHeight,
                   const Types::ColorTransform* colorTransform, bool linear, float sx, float sy, float sw, float sh,
                   double a, double b, double c, double d, double tx, double ty, bool copy, bool fill,
                   const float fillColor[4], bool merge);
    // The blit is neither switched off nor failed and its materials exist.
    static bool SurfaceBlitAvailable();
    // Records (does not run) one copy of a texture rectangle to (dx, dy) of the
    // caller's target; two property blocks (slot 0 or 1) let two copies be
    // recorded before the buffer runs.
    static void RecordSurfaceCopyQuad(Gfx::CommandBuffer& buffer, Gfx::Texture* texture, std::int32_t textureWidth,
                                      std::int32_t textureHeight, std::int32_t sx, std::int32_t sy, std::int32_t sw,
                                      std::int32_t sh, std::int32_t dx, std::int32_t dy, bool writeFullAlpha,
                                      std::int32_t blockSlot);
    // VELTRANE_GPU_BLIT=0 switches GPU blits off (read once).
    static bool GpuBlitDisabled();
    static std::int64_t GpuBlitCount();
    static std::uint32_t BlendPixelAvm2(std::uint32_t source, std::uint32_t destination, std::int32_t mode,
                                        bool destinationTransparent);
    static std::uint32_t SampleBilinearAvm2(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                            double sx, double sy);
    void ApplyAlphaMaskAvm2(const std::shared_ptr<SwfBitmapSurface>& mask, bool erase);

    // Filters on the CPU (BitmapData.applyFilter). Rectangles are clipped to the
    // images before any loop runs.
    void ApplyBlurFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy, std::int32_t quality,
                         float blurX, float blurY);
    void ApplyColorMatrixFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                const std::vector<float>& matrix);
    // Throws IndexOutOfRangeException, before anything is written, when the matrix
    // is too short for a weight the filter needs.
    void ApplyConvolutionFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                const std::vector<float>& matrix, float divisor, float bias, std::int32_t matrixX,
                                std::int32_t matrixY, bool preserveAlpha, bool clamp);
    void ApplyGlowFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                         std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy, std::uint32_t color,
                         float blurX, float blurY, float strength, bool inner, bool knockout);
    void ApplyDropShadowFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                               std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy, std::uint32_t color,
                               float blurX, float blurY, float distance, float angle, float strength, bool inner,
                               bool knockout, bool hideObject);
    void ApplyBevelFilter(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                          std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy, std::uint32_t highlight,
                          float blurX, float blurY, float distance, float angle, float strength, std::uint32_t shadow,
                          bool knockout);
    static std::uint32_t OverFloat(std::uint32_t source, std::uint32_t destination);
    // Draws a display object with its filters into a surface through the movie
    // renderer: the callback the script machines also use for BitmapData.draw.
    using DrawIntoSurface = std::function<void(DisplayObject*, const std::shared_ptr<SwfBitmapSurface>&,
                                               const Types::Matrix2D&, const Types::ColorTransform&)>;
    // BitmapData.draw of a display object with a clip rectangle hands the clip
    // to that callback beside its arguments: the script posts the integer clip
    // (surface pixels) just before the call and withdraws it right after; the
    // drawing takes it and marks it honoured when it drew within it. Unhonoured,
    // the drawing drew nothing: the script draws again without the clip and puts
    // back the pixels outside it. Kept per thread, as the post, the take and the
    // draw happen within one synchronous call on the script's thread.
    static void PostPendingDrawClip(const Types::RectInt& clip);
    static void WithdrawPendingDrawClip();
    // The posted clip, if any, now no longer pending; clears the honoured flag.
    static std::optional<Types::RectInt> TakePendingDrawClip();
    static void MarkDrawClipHonoured();
    static bool DrawClipHonoured();
    // Any filter the renderer draws: the clipped rectangle is copied to a temporary
    // surface, shown by a bitmap carrying the filter, drawn into a second surface
    // and copied to the destination point. Output past the rectangle is lost.
    void ApplyFilterThroughRenderer(const std::shared_ptr<SwfBitmapSurface>& source, std::int32_t sx, std::int32_t sy,
                                    std::int32_t w, std::int32_t h, std::int32_t dx, std::int32_t dy,
                                    const std::shared_ptr<Tags::SwfFilter>& filter, const DrawIntoSurface& draw);

    // Procedural pictures.
    // Throws DivideByZeroException when high is one below low and a draw is due.
    void Noise(std::int32_t randomSeed, std::uint32_t low, std::uint32_t high, std::uint32_t channelOptions,
               bool grayScale);
    // Octave counts above this are treated as this many: each octave costs a full pass over the picture.
    static constexpr std::int32_t MaxPerlinOctaves = 1024;
    void PerlinNoise(std::int32_t numOctaves, std::int64_t randomSeed, bool stitch, bool fractalNoise,
                     std::int32_t channelOptions, double baseX, double baseY, bool grayScale,
                     const std::vector<Types::Vector2>& offsets);
    // ARGB words, top row first.
    static std::vector<std::uint32_t> PerlinNoiseArgb(std::int32_t width, std::int32_t height, bool transparent,
                                                      double baseX, double baseY, std::int32_t numOctaves,
                                                      std::int64_t randomSeed, bool stitch, bool fractalNoise,
                                                      std::int32_t channelOptions, bool grayScale,
                                                      const std::vector<Types::Vector2>& offsets);
    static void DropPerlinCache();

    bool disposed = false;
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool emptyPlaceholder = false;
    bool transparent = true;
    std::int32_t version = 1;
    bool oversized = false;
    std::vector<std::uint32_t> pixels;
    bool cpuTouched = true;
    std::shared_ptr<Gfx::Texture2D> lazySource;
    const std::uint8_t* lazySourceData = nullptr;
    std::size_t lazySourceLength = 0;
    bool cpuDirty = true;
    bool alphaKnownOpaque = false;
    bool uniform = true;
    std::uint32_t fillColor = 0;
    std::int64_t cpuBytesCounted = 0;
    std::vector<std::uint32_t> downscaledPixels;
    std::shared_ptr<GpuResources> gpu = std::make_shared<GpuResources>();
    bool registered = false;
    bool cpuReleasedToGpu = false;
    bool cpuPinned = false;
    std::int64_t lastCpuUse = 0;
    std::int64_t lastGpuUse = 0;
    std::int64_t lastStraightUse = 0;
    bool gpuAuthoritative = false;
    bool gpuPremultiplied = false;
    bool straightValid = false;
    bool drawPending = false;
    bool uploadTextureDropped = false;
    bool dirtyRectValid = false;
    Types::RectInt dirtyRect{};
    std::uint32_t outsideColor = 0;
    std::int32_t pixelReadVersion = -1;
    std::int32_t pixelReadCount = 0;
    std::int32_t regionReadVersion = -1;
    std::int32_t regionReadCount = 0;
    std::int64_t regionCacheId = 0;
    std::int32_t regionCacheVersion = 0;
    Types::RectInt regionCacheRect{};
    bool opRectPending = false;
    Types::RectInt opRect{};

private:
    void EnsureCurrentTarget();
    void EnsureDrawTarget();
    std::shared_ptr<Gfx::RenderTexture> CreateRenderTexture(const char* suffix);
    bool TryClearToFill(Gfx::RenderTexture& target, bool premultiplied);
    void FillFromCpu(Gfx::RenderTexture& target, bool premultiplied);

    std::uint32_t& At(std::int32_t x, std::int32_t y) {
        return pixels[std::size_t(x) + std::size_t(height - 1 - y) * std::size_t(width)];
    }
};

}  // namespace Veltrane::Display
