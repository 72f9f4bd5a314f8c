#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/TextEncoding.h"
#include "display/SwfTextureCache.h"
#include "gfx/SystemInfo.h"
#include "gfx/Texture2D.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/EnvironmentScope.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfQuality;

// A 2 x 1 bitmap with alpha (format 5: A R G B per pixel) exported as "pic".
Bytes LibraryWithBitmap() {
    SwfWriter writer(8);
    writer.DefineBitsLossless(3, 5, 2, 1, 0, Testing::ZlibCompress({255, 10, 20, 30, 255, 40, 50, 60}), true);
    ExportAssets(writer, {{3, "pic"}});
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(SwfMovieContextTextures, EveryContextHasACacheAndImportedBitmapsComeFromTheLibrarysCache) {
    TempFolder folder;
    folder.Write("lib.swf", LibraryWithBitmap());
    SwfWriter main(8);
    ImportAssets(main, "lib.swf", {{7, "pic"}});
    main.ShowFrame();
    main.End();

    RuntimeHolder runtime;
    runtime->fileImports = true;
    runtime->movieUrl = u"file://" + TextEncoding::Utf8ToUtf16((folder.Path() / "main.swf").string());
    runtime->Load(main.Build(), SwfQuality::High, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 2u);
    Core::SwfMovieContext* mainContext = runtime->movieContexts[0];
    Core::SwfMovieContext* library = runtime->movieContexts[1];
    ASSERT_TRUE(mainContext->textureCache);
    ASSERT_TRUE(library->textureCache);

    // Not a character anywhere: nothing is made and nothing reaches the graphics layer.
    EXPECT_FALSE(mainContext->textureCache->GetOrMakeTexture(8));
    // Idle work without a graphics device leaves textures for the first draw.
    runtime->movieContexts[0]->textureCache->DoIdleWork(std::numeric_limits<std::int64_t>::max());
    if (Gfx::SystemInfo::GetGraphicsDeviceType() == Gfx::GraphicsDeviceType::Null)
        GTEST_SKIP() << "textures need a graphics device";

    auto own = library->textureCache->GetOrMakeTexture(3);
    ASSERT_TRUE(own);
    // The main movie has no character 7: its cache asks the library's, which made it once.
    EXPECT_EQ(mainContext->textureCache->GetOrMakeTexture(7), own);
    auto readable = mainContext->textureCache->GetReadableTexture(7);
    ASSERT_TRUE(readable);
    EXPECT_EQ(readable->GetWidth(), 2);
}

// A 32-sided polygon (enough edges for the work ahead of use) filled with a
// bitmap, or with a solid colour when bitmapId is 0.
std::shared_ptr<Tags::SwfShapeCharacter> PolygonCharacter(std::uint16_t id, std::uint16_t bitmapId) {
    auto shape = std::make_shared<Tags::SwfShapeData>();
    auto fill = std::make_shared<Tags::SwfFillStyle>();
    fill->Type = bitmapId != 0 ? 0x41 : 0x00;
    fill->Color = 0xFF3366CCu;
    fill->BitmapId = bitmapId;
    shape->FillStyles.push_back(fill);
    constexpr int kSides = 32;
    for (int i = 0; i < kSides; ++i) {
        const double a0 = 2 * 3.14159265 * i / kSides, a1 = 2 * 3.14159265 * (i + 1) / kSides;
        Tags::SwfShapeEdge edge;
        edge.StartX = static_cast<float>(std::round(1000 * std::cos(a0)));
        edge.StartY = static_cast<float>(std::round(1000 * std::sin(a0)));
        edge.EndX = static_cast<float>(std::round(1000 * std::cos(a1)));
        edge.EndY = static_cast<float>(std::round(1000 * std::sin(a1)));
        edge.ControlX = (edge.StartX + edge.EndX) / 2;
        edge.ControlY = (edge.StartY + edge.EndY) / 2;
        edge.FillStyle0 = -1;
        edge.FillStyle1 = 0;
        edge.LineStyle = -1;
        shape->Edges.push_back(edge);
    }
    shape->CharacterId = id;
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    character->Id = id;
    character->SetDeferredParse([shape] { return shape; }, kSides);
    return character;
}

std::shared_ptr<Rendering::ShapeMesh> CachedMesh(Rendering::SwfMeshCache& cache, std::uint16_t id) {
    std::shared_ptr<Rendering::ShapeMesh> mesh;
    cache.TryGetCached(Rendering::SwfMeshCache::ShapeKey(id), mesh);
    return mesh;
}

// Runs the between-frames work until |id| has a mesh or two seconds pass.
bool BuildsAhead(Rendering::SwfMeshCache& cache, std::uint16_t id) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        cache.RunBetweenFrames(std::chrono::steady_clock::now() + std::chrono::milliseconds(20), true);
        if (CachedMesh(cache, id)) return true;
    }
    return false;
}

TEST(SwfMovieContextMeshes, TheContextsMeshCacheWaitsForItsBitmapsBetweenFramesAndDrawsFromItsTextures) {
    TempFolder orderFolder;
    Testing::EnvironmentScope environment;
    environment.Set("VELTRANE_SHAPE_ORDER_DIR", orderFolder.Path().c_str());
    RuntimeHolder runtime;
    runtime->Load(LibraryWithBitmap(), SwfQuality::Medium, false, false);
    ASSERT_EQ(runtime->movieContexts.size(), 1u);
    Core::SwfMovieContext* context = runtime->movieContexts[0];
    ASSERT_TRUE(context->meshCache);
    Rendering::SwfMeshCache& meshes = *context->meshCache;
    EXPECT_EQ(meshes.Quality(), static_cast<std::int32_t>(SwfQuality::Medium));

    auto bitmapFilled = PolygonCharacter(50, 3);
    auto solid = PolygonCharacter(51, 0);
    context->movie->Characters.Add(50, bitmapFilled);
    context->movie->Characters.Add(51, solid);
    meshes.StartShapeAhead();
    ASSERT_EQ(meshes.AheadCount(), 2u);
    // The solid shape is built ahead; the bitmap fill waits, as its texture is not made yet.
    EXPECT_TRUE(BuildsAhead(meshes, 51));
    EXPECT_FALSE(context->textureCache->HoldsBitmap(3));
    EXPECT_FALSE(CachedMesh(meshes, 50));

    if (Gfx::SystemInfo::GetGraphicsDeviceType() != Gfx::GraphicsDeviceType::Null) {
        auto texture = context->textureCache->GetOrMakeTexture(3);
        ASSERT_TRUE(texture);
        EXPECT_TRUE(context->textureCache->HoldsBitmap(3));
        ASSERT_TRUE(BuildsAhead(meshes, 50));
        auto mesh = CachedMesh(meshes, 50);
        ASSERT_FALSE(mesh->paints.empty());
        EXPECT_EQ(mesh->paints[0].texture, texture);
    }
}

}  // namespace
}  // namespace Veltrane::CoreTesting
