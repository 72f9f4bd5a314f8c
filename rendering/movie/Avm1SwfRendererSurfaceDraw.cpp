// Drawing display objects into script bitmaps (BitmapData.draw).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/SwfBitmapSurface.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "gfx/Texture2D.h"
#include "rendering/movie/Avm1SwfRenderer.h"

namespace Veltrane::Rendering {

namespace {

// The draw matrix in target pixels: translation from twips, shifted by the target's origin.
Gfx::Matrix4x4 DrawMatrix(const Types::Matrix2D& matrix, float scale, float originX, float originY) {
    Gfx::Matrix4x4 m;
    m[0] = matrix.a * scale;
    m[1] = matrix.b * scale;
    m[4] = matrix.c * scale;
    m[5] = matrix.d * scale;
    m[12] = matrix.tx * 0.05f * scale - originX;
    m[13] = matrix.ty * 0.05f * scale - originY;
    return m;
}

}  // namespace

Avm1SwfRenderer::SurfaceDraw Avm1SwfRenderer::MakeSurfaceDraw() {
    return [this](Display::DisplayObject* object, const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                  const Types::Matrix2D& matrix, const Types::ColorTransform& cx) {
        if (object == nullptr || !surface || surface->disposed || !shader_) return;
        // A full-size render target of an oversized surface would exceed the
        // texture limit, and its downscaled copy would lose the drawing's detail.
        if (surface->oversized) {
            DrawIntoOversizedSurface(object, *surface, matrix, cx);
            return;
        }
        Gfx::RenderTexture* target = surface->BeginGpuDraw(false, surface->transparent);
        if (target == nullptr) return;
        Gfx::CommandBuffer commands;
        DrawObjectToTarget(&commands, object, DrawMatrix(matrix, 1.0f, 0.0f, 0.0f), cx,
                           Gfx::RenderTargetIdentifier(target), surface->width, surface->height);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        surface->EndGpuDraw();
    };
}

void Avm1SwfRenderer::DrawIntoOversizedSurface(Display::DisplayObject* object, Display::SwfBitmapSurface& surface,
                                               const Types::Matrix2D& matrix, const Types::ColorTransform& cx,
                                               int32_t tileLimit) {
    if (object == nullptr || surface.disposed || !shader_ || surface.width <= 0 || surface.height <= 0) return;
    const int32_t tile =
        std::max(1, tileLimit > 0 ? tileLimit : std::min(Display::SwfBitmapSurface::MaxTextureSize(), 4096));
    // Transparent surfaces are composited premultiplied, as their GPU copies are.
    const bool premultiplied = surface.transparent;
    // Only the tiles under the object are redrawn; without bounds, all of them.
    int32_t left = 0, top = 0, right = surface.width, bottom = surface.height;
    RenderRect bounds;
    if (TryGetRenderBounds(object, DrawMatrix(matrix, 1.0f, 0.0f, 0.0f), bounds)) {
        const auto clampTo = [](double v, int32_t limit) {
            return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
        };
        left = clampTo(std::floor(double(bounds.x)), surface.width);
        top = clampTo(std::floor(double(bounds.y)), surface.height);
        right = clampTo(std::ceil(double(bounds.x) + bounds.width), surface.width);
        bottom = clampTo(std::ceil(double(bounds.y) + bounds.height), surface.height);
    }
    const Gfx::RenderTextureRef previous = Gfx::RenderTexture::GetActive();
    std::vector<uint32_t> readBack;
    for (int32_t y = top; y < bottom; y += tile) {
        for (int32_t x = left; x < right; x += tile) {
            const int32_t w = std::min(tile, right - x);
            const int32_t h = std::min(tile, bottom - y);
            auto pixels = std::make_shared<Gfx::Texture2D>(w, h, 2, false, true);
            surface.CopyRectToTexture(x, y, w, h, *pixels, premultiplied);
            std::shared_ptr<Gfx::RenderTexture> target = Gfx::RenderTexture::GetTemporary(w, h, 24);
            if (!target) continue;
            Gfx::Graphics::Blit(pixels.get(), target.get());
            Gfx::CommandBuffer commands;
            DrawObjectToTarget(&commands, object,
                               DrawMatrix(matrix, 1.0f, static_cast<float>(x), static_cast<float>(y)), cx,
                               Gfx::RenderTargetIdentifier(target.get()), w, h);
            Gfx::Graphics::ExecuteCommandBuffer(commands);
            Gfx::GL::InvalidateState();
            readBack.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
            if (target->ReadPixels32(0, 0, w, h, readBack.data())) {
                pixels->SetPixels32(readBack);
                surface.CopyRectFromTexture(x, y, w, h, *pixels, premultiplied);
            }
            Gfx::RenderTexture::ReleaseTemporary(target);
        }
    }
    Gfx::RenderTexture::SetActive(previous);
}

}  // namespace Veltrane::Rendering
