// 2-D affine matrix and point records shared by the display list, the script
// machines and the renderers. Plain values; translations are in twips.
#pragma once

namespace Veltrane::Types {

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

// A point (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty).
struct Matrix2D {
    float a = 1.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 1.0f;
    float tx = 0.0f;
    float ty = 0.0f;

    static constexpr Matrix2D Identity() { return Matrix2D{}; }

    Vector2 TransformPoint(Vector2 p) const;

    // The matrix that applies |local| first, then |parent|.
    static Matrix2D Concat(const Matrix2D& parent, const Matrix2D& local);

    // A (nearly) singular matrix inverts to the identity rather than failing.
    Matrix2D Invert() const;

    bool operator==(const Matrix2D&) const = default;
};

}  // namespace Veltrane::Types
