#include "rendering/meshes/SwfMeshBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "base/ParallelHelpers.h"
#include "base/SwfParallel.h"
#include "base/SwfPerfScope.h"
#include "gfx/Mesh.h"
#include "gfx/Texture2D.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/geometry/StrokeTessellator.h"
#include "tags/SwfShapeData.h"

namespace Veltrane::Rendering {

void ShapeMesh::Release() {
    mesh.reset();
    paints.clear();
}

namespace {

// Meshes with more vertices than this get 32-bit indices.
constexpr std::size_t MaxShortIndexVertices = 65000;
// Fills below this many points are tessellated serially inside the build.
constexpr std::int32_t LargeFillPoints = 512;
constexpr std::int64_t ParallelFillPoints = 2048;
constexpr int MaxParallelFills = 4;

struct WorkingSet {
    std::vector<Gfx::Vector3> Positions;
    std::vector<Gfx::Color32Bytes> Colors;
    std::vector<Gfx::Vector2> Uv2;
    std::vector<Gfx::Vector3> Uv3;
    bool Perspective = false;
    std::vector<std::vector<std::uint32_t>*> SubMeshes;
    std::vector<std::unique_ptr<std::vector<std::uint32_t>>> Pool;
    std::size_t PoolPosition = 0;
    std::vector<ShapePaint> Paints;
    std::int32_t OpenPaint = -1;
    std::vector<GeometryPoint> ScratchVertices;
    std::vector<std::uint32_t> ScratchIndices;
    std::vector<std::int32_t> StrokeIndices;
    std::vector<std::uint64_t> FillKeys;
    std::vector<std::uint64_t> StrokeKeys;
    float StrokeScaleX = 1, StrokeScaleY = 1, StrokeSkew = 0;
    float StrokeTolerance = 0.05f;
    bool ForceNonZero = false;
    StrokeTessellator Stroker;
    std::vector<std::uint8_t> Keep;
    std::vector<std::int32_t> Remap;

    void Clear() {
        Positions.clear();
        Colors.clear();
        Uv2.clear();
        Uv3.clear();
        Perspective = false;
        SubMeshes.clear();
        PoolPosition = 0;
        Paints.clear();
        OpenPaint = -1;
    }
};

std::recursive_mutex& BuilderLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Never destroyed, and it holds no texture between builds (see BuildLocked):
// the paint rows go to the mesh, so nothing of the GPU outlives a build here.
WorkingSet& Work() {
    static WorkingSet& set = *new WorkingSet;
    return set;
}

std::vector<std::uint32_t>& TakeIndexList(WorkingSet& w, std::size_t n) {
    if (w.PoolPosition < w.Pool.size()) {
        auto& list = *w.Pool[w.PoolPosition++];
        list.clear();
        list.reserve(n);
        return list;
    }
    w.Pool.push_back(std::make_unique<std::vector<std::uint32_t>>());
    w.Pool.back()->reserve(n);
    ++w.PoolPosition;
    return *w.Pool.back();
}

Gfx::Color32Bytes ColorBytes(std::uint32_t rgba) {
    return {static_cast<std::uint8_t>(rgba), static_cast<std::uint8_t>(rgba >> 8),
            static_cast<std::uint8_t>(rgba >> 16), static_cast<std::uint8_t>(rgba >> 24)};
}

bool SamePaint(const ShapePaint& a, const ShapePaint& b) {
    if (a.kind != b.kind || a.stroke != b.stroke) return false;
    if (a.kind == ShapePaintKind::Bitmap)
        return a.texture == b.texture && a.bitmapId == b.bitmapId && a.smoothed == b.smoothed &&
               a.repeating == b.repeating && a.perspective == b.perspective;
    if (a.kind == ShapePaintKind::Gradient)
        return a.texture == b.texture && a.gradientKind == b.gradientKind &&
               (a.focalPoint == b.focalPoint || (std::isnan(a.focalPoint) && std::isnan(b.focalPoint))) &&
               a.spread == b.spread;
    return true;
}

enum class Mapping { None, GradientSquare, BitmapPixels };

void AppendFill(WorkingSet& w, const Tags::SwfFillStyle& style, const std::vector<GeometryPoint>& vertices,
                const std::vector<std::uint32_t>& indices, const SwfMeshBuilder::BitmapProvider& bitmaps,
                const SwfMeshBuilder::GradientRampProvider& ramps, bool stroke) {
    ShapePaint paint;
    paint.stroke = stroke ? 1 : 0;
    std::uint32_t color = style.Color;
    Mapping mapping = Mapping::None;
    float bitmapWidth = 1, bitmapHeight = 1;
    const std::uint8_t type = style.Type;
    if (type == 0x10 || type == 0x12 || type == 0x13) {
        paint.kind = ShapePaintKind::Gradient;
        paint.texture = ramps ? ramps(style.Gradient) : nullptr;
        paint.gradientKind = type == 0x10 ? 0 : type == 0x12 ? 1 : 2;
        paint.focalPoint = style.Gradient ? style.Gradient->FocalPoint : 0;
        paint.spread = style.Gradient ? style.Gradient->SpreadMode : 0;
        color = 0xFFFFFFFFu;
        mapping = Mapping::GradientSquare;
    } else if (type >= 0x40 && type <= 0x43) {
        auto texture = bitmaps ? bitmaps(style.BitmapId) : nullptr;
        if (!texture) return;
        paint.kind = ShapePaintKind::Bitmap;
        paint.texture = texture;
        paint.bitmapId = style.BitmapId;
        paint.smoothed = type == 0x40 || type == 0x41;
        paint.repeating = type == 0x40 || type == 0x42;
        bitmapWidth = static_cast<float>(std::max(1, texture->GetWidth()));
        bitmapHeight = static_cast<float>(std::max(1, texture->GetHeight()));
        color = 0xFFFFFFFFu;
        mapping = Mapping::BitmapPixels;
    }
    const float* m = style.Matrix;
    float tx = m[4], ty = m[5];
    if (type == 0x12 && style.Gradient && style.Gradient->SpreadMode != 0) {
        tx *= 0.99609375f;
        ty *= 0.99609375f;
    }
    const float det = m[0] * m[3] - m[1] * m[2];
    const bool identity = std::fabs(det) < 1e-12f;
    const Gfx::Color32Bytes bytes = ColorBytes(color);
    const std::uint32_t base = static_cast<std::uint32_t>(w.Positions.size());
    for (const GeometryPoint& p : vertices) {
        w.Positions.push_back({p.X * 0.05f, p.Y * 0.05f, 0});
        w.Colors.push_back(bytes);
        float u = 0, v = 0;
        if (mapping != Mapping::None) {
            float x = p.X, y = p.Y;
            if (!identity) {
                x = (m[3] * (p.X - tx) - m[2] * (p.Y - ty)) / det;
                y = (m[0] * (p.Y - ty) - m[1] * (p.X - tx)) / det;
            }
            if (mapping == Mapping::GradientSquare) {
                u = x * 3.0517578125e-05f + 0.5f;
                v = y * 3.0517578125e-05f + 0.5f;
            } else {
                u = x / bitmapWidth;
                v = 1 - y / bitmapHeight;
            }
        }
        w.Uv2.push_back({u, v});
        if (w.Perspective) w.Uv3.push_back({u, v, 1});
    }
    if (!w.Paints.empty() && w.OpenPaint == static_cast<std::int32_t>(w.Paints.size()) - 1 &&
        SamePaint(w.Paints.back(), paint)) {
        auto& list = *w.SubMeshes.back();
        for (std::uint32_t index : indices) list.push_back(index + base);
        return;
    }
    auto& list = TakeIndexList(w, indices.size());
    for (std::uint32_t index : indices) list.push_back(index + base);
    w.SubMeshes.push_back(&list);
    w.Paints.push_back(paint);
    w.OpenPaint = static_cast<std::int32_t>(w.Paints.size()) - 1;
}

void AppendStroke(WorkingSet& w, const Tags::SwfShapeData& shape, const StrokePath& path,
                  const SwfMeshBuilder::BitmapProvider& bitmaps, const SwfMeshBuilder::GradientRampProvider& ramps) {
    if (path.LineStyleIndex < 0 || static_cast<std::size_t>(path.LineStyleIndex) >= shape.LineStyles.size()) return;
    const Tags::SwfLineStyle* style = shape.LineStyles[static_cast<std::size_t>(path.LineStyleIndex)].get();
    if (style == nullptr) return;
    const float sx = w.StrokeScaleX, sy = w.StrokeScaleY, k = w.StrokeSkew;
    const float width = style->Width;
    const float f = std::sqrt(sx * sy);
    bool transformed;
    if (std::isnan(k))
        transformed = style->NoHScale || style->NoVScale;
    else if (k == 0)
        transformed = style->NoHScale || style->NoVScale || std::fabs(sx - sy) > 0.0001f * f;
    else
        transformed = true;
    float a = 1, b = 0, c = 1, strokeWidth;
    if (transformed) {
        float kk = std::isnan(k) ? 0 : k;
        float g = sy * kk;
        float h = sy * std::sqrt(1 - kk * kk);
        float scale;
        if (!style->NoHScale && !style->NoVScale)
            scale = std::sqrt(((sx + g) * (sx + g) + h * h) * 0.5f);
        else if (style->NoHScale && !style->NoVScale)
            scale = sy;
        else if (!style->NoHScale)
            scale = sx;
        else
            scale = 1;
        strokeWidth = std::max(scale * width, 20.0f);
        a = sx;
        b = g;
        c = h;
    } else {
        strokeWidth = std::max(width, 20.0f / f);
    }
    if (!(a != 0) || !(c != 0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return;
    auto toStroker = [a, b, c](GeometryPoint p) { return GeometryPoint{(a * p.X + b * p.Y) / 20, (c * p.Y) / 20}; };
    w.ScratchVertices.clear();
    w.ScratchIndices.clear();
    w.StrokeIndices.clear();
    std::vector<GeometryPoint> strokeVertices;
    std::uint8_t join = style->Join == 0               ? StrokeTessellator::Round
                        : style->Join == 1             ? StrokeTessellator::Bevel
                        : style->MiterLimitFactor >= 1 ? StrokeTessellator::Miter
                                                       : StrokeTessellator::Bevel;
    auto cap = [](std::uint8_t value) -> std::uint8_t {
        return value == 1   ? StrokeTessellator::CapNone
               : value == 2 ? StrokeTessellator::CapSquare
                            : StrokeTessellator::CapRound;
    };
    w.Stroker.Begin(&strokeVertices, &w.StrokeIndices, join, cap(style->StartCap), cap(style->EndCap), strokeWidth / 20,
                    w.StrokeTolerance, style->MiterLimitFactor);
    w.Stroker.MoveTo(toStroker(path.Start));
    for (const StrokeSegment& segment : path.Segments) {
        if (segment.IsCurve == 1)
            w.Stroker.CurveTo(toStroker(segment.Control), toStroker(segment.End));
        else
            w.Stroker.LineTo(toStroker(segment.End));
    }
    w.Stroker.End(path.Closed != 0);
    if (w.StrokeIndices.empty()) return;
    for (const GeometryPoint& p : strokeVertices)
        w.ScratchVertices.push_back({(p.X / a - b * p.Y / (a * c)) * 20, (p.Y / c) * 20});
    for (std::int32_t index : w.StrokeIndices) w.ScratchIndices.push_back(static_cast<std::uint32_t>(index));
    if (style->HasFill && style->Fill) {
        AppendFill(w, *style->Fill, w.ScratchVertices, w.ScratchIndices, bitmaps, ramps, true);
    } else {
        Tags::SwfFillStyle solid;
        solid.Color = style->Color;
        AppendFill(w, solid, w.ScratchVertices, w.ScratchIndices, bitmaps, ramps, true);
    }
}

std::vector<std::uint32_t>& OpenBatchSubMesh(WorkingSet& w, const ShapePaint& paint, std::size_t n,
                                             std::size_t watermark) {
    if (w.Paints.size() > watermark && SamePaint(w.Paints.back(), paint)) {
        auto& list = *w.SubMeshes.back();
        list.reserve(list.size() + n);
        return list;
    }
    auto& list = TakeIndexList(w, n);
    w.SubMeshes.push_back(&list);
    w.Paints.push_back(paint);
    return list;
}

bool HasDrawableBatches(const Tags::SwfShapeData& shape) {
    for (const auto& batch : shape.TriangleBatches) {
        if (batch && !batch->Vertices.empty() && batch->Indices.size() > 2) return true;
    }
    return false;
}

void AppendTriangleBatch(WorkingSet& w, const Tags::SwfShapeData& shape, const Tags::SwfTriangleBatch& batch,
                         const SwfMeshBuilder::BitmapProvider& bitmaps, std::size_t watermark) {
    const std::size_t vertexCount = batch.Vertices.size() / 2;
    if (vertexCount == 0 || batch.Indices.size() < 3) return;
    ShapePaint paint;
    std::uint32_t color = 0xFFFFFFFFu;
    const Tags::SwfFillStyle* style = nullptr;
    if (batch.FillStyleIndex >= 0 && static_cast<std::size_t>(batch.FillStyleIndex) < shape.FillStyles.size())
        style = shape.FillStyles[static_cast<std::size_t>(batch.FillStyleIndex)].get();
    if (style != nullptr && style->Type >= 0x40 && style->Type <= 0x43) {
        auto texture = bitmaps ? bitmaps(style->BitmapId) : nullptr;
        if (texture) {
            paint.kind = ShapePaintKind::Bitmap;
            paint.texture = texture;
            paint.bitmapId = style->BitmapId;
            paint.smoothed = style->Type == 0x40 || style->Type == 0x41;
            paint.repeating = style->Type == 0x40 || style->Type == 0x42;
        }
    } else if (style != nullptr) {
        color = style->Color;
    }
    const bool useUvs = paint.kind == ShapePaintKind::Bitmap && batch.TextureCoordinates.size() == 2 * vertexCount;
    const bool perspective = useUvs && batch.HasPerspective && batch.PerspectiveTerms.size() == vertexCount;
    paint.perspective = perspective ? 1 : 0;
    std::size_t n = batch.Indices.size() / 3 * 3;
    for (std::size_t q = 0; q < n; ++q) {
        std::int32_t index = batch.Indices[q];
        if (index < 0 || static_cast<std::size_t>(index) >= vertexCount) {
            n = q / 3 * 3;
            break;
        }
    }
    if (n < 3) return;
    if (perspective && !w.Perspective) {
        w.Perspective = true;
        w.Uv3.clear();
        w.Uv3.reserve(w.Uv2.size() + vertexCount);
        for (const auto& uv : w.Uv2) w.Uv3.push_back({uv[0], uv[1], 1});
    }
    const Gfx::Color32Bytes bytes = ColorBytes(color);
    const std::uint32_t base = static_cast<std::uint32_t>(w.Positions.size());
    for (std::size_t v = 0; v < vertexCount; ++v) {
        w.Positions.push_back({batch.Vertices[2 * v] * 0.05f, batch.Vertices[2 * v + 1] * 0.05f, 0});
        w.Colors.push_back(bytes);
        float u = useUvs ? batch.TextureCoordinates[2 * v] : 0;
        float vv = useUvs ? 1 - batch.TextureCoordinates[2 * v + 1] : 0;
        w.Uv2.push_back({u, vv});
        if (w.Perspective) w.Uv3.push_back({u, vv, perspective ? batch.PerspectiveTerms[v] : 1});
    }
    auto& list = OpenBatchSubMesh(w, paint, n, watermark);
    for (std::size_t q = 0; q < n; ++q) list.push_back(base + static_cast<std::uint32_t>(batch.Indices[q]));
}

bool VertexValid(const WorkingSet& w, std::size_t v) {
    const float limit = SwfMeshBuilder::CoordinateLimit;
    for (float c : w.Positions[v]) {
        if (!(c >= -limit && c <= limit)) return false;
    }
    if (w.Perspective) {
        for (float c : w.Uv3[v]) {
            if (!std::isfinite(c)) return false;
        }
    } else {
        for (float c : w.Uv2[v]) {
            if (!std::isfinite(c)) return false;
        }
    }
    return true;
}

void ComputeBounds(const WorkingSet& w, float center[3], float extents[3]) {
    float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::max()};
    float hi[3] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::lowest()};
    for (const auto& p : w.Positions) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        center[a] = (hi[a] + lo[a]) * 0.5f;
        extents[a] = (hi[a] - lo[a]) * 0.5f;
    }
}

bool ValidateAndCompact(WorkingSet& w, float center[3], float extents[3], std::int32_t& dropped) {
    for (int a = 0; a < 3; ++a) center[a] = extents[a] = 0;
    dropped = 0;
    if (w.Positions.empty() || w.SubMeshes.empty()) return false;
    const std::size_t n = w.Positions.size();
    if (w.Colors.size() != n || w.Uv2.size() != n || (w.Perspective && w.Uv3.size() != n) ||
        w.Paints.size() != w.SubMeshes.size())
        throw InvalidOperationException("Shape mesh vertex streams or paint tables are not aligned.");
    bool allValid = true;
    for (std::size_t v = 0; v < n && allValid; ++v) allValid = VertexValid(w, v);
    if (allValid) {
        ComputeBounds(w, center, extents);
        return true;
    }
    w.Keep.assign(n, 0);
    w.Remap.assign(n, -1);
    for (std::size_t v = 0; v < n; ++v) w.Keep[v] = VertexValid(w, v) ? 1 : 0;
    std::size_t keptLists = 0;
    for (std::size_t s = 0; s < w.SubMeshes.size(); ++s) {
        auto& list = *w.SubMeshes[s];
        std::size_t out = 0;
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
            std::uint32_t i0 = list[t], i1 = list[t + 1], i2 = list[t + 2];
            if (i0 < n && i1 < n && i2 < n && w.Keep[i0] && w.Keep[i1] && w.Keep[i2]) {
                list[out++] = i0;
                list[out++] = i1;
                list[out++] = i2;
                w.Remap[i0] = w.Remap[i1] = w.Remap[i2] = 0;
            } else {
                ++dropped;
            }
        }
        list.resize(out);
        if (!list.empty()) {
            w.SubMeshes[keptLists] = w.SubMeshes[s];
            w.Paints[keptLists] = std::move(w.Paints[s]);
            ++keptLists;
        }
    }
    w.SubMeshes.resize(keptLists);
    w.Paints.resize(keptLists);
    std::int32_t j = 0;
    for (std::size_t v = 0; v < n; ++v) {
        if (w.Remap[v] < 0) continue;
        w.Remap[v] = j;
        w.Positions[static_cast<std::size_t>(j)] = w.Positions[v];
        w.Colors[static_cast<std::size_t>(j)] = w.Colors[v];
        w.Uv2[static_cast<std::size_t>(j)] = w.Uv2[v];
        if (w.Perspective) w.Uv3[static_cast<std::size_t>(j)] = w.Uv3[v];
        ++j;
    }
    w.Positions.resize(static_cast<std::size_t>(j));
    w.Colors.resize(static_cast<std::size_t>(j));
    w.Uv2.resize(static_cast<std::size_t>(j));
    if (w.Perspective) w.Uv3.resize(static_cast<std::size_t>(j));
    for (auto* list : w.SubMeshes) {
        for (auto& index : *list) index = static_cast<std::uint32_t>(w.Remap[index]);
    }
    if (w.Positions.empty() || w.SubMeshes.empty()) return false;
    for (std::size_t v = 0; v < w.Positions.size(); ++v) {
        if (!VertexValid(w, v)) throw InvalidOperationException("Compacted mesh still contains invalid vertex data.");
    }
    ComputeBounds(w, center, extents);
    return true;
}

std::shared_ptr<ShapeMesh> UploadMesh(WorkingSet& w, std::shared_ptr<ShapeMesh> reuse, bool dynamic,
                                      Core::SwfDiagnostics* diagnostics) {
    float center[3], extents[3];
    std::int32_t dropped = 0;
    bool any = ValidateAndCompact(w, center, extents, dropped);
    if (dropped > 0 && diagnostics != nullptr)
        diagnostics->Warn(Core::SwfDiagnosticCategories::Rendering,
                          "Non-finite or unrepresentable drawing triangles were omitted before GPU upload; valid "
                          "triangles are retained.");
    if (!any) return nullptr;
    std::shared_ptr<Gfx::Mesh> mesh = reuse ? reuse->mesh : nullptr;
    if (mesh) {
        mesh->Clear(false);
    } else {
        mesh = std::make_shared<Gfx::Mesh>();
        mesh->name = "VeltraneShape";
        if (dynamic) mesh->MarkDynamic();
    }
    mesh->SetIndexFormat(w.Positions.size() > MaxShortIndexVertices ? Gfx::IndexFormat::UInt32
                                                                    : Gfx::IndexFormat::UInt16);
    mesh->SetVertices(w.Positions);
    mesh->SetColors(w.Colors);
    if (w.Perspective)
        mesh->SetUVs(0, w.Uv3);
    else
        mesh->SetUVs(0, w.Uv2);
    mesh->SetSubMeshCount(static_cast<std::int32_t>(w.SubMeshes.size()));
    std::vector<std::int32_t> converted;
    for (std::size_t s = 0; s < w.SubMeshes.size(); ++s) {
        converted.assign(w.SubMeshes[s]->begin(), w.SubMeshes[s]->end());
        mesh->SetTriangles(converted, static_cast<std::int32_t>(s), false, 0);
    }
    mesh->MarkNoLongerReadable(!dynamic);
    if (mesh->GetVertexCount() != static_cast<std::int32_t>(w.Positions.size()) ||
        mesh->GetSubMeshCount() != static_cast<std::int32_t>(w.SubMeshes.size())) {
        if (reuse) reuse->Release();
        if (diagnostics != nullptr)
            diagnostics->Warn(Core::SwfDiagnosticCategories::Rendering,
                              "The GPU rejected a shape mesh upload; no invalid draw commands were submitted.");
        return nullptr;
    }
    auto result = reuse ? std::move(reuse) : std::make_shared<ShapeMesh>();
    result->mesh = std::move(mesh);
    result->paints = std::move(w.Paints);
    for (int a = 0; a < 3; ++a) {
        result->boundsCenter[a] = center[a];
        result->boundsExtents[a] = extents[a];
    }
    return result;
}

std::shared_ptr<ShapeMesh> BuildLocked(WorkingSet& w, const Tags::SwfShapeData* shape,
                                       const SwfMeshBuilder::BitmapProvider& bitmaps,
                                       const SwfMeshBuilder::GradientRampProvider& ramps,
                                       std::shared_ptr<ShapeMesh> reuse, bool dynamic, float tolerance,
                                       Core::SwfDiagnostics* diagnostics,
                                       std::shared_ptr<SwfMeshBuilder::PreparedShape> prepared) {
    if (shape == nullptr) return nullptr;
    const bool batches = HasDrawableBatches(*shape);
    if (!batches && shape->Edges.empty()) return nullptr;
    w.StrokeTolerance = tolerance / 20;
    w.Clear();
    // The paint rows hold textures: none stays behind once the build ends,
    // whichever way it ends.
    struct DropPaints {
        WorkingSet& Set;
        ~DropPaints() { Set.Paints.clear(); }
    } dropPaints{w};
    std::shared_ptr<ShapeGeometry> geometry;
    std::vector<std::shared_ptr<SwfMeshBuilder::FillTessellation>> ready;
    if (prepared) {
        geometry = prepared->Geometry;
        ready = std::move(prepared->Fills);
        prepared->Fills.clear();
    } else if (!shape->Edges.empty()) {
        geometry = ShapeGeometry::Build(shape, tolerance);
        if (w.ForceNonZero) {
            for (auto& fill : geometry->Fills) fill->NonZero = 1;
        }
        ready =
            SwfMeshBuilder::PrepareParallelFills(geometry.get(), static_cast<std::int32_t>(shape->FillStyles.size()));
    }
    if (!geometry) geometry = std::make_shared<ShapeGeometry>();  // only triangle batches are drawn
    std::int64_t highest = 0;
    for (const auto& fill : geometry->Fills) highest = std::max<std::int64_t>(highest, fill->StyleGroup);
    for (const auto& stroke : geometry->Strokes) highest = std::max<std::int64_t>(highest, stroke->StyleGroup);
    if (batches) {
        for (const auto& batch : shape->TriangleBatches)
            highest = std::max<std::int64_t>(highest, batch ? batch->Layer : 0);
    }
    w.FillKeys.clear();
    for (std::size_t j = 0; j < geometry->Fills.size(); ++j) {
        if (geometry->Fills[j]->StyleGroup >= 0)
            w.FillKeys.push_back((static_cast<std::uint64_t>(geometry->Fills[j]->StyleGroup) << 32) + j);
    }
    std::sort(w.FillKeys.begin(), w.FillKeys.end());
    w.StrokeKeys.clear();
    const std::size_t lineCount = shape->LineStyles.size();
    for (std::size_t j = 0; j < geometry->Strokes.size() && j < (1u << 21); ++j) {
        const StrokePath& stroke = *geometry->Strokes[j];
        if (stroke.StyleGroup < 0 || stroke.LineStyleIndex < 0 ||
            static_cast<std::size_t>(stroke.LineStyleIndex) >= lineCount || stroke.LineStyleIndex >= (1 << 21))
            continue;
        w.StrokeKeys.push_back((static_cast<std::uint64_t>(stroke.StyleGroup) << 42) +
                               (static_cast<std::uint64_t>(stroke.LineStyleIndex) << 21) + j);
    }
    std::sort(w.StrokeKeys.begin(), w.StrokeKeys.end());
    const std::size_t fillCount = shape->FillStyles.size();
    std::size_t fk = 0, sk = 0;
    // Style groups in order. Without batches, groups that hold nothing are
    // skipped by the keys; batches name any group up to the highest.
    // The groups that hold anything, in order: a script may name any group,
    // and walking every number up to the highest could take for ever.
    std::vector<std::uint64_t> groups;
    for (std::uint64_t key : w.FillKeys) groups.push_back(key >> 32);
    for (std::uint64_t key : w.StrokeKeys) groups.push_back(key >> 42);
    if (batches) {
        for (const auto& batch : shape->TriangleBatches)
            groups.push_back(static_cast<std::uint64_t>(std::max(batch ? batch->Layer : 0, 0)));
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    (void)highest;
    for (std::uint64_t group : groups) {
        for (; fk < w.FillKeys.size() && (w.FillKeys[fk] >> 32) == group; ++fk) {
            std::size_t j = static_cast<std::size_t>(w.FillKeys[fk] & 0xFFFFFFFFu);
            const FillPath& path = *geometry->Fills[j];
            bool validStyle = path.FillStyleIndex >= 0 && static_cast<std::size_t>(path.FillStyleIndex) < fillCount &&
                              shape->FillStyles[static_cast<std::size_t>(path.FillStyleIndex)] != nullptr;
            if (j < ready.size() && ready[j]) {
                auto slot = std::move(ready[j]);
                if (validStyle && slot->Success)
                    AppendFill(w, *shape->FillStyles[static_cast<std::size_t>(path.FillStyleIndex)], slot->Vertices,
                               slot->Indices, bitmaps, ramps, false);
                continue;
            }
            if (!validStyle) continue;
            w.ScratchVertices.clear();
            w.ScratchIndices.clear();
            if (TessellateFillPath(&path, w.ScratchVertices, w.ScratchIndices)) {
                std::vector<GeometryPoint> vertices = std::move(w.ScratchVertices);
                std::vector<std::uint32_t> indices = std::move(w.ScratchIndices);
                AppendFill(w, *shape->FillStyles[static_cast<std::size_t>(path.FillStyleIndex)], vertices, indices,
                           bitmaps, ramps, false);
                w.ScratchVertices = std::move(vertices);
                w.ScratchIndices = std::move(indices);
            }
        }
        for (; sk < w.StrokeKeys.size() && (w.StrokeKeys[sk] >> 42) == group; ++sk)
            AppendStroke(w, *shape, *geometry->Strokes[static_cast<std::size_t>(w.StrokeKeys[sk] & 0x1FFFFFu)], bitmaps,
                         ramps);
        if (batches) {
            const std::size_t watermark = w.Paints.size();
            for (const auto& batch : shape->TriangleBatches) {
                if (batch && static_cast<std::uint64_t>(std::max(batch->Layer, 0)) == group)
                    AppendTriangleBatch(w, *shape, *batch, bitmaps, watermark);
            }
        }
    }
    if (w.Positions.empty() || w.SubMeshes.empty()) return nullptr;
    return UploadMesh(w, std::move(reuse), dynamic, diagnostics);
}

}  // namespace

std::shared_ptr<ShapeMesh> SwfMeshBuilder::Build(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                 const BitmapProvider& bitmaps, const GradientRampProvider& ramps,
                                                 std::shared_ptr<ShapeMesh> reuse, bool dynamic, float tolerance,
                                                 float strokeScaleX, float strokeScaleY, float strokeSkew,
                                                 Core::SwfDiagnostics* diagnostics, bool forceNonZero) {
    std::lock_guard<std::recursive_mutex> lock(BuilderLock());
    WorkingSet& w = Work();
    struct Reset {
        WorkingSet& Set;
        ~Reset() { Set.ForceNonZero = false; }
    } reset{w};
    w.ForceNonZero = forceNonZero;
    return BuildScaled(shape, bitmaps, ramps, std::move(reuse), dynamic, tolerance, strokeScaleX, strokeScaleY,
                       strokeSkew, diagnostics, nullptr);
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildScaled(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                       const BitmapProvider& bitmaps, const GradientRampProvider& ramps,
                                                       std::shared_ptr<ShapeMesh> reuse, bool dynamic, float tolerance,
                                                       float strokeScaleX, float strokeScaleY, float strokeSkew,
                                                       Core::SwfDiagnostics* diagnostics,
                                                       std::shared_ptr<PreparedShape> prepared) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::MeshBuild);
    if (prepared && !(prepared->Tolerance == tolerance)) prepared.reset();
    std::lock_guard<std::recursive_mutex> lock(BuilderLock());
    WorkingSet& w = Work();
    struct Reset {
        WorkingSet& Set;
        ~Reset() {
            Set.StrokeScaleX = 1;
            Set.StrokeScaleY = 1;
            Set.StrokeSkew = 0;
        }
    } reset{w};
    w.StrokeScaleX = strokeScaleX > 0 && strokeScaleX < INFINITY ? strokeScaleX : 1;
    w.StrokeScaleY = strokeScaleY > 0 && strokeScaleY < INFINITY ? strokeScaleY : 1;
    w.StrokeSkew = std::isnan(strokeSkew) || std::fabs(strokeSkew) < 1 ? strokeSkew : 0;
    return BuildLocked(w, shape.get(), bitmaps, ramps, std::move(reuse), dynamic, tolerance, diagnostics,
                       std::move(prepared));
}

std::shared_ptr<ShapeMesh> SwfMeshBuilder::BuildPrepared(const std::shared_ptr<Tags::SwfShapeData>& shape,
                                                         const BitmapProvider& bitmaps,
                                                         const GradientRampProvider& ramps,
                                                         std::shared_ptr<PreparedShape> prepared, float tolerance) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::MeshBuild);
    if (prepared && !(prepared->Tolerance == tolerance)) prepared.reset();
    std::lock_guard<std::recursive_mutex> lock(BuilderLock());
    return BuildLocked(Work(), shape.get(), bitmaps, ramps, nullptr, false, tolerance, nullptr, std::move(prepared));
}

std::int32_t SwfMeshBuilder::PointCount(const FillPath* path) {
    if (path == nullptr) return 0;
    std::int64_t sum = 0;
    for (const auto& contour : path->Contours) {
        if (contour) sum += static_cast<std::int64_t>(contour->Points.size());
        if (sum > 2147483646) return 2147483647;
    }
    return static_cast<std::int32_t>(sum);
}

std::shared_ptr<SwfMeshBuilder::FillTessellation> SwfMeshBuilder::TessellateFill(const FillPath* path) {
    auto result = std::make_shared<FillTessellation>();
    std::size_t n = static_cast<std::size_t>(PointCount(path));
    result->Vertices.reserve(std::min<std::size_t>(n, 1u << 20));
    result->Indices.reserve(std::min<std::size_t>(3 * n, 3u << 20));
    result->Success = TessellateFillPath(path, result->Vertices, result->Indices) ? 1 : 0;
    return result;
}

bool SwfMeshBuilder::CanPrepareInParallel() {
    return CanPrepareInParallelFor(Core::ParallelHelpersDisabled(), std::thread::hardware_concurrency());
}

bool SwfMeshBuilder::CanPrepareInParallelFor(bool helpersDisabled, unsigned hardwareThreads) noexcept {
    // Two hardware threads are enough: the main thread and one helper.
    return !helpersDisabled && std::max(1u, hardwareThreads) >= 2;
}

std::vector<std::shared_ptr<SwfMeshBuilder::FillTessellation>> SwfMeshBuilder::PrepareParallelFills(
    const ShapeGeometry* geometry, std::int32_t fillStyleCount) {
    std::vector<std::shared_ptr<FillTessellation>> result;
    if (geometry == nullptr || geometry->Fills.size() < 2 || !CanPrepareInParallel()) return result;
    std::vector<std::size_t> large;
    std::int64_t points = 0;
    for (std::size_t j = 0; j < geometry->Fills.size(); ++j) {
        const FillPath* path = geometry->Fills[j].get();
        if (path == nullptr || path->FillStyleIndex < 0 || path->FillStyleIndex >= fillStyleCount ||
            path->Contours.empty())
            continue;
        std::int32_t count = PointCount(path);
        if (count < LargeFillPoints) continue;
        large.push_back(j);
        points += count;
    }
    if (large.size() < 2 || points < ParallelFillPoints) return result;
    result.resize(geometry->Fills.size());
    int parallel =
        std::min<int>({Core::SwfParallel::HelperThreadCount() + 1, static_cast<int>(large.size()), MaxParallelFills});
    Core::SwfParallel::For(static_cast<int>(large.size()), parallel, [&](int k) {
        std::size_t j = large[static_cast<std::size_t>(k)];
        result[j] = TessellateFill(geometry->Fills[j].get());
    });
    return result;
}

std::optional<std::vector<std::shared_ptr<SwfMeshBuilder::PreparedShape>>> SwfMeshBuilder::PrepareMany(
    const std::vector<std::shared_ptr<Tags::SwfShapeData>>& shapes, const std::vector<float>& tolerances,
    bool parallel) {
    if (parallel && !CanPrepareInParallel()) return std::nullopt;
    const std::size_t n = shapes.size();
    std::vector<std::shared_ptr<ShapeGeometry>> geometries(n);
    auto tolerance = [&tolerances](std::size_t i) { return i < tolerances.size() ? tolerances[i] : 1.0f; };
    auto buildGeometry = [&](int i) {
        const auto& shape = shapes[static_cast<std::size_t>(i)];
        if (!shape || shape->Edges.empty() || !shape->TriangleBatches.empty()) return;
        try {
            geometries[static_cast<std::size_t>(i)] =
                ShapeGeometry::Build(shape.get(), tolerance(static_cast<std::size_t>(i)));
        } catch (const std::exception&) {}
    };
    const int maxParallel = std::min(8, std::max(2, Core::SwfParallel::HelperThreadCount()));
    auto run = [&](std::size_t count, const std::function<void(int)>& body) {
        if (parallel && count > 1)
            Core::SwfParallel::For(static_cast<int>(count), std::min<int>(maxParallel, static_cast<int>(count)), body);
        else
            for (std::size_t i = 0; i < count; ++i) body(static_cast<int>(i));
    };
    run(n, buildGeometry);
    struct Job {
        std::size_t Shape;
        std::size_t Path;
        std::int32_t Points;
    };
    std::vector<Job> jobs;
    std::vector<std::vector<std::shared_ptr<FillTessellation>>> fills(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!geometries[i]) continue;
        fills[i].resize(geometries[i]->Fills.size());
        const auto fillCount = static_cast<std::int32_t>(shapes[i]->FillStyles.size());
        for (std::size_t j = 0; j < geometries[i]->Fills.size(); ++j) {
            const FillPath* path = geometries[i]->Fills[j].get();
            if (path->FillStyleIndex >= 0 && path->FillStyleIndex < fillCount) jobs.push_back({i, j, PointCount(path)});
        }
    }
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.Points > b.Points; });
    // Several fills of one shape may fail on different threads.
    std::unique_ptr<std::atomic<bool>[]> failed(new std::atomic<bool>[n] {});
    run(jobs.size(), [&](int k) {
        const Job& job = jobs[static_cast<std::size_t>(k)];
        try {
            fills[job.Shape][job.Path] = TessellateFill(geometries[job.Shape]->Fills[job.Path].get());
        } catch (const std::exception&) {
            failed[job.Shape] = true;
        }
    });
    std::vector<std::shared_ptr<PreparedShape>> result(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (geometries[i] && !failed[i])
            result[i] = MakePrepared(tolerance(i), std::move(geometries[i]), std::move(fills[i]));
    }
    return result;
}

std::shared_ptr<SwfMeshBuilder::PreparedShape> SwfMeshBuilder::MakePrepared(
    float tolerance, std::shared_ptr<ShapeGeometry> geometry, std::vector<std::shared_ptr<FillTessellation>> fills) {
    auto prepared = std::make_shared<PreparedShape>();
    prepared->Tolerance = tolerance;
    std::int64_t bytes = 256;
    if (geometry) {
        for (const auto& fill : geometry->Fills) bytes += 8 * static_cast<std::int64_t>(PointCount(fill.get()));
        for (const auto& stroke : geometry->Strokes) bytes += 8 * static_cast<std::int64_t>(stroke->Points.size());
    }
    for (const auto& fill : fills) {
        if (fill) bytes += static_cast<std::int64_t>(fill->Vertices.size() * 8 + fill->Indices.size() * 4);
    }
    prepared->Geometry = std::move(geometry);
    prepared->Fills = std::move(fills);
    prepared->EstimatedBytes = bytes;
    return prepared;
}

SwfMeshBuilder::PrepareJob::PrepareJob(std::shared_ptr<Tags::SwfShapeData> shape, float tolerance)
    : shape_(std::move(shape)), tolerance_(tolerance) {
    done_ = shape_ == nullptr || shape_->Edges.empty() || !shape_->TriangleBatches.empty();
}

void SwfMeshBuilder::PrepareJob::Step() {
    if (done_) return;
    try {
        if (!geometryBuilt_) {
            geometryBuilt_ = true;
            geometry_ = ShapeGeometry::Build(shape_.get(), tolerance_);
            if (!geometry_) {
                done_ = true;
                return;
            }
            fills_.assign(geometry_->Fills.size(), nullptr);
            const auto fillCount = static_cast<std::int32_t>(shape_->FillStyles.size());
            for (std::size_t i = 0; i < geometry_->Fills.size(); ++i) {
                const FillPath* path = geometry_->Fills[i].get();
                if (path->FillStyleIndex < 0 || path->FillStyleIndex >= fillCount) continue;
                std::int32_t count = PointCount(path);
                order_.emplace_back(static_cast<std::int32_t>(i), count);
                total_ += count;
            }
            std::stable_sort(order_.begin(), order_.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        } else {
            auto [index, count] = order_[next_];
            (void)count;
            fills_[static_cast<std::size_t>(index)] =
                TessellateFill(geometry_->Fills[static_cast<std::size_t>(index)].get());
            ++next_;
        }
        if (next_ >= order_.size()) {
            done_ = true;
            Result = MakePrepared(tolerance_, std::move(geometry_), std::move(fills_));
        }
    } catch (const std::exception&) {
        done_ = true;
        geometry_.reset();
        Result.reset();
    }
}

double SwfMeshBuilder::PrepareJob::NextStepCost() const {
    if (done_) return 0;
    if (!geometryBuilt_) return 0.2;
    if (total_ <= 0 || next_ >= order_.size()) return 0;
    return 0.8 * static_cast<double>(order_[next_].second) / static_cast<double>(total_);
}

}  // namespace Veltrane::Rendering
