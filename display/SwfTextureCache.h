// The bitmap characters of one movie as GPU textures, made once on first use,
// plus the runtime surfaces (BitmapData) that scripts use as bitmap fills under
// synthetic ids counted down from 65534, and the gradient ramps of the mesh cache.
// An id whose texture could not be made is remembered and not tried again.
//
// Pixel buffers here are stored words (bytes R, G, B, A; straight alpha),
// rows bottom-up: the layout of a surface and of a texture upload.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Dictionary.h"
#include "gfx/Matrix4x4.h"

namespace Veltrane::Gfx {
class Texture;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Tags {
class SwfBitmapCharacter;
class SwfMovie;
struct SwfGradient;
}  // namespace Veltrane::Tags

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Display {
class SwfBitmapSurface;
}

namespace Veltrane::Rendering {

// A quad (unit square to target pixels) that reaches within a pixel of the
// target's edges is cut to the target plus a 64-pixel margin, so an enormous
// stage background becomes a rectangle slightly larger than the target.
// Rotated or sheared quads are returned unchanged.
Gfx::Matrix4x4 ClampQuadToViewport(const Gfx::Matrix4x4& quad, float targetWidth, float targetHeight);

class SwfTextureCache {
public:
    using PixelBuffer = std::vector<std::uint32_t>;
    using Bytes = std::vector<std::uint8_t>;
    using FallbackProvider = std::function<std::shared_ptr<Gfx::Texture2D>(std::uint16_t, bool)>;

    // Lossless bitmaps above this many pixels are not decoded.
    static constexpr std::int64_t MaxLosslessPixels = 67108864;

    SwfTextureCache(std::shared_ptr<Tags::SwfMovie> movie, std::shared_ptr<Core::SwfDiagnostics> diagnostics,
                    FallbackProvider fallbackProvider);
    ~SwfTextureCache();
    SwfTextureCache(const SwfTextureCache&) = delete;
    SwfTextureCache& operator=(const SwfTextureCache&) = delete;

    // The texture to draw for an id: a registered surface's picture, else the bitmap's.
    std::shared_ptr<Gfx::Texture> GetTexture(std::uint16_t id);
    // Empty when the id is unknown or its bitmap cannot be decoded.
    std::shared_ptr<Gfx::Texture2D> GetOrMakeTexture(std::uint16_t id);
    // A texture that still holds its CPU pixels (possibly fresh and uncached).
    std::shared_ptr<Gfx::Texture2D> GetReadableTexture(std::uint16_t id);
    std::shared_ptr<Gfx::Texture2D> MakeTexture(Tags::SwfBitmapCharacter& character);
    std::shared_ptr<Gfx::Texture2D> CreateTexture(std::int32_t width, std::int32_t height, const PixelBuffer& pixels);
    void Dispose();

    std::uint16_t RegisterSurface(const std::shared_ptr<Display::SwfBitmapSurface>& surface);
    bool UnregisterSurface(const std::shared_ptr<Display::SwfBitmapSurface>& surface);
    bool IsRegisteredSurface(std::uint16_t id, const Display::SwfBitmapSurface* surface) const;
    std::int32_t GetSurfaceVersion(std::uint16_t id) const;
    bool IsSurfaceDisposed(std::uint16_t id) const;
    bool HasOversizeSurface(std::uint16_t id) const;
    // Whether an id already has a texture, a registered surface or an oversize
    // surface here: a lookup only, nothing is decoded.
    bool HoldsBitmap(std::uint16_t id) const;
    std::shared_ptr<Display::SwfBitmapSurface> GetOversizeSurface(std::uint16_t id) const;

    // The 256 x 1 colour ramp of a gradient (spread mode is not part of the key).
    std::shared_ptr<Gfx::Texture2D> GetGradientRamp(const std::shared_ptr<Tags::SwfGradient>& gradient);
    std::size_t GradientRampCount() const { return gradientRamps_.size(); }

    // Decoding of one character by its kind.
    std::shared_ptr<Gfx::Texture2D> DecodeCharacter(Tags::SwfBitmapCharacter& character);
    std::shared_ptr<Gfx::Texture2D> DecodeLossless(Tags::SwfBitmapCharacter& character);
    std::shared_ptr<Gfx::Texture2D> DecodeJpegOrPng(Tags::SwfBitmapCharacter& character, Bytes bytes);
    std::shared_ptr<Gfx::Texture2D> DecodeJpegWithAlpha(Tags::SwfBitmapCharacter& character);
    std::shared_ptr<Gfx::Texture2D> DecodeOversizeImage(Tags::SwfBitmapCharacter& character, const Bytes& bytes);
    std::shared_ptr<Gfx::Texture2D> MakeOversizeTexture(Tags::SwfBitmapCharacter& character, std::int32_t width,
                                                        std::int32_t height, const PixelBuffer& pixels);

    // Helpers that touch no cache state (the predecode thread runs them too).
    static std::optional<PixelBuffer> DecodeLosslessPixels(const Tags::SwfBitmapCharacter& character,
                                                           Core::SwfDiagnostics* diagnostics);
    static std::optional<PixelBuffer> DecodeJpegPixels(const Tags::SwfBitmapCharacter& character,
                                                       const std::shared_ptr<std::vector<std::uint8_t>>& tables,
                                                       std::int32_t& width, std::int32_t& height);
    static std::shared_ptr<Gfx::Texture2D> DecodeJpegFallback(const Bytes& bytes);
    static Bytes MergeJpegTables(const std::shared_ptr<std::vector<std::uint8_t>>& tables, const Bytes& data);
    static Bytes RepairJpeg(const Bytes& bytes);
    static bool ReadImageSize(const Bytes& bytes, std::int32_t& width, std::int32_t& height);
    static void ApplyAlphaPlane(PixelBuffer& pixels, const Bytes& alpha, std::int32_t width, std::int32_t height);
    // Both throw InvalidDataException "The bitmap's zlib data is corrupt." on corrupt data.
    // Output stops at |expected| bytes: nothing past that is ever read.
    static Bytes InflateBitmapData(const std::shared_ptr<std::vector<std::uint8_t>>& data, std::int32_t expected);
    static std::int32_t InflateBitmapDataInto(const std::shared_ptr<std::vector<std::uint8_t>>& data,
                                              std::uint8_t* destination, std::int32_t size);
    static void ConvertArgbRows(PixelBuffer& pixels, std::int32_t width, std::int32_t height, std::int64_t validCount,
                                bool hasAlpha);

    // Predecoding: large bitmaps decoded ahead of first use, on a thread of their
    // own when pool threads are enabled, else in the idle time between frames.
    void PlanPredecode();
    // deadline: steady-clock nanoseconds.
    void DoIdleWork(std::int64_t deadline);
    std::optional<PixelBuffer> TakePredecoded(const Tags::SwfBitmapCharacter& character, std::int32_t* width,
                                              std::int32_t* height);
    std::shared_ptr<Gfx::Texture2D> MakeTextureFromPredecoded(Tags::SwfBitmapCharacter& character);
    // Ids planned and not yet taken, for diagnostics and tests.
    std::vector<std::uint16_t> PredecodeIds() const;
    std::size_t DecodeQueueSize() const { return decodeQueue_.size(); }
    std::size_t TextureQueueSize() const { return textureQueue_.size(); }

    // Process-wide counters.
    static std::int64_t TexturesMade();
    static std::int64_t TexturePixelsMade();
    static std::int64_t PredecodedBytes();
    static std::int64_t PredecodeHits();

    struct PredecodeEntry {
        ~PredecodeEntry();
        void Run();

        std::shared_ptr<Tags::SwfBitmapCharacter> character;
        std::shared_ptr<std::vector<std::uint8_t>> jpegTables;
        std::atomic<std::int32_t> state{0};  // 0 pending, 1 claimed, 2 done
        std::optional<PixelBuffer> pixels;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int64_t pixelCount = 0;
        std::mutex mutex;
        std::condition_variable done;
        std::int64_t bytesHeld = 0;
    };

private:
    using EntryList = std::vector<std::shared_ptr<PredecodeEntry>>;
    static void PredecodeThreadMain(EntryList jobs, std::shared_ptr<std::atomic<bool>> cancel);
    void DecodeBetweenFrames(std::int64_t deadline);
    void MakeTexturesBetweenFrames(std::int64_t deadline);

    struct RampEntry {
        std::shared_ptr<Gfx::Texture2D> texture;
        std::uint64_t lastUse = 0;
    };
    struct PointerHash {
        std::size_t operator()(const std::shared_ptr<Display::SwfBitmapSurface>& p) const {
            return std::hash<const void*>()(p.get());
        }
    };

    void Warn(const std::string& message) const;

    std::shared_ptr<Tags::SwfMovie> movie_;
    std::shared_ptr<Core::SwfDiagnostics> diagnostics_;
    FallbackProvider fallbackProvider_;
    Dictionary<std::uint16_t, std::shared_ptr<Gfx::Texture2D>> textures_;
    Dictionary<std::uint16_t, std::shared_ptr<Display::SwfBitmapSurface>> surfaces_;
    std::unordered_map<std::shared_ptr<Display::SwfBitmapSurface>, std::uint16_t, PointerHash> surfaceIds_;
    std::unordered_map<std::string, RampEntry> gradientRamps_;
    std::uint64_t rampUseCounter_ = 0;
    Dictionary<std::uint16_t, bool> failedIds_;
    bool makingBetweenFrames_ = false;
    std::uint16_t nextSurfaceId_ = 65534;
    bool textureOnly_ = false;
    Dictionary<std::uint16_t, std::shared_ptr<Display::SwfBitmapSurface>> oversizeSurfaces_;
    Dictionary<std::uint16_t, std::shared_ptr<PredecodeEntry>> predecodeEntries_;
    std::shared_ptr<std::atomic<bool>> predecodeCancel_ = std::make_shared<std::atomic<bool>>(false);
    EntryList decodeQueue_;
    std::size_t decodeNext_ = 0;
    EntryList textureQueue_;
    std::size_t textureNext_ = 0;
};

}  // namespace Veltrane::Rendering
