#include "rendering/geometry/Tess.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Exception.h"
#include "rendering/geometry/TessMesh.h"
#include "rendering/geometry/TessPredicates.h"
#include "rendering/geometry/TessSweep.h"

namespace Veltrane::Rendering::LibTessDotNet {

using MeshUtils::Face;
using MeshUtils::HalfEdge;
using MeshUtils::Vertex;

namespace {

// Projected positions stay well inside the sentinel edges; NaN would break
// every comparison of the sweep.
constexpr float kMaxProjected = 1e30f;

float SaturateProjected(float value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -kMaxProjected, kMaxProjected);
}

[[noreturn]] void ThrowWorkLimit() { throw TessWorkLimitException(); }

void SpendBudget(std::int64_t& budget, std::int64_t amount) {
    budget -= amount;
    if (budget < 0) ThrowWorkLimit();
}

std::int32_t CheckedProduct(std::int64_t a, std::int64_t b) {
    const std::int64_t product = a * b;
    if (product > std::numeric_limits<std::int32_t>::max())
        throw OverflowException("Arithmetic operation resulted in an overflow.");
    return static_cast<std::int32_t>(product);
}

void EstimateNormal(const TessMesh& mesh, double normal[3]) {
    Ref<Vertex> head = mesh.VertexHead;
    Ref<Vertex> first = head->Next;
    double minVal[3], maxVal[3];
    Ref<Vertex> minVert[3], maxVert[3];
    for (int k = 0; k < 3; ++k) {
        minVal[k] = maxVal[k] = first->Coords[k];
        minVert[k] = maxVert[k] = first;
    }
    for (Ref<Vertex> v = first; v != head; v = v->Next) {
        for (int k = 0; k < 3; ++k) {
            if (v->Coords[k] < minVal[k]) {
                minVal[k] = v->Coords[k];
                minVert[k] = v;
            }
            if (v->Coords[k] > maxVal[k]) {
                maxVal[k] = v->Coords[k];
                maxVert[k] = v;
            }
        }
    }
    int i = 0;
    if (maxVal[1] - minVal[1] > maxVal[0] - minVal[0]) i = 1;
    if (maxVal[2] - minVal[2] > maxVal[i] - minVal[i]) i = 2;
    if (minVal[i] >= maxVal[i]) {
        normal[0] = 0;
        normal[1] = 0;
        normal[2] = 1;
        return;
    }
    const Vertex& v1 = *minVert[i];
    const Vertex& v2 = *maxVert[i];
    const double d1[3] = {double(v1.Coords[0]) - v2.Coords[0], double(v1.Coords[1]) - v2.Coords[1],
                          double(v1.Coords[2]) - v2.Coords[2]};
    double maxLen2 = 0;
    normal[0] = normal[1] = normal[2] = 0;
    for (Ref<Vertex> v = first; v != head; v = v->Next) {
        const double d2[3] = {double(v->Coords[0]) - v2.Coords[0], double(v->Coords[1]) - v2.Coords[1],
                              double(v->Coords[2]) - v2.Coords[2]};
        const double n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                             d1[0] * d2[1] - d1[1] * d2[0]};
        const double len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (len2 > maxLen2) {
            maxLen2 = len2;
            normal[0] = n[0];
            normal[1] = n[1];
            normal[2] = n[2];
        }
    }
    if (!(maxLen2 > 0)) {
        normal[0] = normal[1] = normal[2] = 0;
        int axis = 0;
        if (std::fabs(d1[1]) > std::fabs(d1[0])) axis = 1;
        if (std::fabs(d1[2]) > std::fabs(d1[axis])) axis = 2;
        normal[axis] = 1;
    }
}

// Splits a monotone inside face into triangles, walking its upper and lower
// chains from left to right.
void TriangulateMonotoneFace(TessMesh& mesh, Ref<Face> face, std::int64_t& budget) {
    const std::int64_t ring = MeshUtils::FaceVertexCount(face);
    SpendBudget(budget, ring);
    std::int64_t steps = 4 * ring + 16;  // a monotone face needs far fewer
    auto step = [&steps]() {
        if (--steps < 0) throw InvalidOperationException("The tessellator met a face that is not monotone.");
    };
    Ref<HalfEdge> up = face->AnyEdge;
    while (VertexAtOrBefore(up->Destination(), up->Origin)) {
        step();
        up = up->Lprev();
    }
    while (VertexAtOrBefore(up->Origin, up->Destination())) {
        step();
        up = up->LeftNext;
    }
    Ref<HalfEdge> lo = up->Lprev();
    while (up->LeftNext != lo) {
        step();
        if (VertexAtOrBefore(up->Destination(), lo->Origin)) {
            while (lo->LeftNext != up && (VertexAtOrBefore(lo->LeftNext->Destination(), lo->LeftNext->Origin) ||
                                          EdgeSide(lo->Origin, lo->Destination(), lo->LeftNext->Destination()) <= 0)) {
                step();
                lo = mesh.Connect(lo->LeftNext, lo)->Twin;
            }
            lo = lo->Lprev();
        } else {
            while (lo->LeftNext != up && (VertexAtOrBefore(up->Lprev()->Origin, up->Lprev()->Destination()) ||
                                          EdgeSide(up->Destination(), up->Origin, up->Lprev()->Origin) >= 0)) {
                step();
                up = mesh.Connect(up, up->Lprev())->Twin;
            }
            up = up->LeftNext;
        }
    }
    while (lo->LeftNext->LeftNext != up) {
        step();
        lo = mesh.Connect(lo->LeftNext, lo)->Twin;
    }
}

void TriangulateInsideFaces(TessMesh& mesh, std::int64_t& budget) {
    Ref<Face> next;
    for (Ref<Face> f = mesh.FaceHead->Next; f != mesh.FaceHead; f = next) {
        next = f->Next;
        if (f->Inside) TriangulateMonotoneFace(mesh, f, budget);
    }
}

// Boundary edges get +value or -value by the side the filled area is on; the
// other edges are deleted (or zeroed).
void KeepBoundaryEdges(TessMesh& mesh, std::int32_t value, bool keepOnlyBoundary, std::int64_t& budget) {
    Ref<HalfEdge> eNext;
    for (Ref<HalfEdge> e = mesh.EdgeHead->Next; e != mesh.EdgeHead; e = eNext) {
        SpendBudget(budget, 1);
        eNext = e->Next;
        if (e->RightFace()->Inside != e->LeftFace->Inside) {
            e->Winding = e->LeftFace->Inside ? value : -value;
        } else if (!keepOnlyBoundary) {
            e->Winding = 0;
        } else {
            mesh.RemoveEdge(e);
        }
    }
}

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

Tess::~Tess() { EndRun(); }

void Tess::EndRun() {
    sweep_.reset();
    mesh_.reset();
    if (pools_) TessPoolSet::ReleaseForThread(std::move(pools_));
}

void Tess::AddContour(const std::vector<TessVertexRecord>& records, std::int32_t count,
                      TessContourOrientation orientation) {
    AddContour(records.data(), static_cast<std::int32_t>(std::min<std::size_t>(records.size(), INT32_MAX)), count,
               orientation);
}

void Tess::AddContour(const TessVertexRecord* records, std::int32_t arrayLength, std::int32_t count,
                      TessContourOrientation orientation) {
    if (count > arrayLength || (count > 0 && records == nullptr)) ThrowIndexOutOfRange();
    if (!pools_) pools_ = TessPoolSet::AcquireForThread();
    CurrentPoolScope scope(pools_.get());
    if (!mesh_) mesh_ = std::make_unique<TessMesh>();
    bool reverse = false;
    if (orientation != TessContourOrientation::AsGiven && count > 0) {
        double area = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            const TessVertexRecord& a = records[i];
            const TessVertexRecord& b = records[(i + 1) % count];
            area += double(a.Position[0]) * b.Position[1] - double(a.Position[1]) * b.Position[0];
        }
        area /= 2;
        reverse = (orientation == TessContourOrientation::CounterClockwise && area > 0) ||
                  (orientation == TessContourOrientation::Clockwise && area < 0);
    }
    Ref<HalfEdge> e;
    for (std::int32_t i = 0; i < count; ++i) {
        if (e.IsEmpty()) {
            e = mesh_->MakeEdge();
            mesh_->Splice(e, e->Twin);
        } else {
            mesh_->SplitEdge(e);
            e = e->LeftNext;
        }
        const TessVertexRecord& record = records[reverse ? count - 1 - i : i];
        Vertex& v = *e->Origin;
        std::copy(record.Position, record.Position + 3, v.Coords);
        v.Data = record.Data;
        e->Winding = 1;
        e->Twin->Winding = -1;
    }
}

void Tess::ProjectOntoSweepPlane() {
    double normal[3];
    EstimateNormal(*mesh_, normal);
    for (int k = 0; k < 3; ++k) normal_[k] = static_cast<float>(normal[k]);
    int i = 0;
    if (std::fabs(normal[1]) > std::fabs(normal[0])) i = 1;
    if (std::fabs(normal[2]) > std::fabs(normal[i])) i = 2;
    sAxis_[i] = 0;
    sAxis_[(i + 1) % 3] = SweepAxisX;
    sAxis_[(i + 2) % 3] = SweepAxisY;
    tAxis_[i] = 0;
    if (normal[i] > 0) {
        tAxis_[(i + 1) % 3] = -SweepAxisY;
        tAxis_[(i + 2) % 3] = SweepAxisX;
    } else {
        tAxis_[(i + 1) % 3] = SweepAxisY;
        tAxis_[(i + 2) % 3] = -SweepAxisX;
    }
    const Ref<Vertex> head = mesh_->VertexHead;
    for (Ref<Vertex> v = head->Next; v != head; v = v->Next) {
        const float* c = v->Coords;
        v->S = SaturateProjected(c[0] * sAxis_[0] + c[1] * sAxis_[1] + c[2] * sAxis_[2]);
        v->T = SaturateProjected(c[0] * tAxis_[0] + c[1] * tAxis_[1] + c[2] * tAxis_[2]);
    }
    // The normal was estimated, so its sign is arbitrary: turn T so that the
    // contours of positive winding enclose positive area.
    double area = 0;
    for (Ref<Face> f = mesh_->FaceHead->Next; f != mesh_->FaceHead; f = f->Next) {
        if (f->AnyEdge->Winding <= 0) continue;
        area += MeshUtils::FaceArea(f);
    }
    if (area < 0) {
        for (Ref<Vertex> v = head->Next; v != head; v = v->Next) v->T = -v->T;
        for (float& t : tAxis_) t = -t;
    }
}

void Tess::Tessellate(TessWindingRule rule, TessOutputKind kind, std::int32_t polygonSize) {
    Tessellate(rule, kind, polygonSize, TessCombineCallback());
}

void Tess::Tessellate(TessWindingRule rule, TessOutputKind kind, std::int32_t polygonSize,
                      TessCombineCallback combine) {
    normal_[0] = normal_[1] = normal_[2] = 0;
    vertices_.clear();
    elements_.clear();
    vertexCount_ = 0;
    elementCount_ = 0;
    hasVertices_ = false;
    hasElements_ = false;
    rule_ = rule;
    combine_ = std::move(combine);
    if (!mesh_) return;
    try {
        CurrentPoolScope scope(pools_.get());
        ProjectOntoSweepPlane();
        sweep_ = std::make_unique<TessSweep>(*mesh_, rule_, SentinelExtent, &combine_, WorkLimit);
        sweep_->SetDeferFaceLabels(DeferFaceLabels);
        sweep_->SweepInterior();
        std::int64_t budget = sweep_->WorkLeft();
        if (kind == TessOutputKind::BoundaryContours) {
            KeepBoundaryEdges(*mesh_, 1, true, budget);
            WriteBoundaries();
        } else {
            TriangulateInsideFaces(*mesh_, budget);
            WritePolygons(kind, polygonSize, budget);
        }
        if (RecycleMeshObjects) mesh_->ReleaseAll();
    } catch (...) {
        // The mesh may be half swept: drop it so the Tess can take new
        // contours; its objects go back to the pools.
        vertices_.clear();
        elements_.clear();
        vertexCount_ = elementCount_ = 0;
        hasVertices_ = hasElements_ = false;
        EndRun();
        throw;
    }
    EndRun();
}

void Tess::WritePolygons(TessOutputKind kind, std::int32_t polygonSize, std::int64_t& budget) {
    if (polygonSize < 3) polygonSize = 3;
    if (polygonSize > 3) mesh_->MergeIntoConvexPolygons(polygonSize, budget);
    const Ref<Vertex> vHead = mesh_->VertexHead;
    const Ref<Face> fHead = mesh_->FaceHead;
    for (Ref<Vertex> v = vHead->Next; v != vHead; v = v->Next) v->OutputIndex = -1;
    std::int32_t faceCount = 0, vertexCount = 0;
    for (Ref<Face> f = fHead->Next; f != fHead; f = f->Next) {
        f->OutputIndex = -1;
        if (!f->Inside) continue;
        if (SkipZeroAreaFaces && std::fabs(MeshUtils::FaceArea(f)) < std::numeric_limits<float>::denorm_min()) continue;
        Ref<HalfEdge> e = f->AnyEdge;
        do {
            SpendBudget(budget, 1);
            if (e->Origin->OutputIndex == -1) e->Origin->OutputIndex = vertexCount++;
            e = e->LeftNext;
        } while (e != f->AnyEdge);
        f->OutputIndex = faceCount++;
    }
    elementCount_ = faceCount;
    const std::int32_t slots =
        CheckedProduct(faceCount, std::int64_t(polygonSize) * (kind == TessOutputKind::PolygonsWithNeighbours ? 2 : 1));
    elements_.assign(static_cast<std::size_t>(slots), -1);
    vertexCount_ = vertexCount;
    vertices_.assign(static_cast<std::size_t>(vertexCount), TessVertexRecord());
    hasVertices_ = hasElements_ = true;
    for (Ref<Vertex> v = vHead->Next; v != vHead; v = v->Next) {
        if (v->OutputIndex == -1) continue;
        TessVertexRecord& record = CheckedAt(vertices_, v->OutputIndex);
        std::copy(v->Coords, v->Coords + 3, record.Position);
        record.Data = v->Data;
    }
    std::int64_t at = 0;
    for (Ref<Face> f = fHead->Next; f != fHead; f = f->Next) {
        if (f->OutputIndex == -1) continue;
        std::int32_t written = 0;
        Ref<HalfEdge> e = f->AnyEdge;
        do {
            if (++written > polygonSize) ThrowIndexOutOfRange();
            CheckedAt(elements_, at++) = e->Origin->OutputIndex;
            e = e->LeftNext;
        } while (e != f->AnyEdge);
        at += polygonSize - written;
        if (kind == TessOutputKind::PolygonsWithNeighbours) {
            written = 0;
            e = f->AnyEdge;
            do {
                ++written;
                Ref<Face> across = e->RightFace();
                CheckedAt(elements_, at++) = (across && across->Inside) ? across->OutputIndex : -1;
                e = e->LeftNext;
            } while (e != f->AnyEdge);
            at += polygonSize - written;
        }
    }
}

void Tess::WriteBoundaries() {
    const Ref<Face> fHead = mesh_->FaceHead;
    std::int64_t vertexTotal = 0;
    std::int32_t faceCount = 0;
    for (Ref<Face> f = fHead->Next; f != fHead; f = f->Next) {
        if (!f->Inside) continue;
        vertexTotal += MeshUtils::FaceVertexCount(f);
        ++faceCount;
    }
    vertexCount_ = CheckedProduct(vertexTotal, 1);
    elementCount_ = faceCount;
    elements_.assign(static_cast<std::size_t>(CheckedProduct(faceCount, 2)), 0);
    vertices_.assign(static_cast<std::size_t>(vertexCount_), TessVertexRecord());
    hasVertices_ = hasElements_ = true;
    std::int32_t vertexIndex = 0, elementIndex = 0;
    for (Ref<Face> f = fHead->Next; f != fHead; f = f->Next) {
        if (!f->Inside) continue;
        const std::int32_t start = vertexIndex;
        Ref<HalfEdge> e = f->AnyEdge;
        do {
            TessVertexRecord& record = CheckedAt(vertices_, vertexIndex++);
            std::copy(e->Origin->Coords, e->Origin->Coords + 3, record.Position);
            record.Data = e->Origin->Data;
            e = e->LeftNext;
        } while (e != f->AnyEdge);
        CheckedAt(elements_, elementIndex++) = start;
        CheckedAt(elements_, elementIndex++) = vertexIndex - start;
    }
}

}  // namespace Veltrane::Rendering::LibTessDotNet
