// Draws the display list of an ActionScript 1/2 or script-less movie into a
// render target, recording everything into a command buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/TwipsRect.h"
#include "gfx/Matrix4x4.h"
#include "gfx/MaterialPropertyBlock.h"
#include "gfx/RenderTargetIdentifier.h"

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
class Stage;
}

namespace Veltrane::Rendering {

class Avm1SwfRenderer {
public:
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
    void SetAntiAliasingSamples(int32_t count) { antiAliasingSamples_ = count < 1 ? 1 : count; }
    bool GetHighQualityText() const { return highQualityText_; }
    void SetHighQualityText(bool on) { highQualityText_ = on; }
    void SetRenderScale(float scale);
    float GetRenderScale() const { return renderScale_; }
    // (width x height x 4) / scale^2 of the last frame drawn above render scale 2, else 0.
    double GetPixelBudget() const { return pixelBudget_; }
    bool HasVectorShader() const { return shader_ != nullptr; }

    // Draws a stage into the target (width and height below 1 count as 1).
    void DrawFrame(Gfx::CommandBuffer* commands, Display::Stage* stage, Gfx::RenderTargetIdentifier target,
                   int32_t width, int32_t height);

    // Moves each edge of an axis-aligned quad that lies within a pixel of the
    // viewport's edge, or beyond it, 64 pixels past that edge.
    static Gfx::Matrix4x4 ExtendQuadToViewport(const Gfx::Matrix4x4& quad, float viewportWidth, float viewportHeight);

private:
    std::shared_ptr<Gfx::Material> GetSolidMaterial();
    void DrawStageBackground(Gfx::CommandBuffer* commands, Display::Stage* stage, const Types::TwipsRect& visible,
                             const Gfx::Matrix4x4& quadMatrix);

    Core::SwfDiagnostics* diagnostics_ = nullptr;
    std::shared_ptr<Gfx::Shader> shader_;
    std::shared_ptr<Gfx::Mesh> unitQuad_;
    std::unordered_map<uint64_t, std::shared_ptr<Gfx::Material>> materials_;
    Gfx::MaterialPropertyBlock properties_;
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
};

}  // namespace Veltrane::Rendering
