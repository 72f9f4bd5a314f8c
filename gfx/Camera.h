// One view: where its picture goes, which part of the target it covers, how
// it projects, what it clears to, and the callbacks its owner draws through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/Color.h"
#include "gfx/Matrix4x4.h"

namespace Veltrane::Gfx {

class RenderTexture;

class Camera {
public:
    struct Rect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    std::string name;
    bool enabled = false;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.1f;
    float farClipPlane = 100.0f;
    Color backgroundColor;
    // 1 or 2: colour, depth and stencil; 3: depth and stencil; others: nothing.
    int32_t clearFlags = 0;
    Rect rect;
    std::shared_ptr<RenderTexture> targetTexture;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::function<void()> onPreCull;
    std::function<void()> onPreRender;
    std::function<void(Camera&)> onRender;
    std::function<void()> onPostRender;
    float aspectOverride = 1.0f;
    bool useAspectOverride = false;
    Matrix4x4 projectionOverride;
    bool useProjectionOverride = false;
    Matrix4x4 worldToCameraOverride;
    bool useWorldToCameraOverride = false;

    // The viewport in target pixels, not rounded.
    Rect GetPixelRect() const;
    int32_t GetPixelWidth() const;
    int32_t GetPixelHeight() const;
    Matrix4x4 GetProjectionMatrix() const;
    Matrix4x4 GetWorldToCameraMatrix() const;
    void Render();

private:
    void GetTargetSize(int32_t& width, int32_t& height) const;
};

}  // namespace Veltrane::Gfx
