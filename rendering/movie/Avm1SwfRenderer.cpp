#include "rendering/movie/Avm1SwfRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/SwfDiagnostics.h"
#include "display/Stage.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererDetail {

Gfx::Matrix4x4 ScaleMatrix(float x, float y) {
    Gfx::Matrix4x4 m;
    m[0] = x;
    m[5] = y;
    return m;
}

// Target pixels (y down, origin top-left) to clip space.
Gfx::Matrix4x4 PixelProjection(float width, float height) {
    Gfx::Matrix4x4 p;
    p[0] = 2.0f / width;
    p[5] = -2.0f / height;
    p[10] = -1.0f;
    p[12] = -1.0f;
    p[13] = 1.0f;
    return p;
}

bool VisibleAreaEmpty(const Types::TwipsRect& r) {
    return r.xMax < r.xMin || r.yMax < r.yMin || (static_cast<double>(r.xMax) - r.xMin) * 0.05 <= 0.0 ||
           (static_cast<double>(r.yMax) - r.yMin) * 0.05 <= 0.0;
}

}  // namespace Avm1SwfRendererDetail

Avm1SwfRenderer::Avm1SwfRenderer(Core::SwfDiagnostics* diagnostics) : diagnostics_(diagnostics) {
    shader_ = Gfx::Shader::LoadResource("VeltraneVector");
    if (!shader_) shader_ = Gfx::Shader::Find("Veltrane/Vector");
    if (!shader_ && diagnostics_ != nullptr) {
        diagnostics_->Error(
            Core::SwfDiagnosticCategory::Rendering,
            "Shader 'Veltrane/Vector' was not found. Ensure VeltraneVector.shader is included in the build.");
    }
    unitQuad_ = std::make_shared<Gfx::Mesh>();
    unitQuad_->SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    unitQuad_->SetUVs(0, std::vector<Gfx::Vector2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    unitQuad_->SetTriangles({0, 1, 2, 0, 2, 3}, 0, true, 0);
}

Avm1SwfRenderer::~Avm1SwfRenderer() { Dispose(); }

void Avm1SwfRenderer::Dispose() {
    materials_.clear();
    unitQuad_.reset();
    shader_.reset();
}

void Avm1SwfRenderer::SetRenderScale(float scale) {
    // NaN falls to 1 as well.
    renderScale_ = scale >= 1.0f ? scale : 1.0f;
}

Gfx::Matrix4x4 Avm1SwfRenderer::ExtendQuadToViewport(const Gfx::Matrix4x4& quad, float viewportWidth,
                                                     float viewportHeight) {
    if (!(viewportWidth > 0.0f) || !(viewportHeight > 0.0f)) return quad;
    if (quad[1] != 0.0f || quad[4] != 0.0f) return quad;
    float x0 = quad[12];
    float x1 = quad[12] + quad[0];
    float y0 = quad[13];
    float y1 = quad[13] + quad[5];
    bool flipX = x1 < x0;
    bool flipY = y1 < y0;
    if (flipX) std::swap(x0, x1);
    if (flipY) std::swap(y0, y1);
    if (x0 <= 1.0f) x0 = -64.0f;
    if (y0 <= 1.0f) y0 = -64.0f;
    if (x1 >= viewportWidth - 1.0f) x1 = viewportWidth + 64.0f;
    if (y1 >= viewportHeight - 1.0f) y1 = viewportHeight + 64.0f;
    if (flipX) std::swap(x0, x1);
    if (flipY) std::swap(y0, y1);
    Gfx::Matrix4x4 out = quad;
    out[12] = x0;
    out[13] = y0;
    out[0] = x1 - x0;
    out[5] = y1 - y0;
    return out;
}

std::shared_ptr<Gfx::Material> Avm1SwfRenderer::GetSolidMaterial() {
    auto found = materials_.find(0);
    if (found != materials_.end()) return found->second;
    auto material = std::make_shared<Gfx::Material>(shader_);
    materials_.emplace(0, material);
    return material;
}

void Avm1SwfRenderer::DrawStageBackground(Gfx::CommandBuffer* commands, Display::Stage* stage,
                                          const Types::TwipsRect& visible, const Gfx::Matrix4x4& quadMatrix) {
    const Types::Color32 colour = stage->backgroundColor;
    if (colour.a == 0 || Avm1SwfRendererDetail::VisibleAreaEmpty(visible)) return;
    properties_.Clear();
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), 0, 0, 0, 0);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f,
                          colour.a / 255.0f);
    commands->DrawMesh(unitQuad_, quadMatrix, GetSolidMaterial(), 0, 0, &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::DrawFrame(Gfx::CommandBuffer* commands, Display::Stage* stage, Gfx::RenderTargetIdentifier target,
                                int32_t width, int32_t height) {
    if (commands == nullptr || stage == nullptr || !shader_) return;
    drawCalls_ = 0;
    visitedObjects_ = 0;
    morphBuilds_ = 0;
    const int32_t w = std::max(width, 1);
    const int32_t h = std::max(height, 1);
    commands->SetRenderTarget(target);
    commands->SetViewport(0, 0, static_cast<float>(w), static_cast<float>(h));
    commands->SetViewProjectionMatrices(
        Gfx::Matrix4x4(), Avm1SwfRendererDetail::PixelProjection(static_cast<float>(w), static_cast<float>(h)));
    const float clear[4] = {0, 0, 0, 0};
    commands->ClearRenderTarget(4, clear, 0, 1.0f);
    pixelBudget_ = 0.0;
    if (renderScale_ > 2.0f) {
        pixelBudget_ = static_cast<double>(w) * static_cast<double>(h) * 4.0 /
                       (static_cast<double>(renderScale_) * static_cast<double>(renderScale_));
    }
    commands->SetGlobalVector(Gfx::Shader::PropertyToID("_VeltraneRasterGrid"), 0, 0, 0, 0);
    inFrame_ = true;

    viewScaleX_ = std::max(std::fabs(stage->viewScale.x), 0.0001f);
    viewScaleY_ = std::max(std::fabs(stage->viewScale.y), 0.0001f);
    const Gfx::Matrix4x4 stageMatrix =
        Gfx::Matrix4x4::Translation(stage->viewOffset.x, stage->viewOffset.y, 0) *
        Avm1SwfRendererDetail::ScaleMatrix(stage->viewScale.x, stage->viewScale.y) *
        Gfx::Matrix4x4::Translation(-stage->frameRect.xMin * 0.05f, -stage->frameRect.yMin * 0.05f, 0);
    const Types::TwipsRect visible = stage->GetVisibleRect();
    const bool empty = visible.xMax < visible.xMin || visible.yMax < visible.yMin;
    const float quadWidth =
        empty ? 0.0f : static_cast<float>((static_cast<double>(visible.xMax) - visible.xMin) * 0.05);
    const float quadHeight =
        empty ? 0.0f : static_cast<float>((static_cast<double>(visible.yMax) - visible.yMin) * 0.05);
    const Types::Vector2 stageSize = stage->GetStageSize();
    const Gfx::Matrix4x4 quadMatrix =
        ExtendQuadToViewport(stageMatrix * Gfx::Matrix4x4::Translation(visible.xMin * 0.05f, visible.yMin * 0.05f, 0) *
                                 Avm1SwfRendererDetail::ScaleMatrix(quadWidth, quadHeight),
                             stageSize.x, stageSize.y);

    DrawStageBackground(commands, stage, visible, quadMatrix);

    inFrame_ = false;
}

}  // namespace Veltrane::Rendering
