#include "rendering/geometry/SimpleFillTriangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rendering/geometry/EarClipper.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/geometry/ShapeGeometry.h"

namespace Veltrane::Rendering {

namespace {

// Fills with more contours than this go to the sweep, which groups them.
constexpr std::size_t MaxContours = 4096;
// Below this many vertices every edge pair is tested; above, a grid.
constexpr std::size_t PairwiseLimit = 49;
// A grid needing more entries per vertex than this means long edges across
// many cells: the sweep is cheaper.
constexpr std::size_t MaxEntriesPerVertex = 16;
// Grid side per square root of the vertex count.
constexpr double GridCellsPerRootVertex = 0.5;
// Edges crowded into one cell cost pairs quadratically; past this many the
// fill goes to the sweep instead of stalling the building thread.
constexpr std::size_t MaxEdgesPerCell = 512;
// Containment tests may visit this many edges per vertex (plus a base) before
// the nesting is left to the sweep.
constexpr std::size_t NestingWorkPerVertex = 64;
constexpr std::size_t NestingWorkBase = 1 << 20;
// Crossings shallower than this (twips) are tolerated as rounding noise.
constexpr double CrossingDepthLimit = 4.0;

struct SimpleContour {
    std::int32_t Source = 0;
    std::int32_t First = 0;
    std::int32_t Count = 0;
    double Area = 0;
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    double MidX = 0, MidY = 0;
    std::int32_t Parent = -1;
    std::int32_t Depth = 0;
    std::int32_t Winding = 0;
    std::int32_t FirstChild = -1;
    std::int32_t NextSibling = -1;
};

struct Vec {
    double X, Y;
};

struct EdgeBox {
    double MinX, MaxX, MinY, MaxY;
    std::int32_t X0, X1, Y0, Y1;  // cell range
};

double Cross(Vec a, Vec b) { return a.X * b.Y - a.Y * b.X; }
Vec Sub(Vec a, Vec b) { return {a.X - b.X, a.Y - b.Y}; }
bool Same(Vec a, Vec b) { return a.X == b.X && a.Y == b.Y; }

bool IsSpike(Vec a, Vec b, Vec c) {
    Vec ab = Sub(a, b);
    Vec cb = Sub(c, b);
    return Cross(ab, cb) == 0 && ab.X * cb.X + ab.Y * cb.Y > 0;
}

class SimpleFillWorkspace {
public:
    bool Run(const FillPath& path, std::vector<GeometryPoint>& vertices, std::vector<std::uint32_t>& indices,
             std::int32_t& contoursUsed) {
        contoursUsed = 0;
        if (!LoadContours(path) || contours_.empty() || contours_.size() > MaxContours) return false;
        if (!CheckSimple()) return false;
        if (!BuildNesting(path.NonZero != 0)) return false;
        std::size_t vertexMark = vertices.size();
        std::size_t indexMark = indices.size();
        TriangulateFilled(path, vertices, indices);
        if (indices.size() > indexMark) {
            contoursUsed = static_cast<std::int32_t>(contours_.size());
            return true;
        }
        vertices.resize(vertexMark);
        return false;
    }

private:
    bool LoadContours(const FillPath& path) {
        points_.clear();
        next_.clear();
        contours_.clear();
        std::vector<Vec> ring;
        for (std::size_t source = 0; source < path.Contours.size(); ++source) {
            const auto& contour = path.Contours[source];
            if (!contour || contour->Points.empty()) continue;
            ring.clear();
            for (const GeometryPoint& point : contour->Points) {
                if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return false;
                Vec v{point.X, point.Y};
                if (!ring.empty() && Same(ring.back(), v)) continue;
                ring.push_back(v);
                while (ring.size() >= 3) {
                    std::size_t n = ring.size();
                    if (!IsSpike(ring[n - 3], ring[n - 2], ring[n - 1])) break;
                    ring[n - 2] = ring[n - 1];
                    ring.pop_back();
                    if (Same(ring[n - 3], ring[n - 2])) ring.pop_back();
                }
            }
            if (ring.size() < 3) continue;
            while (ring.size() >= 3) {
                std::size_t n = ring.size();
                if (Same(ring[n - 1], ring[0]) || IsSpike(ring[n - 2], ring[n - 1], ring[0]))
                    ring.pop_back();
                else if (IsSpike(ring[n - 1], ring[0], ring[1]))
                    ring.erase(ring.begin());
                else
                    break;
            }
            if (ring.size() < 3) continue;
            double sum = 0;
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                sum += ring[j].X * ring[i].Y - ring[j].Y * ring[i].X;
            if (sum == 0) continue;
            SimpleContour c;
            c.Source = static_cast<std::int32_t>(source);
            c.First = static_cast<std::int32_t>(points_.size());
            c.Count = static_cast<std::int32_t>(ring.size());
            c.Area = sum * 0.5;
            c.MinX = c.MaxX = ring[0].X;
            c.MinY = c.MaxY = ring[0].Y;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                c.MinX = std::min(c.MinX, ring[i].X);
                c.MaxX = std::max(c.MaxX, ring[i].X);
                c.MinY = std::min(c.MinY, ring[i].Y);
                c.MaxY = std::max(c.MaxY, ring[i].Y);
                points_.push_back(ring[i]);
                next_.push_back(c.First + static_cast<std::int32_t>((i + 1) % ring.size()));
            }
            c.MidX = (ring[0].X + ring[1].X) * 0.5;
            c.MidY = (ring[0].Y + ring[1].Y) * 0.5;
            contours_.push_back(c);
            if (contours_.size() > MaxContours) return false;
        }
        return true;
    }

    bool EdgesConflict(std::int32_t a, std::int32_t b) {
        // Neighbours in a ring share an end: they conflict only when the
        // second folds back along the first.
        if (next_[a] == b || next_[b] == a) {
            if (next_[b] == a) std::swap(a, b);
            const Vec a0 = points_[static_cast<std::size_t>(a)], a1 = points_[static_cast<std::size_t>(b)];
            const Vec b1 = points_[static_cast<std::size_t>(next_[b])];
            const Vec da = Sub(a1, a0), db = Sub(b1, a1);
            return Cross(da, db) == 0 && da.X * db.X + da.Y * db.Y < 0;
        }
        Vec a0 = points_[static_cast<std::size_t>(a)], a1 = points_[static_cast<std::size_t>(next_[a])];
        Vec b0 = points_[static_cast<std::size_t>(b)], b1 = points_[static_cast<std::size_t>(next_[b])];
        if (std::max(a0.X, a1.X) < std::min(b0.X, b1.X) || std::max(b0.X, b1.X) < std::min(a0.X, a1.X) ||
            std::max(a0.Y, a1.Y) < std::min(b0.Y, b1.Y) || std::max(b0.Y, b1.Y) < std::min(a0.Y, a1.Y))
            return false;
        if ((Same(a0, b0) && Same(a1, b1)) || (Same(a0, b1) && Same(a1, b0))) return true;
        double i = Cross(Sub(b1, b0), Sub(a0, b0));
        double j = Cross(Sub(b1, b0), Sub(a1, b0));
        double l = Cross(Sub(a1, a0), Sub(b0, a0));
        double k = Cross(Sub(a1, a0), Sub(b1, a0));
        if (((i > 0 && j < 0) || (i < 0 && j > 0)) && ((l > 0 && k < 0) || (l < 0 && k > 0))) {
            double lengthA = std::hypot(a1.X - a0.X, a1.Y - a0.Y);
            double lengthB = std::hypot(b1.X - b0.X, b1.Y - b0.Y);
            double depth = std::min(std::min(std::fabs(i), std::fabs(j)) / lengthB,
                                    std::min(std::fabs(l), std::fabs(k)) / lengthA);
            if (depth >= CrossingDepthLimit) return true;
            penalty_ += depth * std::min(lengthA, lengthB);
            return false;
        }
        if (!(i == 0 && j == 0) && !(l == 0 && k == 0)) return false;
        auto insideBox = [](Vec p, Vec q0, Vec q1) {
            return p.X >= std::min(q0.X, q1.X) && p.X <= std::max(q0.X, q1.X) && p.Y >= std::min(q0.Y, q1.Y) &&
                   p.Y <= std::max(q0.Y, q1.Y) && !Same(p, q0) && !Same(p, q1);
        };
        return insideBox(a0, b0, b1) || insideBox(a1, b0, b1) || insideBox(b0, a0, a1) || insideBox(b1, a0, a1);
    }

    bool CheckSimple() {
        penalty_ = 0;
        const std::size_t n = points_.size();
        if (n < PairwiseLimit) {
            for (std::size_t a = 0; a < n; ++a) {
                for (std::size_t b = a + 1; b < n; ++b) {
                    if (EdgesConflict(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b))) return false;
                }
            }
            return true;
        }
        double minX = contours_[0].MinX, minY = contours_[0].MinY, maxX = contours_[0].MaxX, maxY = contours_[0].MaxY;
        for (const SimpleContour& c : contours_) {
            minX = std::min(minX, c.MinX);
            minY = std::min(minY, c.MinY);
            maxX = std::max(maxX, c.MaxX);
            maxY = std::max(maxY, c.MaxY);
        }
        const std::int64_t g = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(n)) * GridCellsPerRootVertex)), 1, 256);
        // Any map that never decreases keeps edges that touch in a shared cell.
        const double scaleX = maxX - minX > 0 ? static_cast<double>(g) / (maxX - minX) : 0;
        const double scaleY = maxY - minY > 0 ? static_cast<double>(g) / (maxY - minY) : 0;
        auto cell = [g](double v, double min, double scale) -> std::int32_t {
            double c = (v - min) * scale;  // the cast below truncates
            if (!(c > 0)) return 0;
            return static_cast<std::int32_t>(c >= static_cast<double>(g - 1) ? g - 1 : static_cast<std::int64_t>(c));
        };
        // Every edge's box and cell range once, then a counting pass and the
        // cell lists in one flat array.
        boxes_.resize(n);
        cellStart_.assign(static_cast<std::size_t>(g * g + 1), 0);
        std::size_t entries = 0;
        for (std::size_t e = 0; e < n; ++e) {
            const Vec p0 = points_[e], p1 = points_[static_cast<std::size_t>(next_[e])];
            EdgeBox& box = boxes_[e];
            box.MinX = std::min(p0.X, p1.X);
            box.MaxX = std::max(p0.X, p1.X);
            box.MinY = std::min(p0.Y, p1.Y);
            box.MaxY = std::max(p0.Y, p1.Y);
            box.X0 = cell(box.MinX, minX, scaleX);
            box.X1 = cell(box.MaxX, minX, scaleX);
            box.Y0 = cell(box.MinY, minY, scaleY);
            box.Y1 = cell(box.MaxY, minY, scaleY);
            entries += static_cast<std::size_t>(box.X1 - box.X0 + 1) * static_cast<std::size_t>(box.Y1 - box.Y0 + 1);
            if (entries > MaxEntriesPerVertex * n) return false;
            for (std::int32_t y = box.Y0; y <= box.Y1; ++y)
                for (std::int32_t x = box.X0; x <= box.X1; ++x) ++cellStart_[static_cast<std::size_t>(x + g * y) + 1];
        }
        for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
            if (cellStart_[c + 1] > MaxEdgesPerCell) return false;
            cellStart_[c + 1] += cellStart_[c];
        }
        cellEdges_.resize(entries);
        cellFill_.assign(cellStart_.begin(), cellStart_.end() - 1);
        for (std::size_t e = 0; e < n; ++e) {
            const EdgeBox& box = boxes_[e];
            for (std::int32_t y = box.Y0; y <= box.Y1; ++y)
                for (std::int32_t x = box.X0; x <= box.X1; ++x)
                    cellEdges_[cellFill_[static_cast<std::size_t>(x + g * y)]++] = static_cast<std::int32_t>(e);
        }
        for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
            for (std::size_t a = cellStart_[c]; a < cellStart_[c + 1]; ++a) {
                const EdgeBox& boxA = boxes_[static_cast<std::size_t>(cellEdges_[a])];
                for (std::size_t b = a + 1; b < cellStart_[c + 1]; ++b) {
                    const EdgeBox& boxB = boxes_[static_cast<std::size_t>(cellEdges_[b])];
                    if ((boxA.MaxX < boxB.MinX) | (boxB.MaxX < boxA.MinX) | (boxA.MaxY < boxB.MinY) |
                        (boxB.MaxY < boxA.MinY))
                        continue;
                    if (EdgesConflict(cellEdges_[a], cellEdges_[b])) return false;
                }
            }
        }
        return true;
    }

    bool MidpointInside(const SimpleContour& outer, double mx, double my) const {
        bool inside = false;
        for (std::int32_t i = outer.First; i < outer.First + outer.Count; ++i) {
            Vec p = points_[static_cast<std::size_t>(i)];
            Vec q = points_[static_cast<std::size_t>(next_[static_cast<std::size_t>(i)])];
            if ((p.Y > my) != (q.Y > my)) {
                double x = p.X + (my - p.Y) * (q.X - p.X) / (q.Y - p.Y);
                if (mx < x) inside = !inside;
            }
        }
        return inside;
    }

    // False when the containment tests would cost more than the sweep: one
    // large outline around thousands of small ones.
    bool BuildNesting(bool nonZero) {
        const std::size_t budget = NestingWorkPerVertex * points_.size() + NestingWorkBase;
        std::size_t work = 0;
        order_.resize(contours_.size());
        for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::int32_t>(i);
        // Stable here, so equal areas keep their order and builds stay identical.
        std::stable_sort(order_.begin(), order_.end(), [this](std::int32_t a, std::int32_t b) {
            return std::fabs(contours_[static_cast<std::size_t>(a)].Area) >
                   std::fabs(contours_[static_cast<std::size_t>(b)].Area);
        });
        for (std::size_t k = 0; k < order_.size(); ++k) {
            SimpleContour& x = contours_[static_cast<std::size_t>(order_[k])];
            std::int32_t parent = -1;
            std::int32_t parentDepth = -1;
            for (std::size_t m = 0; m < k; ++m) {
                const SimpleContour& p = contours_[static_cast<std::size_t>(order_[m])];
                if (++work > budget) return false;
                if (p.Depth > parentDepth && p.MinX <= x.MinX && p.MinY <= x.MinY && p.MaxX >= x.MaxX &&
                    p.MaxY >= x.MaxY && (work += static_cast<std::size_t>(p.Count)) <= budget &&
                    MidpointInside(p, x.MidX, x.MidY)) {
                    parent = order_[m];
                    parentDepth = p.Depth;
                }
            }
            x.Parent = parent;
            x.Depth = parent < 0 ? 0 : parentDepth + 1;
            if (nonZero) {
                std::int32_t base = parent < 0 ? 0 : contours_[static_cast<std::size_t>(parent)].Winding;
                x.Winding = base + (x.Area > 0 ? 1 : -1);
            } else {
                x.Winding = x.Depth + 1;
            }
            if (parent >= 0) {
                x.NextSibling = contours_[static_cast<std::size_t>(parent)].FirstChild;
                contours_[static_cast<std::size_t>(parent)].FirstChild = order_[k];
            }
        }
        return work <= budget;
    }

    void TriangulateFilled(const FillPath& path, std::vector<GeometryPoint>& vertices,
                           std::vector<std::uint32_t>& indices) {
        bool nonZero = path.NonZero != 0;
        for (const SimpleContour& x : contours_) {
            bool filled = nonZero ? x.Winding != 0 : (x.Winding & 1) != 0;
            if (!filled) continue;
            combined_.clear();
            holeStarts_.clear();
            sources_.clear();
            double expected = std::fabs(x.Area);
            auto addRing = [this](const SimpleContour& c) {
                for (std::int32_t i = c.First; i < c.First + c.Count; ++i) {
                    combined_.push_back(points_[static_cast<std::size_t>(i)].X);
                    combined_.push_back(points_[static_cast<std::size_t>(i)].Y);
                }
            };
            addRing(x);
            sources_.push_back(x.Source);
            for (std::int32_t child = x.FirstChild; child >= 0;
                 child = contours_[static_cast<std::size_t>(child)].NextSibling) {
                const SimpleContour& h = contours_[static_cast<std::size_t>(child)];
                holeStarts_.push_back(static_cast<std::uint32_t>(combined_.size() / 2));
                addRing(h);
                sources_.push_back(h.Source);
                expected -= std::fabs(h.Area);
            }
            const std::int32_t n = static_cast<std::int32_t>(combined_.size() / 2);
            triangles_.clear();
            bool clipped = true;
            try {
                EarClipTriangulate(combined_.data(), combined_.size(), n, holeStarts_.data(), holeStarts_.size(),
                                   static_cast<std::int32_t>(holeStarts_.size()), triangles_);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                clipped = false;
            }
            double sum = 0;
            for (std::size_t t = 0; clipped && t + 2 < triangles_.size(); t += 3) {
                Vec v0 = CombinedAt(triangles_[t]), v1 = CombinedAt(triangles_[t + 1]),
                    v2 = CombinedAt(triangles_[t + 2]);
                sum += std::fabs(Cross(Sub(v2, v0), Sub(v1, v0))) * 0.5;
            }
            if (!clipped || std::fabs(sum - expected) > n + 0.0001 * expected + 2 * penalty_) {
                TessellateFillContoursEvenOdd(&path, sources_.data(), static_cast<std::int32_t>(sources_.size()),
                                              vertices, indices);
                continue;
            }
            const std::uint32_t base = static_cast<std::uint32_t>(vertices.size());
            for (std::int32_t i = 0; i < n; ++i)
                vertices.push_back({static_cast<float>(combined_[2 * static_cast<std::size_t>(i)]),
                                    static_cast<float>(combined_[2 * static_cast<std::size_t>(i) + 1])});
            for (std::size_t t = 0; t + 2 < triangles_.size(); t += 3) {
                const GeometryPoint& p0 = vertices[base + static_cast<std::uint32_t>(triangles_[t])];
                const GeometryPoint& p1 = vertices[base + static_cast<std::uint32_t>(triangles_[t + 1])];
                const GeometryPoint& p2 = vertices[base + static_cast<std::uint32_t>(triangles_[t + 2])];
                float cross = (p2.X - p0.X) * (p1.Y - p0.Y) - (p2.Y - p0.Y) * (p1.X - p0.X);
                if (std::fabs(cross) <= 1e-5f) continue;
                indices.push_back(base + static_cast<std::uint32_t>(triangles_[t]));
                indices.push_back(base + static_cast<std::uint32_t>(triangles_[t + 1]));
                indices.push_back(base + static_cast<std::uint32_t>(triangles_[t + 2]));
            }
        }
    }

    Vec CombinedAt(std::int32_t i) const {
        return {combined_[2 * static_cast<std::size_t>(i)], combined_[2 * static_cast<std::size_t>(i) + 1]};
    }

    std::vector<Vec> points_;
    std::vector<std::int32_t> next_;
    std::vector<SimpleContour> contours_;
    std::vector<std::int32_t> order_;
    std::vector<EdgeBox> boxes_;
    std::vector<std::size_t> cellStart_;
    std::vector<std::size_t> cellFill_;
    std::vector<std::int32_t> cellEdges_;
    std::vector<double> combined_;
    std::vector<std::uint32_t> holeStarts_;
    std::vector<std::int32_t> sources_;
    std::vector<std::int32_t> triangles_;
    double penalty_ = 0;
};

}  // namespace

bool TryTriangulateSimpleFill(const FillPath* path, std::vector<GeometryPoint>& vertices,
                              std::vector<std::uint32_t>& indices, std::int32_t& contoursUsed) {
    contoursUsed = 0;
    if (path == nullptr) return false;
    thread_local SimpleFillWorkspace workspace;
    return workspace.Run(*path, vertices, indices, contoursUsed);
}

}  // namespace Veltrane::Rendering
