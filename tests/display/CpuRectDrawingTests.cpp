#include <gtest/gtest.h>

#include <functional>

#include "display/CpuRectDrawing.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/SwfBitmapSurface.h"
#include "gfx/Matrix4x4.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfShapeData.h"
#include "tests/display/DisplayObjectPool.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Rendering {
namespace {

using Display::SwfBitmapSurface;

// A rectangle in twips, edges (x0,y0)->(x1,y0)->(x1,y1)->(x0,y1); that order fills with fill-1.
Tags::SwfShapeData Rect(float x0, float y0, float x1, float y1, std::int32_t fill0, std::int32_t fill1,
                        std::shared_ptr<Tags::SwfFillStyle> style) {
    Tags::SwfShapeData shape;
    shape.FillStyles.push_back(std::move(style));
    const float xs[5] = {x0, x1, x1, x0, x0};
    const float ys[5] = {y0, y0, y1, y1, y0};
    for (int i = 0; i < 4; ++i) {
        Tags::SwfShapeEdge e;
        e.StartX = xs[i];
        e.StartY = ys[i];
        e.EndX = xs[i + 1];
        e.EndY = ys[i + 1];
        e.FillStyle0 = fill0;
        e.FillStyle1 = fill1;
        shape.Edges.push_back(e);
    }
    return shape;
}

std::shared_ptr<Tags::SwfFillStyle> Solid(std::uint32_t rgba) {
    auto s = std::make_shared<Tags::SwfFillStyle>();
    s->Type = 0;
    s->Color = rgba;
    return s;
}

TEST(CpuRectDrawing, SolidRectanglesAndTheirLimits) {
    const Types::Matrix2D identity;
    const Types::ColorTransform none;
    auto surface = std::make_shared<SwfBitmapSurface>(300, 300, true, 0);
    EXPECT_TRUE(TryDrawShapeRectOnCpu(Rect(0, 0, 256 * 20, 256 * 20, -1, 0, Solid(0xFF0000FFu)), *surface, identity,
                                      none, std::nullopt));
    EXPECT_EQ(surface->GetPixel32(255, 255), 0xFFFF0000u);
    EXPECT_EQ(surface->GetPixel32(256, 255), 0u);
    EXPECT_EQ(surface->version, 2);
    EXPECT_FALSE(TryDrawShapeRectOnCpu(Rect(0, 0, 256 * 20, 257 * 20, -1, 0, Solid(0xFF0000FFu)), *surface, identity,
                                       none, std::nullopt));
    // Edges 0.01 px off the grid refuse; 0.0005 px off are rounded.
    EXPECT_FALSE(TryDrawShapeRectOnCpu(Rect(0.2f, 0, 200, 200, -1, 0, Solid(0xFF00FF00u)), *surface, identity, none,
                                       std::nullopt));
    EXPECT_TRUE(TryDrawShapeRectOnCpu(Rect(0.01f, 0, 200, 200, -1, 0, Solid(0xFF00FF00u)), *surface, identity, none,
                                      std::nullopt));
    EXPECT_EQ(surface->GetPixel32(0, 0), 0xFF00FF00u);
    // The other winding uses fill-0; both sides filled refuses.
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, 0, -1, Solid(0xFF00FF00u)), *surface, identity, none, std::nullopt));
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, 0, 0, Solid(0xFF00FF00u)), *surface, identity, none, std::nullopt));
    Types::Matrix2D rotated;
    rotated.b = 1e-6f;
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, -1, 0, Solid(0xFF00FF00u)), *surface, rotated, none, std::nullopt));
    Types::ColorTransform half;
    half.alphaMultiplier = 0.5f;
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, -1, 0, Solid(0xFF00FF00u)), *surface, identity, half, std::nullopt));
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, -1, 0, Solid(0x8000FF00u)), *surface, identity, none, std::nullopt));
    const std::int32_t version = surface->version;
    EXPECT_TRUE(TryDrawShapeRectOnCpu(Rect(-400, -400, -200, -200, -1, 0, Solid(0xFF00FF00u)), *surface, identity, none,
                                      std::nullopt));
    EXPECT_TRUE(TryDrawShapeRectOnCpu(Rect(0, 0, 2000, 2000, -1, 0, Solid(0xFF123456u)), *surface, identity, none,
                                      Types::RectInt{200, 200, 10, 10}));
    EXPECT_EQ(surface->version, version);
    // Scale and translation map twips to pixels.
    Types::Matrix2D moved;
    moved.a = 2;
    moved.d = 2;
    moved.tx = 200;
    moved.ty = 400;
    EXPECT_TRUE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 20, 20, -1, 0, Solid(0xFFFF0000u)), *surface, moved, none, std::nullopt));
    EXPECT_EQ(surface->GetPixel32(10, 20), 0xFF0000FFu);
    EXPECT_EQ(surface->GetPixel32(11, 21), 0xFF0000FFu);
    EXPECT_EQ(surface->GetPixel32(12, 21), 0xFFFF0000u);
}

TEST(CpuRectDrawing, Gradients) {
    const Types::Matrix2D identity;
    const Types::ColorTransform none;
    auto style = std::make_shared<Tags::SwfFillStyle>();
    style->Type = 0x10;
    // The gradient square (-16384..16384) scaled onto 0..100 px (0..2000 twips).
    const float scale = 2000.0f / 32768.0f;
    style->Matrix[0] = scale;
    style->Matrix[3] = scale;
    style->Matrix[4] = 1000;
    style->Matrix[5] = 1000;
    style->Gradient = std::make_shared<Tags::SwfGradient>();
    style->Gradient->Records = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
    auto surface = std::make_shared<SwfBitmapSurface>(100, 10, true, 0);
    ASSERT_TRUE(TryDrawShapeRectOnCpu(Rect(0, 0, 2000, 200, -1, 0, style), *surface, identity, none, std::nullopt));
    const std::uint32_t left = surface->GetPixel32(0, 5);
    const std::uint32_t right = surface->GetPixel32(99, 5);
    EXPECT_GT((left >> 16) & 0xFF, 240u);
    EXPECT_GT(right & 0xFF, 240u);
    EXPECT_EQ(left >> 24, 255u);

    style->Gradient->Records[1].Color = 0x80FF0000u;
    EXPECT_FALSE(TryDrawShapeRectOnCpu(Rect(0, 0, 2000, 200, -1, 0, style), *surface, identity, none, std::nullopt));
    style->Gradient->Records.clear();
    ASSERT_TRUE(TryDrawShapeRectOnCpu(Rect(0, 0, 2000, 200, -1, 0, style), *surface, identity, none, std::nullopt));
    EXPECT_EQ(surface->GetPixel32(50, 5), 0xFF000000u);
}

TEST(CpuRectDrawing, DisplayObjectsQualifyOnlyWhenTheyDrawAsTheBareShape) {
    DisplayTesting::DisplayObjectPool pool;
    const Types::Matrix2D identity;
    const Types::ColorTransform none;
    auto rectangle = std::make_shared<Tags::SwfShapeData>(Rect(0, 0, 200, 200, -1, 0, Solid(0xFF0000FFu)));
    auto shapeOf = [&] {
        auto* shape = pool.Make<Display::ShapeObject>();
        shape->shapeData = rectangle;
        return shape;
    };
    auto clipOf = [&](Display::DisplayObject* child) {
        auto* clip = pool.Make<Display::MovieClip>();
        clip->PlaceChildAtDepth(child, 1);
        return clip;
    };
    using Change = std::function<void(Display::MovieClip&, Display::ShapeObject&)>;
    struct Case {
        const char* name;
        Change change;
        bool drawn;
    };
    const Case cases[] = {
        {"plain", [](auto&, auto&) {}, true},
        {"clip filtered", [](auto& c, auto&) { c.filters.push_back(std::make_shared<Tags::SwfFilter>()); }, false},
        {"clip scroll rectangle", [](auto& c, auto&) { c.hasScrollRect = 1; }, false},
        {"clip opaque background", [](auto& c, auto&) { c.hasOpaqueBackground = 1; }, false},
        {"clip scale-9 grid", [](auto& c, auto&) { c.hasScale9Grid = 1; }, false},
        {"clip masks another", [&](auto& c, auto&) { c.maskOwner = shapeOf(); }, false},
        {"clip masked", [&](auto& c, auto&) { c.mask = shapeOf(); }, false},
        {"clip transformed itself", [](auto& c, auto&) { c.matrix.tx = 40; }, true},
        {"second child", [&](auto& c, auto&) { c.PlaceChildAtDepth(shapeOf(), 2); }, false},
        {"shape offset", [](auto&, auto& s) { s.matrix.tx = 20; }, false},
        {"shape scaled", [](auto&, auto& s) { s.matrix.a = 2; }, false},
        {"shape in 3D", [](auto&, auto& s) { s.matrix3D = std::make_shared<Gfx::Matrix4x4>(); }, false},
        {"shape tinted", [](auto&, auto& s) { s.colorTransform.redOffset = 0.5f; }, false},
        {"shape hidden", [](auto&, auto& s) { s.visible = 0; }, false},
        {"shape cached", [](auto&, auto& s) { s.cacheAsBitmap = 1; }, false},
        {"shape layer blend", [](auto&, auto& s) { s.blendMode = 2; }, false},
        {"shape normal blend", [](auto&, auto& s) { s.blendMode = 1; }, true},
        {"shape filtered", [](auto&, auto& s) { s.filters.push_back(std::make_shared<Tags::SwfFilter>()); }, false},
        {"shape drawn by script", [](auto&, auto& s) { s.prepareDrawing = [] {}; }, false},
        {"shape morphing", [](auto&, auto& s) { s.morph = std::make_shared<Tags::SwfMorphShapeCharacter>(); }, false},
        {"shape without data", [](auto&, auto& s) { s.shapeData.reset(); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Display::ShapeObject* shape = shapeOf();
        Display::MovieClip* clip = clipOf(shape);
        test.change(*clip, *shape);
        auto surface = std::make_shared<SwfBitmapSurface>(20, 20, true, 0);
        EXPECT_EQ(TryDrawRectOnCpu(clip, *surface, identity, none, std::nullopt), test.drawn);
        // Drawn with the caller's matrix alone; refused draws leave the surface as it was.
        EXPECT_EQ(surface->GetPixel32(9, 9), test.drawn ? 0xFFFF0000u : 0u);
        EXPECT_EQ(surface->GetPixel32(10, 10), 0u);
        EXPECT_EQ(surface->version, test.drawn ? 2 : 1);
    }
    // A shape object drawn directly; a colour transform or a rotation refuses before anything else.
    auto surface = std::make_shared<SwfBitmapSurface>(20, 20, true, 0);
    EXPECT_TRUE(TryDrawRectOnCpu(shapeOf(), *surface, identity, none, std::nullopt));
    Types::ColorTransform half;
    half.alphaMultiplier = 0.5f;
    EXPECT_FALSE(TryDrawRectOnCpu(shapeOf(), *surface, identity, half, std::nullopt));
    Types::Matrix2D skewed;
    skewed.c = 0.25f;
    EXPECT_FALSE(TryDrawRectOnCpu(shapeOf(), *surface, skewed, none, std::nullopt));
    EXPECT_FALSE(TryDrawRectOnCpu(nullptr, *surface, identity, none, std::nullopt));
}

TEST(CpuRectDrawing, GpuResidentSurfacesTakeOnlyWholeCovers) {
    if (!Gfx::Testing::EnsureGLContext()) GTEST_SKIP() << "no GL context";
    const Types::Matrix2D identity;
    const Types::ColorTransform none;
    auto surface = std::make_shared<SwfBitmapSurface>(64, 64, true, 0xFF00FF00u);
    surface->SetPixel32(1, 1, 0xFF0000FFu);
    ASSERT_NE(surface->BeginGpuDraw(false, true), nullptr);
    surface->EndGpuDraw();
    ASSERT_TRUE(surface->gpuAuthoritative);
    const std::int64_t readbacks = SwfBitmapSurface::ReadbackCount();
    const std::int32_t version = surface->version;
    EXPECT_FALSE(
        TryDrawShapeRectOnCpu(Rect(0, 0, 200, 200, -1, 0, Solid(0xFF0000FFu)), *surface, identity, none, std::nullopt));
    EXPECT_EQ(surface->version, version);
    EXPECT_TRUE(surface->gpuAuthoritative);
    // The whole picture replaces the GPU copy without reading it back.
    EXPECT_TRUE(TryDrawShapeRectOnCpu(Rect(-20, -20, 2000, 2000, -1, 0, Solid(0xFF0000FFu)), *surface, identity, none,
                                      std::nullopt));
    EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), readbacks);
    EXPECT_EQ(surface->version, version + 1);
    EXPECT_FALSE(surface->gpuAuthoritative);
    EXPECT_EQ(surface->GetPixel32(1, 1), 0xFFFF0000u);
    EXPECT_EQ(surface->GetPixel32(63, 63), 0xFFFF0000u);
    // Whole-picture replacement by words reads nothing back either.
    ASSERT_NE(surface->BeginGpuDraw(false, true), nullptr);
    surface->EndGpuDraw();
    surface->ReplacePixels(std::vector<std::uint32_t>(64 * 64, 0xFF010203u));
    EXPECT_EQ(SwfBitmapSurface::ReadbackCount(), readbacks);
    EXPECT_EQ(surface->GetPixel32(5, 5), 0xFF030201u);
}

}  // namespace
}  // namespace Veltrane::Rendering
