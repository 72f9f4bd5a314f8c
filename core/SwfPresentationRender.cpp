// The presentation's frame: the stage drawn into an off-screen target (larger
// than the window when supersampled, smaller at a reduced render scale), kept,
// and copied to the window through the presentation copy shader.
#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/SwfPresentation.h"
#include "display/SurfaceGpuServices.h"
#include "gfx/Camera.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/SystemInfo.h"

namespace Veltrane::Core {

namespace {

// 7680 x 4320: no scaled picture holds more.
constexpr double kMaxScaledPixels = 33177600.0;

struct CopyPropertyIds {
    std::int32_t mainTex = Gfx::Shader::PropertyToID("_MainTex");
    std::int32_t flipY = Gfx::Shader::PropertyToID("_FlipY");
    std::int32_t sharpen = Gfx::Shader::PropertyToID("_Sharpen");
    std::int32_t taps = Gfx::Shader::PropertyToID("_Taps");
    std::int32_t destTexel = Gfx::Shader::PropertyToID("_DestTexel");
    std::int32_t encodeLinear = Gfx::Shader::PropertyToID("_EncodeLinear");
};

const CopyPropertyIds& CopyIds() {
    static const CopyPropertyIds ids;
    return ids;
}

std::shared_ptr<Gfx::RenderTexture> MakeTarget(const char* name, std::int32_t width, std::int32_t height,
                                               std::int32_t depthBits, std::int32_t samples) {
    auto target = std::make_shared<Gfx::RenderTexture>(width, height, depthBits, 0);
    target->SetName(name);
    target->SetAntiAliasing(std::max(samples, 1));
    target->SetFilterMode(1);
    target->SetWrapMode(1);
    target->Create();
    return target;
}

bool TargetMatches(const std::shared_ptr<Gfx::RenderTexture>& target, std::int32_t width, std::int32_t height,
                   std::int32_t samples) {
    return target && target->GetWidth() == width && target->GetHeight() == height &&
           (samples < 0 || std::max(target->GetAntiAliasing(), 1) == samples) && target->IsCreated();
}

}  // namespace

void SwfPresentation::ChooseScale(std::int32_t width, std::int32_t height, std::int32_t sideLimit, float& scaleOut,
                                  std::int32_t& outWidth, std::int32_t& outHeight, bool& automatic) const {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float fit = static_cast<float>(std::max(sideLimit, 1)) / std::max(w, h);
    const float areaLimit = static_cast<float>(std::sqrt(kMaxScaledPixels / (static_cast<double>(w) * h)));
    const std::int32_t wanted = supersampling ? supersampling() : 0;
    automatic = wanted >= 2;
    float scale;
    if (automatic) {
        const float s = std::min({fit, areaLimit, static_cast<float>(wanted)});
        scale = s < 1.25f ? 1.0f : s;
    } else {
        scale = resolutionScale <= 1.0f ? resolutionScale : std::max(1.0f, std::min({fit, areaLimit, resolutionScale}));
    }
    scaleOut = scale;
    outWidth = std::max(1, static_cast<std::int32_t>(std::lround(scale * w)));
    outHeight = std::max(1, static_cast<std::int32_t>(std::lround(scale * h)));
}

void SwfPresentation::EnsureScaledTarget(std::int32_t width, std::int32_t height) {
    if (TargetMatches(targets[0], width, height, sampleCount)) return;
    if (commandBuffer) commandBuffer->Clear();
    if (targets[0]) targets[0]->Release();
    targets[0] = MakeTarget("Veltrane Scaled Presentation", width, height, 24, sampleCount);
    redraw = true;
}

void SwfPresentation::EnsureRetainedTarget(std::int32_t width, std::int32_t height) {
    if (TargetMatches(targets[1], width, height, sampleCount)) return;
    if (commandBuffer) commandBuffer->Clear();
    if (targets[1]) targets[1]->Release();
    targets[1] = MakeTarget("Veltrane Retained Presentation", width, height, 24, sampleCount);
    redraw = true;
}

bool SwfPresentation::EnsureScreenPicture(std::int32_t width, std::int32_t height) {
    if (TargetMatches(retained, width, height, -1)) return false;
    if (retained) retained->Release();
    retained = MakeTarget("Veltrane Screen Picture", width, height, 0, 1);
    return true;
}

bool SwfPresentation::EnsureCopyMaterial() {
    if (copyMaterial) return true;
    std::shared_ptr<Gfx::Shader> shader = Gfx::Shader::LoadResource("VeltranePresentationCopy");
    if (!shader) shader = Gfx::Shader::Find("Hidden/Veltrane/PresentationCopy");
    if (!shader) {
        if (!shaderWarningGiven) {
            shaderWarningGiven = true;
            Log::Error(
                "Veltrane presentation shader was not found. Ensure VeltranePresentationCopy is included in the "
                "build.");
        }
        return false;
    }
    copyMaterial = std::make_shared<Gfx::Material>(shader);
    copyMaterial->name = "Veltrane Retained Presentation Copy";
    return true;
}

std::int32_t SwfPresentation::CopyTaps(float sourceWidth, float viewportWidth, bool sharpen, bool twoTapMinimum) {
    const float ratio = sourceWidth / std::max(1.0f, viewportWidth);
    const std::int32_t base = std::clamp(static_cast<std::int32_t>(std::ceil(0.5f * ratio - 0.01f)), 1, 4);
    if (sharpen) return base;
    if (twoTapMinimum && ratio > 1.05f) return std::max(2, base);
    return 1;
}

void SwfPresentation::RecordCopy(Gfx::CommandBuffer& commands, const std::shared_ptr<Gfx::RenderTexture>& source,
                                 const Gfx::RenderTargetIdentifier& destination, const float viewport[4], bool flip,
                                 bool encodeLinear, bool sharpen, bool twoTapMinimum) {
    if (!source || !EnsureCopyMaterial()) return;
    const CopyPropertyIds& ids = CopyIds();
    const std::int32_t taps = CopyTaps(static_cast<float>(source->GetWidth()), viewport[2], sharpen, twoTapMinimum);
    Gfx::MaterialPropertyBlock properties;
    properties.SetTexture(ids.mainTex, source);
    properties.SetFloat(ids.flipY, flip ? 1.0f : 0.0f);
    properties.SetFloat(ids.sharpen, sharpen ? 0.8f : 0.0f);
    properties.SetFloat(ids.taps, static_cast<float>(taps));
    properties.SetVector(ids.destTexel, 1.0f / std::max(1.0f, viewport[2]), 1.0f / std::max(1.0f, viewport[3]), 0, 0);
    properties.SetFloat(ids.encodeLinear, encodeLinear ? 1.0f : 0.0f);
    commands.SetRenderTarget(destination);
    commands.SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    commands.SetViewProjectionMatrices(Gfx::Matrix4x4(), Gfx::Matrix4x4());
    commands.DrawProcedural(Gfx::Matrix4x4(), copyMaterial, 0, 0, 3, 1, &properties);
}

void SwfPresentation::Render() {
    if (!commandBuffer || !draw || camera == nullptr) return;
    commandBuffer->Clear();
    const std::int32_t width = std::max(camera->GetPixelWidth(), 1);
    const std::int32_t height = std::max(camera->GetPixelHeight(), 1);
    const std::int32_t sideLimit =
        std::max(1, std::min(Gfx::SystemInfo::GetMaxTextureSize(), Gfx::SystemInfo::GetMaxRenderTextureSize()));

    float scale = 1.0f;
    std::int32_t sw = width, sh = height;
    bool automatic = false;
    ChooseScale(width, height, sideLimit, scale, sw, sh, automatic);
    const bool scaled = automatic || sw != width || sh != height;
    if (automatic != supersamplingInUse || scaled != scaledTargetInUse) {
        supersamplingInUse = automatic;
        scaledTargetInUse = scaled;
        ReleaseTargets();
    }
    effectiveScale = std::max(1.0f, scale);
    const bool useScreenPicture = automatic || (scaled && scale > 1.0f);
    if (useScreenPicture != retainedInUse) {
        retainedInUse = useScreenPicture;
        if (retained) {
            commandBuffer->Clear();
            retained->Release();
            retained.reset();
        }
        retainedStale = true;
    }

    std::shared_ptr<Gfx::RenderTexture>& live = scaled ? targets[0] : targets[1];
    bool drawStage = false;
    const bool keepPicture = drawnOnce && live && live->IsCreated() && redrawNeeded && !redrawNeeded();
    if (!keepPicture) {
        sampleCount = Rendering::SupportedMsaaSamples(antiAliasing ? antiAliasing() : 1);
        if (scaled) {
            EnsureScaledTarget(sw, sh);
        } else {
            EnsureRetainedTarget(width, height);
        }
        drawStage = redraw;
    }
    if (!live) return;
    scaledWidth = live->GetWidth();
    scaledHeight = live->GetHeight();

    if (drawStage) {
        ++rebuildCount;
        const Gfx::RenderTargetIdentifier liveId(live, 0, 0, 0);
        commandBuffer->SetRenderTarget(liveId);
        commandBuffer->SetViewport(0, 0, static_cast<float>(live->GetWidth()), static_cast<float>(live->GetHeight()));
        const Gfx::Color& background = camera->backgroundColor;
        const float clear[4] = {background.r, background.g, background.b, background.a};
        commandBuffer->ClearRenderTarget(true, true, clear, 1.0f);
        commandBuffer->SetViewProjectionMatrices(camera->GetWorldToCameraMatrix(), projection);
        draw(*commandBuffer);
    }

    std::shared_ptr<Gfx::RenderTexture> source = live;
    if (useScreenPicture) {
        const bool made = EnsureScreenPicture(width, height);
        if (retained && (made || drawStage || retainedStale)) {
            const float viewport[4] = {0, 0, static_cast<float>(width), static_cast<float>(height)};
            RecordCopy(*commandBuffer, live, Gfx::RenderTargetIdentifier(retained, 0, 0, 0), viewport, false, false,
                       automatic, !automatic);
            retainedStale = false;
        }
        if (retained) source = retained;
    }
    const Gfx::Camera::Rect pixels = camera->GetPixelRect();
    const float viewport[4] = {pixels.x, pixels.y, pixels.width, pixels.height};
    RecordCopy(*commandBuffer, source, Gfx::RenderTargetIdentifier(Gfx::BuiltinRenderTextureType::CameraTarget),
               viewport, false, false, false, false);
    Gfx::Graphics::ExecuteCommandBuffer(*commandBuffer);
    if (drawStage) {
        redraw = false;
        drawnOnce = true;
    }
}

bool SwfPresentation::CaptureSnapshot(const std::shared_ptr<Gfx::RenderTexture>& destination, bool twoTapMinimum,
                                      bool forceLive) {
    std::shared_ptr<Gfx::RenderTexture> source;
    if (!forceLive && retainedInUse && retained && !retainedStale) {
        source = retained;
    } else {
        source = scaledTargetInUse ? targets[0] : targets[1];
    }
    if (!drawnOnce || !source || !source->IsCreated() || !destination || !destination->IsCreated() ||
        !EnsureCopyMaterial()) {
        return false;
    }
    const Gfx::RenderTextureRef active = Gfx::RenderTexture::GetActive();
    Gfx::CommandBuffer snapshot;
    snapshot.name = "Veltrane paused game snapshot";
    const float viewport[4] = {0, 0, static_cast<float>(destination->GetWidth()),
                               static_cast<float>(destination->GetHeight())};
    RecordCopy(snapshot, source, Gfx::RenderTargetIdentifier(destination, 0, 0, 0), viewport, false, false, false,
               twoTapMinimum);
    Gfx::Graphics::ExecuteCommandBuffer(snapshot);
    snapshot.Clear();
    Gfx::RenderTexture::SetActive(active);
    return true;
}

}  // namespace Veltrane::Core
