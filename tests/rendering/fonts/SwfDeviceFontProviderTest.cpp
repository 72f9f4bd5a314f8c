// The device-font provider's caches, life cycle and glyph-quad meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/GcHeap.h"
#include "base/GcRoot.h"
#include "gfx/Mesh.h"
#include "gfx/Texture2D.h"
#include "rendering/fonts/SwfDeviceFontProvider.h"

namespace Veltrane::Rendering {
namespace {

class ProviderTestField : public GcObject {};

struct PinnedField {
    ProviderTestField* object = GcNew<ProviderTestField>();
    GcRoot<ProviderTestField> pin{object};
};

SwfDeviceTextField ViewOf(GcObject* owner, std::u16string text) {
    SwfDeviceTextField field;
    field.owner = owner;
    field.text = std::move(text);
    field.fontName = u"DejaVu Sans";
    field.fontSize = 240;
    field.xMax = 4000;
    field.yMax = 400;
    return field;
}

TEST(DeviceFontProviderTest, EmptyResultsWithoutAFieldOrAfterShutdown) {
    SwfDeviceFontProvider provider;
    PinnedField f;
    float w = 1, h = 1;
    auto field = ViewOf(nullptr, u"abc");
    provider.GetTextBounds(field, w, h);
    EXPECT_EQ(w, 0.0f);
    field = ViewOf(f.object, u"abc");
    field.embedFonts = true;
    provider.GetTextBounds(field, w, h);
    EXPECT_EQ(provider.LayoutCacheSize(), 0u);
    field.embedFonts = false;
    provider.GetTextBounds(field, w, h);
    EXPECT_GT(w, 10.0f);
    EXPECT_GT(h, 10.0f);
    EXPECT_TRUE(field.reported);
    provider.Shutdown();
    provider.Shutdown();
    EXPECT_EQ(provider.LayoutCacheSize(), 0u);
    provider.GetTextBounds(field, w, h);
    EXPECT_EQ(w, 0.0f);
}

TEST(DeviceFontProviderTest, LayoutKeysDecideWhatIsRebuilt) {
    SwfDeviceFontProvider provider;
    PinnedField f;
    auto field = ViewOf(f.object, u"Hello");
    std::shared_ptr<Gfx::Mesh> mesh;
    std::shared_ptr<Gfx::Texture2D> texture;
    float bounds[4];
    ASSERT_TRUE(provider.GetTextGeometry(field, mesh, texture, bounds, 1.0f));
    auto layout = provider.FindCachedLayout(f.object);
    ASSERT_TRUE(layout);
    EXPECT_EQ(mesh->GetVertexCount(), 4 * 5);
    EXPECT_EQ(mesh->name, "VeltraneDeviceText");
    EXPECT_EQ(texture, layout->face->face->atlas);
    EXPECT_EQ(field.textHeightTwips, static_cast<std::int32_t>(bounds[1] * 20));

    // Same key: the cached mesh comes back.
    std::shared_ptr<Gfx::Mesh> again;
    ASSERT_TRUE(provider.GetTextGeometry(field, again, texture, bounds, 1.1f));  // 1.1 renders at 1
    EXPECT_EQ(again, mesh);

    // A colour change keeps the layout and rebuilds the mesh.
    field.textColor = 0xFF0000FFu;
    ASSERT_TRUE(provider.GetTextGeometry(field, again, texture, bounds, 1.0f));
    EXPECT_NE(again, mesh);
    EXPECT_EQ(provider.FindCachedLayout(f.object), layout);
    // The font name's letter case keeps the layout too.
    field.fontName = u"dejavu sans";
    provider.GetTextGeometry(field, again, texture, bounds, 1.0f);
    EXPECT_EQ(provider.FindCachedLayout(f.object), layout);
    // The text does not.
    field.text = u"Hello!";
    provider.GetTextGeometry(field, again, texture, bounds, 1.0f);
    EXPECT_NE(provider.FindCachedLayout(f.object), layout);

    // An empty text: no mesh, the geometry entry dropped.
    field.text = u"";
    EXPECT_FALSE(provider.GetTextGeometry(field, again, texture, bounds, 1.0f));
    EXPECT_EQ(provider.GeometryCacheSize(), 0u);
    // Tabs and spaces make no quads.
    field.text = u" \t ";
    EXPECT_FALSE(provider.GetTextGeometry(field, again, texture, bounds, 1.0f));
    EXPECT_EQ(provider.GeometryCacheSize(), 1u);
}

TEST(DeviceFontProviderTest, KeyEqualityWithNaN) {
    auto a = ViewOf(nullptr, u"x");
    a.letterSpacing = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SwfDeviceFontProvider::MakeLayoutKey(a) == SwfDeviceFontProvider::MakeLayoutKey(a));
    a.letterSpacing = 0;
    a.deviceScale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SwfDeviceFontProvider::MakeLayoutKey(a) == SwfDeviceFontProvider::MakeLayoutKey(a));
    // Runs made for another text do not count.
    a.deviceScale = 1;
    a.runs.push_back({});
    EXPECT_EQ(SwfDeviceFontProvider::HashRunFormats(a), 0u);
    a.runsApply = true;
    EXPECT_NE(SwfDeviceFontProvider::HashRunFormats(a), 0u);
}

TEST(DeviceFontProviderTest, RenderScaleQuarterSteps) {
    struct Case {
        float in, out;
    };
    for (Case c : {Case{1.1f, 1.0f}, Case{1.13f, 1.25f}, Case{0.1f, 0.25f}, Case{20.0f, 8.0f}, Case{0.0f, 1.0f},
                   Case{-2.0f, 1.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                   Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
        EXPECT_EQ(SwfDeviceFontProvider::QuantizeRenderScale(c.in), c.out) << c.in;
    }
}

TEST(DeviceFontProviderTest, ScaledMeshesUseLargerGlyphsShrunkBack) {
    SwfDeviceFontProvider provider;
    PinnedField f;
    auto field = ViewOf(f.object, u"W");
    std::shared_ptr<Gfx::Mesh> one, two;
    std::shared_ptr<Gfx::Texture2D> texture;
    float bounds[4];
    ASSERT_TRUE(provider.GetTextGeometry(field, one, texture, bounds, 1.0f));
    ASSERT_TRUE(provider.GetTextGeometry(field, two, texture, bounds, 2.0f));
    // Quads cover about the same area in field pixels whichever size they were drawn at.
    auto width = [](const Gfx::Mesh& mesh) { return mesh.GetVertices()[1][0] - mesh.GetVertices()[0][0]; };
    EXPECT_NEAR(width(*one), width(*two), 1.0f);
}

TEST(DeviceFontProviderTest, CollectedFieldsLoseTheirEntriesAndSweepsKeepLiveOnes) {
    SwfDeviceFontProvider provider;
    // All fields exist before the collection, so no new field reuses a dead one's address.
    std::vector<std::unique_ptr<PinnedField>> fields;
    for (int i = 0; i < 66; ++i) fields.push_back(std::make_unique<PinnedField>());
    float w, h;
    for (int i = 0; i < 64; ++i) {
        auto view = ViewOf(fields[i]->object, u"x");
        provider.GetTextBounds(view, w, h);
    }
    EXPECT_EQ(provider.LayoutCacheSize(), 64u);
    // Unpin half and collect: their entries go at the next lookup or sweep.
    std::vector<GcObject*> dead;
    for (int i = 0; i < 32; ++i) {
        dead.push_back(fields[i]->object);
        fields[i]->pin.Reset();
    }
    GcHeap::Instance().CollectNow(false);
    EXPECT_FALSE(provider.FindCachedLayout(dead[0]));
    EXPECT_EQ(provider.LayoutCacheSize(), 63u);
    for (int i = 64; i < 66; ++i) {
        auto view = ViewOf(fields[i]->object, u"x");
        provider.GetTextBounds(view, w, h);
        // 64 entries: no sweep yet; the 65th sweeps the 31 dead ones.
        EXPECT_EQ(provider.LayoutCacheSize(), i == 64 ? 64u : 34u);
    }
}

}  // namespace
}  // namespace Veltrane::Rendering

namespace Veltrane::Rendering {
namespace {

TEST(DeviceFontProviderTest, GridFittingAndAtlasRebuilds) {
    SwfDeviceFontProvider provider;
    PinnedField f;
    auto field = ViewOf(f.object, u"i");
    field.xMin = 7;  // 0.35 px: the pen starts off the pixel grid
    field.yMin = 7;
    std::shared_ptr<Gfx::Mesh> plain, subpixel, pixel;
    std::shared_ptr<Gfx::Texture2D> texture;
    float bounds[4];
    ASSERT_TRUE(provider.GetTextGeometry(field, plain, texture, bounds, 1.0f));
    field.antiAliasType = 1;
    field.gridFitType = 2;
    ASSERT_TRUE(provider.GetTextGeometry(field, subpixel, texture, bounds, 1.0f));
    field.gridFitType = 1;
    ASSERT_TRUE(provider.GetTextGeometry(field, pixel, texture, bounds, 1.0f));
    auto layout = provider.FindCachedLayout(f.object);
    ASSERT_TRUE(layout);
    const auto& glyph = layout->layout->lines[0]->glyphs[0];
    auto penX = [&](const Gfx::Mesh& mesh) { return mesh.GetVertices()[0][0] - static_cast<float>(glyph.left); };
    auto baseline = [&](const Gfx::Mesh& mesh) { return mesh.GetVertices()[0][1] + static_cast<float>(glyph.top); };
    EXPECT_FLOAT_EQ(penX(*plain), 2.35f);
    EXPECT_FLOAT_EQ(penX(*subpixel), 7.0f / 3.0f);
    EXPECT_FLOAT_EQ(penX(*pixel), 2.0f);
    EXPECT_EQ(baseline(*pixel), std::nearbyint(baseline(*plain)));

    // A rebuilt atlas makes the cached mesh stale: same key, new mesh.
    std::shared_ptr<Gfx::Mesh> before, after;
    ASSERT_TRUE(provider.GetTextGeometry(field, before, texture, bounds, 1.0f));
    auto host = layout->face->face;
    host->RebuildAtlas(host->atlasWidth * 2, host->atlasHeight, {}, true);
    ASSERT_TRUE(provider.GetTextGeometry(field, after, texture, bounds, 1.0f));
    EXPECT_NE(after, before);
    EXPECT_EQ(texture, host->atlas);
}

}  // namespace
}  // namespace Veltrane::Rendering
