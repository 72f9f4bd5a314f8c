// Helpers for the geometry tests: shapes made by hand, covered area of a
// triangulation, point sampling against the winding rule, and GLU's
// tessellator as the reference for covered areas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/geometry/ShapeGeometry.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering::Testing {

using Polygon = std::vector<GeometryPoint>;

std::shared_ptr<FillPath> MakePath(const std::vector<Polygon>& contours, bool nonZero);
double TriangleArea(const std::vector<GeometryPoint>& vertices, const std::vector<std::uint32_t>& indices);
// Winding number of a point against the contours (standard orientation).
std::int32_t WindingAt(const std::vector<Polygon>& contours, double x, double y);
// Number of triangles that hold the point strictly inside.
std::int32_t CoverAt(const std::vector<GeometryPoint>& vertices, const std::vector<std::uint32_t>& indices, double x,
                     double y);
// Fraction of sample points whose cover differs from the rule's answer;
// points within |margin| of an edge are not sampled.
double CoverMismatch(const std::vector<Polygon>& contours, bool nonZero, const std::vector<GeometryPoint>& vertices,
                     const std::vector<std::uint32_t>& indices, std::uint32_t seed, int samples);
bool HaveGlu();
// Covered area of GLU's triangulation of the contours with the rule.
double GluArea(const std::vector<Polygon>& contours, bool nonZero);

Tags::SwfShapeEdge Line(float x0, float y0, float x1, float y1, std::int32_t fill0, std::int32_t fill1,
                        std::int32_t line = -1, std::int32_t path = 0);
Tags::SwfShapeEdge Curve(float x0, float y0, float cx, float cy, float x1, float y1, std::int32_t fill0,
                         std::int32_t fill1, std::int32_t line = -1, std::int32_t path = 0);
std::shared_ptr<Tags::SwfShapeData> MakeShape(std::int32_t fills, std::int32_t lines,
                                              std::vector<Tags::SwfShapeEdge> edges);

// A random polygon with possible self-crossings, in a box of the given size.
Polygon RandomPolygon(std::uint32_t& state, int points, float size, float offsetX = 0, float offsetY = 0);

}  // namespace Veltrane::Rendering::Testing
