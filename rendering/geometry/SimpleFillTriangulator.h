// Fast path of fill tessellation for fills whose outlines do not cross: the
// contours are cleaned, proved free of crossings, nested, filled by the
// winding rule and ear-clipped with the contours directly inside as holes.
// Each group's triangles are checked by their area; a group that fails is
// handed to the sweep tessellator on its own.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Rendering {

struct FillPath;
struct GeometryPoint;

// True when triangles were appended; contoursUsed is then the number of kept
// contours. False leaves both arrays as they were; never throws for bad
// geometry.
bool TryTriangulateSimpleFill(const FillPath* path, std::vector<GeometryPoint>& vertices,
                              std::vector<std::uint32_t>& indices, std::int32_t& contoursUsed);

}  // namespace Veltrane::Rendering
