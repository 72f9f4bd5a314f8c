#include "display/ShapeObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Dictionary.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfShapeHitIndex.h"

namespace Veltrane::Display {

namespace ShapeObjectDetail {

// Bisection steps of a curve crossing.
constexpr int kBisections = 40;
// Segments of the polyline that stands for a curved stroke.
constexpr int kCurveSegments = 8;
// One stage pixel: the least stroke width a pointer can hit.
constexpr float kDefaultTolerance = 20.0f;

// Winding counts by fill index | layer << 32, reused by every test of the thread.
thread_local Dictionary<std::uint64_t, std::int32_t> windingCounts;

TwipsRect FromShapeRect(const Tags::SwfShapeRect& r) { return TwipsRect{r.XMin, r.XMax, r.YMin, r.YMax}; }

bool HasFill(const Tags::SwfShapeEdge& e) { return e.FillStyle0 >= 0 || e.FillStyle1 >= 0; }

bool HasStroke(const Tags::SwfShapeEdge& e, const Tags::SwfShapeData& data) {
    return e.LineStyle >= 0 && static_cast<std::size_t>(e.LineStyle) < data.LineStyles.size();
}

// Quarter steps, halves away from zero.
std::int32_t RoundAway(double v) {
    return static_cast<std::int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

std::uint16_t Blend(std::uint16_t from, std::uint16_t to) {
    const std::int32_t d = static_cast<std::int32_t>(to) - from;
    if (d < -32768 || d > 32768) return to;
    ++ShapeObject::interpolatedRatioCount;
    const std::int32_t q = RoundAway(std::min(static_cast<double>(DisplayList::interpolationFraction), 1.0) * 4.0);
    return static_cast<std::uint16_t>(std::clamp(RoundAway(from + d * q * 0.25), 0, 65535));
}

double CurveAt(double a, double c, double b, double t) {
    const double u = 1 - t;
    return u * u * a + 2 * t * u * c + t * t * b;
}

// Crossing of the monotone piece [t0, t1] with the ray from p to the left.
std::int32_t MonotoneCrossing(Vector2 p, Vector2 p0, Vector2 c, Vector2 p1, double t0, double t1) {
    const double y0 = CurveAt(p0.y, c.y, p1.y, t0);
    const double y1 = CurveAt(p0.y, c.y, p1.y, t1);
    if ((p.y < y0) == (p.y < y1)) return 0;
    double lo = t0, hi = t1;
    for (int i = 0; i < kBisections; ++i) {
        const double mid = (lo + hi) / 2;
        const double ym = CurveAt(p0.y, c.y, p1.y, mid);
        if ((p.y < y0) == (p.y < ym))
            lo = mid;
        else
            hi = mid;
    }
    const double t = (lo + hi) / 2;
    if (p.x <= CurveAt(p0.x, c.x, p1.x, t)) return 0;
    return y0 < y1 ? 1 : -1;
}

std::int32_t EdgeCrossing(const Tags::SwfShapeEdge& e, Vector2 p) {
    if (e.IsCurve)
        return ShapeObject::CurveCrossing(p, {e.StartX, e.StartY}, {e.ControlX, e.ControlY}, {e.EndX, e.EndY});
    const float y0 = e.StartY, y1 = e.EndY;
    if ((p.y < y0) == (p.y < y1)) return 0;
    if (p.x <= e.StartX + (p.y - y0) / (y1 - y0) * (e.EndX - e.StartX)) return 0;
    return y0 < y1 ? 1 : -1;
}

// Adds the crossing of one fill edge; clears the table at the first crossing of a test.
void CountCrossing(const Tags::SwfShapeEdge& e, Vector2 p, bool& counted) {
    const std::int32_t c = EdgeCrossing(e, p);
    if (c == 0) return;
    if (!counted) {
        if (windingCounts.Count() > 0) windingCounts.Clear();
        counted = true;
    }
    const std::uint64_t layer = static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.StyleGroup)) << 32;
    if (e.FillStyle0 >= 0) {
        const std::uint64_t key = static_cast<std::uint32_t>(e.FillStyle0) | layer;
        std::int32_t* slot = windingCounts.Find(key);
        if (slot != nullptr)
            *slot += c;
        else
            windingCounts.Set(key, c);
    }
    if (e.FillStyle1 >= 0) {
        const std::uint64_t key = static_cast<std::uint32_t>(e.FillStyle1) | layer;
        std::int32_t* slot = windingCounts.Find(key);
        if (slot != nullptr)
            *slot -= c;
        else
            windingCounts.Set(key, -c);
    }
}

bool IsInsideByWinding(const Tags::SwfShapeData& data) {
    for (const auto& [key, count] : windingCounts) {
        const auto fill = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
        const Tags::SwfFillStyle* style = fill < data.FillStyles.size() ? data.FillStyles[fill].get() : nullptr;
        const bool nonZero = style != nullptr ? style->UsesNonZeroWinding(&data) : data.UsesFillWindingRule;
        if (nonZero ? count != 0 : (count & 1) != 0) return true;
    }
    return false;
}

bool TrianglesHit(const Tags::SwfShapeData& data, Vector2 p) {
    for (const auto& batch : data.TriangleBatches)
        if (batch && ShapeObject::HitTestTriangles(*batch, p)) return true;
    return false;
}

}  // namespace ShapeObjectDetail

ShapeObject::ShapeObject() = default;

ShapeObject::~ShapeObject() = default;

ShapeObject* ShapeObject::Create() { return GcNew<ShapeObject>(); }

void ShapeObject::Trace(GcTracer& tracer) {
    DisplayObject::Trace(tracer);
    tracer.Mark(graphicsOwner);
}

const char* ShapeObject::GetClassName() const { return "ShapeObject"; }

void ShapeObject::SetRatio(std::uint16_t value) { RecordRatioHistory(value); }

TwipsRect ShapeObject::GetLocalBounds() {
    if (morph) return morph->StartBounds;
    if (shapeData) {
        shapeData->EnsureDecoded();
        return ShapeObjectDetail::FromShapeRect(shapeData->ShapeBounds);
    }
    return bounds;
}

TwipsRect ShapeObject::GetLocalEdgeBounds() {
    if (morph) return morph->StartEdgeBounds;
    if (shapeData) {
        shapeData->EnsureDecoded();
        const Tags::SwfShapeRect& e = shapeData->EdgeBounds;
        if (e.XMax >= e.XMin && e.YMax >= e.YMin) return ShapeObjectDetail::FromShapeRect(e);
        return ShapeObjectDetail::FromShapeRect(shapeData->ComputeBounds());
    }
    return bounds;
}

TwipsRect ShapeObject::GetLocalRenderBounds() {
    if (morph) {
        const float h = std::min(1.0f, GetRenderRatio() / 65535.0f);
        auto mix = [h](std::int32_t a, std::int32_t b) {
            const float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * h;
            return Tags::SaturatingRoundToInt32(v);
        };
        const TwipsRect& s = morph->StartBounds;
        const TwipsRect& e = morph->EndBounds;
        return TwipsRect{mix(s.xMin, e.xMin), mix(s.xMax, e.xMax), mix(s.yMin, e.yMin), mix(s.yMax, e.yMax)};
    }
    if (shapeData) return ShapeObjectDetail::FromShapeRect(shapeData->ShapeBounds);
    return bounds;
}

// ---------------------------------------------------------------------------
// Morph ratios of smooth motion

std::uint16_t ShapeObject::GetRenderRatio() {
    const RatioHistory* h = ratioHistory.get();
    if (DisplayList::interpolationFraction < 0 || h == nullptr || !morph || h->historyMorph != morph.get())
        return ratio;
    const std::uint64_t stamp = DisplayList::frameStamp;
    const std::uint64_t previous = DisplayList::previousFrameStamp;
    if (placementStamp == stamp) return ratio;
    if (h->stamp == stamp) {
        if (h->prevStamp == previous && placementStamp != previous)
            return ShapeObjectDetail::Blend(h->prevRatio, h->ratio);
        return h->ratio;
    }
    if (h->stamp == previous && placementStamp != previous) return ShapeObjectDetail::Blend(h->ratio, ratio);
    return ratio;
}

void ShapeObject::RecordRatioHistory(std::uint16_t) {
    if (!DisplayList::smoothMotion || !morph) return;
    if (!ratioHistory) ratioHistory = std::make_unique<RatioHistory>();
    RatioHistory& h = *ratioHistory;
    if (h.historyMorph != morph.get()) {
        h = RatioHistory{};
        h.historyMorph = morph.get();
    }
    if (h.stamp == DisplayList::frameStamp) return;
    h.prevStamp = h.stamp;
    h.prevRatio = h.ratio;
    h.ratio = ratio;
    h.stamp = DisplayList::frameStamp;
    DisplayList::movedThisFrame = 1;
}

// ---------------------------------------------------------------------------
// Exact hit test

bool ShapeObject::HitTestContent(bool shapeFlag, Vector2 stagePoint) {
    if (!shapeData && !morph) return DisplayObject::HitTestContent(shapeFlag, stagePoint);
    Vector2 p;
    if (!TryGlobalToLocal(stagePoint, p)) return false;
    const TwipsRect b = GetLocalRenderBounds();
    if (!(p.x >= static_cast<float>(b.xMin) && p.x <= static_cast<float>(b.xMax) && p.y >= static_cast<float>(b.yMin) &&
          p.y <= static_cast<float>(b.yMax)))
        return false;
    if (!shapeFlag) return true;
    const Vector2 ax = GlobalToLocal({stagePoint.x + 20.0f, stagePoint.y});
    const Vector2 ay = GlobalToLocal({stagePoint.x, stagePoint.y + 20.0f});
    const auto dx = static_cast<float>(std::hypot(static_cast<double>(ax.x) - p.x, static_cast<double>(ax.y) - p.y));
    const auto dy = static_cast<float>(std::hypot(static_cast<double>(ay.x) - p.x, static_cast<double>(ay.y) - p.y));
    float tol = (dx + dy) / 2;
    if (!(tol > 0) || !std::isfinite(tol)) tol = ShapeObjectDetail::kDefaultTolerance;
    const std::shared_ptr<Tags::SwfShapeData> data = GetHitTestShapeData();
    if (!data) return false;
    return HitTestShapeData(*data, p, tol);
}

std::shared_ptr<Tags::SwfShapeData> ShapeObject::GetHitTestShapeData() {
    if (morph && morph->StartShape && morph->EndShape) {
        if (hitTestRatio != ratio || !hitTestShape) {
            hitTestShape = morphBlender ? morphBlender(*morph, ratio / 65535.0f) : morph->StartShape;
            hitTestRatio = ratio;
        }
        return hitTestShape;
    }
    return shapeData;
}

bool ShapeObject::HitTestShapeData(Tags::SwfShapeData& data, Vector2 p, float tol) {
    namespace D = ShapeObjectDetail;
    data.EnsureDecoded();
    if (const std::shared_ptr<Tags::SwfShapeHitIndex> index = BuildHitIndex(data)) {
        const Tags::SwfShapeHitIndex& x = *index;
        auto band = [&x](float y) {
            return std::clamp(static_cast<std::int32_t>(std::floor((y - x.yMin) * x.inverseBandHeight)), 0,
                              x.bandCount - 1);
        };
        if (x.yMin <= p.y && p.y <= x.yMax) {
            bool counted = false;
            for (std::int32_t e : x.fillBands[static_cast<std::size_t>(band(p.y))])
                D::CountCrossing(data.Edges[static_cast<std::size_t>(e)], p, counted);
            if (counted && D::IsInsideByWinding(data)) return true;
        }
        const float half = std::max(x.maxStrokeWidth, tol) * 0.5f;
        if (x.yMin <= p.y + half && x.yMax >= p.y - half) {
            const std::int32_t first = band(p.y - half);
            const std::int32_t last = band(p.y + half);
            for (std::int32_t b = first; b <= last; ++b)
                for (std::int32_t e : x.strokeBands[static_cast<std::size_t>(b)])
                    if (HitTestStroke(data.Edges[static_cast<std::size_t>(e)], data, p, tol)) return true;
        }
        return !x.hasFills && D::TrianglesHit(data, p);
    }
    bool counted = false;
    bool anyFill = false;
    for (const Tags::SwfShapeEdge& e : data.Edges) {
        if (!D::HasFill(e)) continue;
        anyFill = true;
        D::CountCrossing(e, p, counted);
    }
    if (counted && D::IsInsideByWinding(data)) return true;
    for (const Tags::SwfShapeEdge& e : data.Edges)
        if (HitTestStroke(e, data, p, tol)) return true;
    return !anyFill && D::TrianglesHit(data, p);
}

std::shared_ptr<Tags::SwfShapeHitIndex> ShapeObject::BuildHitIndex(Tags::SwfShapeData& data) {
    namespace D = ShapeObjectDetail;
    if (data.CharacterId == 0 || data.Edges.size() <= kLinearHitTestEdges) return nullptr;
    if (data.HitIndex && data.HitIndex->edgeCount == static_cast<std::int32_t>(data.Edges.size())) return data.HitIndex;
    float yMin = std::numeric_limits<float>::infinity();
    float yMax = -std::numeric_limits<float>::infinity();
    bool hasFills = false;
    float maxStroke = 0;
    for (const Tags::SwfShapeEdge& e : data.Edges) {
        yMin = std::min({yMin, e.StartY, e.EndY});
        yMax = std::max({yMax, e.StartY, e.EndY});
        if (e.IsCurve) {
            yMin = std::min(yMin, e.ControlY);
            yMax = std::max(yMax, e.ControlY);
        }
        hasFills = hasFills || D::HasFill(e);
        if (D::HasStroke(e, data) && data.LineStyles[static_cast<std::size_t>(e.LineStyle)])
            maxStroke =
                std::max(maxStroke, static_cast<float>(data.LineStyles[static_cast<std::size_t>(e.LineStyle)]->Width));
    }
    if (!(yMax >= yMin)) return nullptr;
    auto index = std::make_shared<Tags::SwfShapeHitIndex>();
    index->edgeCount = static_cast<std::int32_t>(data.Edges.size());
    index->yMin = yMin;
    index->yMax = yMax;
    index->bandCount = std::clamp(static_cast<std::int32_t>(data.Edges.size() / 8), 1, kMaxHitBands);
    const float bandHeight = std::max((yMax - yMin) / static_cast<float>(index->bandCount), 0.001f);
    index->inverseBandHeight = 1.0f / bandHeight;
    index->fillBands.resize(static_cast<std::size_t>(index->bandCount));
    index->strokeBands.resize(static_cast<std::size_t>(index->bandCount));
    index->hasFills = hasFills;
    index->maxStrokeWidth = maxStroke;
    for (std::size_t i = 0; i < data.Edges.size(); ++i) {
        const Tags::SwfShapeEdge& e = data.Edges[i];
        const bool inFill = D::HasFill(e);
        const bool inStroke = D::HasStroke(e, data);
        if (!inFill && !inStroke) continue;
        float lo = std::min(e.StartY, e.EndY);
        float hi = std::max(e.StartY, e.EndY);
        if (e.IsCurve) {
            lo = std::min(lo, e.ControlY);
            hi = std::max(hi, e.ControlY);
        }
        const std::int32_t first = std::clamp(
            static_cast<std::int32_t>(std::floor((lo - yMin) * index->inverseBandHeight)), 0, index->bandCount - 1);
        const std::int32_t last = std::clamp(
            static_cast<std::int32_t>(std::floor((hi - yMin) * index->inverseBandHeight)), 0, index->bandCount - 1);
        for (std::int32_t b = first; b <= last; ++b) {
            if (inFill) index->fillBands[static_cast<std::size_t>(b)].push_back(static_cast<std::int32_t>(i));
            if (inStroke) index->strokeBands[static_cast<std::size_t>(b)].push_back(static_cast<std::int32_t>(i));
        }
    }
    data.HitIndex = index;
    return index;
}

std::int32_t ShapeObject::CurveCrossing(Vector2 p, Vector2 p0, Vector2 c, Vector2 p1) {
    const bool below0 = p.y < p0.y, belowC = p.y < c.y, below1 = p.y < p1.y;
    if (below0 == belowC && belowC == below1) return 0;
    if (p.x <= p0.x && p.x <= c.x && p.x <= p1.x) return 0;
    const double a = static_cast<double>(p0.y) - 2.0 * c.y + p1.y;
    if (std::fabs(a) > 1e-12) {
        const double t = (static_cast<double>(p0.y) - c.y) / a;
        if (t > 0 && t < 1)
            return ShapeObjectDetail::MonotoneCrossing(p, p0, c, p1, 0, t) +
                   ShapeObjectDetail::MonotoneCrossing(p, p0, c, p1, t, 1);
    }
    return ShapeObjectDetail::MonotoneCrossing(p, p0, c, p1, 0, 1);
}

double ShapeObject::SegmentDistanceSquared(Vector2 p, Vector2 a, Vector2 b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double l = dx * dx + dy * dy;
    double t = l > 0 ? ((static_cast<double>(p.x) - a.x) * dx + (static_cast<double>(p.y) - a.y) * dy) / l : 0.0;
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = p.x - (a.x + t * dx), qy = p.y - (a.y + t * dy);
    return qx * qx + qy * qy;
}

bool ShapeObject::HitTestStroke(const Tags::SwfShapeEdge& e, const Tags::SwfShapeData& data, Vector2 p, float tol) {
    if (!ShapeObjectDetail::HasStroke(e, data)) return false;
    const Tags::SwfLineStyle* style = data.LineStyles[static_cast<std::size_t>(e.LineStyle)].get();
    const float width = style != nullptr ? static_cast<float>(style->Width) : 0.0f;
    const float half = std::max(width, tol) * 0.5f;
    float minX = std::min(e.StartX, e.EndX), maxX = std::max(e.StartX, e.EndX);
    float minY = std::min(e.StartY, e.EndY), maxY = std::max(e.StartY, e.EndY);
    if (e.IsCurve) {
        minX = std::min(minX, e.ControlX);
        maxX = std::max(maxX, e.ControlX);
        minY = std::min(minY, e.ControlY);
        maxY = std::max(maxY, e.ControlY);
    }
    if (p.x < minX - half || p.x > maxX + half || p.y < minY - half || p.y > maxY + half) return false;
    const double limit = static_cast<double>(half) * half;
    if (!e.IsCurve) return limit >= SegmentDistanceSquared(p, {e.StartX, e.StartY}, {e.EndX, e.EndY});
    Vector2 previous{e.StartX, e.StartY};
    for (int i = 1; i <= ShapeObjectDetail::kCurveSegments; ++i) {
        const double t = static_cast<double>(i) / ShapeObjectDetail::kCurveSegments;
        const Vector2 next{static_cast<float>(ShapeObjectDetail::CurveAt(e.StartX, e.ControlX, e.EndX, t)),
                           static_cast<float>(ShapeObjectDetail::CurveAt(e.StartY, e.ControlY, e.EndY, t))};
        if (limit >= SegmentDistanceSquared(p, previous, next)) return true;
        previous = next;
    }
    return false;
}

bool ShapeObject::HitTestTriangles(const Tags::SwfTriangleBatch& batch, Vector2 p) {
    // Vertices in consecutive triples.
    const std::vector<float>& v = batch.Vertices;
    for (std::size_t i = 0; i + 6 <= v.size(); i += 6) {
        const float x[3] = {v[i], v[i + 2], v[i + 4]};
        const float y[3] = {v[i + 1], v[i + 3], v[i + 5]};
        const float lx = p.x - 0.01f, hx = p.x + 0.01f, ly = p.y - 0.01f, hy = p.y + 0.01f;
        if ((x[0] < lx && x[1] < lx && x[2] < lx) || (x[0] > hx && x[1] > hx && x[2] > hx) ||
            (y[0] < ly && y[1] < ly && y[2] < ly) || (y[0] > hy && y[1] > hy && y[2] > hy))
            continue;
        float f[3];
        bool bad = false;
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            f[k] = (x[n] - x[k]) * (p.y - y[k]) - (y[n] - y[k]) * (p.x - x[k]);
            if (std::isnan(f[k])) bad = true;
        }
        if (bad) continue;
        if ((f[0] >= -0.0001f && f[1] >= -0.0001f && f[2] >= -0.0001f) ||
            (f[0] <= 0.0001f && f[1] <= 0.0001f && f[2] <= 0.0001f))
            return true;
    }
    return false;
}

}  // namespace Veltrane::Display
