// Drawing display objects into script bitmaps (BitmapData.draw).
#include <algorithm>
#include <cstdint>
#include <memory>

#include "display/SwfBitmapSurface.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "rendering/movie/Avm1SwfRenderer.h"

namespace Veltrane::Rendering {

Avm1SwfRenderer::SurfaceDraw Avm1SwfRenderer::MakeSurfaceDraw() {
    return [this](Display::DisplayObject* object, const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                  const Types::Matrix2D& matrix, const Types::ColorTransform& cx) {
        if (object == nullptr || !surface || surface->disposed || !shader_) return;
        Gfx::RenderTexture* target = surface->BeginGpuDraw(false, surface->transparent);
        if (target == nullptr) return;
        // An oversized surface keeps a smaller GPU copy: draw at its scale.
        const int32_t factor = std::max(1, surface->DownscaleFactor());
        const float k = 1.0f / static_cast<float>(factor);
        Gfx::Matrix4x4 m;
        m[0] = matrix.a * k;
        m[1] = matrix.b * k;
        m[4] = matrix.c * k;
        m[5] = matrix.d * k;
        m[12] = matrix.tx * 0.05f * k;
        m[13] = matrix.ty * 0.05f * k;
        Gfx::CommandBuffer commands;
        DrawObjectToTarget(&commands, object, m, cx, Gfx::RenderTargetIdentifier(target),
                           std::max(1, surface->width / factor), std::max(1, surface->height / factor));
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        surface->EndGpuDraw();
    };
}

}  // namespace Veltrane::Rendering
