#include <gtest/gtest.h>

#include "display/CpuRectDrawing.h"
#include "display/SwfBitmapSurface.h"
#include "tags/SwfShapeData.h"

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

}  // namespace
}  // namespace Veltrane::Rendering
