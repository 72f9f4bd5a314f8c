// Drawing display objects into script bitmaps (BitmapData.draw).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/AppServices.h"
#include "display/CpuRectDrawing.h"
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

// VELTRANE_DRAW_REGION=0 makes every script draw cover its whole surface (read once).
bool DrawRegionsEnabled() {
    static const bool enabled = AppServices::GetEnvironmentVariable("VELTRANE_DRAW_REGION") != "0";
    return enabled;
}

// Surfaces below this many pixels are always redrawn whole.
constexpr int64_t kRegionSurfacePixels = 65536;
// Region sides start here: small objects share their targets.
constexpr int64_t kRegionMinimumSide = 64;

// Memory one script-draw target may take (48 MiB); larger areas are drawn in tiles.
constexpr int64_t kScriptLayerBudget = 48 << 20;
int64_t scriptLayerBudgetOverride = 0;

int64_t ScriptLayerBudget() { return scriptLayerBudgetOverride > 0 ? scriptLayerBudgetOverride : kScriptLayerBudget; }

int64_t RegionSide(int64_t extent, int64_t limit) {
    int64_t side = kRegionMinimumSide;
    while (side < extent && side < limit) side *= 2;
    return std::min(side, limit);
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
        DrawIntoSurfaceOnGpu(object, *surface, matrix, cx, std::nullopt);
    };
}

void Avm1SwfRenderer::SetScriptLayerBudgetForTesting(int64_t bytes) { scriptLayerBudgetOverride = bytes; }

bool Avm1SwfRenderer::DrawIntoScriptSurface(Display::DisplayObject* object,
                                            const std::shared_ptr<Display::SwfBitmapSurface>& surface,
                                            const Types::Matrix2D& matrix, const Types::ColorTransform& cx,
                                            const std::optional<Types::RectInt>& clip) {
    if (object == nullptr || !surface || surface->disposed) return false;
    std::optional<Types::RectInt> area;
    if (clip) {
        // The tiles of an oversized surface are read back whole: the caller
        // clips by restoring the pixels outside instead.
        if (surface->oversized) return false;
        const int64_t x = clip->x, y = clip->y;
        const int64_t left = std::clamp<int64_t>(std::min(x, x + clip->width), 0, surface->width);
        const int64_t right = std::clamp<int64_t>(std::max(x, x + clip->width), 0, surface->width);
        const int64_t top = std::clamp<int64_t>(std::min(y, y + clip->height), 0, surface->height);
        const int64_t bottom = std::clamp<int64_t>(std::max(y, y + clip->height), 0, surface->height);
        if (right <= left || bottom <= top) return true;
        area = Types::RectInt{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                              static_cast<int32_t>(bottom - top)};
    }
    if (TryDrawRectOnCpu(object, *surface, matrix, cx, area)) return area.has_value();
    if (!shader_) return false;
    if (surface->oversized) {
        DrawIntoOversizedSurface(object, *surface, matrix, cx);
        return false;
    }
    // A large surface is redrawn only around the object (and within the clip).
    std::optional<Types::RectInt> part = area;
    if (const std::optional<Types::RectInt> region = ChooseScriptDrawRegion(object, *surface, matrix)) {
        if (!area) {
            part = region;
        } else {
            const int32_t left = std::max(area->x, region->x), top = std::max(area->y, region->y);
            const int32_t right = std::min(area->x + area->width, region->x + region->width);
            const int32_t bottom = std::min(area->y + area->height, region->y + region->height);
            if (right > left && bottom > top) part = Types::RectInt{left, top, right - left, bottom - top};
        }
    }
    DrawIntoSurfaceOnGpu(object, *surface, matrix, cx, part);
    return area.has_value();
}

std::optional<Types::RectInt> Avm1SwfRenderer::ScriptDrawBounds(Display::DisplayObject* object, int32_t width,
                                                                int32_t height, const Types::Matrix2D& matrix) {
    RenderRect bounds;
    if (object == nullptr || !DrawRegionsEnabled() ||
        !TryGetRenderBounds(object, DrawMatrix(matrix, 1.0f, 0.0f, 0.0f), bounds))
        return std::nullopt;
    // A margin for edge pixels that antialiasing touches.
    constexpr double kMargin = 4;
    const auto clampTo = [](double v, int32_t limit) {
        return static_cast<int32_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, static_cast<double>(std::max(limit, 0))));
    };
    const int32_t left = clampTo(std::floor(double(bounds.x) - kMargin), width);
    const int32_t top = clampTo(std::floor(double(bounds.y) - kMargin), height);
    const int32_t right = clampTo(std::ceil(double(bounds.x) + bounds.width + kMargin), width);
    const int32_t bottom = clampTo(std::ceil(double(bounds.y) + bounds.height + kMargin), height);
    if (right <= left || bottom <= top) return std::nullopt;
    return Types::RectInt{left, top, right - left, bottom - top};
}

std::optional<Types::RectInt> Avm1SwfRenderer::ChooseScriptDrawRegion(Display::DisplayObject* object,
                                                                      const Display::SwfBitmapSurface& surface,
                                                                      const Types::Matrix2D& matrix) {
    const int64_t width = surface.width, height = surface.height;
    if (!DrawRegionsEnabled() || width * height < kRegionSurfacePixels) return std::nullopt;
    const std::optional<Types::RectInt> bounds = ScriptDrawBounds(object, surface.width, surface.height, matrix);
    if (!bounds) return std::nullopt;
    const int64_t w = RegionSide(bounds->width, width);
    const int64_t h = RegionSide(bounds->height, height);
    if (width * height < 2 * w * h) return std::nullopt;
    const int64_t x = std::min<int64_t>(bounds->x, width - w);
    const int64_t y = std::min<int64_t>(bounds->y, height - h);
    return Types::RectInt{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                          static_cast<int32_t>(h)};
}

void Avm1SwfRenderer::DrawIntoSurfaceOnGpu(Display::DisplayObject* object, Display::SwfBitmapSurface& surface,
                                           const Types::Matrix2D& matrix, const Types::ColorTransform& cx,
                                           const std::optional<Types::RectInt>& area) {
    const Types::RectInt part = area.value_or(Types::RectInt{0, 0, surface.width, surface.height});
    if (part.width <= 0 || part.height <= 0) return;
    Gfx::RenderTexture* target = surface.BeginGpuDraw(false, surface.transparent);
    if (target == nullptr) return;
    // The surface's targets have neither a stencil for the object's masks nor
    // samples for its edges: the object is drawn into targets that have them,
    // each starting as the tile of the picture it covers and going back over
    // it (resolved). The tiles keep a target within the memory budget: a
    // script's bitmap may be 16 million pixels. GL rows count from the bottom,
    // and the picture's top row is the target's last.
    const int32_t samples = std::max(1, antiAliasingSamples_);
    const int64_t perPixel = int64_t{samples} * 8 + 4;  // colour and depth per sample, the resolved colour
    int64_t side = 64;
    while ((side * 2) * (side * 2) * perPixel <= ScriptLayerBudget()) side *= 2;
    const Gfx::RenderTextureRef previous = Gfx::RenderTexture::GetActive();
    for (int32_t y = part.y; y < part.y + part.height; y += static_cast<int32_t>(side)) {
        for (int32_t x = part.x; x < part.x + part.width; x += static_cast<int32_t>(side)) {
            const int32_t w = static_cast<int32_t>(std::min<int64_t>(side, part.x + part.width - x));
            const int32_t h = static_cast<int32_t>(std::min<int64_t>(side, part.y + part.height - y));
            const int32_t glY = surface.height - y - h;
            std::shared_ptr<Gfx::RenderTexture> layer = Gfx::RenderTexture::GetTemporary(w, h, 24, 0, samples);
            if (!layer) continue;
            Gfx::Graphics::CopyTexture(target, 0, 0, x, glY, w, h, layer.get(), 0, 0, 0, 0);
            Gfx::CommandBuffer commands;
            DrawObjectToTarget(&commands, object,
                               DrawMatrix(matrix, 1.0f, static_cast<float>(x), static_cast<float>(y)), cx,
                               Gfx::RenderTargetIdentifier(layer.get()), w, h);
            Gfx::Graphics::ExecuteCommandBuffer(commands);
            Gfx::GL::InvalidateState();
            Gfx::Graphics::CopyTexture(layer.get(), 0, 0, 0, 0, w, h, target, 0, 0, x, glY);
            Gfx::RenderTexture::ReleaseTemporary(layer);
        }
    }
    Gfx::RenderTexture::SetActive(previous);
    if (area) surface.ReportOperationRect(part);
    surface.EndGpuDraw();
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
