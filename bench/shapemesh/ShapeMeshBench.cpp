// Fill tessellation of SWF-like shapes (mostly simple outlines, some with
// holes, some crossing) against GLU's tessellator on the same contours and
// winding rule; the sweep alone against GLU; and the whole shape-to-mesh
// build in edges per second beside the 2,500 ns an edge that the ahead
// scheduler plans with.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Mesh.h"
#include "rendering/geometry/FillTessellation.h"
#include "rendering/geometry/ShapeGeometry.h"
#include "rendering/meshes/SwfMeshBuilder.h"
#include "tags/SwfShapeData.h"

namespace {

using Veltrane::Rendering::FillContour;
using Veltrane::Rendering::FillPath;
using Veltrane::Rendering::GeometryPoint;

std::uint32_t BenchNext(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

float BenchUnit(std::uint32_t& state) { return static_cast<float>(BenchNext(state)) / float(1 << 24); }

// A wobbly closed outline of n points around (cx, cy).
std::vector<GeometryPoint> Blob(std::uint32_t& state, float cx, float cy, float radius, int n, bool reverse) {
    std::vector<GeometryPoint> points;
    for (int i = 0; i < n; ++i) {
        double a = 2 * 3.14159265358979 * i / n;
        float r = radius * (0.8f + 0.2f * BenchUnit(state));
        points.push_back({std::round(cx + r * float(std::cos(a))), std::round(cy + r * float(std::sin(a)))});
    }
    if (reverse) std::reverse(points.begin(), points.end());
    return points;
}

struct BenchShape {
    std::vector<std::shared_ptr<FillPath>> Fills;
    std::shared_ptr<Veltrane::Tags::SwfShapeData> Shape;
    std::int64_t Edges = 0;
};

// Fills of 20-200 points on a grid; every 5th has a hole, every 11th is a
// self-crossing star; fills of one style group are spread over the canvas.
BenchShape MakeShape(std::int64_t targetEdges) {
    BenchShape result;
    result.Shape = std::make_shared<Veltrane::Tags::SwfShapeData>();
    std::uint32_t state = 20240601;
    int index = 0;
    while (result.Edges < targetEdges) {
        auto path = std::make_shared<FillPath>();
        path->FillStyleIndex = index;
        path->NonZero = index % 3 == 0 ? 1 : 0;
        float cx = float(index % 40) * 2500, cy = float(index / 40) * 2500;
        int n = 20 + static_cast<int>(BenchNext(state) % 180);
        std::vector<std::vector<GeometryPoint>> contours;
        if (index % 11 == 10) {
            std::vector<GeometryPoint> star;
            for (int i = 0; i < n; ++i) {
                double a = 2 * 3.14159265358979 * ((i * 7) % n) / n;
                star.push_back(
                    {std::round(cx + 1000 * float(std::cos(a))), std::round(cy + 1000 * float(std::sin(a)))});
            }
            contours.push_back(star);
        } else {
            contours.push_back(Blob(state, cx, cy, 1100, n, false));
            if (index % 5 == 4) contours.push_back(Blob(state, cx, cy, 400, n / 2 + 3, true));
        }
        for (auto& points : contours) {
            auto contour = std::make_shared<FillContour>();
            contour->Points = points;
            contour->TwiceSignedArea = Veltrane::Rendering::TwiceSignedArea(points);
            path->Contours.push_back(contour);
            result.Edges += static_cast<std::int64_t>(points.size());
            // The same outline as shape edges, for the whole build.
            for (std::size_t i = 0; i < points.size(); ++i) {
                Veltrane::Tags::SwfShapeEdge edge;
                edge.StartX = points[i].X;
                edge.StartY = points[i].Y;
                edge.EndX = points[(i + 1) % points.size()].X;
                edge.EndY = points[(i + 1) % points.size()].Y;
                edge.FillStyle1 = index;
                edge.PathNumber = index;
                result.Shape->Edges.push_back(edge);
            }
        }
        auto style = std::make_shared<Veltrane::Tags::SwfFillStyle>();
        style->Color = 0xFF000000u | static_cast<std::uint32_t>(index * 2654435761u);
        result.Shape->FillStyles.push_back(style);
        result.Fills.push_back(path);
        ++index;
    }
    return result;
}

const BenchShape& ShapeOf(std::int64_t edges) {
    static std::vector<std::pair<std::int64_t, std::unique_ptr<BenchShape>>> shapes;
    for (auto& [count, shape] : shapes) {
        if (count == edges) return *shape;
    }
    shapes.emplace_back(edges, std::make_unique<BenchShape>(MakeShape(edges)));
    return *shapes.back().second;
}

struct GluCounter {
    std::int64_t Vertices = 0;
};

void GLAPIENTRY GluBegin(GLenum, void*) {}
void GLAPIENTRY GluVertex(void*, void* data) { ++static_cast<GluCounter*>(data)->Vertices; }
void GLAPIENTRY GluEnd(void*) {}
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
    auto* storage = static_cast<std::vector<std::unique_ptr<double[]>>*>(static_cast<void*>(data));
    (void)storage;
    // Combined vertices live in a per-run arena kept by the caller.
    static thread_local std::vector<std::unique_ptr<double[]>> arena;
    if (arena.size() > 100000) arena.clear();
    arena.push_back(std::make_unique<double[]>(3));
    arena.back()[0] = coords[0];
    arena.back()[1] = coords[1];
    arena.back()[2] = coords[2];
    *out = arena.back().get();
}

std::int64_t GluTessellate(GLUtesselator* tess, const FillPath& path, std::vector<std::array<double, 3>>& storage) {
    GluCounter counter;
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, path.NonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
    storage.clear();
    std::size_t total = 0;
    for (const auto& contour : path.Contours) total += contour->Points.size();
    storage.reserve(total);
    gluTessBeginPolygon(tess, &counter);
    for (const auto& contour : path.Contours) {
        gluTessBeginContour(tess);
        for (const GeometryPoint& p : contour->Points) {
            storage.push_back({p.X, p.Y, 0});
            gluTessVertex(tess, storage.back().data(), storage.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    return counter.Vertices;
}

GLUtesselator* NewGlu() {
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluCombine));
    gluTessNormal(tess, 0, 0, 1);
    return tess;
}

void FillOurs(benchmark::State& state, std::int64_t edges) {
    const BenchShape& shape = ShapeOf(edges);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        for (const auto& path : shape.Fills) {
            vertices.clear();
            indices.clear();
            Veltrane::Rendering::TessellateFillPath(path.get(), vertices, indices);
            benchmark::DoNotOptimize(indices.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * shape.Edges);
}

void SweepOurs(benchmark::State& state, std::int64_t edges) {
    const BenchShape& shape = ShapeOf(edges);
    std::vector<GeometryPoint> vertices;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        for (const auto& path : shape.Fills) {
            vertices.clear();
            indices.clear();
            Veltrane::Rendering::TessellateContourSelection(
                path.get(), nullptr, 0, static_cast<std::int32_t>(path->Contours.size()), vertices, indices, false);
            benchmark::DoNotOptimize(indices.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * shape.Edges);
}

void FillGlu(benchmark::State& state, std::int64_t edges) {
    const BenchShape& shape = ShapeOf(edges);
    GLUtesselator* tess = NewGlu();
    std::vector<std::array<double, 3>> storage;
    for (auto _ : state) {
        for (const auto& path : shape.Fills) benchmark::DoNotOptimize(GluTessellate(tess, *path, storage));
    }
    gluDeleteTess(tess);
    state.SetItemsProcessed(state.iterations() * shape.Edges);
}

void MeshBuild(benchmark::State& state, std::int64_t edges) {
    const BenchShape& shape = ShapeOf(edges);
    for (auto _ : state) {
        auto mesh = Veltrane::Rendering::SwfMeshBuilder::Build(shape.Shape, nullptr, nullptr, nullptr, false, 2.0f, 1,
                                                               1, 0, nullptr, false);
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetItemsProcessed(state.iterations() * shape.Edges);
    // Time per edge beside the planning estimate the ahead scheduler starts from.
    state.counters["ns_per_edge"] = benchmark::Counter(static_cast<double>(shape.Edges) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["planned_ns_per_edge"] = 2500;
}

const int registered = [] {
    for (std::int64_t edges : {1000, 10000, 100000}) {
        const std::string size = std::to_string(edges);
        benchmark::RegisterBenchmark(("FillTessellation/" + size + "/ours").c_str(), [edges](benchmark::State& s) {
            FillOurs(s, edges);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FillTessellation/" + size + "/peer:GLU").c_str(), [edges](benchmark::State& s) {
            FillGlu(s, edges);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SweepOnly/" + size + "/ours").c_str(), [edges](benchmark::State& s) {
            SweepOurs(s, edges);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SweepOnly/" + size + "/peer:GLU").c_str(), [edges](benchmark::State& s) {
            FillGlu(s, edges);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MeshBuild/" + size).c_str(), [edges](benchmark::State& s) {
            MeshBuild(s, edges);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
