#include "rendering/geometry/ShapeGeometry.h"

#include <cmath>
#include <deque>
#include <unordered_map>

#include "rendering/geometry/QuadFlattening.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

namespace {

// 1e-5 squared in single precision: points closer than this are one point.
constexpr float DuplicateDistanceSquared = 9.9999994e-11f;

std::int32_t KeyHalf(float value) noexcept {
    if (std::isnan(value)) return INT32_MIN;  // no finite or infinite coordinate maps here
    double rounded = std::nearbyint(static_cast<double>(value));
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483647.0) return -INT32_MAX;
    return static_cast<std::int32_t>(rounded);
}

bool SameRounded(GeometryPoint a, GeometryPoint b) noexcept {
    return KeyHalf(a.X) == KeyHalf(b.X) && KeyHalf(a.Y) == KeyHalf(b.Y);
}

float DistanceSquared(GeometryPoint a, GeometryPoint b) noexcept {
    float dx = a.X - b.X;
    float dy = a.Y - b.Y;
    return dx * dx + dy * dy;
}

struct FillRun {
    std::vector<EdgeElement> Elements;
    FillRun* Next = nullptr;
};

struct FillChain {
    FillRun* First = nullptr;
    FillRun* Last = nullptr;
    std::uint64_t StartKey = 0;
    std::uint64_t EndKey = 0;
    std::int32_t Id = 0;
    bool Alive = false;
};

// Chains of one fill style. Runs and chains live in deques so that their
// addresses never move; dead chains leave the key lists lazily from the front.
class FillChainBuilder {
public:
    void AddRun(std::vector<EdgeElement>&& elements) {
        FillRun& run = runs_.emplace_back();
        run.Elements = std::move(elements);
        FillChain& chain = chainStore_.emplace_back();
        chain.First = &run;
        chain.Last = &run;
        chain.StartKey = PointKey(run.Elements.front().Start.X, run.Elements.front().Start.Y);
        chain.EndKey = PointKey(run.Elements.back().End.X, run.Elements.back().End.Y);
        if (chain.StartKey != chain.EndKey) {
            std::int32_t minId = -1;
            for (;;) {
                FillChain* before = FindChain(endMap_, chain.StartKey, minId);
                FillChain* after = FindChain(startMap_, chain.EndKey, minId);
                if (before == nullptr && after == nullptr) break;
                FillChain* taken = before;
                if (taken == nullptr || (after != nullptr && after->Id < before->Id)) taken = after;
                taken->Alive = false;
                minId = taken->Id;
                if (taken->EndKey == chain.StartKey) {
                    taken->Last->Next = chain.First;
                    chain.First = taken->First;
                    chain.StartKey = taken->StartKey;
                } else {
                    chain.Last->Next = taken->First;
                    chain.Last = taken->Last;
                    chain.EndKey = taken->EndKey;
                }
                if (chain.StartKey == chain.EndKey) break;
            }
        }
        chain.Id = static_cast<std::int32_t>(chains_.size());
        chain.Alive = true;
        chains_.push_back(&chain);
        startMap_[chain.StartKey].Items.push_back(&chain);
        endMap_[chain.EndKey].Items.push_back(&chain);
    }

    const std::vector<FillChain*>& Chains() const { return chains_; }

private:
    struct KeyList {
        std::vector<FillChain*> Items;
        std::size_t Head = 0;
    };
    using KeyMap = std::unordered_map<std::uint64_t, KeyList>;

    static FillChain* FindChain(KeyMap& map, std::uint64_t key, std::int32_t minId) {
        auto found = map.find(key);
        if (found == map.end()) return nullptr;
        KeyList& list = found->second;
        while (list.Head < list.Items.size() && !list.Items[list.Head]->Alive) ++list.Head;
        for (std::size_t i = list.Head; i < list.Items.size(); ++i) {
            FillChain* chain = list.Items[i];
            if (chain->Alive && chain->Id > minId) return chain;
        }
        return nullptr;
    }

    std::deque<FillRun> runs_;
    std::deque<FillChain> chainStore_;
    std::vector<FillChain*> chains_;
    KeyMap startMap_;
    KeyMap endMap_;
};

struct OpenRun {
    std::vector<EdgeElement> Elements;
    std::int32_t Fill = -1;
    std::int32_t Path = -1;
};

EdgeElement ElementOf(const Tags::SwfShapeEdge& edge) {
    EdgeElement element;
    element.Start = {edge.StartX, edge.StartY};
    element.Control = {edge.ControlX, edge.ControlY};
    element.End = {edge.EndX, edge.EndY};
    element.IsCurve = edge.IsCurve;
    return element;
}

}  // namespace

std::uint64_t PointKey(float x, float y) noexcept {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(KeyHalf(x))) << 32) |
           static_cast<std::uint32_t>(KeyHalf(y));
}

float TwiceSignedArea(const std::vector<GeometryPoint>& points) {
    float sum = 0;
    std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GeometryPoint& a = points[i];
        const GeometryPoint& b = points[(i + 1) % n];
        sum += a.X * b.Y - a.Y * b.X;
    }
    return sum;
}

void AppendFlattenedQuad(std::vector<GeometryPoint>& points, GeometryPoint p0, GeometryPoint control, GeometryPoint p1,
                         float tolerance) {
    GeometryPoint a{p0.X / 20.0f, p0.Y / 20.0f};
    GeometryPoint b{p1.X / 20.0f, p1.Y / 20.0f};
    // Evaluate in one canonical direction so that two fills sharing the edge
    // get the same points.
    bool reversed = a.Y > b.Y || (a.Y == b.Y && b.X < a.X);
    GeometryPoint s = reversed ? p1 : p0;
    GeometryPoint e = reversed ? p0 : p1;
    QuadFlattening flattening;
    flattening.Init(s.X / 20.0f, s.Y / 20.0f, control.X / 20.0f, control.Y / 20.0f, e.X / 20.0f, e.Y / 20.0f,
                    tolerance / 20.0f);
    std::size_t first = points.size();
    GeometryPoint reference = s;
    for (std::int32_t i = 1; i < flattening.Count; ++i) {
        float t = flattening.ParameterAt(i);
        float u = 1.0f - t;
        GeometryPoint q{u * u * s.X + 2.0f * t * u * control.X + t * t * e.X,
                        u * u * s.Y + 2.0f * t * u * control.Y + t * t * e.Y};
        if (DistanceSquared(q, reference) < DuplicateDistanceSquared) continue;
        points.push_back(q);
        reference = q;
    }
    std::size_t appended = points.size() - first;
    if (reversed && appended >= 2) {
        for (std::size_t i = first, j = points.size() - 1; i < j; ++i, --j) std::swap(points[i], points[j]);
    }
    if (appended > 0 && DistanceSquared(points.back(), p1) < DuplicateDistanceSquared) return;
    points.push_back(p1);
}

void AppendEdgePoints(std::vector<GeometryPoint>& points, const EdgeElement& element, float tolerance) {
    if (element.IsCurve)
        AppendFlattenedQuad(points, element.Start, element.Control, element.End, tolerance);
    else
        points.push_back(element.End);
}

std::shared_ptr<ShapeGeometry> ShapeGeometry::Build(const Tags::SwfShapeData* shape, float tolerance) {
    auto geometry = std::make_shared<ShapeGeometry>();
    if (shape == nullptr || shape->Edges.empty()) return geometry;
    BuildFills(*shape, geometry->Fills, tolerance);
    BuildStrokes(*shape, geometry->Strokes, tolerance);
    return geometry;
}

void ShapeGeometry::BuildFills(const Tags::SwfShapeData& shape, std::vector<std::shared_ptr<FillPath>>& fills,
                               float tolerance) {
    const std::int32_t fillCount = static_cast<std::int32_t>(shape.FillStyles.size());
    if (fillCount == 0) return;
    std::vector<std::int32_t> groups(static_cast<std::size_t>(fillCount), -1);
    std::vector<std::unique_ptr<FillChainBuilder>> builders(static_cast<std::size_t>(fillCount));
    auto valid = [fillCount](std::int32_t index) { return index >= 0 && index < fillCount; };

    auto flush = [&](OpenRun& run, bool reversed) {
        if (!run.Elements.empty() && run.Fill >= 0) {
            if (reversed) {
                std::vector<EdgeElement> turned(run.Elements.rbegin(), run.Elements.rend());
                for (EdgeElement& element : turned) std::swap(element.Start, element.End);
                run.Elements = std::move(turned);
            }
            auto& builder = builders[static_cast<std::size_t>(run.Fill)];
            if (!builder) builder = std::make_unique<FillChainBuilder>();
            builder->AddRun(std::move(run.Elements));
        }
        run.Elements.clear();
        run.Fill = -1;
        run.Path = -1;
    };

    OpenRun side0;
    OpenRun side1;
    auto extend = [&](OpenRun& run, std::int32_t fill, const Tags::SwfShapeEdge& edge, bool reversed) {
        bool continues = !run.Elements.empty() && run.Fill == fill && valid(fill) && run.Path == edge.PathNumber &&
                         SameRounded(run.Elements.back().End, GeometryPoint{edge.StartX, edge.StartY});
        if (!continues) {
            flush(run, reversed);
            if (valid(fill)) {
                run.Fill = fill;
                run.Path = edge.PathNumber;
            }
        }
        if (valid(fill)) run.Elements.push_back(ElementOf(edge));
    };

    for (const Tags::SwfShapeEdge& edge : shape.Edges) {
        std::int32_t fill0 = edge.FillStyle0;
        std::int32_t fill1 = edge.FillStyle1;
        for (std::int32_t fill : {fill0, fill1}) {
            if (valid(fill) && groups[static_cast<std::size_t>(fill)] == -1)
                groups[static_cast<std::size_t>(fill)] = edge.StyleGroup;
        }
        if (fill0 == fill1) fill0 = fill1 = -1;
        extend(side0, fill0, edge, true);
        extend(side1, fill1, edge, false);
    }
    flush(side0, true);
    flush(side1, false);

    for (std::int32_t g = 0; g < fillCount; ++g) {
        const auto& builder = builders[static_cast<std::size_t>(g)];
        if (!builder) continue;
        auto path = std::make_shared<FillPath>();
        path->FillStyleIndex = g;
        path->StyleGroup = groups[static_cast<std::size_t>(g)] < 0 ? 0 : groups[static_cast<std::size_t>(g)];
        const auto& style = shape.FillStyles[static_cast<std::size_t>(g)];
        path->NonZero = style ? style->UsesNonZeroWinding(&shape) : shape.UsesFillWindingRule;
        for (const FillChain* chain : builder->Chains()) {
            if (!chain->Alive || chain->StartKey != chain->EndKey) continue;
            auto contour = std::make_shared<FillContour>();
            auto& points = contour->Points;
            points.push_back(chain->First->Elements.front().Start);
            // The chain closes, so its runs end at Last; the count guards a
            // link structure that was corrupted somehow.
            for (const FillRun* run = chain->First; run != nullptr; run = run == chain->Last ? nullptr : run->Next) {
                for (const EdgeElement& element : run->Elements) AppendEdgePoints(points, element, tolerance);
            }
            if (points.size() >= 2 && SameRounded(points.back(), points.front())) points.pop_back();
            if (points.size() < 3) continue;
            contour->TwiceSignedArea = TwiceSignedArea(points);
            path->Contours.push_back(std::move(contour));
        }
        if (!path->Contours.empty()) fills.push_back(std::move(path));
    }
}

void ShapeGeometry::BuildStrokes(const Tags::SwfShapeData& shape, std::vector<std::shared_ptr<StrokePath>>& strokes,
                                 float tolerance) {
    const std::int32_t lineCount = static_cast<std::int32_t>(shape.LineStyles.size());
    if (lineCount == 0 || shape.Edges.empty()) return;
    std::shared_ptr<StrokePath> current;
    std::int32_t currentPath = 0;
    GeometryPoint lastEnd;
    auto finish = [&]() {
        if (!current) return;
        auto& points = current->Points;
        if (points.size() >= 2) {
            if (SameRounded(points.front(), points.back())) {
                current->Closed = 1;
                points.pop_back();
            }
            if (points.size() >= 2) strokes.push_back(std::move(current));
        }
        current.reset();
    };
    for (const Tags::SwfShapeEdge& edge : shape.Edges) {
        if (edge.LineStyle < 0 || edge.LineStyle >= lineCount) {
            finish();
            continue;
        }
        GeometryPoint start{edge.StartX, edge.StartY};
        bool continues = current && current->LineStyleIndex == edge.LineStyle && currentPath == edge.PathNumber &&
                         current->StyleGroup == edge.StyleGroup && SameRounded(start, lastEnd);
        if (!continues) {
            finish();
            current = std::make_shared<StrokePath>();
            current->LineStyleIndex = edge.LineStyle;
            current->StyleGroup = edge.StyleGroup;
            current->Start = start;
            current->Points.push_back(start);
            currentPath = edge.PathNumber;
        }
        EdgeElement element = ElementOf(edge);
        AppendEdgePoints(current->Points, element, tolerance);
        current->Segments.push_back({static_cast<std::uint8_t>(edge.IsCurve ? 1 : 0), element.Control, element.End});
        lastEnd = element.End;
    }
    finish();
}

}  // namespace Veltrane::Rendering
