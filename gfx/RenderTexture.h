// Textures that can be drawn into: a colour (or depth) texture, a framebuffer
// with a depth buffer and an optional multisample framebuffer resolved before
// sampling. Also owns the process-wide active render texture and the
// framebuffer-binding counter the GL state cache follows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/RenderTextureDescriptor.h"
#include "gfx/Texture.h"

namespace Veltrane::Gfx {

class RenderTexture;

// A reference to a render texture that notices when a shared owner let go.
struct RenderTextureRef {
    RenderTexture* texture = nullptr;
    std::weak_ptr<Texture> weak;
    bool hadOwner = false;
};

class RenderTexture : public Texture {
public:
    RenderTexture(int32_t width, int32_t height, int32_t depthBits, RenderTextureFormat format, int32_t colorSpace = 0);
    explicit RenderTexture(const RenderTextureDescriptor& descriptor);
    ~RenderTexture() override;

    int32_t GetDimension() const override { return dimension_; }
    int32_t GetMipmapCount() const override;
    bool IsSRGB() const override { return sRGB_; }
    uint32_t GetNativeTexture() override;
    int64_t GetGpuMemorySize() const override;
    void ReleaseNative() override;

    RenderTextureDescriptor GetDescriptor() const;
    bool Create();
    void Release() { ReleaseNative(); }
    bool IsCreated() const { return framebuffer_ != 0; }
    void SetAntiAliasing(int32_t samples);
    uint32_t GetFramebuffer();
    uint32_t GetFramebufferForLevel(int32_t level, int32_t face);
    void BindDepthAttachment(bool preferMultisample);
    void ResolveAntiAliasing();
    void GenerateMips();
    bool ReadPixels32(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* colors);

    RenderTextureFormat GetFormat() const { return format_; }
    int32_t GetDepthBits() const { return depthBits_; }
    int32_t GetAntiAliasing() const { return antiAliasing_; }
    GraphicsFormat GetColorFormat() const { return colorFormat_; }
    GraphicsFormat GetDepthFormat() const { return depthFormat_; }
    bool UseMipMap() const { return useMipMap_; }
    void SetUseMipMap(bool value) { useMipMap_ = value; }
    bool AutoGenerateMips() const { return autoGenerateMips_; }
    void SetAutoGenerateMips(bool value) { autoGenerateMips_ = value; }
    uint32_t GetColorTextureName() const { return colorTexture_; }
    uint32_t GetDepthRenderbuffer() const { return depthRenderbuffer_; }
    uint32_t GetMultisampleFramebuffer() const { return msaaFramebuffer_; }
    uint32_t GetMultisampleDepthRenderbuffer() const { return msaaDepthRenderbuffer_; }
    bool IsDepthTexture() const { return depthIsTexture_; }
    bool IsResolvePending() const { return resolvePending_; }
    void SetResolvePending(bool value) { resolvePending_ = value; }
    bool IsResolveDeferred() const { return resolveDeferred_; }
    void SetResolveDeferred(bool value) { resolveDeferred_ = value; }
    bool IsTemporary() const { return temporary_; }
    void SetTemporary(bool value) { temporary_ = value; }
    int32_t GetStorageWidth() const { return storageWidth_; }
    int32_t GetStorageHeight() const { return storageHeight_; }
    // The pool's rounded storage; takes effect at the next Create.
    void SetStorageSize(int32_t width, int32_t height) {
        storageWidth_ = width;
        storageHeight_ = height;
    }
    // Changes the logical size (pool reuse); the GL objects must be released first.
    void SetSize(int32_t width, int32_t height);
    // The size the GL storage has: the storage size when set, else the texture size.
    int32_t NeededWidth() const { return storageWidth_ > 0 ? storageWidth_ : width_; }
    int32_t NeededHeight() const { return storageHeight_ > 0 ? storageHeight_ : height_; }
    // The framebuffer draws go to: the multisample one when it exists.
    uint32_t GetDrawingFramebuffer() const { return msaaFramebuffer_ ? msaaFramebuffer_ : framebuffer_; }

    // Gives the bound framebuffer a depth buffer (own, or shared for temporaries)
    // and stores its name in the slot.
    static void AttachDepthBuffer(RenderTexture& texture, uint32_t& slot, int32_t samples);
    static uint32_t CheckMultisampleFramebuffer(RenderTexture& texture, int32_t variant, uint32_t samples);

    static void SetActivePointer(RenderTexture* texture);
    static void SetActive(const RenderTextureRef& reference);
    static RenderTextureRef GetActive();
    static RenderTexture* GetActivePointer();
    static int64_t GetBindingEpoch();
    static void IncrementBindingEpoch();
    // GL_MAX_SAMPLES as read once from the context (re-read while 0 or less).
    static int32_t GetDeviceMaxSamples();
    // Test hook: make the next query read GL_MAX_SAMPLES again, or pin a value (0 reads GL).
    static void OverrideDeviceMaxSamples(int32_t value);

    // The temporaries pool.
    struct TemporaryEntry {
        std::shared_ptr<RenderTexture> texture;
        RenderTextureDescriptor descriptor;
        bool inUse = false;
        int32_t lastFrame = 0;
        bool rounded = false;
        double lastTime = 0.0;
        double keepSeconds = 0.0;
    };
    static std::vector<TemporaryEntry>& TemporaryPool();
    static int64_t TemporaryCreationCount;
    static std::shared_ptr<RenderTexture> GetTemporary(const RenderTextureDescriptor& descriptor);
    static std::shared_ptr<RenderTexture> GetTemporary(int32_t width, int32_t height, int32_t depthBits = 0,
                                                       RenderTextureFormat format = 0, int32_t antiAliasing = 1);
    static std::shared_ptr<RenderTexture> GetTemporaryImpl(const RenderTextureDescriptor& descriptor,
                                                           bool allowRounding);
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
    static void ReleaseTemporaryAfter(const std::shared_ptr<RenderTexture>& texture, double seconds);
    // Once a frame: ages out idle entries and keeps the pool within its budget.
    static void UpdateTemporaries(int32_t frame);
    // The same with a given clock (seconds), for tests.
    static void UpdateTemporariesAt(int32_t frame, double seconds);
    // The application's clock printed in the creation log line.
    static void SetApplicationTimeSource(float (*source)());

private:
    int32_t LevelCount() const;
    uint32_t TextureTarget() const;

    bool useMipMap_ = false;
    bool autoGenerateMips_ = false;
    RenderTextureFormat format_ = 0;
    int32_t depthBits_ = 0;
    int32_t antiAliasing_ = 1;
    GraphicsFormat colorFormat_ = GraphicsFormats::RGBA8;
    GraphicsFormat depthFormat_ = GraphicsFormats::None;
    int32_t dimension_ = 2;
    bool sRGB_ = false;
    uint32_t colorTexture_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t depthRenderbuffer_ = 0;
    uint32_t msaaFramebuffer_ = 0;
    uint32_t msaaColorRenderbuffer_ = 0;
    uint32_t msaaDepthRenderbuffer_ = 0;
    bool resolvePending_ = false;
    bool resolveDeferred_ = false;
    bool depthIsTexture_ = false;
    struct LevelFramebuffer {
        int32_t key;
        uint32_t framebuffer;
    };
    std::vector<LevelFramebuffer> levelFramebuffers_;
    bool temporary_ = false;
    int32_t storageWidth_ = 0;
    int32_t storageHeight_ = 0;
};

}  // namespace Veltrane::Gfx
