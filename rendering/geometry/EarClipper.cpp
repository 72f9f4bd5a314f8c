#include "rendering/geometry/EarClipper.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Exception.h"

namespace Veltrane::Rendering {

namespace {

// Rings up to this size test ears against a list of their reflex corners;
// bigger ones put those corners in a bucket grid, whose set-up costs more than
// a short walk.
constexpr std::int32_t GridThreshold = 80;
// With this few reflex corners left the list is walked instead of the grid.
constexpr std::int32_t ReflexListWalk = 16;
// Splitting a ring hands each half back to the clipper; the work list keeps
// this off the stack, and the cap bounds the work on hostile outlines.
constexpr std::int64_t MaxClipSteps = 1 << 26;

struct EarNode {
    std::int32_t Vertex = 0;
    double X = 0;
    double Y = 0;
    std::int32_t Prev = -1;
    std::int32_t Next = -1;
    bool Steiner = false;
    std::int32_t CellNext = -1;
    std::int32_t CellPrev = -1;
    std::int32_t Cell = -1;
    std::int32_t Stamp = 0;
    std::int32_t Chunk = -1;
    bool Reflex = false;
    std::int32_t ReflexPrev = -1;
    std::int32_t ReflexNext = -1;
};

// A run of consecutive ring nodes and a box over them and the node after the
// last, so it holds every edge that starts in the run.
struct EarChunk {
    std::int32_t First = -1, Last = -1, Next = -1;
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

constexpr std::int32_t ChunkSize = 32;
constexpr std::int32_t ChunkMinVertices = 256;
constexpr std::int32_t ChunkMinHoles = 4;

thread_local bool tChunksAllowed = true;

class EarClipper {
public:
    void Triangulate(const double* coordinates, std::size_t coordinateCount, std::int32_t vertexCount,
                     const std::uint32_t* holeStarts, std::size_t holeStartCount, std::int32_t holeCount,
                     std::vector<std::int32_t>& triangles) {
        struct Cleanup {
            EarClipper& Clipper;
            ~Cleanup() { Clipper.Reset(); }
        } cleanup{*this};
        coordinates_ = coordinates;
        coordinateCount_ = coordinateCount;
        triangles_ = &triangles;
        nodes_.clear();
        if (vertexCount <= 0) return;
        nodes_.reserve(static_cast<std::size_t>(vertexCount) + 2 * static_cast<std::size_t>(std::max(holeCount, 0)) +
                       16);
        std::int32_t outerEnd = vertexCount;
        if (holeCount > 0) outerEnd = static_cast<std::int32_t>(HoleStart(holeStarts, holeStartCount, 0));
        std::int32_t outer = LinkRing(0, outerEnd, true);
        if (outer < 0 || nodes_[outer].Prev == nodes_[outer].Next) return;
        if (holeCount > 0) outer = EliminateHoles(holeStarts, holeStartCount, holeCount, vertexCount, outer);
        useGrid_ = vertexCount > GridThreshold;
        ClipAll(outer);
    }

private:
    void Reset() {
        triangles_ = nullptr;
        nodes_.clear();
        chunks_.clear();
        chunksActive_ = false;
        if (nodes_.capacity() > 65536) {
            std::vector<EarNode>().swap(nodes_);
            std::vector<std::int32_t>().swap(cells_);
        }
    }

    static std::uint32_t HoleStart(const std::uint32_t* starts, std::size_t count, std::int32_t k) {
        if (k < 0 || static_cast<std::size_t>(k) >= count) throw IndexOutOfRangeException();
        return starts[k];
    }

    double Coordinate(std::int64_t index) const {
        if (index < 0 || static_cast<std::uint64_t>(index) >= coordinateCount_) throw IndexOutOfRangeException();
        return coordinates_[index];
    }

    EarNode& N(std::int32_t id) { return nodes_[static_cast<std::size_t>(id)]; }

    std::int32_t InsertNode(std::int32_t vertex, double x, double y, std::int32_t last) {
        EarNode node;
        node.Vertex = vertex;
        node.X = x;
        node.Y = y;
        std::int32_t id = static_cast<std::int32_t>(nodes_.size());
        nodes_.push_back(node);
        if (last < 0) {
            N(id).Prev = id;
            N(id).Next = id;
        } else {
            N(id).Next = N(last).Next;
            N(id).Prev = last;
            N(N(last).Next).Prev = id;
            N(last).Next = id;
        }
        return id;
    }

    void RemoveNode(std::int32_t id) {
        EarNode& p = N(id);
        N(p.Next).Prev = p.Prev;
        N(p.Prev).Next = p.Next;
        if (p.Stamp != 0 && p.Stamp == stamp_) {
            if (p.Reflex) DropReflex(id);
            p.Stamp = 0;
            // The neighbours' corners changed.
            RecheckReflex(p.Prev);
            RecheckReflex(p.Next);
        }
        if (chunksActive_) LeaveChunk(id);
    }

    // ---- reflex corners of the ring being clipped ----
    // Only a corner that is reflex or straight can lie in an ear and block
    // it, so ear tests look at those alone; they are kept up to date as
    // nodes leave the ring.

    bool IsReflex(std::int32_t p) {
        const EarNode& n = N(p);
        return Area(n.Prev, p, n.Next) >= 0;
    }

    void AddReflex(std::int32_t p) {
        EarNode& n = N(p);
        n.Reflex = true;
        n.ReflexPrev = -1;
        n.ReflexNext = reflexHead_;
        if (reflexHead_ >= 0) N(reflexHead_).ReflexPrev = p;
        reflexHead_ = p;
        ++reflexCount_;
        n.Cell = -1;
        if (gridActive_) {
            const std::int32_t cell = CellOf(n.X, n.Y);
            n.Cell = cell;
            n.CellPrev = -1;
            n.CellNext = cells_[static_cast<std::size_t>(cell)];
            if (n.CellNext >= 0) N(n.CellNext).CellPrev = p;
            cells_[static_cast<std::size_t>(cell)] = p;
        }
    }

    void DropReflex(std::int32_t p) {
        EarNode& n = N(p);
        if (n.ReflexPrev >= 0)
            N(n.ReflexPrev).ReflexNext = n.ReflexNext;
        else
            reflexHead_ = n.ReflexNext;
        if (n.ReflexNext >= 0) N(n.ReflexNext).ReflexPrev = n.ReflexPrev;
        --reflexCount_;
        if (n.Cell >= 0) {
            if (n.CellPrev >= 0)
                N(n.CellPrev).CellNext = n.CellNext;
            else
                cells_[static_cast<std::size_t>(n.Cell)] = n.CellNext;
            if (n.CellNext >= 0) N(n.CellNext).CellPrev = n.CellPrev;
            n.Cell = -1;
        }
        n.Reflex = false;
    }

    void RecheckReflex(std::int32_t p) {
        if (N(p).Stamp != stamp_) return;
        const bool reflex = IsReflex(p);
        if (reflex == N(p).Reflex) return;
        if (reflex)
            AddReflex(p);
        else
            DropReflex(p);
    }

    // Collects the ring's reflex corners, in a grid when the triangulation
    // is large and they are many.
    void SetUpRing(std::int32_t ring) {
        ++stamp_;
        if (stamp_ == 0) stamp_ = 1;
        reflexHead_ = -1;
        reflexCount_ = 0;
        gridActive_ = false;
        std::int32_t p = ring;
        do {
            EarNode& n = N(p);
            n.Stamp = stamp_;
            n.Reflex = false;
            n.Cell = -1;
            if (IsReflex(p)) AddReflex(p);
            p = N(p).Next;
        } while (p != ring);
        if (useGrid_ && reflexCount_ > ReflexListWalk) BuildBucketGrid();
    }

    // ---- chunks over the outer ring, for bridge searches with many holes ----

    static double Widen(double v) { return (std::fabs(v) + 1) * 1e-9; }

    void CoverInBox(EarChunk& chunk, std::int32_t node) {
        const EarNode& n = N(node);
        chunk.MinX = std::min(chunk.MinX, n.X - Widen(n.X));
        chunk.MaxX = std::max(chunk.MaxX, n.X + Widen(n.X));
        chunk.MinY = std::min(chunk.MinY, n.Y - Widen(n.Y));
        chunk.MaxY = std::max(chunk.MaxY, n.Y + Widen(n.Y));
    }

    void ComputeBox(std::int32_t c) {
        EarChunk& chunk = chunks_[static_cast<std::size_t>(c)];
        chunk.MinX = chunk.MinY = std::numeric_limits<double>::infinity();
        chunk.MaxX = chunk.MaxY = -std::numeric_limits<double>::infinity();
        if (chunk.First < 0) return;
        for (std::int32_t p = chunk.First;; p = N(p).Next) {
            CoverInBox(chunk, p);
            if (p == chunk.Last) {
                CoverInBox(chunk, N(p).Next);
                break;
            }
        }
    }

    // Cuts the nodes from first up to last (inclusive, following Next) into
    // new chunks of at most ChunkSize; returns the first and last new chunk.
    std::pair<std::int32_t, std::int32_t> CutChunks(std::int32_t first, std::int32_t last) {
        std::int32_t head = -1, tail = -1;
        std::int32_t p = first;
        std::size_t guard = nodes_.size();
        for (;;) {
            const std::int32_t id = static_cast<std::int32_t>(chunks_.size());
            chunks_.push_back({});
            chunks_.back().First = p;
            std::int32_t count = 0;
            bool done = false;
            for (;;) {
                N(p).Chunk = id;
                chunks_.back().Last = p;
                ++count;
                if (p == last) {
                    done = true;
                    break;
                }
                p = N(p).Next;
                if (guard-- == 0) done = true;  // inconsistent links: stop cutting
                if (count == ChunkSize || done) break;
            }
            ComputeBox(id);
            if (tail >= 0) chunks_[static_cast<std::size_t>(tail)].Next = id;
            if (head < 0) head = id;
            tail = id;
            if (done) break;
        }
        return {head, tail};
    }

    void ActivateChunks(std::int32_t outer) {
        chunks_.clear();
        auto [head, tail] = CutChunks(outer, N(outer).Prev);
        chunks_[static_cast<std::size_t>(tail)].Next = head;
        chunksActive_ = true;
    }

    void LeaveChunk(std::int32_t id) {
        EarNode& p = N(id);
        if (p.Chunk >= 0) {
            EarChunk& chunk = chunks_[static_cast<std::size_t>(p.Chunk)];
            if (chunk.First == id && chunk.Last == id)
                chunk.First = chunk.Last = -1;
            else if (chunk.First == id)
                chunk.First = p.Next;
            else if (chunk.Last == id)
                chunk.Last = p.Prev;
            p.Chunk = -1;
        }
        // The previous node's edge now reaches the next node.
        const std::int32_t before = N(p.Prev).Chunk;
        if (before >= 0) CoverInBox(chunks_[static_cast<std::size_t>(before)], p.Next);
    }

    // After SplitRing(bridge, hole): the bridge's chunk ends at the bridge,
    // the spliced nodes (the hole up to the bridge's copy) get chunks of
    // their own, and the rest of the old chunk follows them.
    void RecutAfterSplit(std::int32_t bridge, std::int32_t bridgeCopy) {
        const std::int32_t c = N(bridge).Chunk;
        if (c < 0) {
            chunksActive_ = false;  // cannot happen; searches fall back to whole walks
            return;
        }
        EarChunk& old = chunks_[static_cast<std::size_t>(c)];
        const std::int32_t oldLast = old.Last;
        const std::int32_t oldNext = old.Next;
        old.Last = bridge;
        auto [head, tail] = CutChunks(N(bridge).Next, bridgeCopy);
        chunks_[static_cast<std::size_t>(c)].Next = head;
        ComputeBox(c);
        if (oldLast != bridge) {
            auto [restHead, restTail] = CutChunks(N(bridgeCopy).Next, oldLast);
            // The rest was one chunk's worth: one new chunk.
            chunks_[static_cast<std::size_t>(tail)].Next = restHead;
            tail = restTail;
        }
        chunks_[static_cast<std::size_t>(tail)].Next = oldNext;
    }

    bool Equals(std::int32_t a, std::int32_t b) { return N(a).X == N(b).X && N(a).Y == N(b).Y; }

    double Area(std::int32_t p, std::int32_t q, std::int32_t r) {
        return (N(q).Y - N(p).Y) * (N(r).X - N(q).X) - (N(q).X - N(p).X) * (N(r).Y - N(q).Y);
    }

    static bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                double py) {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
               (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }

    static int Sign(double v) { return (v > 0) - (v < 0); }

    bool OnSegment(std::int32_t p, std::int32_t q, std::int32_t r) {
        return N(q).X <= std::max(N(p).X, N(r).X) && N(q).X >= std::min(N(p).X, N(r).X) &&
               N(q).Y <= std::max(N(p).Y, N(r).Y) && N(q).Y >= std::min(N(p).Y, N(r).Y);
    }

    bool SegmentsIntersect(std::int32_t p1, std::int32_t q1, std::int32_t p2, std::int32_t q2) {
        int o1 = Sign(Area(p1, q1, p2));
        int o2 = Sign(Area(p1, q1, q2));
        int o3 = Sign(Area(p2, q2, p1));
        int o4 = Sign(Area(p2, q2, q1));
        if (o1 != o2 && o3 != o4) return true;
        return (o1 == 0 && OnSegment(p1, p2, q1)) || (o2 == 0 && OnSegment(p1, q2, q1)) ||
               (o3 == 0 && OnSegment(p2, p1, q2)) || (o4 == 0 && OnSegment(p2, q1, q2));
    }

    bool LocallyInside(std::int32_t a, std::int32_t b) {
        const EarNode& n = N(a);
        if (Area(n.Prev, a, n.Next) < 0) return Area(a, b, n.Next) >= 0 && Area(a, n.Prev, b) >= 0;
        return Area(a, b, n.Prev) < 0 || Area(a, n.Next, b) < 0;
    }

    bool MiddleInside(std::int32_t a, std::int32_t b) {
        double mx = (N(a).X + N(b).X) / 2;
        double my = (N(a).Y + N(b).Y) / 2;
        bool inside = false;
        std::int32_t p = a;
        do {
            const EarNode& n = N(p);
            const EarNode& q = N(n.Next);
            if (n.Y != q.Y && ((n.Y > my) != (q.Y > my)) && mx < (q.X - n.X) * (my - n.Y) / (q.Y - n.Y) + n.X)
                inside = !inside;
            p = n.Next;
        } while (p != a);
        return inside;
    }

    bool SectorContainsSector(std::int32_t m, std::int32_t p) {
        return Area(N(m).Prev, m, N(p).Prev) < 0 && Area(N(p).Next, m, N(m).Next) < 0;
    }

    std::int32_t LinkRing(std::int32_t start, std::int32_t end, bool clockwise) {
        if (start >= end) return -1;
        double sum = 0;
        for (std::int32_t i = start, j = end - 1; i < end; j = i++) {
            double xi = Coordinate(2LL * i), yi = Coordinate(2LL * i + 1);
            double xj = Coordinate(2LL * j), yj = Coordinate(2LL * j + 1);
            sum += (xj - xi) * (yi + yj);
        }
        std::int32_t last = -1;
        if (clockwise == (sum > 0)) {
            for (std::int32_t i = start; i < end; ++i)
                last = InsertNode(i, Coordinate(2LL * i), Coordinate(2LL * i + 1), last);
        } else {
            for (std::int32_t i = end - 1; i >= start; --i)
                last = InsertNode(i, Coordinate(2LL * i), Coordinate(2LL * i + 1), last);
        }
        if (last >= 0 && Equals(last, N(last).Next)) {
            std::int32_t next = N(last).Next;
            RemoveNode(last);
            last = next;
        }
        return last;
    }

    std::int32_t FilterPoints(std::int32_t start, std::int32_t end = -1) {
        if (start < 0) return start;
        if (end < 0) end = start;
        std::int32_t p = start;
        bool again;
        do {
            again = false;
            const EarNode& n = N(p);
            if (!n.Steiner && (Equals(p, n.Next) || Area(n.Prev, p, n.Next) == 0)) {
                std::int32_t prev = n.Prev;
                RemoveNode(p);
                p = end = prev;
                if (p == N(p).Next) return end;
                again = true;
            } else {
                p = n.Next;
            }
        } while (again || p != end);
        return end;
    }

    std::int32_t SplitRing(std::int32_t a, std::int32_t b) {
        std::int32_t a2 = static_cast<std::int32_t>(nodes_.size());
        EarNode copyA;
        copyA.Vertex = N(a).Vertex;
        copyA.X = N(a).X;
        copyA.Y = N(a).Y;
        nodes_.push_back(copyA);
        std::int32_t b2 = static_cast<std::int32_t>(nodes_.size());
        EarNode copyB;
        copyB.Vertex = N(b).Vertex;
        copyB.X = N(b).X;
        copyB.Y = N(b).Y;
        nodes_.push_back(copyB);
        std::int32_t an = N(a).Next;
        std::int32_t bp = N(b).Prev;
        N(a).Next = b;
        N(b).Prev = a;
        N(a2).Next = an;
        N(an).Prev = a2;
        N(b2).Next = a2;
        N(a2).Prev = b2;
        N(bp).Next = b2;
        N(b2).Prev = bp;
        return b2;
    }

    std::int32_t EliminateHoles(const std::uint32_t* holeStarts, std::size_t holeStartCount, std::int32_t holeCount,
                                std::int32_t vertexCount, std::int32_t outer) {
        std::vector<std::int32_t> queue;
        for (std::int32_t k = 0; k < holeCount; ++k) {
            std::int64_t start = HoleStart(holeStarts, holeStartCount, k);
            std::int64_t end = k + 1 < holeCount ? HoleStart(holeStarts, holeStartCount, k + 1) : vertexCount;
            if (start > vertexCount || end > vertexCount) throw IndexOutOfRangeException();
            std::int32_t ring = LinkRing(static_cast<std::int32_t>(start), static_cast<std::int32_t>(end), false);
            if (ring < 0) continue;
            if (ring == N(ring).Next) N(ring).Steiner = true;
            std::int32_t leftmost = ring;
            std::int32_t p = ring;
            do {
                if (N(p).X < N(leftmost).X || (N(p).X == N(leftmost).X && N(p).Y < N(leftmost).Y)) leftmost = p;
                p = N(p).Next;
            } while (p != ring);
            queue.push_back(leftmost);
        }
        std::sort(queue.begin(), queue.end(), [this](std::int32_t a, std::int32_t b) { return N(a).X < N(b).X; });
        if (tChunksAllowed && vertexCount >= ChunkMinVertices && queue.size() >= ChunkMinHoles) ActivateChunks(outer);
        for (std::int32_t hole : queue) {
            std::int32_t bridge = FindHoleBridge(hole, outer);
            if (bridge < 0) continue;
            std::int32_t hole2 = SplitRing(bridge, hole);
            if (chunksActive_) RecutAfterSplit(bridge, N(hole2).Next);
            FilterPoints(hole2, N(hole2).Next);
            outer = FilterPoints(bridge, N(bridge).Next);
        }
        chunksActive_ = false;
        return outer;
    }

    // Visits the ring from `from` once around, in ring order. With chunks,
    // whole chunks other than from's own are offered to `keep` first and
    // skipped when it refuses them.
    template <class Keep, class Visit>
    void WalkRing(std::int32_t from, Keep keep, Visit visit) {
        const std::int32_t c0 = chunksActive_ ? N(from).Chunk : -1;
        if (c0 < 0) {
            std::int32_t p = from;
            do {
                const std::int32_t next = N(p).Next;
                if (visit(p)) return;
                p = next;
            } while (p != from);
            return;
        }
        // Every node is visited at most once; the budget only guards against
        // links that went inconsistent.
        std::size_t budget = nodes_.size() + 1;
        const EarChunk& own = chunks_[static_cast<std::size_t>(c0)];
        for (std::int32_t p = from; budget-- > 0; p = N(p).Next) {
            if (visit(p)) return;
            if (p == own.Last) break;
        }
        std::size_t guard = chunks_.size();
        for (std::int32_t c = own.Next; c != c0 && guard-- > 0; c = chunks_[static_cast<std::size_t>(c)].Next) {
            const EarChunk& chunk = chunks_[static_cast<std::size_t>(c)];
            if (chunk.First < 0 || !keep(chunk)) continue;
            for (std::int32_t p = chunk.First; budget-- > 0; p = N(p).Next) {
                if (visit(p)) return;
                if (p == chunk.Last) break;
            }
        }
        if (from != own.First) {
            for (std::int32_t p = own.First; p != from && budget-- > 0; p = N(p).Next) {
                if (visit(p)) return;
            }
        }
    }

    std::int32_t FindHoleBridge(std::int32_t hole, std::int32_t outer) {
        const double hx = N(hole).X;
        const double hy = N(hole).Y;
        double qx = -std::numeric_limits<double>::infinity();
        std::int32_t m = -1;
        bool exact = false;
        WalkRing(
            outer,
            [&](const EarChunk& chunk) {
                return chunk.MinY <= hy && hy <= chunk.MaxY && chunk.MinX <= hx && chunk.MaxX > qx;
            },
            [&](std::int32_t p) {
                const EarNode& a = N(p);
                const EarNode& b = N(a.Next);
                if (hy <= a.Y && hy >= b.Y && a.Y != b.Y) {
                    double x = a.X + (hy - a.Y) * (b.X - a.X) / (b.Y - a.Y);
                    if (x <= hx && x > qx) {
                        qx = x;
                        m = a.X < b.X ? p : a.Next;
                        if (x == hx) {
                            exact = true;
                            return true;
                        }
                    }
                }
                return false;
            });
        if (m < 0 || exact) return m;
        const double mx = N(m).X;
        const double my = N(m).Y;
        const double boxMinX = std::min(mx, hx), boxMaxX = std::max(mx, hx);
        const double boxMinY = std::min(hy, my), boxMaxY = std::max(hy, my);
        double tanMin = std::numeric_limits<double>::infinity();
        const std::int32_t start = m;
        WalkRing(
            start,
            [&](const EarChunk& chunk) {
                return chunk.MaxX >= boxMinX && chunk.MinX <= boxMaxX && chunk.MaxY >= boxMinY && chunk.MinY <= boxMaxY;
            },
            [&](std::int32_t p) {
                const EarNode& n = N(p);
                if (hx >= n.X && n.X >= mx && hx != n.X &&
                    PointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, n.X, n.Y)) {
                    double tan = std::fabs(hy - n.Y) / (hx - n.X);
                    if (LocallyInside(p, hole) &&
                        (tan < tanMin ||
                         (tan == tanMin && (n.X > N(m).X || (n.X == N(m).X && SectorContainsSector(m, p)))))) {
                        m = p;
                        tanMin = tan;
                    }
                }
                return false;
            });
        return m;
    }

    void BuildBucketGrid() {
        std::int32_t count = 0;
        double minX = std::numeric_limits<double>::infinity(), minY = minX;
        double maxX = -minX, maxY = -minX;
        for (std::int32_t p = reflexHead_; p >= 0; p = N(p).ReflexNext) {
            const EarNode& n = N(p);
            minX = std::min(minX, n.X);
            minY = std::min(minY, n.Y);
            maxX = std::max(maxX, n.X);
            maxY = std::max(maxY, n.Y);
            ++count;
        }
        std::int64_t target = std::max<std::int64_t>(1, count / 2);
        if (count - 1 >= 131071) target = 65536;
        double width = maxX - minX;
        double height = maxY - minY;
        std::int64_t columns;
        std::int64_t rows;
        if (width > 0 && height > 0) {
            // A subnormal height makes the ratio infinite: clamp before the cast.
            double c = std::rint(std::sqrt(static_cast<double>(target) * width / height));
            if (std::isnan(c)) c = 0;
            c = std::clamp(c, 1.0, static_cast<double>(target));
            columns = static_cast<std::int64_t>(c);
            rows = std::max<std::int64_t>(1, target / columns);
        } else {
            columns = width > 0 ? target : 1;
            rows = height > 0 ? target : 1;
        }
        columns_ = static_cast<std::int32_t>(columns);
        rows_ = static_cast<std::int32_t>(rows);
        gridMinX_ = minX;
        gridMinY_ = minY;
        scaleX_ = width > 0 ? static_cast<double>(columns) / width : 0;
        scaleY_ = height > 0 ? static_cast<double>(rows) / height : 0;
        cells_.assign(static_cast<std::size_t>(columns * rows), -1);
        gridActive_ = true;
        for (std::int32_t p = reflexHead_; p >= 0; p = N(p).ReflexNext) {
            EarNode& n = N(p);
            const std::int32_t cell = CellOf(n.X, n.Y);
            n.Cell = cell;
            n.CellPrev = -1;
            n.CellNext = cells_[static_cast<std::size_t>(cell)];
            if (n.CellNext >= 0) N(n.CellNext).CellPrev = p;
            cells_[static_cast<std::size_t>(cell)] = p;
        }
    }

    // The cast truncates like trunc() for values in range, without its cost.
    std::int32_t Column(double x) const {
        double c = (x - gridMinX_) * scaleX_;
        if (!(c > 0)) return 0;
        return c >= columns_ - 1 ? columns_ - 1 : static_cast<std::int32_t>(c);
    }

    std::int32_t Row(double y) const {
        double r = (y - gridMinY_) * scaleY_;
        if (!(r > 0)) return 0;
        return r >= rows_ - 1 ? rows_ - 1 : static_cast<std::int32_t>(r);
    }

    std::int32_t CellOf(double x, double y) const { return Column(x) + columns_ * Row(y); }

    bool Blocks(std::int32_t p, std::int32_t a, std::int32_t e, std::int32_t c, double minX, double minY, double maxX,
                double maxY) {
        const EarNode& n = N(p);
        return ((n.X >= minX) & (n.X <= maxX) & (n.Y >= minY) & (n.Y <= maxY)) &&
               PointInTriangle(N(a).X, N(a).Y, N(e).X, N(e).Y, N(c).X, N(c).Y, n.X, n.Y) &&
               Area(n.Prev, p, n.Next) >= 0;
    }

    bool IsEar(std::int32_t e) {
        std::int32_t a = N(e).Prev;
        std::int32_t c = N(e).Next;
        if (Area(a, e, c) >= 0) return false;
        const std::int32_t others = reflexCount_ - (N(a).Reflex ? 1 : 0) - (N(c).Reflex ? 1 : 0);
        if (others <= 0) return true;
        double minX = std::min({N(a).X, N(e).X, N(c).X});
        double minY = std::min({N(a).Y, N(e).Y, N(c).Y});
        double maxX = std::max({N(a).X, N(e).X, N(c).X});
        double maxY = std::max({N(a).Y, N(e).Y, N(c).Y});
        if (!gridActive_ || reflexCount_ <= ReflexListWalk) {
            for (std::int32_t p = reflexHead_; p >= 0; p = N(p).ReflexNext) {
                if (p == a || p == c) continue;
                if (Blocks(p, a, e, c, minX, minY, maxX, maxY)) return false;
            }
            return true;
        }
        std::int32_t c0 = Column(minX), c1 = Column(maxX), r0 = Row(minY), r1 = Row(maxY);
        for (std::int32_t row = r0; row <= r1; ++row) {
            for (std::int32_t column = c0; column <= c1; ++column) {
                for (std::int32_t p = cells_[static_cast<std::size_t>(column + columns_ * row)]; p >= 0;
                     p = N(p).CellNext) {
                    if (p == a || p == e || p == c) continue;
                    if (Blocks(p, a, e, c, minX, minY, maxX, maxY)) return false;
                }
            }
        }
        return true;
    }

    std::int32_t CureLocalIntersections(std::int32_t start) {
        std::int32_t p = start;
        do {
            std::int32_t a = N(p).Prev;
            std::int32_t b = N(N(p).Next).Next;
            if (!Equals(a, b) && SegmentsIntersect(a, p, N(p).Next, b) && LocallyInside(a, b) && LocallyInside(b, a)) {
                EmitTriangle(a, p, b);
                RemoveNode(N(p).Next);
                RemoveNode(p);
                p = start = b;
            }
            p = N(p).Next;
            Step();
        } while (p != start);
        return FilterPoints(p);
    }

    bool IsValidDiagonal(std::int32_t a, std::int32_t b) {
        std::int32_t va = N(a).Vertex, vb = N(b).Vertex;
        if (N(N(a).Next).Vertex == vb || N(N(a).Prev).Vertex == vb) return false;
        bool candidate = (LocallyInside(a, b) && LocallyInside(b, a) &&
                          (Area(N(a).Prev, a, N(b).Prev) != 0 || Area(a, N(b).Prev, b) != 0) && MiddleInside(a, b)) ||
                         (Equals(a, b) && Area(N(a).Prev, a, N(a).Next) > 0 && Area(N(b).Prev, b, N(b).Next) > 0);
        if (!candidate) return false;
        std::int32_t p = a;
        do {
            std::int32_t q = N(p).Next;
            if (N(p).Vertex != va && N(q).Vertex != va && N(p).Vertex != vb && N(q).Vertex != vb &&
                SegmentsIntersect(p, q, a, b))
                return false;
            p = q;
            Step();
        } while (p != a);
        return true;
    }

    void EmitTriangle(std::int32_t a, std::int32_t b, std::int32_t c) {
        triangles_->push_back(N(a).Vertex);
        triangles_->push_back(N(b).Vertex);
        triangles_->push_back(N(c).Vertex);
    }

    void Step() {
        if (++steps_ > MaxClipSteps)
            throw InvalidOperationException("The ear clipper gave up on an outline that needs too much work.");
    }

    struct ClipTask {
        std::int32_t Node;
        std::int32_t Pass;
    };

    void ClipAll(std::int32_t outer) {
        steps_ = 0;
        std::vector<ClipTask> work{{outer, 0}};
        while (!work.empty()) {
            ClipTask task = work.back();
            work.pop_back();
            ClipEars(task.Node, task.Pass, work);
        }
    }

    void ClipEars(std::int32_t ear, std::int32_t pass, std::vector<ClipTask>& work) {
        if (ear < 0) return;
        SetUpRing(ear);
        std::int32_t stop = ear;
        while (N(ear).Prev != N(ear).Next) {
            Step();
            std::int32_t prev = N(ear).Prev;
            std::int32_t next = N(ear).Next;
            if (IsEar(ear)) {
                EmitTriangle(prev, ear, next);
                RemoveNode(ear);
                ear = stop = N(next).Next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (pass == 0) {
                    work.push_back({FilterPoints(ear), 1});
                } else if (pass == 1) {
                    work.push_back({CureLocalIntersections(FilterPoints(ear)), 2});
                } else {
                    SplitAndClip(ear, work);
                }
                return;
            }
        }
    }

    void SplitAndClip(std::int32_t start, std::vector<ClipTask>& work) {
        std::int32_t a = start;
        do {
            std::int32_t b = N(N(a).Next).Next;
            while (b != N(a).Prev) {
                Step();
                if (N(a).Vertex != N(b).Vertex && IsValidDiagonal(a, b)) {
                    std::int32_t c = SplitRing(a, b);
                    a = FilterPoints(a, N(a).Next);
                    c = FilterPoints(c, N(c).Next);
                    // The first half is clipped first, as a recursive clipper would.
                    work.push_back({c, 0});
                    work.push_back({a, 0});
                    return;
                }
                b = N(b).Next;
            }
            a = N(a).Next;
        } while (a != start);
    }

    const double* coordinates_ = nullptr;
    std::size_t coordinateCount_ = 0;
    std::vector<std::int32_t>* triangles_ = nullptr;
    std::vector<EarNode> nodes_;
    std::vector<EarChunk> chunks_;
    bool chunksActive_ = false;
    bool useGrid_ = false;
    std::int32_t columns_ = 1;
    std::int32_t rows_ = 1;
    double gridMinX_ = 0;
    double gridMinY_ = 0;
    double scaleX_ = 0;
    double scaleY_ = 0;
    std::vector<std::int32_t> cells_;
    std::int32_t stamp_ = 0;
    bool gridActive_ = false;
    std::int32_t reflexHead_ = -1;
    std::int32_t reflexCount_ = 0;
    std::int64_t steps_ = 0;
};

}  // namespace

void EarClipperUseChunks(bool use) { tChunksAllowed = use; }

void EarClipTriangulate(const double* coordinates, std::size_t coordinateCount, std::int32_t vertexCount,
                        const std::uint32_t* holeStarts, std::size_t holeStartCount, std::int32_t holeCount,
                        std::vector<std::int32_t>& triangles) {
    thread_local EarClipper clipper;
    clipper.Triangulate(coordinates, coordinateCount, vertexCount, holeStarts, holeStartCount, holeCount, triangles);
}

}  // namespace Veltrane::Rendering
