// Scale-9 grid mapping: the corners outside an object's grid keep their size
// when the object's matrix scales it; only the regions between the grid
// lines stretch.
#pragma once

#include "base/Matrix2D.h"
#include "base/TwipsRect.h"

namespace Veltrane::Gfx {
struct Matrix4x4;
}

namespace Veltrane::Display {

struct Scale9Mapping {
    // The object's matrix with its scale divided out (only signs remain);
    // translation in twips, unchanged.
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    // Per axis, in pixels: source positions (bounds start, grid start, grid
    // end, bounds end), then where they land after scaling.
    float sourceX[4] = {};
    float destX[4] = {};
    float sourceY[4] = {};
    float destY[4] = {};

    // Fills |out| when the grid applies to an object with these local bounds
    // and matrix: grid finite and inside the bounds, no rotation or skew, and
    // a scale to correct. Returns false and leaves |out| all zero otherwise.
    static bool TryCompute(const Types::Rect& grid, const Types::TwipsRect& localBounds, const Types::Matrix2D& matrix,
                           Scale9Mapping& out);

    // Local point (twips) to parent space (twips); segments extend linearly
    // beyond the bounds.
    Types::Vector2 Map(Types::Vector2 local) const;
    // Parent-space point (twips) back to local twips.
    Types::Vector2 Unmap(Types::Vector2 parent) const;

    // Scale of slice (column, row), 0 to 2 each; a collapsed source segment
    // scales by 0. Throws ArgumentOutOfRangeException for other indexes.
    Types::Vector2 GetSliceScale(int column, int row) const;
    // Draws source slice (column, row) into its destination: local twips to
    // parent twips, the same mapping as Map for points inside the slice.
    Gfx::Matrix4x4 GetSliceMatrix(int column, int row) const;
    // Maps the unit square onto destination slice (column, row), in parent twips.
    Gfx::Matrix4x4 GetSliceRectMatrix(int column, int row) const;

    bool operator==(const Scale9Mapping&) const = default;
};

}  // namespace Veltrane::Display
