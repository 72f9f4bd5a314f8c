#include "rendering/geometry/Tess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/Exception.h"

namespace Veltrane::Rendering::LibTessDotNet {

namespace {

// Smallest part of a slab that a crossing may cut off. Crossings closer
// together than this are drawn as one crossing: the area error is far below a
// twip, and the sweep always advances.
constexpr double MinSlabFraction = 1e-6;

struct SweepEdge {
    double X0, Y0, X1, Y1;  // Y0 < Y1
    std::int32_t Dir;
};

double XAt(const SweepEdge& e, double y)
{
    if (y <= e.Y0)
        return e.X0;
    if (y >= e.Y1)
        return e.X1;
    return e.X0 + (y - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0);
}

std::uint64_t VertexKey(float x, float y)
{
    // -0 and +0 are one vertex.
    x += 0.0f;
    y += 0.0f;
    std::uint32_t bx, by;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return (static_cast<std::uint64_t>(bx) << 32) | by;
}

class TrapezoidWriter {
public:
    TrapezoidWriter(std::vector<TessVertexRecord>& vertices, std::vector<std::int32_t>& elements)
        : vertices_(vertices), elements_(elements)
    {
    }

    void Close(const SweepEdge& left, const SweepEdge& right, double ya, double yb)
    {
        if (!(yb > ya))
            return;
        std::int32_t p0 = Vertex(XAt(left, ya), ya);
        std::int32_t p1 = Vertex(XAt(right, ya), ya);
        std::int32_t p2 = Vertex(XAt(right, yb), yb);
        std::int32_t p3 = Vertex(XAt(left, yb), yb);
        Triangle(p0, p1, p2);
        Triangle(p0, p2, p3);
    }

private:
    std::int32_t Vertex(double x, double y)
    {
        float fx = static_cast<float>(x);
        float fy = static_cast<float>(y);
        auto [it, added] = index_.try_emplace(VertexKey(fx, fy), static_cast<std::int32_t>(vertices_.size()));
        if (added) {
            if (vertices_.size() >= static_cast<std::size_t>(INT32_MAX))
                throw OverflowException();
            TessVertexRecord record;
            record.Position[0] = fx;
            record.Position[1] = fy;
            vertices_.push_back(record);
        }
        return it->second;
    }

    void Triangle(std::int32_t a, std::int32_t b, std::int32_t c)
    {
        if (a == b || b == c || a == c)
            return;
        if (elements_.size() >= static_cast<std::size_t>(INT32_MAX) - 3)
            throw OverflowException();
        elements_.push_back(a);
        elements_.push_back(b);
        elements_.push_back(c);
    }

    std::vector<TessVertexRecord>& vertices_;
    std::vector<std::int32_t>& elements_;
    std::unordered_map<std::uint64_t, std::int32_t> index_;
};

}  // namespace

TessWorkLimitException::TessWorkLimitException()
    : InvalidOperationException("The tessellator gave up on a fill that needs too much work.")
{
}

TessWorkLimitException::~TessWorkLimitException() = default;

bool IsInsideByRule(TessWindingRule rule, std::int32_t n)
{
    switch (rule) {
    case TessWindingRule::EvenOdd:
        return (n & 1) != 0;
    case TessWindingRule::NonZero:
        return n != 0;
    case TessWindingRule::Positive:
        return n > 0;
    case TessWindingRule::Negative:
        return n < 0;
    case TessWindingRule::AbsAtLeastTwo:
        return n >= 2 || n <= -2;
    }
    throw Exception("Wrong winding rule");
}

Tess::Tess() = default;
Tess::~Tess() = default;

void Tess::AddContour(const std::vector<TessVertexRecord>& records, std::int32_t count,
                      TessContourOrientation orientation)
{
    AddContour(records.data(), static_cast<std::int32_t>(std::min<std::size_t>(records.size(), INT32_MAX)), count,
               orientation);
}

void Tess::AddContour(const TessVertexRecord* records, std::int32_t arrayLength, std::int32_t count,
                      TessContourOrientation orientation)
{
    if (count > arrayLength || (count > 0 && records == nullptr))
        throw IndexOutOfRangeException();
    std::vector<Point> points;
    points.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i)
        points.push_back({records[i].Position[0], records[i].Position[1], records[i].Data});
    if (orientation != TessContourOrientation::AsGiven && !points.empty()) {
        float area = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& a = points[i];
            const Point& b = points[(i + 1) % points.size()];
            area += static_cast<float>(a.X * b.Y - a.Y * b.X);
        }
        if ((orientation == TessContourOrientation::CounterClockwise && area > 0) ||
            (orientation == TessContourOrientation::Clockwise && area < 0))
            std::reverse(points.begin(), points.end());
    }
    contours_.push_back(std::move(points));
}

void Tess::Tessellate(TessWindingRule rule, TessOutputKind kind, std::int32_t polygonSize)
{
    (void)polygonSize;
    vertices_.clear();
    elements_.clear();
    vertexCount_ = 0;
    elementCount_ = 0;
    hasVertices_ = false;
    hasElements_ = false;
    if (contours_.empty())
        return;
    std::vector<std::vector<Point>> contours = std::move(contours_);
    contours_.clear();
    IsInsideByRule(rule, 0);  // rejects a wrong rule before any work
    if (kind != TessOutputKind::Polygons)
        return;

    // Edges, with the winding each adds to the area right of it. The contours
    // are oriented so that the ones of positive winding enclose positive area.
    std::vector<SweepEdge> edges;
    double area = 0;
    for (const auto& contour : contours) {
        const std::size_t n = contour.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Point& a = contour[i];
            const Point& b = contour[(i + 1) % n];
            area += a.X * b.Y - a.Y * b.X;
            if (a.Y == b.Y || !std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) ||
                !std::isfinite(b.Y))
                continue;
            if (a.Y < b.Y)
                edges.push_back({a.X, a.Y, b.X, b.Y, -1});
            else
                edges.push_back({b.X, b.Y, a.X, a.Y, +1});
        }
    }
    if (area < 0) {
        for (SweepEdge& e : edges)
            e.Dir = -e.Dir;
    }

    std::vector<double> heights;
    heights.reserve(edges.size() * 2);
    for (const SweepEdge& e : edges) {
        heights.push_back(e.Y0);
        heights.push_back(e.Y1);
    }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::vector<std::int32_t> order(edges.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::int32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&edges](std::int32_t a, std::int32_t b) { return edges[a].Y0 < edges[b].Y0; });

    struct OpenSpan {
        std::int32_t Right = -1;
        double Start = 0;
        std::int64_t Seen = INT64_MIN;  // slab that last saw the span open
    };
    std::vector<OpenSpan> open(edges.size());
    std::vector<double> key0(edges.size()), key1(edges.size());
    std::vector<std::int32_t> active;
    std::vector<std::int32_t> previousLefts;
    std::vector<std::int32_t> lefts;
    TrapezoidWriter writer(vertices_, elements_);
    std::int64_t slab = 0;
    std::int64_t work = 0;
    std::size_t nextEdge = 0;

    for (std::size_t k = 0; k + 1 < heights.size(); ++k) {
        double y0 = heights[k];
        const double yEnd = heights[k + 1];
        active.erase(std::remove_if(active.begin(), active.end(), [&](std::int32_t e) { return edges[e].Y1 <= y0; }),
                     active.end());
        while (nextEdge < order.size() && edges[order[nextEdge]].Y0 <= y0)
            active.push_back(order[nextEdge++]);
        const double minStep = (yEnd - y0) * MinSlabFraction;
        while (y0 < yEnd) {
            work += static_cast<std::int64_t>(active.size()) + 1;
            if (work > WorkLimit)
                throw TessWorkLimitException();
            for (std::int32_t e : active) {
                key0[e] = XAt(edges[e], y0);
                key1[e] = XAt(edges[e], yEnd);
            }
            // The order changes only by crossings and new edges: insertion sort
            // costs little more than a pass.
            for (std::size_t i = 1; i < active.size(); ++i) {
                std::int32_t e = active[i];
                std::size_t j = i;
                while (j > 0) {
                    std::int32_t f = active[j - 1];
                    if (key0[f] < key0[e] || (key0[f] == key0[e] && key1[f] <= key1[e]))
                        break;
                    active[j] = f;
                    --j;
                }
                active[j] = e;
            }
            double y1 = yEnd;
            for (std::size_t i = 1; i < active.size(); ++i) {
                std::int32_t a = active[i - 1];
                std::int32_t b = active[i];
                if (!(key1[a] > key1[b]))
                    continue;
                double t = (key0[b] - key0[a]) / ((key1[a] - key0[a]) - (key1[b] - key0[b]));
                double yc = y0 + t * (yEnd - y0);
                if (yc < y1)
                    y1 = yc;
            }
            if (!(y1 >= y0 + minStep))
                y1 = std::min(yEnd, y0 + minStep);
            if (!(y1 > y0))
                y1 = yEnd;

            lefts.clear();
            std::int32_t winding = 0;
            std::int32_t left = -1;
            for (std::int32_t e : active) {
                bool before = IsInsideByRule(rule, winding);
                winding += edges[e].Dir;
                bool after = IsInsideByRule(rule, winding);
                if (!before && after) {
                    left = e;
                } else if (before && !after && left >= 0) {
                    OpenSpan& span = open[left];
                    if (span.Seen == slab - 1 && span.Right == e) {
                        span.Seen = slab;
                    } else {
                        if (span.Seen == slab - 1)
                            writer.Close(edges[left], edges[span.Right], span.Start, y0);
                        span = {e, y0, slab};
                    }
                    lefts.push_back(left);
                    left = -1;
                }
            }
            for (std::int32_t l : previousLefts) {
                OpenSpan& span = open[l];
                if (span.Seen == slab - 1) {
                    writer.Close(edges[l], edges[span.Right], span.Start, y0);
                    span.Seen = INT64_MIN;
                }
            }
            previousLefts.swap(lefts);
            ++slab;
            y0 = y1;
        }
    }
    if (!heights.empty()) {
        for (std::int32_t l : previousLefts) {
            OpenSpan& span = open[l];
            if (span.Seen == slab - 1)
                writer.Close(edges[l], edges[span.Right], span.Start, heights.back());
        }
    }
    vertexCount_ = static_cast<std::int32_t>(vertices_.size());
    elementCount_ = static_cast<std::int32_t>(elements_.size() / 3);
    hasVertices_ = true;
    hasElements_ = true;
}

}  // namespace Veltrane::Rendering::LibTessDotNet
