#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gfx/GLState.h"
#include "gfx/RenderTexture.h"
#include "gfx/SharedDepthBufferPool.h"
#include "gfx/SystemInfo.h"
#include "tests/gfx/GfxTestContext.h"

namespace Veltrane::Gfx {
namespace {

class TemporaryPoolTest : public Testing::GLContextTest {
protected:
    void SetUp() override {
        Testing::GLContextTest::SetUp();
        RenderTexture::TemporaryPool().clear();
        RenderTexture::UpdateTemporariesAt(0, 1000.0);
    }
    void TearDown() override { RenderTexture::TemporaryPool().clear(); }
};

RenderTextureDescriptor TempDescriptor(int32_t w, int32_t h) { return RenderTextureDescriptor(w, h, 0, 24); }

TEST_F(TemporaryPoolTest, ExactRequestsReuseOnlyReleasedTextures) {
    auto a = RenderTexture::GetTemporary(TempDescriptor(40, 30));
    auto b = RenderTexture::GetTemporary(TempDescriptor(40, 30));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->IsCreated());
    EXPECT_TRUE(a->IsTemporary());
    RenderTexture::ReleaseTemporary(a);
    auto c = RenderTexture::GetTemporary(TempDescriptor(40, 30));
    EXPECT_EQ(c, a);
    EXPECT_EQ(RenderTexture::TemporaryPool().size(), 2u);

    auto stranger = std::make_shared<RenderTexture>(40, 30, 24, 0);
    RenderTexture::ReleaseTemporary(stranger);
    auto d = RenderTexture::GetTemporary(TempDescriptor(40, 30));
    EXPECT_NE(d, stranger);
    EXPECT_EQ(RenderTexture::TemporaryPool().size(), 3u);
}

TEST_F(TemporaryPoolTest, RoundedRequestsShareOneTexture) {
    int64_t created = RenderTexture::TemporaryCreationCount;
    auto a = RenderTexture::GetTemporaryImpl(TempDescriptor(300, 200), true);
    EXPECT_EQ(a->GetStorageWidth(), 320);
    EXPECT_EQ(a->GetStorageHeight(), 256);
    EXPECT_EQ(a->GetWidth(), 300);
    RenderTexture::ReleaseTemporary(a);

    auto exact = RenderTexture::GetTemporary(TempDescriptor(300, 200));
    EXPECT_NE(exact, a);
    RenderTexture::ReleaseTemporary(exact);

    auto b = RenderTexture::GetTemporaryImpl(TempDescriptor(310, 250), true);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->GetWidth(), 310);
    EXPECT_EQ(b->GetHeight(), 250);
    RenderTexture::ReleaseTemporary(b);

    auto small = RenderTexture::GetTemporaryImpl(TempDescriptor(100, 60), true);
    EXPECT_NE(small, a);
    EXPECT_EQ(small->GetStorageWidth(), 128);
    EXPECT_EQ(small->GetStorageHeight(), 64);
    EXPECT_EQ(RenderTexture::TemporaryCreationCount, created + 3);

    // Drawing into a reused rounded texture reaches its storage.
    GLState::SetRenderTarget(b.get());
    EXPECT_EQ(GLState::GetTargetWidth(), 310);
    GLState::SetRenderTarget(nullptr);
}

TEST_F(TemporaryPoolTest, RoundingStopsAtTheDeviceLimitAndSkipsMipsAndCubes) {
    SystemInfo::DeviceRecord saved = SystemInfo::GetDeviceRecord();
    SystemInfo::GetDeviceRecord().maxTextureSize = 4096;
    auto a = RenderTexture::GetTemporaryImpl(TempDescriptor(4090, 10), true);
    EXPECT_EQ(a->GetStorageWidth(), 4096);
    EXPECT_EQ(a->GetStorageHeight(), 64);
    auto b = RenderTexture::GetTemporaryImpl(TempDescriptor(4100, 10), true);
    EXPECT_EQ(b->GetStorageWidth(), 4100);
    SystemInfo::GetDeviceRecord() = saved;

    RenderTextureDescriptor mipped = TempDescriptor(100, 60);
    mipped.useMipMap = true;
    auto m = RenderTexture::GetTemporaryImpl(mipped, true);
    EXPECT_EQ(m->GetStorageWidth(), 0);
    EXPECT_FALSE(RenderTexture::TemporaryPool().back().rounded);
    RenderTextureDescriptor cube = TempDescriptor(100, 100);
    cube.dimension = 4;
    auto c = RenderTexture::GetTemporaryImpl(cube, true);
    EXPECT_EQ(c->GetStorageWidth(), 0);
}

TEST_F(TemporaryPoolTest, IdleEntriesAgeOutByFramesAndSeconds) {
    auto big = RenderTexture::GetTemporary(TempDescriptor(512, 512));
    auto small = RenderTexture::GetTemporary(TempDescriptor(256, 256));
    auto kept = RenderTexture::GetTemporary(TempDescriptor(600, 600));
    RenderTexture::ReleaseTemporary(big);
    RenderTexture::ReleaseTemporary(small);
    RenderTexture::ReleaseTemporaryAfter(kept, 60.0);
    RenderTexture* bigRaw = big.get();
    RenderTexture* smallRaw = small.get();
    RenderTexture* keptRaw = kept.get();
    big.reset();
    small.reset();
    kept.reset();
    auto has = [](RenderTexture* raw) {
        for (const auto& e : RenderTexture::TemporaryPool()) {
            if (e.texture.get() == raw) return true;
        }
        return false;
    };
    RenderTexture::UpdateTemporariesAt(15, 1000.3);
    EXPECT_TRUE(has(bigRaw));  // 15 frames is not more than 15
    RenderTexture::UpdateTemporariesAt(16, 1000.2);
    EXPECT_TRUE(has(bigRaw));  // not yet a quarter second
    RenderTexture::UpdateTemporariesAt(16, 1000.3);
    EXPECT_FALSE(has(bigRaw));
    EXPECT_TRUE(has(smallRaw));
    RenderTexture::UpdateTemporariesAt(601, 1010.5);
    EXPECT_FALSE(has(smallRaw));
    EXPECT_TRUE(has(keptRaw));
    RenderTexture::UpdateTemporariesAt(601, 1059.0);
    EXPECT_TRUE(has(keptRaw));
    RenderTexture::UpdateTemporariesAt(602, 1060.5);
    EXPECT_FALSE(has(keptRaw));
}

TEST_F(TemporaryPoolTest, BudgetEvictsOldestCountedEntries) {
    // 256 x 256 entries with 4 bytes count 262144 bytes each; 300 of them exceed 64 MiB.
    std::vector<std::shared_ptr<RenderTexture>> textures;
    for (int i = 0; i < 300; ++i) {
        RenderTexture::UpdateTemporariesAt(i, 1000.0 + i);
        textures.push_back(RenderTexture::GetTemporary(RenderTextureDescriptor(256, 256, 0, 0)));
    }
    auto big = RenderTexture::GetTemporary(RenderTextureDescriptor(512, 512, 0, 0));
    for (auto& t : textures) RenderTexture::ReleaseTemporary(t);
    RenderTexture::ReleaseTemporary(big);
    RenderTexture* first = textures.front().get();
    textures.clear();
    big.reset();
    RenderTexture::UpdateTemporariesAt(310, 2000.0);
    // 64 MiB hold 256 such entries; the oldest go first; the 512 x 512 one is not counted.
    size_t counted = 0;
    bool firstLeft = false;
    bool bigLeft = false;
    for (const auto& e : RenderTexture::TemporaryPool()) {
        if (e.descriptor.width == 256) ++counted;
        if (e.texture.get() == first) firstLeft = true;
        if (e.descriptor.width == 512) bigLeft = true;
    }
    EXPECT_EQ(counted, 256u);
    EXPECT_FALSE(firstLeft);
    EXPECT_TRUE(bigLeft);
}

TEST_F(TemporaryPoolTest, TexturesDroppedWithoutReleaseAreFreedAgain) {
    auto lost = RenderTexture::GetTemporary(TempDescriptor(32, 32));
    RenderTexture* raw = lost.get();
    lost.reset();  // the caller forgot ReleaseTemporary
    RenderTexture::UpdateTemporariesAt(1, 1000.1);
    auto again = RenderTexture::GetTemporary(TempDescriptor(32, 32));
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(RenderTexture::TemporaryPool().size(), 1u);
}

TEST_F(TemporaryPoolTest, CreationLogLine) {
    RenderTexture::SetApplicationTimeSource([] { return 2.5f; });
    RenderTexture::UpdateTemporariesAt(120, 1000.0);
    auto first = RenderTexture::GetTemporary(TempDescriptor(10, 10));
    testing::internal::CaptureStderr();
    auto rounded = RenderTexture::GetTemporaryImpl(TempDescriptor(300, 200), true);
    std::string log = testing::internal::GetCapturedStderr();
    RenderTexture::SetApplicationTimeSource(nullptr);
    if (log.empty()) GTEST_SKIP() << "runs with VELTRANE_TEMP_LOG set, in a process of its own";
    EXPECT_NE(log.find("[Veltrane] [temp] frame 120 at 2.500000 s "), std::string::npos) << log;
    EXPECT_NE(log.find(" ms 300x200 in 320x256 depth 24 msaa 1 pool 1\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace Veltrane::Gfx
