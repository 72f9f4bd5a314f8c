#include "base/Matrix2D.h"

#include <cmath>

namespace Veltrane::Types {

Vector2 Matrix2D::TransformPoint(Vector2 p) const { return Vector2{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

Matrix2D Matrix2D::Concat(const Matrix2D& p, const Matrix2D& l) {
    Matrix2D r;
    r.a = p.a * l.a + p.c * l.b;
    r.b = p.b * l.a + p.d * l.b;
    r.c = p.a * l.c + p.c * l.d;
    r.d = p.b * l.c + p.d * l.d;
    r.tx = p.a * l.tx + p.c * l.ty + p.tx;
    r.ty = p.b * l.tx + p.d * l.ty + p.ty;
    return r;
}

Matrix2D Matrix2D::Invert() const {
    const float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f) return Identity();
    Matrix2D r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

}  // namespace Veltrane::Types
