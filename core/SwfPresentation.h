// What the shell draws the stage through: the recorded command list of the
// display list, the render targets holding the stage picture, the projection
// from stage pixels to the screen and the resolution scale. The render pass
// itself belongs to the shell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "gfx/Matrix4x4.h"
#include "gfx/RenderTargetIdentifier.h"

namespace Veltrane::Gfx {
class Camera;
class CommandBuffer;
class Material;
class RenderTexture;
}  // namespace Veltrane::Gfx

namespace Veltrane::Core {

class SwfPresentation {
public:
    explicit SwfPresentation(Gfx::Camera* camera);
    ~SwfPresentation();
    SwfPresentation(const SwfPresentation&) = delete;
    SwfPresentation& operator=(const SwfPresentation&) = delete;

    void Release();
    // Clears the command list first (it may name them), then frees the targets.
    void ReleaseTargets();
    Gfx::RenderTargetIdentifier CurrentTarget() const;
    void SetViewportSize(std::int32_t width, std::int32_t height);
    void ApplyProjection();
    // NaN or infinite counts as 1; clamped to 1/32..16; within 0.005 of 1 is 1.
    void SetResolutionScale(float scale);

    // Draws the stage (when it changed and the redraw predicate allows) into
    // the live target and copies the picture to the camera's target. Called
    // at the end of the camera's render.
    void Render();
    void EnsureScaledTarget(std::int32_t width, std::int32_t height);
    void EnsureRetainedTarget(std::int32_t width, std::int32_t height);
    // True when a new screen picture was made.
    bool EnsureScreenPicture(std::int32_t width, std::int32_t height);
    // One full-viewport copy through the presentation copy shader.
    void RecordCopy(Gfx::CommandBuffer& commands, const std::shared_ptr<Gfx::RenderTexture>& source,
                    const Gfx::RenderTargetIdentifier& destination, const float viewport[4], bool flip,
                    bool encodeLinear, bool sharpen, bool twoTapMinimum);
    bool EnsureCopyMaterial();
    // Copies the current picture into the destination at once; false before
    // the first complete picture or without a created destination.
    bool CaptureSnapshot(const std::shared_ptr<Gfx::RenderTexture>& destination, bool twoTapMinimum, bool forceLive);
    // Box-filter taps per axis of a copy (1..4).
    static std::int32_t CopyTaps(float sourceWidth, float viewportWidth, bool sharpen, bool twoTapMinimum);
    // The picture's size for a camera of width x height (render scale and
    // GPU limits applied); the scale chosen goes to |scaleOut|.
    void ChooseScale(std::int32_t width, std::int32_t height, std::int32_t sideLimit, float& scaleOut,
                     std::int32_t& scaledWidth, std::int32_t& scaledHeight, bool& automatic) const;

    std::function<void(Gfx::CommandBuffer&)> draw;
    std::function<bool()> redrawNeeded;
    std::function<std::int32_t()> antiAliasing;
    std::function<std::int32_t()> supersampling;
    Gfx::Camera* camera = nullptr;
    std::unique_ptr<Gfx::CommandBuffer> commandBuffer;
    std::shared_ptr<Gfx::Material> copyMaterial;
    std::shared_ptr<Gfx::RenderTexture> targets[2];
    std::shared_ptr<Gfx::RenderTexture> retained;
    bool retainedStale = true;
    float resolutionScale = 1.0f;
    float effectiveScale = 1.0f;
    bool supersamplingInUse = false;
    bool scaledTargetInUse = false;
    bool retainedInUse = false;
    std::int32_t sampleCount = 1;
    bool redraw = true;
    Gfx::Matrix4x4 projection;
    bool projectionSet = false;
    bool drawnOnce = false;
    bool shaderWarningGiven = false;
    // Stage drawings made so far (the performance report's "rebuilds").
    std::uint64_t rebuildCount = 0;
    std::int32_t scaledWidth = 0;
    std::int32_t scaledHeight = 0;
};

}  // namespace Veltrane::Core
