#include "core/SwfPresentation.h"

#include <algorithm>
#include <cmath>

#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/RenderTexture.h"

namespace Veltrane::Core {

SwfPresentation::SwfPresentation(Gfx::Camera* owner)
    : camera(owner), commandBuffer(std::make_unique<Gfx::CommandBuffer>()) {
    commandBuffer->name = "Veltrane Display List";
}

SwfPresentation::~SwfPresentation() { Release(); }

void SwfPresentation::ReleaseTargets() {
    for (std::shared_ptr<Gfx::RenderTexture>* target : {&targets[0], &targets[1], &retained}) {
        if (!*target) continue;
        if (commandBuffer) commandBuffer->Clear();
        (*target)->Release();
        target->reset();
    }
    retainedStale = true;
    redraw = true;
    drawnOnce = false;
}

void SwfPresentation::Release() {
    draw = nullptr;
    redrawNeeded = nullptr;
    antiAliasing = nullptr;
    ReleaseTargets();
    if (commandBuffer) {
        commandBuffer->Clear();
        commandBuffer.reset();
    }
    copyMaterial.reset();
}

Gfx::RenderTargetIdentifier SwfPresentation::CurrentTarget() const {
    const std::shared_ptr<Gfx::RenderTexture>& target = scaledTargetInUse ? targets[0] : targets[1];
    if (!target) return Gfx::RenderTargetIdentifier(Gfx::BuiltinRenderTextureType::CameraTarget);
    return Gfx::RenderTargetIdentifier(target, 0, 0, 0);
}

void SwfPresentation::SetViewportSize(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || camera == nullptr) return;
    const float nearPlane = camera->nearClipPlane;
    const float farPlane = camera->farClipPlane;
    Gfx::Matrix4x4 m;
    std::fill(std::begin(m.m), std::end(m.m), 0.0f);
    m.m[0] = 2.0f / static_cast<float>(width);
    m.m[5] = -2.0f / static_cast<float>(height);
    m.m[10] = -2.0f / (farPlane - nearPlane);
    m.m[12] = -1.0f;
    m.m[13] = 1.0f;
    m.m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m.m[15] = 1.0f;
    projection = m;
    projectionSet = true;
    redraw = true;
    camera->projectionOverride = m;
    camera->useProjectionOverride = true;
}

void SwfPresentation::ApplyProjection() {
    if (!projectionSet || camera == nullptr) return;
    camera->projectionOverride = projection;
    camera->useProjectionOverride = true;
}

void SwfPresentation::SetResolutionScale(float scale) {
    if (!std::isfinite(scale)) scale = 1.0f;
    scale = std::clamp(scale, 0.03125f, 16.0f);
    if (std::fabs(scale - 1.0f) <= 0.005f) scale = 1.0f;
    if (scale == resolutionScale) return;
    resolutionScale = scale;
    redraw = true;
}

}  // namespace Veltrane::Core
