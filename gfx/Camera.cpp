#include "gfx/Camera.h"

#include <algorithm>
#include <cmath>

#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"

namespace Veltrane::Gfx {

namespace {

float CameraClampUnit(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

}  // namespace

void Camera::GetTargetSize(int32_t& width, int32_t& height) const {
    if (targetTexture) {
        width = targetTexture->GetWidth();
        height = targetTexture->GetHeight();
    } else {
        // The frame stores the drawable size as the backbuffer size each frame.
        width = GLState::GetBackbufferWidth();
        height = GLState::GetBackbufferHeight();
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
}

Camera::Rect Camera::GetPixelRect() const {
    int32_t w = 0, h = 0;
    GetTargetSize(w, h);
    float W = static_cast<float>(w);
    float H = static_cast<float>(h);
    Rect r;
    r.x = CameraClampUnit(rect.x) * W;
    r.y = CameraClampUnit(rect.y) * H;
    r.width = std::max(0.0f, CameraClampUnit(rect.x + rect.width) * W - r.x);
    r.height = std::max(0.0f, CameraClampUnit(rect.y + rect.height) * H - r.y);
    return r;
}

int32_t Camera::GetPixelWidth() const { return static_cast<int32_t>(std::lroundf(GetPixelRect().width)); }
int32_t Camera::GetPixelHeight() const { return static_cast<int32_t>(std::lroundf(GetPixelRect().height)); }

Matrix4x4 Camera::GetProjectionMatrix() const {
    if (useProjectionOverride) return projectionOverride;
    float aspect;
    if (useAspectOverride) {
        aspect = aspectOverride;
    } else {
        int32_t pw = GetPixelWidth();
        int32_t ph = GetPixelHeight();
        aspect = ph <= 0 ? 1.0f : static_cast<float>(pw) / static_cast<float>(ph);
    }
    Matrix4x4 p = Matrix4x4::Zero();
    float n = nearClipPlane;
    float f = farClipPlane;
    if (orthographic) {
        float s = orthographicSize;
        p[0] = 2.0f / (2.0f * s * aspect);
        p[5] = 2.0f / (2.0f * s);
        p[10] = -2.0f / (f - n);
        p[14] = -(f + n) / (f - n);
        p[15] = 1.0f;
    } else {
        float t = 1.0f / std::tan(fieldOfView * 0.017453292f * 0.5f);
        p[0] = t / aspect;
        p[5] = t;
        p[10] = (n + f) / (n - f);
        p[11] = -1.0f;
        p[14] = 2.0f * f * n / (n - f);
    }
    return p;
}

Matrix4x4 Camera::GetWorldToCameraMatrix() const {
    if (useWorldToCameraOverride) return worldToCameraOverride;
    Matrix4x4 t = Matrix4x4::Translation(position[0], position[1], position[2]);
    Matrix4x4 r = Matrix4x4::Rotation(rotation[0], rotation[1], rotation[2], rotation[3]);
    Matrix4x4 tr = t * r * Matrix4x4::Identity();
    Matrix4x4 inverse;
    Matrix4x4::Inverse(inverse, tr);
    Matrix4x4 z;
    z[10] = -1.0f;
    return z * inverse;
}

void Camera::Render() {
    Texture* previousTarget = GLState::GetCameraTarget();
    GLState::SetCameraTarget(targetTexture.get());
    if (onPreCull) onPreCull();
    if (onPreRender) onPreRender();
    GLState::PushMatrices();
    GLState::SetRenderTarget(targetTexture.get(), 0, -1);
    Rect pixels = GetPixelRect();
    GLState::SetViewport(pixels.x, pixels.y, pixels.width, pixels.height);
    int32_t flags = (clearFlags == 1 || clearFlags == 2) ? 7 : (clearFlags == 3 ? 6 : 0);
    float color[4] = {backgroundColor.r, backgroundColor.g, backgroundColor.b, backgroundColor.a};
    GLState::Clear(flags, color, 0, 1.0f);
    GLState::SetViewMatrix(GetWorldToCameraMatrix());
    GLState::SetProjectionMatrix(GetProjectionMatrix());
    if (onRender) onRender(*this);
    if (onPostRender) onPostRender();
    GLState::PopMatrices();
    GLState::SetCameraTarget(previousTarget);
}

}  // namespace Veltrane::Gfx
