// The process-wide cache of the OpenGL context's state as the graphics layer
// sees it: pipeline state, texture-unit, vertex-array and uniform-buffer
// bindings, the render-target set, viewport, matrices and draw statistics.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Matrix4x4.h"

namespace Veltrane::Gfx {

class Texture;
class RenderTexture;

// One target of a render-target set. Only render textures are accepted.
struct ColorTargetBinding {
    Texture* texture = nullptr;
    // Keeps the texture alive while it is a target (may be empty).
    std::shared_ptr<Texture> reference;
    int32_t mipLevel = 0;
    // -1 for none; cube maps clamp it to 0-5 when attached.
    int32_t face = -1;
};

// Pipeline state last issued to GL; counts only while valid is set.
struct GLPipelineCache {
    bool valid = false;
    uint32_t program = 0;
    bool blendEnabled = false;
    uint32_t blendSrcRGB = 0;
    uint32_t blendDstRGB = 0;
    uint32_t blendSrcAlpha = 0;
    uint32_t blendDstAlpha = 0;
    uint32_t blendEquationRGB = 0;
    uint32_t blendEquationAlpha = 0;
    bool depthTest = false;
    uint32_t depthFunc = 0;
    bool depthWrite = true;
    bool cullEnabled = false;
    uint32_t cullFace = 0;
    // Bit 3 red, 2 green, 1 blue, 0 alpha; -1 until issued.
    int32_t colorMask = -1;
    bool stencilEnabled = false;
    uint32_t stencilFuncFront = 0;
    uint32_t stencilFuncBack = 0;
    int32_t stencilRef = -1;
    uint32_t stencilReadMask = 0;
    uint32_t stencilWriteMask = 0;
    uint32_t stencilFailFront = 0;
    uint32_t stencilDepthFailFront = 0;
    uint32_t stencilPassFront = 0;
    uint32_t stencilFailBack = 0;
    uint32_t stencilDepthFailBack = 0;
    uint32_t stencilPassBack = 0;
    // -1 matches no unit / framebuffer / vertex array.
    int32_t activeTextureUnit = -1;
    int32_t lastDrawnFramebuffer = -1;
    int32_t vertexArray = -1;
};

class GLState {
public:
    static constexpr int CachedTextureUnits = 64;
    static constexpr int CachedUniformBufferPoints = 16;

    static GLPipelineCache& Pipeline();

    // Render-target set.
    static void SetRenderTargets(const ColorTargetBinding* colors, int32_t count, const ColorTargetBinding* depth,
                                 bool backbuffer);
    static void SetRenderTarget(RenderTexture* texture, int32_t mipLevel = 0, int32_t face = -1);
    static void ApplyRenderTargets();
    static void SyncRenderTarget();
    static void SetViewport(float x, float y, float width, float height);
    // Flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    static void Clear(int32_t flags, const float color[4], int32_t stencil, float depth);
    // After every clear and draw: render-texture colour targets get a resolve
    // pending and their update count raised.
    static void MarkTargetsDrawn();
    static const std::vector<ColorTargetBinding>& GetColorTargets();
    static const ColorTargetBinding* GetDepthTarget();
    static bool IsBackbufferTarget();
    static bool IsMultipleTargetFramebufferBound();
    static uint32_t GetBoundFramebuffer();
    static void GetViewport(float out[4]);

    static void SetViewMatrix(const Matrix4x4& matrix);
    static void SetProjectionMatrix(const Matrix4x4& matrix);
    static const Matrix4x4& GetViewMatrix();
    static const Matrix4x4& GetProjectionMatrix();
    static void PushMatrices();
    static void PopMatrices();

    static void SetCameraTarget(Texture* texture);
    static Texture* GetCameraTarget();

    // Each side raised to at least 1; the target size follows while the
    // backbuffer is the target.
    static void SetBackbufferSize(int32_t width, int32_t height);
    static int32_t GetBackbufferWidth();
    static int32_t GetBackbufferHeight();
    static int32_t GetTargetWidth();
    static int32_t GetTargetHeight();

    // Forgets the pipeline and binding caches and re-issues the basic state.
    static void Reset();

    // Texture units: glActiveTexture only when the unit changes; glBindTexture
    // only when the unit's cached binding differs. Units 64 and above are not cached.
    static void SetActiveTextureUnit(int32_t unit);
    static void BindTexture(int32_t unit, uint32_t target, uint32_t name);
    // Activates unit 0 when needed and binds the texture there.
    static void BindTextureForUpload(uint32_t target, uint32_t name);
    static void ForgetTextureBindings();
    static uint32_t GetBoundTexture(int32_t unit);

    static void BindVertexArray(uint32_t name);
    static void ForgetVertexArray(uint32_t name);
    static void BindUniformBuffer(int32_t point, uint32_t buffer);
    // Unbinds a buffer about to be deleted from the cached points that hold it;
    // the other points keep their bindings.
    static void ForgetUniformBuffer(uint32_t buffer);
    static uint32_t GetBoundUniformBuffer(int32_t point);
    static void SetDefaultVertexAttribute(int32_t index);

    // Statistics.
    static int64_t GetTargetChangeCount();
    static int64_t GetDrawCallCount();
    static int64_t GetFramebufferSwitchCount();
    static int64_t GetFramebufferBlitCount();
    static int64_t GetProgramBuildCount();
    static double GetProgramBuildSeconds();
    static void CountTargetChange();
    // Counts a draw, and a framebuffer switch when it draws into another
    // framebuffer than the previous draw.
    static void CountDrawCall();
    static void CountFramebufferBlit();
    static void CountProgramBuild(double seconds);
};

}  // namespace Veltrane::Gfx
