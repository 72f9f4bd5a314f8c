// Bitmaps (library bitmaps and script surfaces) and video frames: one quad
// each, scaled to the picture's size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "display/BitmapObject.h"
#include "display/SurfaceGpuServices.h"
#include "display/SwfBitmapSurface.h"
#include "display/VideoObject.h"
#include "gfx/CommandBuffer.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/Shader.h"
#include "gfx/Texture2D.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfBitmapCharacter.h"

namespace Veltrane::Rendering {

namespace Avm1SwfRendererPictures {

Gfx::Matrix4x4 Scale(float x, float y) {
    Gfx::Matrix4x4 m;
    m[0] = x;
    m[5] = y;
    return m;
}

}  // namespace Avm1SwfRendererPictures

Types::ColorTransform Avm1SwfRenderer::TintColorTransform(Types::Color32 colour, const Types::ColorTransform& cx) {
    Types::ColorTransform tinted = cx;
    tinted.redMultiplier = colour.r / 255.0f * cx.redMultiplier;
    tinted.greenMultiplier = colour.g / 255.0f * cx.greenMultiplier;
    tinted.blueMultiplier = colour.b / 255.0f * cx.blueMultiplier;
    tinted.alphaMultiplier = colour.a / 255.0f * cx.alphaMultiplier;
    return tinted;
}

Gfx::Matrix4x4 Avm1SwfRenderer::SnapBitmapMatrix(uint8_t snapping, const Gfx::Matrix4x4& matrix) {
    if (snapping == static_cast<uint8_t>(Display::PixelSnapping::Never)) return matrix;
    if (snapping != static_cast<uint8_t>(Display::PixelSnapping::Always)) {
        const bool unitScale = std::fabs(matrix[0] - 1.0f) <= 0.001f && std::fabs(matrix[5] - 1.0f) <= 0.001f;
        const bool noSkew = std::fabs(matrix[1]) < 0.00001f && std::fabs(matrix[4]) < 0.00001f;
        if (!unitScale || !noSkew) return matrix;
    }
    Gfx::Matrix4x4 snapped = matrix;
    snapped[12] = std::floor(matrix[12] + 0.5f);
    snapped[13] = std::floor(matrix[13] + 0.5f);
    return snapped;
}

std::shared_ptr<Gfx::Texture2D> Avm1SwfRenderer::UniformTexelTexture() {
    if (!uniformTexel_) {
        uniformTexel_ = std::make_shared<Gfx::Texture2D>(1, 1, 2, false, true);
        uniformTexel_->SetName("Veltrane Uniform Bitmap Texel");
        uniformTexel_->SetWrapMode(1);
        uniformTexel_->SetFilterMode(0);
        uniformTexel_->SetPixels32(std::vector<uint32_t>{0xFFFFFFFFu});
        uniformTexel_->Apply(false, false);
    }
    return uniformTexel_;
}

void Avm1SwfRenderer::DrawBitmap(Gfx::CommandBuffer* commands, Display::BitmapObject* bitmap,
                                 const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                                 const Gfx::Matrix4x4& matrix, uint8_t blend) {
    std::shared_ptr<Gfx::Texture> texture;
    float mul[4] = {cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier, cx.alphaMultiplier};
    float width = 0;
    float height = 0;
    const std::shared_ptr<Display::SwfBitmapSurface>& surface = bitmap->surface;
    if (surface && !surface->emptyPlaceholder) {
        if (surface->uniform && !surface->gpuAuthoritative && surface->pixels.empty() && !surface->lazySource) {
            // A surface that holds one colour needs no upload of its pixels.
            const uint32_t c = surface->fillColor;
            texture = UniformTexelTexture();
            mul[0] *= (c & 0xFF) / 255.0f;
            mul[1] *= ((c >> 8) & 0xFF) / 255.0f;
            mul[2] *= ((c >> 16) & 0xFF) / 255.0f;
            mul[3] *= (c >> 24) / 255.0f;
            width = static_cast<float>(surface->width);
            height = static_cast<float>(surface->height);
        } else {
            texture = surface->GetSamplingTexture();
            width = static_cast<float>(surface->width);
            height = static_cast<float>(surface->height);
        }
    }
    if (!texture) {
        texture = bitmap->loadedImage;
        if (!texture && bitmap->bitmapCharacter && meshCaches_) {
            // The movie's texture cache is reached through its mesh cache's bitmap source.
            if (SwfMeshCache* cache = meshCaches_(bitmap->movieId)) {
                SwfMeshBuilder::BitmapProvider provider = cache->BitmapProvider();
                if (provider) texture = provider(bitmap->bitmapCharacter->Id);
            }
        }
        if (!texture) return;
        width = static_cast<float>(Display::LogicalTextureWidth(texture.get()));
        height = static_cast<float>(Display::LogicalTextureHeight(texture.get()));
    }
    if (!(width > 0) || !(height > 0)) return;
    auto material = GetMaterial(SwfPaintKind::Bitmap, blend, level, pass);
    if (!material) return;
    const Gfx::Matrix4x4 placed = SnapBitmapMatrix(static_cast<uint8_t>(bitmap->pixelSnapping), matrix) *
                                  Avm1SwfRendererPictures::Scale(width, height);
    properties_.Clear();
    properties_.SetTexture(Gfx::Shader::PropertyToID("_MainTex"), texture);
    properties_.SetVector(Gfx::Shader::PropertyToID("_BitmapSampling"), 0, bitmap->smoothing != 0 ? 1.0f : 0.0f,
                          texture->IsSRGB() ? 1.0f : 0.0f, 0);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), mul[0], mul[1], mul[2], mul[3]);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), cx.redOffset, cx.greenOffset, cx.blueOffset,
                          cx.alphaOffset);
    commands->DrawMesh(unitQuad_, placed, material, 0, 0, &properties_);
    ++drawCalls_;
}

void Avm1SwfRenderer::DrawVideo(Gfx::CommandBuffer* commands, Display::VideoObject* video,
                                const Types::ColorTransform& cx, int32_t level, SwfStencilPass pass,
                                const Gfx::Matrix4x4& matrix, uint8_t blend) {
    std::shared_ptr<Gfx::Texture> texture = video->GetPicture();
    if (!video->pictureProvider && !video->uploadPixels.empty()) {
        // A decoded embedded frame is uploaded here, on the rendering thread.
        auto known = videoVersions_.find(video);
        const bool stale = known == videoVersions_.end() || known->second != video->pictureVersion;
        const Display::VideoObject::PictureSize size = video->pictureSize;
        if (!texture || stale) {
            auto upload = std::dynamic_pointer_cast<Gfx::Texture2D>(texture);
            if (!upload || upload->GetWidth() != size.width || upload->GetHeight() != size.height) {
                upload = std::make_shared<Gfx::Texture2D>(size.width, size.height, 2, false, true);
                upload->SetWrapMode(1);
                upload->SetFilterMode(1);
            }
            upload->SetPixels32(video->uploadPixels);
            upload->Apply(false, false);
            video->texture = upload;
            texture = upload;
            // Entries of removed videos are never looked up again; a bounded
            // table forgets them (a forgotten video uploads once more).
            if (videoVersions_.size() >= 256) videoVersions_.clear();
            videoVersions_[video] = video->pictureVersion;
        }
    }
    if (!texture || video->width <= 0 || video->height <= 0) return;
    auto material = GetMaterial(SwfPaintKind::Bitmap, blend, level, pass);
    if (!material) return;
    const Gfx::Matrix4x4 placed =
        matrix * Avm1SwfRendererPictures::Scale(static_cast<float>(video->width), static_cast<float>(video->height));
    properties_.Clear();
    properties_.SetTexture(Gfx::Shader::PropertyToID("_MainTex"), texture);
    properties_.SetVector(Gfx::Shader::PropertyToID("_BitmapSampling"), 0, video->IsSmoothed() ? 1.0f : 0.0f,
                          texture->IsSRGB() ? 1.0f : 0.0f, video->HasAlpha() ? 1.0f : 0.0f);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxMul"), cx.redMultiplier, cx.greenMultiplier, cx.blueMultiplier,
                          cx.alphaMultiplier);
    properties_.SetVector(Gfx::Shader::PropertyToID("_CxAdd"), cx.redOffset, cx.greenOffset, cx.blueOffset,
                          cx.alphaOffset);
    commands->DrawMesh(unitQuad_, placed, material, 0, 0, &properties_);
    ++drawCalls_;
}

}  // namespace Veltrane::Rendering
