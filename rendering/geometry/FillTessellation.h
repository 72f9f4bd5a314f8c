// Triangles of one shape fill: a convex fan for a single convex contour, the
// simple-fill ear clipper for fills whose outlines do not cross, and the sweep
// tessellator for the rest, run per group of contours whose boxes touch. A
// sweep that throws is retried once on whole-twip coordinates. Output is
// appended; a batch that gives no triangle takes its vertices back out.
#pragma once

#include <cstdint>
#include <vector>

namespace Veltrane::Rendering {

struct FillPath;
struct FillContour;
struct GeometryPoint;

// True when triangles were appended. Never throws for bad geometry.
bool TessellateFillPath(const FillPath* path, std::vector<GeometryPoint>& vertices,
                        std::vector<std::uint32_t>& indices);
// The listed contours (positions in the path's list) with the even-odd rule.
bool TessellateFillContoursEvenOdd(const FillPath* path, const std::int32_t* contourIndices, std::int32_t count,
                                   std::vector<GeometryPoint>& vertices, std::vector<std::uint32_t>& indices);

bool TryTessellateConvexFan(const FillContour* contour, std::vector<GeometryPoint>& vertices,
                            std::vector<std::uint32_t>& indices);
bool TessellateContourGroups(const FillPath* path, std::vector<GeometryPoint>& vertices,
                             std::vector<std::uint32_t>& indices, bool& anyProduced);
bool TessellateContourSelection(const FillPath* path, const std::int32_t* contourIndices, std::int32_t start,
                                std::int32_t count, std::vector<GeometryPoint>& vertices,
                                std::vector<std::uint32_t>& indices, bool evenOddOnly);

}  // namespace Veltrane::Rendering
