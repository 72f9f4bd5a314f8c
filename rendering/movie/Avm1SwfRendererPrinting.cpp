// Bitmap printing: a page is drawn offscreen over white and read back once.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/CommandBuffer.h"
#include "gfx/Graphics.h"
#include "gfx/RenderTexture.h"
#include "rendering/movie/Avm1SwfRenderer.h"

namespace Veltrane::Rendering {

Display::PrintPageDraw Avm1SwfRenderer::MakePrintPageDraw() {
    return [this](Display::DisplayObject* object, int32_t width, int32_t height, const Types::Matrix2D& matrix,
                  const Types::ColorTransform& cx) {
        Display::PrintPageRaster raster;
        const int32_t w = width < 1 ? 1 : width;
        const int32_t h = height < 1 ? 1 : height;
        auto target = std::make_shared<Gfx::RenderTexture>(w, h, 24, 0);
        auto pixels = std::make_shared<std::vector<uint32_t>>();
        if (target->Create()) {
            Gfx::CommandBuffer commands;
            commands.SetRenderTarget(Gfx::RenderTargetIdentifier(target.get()));
            commands.SetViewport(0, 0, static_cast<float>(w), static_cast<float>(h));
            const float white[4] = {1, 1, 1, 1};
            commands.ClearRenderTarget(7, white, 0, 1.0f);
            Gfx::Matrix4x4 m =
                Gfx::Matrix4x4::Affine2D(matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx * 0.05f, matrix.ty * 0.05f);
            DrawObjectToTarget(&commands, object, m, cx, Gfx::RenderTargetIdentifier(target.get()), w, h);
            Gfx::Graphics::ExecuteCommandBuffer(commands);
            // Sizes are capped by the page logic (16 million pixels); the product fits in 64 bits regardless.
            pixels->resize(static_cast<size_t>(static_cast<uint64_t>(w) * static_cast<uint64_t>(h)));
            if (!target->ReadPixels32(0, 0, w, h, pixels->data())) pixels->clear();
        }
        target->Release();
        raster.pixel = [pixels, w, h](int32_t x, int32_t y) -> uint32_t {
            if (x < 0 || y < 0 || x >= w || y >= h || pixels->empty()) return 0xFFFFFFFFu;
            // Rows come back bottom first; the page is opaque, so its colour is straight.
            const uint32_t p =
                (*pixels)[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            return (p & 0xFF000000u) | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
        };
        raster.dispose = [pixels] {
            pixels->clear();
            pixels->shrink_to_fit();
        };
        return raster;
    };
}

}  // namespace Veltrane::Rendering
