// The GPU form of surface draws and copies: one quad through the SurfaceBlit
// shader into the surface's current target, whose fragment rules (coverage
// tie rules, nearest or alpha-weighted bilinear taps, colour transform) are
// those of the CPU kernels.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/AppServices.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/Matrix4x4.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture.h"

namespace Veltrane::Display {

namespace SwfBitmapSurfaceBlitDetail {

struct Materials {
    std::shared_ptr<Gfx::Material> copy;
    std::shared_ptr<Gfx::Material> blend;
    std::shared_ptr<Gfx::Material> merge;
};

bool failed = false;
std::atomic<std::int64_t> blits{0};

std::shared_ptr<Gfx::Material> Make(const std::shared_ptr<Gfx::Shader>& shader, float src, float dst, float srcAlpha,
                                    float dstAlpha, bool merge) {
    auto material = std::make_shared<Gfx::Material>(shader);
    material->hideFlags = 61;
    material->properties.SetFloat(Gfx::Shader::PropertyToID("_SrcBlend"), src);
    material->properties.SetFloat(Gfx::Shader::PropertyToID("_DstBlend"), dst);
    material->properties.SetFloat(Gfx::Shader::PropertyToID("_SrcAlphaBlend"), srcAlpha);
    material->properties.SetFloat(Gfx::Shader::PropertyToID("_DstAlphaBlend"), dstAlpha);
    if (merge) material->properties.SetFloat(Gfx::Shader::PropertyToID("_Merge"), 1);
    return material;
}

// Null when the shader or the device level is missing; then no blit is tried again.
const Materials* EnsureMaterials() {
    static Materials materials;
    if (failed) return nullptr;
    if (materials.copy) return &materials;
    auto shader = Gfx::Shader::Find("Hidden/Veltrane/SurfaceBlit");
    if (!shader || Gfx::SystemInfo::GetGraphicsShaderLevel() <= 34) {
        failed = true;
        return nullptr;
    }
    materials.copy = Make(shader, 1, 0, 1, 0, false);
    materials.blend = Make(shader, 5, 10, 0, 1, false);
    materials.merge = Make(shader, 1, 0, 1, 0, true);
    return &materials;
}

// Grows only: each side the larger of the old size and the request rounded up to 64.
std::shared_ptr<Gfx::RenderTexture> mergeDestination;

Gfx::RenderTexture* MergeDestinationTexture(std::int32_t w, std::int32_t h) {
    auto round = [](std::int32_t v) {
        return v <= 0 ? 0 : static_cast<std::int32_t>((std::int64_t(v) + 63) / 64 * 64);
    };
    if (mergeDestination && mergeDestination->GetWidth() >= w && mergeDestination->GetHeight() >= h)
        return mergeDestination.get();
    std::int32_t newWidth = round(w);
    std::int32_t newHeight = round(h);
    if (mergeDestination) {
        newWidth = std::max(newWidth, mergeDestination->GetWidth());
        newHeight = std::max(newHeight, mergeDestination->GetHeight());
        mergeDestination->Release();
    }
    mergeDestination = std::make_shared<Gfx::RenderTexture>(newWidth, newHeight, 0, 0, 1);
    mergeDestination->SetName("Veltrane BitmapData merge destination");
    mergeDestination->SetWrapMode(1);
    mergeDestination->SetFilterMode(0);
    mergeDestination->SetAntiAliasing(1);
    mergeDestination->Create();
    return mergeDestination.get();
}

bool EdgeTieRule(double u, double v) { return u > 1.0 / 4096 || (std::fabs(u) <= 1.0 / 4096 && v > 0); }

}  // namespace SwfBitmapSurfaceBlitDetail

namespace BD = SwfBitmapSurfaceBlitDetail;

bool SwfBitmapSurface::GpuBlitDisabled() {
    static const bool disabled = AppServices::GetEnvironmentVariable("VELTRANE_GPU_BLIT") == "0";
    return disabled;
}

std::int64_t SwfBitmapSurface::GpuBlitCount() { return BD::blits.load(); }

bool SwfBitmapSurface::SurfaceBlitAvailable() {
    return !GpuBlitDisabled() && !BD::failed && BD::EnsureMaterials() != nullptr;
}

void SwfBitmapSurface::RecordSurfaceCopyQuad(Gfx::CommandBuffer& buffer, Gfx::Texture* texture,
                                             std::int32_t textureWidth, std::int32_t textureHeight, std::int32_t sx,
                                             std::int32_t sy, std::int32_t sw, std::int32_t sh, std::int32_t dx,
                                             std::int32_t dy, bool writeFullAlpha, std::int32_t blockSlot) {
    const BD::Materials* materials = BD::EnsureMaterials();
    if (materials == nullptr) return;
    static Gfx::MaterialPropertyBlock blocks[2];
    Gfx::MaterialPropertyBlock& p = blocks[blockSlot != 0 ? 1 : 0];
    p.Clear();
    p.SetTextureRef(Gfx::Shader::PropertyToID("_MainTex"), texture);
    p.SetVector(Gfx::Shader::PropertyToID("_SourceRect"), float(sx), float(sy), float(sw), float(sh));
    p.SetVector(Gfx::Shader::PropertyToID("_Linear"), 1, 0, 0, 1);
    p.SetVector(Gfx::Shader::PropertyToID("_TieRules"), 1, 0, 1, 0);  // left and top edges covered
    p.SetVector(Gfx::Shader::PropertyToID("_Translate"), float(dx - sx), float(dy - sy), float(textureWidth),
                float(textureHeight));
    p.SetVector(Gfx::Shader::PropertyToID("_ColorMult"), 1, 1, 1, 1);
    p.SetVector(Gfx::Shader::PropertyToID("_ColorOffset"), 0, 0, 0, 0);
    p.SetVector(Gfx::Shader::PropertyToID("_Options"), 0, 0, 1, writeFullAlpha ? 1.0f : 0.0f);
    p.SetVector(Gfx::Shader::PropertyToID("_FillColor"), 0, 0, 0, 0);
    buffer.DrawProcedural(Gfx::Matrix4x4(), materials->copy, 0, 0, 6, 1, &p);
}

bool SwfBitmapSurface::CanBlitOnGpu(const SwfBitmapSurface* source, bool allowTransparentDestination) {
    if (GpuBlitDisabled() || BD::failed) return false;
    if (!allowTransparentDestination && transparent) return false;
    // An oversized picture's GPU copy is downscaled: blits in full-size coordinates would miss.
    if (!gpuAuthoritative || !gpu->current || oversized) return false;
    if (source != nullptr && (source == this || source->oversized)) return false;
    return BD::EnsureMaterials() != nullptr;
}

void SwfBitmapSurface::BlitOnGpu(const std::shared_ptr<Gfx::Texture>& texture, std::int32_t sourceWidth,
                                 std::int32_t sourceHeight, const Types::ColorTransform* ct, bool linear, float sx,
                                 float sy, float sw, float sh, double a, double b, double c, double d, double tx,
                                 double ty, bool copy, bool fill, const float fillColor[4], bool merge) {
    const BD::Materials* materials = BD::EnsureMaterials();
    if (materials == nullptr) return;
    Gfx::RenderTexture* target = BeginGpuDraw(false, false);
    if (target == nullptr) return;
    const std::shared_ptr<Gfx::Material>& material =
        merge ? materials->merge : (copy ? materials->copy : materials->blend);
    Gfx::MaterialPropertyBlock& p = material->properties;
    if (merge) {
        // The shader composites over a copy of just the destination rectangle.
        const std::int32_t w = static_cast<std::int32_t>(sw);
        const std::int32_t h = static_cast<std::int32_t>(sh);
        Gfx::RenderTexture* under = BD::MergeDestinationTexture(w, h);
        const std::int32_t x = static_cast<std::int32_t>(sx) + static_cast<std::int32_t>(tx);
        const std::int32_t y = height - (static_cast<std::int32_t>(sy) + h + static_cast<std::int32_t>(ty));
        Gfx::Graphics::CopyTexture(target, 0, 0, x, y, w, h, under, 0, 0, 0, 0);
        p.SetTexture(Gfx::Shader::PropertyToID("_UnderTex"), BD::mergeDestination);
    }
    if (texture) p.SetTexture(Gfx::Shader::PropertyToID("_MainTex"), texture);
    p.SetVector(Gfx::Shader::PropertyToID("_SourceRect"), sx, sy, sw, sh);
    p.SetVector(Gfx::Shader::PropertyToID("_Linear"), float(a), float(b), float(c), float(d));
    const double det = a * d - b * c;
    if (det != 0) {
        auto flag = [](bool v) { return v ? 1.0f : 0.0f; };
        p.SetVector(Gfx::Shader::PropertyToID("_TieRules"), flag(BD::EdgeTieRule(d / det, -c / det)),
                    flag(BD::EdgeTieRule(-d / det, c / det)), flag(BD::EdgeTieRule(-b / det, a / det)),
                    flag(BD::EdgeTieRule(b / det, -a / det)));
    }
    p.SetVector(Gfx::Shader::PropertyToID("_Translate"), float(tx), float(ty), float(sourceWidth), float(sourceHeight));
    const Types::ColorTransform identity;
    const Types::ColorTransform& t = ct != nullptr ? *ct : identity;
    p.SetVector(Gfx::Shader::PropertyToID("_ColorMult"), t.redMultiplier, t.greenMultiplier, t.blueMultiplier,
                t.alphaMultiplier);
    p.SetVector(Gfx::Shader::PropertyToID("_ColorOffset"), t.redOffset, t.greenOffset, t.blueOffset, t.alphaOffset);
    p.SetVector(Gfx::Shader::PropertyToID("_Options"), linear ? 1.0f : 0.0f, fill ? 1.0f : 0.0f, copy ? 1.0f : 0.0f,
                copy && !transparent ? 1.0f : 0.0f);
    if (fillColor != nullptr)
        p.SetVector(Gfx::Shader::PropertyToID("_FillColor"), fillColor[0], fillColor[1], fillColor[2], fillColor[3]);

    // x 0..width to -1..1 and y 0..height to 1..-1: the picture's top row lands in
    // the target's last stored row, as the CPU copy keeps rows bottom first.
    Gfx::Matrix4x4 projection;
    projection[0] = 2.0f / float(width);
    projection[5] = -2.0f / float(height);
    projection[10] = -1;
    projection[12] = -1;
    projection[13] = 1;
    const Gfx::RenderTextureRef saved = Gfx::RenderTexture::GetActive();
    const Gfx::Matrix4x4 savedView = Gfx::GLState::GetViewMatrix();
    const Gfx::Matrix4x4 savedProjection = Gfx::GLState::GetProjectionMatrix();
    float savedViewport[4];
    Gfx::GLState::GetViewport(savedViewport);
    Gfx::GLState::SetRenderTarget(target, 0, -1);
    Gfx::GLState::SetViewport(0, 0, float(width), float(height));
    Gfx::GLState::SetViewMatrix(Gfx::Matrix4x4::Identity());
    Gfx::GLState::SetProjectionMatrix(projection);
    const Gfx::Matrix4x4 model;
    if (Gfx::Material::SetPass(material.get(), 0, nullptr, model.m)) Gfx::Graphics::DrawProceduralNow(0, 6, 1);
    Gfx::GLState::SetViewMatrix(savedView);
    Gfx::GLState::SetProjectionMatrix(savedProjection);
    Gfx::RenderTexture::SetActive(saved);
    Gfx::GLState::SetViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    EndGpuDraw();
    ++BD::blits;
}

}  // namespace Veltrane::Display
