#include "rendering/geometry/Tess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "base/Exception.h"

namespace Veltrane::Rendering::LibTessDotNet {

namespace {

struct SweepEdge {
    double X0, Y0, X1, Y1;  // Y0 < Y1
    std::int32_t Dir;
};

double XAt(const SweepEdge& e, double y) {
    if (y <= e.Y0) return e.X0;
    if (y >= e.Y1) return e.X1;
    return e.X0 + (y - e.Y0) * (e.X1 - e.X0) / (e.Y1 - e.Y0);
}

std::uint64_t VertexKey(float x, float y) {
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
        : vertices_(vertices), elements_(elements) {}

    void Close(const SweepEdge& left, const SweepEdge& right, double ya, double yb) {
        if (!(yb > ya)) return;
        std::int32_t p0 = Vertex(XAt(left, ya), ya);
        std::int32_t p1 = Vertex(XAt(right, ya), ya);
        std::int32_t p2 = Vertex(XAt(right, yb), yb);
        std::int32_t p3 = Vertex(XAt(left, yb), yb);
        Triangle(p0, p1, p2);
        Triangle(p0, p2, p3);
    }

private:
    std::int32_t Vertex(double x, double y) {
        float fx = static_cast<float>(x);
        float fy = static_cast<float>(y);
        auto [it, added] = index_.try_emplace(VertexKey(fx, fy), static_cast<std::int32_t>(vertices_.size()));
        if (added) {
            if (vertices_.size() >= static_cast<std::size_t>(INT32_MAX)) throw OverflowException();
            TessVertexRecord record;
            record.Position[0] = fx;
            record.Position[1] = fy;
            vertices_.push_back(record);
        }
        return it->second;
    }

    void Triangle(std::int32_t a, std::int32_t b, std::int32_t c) {
        if (a == b || b == c || a == c) return;
        if (elements_.size() >= static_cast<std::size_t>(INT32_MAX) - 3) throw OverflowException();
        elements_.push_back(a);
        elements_.push_back(b);
        elements_.push_back(c);
    }

    std::vector<TessVertexRecord>& vertices_;
    std::vector<std::int32_t>& elements_;
    std::unordered_map<std::uint64_t, std::int32_t> index_;
};

// The sweep proper: a line moves up through the vertex heights and the
// heights where two neighbouring edges cross (a priority queue, each pair
// crossing at most once), keeping the active edges in left-to-right order.
// Each event changes a short run of neighbours; windings and filled spans are
// recomputed only over that run, widened to the spans around it, so a span
// bounded by the same two edges stays open across events (one trapezoid).
class CrossingSweep {
public:
    CrossingSweep(const std::vector<SweepEdge>& edges, TessWindingRule rule, TrapezoidWriter& writer,
                  std::int64_t workLimit)
        : edges_(edges),
          rule_(rule),
          writer_(writer),
          workLimit_(workLimit),
          pos_(edges.size(), -1),
          spanRight_(edges.size(), -1),
          spanStart_(edges.size(), 0) {
        for (const SweepEdge& e : edges_) slope_.push_back((e.X1 - e.X0) / (e.Y1 - e.Y0));
    }

    void Run() {
        const std::size_t n = edges_.size();
        std::vector<std::int32_t> byStart(n), byEnd(n);
        std::vector<double> heights;
        heights.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            byStart[i] = byEnd[i] = static_cast<std::int32_t>(i);
            heights.push_back(edges_[i].Y0);
            heights.push_back(edges_[i].Y1);
        }
        std::stable_sort(byStart.begin(), byStart.end(),
                         [this](std::int32_t a, std::int32_t b) { return edges_[a].Y0 < edges_[b].Y0; });
        std::stable_sort(byEnd.begin(), byEnd.end(),
                         [this](std::int32_t a, std::int32_t b) { return edges_[a].Y1 < edges_[b].Y1; });
        std::sort(heights.begin(), heights.end());
        heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
        std::size_t nextStart = 0, nextEnd = 0;
        for (std::size_t h = 0; h < heights.size();) {
            const double y = heights[h];
            if (!crossings_.empty() && crossings_.top().Y <= y) {
                Crossing c = crossings_.top();
                crossings_.pop();
                Cross(c);
                continue;
            }
            ending_.clear();
            starting_.clear();
            while (nextEnd < n && edges_[byEnd[nextEnd]].Y1 <= y) ending_.push_back(byEnd[nextEnd++]);
            while (nextStart < n && edges_[byStart[nextStart]].Y0 <= y) starting_.push_back(byStart[nextStart++]);
            VertexEvent(y);
            ++h;
        }
        // Every edge has ended: nothing stays open.
    }

private:
    struct Crossing {
        double Y;
        std::int32_t A, B;
        bool operator<(const Crossing& other) const {
            // Min-heap on height, then on the pair, for a fixed order.
            if (Y != other.Y) return Y > other.Y;
            if (A != other.A) return A > other.A;
            return B > other.B;
        }
    };

    double XAtY(std::int32_t e, double y) const { return XAt(edges_[static_cast<std::size_t>(e)], y); }
    bool Inside(std::int32_t winding) const { return IsInsideByRule(rule_, winding); }
    std::int32_t Winding(std::size_t i) const { return i == 0 ? 0 : wind_[i - 1]; }  // left of position i

    void Spend(std::int64_t amount) {
        work_ += amount;
        if (work_ > workLimit_) throw TessWorkLimitException();
    }

    // Region [s, e] around positions lo..hi of the current array whose outer
    // windings are outside: no filled span crosses its borders.
    void Widen(std::size_t lo, std::size_t hi, std::size_t& s, std::size_t& e) {
        s = lo;
        while (s > 0 && Inside(Winding(s))) {
            --s;
            Spend(1);
        }
        e = hi;
        while (e + 1 < active_.size() && Inside(wind_[e])) {
            ++e;
            Spend(1);
        }
    }

    // Takes the open spans whose left edge lies in [s, e] out of the table.
    void TakeSpans(std::size_t s, std::size_t e) {
        taken_.clear();
        for (std::size_t i = s; i <= e && i < active_.size(); ++i) {
            std::int32_t l = active_[i];
            if (spanRight_[l] >= 0) {
                taken_.push_back({l, spanRight_[l], spanStart_[l]});
                spanRight_[l] = -1;
            }
        }
    }

    // Windings and spans of [s, e] anew; spans bounded by the same two edges
    // as before continue, the others close at y.
    void Rebuild(std::size_t s, std::size_t e, double y) {
        std::int32_t winding = Winding(s);
        std::int32_t left = -1;
        for (std::size_t i = s; i <= e && i < active_.size(); ++i) {
            std::int32_t edge = active_[i];
            pos_[edge] = static_cast<std::int32_t>(i);
            bool before = Inside(winding);
            winding += edges_[edge].Dir;
            wind_[i] = winding;
            bool after = Inside(winding);
            if (!before && after) {
                left = edge;
            } else if (before && !after && left >= 0) {
                double start = y;
                for (auto& old : taken_) {
                    if (old.Left == left && old.Right == edge) {
                        start = old.Start;
                        old.Left = -1;  // continued
                        break;
                    }
                }
                spanRight_[left] = edge;
                spanStart_[left] = start;
                left = -1;
            }
        }
        for (const auto& old : taken_) {
            if (old.Left >= 0) writer_.Close(edges_[old.Left], edges_[old.Right], old.Start, y);
        }
        Spend(static_cast<std::int64_t>(e - s + 1));
    }

    void Schedule(std::size_t i, double y) {
        if (i + 1 >= active_.size()) return;
        std::int32_t a = active_[i], b = active_[i + 1];
        if (!(slope_[a] > slope_[b])) return;  // parallel or diverging
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
        if (crossed_.count(key)) return;
        double gap = XAtY(b, y) - XAtY(a, y);
        double yc = y + std::max(0.0, gap) / (slope_[a] - slope_[b]);
        if (!(yc >= y)) yc = y;
        if (!(yc < std::min(edges_[a].Y1, edges_[b].Y1))) return;  // one of them ends first
        crossings_.push({yc, a, b});
    }

    void Cross(const Crossing& c) {
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.A)) << 32) | static_cast<std::uint32_t>(c.B);
        const std::int32_t pa = pos_[c.A], pb = pos_[c.B];
        if (pa < 0 || pb != pa + 1 || crossed_.count(key)) return;  // no longer neighbours, or done already
        crossed_.insert(key);
        const double y = c.Y;
        // Only the winding between the two changes. When it is on the same side
        // of the rule as its neighbours, no span begins or ends at either edge.
        const std::int32_t left = Winding(static_cast<std::size_t>(pa));
        const std::int32_t middle = left + edges_[c.B].Dir;
        const bool inside = Inside(left);
        if (Inside(wind_[static_cast<std::size_t>(pa)]) == inside && Inside(middle) == inside &&
            Inside(wind_[static_cast<std::size_t>(pb)]) == inside) {
            std::swap(active_[static_cast<std::size_t>(pa)], active_[static_cast<std::size_t>(pb)]);
            wind_[static_cast<std::size_t>(pa)] = middle;
            pos_[c.A] = pb;
            pos_[c.B] = pa;
            Spend(4);
            if (pa > 0) Schedule(static_cast<std::size_t>(pa) - 1, y);
            Schedule(static_cast<std::size_t>(pb), y);
            return;
        }
        std::size_t s, e;
        Widen(static_cast<std::size_t>(pa), static_cast<std::size_t>(pb), s, e);
        TakeSpans(s, e);
        std::swap(active_[static_cast<std::size_t>(pa)], active_[static_cast<std::size_t>(pb)]);
        Rebuild(s, e, y);
        if (pa > 0) Schedule(static_cast<std::size_t>(pa) - 1, y);
        Schedule(static_cast<std::size_t>(pb), y);
    }

    bool Before(std::int32_t a, std::int32_t b, double y) const {
        double xa = XAtY(a, y), xb = XAtY(b, y);
        if (xa != xb) return xa < xb;
        if (slope_[a] != slope_[b]) return slope_[a] < slope_[b];
        return a < b;
    }

    void VertexEvent(double y) {
        if (ending_.empty() && starting_.empty()) return;
        // The run of positions that changes: the ending edges and the places
        // where the starting ones go.
        std::size_t lo = SIZE_MAX, hi = 0;
        for (std::int32_t e : ending_) {
            std::size_t p = static_cast<std::size_t>(pos_[e]);
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        std::sort(starting_.begin(), starting_.end(),
                  [this, y](std::int32_t a, std::int32_t b) { return Before(a, b, y); });
        for (std::int32_t e : starting_) {
            std::size_t p = static_cast<std::size_t>(
                std::partition_point(active_.begin(), active_.end(),
                                     [this, e, y](std::int32_t other) { return Before(other, e, y); }) -
                active_.begin());
            Spend(20);
            lo = std::min(lo, p == 0 ? 0 : p - 1);
            hi = std::max(hi, std::min(p, active_.empty() ? 0 : active_.size() - 1));
        }
        std::size_t s = 0, e = 0;
        const std::size_t oldSize = active_.size();
        if (oldSize > 0) {
            lo = std::min(lo, oldSize - 1);
            hi = std::min(std::max(hi, lo), oldSize - 1);
            Widen(lo, hi, s, e);
            TakeSpans(s, e);
        }
        // New run: the kept edges of [s, e] merged with the starting ones.
        run_.clear();
        for (std::size_t i = s; i < oldSize && i <= e; ++i) {
            std::int32_t edge = active_[i];
            if (edges_[edge].Y1 <= y)
                pos_[edge] = -1;
            else
                run_.push_back(edge);
        }
        merged_.clear();
        std::merge(run_.begin(), run_.end(), starting_.begin(), starting_.end(), std::back_inserter(merged_),
                   [this, y](std::int32_t a, std::int32_t b) { return Before(a, b, y); });
        // Splice the run in place; the edges after it only move when the run
        // changed its length.
        const std::size_t tail = oldSize == 0 ? 0 : std::min(e + 1, oldSize);
        const auto first = static_cast<std::ptrdiff_t>(s);
        active_.erase(active_.begin() + first, active_.begin() + static_cast<std::ptrdiff_t>(tail));
        active_.insert(active_.begin() + first, merged_.begin(), merged_.end());
        wind_.erase(wind_.begin() + first, wind_.begin() + static_cast<std::ptrdiff_t>(tail));
        wind_.insert(wind_.begin() + first, merged_.size(), 0);
        const std::size_t newEnd = s + merged_.size();  // one past the rebuilt run
        if (newEnd != tail) {
            for (std::size_t i = newEnd; i < active_.size(); ++i) pos_[active_[i]] = static_cast<std::int32_t>(i);
            Spend(static_cast<std::int64_t>(active_.size() - newEnd) / 16 + 1);
        }
        if (newEnd > s) {
            Rebuild(s, newEnd - 1, y);
        } else {
            for (const auto& old : taken_) writer_.Close(edges_[old.Left], edges_[old.Right], old.Start, y);
        }
        for (std::size_t i = s == 0 ? 0 : s - 1; i < newEnd + 1 && i < active_.size(); ++i) Schedule(i, y);
    }

    struct TakenSpan {
        std::int32_t Left, Right;
        double Start;
    };

    const std::vector<SweepEdge>& edges_;
    TessWindingRule rule_;
    TrapezoidWriter& writer_;
    std::int64_t workLimit_;
    std::int64_t work_ = 0;
    std::vector<double> slope_;
    std::vector<std::int32_t> active_;
    std::vector<std::int32_t> wind_;  // winding right of each active edge
    std::vector<std::int32_t> pos_;
    std::vector<std::int32_t> spanRight_;  // open span per left edge, or -1
    std::vector<double> spanStart_;
    std::priority_queue<Crossing> crossings_;
    std::unordered_set<std::uint64_t> crossed_;
    std::vector<std::int32_t> ending_, starting_, run_, merged_;
    std::vector<TakenSpan> taken_;
};

}  // namespace

TessWorkLimitException::TessWorkLimitException()
    : InvalidOperationException("The tessellator gave up on a fill that needs too much work.") {}

TessWorkLimitException::~TessWorkLimitException() = default;

bool IsInsideByRule(TessWindingRule rule, std::int32_t n) {
    switch (rule) {
    case TessWindingRule::EvenOdd: return (n & 1) != 0;
    case TessWindingRule::NonZero: return n != 0;
    case TessWindingRule::Positive: return n > 0;
    case TessWindingRule::Negative: return n < 0;
    case TessWindingRule::AbsAtLeastTwo: return n >= 2 || n <= -2;
    }
    throw Exception("Wrong winding rule");
}

Tess::Tess() = default;
Tess::~Tess() = default;

void Tess::AddContour(const std::vector<TessVertexRecord>& records, std::int32_t count,
                      TessContourOrientation orientation) {
    AddContour(records.data(), static_cast<std::int32_t>(std::min<std::size_t>(records.size(), INT32_MAX)), count,
               orientation);
}

void Tess::AddContour(const TessVertexRecord* records, std::int32_t arrayLength, std::int32_t count,
                      TessContourOrientation orientation) {
    if (count > arrayLength || (count > 0 && records == nullptr)) throw IndexOutOfRangeException();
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

void Tess::Tessellate(TessWindingRule rule, TessOutputKind kind, std::int32_t polygonSize) {
    (void)polygonSize;
    vertices_.clear();
    elements_.clear();
    vertexCount_ = 0;
    elementCount_ = 0;
    hasVertices_ = false;
    hasElements_ = false;
    if (contours_.empty()) return;
    std::vector<std::vector<Point>> contours = std::move(contours_);
    contours_.clear();
    IsInsideByRule(rule, 0);  // rejects a wrong rule before any work
    if (kind != TessOutputKind::Polygons) return;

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
            if (a.Y == b.Y || !std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y))
                continue;
            if (a.Y < b.Y)
                edges.push_back({a.X, a.Y, b.X, b.Y, -1});
            else
                edges.push_back({b.X, b.Y, a.X, a.Y, +1});
        }
    }
    if (area < 0) {
        for (SweepEdge& e : edges) e.Dir = -e.Dir;
    }

    TrapezoidWriter writer(vertices_, elements_);
    CrossingSweep sweep(edges, rule, writer, WorkLimit);
    sweep.Run();
    vertexCount_ = static_cast<std::int32_t>(vertices_.size());
    elementCount_ = static_cast<std::int32_t>(elements_.size() / 3);
    hasVertices_ = true;
    hasElements_ = true;
}

}  // namespace Veltrane::Rendering::LibTessDotNet
