// A clip's cacheAsBitmap reads back whether the movie renderer actually drew
// it from a cached image on its last pass, not merely the request.
#include <gtest/gtest.h>

#include <string>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1ScriptMachineHost.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "display/MovieClip.h"
#include "gfx/GLEntryPoints.h"
#include "gfx/GLState.h"
#include "gfx/Graphics.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfPlaceCommand.h"
#include "tests/gfx/GfxTestContext.h"
#include "tests/avm1/render/Avm1RenderFixture.h"
#include "tests/rendering/movie/RendererTestSupport.h"

namespace Veltrane::Avm1 {
namespace {

using Rendering::RendererTesting::ExpectRgbaNear;

class Avm1CacheAsBitmapRenderTest : public RenderTesting::Avm1RenderFixture {
protected:
    void SetUp() override {
        SetUpMovie({255, 255, 255, 255}, false);
        clip_ = pool_.Make<Display::MovieClip>();
        stage_->PlaceChildAtDepth(clip_, 1);
        Rendering::RendererTesting::PlaceRect(
            pool_, clip_, 1, Rendering::RendererTesting::RectCharacter(1, 10, 10, 50, 30, 0xFF0000FFu));
        script_ = context_->WrapDisplayObject(clip_);
        ASSERT_NE(script_, nullptr);
        GcHeap::Instance().Pin(script_);
    }
    void TearDown() override {
        if (script_ != nullptr) GcHeap::Instance().Unpin(script_);
        Avm1RenderFixture::TearDown();
    }

    // "true" or "false" for a boolean read, "other" for anything else.
    std::string CacheAsBitmap() {
        const Avm1Value value = script_->GetMember(u"cacheAsBitmap", context_);
        if (value.Type != Avm1ValueType::Boolean) return "other";
        return Avm1Value::ToBoolean(value, context_) ? "true" : "false";
    }
    void SetCacheAsBitmap(const Avm1Value& value) { script_->PutMember(u"cacheAsBitmap", context_, value); }

    Display::MovieClip* clip_ = nullptr;
    Avm1Object* script_ = nullptr;
};

TEST_F(Avm1CacheAsBitmapRenderTest, ReadsTrueOnlyOnceTheRendererDrewTheClipFromItsCache) {
    SetCacheAsBitmap(Avm1Value::Boolean(true));
    EXPECT_EQ(clip_->cacheAsBitmap, 1);
    EXPECT_EQ(CacheAsBitmap(), "false") << "asked for, not yet drawn";

    auto first = DrawFrame();
    ExpectRgbaNear(first.At(30, 20), {255, 0, 0, 255}, 1, "the clip from its image");
    EXPECT_EQ(renderer_.BitmapCacheCount(), 1u);
    EXPECT_EQ(CacheAsBitmap(), "true");

    // Too large for a cache texture: drawn directly, and the script sees it.
    Rendering::Avm1SwfRenderer::SetMaxCacheSideForTesting(16);
    auto direct = DrawFrame();
    Rendering::Avm1SwfRenderer::SetMaxCacheSideForTesting(0);
    ExpectRgbaNear(direct.At(30, 20), {255, 0, 0, 255}, 1, "drawn without the cache");
    EXPECT_EQ(CacheAsBitmap(), "false");
    EXPECT_EQ(clip_->cacheAsBitmap, 1) << "the request stays";

    DrawFrame();
    EXPECT_EQ(CacheAsBitmap(), "true");
    // Clearing the request reads false at once, before any frame.
    SetCacheAsBitmap(Avm1Value::Number(0));
    EXPECT_EQ(CacheAsBitmap(), "false");
    EXPECT_EQ(clip_->cacheAsBitmap, 0);
    DrawFrame();
    EXPECT_EQ(renderer_.BitmapCacheCount(), 0u);
    EXPECT_EQ(CacheAsBitmap(), "false");
}

TEST_F(Avm1CacheAsBitmapRenderTest, AFilteredClipIsShownFromItsFilteredImage) {
    auto glow = std::make_shared<Tags::SwfFilter>();
    glow->Type = Tags::SwfFilterType::Glow;
    glow->Color = {0, 255, 0, 255};
    glow->BlurX = 4;
    glow->BlurY = 4;
    glow->Strength = 1;
    clip_->filters = {glow};
    EXPECT_EQ(CacheAsBitmap(), "false");
    DrawFrame();
    EXPECT_EQ(CacheAsBitmap(), "true") << "filters keep a cached image, asked for or not";
    clip_->filters.clear();
    DrawFrame();
    EXPECT_EQ(CacheAsBitmap(), "false");
}

}  // namespace
}  // namespace Veltrane::Avm1
