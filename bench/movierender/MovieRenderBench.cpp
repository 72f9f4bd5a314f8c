// Frame time of the movie renderer at 800 x 600 on the current GL device:
// 1,000 vector shapes (solid and gradient fills, strokes) with their meshes
// cached, the same scene with a blur on 100 objects, and with cacheAsBitmap
// on. Each case reports the CPU time spent recording and submitting the frame
// ("submit_ms") beside the whole frame with the GPU finished ("frame_ms").
// The peer draws the same cached meshes straight through the command buffer,
// one draw each, with no display-list walk: the floor of submission. The
// 1 x 1 cases squeeze the same stage into one pixel; the difference to the
// 800 x 600 frame is the share of fill rate (rasterising and shading).
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/SwfTextureCache.h"
#include "gfx/CommandBuffer.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "gfx/Material.h"
#include "gfx/Mesh.h"
#include "gfx/RenderTexture.h"
#include "gfx/Shader.h"
#include "gfx/SystemInfo.h"
#include "rendering/meshes/ShapeMesh.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"

namespace {

using namespace Veltrane;

bool EnsureContext() {
    static bool ready = false;
    static bool tried = false;
    if (tried) return ready;
    tried = true;
    if (!SDL_Init(SDL_INIT_VIDEO)) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("Veltrane movie render bench", 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || !SDL_GL_MakeCurrent(window, context)) return false;
    if (Gfx::LoadGLEntryPoints(
            [](const char* name) { return reinterpret_cast<Gfx::GLProc>(SDL_GL_GetProcAddress(name)); }) != nullptr)
        return false;
    Gfx::SystemInfo::ProbeDevice();
    ready = true;
    return true;
}

std::uint32_t Next(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A closed polygon of |n| points (pixels) around (cx, cy), with a fill and,
// for every third shape, a 2 px stroke; every fourth fill is a linear gradient.
std::shared_ptr<Tags::SwfShapeCharacter> Blob(std::uint16_t id, std::uint32_t& state, float cx, float cy, float r,
                                              int n) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Color = 0xFF000000u | (Next(state) & 0xFFFFFFu);
    if (id % 4 == 0) {
        fill->Type = 0x10;
        fill->Gradient = std::make_shared<Tags::SwfGradient>();
        fill->Gradient->Records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
        const float s = 2 * r * 20 / 32768.0f;
        fill->Matrix[0] = s;
        fill->Matrix[3] = s;
        fill->Matrix[4] = cx * 20;
        fill->Matrix[5] = cy * 20;
    }
    shape->FillStyles.push_back(fill);
    const bool stroked = id % 3 == 0;
    if (stroked) {
        auto line = std::make_shared<Tags::SwfLineStyle>();
        line->Width = 40;
        line->Color = 0xFF000000u;
        shape->LineStyles.push_back(line);
    }
    std::vector<float> xs, ys;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        const float rr = r * (0.75f + 0.25f * static_cast<float>(Next(state) & 1023) / 1023.0f);
        xs.push_back(std::round((cx + rr * static_cast<float>(std::cos(a))) * 20));
        ys.push_back(std::round((cy + rr * static_cast<float>(std::sin(a))) * 20));
    }
    for (int i = 0; i < n; ++i) {
        Tags::SwfShapeEdge edge;
        edge.StartX = xs[i];
        edge.StartY = ys[i];
        edge.EndX = xs[(i + 1) % n];
        edge.EndY = ys[(i + 1) % n];
        edge.ControlX = (edge.StartX + edge.EndX) / 2;
        edge.ControlY = (edge.StartY + edge.EndY) / 2;
        edge.FillStyle0 = -1;
        edge.FillStyle1 = 0;
        edge.LineStyle = stroked ? 0 : -1;
        shape->Edges.push_back(edge);
    }
    shape->CharacterId = id;
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = id;
    character->SetDeferredParse([shape] { return shape; }, n);
    return character;
}

// The scene: 1,000 shapes in 10 clips of 100 over an 800 x 600 stage.
struct Scene {
    std::vector<std::unique_ptr<Display::DisplayObject>> objects;
    Display::Stage* stage = nullptr;
    std::vector<Display::ShapeObject*> shapes;
    std::vector<Display::MovieClip*> clips;
    std::unique_ptr<Rendering::SwfTextureCache> textures;
    std::unique_ptr<Rendering::SwfMeshCache> meshes;
    std::unique_ptr<Rendering::Avm1SwfRenderer> renderer;
    std::shared_ptr<Gfx::RenderTexture> target;
    int32_t width = 800;
    int32_t height = 600;

    // A 1 x 1 scene squeezes the whole stage into one pixel: the same shapes,
    // draws and state changes with next to no pixels filled.
    Scene(int32_t targetWidth = 800, int32_t targetHeight = 600) : width(targetWidth), height(targetHeight) {
        textures = std::make_unique<Rendering::SwfTextureCache>(nullptr, nullptr, nullptr);
        meshes = std::make_unique<Rendering::SwfMeshCache>(nullptr, nullptr, 2);
        Rendering::Avm1SwfRenderer::InstallTextureSources(*meshes, *textures);
        renderer = std::make_unique<Rendering::Avm1SwfRenderer>(nullptr);
        renderer->SetMeshCacheResolver([this](std::int32_t) { return meshes.get(); });
        auto owned = std::make_unique<Display::Stage>();
        stage = owned.get();
        objects.push_back(std::move(owned));
        stage->frameRect = {0, 16000, 0, 12000};
        stage->backgroundColor = {255, 255, 255, 255};
        stage->SetViewportSize(width, height);
        stage->UpdateViewTransform();
        std::uint32_t state = 12345;
        for (int c = 0; c < 10; ++c) {
            auto clip = std::make_unique<Display::MovieClip>();
            clips.push_back(clip.get());
            stage->PlaceChildAtDepth(clip.get(), c + 1);
            for (int i = 0; i < 100; ++i) {
                const auto id = static_cast<std::uint16_t>(c * 100 + i + 1);
                const float x = static_cast<float>(Next(state) % 780) + 10;
                const float y = static_cast<float>(Next(state) % 580) + 10;
                auto shape = std::make_unique<Display::ShapeObject>();
                auto character = Blob(id, state, 0, 0, 8 + static_cast<float>(Next(state) % 24), 24);
                // As the runtime places shapes: the outline and its bounds beside the character.
                auto data = character->GetShapeData();
                data->ShapeBounds = data->ComputeBounds();
                const Tags::SwfShapeRect& b = data->ShapeBounds;
                shape->bounds = Types::TwipsRect{b.XMin, b.XMax, b.YMin, b.YMax};
                shape->shapeData = data;
                shape->character = character;
                shape->matrix.tx = x * 20;
                shape->matrix.ty = y * 20;
                clip->PlaceChildAtDepth(shape.get(), i + 1);
                shapes.push_back(shape.get());
                objects.push_back(std::move(shape));
            }
            objects.push_back(std::move(clip));
        }
        target = std::make_shared<Gfx::RenderTexture>(width, height, 24, 0);
        target->Create();
    }
    ~Scene() {
        renderer.reset();
        // Children first: the display list unlinks them from their parents.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) it->reset();
    }
};

void RunFrames(benchmark::State& state, Scene& scene, const std::function<void(int)>& beforeFrame = {}) {
    // Warm the mesh cache and the materials.
    for (int i = 0; i < 2; ++i) {
        Gfx::CommandBuffer commands;
        scene.renderer->DrawFrame(&commands, scene.stage, Gfx::RenderTargetIdentifier(scene.target.get()), scene.width,
                                  scene.height);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        Gfx::glFinish();
    }
    double submit = 0;
    double frame = 0;
    int index = 0;
    for (auto _ : state) {
        if (beforeFrame) beforeFrame(index++);
        const auto start = std::chrono::steady_clock::now();
        Gfx::CommandBuffer commands;
        scene.renderer->DrawFrame(&commands, scene.stage, Gfx::RenderTargetIdentifier(scene.target.get()), scene.width,
                                  scene.height);
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        const auto submitted = std::chrono::steady_clock::now();
        Gfx::glFinish();
        const auto finished = std::chrono::steady_clock::now();
        submit += std::chrono::duration<double, std::milli>(submitted - start).count();
        frame += std::chrono::duration<double, std::milli>(finished - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["submit_ms"] = submit / n;
    state.counters["frame_ms"] = frame / n;
    state.counters["draws"] = scene.renderer->GetDrawCallCount();
    state.counters["filter_passes"] = scene.renderer->GetFilterPassCount();
    state.counters["cached"] = static_cast<double>(scene.renderer->BitmapCacheCount());
}

void ShapesOurs(benchmark::State& state, bool onePixel) {
    if (!EnsureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene scene(onePixel ? 1 : 800, onePixel ? 1 : 600);
    RunFrames(state, scene);
}

void BlurOurs(benchmark::State& state, bool refilter) {
    if (!EnsureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene scene;
    auto blur = std::make_shared<Tags::SwfFilter>();
    blur->Type = Tags::SwfFilterType::Blur;
    blur->BlurX = 6;
    blur->BlurY = 6;
    blur->Passes = 1;
    for (size_t i = 0; i < scene.shapes.size(); i += 10) scene.shapes[i]->filters = {blur};
    // With |refilter| a colour change each frame keeps the filter output cache from serving.
    RunFrames(state, scene, [&scene, refilter](int frame) {
        if (!refilter) return;
        for (size_t i = 0; i < scene.shapes.size(); i += 10)
            scene.shapes[i]->colorTransform.redMultiplier = frame % 2 == 0 ? 1.0f : 0.99f;
    });
}

void CacheAsBitmapOurs(benchmark::State& state) {
    if (!EnsureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene scene;
    for (auto* clip : scene.clips) clip->cacheAsBitmap = 1;
    RunFrames(state, scene);
}

// The floor: every cached mesh paint drawn straight through the command buffer.
void ShapesDirect(benchmark::State& state, bool onePixel) {
    if (!EnsureContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Scene scene(onePixel ? 1 : 800, onePixel ? 1 : 600);
    std::vector<std::pair<std::shared_ptr<Rendering::ShapeMesh>, Gfx::Matrix4x4>> draws;
    for (auto* shape : scene.shapes) {
        auto character = std::dynamic_pointer_cast<Tags::SwfShapeCharacter>(shape->character);
        Gfx::Matrix4x4 m;
        m[12] = shape->matrix.tx * 0.05f;
        m[13] = shape->matrix.ty * 0.05f;
        draws.push_back({scene.meshes->GetShapeMesh(character), m});
    }
    auto material =
        scene.renderer->GetMaterial(Rendering::SwfPaintKind::Solid, 0, 0, Rendering::SwfStencilPass::Content);
    double submit = 0;
    double frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Gfx::CommandBuffer commands;
        commands.SetRenderTarget(Gfx::RenderTargetIdentifier(scene.target.get()));
        commands.SetViewport(0, 0, static_cast<float>(scene.width), static_cast<float>(scene.height));
        commands.SetViewProjectionMatrices(Gfx::Matrix4x4(), Rendering::Avm1SwfRenderer::TargetProjection(800, 600));
        const float clear[4] = {1, 1, 1, 1};
        commands.ClearRenderTarget(7, clear, 0, 1.0f);
        for (auto& [mesh, m] : draws) {
            if (!mesh || !mesh->mesh) continue;
            for (size_t i = 0; i < mesh->paints.size(); ++i)
                commands.DrawMesh(mesh->mesh, m, material, static_cast<int32_t>(i), 0, nullptr);
        }
        Gfx::Graphics::ExecuteCommandBuffer(commands);
        const auto submitted = std::chrono::steady_clock::now();
        Gfx::glFinish();
        const auto finished = std::chrono::steady_clock::now();
        submit += std::chrono::duration<double, std::milli>(submitted - start).count();
        frame += std::chrono::duration<double, std::milli>(finished - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["submit_ms"] = submit / n;
    state.counters["frame_ms"] = frame / n;
}

}  // namespace

// Registered without arguments, so that each case's two rows differ only in
// "ours" and "peer:..." and the report pairs them.
BENCHMARK_CAPTURE(ShapesOurs, Frame1000Shapes800x600, false)
    ->Name("Frame1000Shapes800x600/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ShapesDirect, Frame1000Shapes800x600, false)
    ->Name("Frame1000Shapes800x600/peer:direct-mesh-draws")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Fill rate apart: the same scene with the stage squeezed into one pixel.
BENCHMARK_CAPTURE(ShapesOurs, Frame1000Shapes1x1, true)
    ->Name("Frame1000Shapes1x1/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ShapesDirect, Frame1000Shapes1x1, true)
    ->Name("Frame1000Shapes1x1/peer:direct-mesh-draws")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BlurOurs, Frame1000ShapesBlur100Steady, false)
    ->Name("Frame1000ShapesBlur100Steady/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ShapesDirect, Frame1000ShapesBlur100Steady, false)
    ->Name("Frame1000ShapesBlur100Steady/peer:direct-mesh-draws")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BlurOurs, Frame1000ShapesBlur100Refiltered, true)
    ->Name("Frame1000ShapesBlur100Refiltered/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ShapesDirect, Frame1000ShapesBlur100Refiltered, false)
    ->Name("Frame1000ShapesBlur100Refiltered/peer:direct-mesh-draws")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CacheAsBitmapOurs)->Name("Frame1000ShapesCached/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ShapesDirect, Frame1000ShapesCached, false)
    ->Name("Frame1000ShapesCached/peer:direct-mesh-draws")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
