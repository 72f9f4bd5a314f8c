// 3-D matrices and perspective projection of display objects: the 2-D code
// hands over to these as soon as an object in the chain has a 3-D matrix.
#include <cmath>
#include <limits>
#include <vector>

#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "gfx/Matrix4x4.h"

namespace Veltrane::Display {

namespace DisplayObject3DDetail {

// 55 degrees, the default field of view.
constexpr double kDefaultFieldOfView = 0.9599310885968813;
// Width the default perspective is made for, and its centre.
constexpr double kDefaultWidth = 500.0;
constexpr double kDefaultCenter = 250.0;

bool IsIdentity(const Gfx::Matrix4x4& m) {
    const Gfx::Matrix4x4 identity;
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != identity.m[i]) return false;
    return true;
}

Vector2 NaNPoint() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan};
}

}  // namespace DisplayObject3DDetail

Gfx::Matrix4x4 DisplayObject::GetLocalMatrix4x4(bool applyScrollOffset) const {
    Gfx::Matrix4x4 l;
    if (matrix3D) {
        l = *matrix3D;
    } else {
        l.m[0] = matrix.a;
        l.m[1] = matrix.b;
        l.m[4] = matrix.c;
        l.m[5] = matrix.d;
        l.m[12] = matrix.tx / 20.0f;
        l.m[13] = matrix.ty / 20.0f;
    }
    if (applyScrollOffset && hasScrollRect) l = l * Gfx::Matrix4x4::Translation(-scrollRect.x, -scrollRect.y, 0.0f);
    return l;
}

bool DisplayObject::GetPerspective(double& focalLength, double& centerX, double& centerY) {
    namespace D = DisplayObject3DDetail;
    Stage* stage = GetStage();
    const bool isStage = dynamic_cast<Stage*>(this) != nullptr;
    double width = D::kDefaultWidth;
    double fov = D::kDefaultFieldOfView;
    if (perspectiveProjection) {
        if (!isStage && stage != nullptr) width = stage->GetStageWidth();
        centerX = perspectiveProjection->centerX;
        centerY = perspectiveProjection->centerY;
        fov = perspectiveProjection->fieldOfView * M_PI / 180.0;
    } else if (isStage) {
        centerX = centerY = D::kDefaultCenter;
    } else if (MovieClip* clip = AsMovieClip(); clip != nullptr && clip->isMovieRoot) {
        if (stage != nullptr) {
            width = stage->GetStageWidth();
            const Vector2 size = stage->GetMovieSize();
            centerX = size.x / 2.0;
            centerY = size.y / 2.0;
        } else {
            centerX = centerY = D::kDefaultCenter;
        }
    } else {
        focalLength = 0;
        centerX = centerY = 0;
        return false;
    }
    focalLength = static_cast<double>(static_cast<float>(std::tan((M_PI - fov) / 2.0))) *
                  static_cast<double>(static_cast<float>(width / 2.0));
    return true;
}

Gfx::Matrix4x4 DisplayObject::GetProjectionMatrix() {
    Gfx::Matrix4x4 a;
    double f = 0, cx = 0, cy = 0;
    bool found = false;
    for (DisplayObject* p = parent; p != nullptr; p = p->parent) {
        if (p->GetPerspective(f, cx, cy)) {
            found = true;
            break;
        }
        a = p->GetLocalMatrix4x4(true) * a;
    }
    if (!found) {
        cx = cy = DisplayObject3DDetail::kDefaultCenter;
        f = std::tan(1.090830782496456) * 250.0;
    }
    if (!(f > 0) || !std::isfinite(f)) f = 0.0001;
    Gfx::Matrix4x4 p;
    p.m[8] = static_cast<float>(cx / f);
    p.m[9] = static_cast<float>(cy / f);
    p.m[10] = 0;
    p.m[11] = static_cast<float>(1.0 / f);
    if (!DisplayObject3DDetail::IsIdentity(a) && std::fabs(a.m[0] * a.m[5] - a.m[1] * a.m[4]) > 1e-12f) {
        Gfx::Matrix4x4 inverse;
        Gfx::Matrix4x4::Inverse(inverse, a);
        return inverse * p * a;
    }
    return p;
}

Gfx::Matrix4x4 DisplayObject::GetConcatenatedMatrix3D(bool applyOwnOffset) {
    DisplayObject* outermost3D = nullptr;
    for (DisplayObject* node = this; node != nullptr; node = node->parent)
        if (node->matrix3D) outermost3D = node;
    Gfx::Matrix4x4 m;
    for (DisplayObject* c = this; c != nullptr; c = c->parent) {
        if (dynamic_cast<Stage*>(c) != nullptr) break;
        m = c->GetLocalMatrix4x4(c != this || applyOwnOffset) * m;
        if (c == outermost3D) m = c->GetProjectionMatrix() * m;
    }
    return m;
}

Vector2 DisplayObject::LocalToGlobal3D(Vector2 localPoint) {
    const Gfx::Matrix4x4 m = GetConcatenatedMatrix3D(false);
    const float x = localPoint.x / 20.0f;
    const float y = localPoint.y / 20.0f;
    const float w = m.m[3] * x + m.m[7] * y + m.m[15];
    if (std::fabs(w) <= 1e-12f) return DisplayObject3DDetail::NaNPoint();
    return {(m.m[0] * x + m.m[4] * y + m.m[12]) / w * 20.0f, (m.m[1] * x + m.m[5] * y + m.m[13]) / w * 20.0f};
}

Vector2 DisplayObject::Local3DToGlobal(double x, double y, double z) {
    const Gfx::Matrix4x4 m = GetConcatenatedMatrix3D(true);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    const float w = m.m[3] * fx + m.m[7] * fy + m.m[11] * fz + m.m[15];
    if (std::fabs(w) <= 1e-12f) return DisplayObject3DDetail::NaNPoint();
    return {(m.m[0] * fx + m.m[4] * fy + m.m[8] * fz + m.m[12]) / w,
            (m.m[1] * fx + m.m[5] * fy + m.m[9] * fz + m.m[13]) / w};
}

Vector2 DisplayObject::GlobalToLocal3D(Vector2 stagePoint) {
    const Gfx::Matrix4x4 m = GetConcatenatedMatrix3D(false);
    // Rows 0, 1, 3 and columns 0, 1, 3 of M map (x, y, 1) of the z = 0 plane.
    const int rows[3] = {0, 1, 3};
    const int cols[3] = {0, 1, 3};
    double h[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) h[r][c] = m.Get(rows[r], cols[c]);
    const double det = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                       h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                       h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
    if (std::fabs(det) <= 1e-18) return DisplayObject3DDetail::NaNPoint();
    double adj[3][3];
    adj[0][0] = h[1][1] * h[2][2] - h[1][2] * h[2][1];
    adj[0][1] = h[0][2] * h[2][1] - h[0][1] * h[2][2];
    adj[0][2] = h[0][1] * h[1][2] - h[0][2] * h[1][1];
    adj[1][0] = h[1][2] * h[2][0] - h[1][0] * h[2][2];
    adj[1][1] = h[0][0] * h[2][2] - h[0][2] * h[2][0];
    adj[1][2] = h[0][2] * h[1][0] - h[0][0] * h[1][2];
    adj[2][0] = h[1][0] * h[2][1] - h[1][1] * h[2][0];
    adj[2][1] = h[0][1] * h[2][0] - h[0][0] * h[2][1];
    adj[2][2] = h[0][0] * h[1][1] - h[0][1] * h[1][0];
    const double gx = stagePoint.x / 20.0;
    const double gy = stagePoint.y / 20.0;
    const double u = adj[0][0] * gx + adj[0][1] * gy + adj[0][2];
    const double v = adj[1][0] * gx + adj[1][1] * gy + adj[1][2];
    const double s = adj[2][0] * gx + adj[2][1] * gy + adj[2][2];
    if (std::fabs(s) <= 1e-18) return DisplayObject3DDetail::NaNPoint();
    return {static_cast<float>(u / s * 20.0), static_cast<float>(v / s * 20.0)};
}

bool DisplayObject::HasMatrix3DInChain(const DisplayObject* object) {
    for (const DisplayObject* node = object; node != nullptr; node = node->parent)
        if (node->matrix3D) return true;
    return false;
}

}  // namespace Veltrane::Display
