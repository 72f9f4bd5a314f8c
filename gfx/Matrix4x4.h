// The 4x4 float matrix of the drawing path: column-major, element (r, c) at
// index r + 4c, translation in elements 12-14.
#pragma once

namespace Veltrane::Gfx {

struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() { return Matrix4x4(); }
    static Matrix4x4 Zero();
    static Matrix4x4 Translation(float x, float y, float z);
    // Scales x and y by (sx, sy), then moves by (x, y).
    static Matrix4x4 TranslateScale(float x, float y, float sx, float sy) {
        Matrix4x4 r;
        r.m[0] = sx;
        r.m[5] = sy;
        r.m[12] = x;
        r.m[13] = y;
        return r;
    }
    // The 2-D affine map x' = a x + c y + tx, y' = b x + d y + ty.
    static Matrix4x4 Affine2D(float a, float b, float c, float d, float tx, float ty) {
        Matrix4x4 r;
        r.m[0] = a;
        r.m[1] = b;
        r.m[4] = c;
        r.m[5] = d;
        r.m[12] = tx;
        r.m[13] = ty;
        return r;
    }
    // Rotation of the quaternion (x, y, z, w).
    static Matrix4x4 Rotation(float x, float y, float z, float w);

    float& operator[](int index) { return m[index]; }
    float operator[](int index) const { return m[index]; }
    float Get(int row, int column) const { return m[row + 4 * column]; }

    // result = a * b; result may alias a or b.
    static void Multiply(Matrix4x4& result, const Matrix4x4& a, const Matrix4x4& b);
    // The inverse, or the zero matrix when the determinant is exactly 0.
    static void Inverse(Matrix4x4& result, const Matrix4x4& matrix);

    bool operator==(const Matrix4x4&) const = default;
};

inline Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    Matrix4x4::Multiply(r, a, b);
    return r;
}

}  // namespace Veltrane::Gfx
