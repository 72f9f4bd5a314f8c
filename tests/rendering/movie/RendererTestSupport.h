// Offscreen targets, stages and shapes shared by the movie renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "display/DisplayObjectContainer.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "gfx/CommandBuffer.h"
#include "gfx/RenderTexture.h"
#include "rendering/movie/Avm1SwfRenderer.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tests/display/DisplayObjectPool.h"

namespace Veltrane::Rendering::RendererTesting {

// A stage of 100 x 100 pixels shown at scale 1.
inline void RendererStage(Display::Stage& stage, Types::Color32 background) {
    stage.frameRect = {0, 2000, 0, 2000};
    stage.backgroundColor = background;
    stage.SetViewportSize(100, 100);
    stage.UpdateViewTransform();
}

// A target of its own with the pixel projection, for draws outside a frame.
struct RendererTarget {
    std::shared_ptr<Gfx::RenderTexture> texture;
    int32_t width = 0, height = 0;

    RendererTarget(int32_t w, int32_t h)
        : texture(std::make_shared<Gfx::RenderTexture>(w, h, 24, 0)), width(w), height(h) {
        EXPECT_TRUE(texture->Create());
    }
    void Begin(Gfx::CommandBuffer& commands, Types::Color32 clear) {
        commands.SetRenderTarget(Gfx::RenderTargetIdentifier(texture.get()));
        commands.SetViewport(0, 0, static_cast<float>(width), static_cast<float>(height));
        commands.SetViewProjectionMatrices(
            Gfx::Matrix4x4(), Avm1SwfRenderer::TargetProjection(static_cast<float>(width), static_cast<float>(height)));
        const float colour[4] = {clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f};
        commands.ClearRenderTarget(1 | 4, colour, 0, 1.0f);
    }
    // Pixel (x, y) with y counted down from the top, as R, G, B, A.
    std::array<int, 4> At(int32_t x, int32_t y) {
        uint32_t pixel = 0;
        EXPECT_TRUE(texture->ReadPixels32(x, height - 1 - y, 1, 1, &pixel));
        return {static_cast<int>(pixel & 255), static_cast<int>((pixel >> 8) & 255),
                static_cast<int>((pixel >> 16) & 255), static_cast<int>(pixel >> 24)};
    }
};

inline void ExpectRgbaNear(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance,
                           const std::string& what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), tolerance)
            << what << " channel " << i << ": " << actual[i] << " vs " << expected[i];
}

// A rectangle shape character (pixels) with one solid fill, colour bytes R, G, B, A.
inline std::shared_ptr<Tags::SwfShapeCharacter> RectCharacter(uint16_t id, float x0, float y0, float x1, float y1,
                                                              uint32_t rgba) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Color = rgba;
    shape->FillStyles.push_back(fill);
    const float xs[4] = {x0 * 20, x1 * 20, x1 * 20, x0 * 20};
    const float ys[4] = {y0 * 20, y0 * 20, y1 * 20, y1 * 20};
    for (int i = 0; i < 4; ++i) {
        Tags::SwfShapeEdge edge;
        edge.StartX = xs[i];
        edge.StartY = ys[i];
        edge.EndX = xs[(i + 1) % 4];
        edge.EndY = ys[(i + 1) % 4];
        edge.ControlX = (edge.StartX + edge.EndX) / 2;
        edge.ControlY = (edge.StartY + edge.EndY) / 2;
        edge.FillStyle0 = -1;
        edge.FillStyle1 = 0;
        edge.LineStyle = -1;
        shape->Edges.push_back(edge);
    }
    shape->CharacterId = id;
    shape->ShapeBounds = {static_cast<int32_t>(x0 * 20), static_cast<int32_t>(x1 * 20), static_cast<int32_t>(y0 * 20),
                          static_cast<int32_t>(y1 * 20)};
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = id;
    character->SetDeferredParse([shape] { return shape; }, 4);
    return character;
}

// A font of one square glyph (0, -1024)..(1024, 0) in EM units of 1024, ascent
// 1024 and no descent, mapped from '*' and 'A'.
inline std::shared_ptr<Tags::SwfFontCharacter> SquareFont(uint16_t id) {
    auto font = std::make_shared<Tags::SwfFontCharacter>();
    font->Id = id;
    font->EmSize = 1024;
    font->HasLayout = true;
    font->Ascent = 1024;
    font->Descent = 0;
    auto glyph = std::make_shared<Tags::SwfGlyph>();
    // The rectangle helper works in pixels (x 20): 51.2 px is 1024 units.
    glyph->Shape = RectCharacter(id, 0, -51.2f, 51.2f, 0, 0xFFFFFFFFu)->GetShapeData();
    glyph->Advance = 1024;
    glyph->Bounds = {0, 1024, -1024, 0};
    font->Glyphs.push_back(glyph);
    font->CodeTable.Set(u'*', 0);
    font->CodeTable.Set(u'A', 0);
    return font;
}

inline Display::ShapeObject* PlaceRect(DisplayTesting::DisplayObjectPool& pool, Display::DisplayObjectContainer* parent,
                                       int32_t depth, std::shared_ptr<Tags::SwfShapeCharacter> character) {
    auto* shape = pool.Make<Display::ShapeObject>();
    if (auto data = character->GetShapeData()) {
        const Tags::SwfShapeRect& b = data->ShapeBounds;
        shape->bounds = Types::TwipsRect{b.XMin, b.XMax, b.YMin, b.YMax};
    }
    shape->character = std::move(character);
    parent->PlaceChildAtDepth(shape, depth);
    return shape;
}

}  // namespace Veltrane::Rendering::RendererTesting
