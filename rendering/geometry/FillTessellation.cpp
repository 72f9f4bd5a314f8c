#include "rendering/geometry/FillTessellation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "rendering/geometry/ShapeGeometry.h"
#include "rendering/geometry/SimpleFillTriangulator.h"
#include "rendering/geometry/Tess.h"

namespace Veltrane::Rendering {

namespace {

// Points closer than this (squared twips) are one point for the fan.
constexpr float FanDuplicateDistanceSquared = 1e-10f;
// Triangles with a smaller doubled area are dropped as slivers.
constexpr float SliverCross = 1e-5f;

struct FillTessellationScratch {
    std::vector<GeometryPoint> FanPoints;
    std::vector<LibTessDotNet::TessVertexRecord> Records;
    std::vector<float> Left, Bottom, Right, Top;
    std::vector<std::int32_t> Parent, Order, Active, GroupStart, Grouped;
};

FillTessellationScratch& Scratch() {
    thread_local FillTessellationScratch scratch;
    return scratch;
}

// In double: in float, long thin triangles far from the origin cancel to zero
// and would be dropped as slivers.
double TriangleCross(const GeometryPoint& p0, const GeometryPoint& p1, const GeometryPoint& p2) {
    return (double(p2.X) - p0.X) * (double(p1.Y) - p0.Y) - (double(p2.Y) - p0.Y) * (double(p1.X) - p0.X);
}

std::unique_ptr<LibTessDotNet::Tess> LoadContoursIntoTess(const FillPath& path, const std::int32_t* contourIndices,
                                                          std::int32_t start, std::int32_t count, bool round,
                                                          bool evenOddOnly, std::int32_t& added) {
    using namespace LibTessDotNet;
    added = 0;
    auto tess = std::make_unique<Tess>();
    tess->RecycleMeshObjects = true;
    auto& records = Scratch().Records;
    for (std::int32_t s = start; s < start + count; ++s) {
        std::int32_t index = contourIndices ? contourIndices[s] : s;
        if (index < 0 || static_cast<std::size_t>(index) >= path.Contours.size()) continue;
        const FillContour* contour = path.Contours[static_cast<std::size_t>(index)].get();
        if (contour == nullptr || contour->Points.empty()) continue;
        if (records.size() < contour->Points.size()) records.resize(std::max<std::size_t>(64, contour->Points.size()));
        std::int32_t kept = 0;
        for (const GeometryPoint& point : contour->Points) {
            if (!std::isfinite(point.X) || !std::isfinite(point.Y)) continue;
            float x = point.X, y = point.Y;
            if (round) {
                x = std::nearbyint(x);
                y = std::nearbyint(y);
                if (kept > 0 && records[kept - 1].Position[0] == x && records[kept - 1].Position[1] == y) continue;
            }
            TessVertexRecord& record = records[static_cast<std::size_t>(kept++)];
            record.Position[0] = x;
            record.Position[1] = y;
            record.Position[2] = 0;
            record.Data = nullptr;
        }
        if (kept < 3) continue;
        tess->AddContour(records, kept, TessContourOrientation::AsGiven);
        ++added;
    }
    if (added == 0) return nullptr;
    tess->Tessellate(path.NonZero != 0 && !evenOddOnly ? TessWindingRule::NonZero : TessWindingRule::EvenOdd,
                     TessOutputKind::Polygons, 3);
    return tess;
}

}  // namespace

bool TryTessellateConvexFan(const FillContour* contour, std::vector<GeometryPoint>& vertices,
                            std::vector<std::uint32_t>& indices) {
    if (contour == nullptr || contour->Points.size() < 3) return false;
    auto& points = Scratch().FanPoints;
    points.clear();
    for (const GeometryPoint& point : contour->Points) {
        if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return false;
        if (!points.empty()) {
            float dx = point.X - points.back().X, dy = point.Y - points.back().Y;
            if (dx * dx + dy * dy < FanDuplicateDistanceSquared) continue;
        }
        points.push_back(point);
    }
    while (points.size() >= 2) {
        float dx = points.back().X - points.front().X, dy = points.back().Y - points.front().Y;
        if (dx * dx + dy * dy >= FanDuplicateDistanceSquared) break;
        points.pop_back();
    }
    const std::size_t n = points.size();
    if (n < 3) return false;
    bool left = false, right = false;
    double angle = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        const GeometryPoint& p0 = points[i - 1];
        const GeometryPoint& p1 = points[i % n];
        const GeometryPoint& p2 = points[(i + 1) % n];
        double ax = static_cast<double>(p1.X) - p0.X, ay = static_cast<double>(p1.Y) - p0.Y;
        double bx = static_cast<double>(p2.X) - p1.X, by = static_cast<double>(p2.Y) - p1.Y;
        double cross = ax * by - ay * bx;
        double tolerance = 1e-9 * std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
        if (cross > tolerance)
            left = true;
        else if (cross < -tolerance)
            right = true;
        if (left && right) return false;
        angle += std::atan2(cross, ax * bx + ay * by);
    }
    if ((!left && !right) || std::fabs(std::fabs(angle) - 2 * std::numbers::pi) > 0.001) return false;
    const std::uint32_t base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), points.begin(), points.end());
    std::size_t mark = indices.size();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (std::fabs(TriangleCross(points[0], points[i], points[i + 1])) <= SliverCross) continue;
        indices.push_back(base);
        indices.push_back(base + static_cast<std::uint32_t>(i));
        indices.push_back(base + static_cast<std::uint32_t>(i + 1));
    }
    if (indices.size() == mark) {
        vertices.resize(base);
        return false;
    }
    return true;
}

bool TessellateContourSelection(const FillPath* path, const std::int32_t* contourIndices, std::int32_t start,
                                std::int32_t count, std::vector<GeometryPoint>& vertices,
                                std::vector<std::uint32_t>& indices, bool evenOddOnly) {
    if (path == nullptr || count <= 0) return false;
    if (count == 1 && contourIndices != nullptr) {
        std::int32_t index = contourIndices[start];
        if (index >= 0 && static_cast<std::size_t>(index) < path->Contours.size() &&
            TryTessellateConvexFan(path->Contours[static_cast<std::size_t>(index)].get(), vertices, indices))
            return true;
    }
    std::unique_ptr<LibTessDotNet::Tess> tess;
    std::int32_t added = 0;
    try {
        tess = LoadContoursIntoTess(*path, contourIndices, start, count, false, evenOddOnly, added);
    } catch (const LibTessDotNet::TessWorkLimitException&) {
        return false;
    } catch (const std::exception&) {
        tess.reset();
        try {
            tess = LoadContoursIntoTess(*path, contourIndices, start, count, true, evenOddOnly, added);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (!tess || tess->ElementCount() == 0 || tess->VertexCount() == 0 || !tess->HasVertices() || !tess->HasElements())
        return false;
    const std::uint32_t base = static_cast<std::uint32_t>(vertices.size());
    const std::int32_t vertexCount = tess->VertexCount();
    const LibTessDotNet::TessVertexRecord* out = tess->Vertices();
    for (std::int32_t i = 0; i < vertexCount; ++i) vertices.push_back({out[i].Position[0], out[i].Position[1]});
    const std::int32_t* elements = tess->Elements();
    std::size_t mark = indices.size();
    for (std::int32_t t = 0; t < tess->ElementCount(); ++t) {
        std::int32_t i0 = elements[3 * t], i1 = elements[3 * t + 1], i2 = elements[3 * t + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount || i0 == i1 ||
            i1 == i2 || i0 == i2)
            continue;
        if (std::fabs(TriangleCross(vertices[base + static_cast<std::uint32_t>(i0)],
                                    vertices[base + static_cast<std::uint32_t>(i1)],
                                    vertices[base + static_cast<std::uint32_t>(i2)])) <= SliverCross)
            continue;
        indices.push_back(base + static_cast<std::uint32_t>(i0));
        indices.push_back(base + static_cast<std::uint32_t>(i1));
        indices.push_back(base + static_cast<std::uint32_t>(i2));
    }
    if (indices.size() == mark) {
        vertices.resize(base);
        return false;
    }
    return true;
}

bool TessellateContourGroups(const FillPath* path, std::vector<GeometryPoint>& vertices,
                             std::vector<std::uint32_t>& indices, bool& anyProduced) {
    anyProduced = false;
    if (path == nullptr) return false;
    auto& s = Scratch();
    const std::size_t n = path->Contours.size();
    if (s.Left.size() < n) {
        std::size_t size = std::max<std::size_t>(64, n);
        for (auto* a : {&s.Left, &s.Bottom, &s.Right, &s.Top}) a->resize(size);
        for (auto* a : {&s.Parent, &s.Order, &s.Active, &s.GroupStart, &s.Grouped}) a->resize(size);
    }
    const float inf = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        float l = inf, b = inf, r = -inf, t = -inf;
        if (const FillContour* c = path->Contours[i].get()) {
            for (const GeometryPoint& p : c->Points) {
                if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
                l = std::min(l, p.X);
                r = std::max(r, p.X);
                b = std::min(b, p.Y);
                t = std::max(t, p.Y);
            }
        }
        if (l <= r) {
            l -= 1;
            b -= 1;
            r += 1;
            t += 1;
        }
        s.Left[i] = l;
        s.Bottom[i] = b;
        s.Right[i] = r;
        s.Top[i] = t;
        s.Parent[i] = static_cast<std::int32_t>(i);
        s.Order[i] = static_cast<std::int32_t>(i);
    }
    std::stable_sort(s.Order.begin(), s.Order.begin() + static_cast<std::ptrdiff_t>(n),
                     [&s](std::int32_t a, std::int32_t b) { return s.Left[a] < s.Left[b]; });
    auto find = [&s](std::int32_t x) {
        std::int32_t root = x;
        while (s.Parent[root] != root) root = s.Parent[root];
        while (s.Parent[x] != root) {
            std::int32_t next = s.Parent[x];
            s.Parent[x] = root;
            x = next;
        }
        return root;
    };
    std::size_t activeCount = 0;
    for (std::size_t k = 0; k < n; ++k) {
        std::int32_t current = s.Order[k];
        if (!(s.Left[current] <= s.Right[current])) continue;  // empty box: overlaps nothing
        std::size_t kept = 0;
        for (std::size_t a = 0; a < activeCount; ++a) {
            std::int32_t other = s.Active[a];
            if (s.Right[other] < s.Left[current]) continue;
            s.Active[kept++] = other;
            if (s.Top[other] >= s.Bottom[current] && s.Top[current] >= s.Bottom[other]) {
                std::int32_t ra = find(other), rb = find(current);
                if (ra != rb) {
                    if (ra < rb)
                        s.Parent[rb] = ra;
                    else
                        s.Parent[ra] = rb;
                }
            }
        }
        activeCount = kept;
        s.Active[activeCount++] = current;
    }
    // Counting sort by root: groups in ascending root order.
    std::fill(s.GroupStart.begin(), s.GroupStart.begin() + static_cast<std::ptrdiff_t>(n), 0);
    std::size_t groups = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t root = find(static_cast<std::int32_t>(i));
        if (s.GroupStart[root]++ == 0) ++groups;
    }
    if (groups <= 1) return false;
    std::vector<std::int32_t> starts(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) starts[i + 1] = starts[i] + s.GroupStart[i];
    std::vector<std::int32_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        std::int32_t root = find(static_cast<std::int32_t>(i));
        s.Grouped[static_cast<std::size_t>(fill[root]++)] = static_cast<std::int32_t>(i);
    }
    for (std::size_t root = 0; root < n; ++root) {
        if (s.GroupStart[root] == 0) continue;
        if (TessellateContourSelection(path, s.Grouped.data(), starts[root], s.GroupStart[root], vertices, indices,
                                       false))
            anyProduced = true;
    }
    return true;
}

bool TessellateFillPath(const FillPath* path, std::vector<GeometryPoint>& vertices,
                        std::vector<std::uint32_t>& indices) {
    if (path == nullptr || path->Contours.empty()) return false;
    if (path->Contours.size() == 1 && TryTessellateConvexFan(path->Contours[0].get(), vertices, indices)) return true;
    std::int32_t used = 0;
    if (TryTriangulateSimpleFill(path, vertices, indices, used)) return true;
    if (path->Contours.size() >= 4) {
        bool any = false;
        if (TessellateContourGroups(path, vertices, indices, any)) return any;
    }
    return TessellateContourSelection(path, nullptr, 0, static_cast<std::int32_t>(path->Contours.size()), vertices,
                                      indices, false);
}

bool TessellateFillContoursEvenOdd(const FillPath* path, const std::int32_t* contourIndices, std::int32_t count,
                                   std::vector<GeometryPoint>& vertices, std::vector<std::uint32_t>& indices) {
    return TessellateContourSelection(path, contourIndices, 0, count, vertices, indices, true);
}

}  // namespace Veltrane::Rendering
