// The GPU form of a vector shape: one mesh with a sub-mesh per paint and one
// paint row per sub-mesh, plus the bounds of its vertices in pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrane::Gfx {
class Mesh;
class Texture2D;
}  // namespace Veltrane::Gfx

namespace Veltrane::Rendering {

enum class ShapePaintKind : std::int32_t { VertexColor = 0, Gradient = 1, Bitmap = 2 };

struct ShapePaint {
    ShapePaintKind kind = ShapePaintKind::VertexColor;
    std::shared_ptr<Gfx::Texture2D> texture;
    std::uint16_t bitmapId = 0;
    std::int32_t gradientKind = 0;  // 0 linear, 1 radial, 2 focal radial
    float focalPoint = 0;
    std::int32_t spread = 0;  // 0 pad, 1 reflect, 2 repeat
    std::uint8_t smoothed = 0;
    std::uint8_t repeating = 0;
    std::uint8_t perspective = 0;
    std::uint8_t stroke = 0;
};

struct ShapeMesh {
    std::shared_ptr<Gfx::Mesh> mesh;  // null once released
    std::vector<ShapePaint> paints;   // one row per sub-mesh
    float boundsCenter[3] = {0, 0, 0};
    float boundsExtents[3] = {0, 0, 0};
    std::int64_t heldAheadBytes = 0;

    // Drops the GPU mesh and the rows; every holder then has nothing to draw.
    void Release();
};

}  // namespace Veltrane::Rendering
