#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/SwfRumble.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

using Core::SwfRumble;

class SineSound : public Core::IRumbleSound {
public:
    SineSound(double seconds, double hz, double amplitude, std::int32_t rate = 44100)
        : rate_(rate), frames_(static_cast<std::int64_t>(seconds * rate)), hz_(hz), amplitude_(amplitude) {}
    std::int32_t SampleRate() const override { return rate_; }
    std::int64_t FrameCount() const override { return frames_; }
    std::int32_t Channels() const override { return 1; }
    bool ReadFrames(std::int64_t offset, std::int64_t frames, std::vector<float>& samples) const override {
        ++reads;
        samples.resize(static_cast<std::size_t>(frames));
        for (std::int64_t i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] =
                static_cast<float>(amplitude_ * std::sin(2.0 * M_PI * hz_ * static_cast<double>(offset + i) / rate_));
        return true;
    }
    mutable int reads = 0;

private:
    std::int32_t rate_;
    std::int64_t frames_;
    double hz_;
    double amplitude_;
};

TEST(SwfRumble, ImpactSoundsRumble) {
    const SineSound bass(1.0, 60.0, 0.9);
    const SwfRumble::SoundResult r = SwfRumble::AnalyseSound(bass, 0);
    EXPECT_FLOAT_EQ(r.strength, 1.0f);
    EXPECT_FLOAT_EQ(r.duration, 0.4f);
    EXPECT_EQ(SwfRumble::AnalyseSound(SineSound(0.2, 60.0, 0.9), 0).strength, 0.0f);
    EXPECT_EQ(SwfRumble::AnalyseSound(SineSound(1.0, 8000.0, 0.9), 0).strength, 0.0f);  // hi-hat
    EXPECT_EQ(SwfRumble::AnalyseSound(SineSound(1.0, 60.0, 0.3), 0).strength, 0.0f);    // too quiet

    SwfRumble rumble;
    auto sound = std::make_shared<SineSound>(1.0, 60.0, 0.9);
    rumble.OnSoundStarted(sound, 0, 0.04f);
    EXPECT_EQ(rumble.request.duration, 0.0f);
    rumble.OnSoundStarted(sound, 0, 0.5f);
    EXPECT_FLOAT_EQ(rumble.request.low, 0.5f);
    EXPECT_FLOAT_EQ(rumble.request.high, 0.25f);
    rumble.OnSoundStarted(sound, 0, 0.5f);
    EXPECT_EQ(sound->reads, 1);  // analysed once
}

TEST(SwfRumble, SoundCacheStaysBounded) {
    SwfRumble rumble;
    std::vector<std::shared_ptr<SineSound>> kept;
    for (int i = 0; i < 1200; ++i) {
        auto sound = std::make_shared<SineSound>(0.1, 60.0, 0.9);
        rumble.OnSoundStarted(sound, 0, 1.0f);
        if (i % 2 == 0) kept.push_back(sound);
        EXPECT_LE(rumble.CachedSoundCount(), SwfRumble::kMaxCachedSounds);
    }
}

TEST(SwfRumble, AppliedAtMostEvery80Milliseconds) {
    SwfRumble rumble;
    std::vector<float> applied;
    auto host = [&](std::int32_t, float low, float, float) { applied.push_back(low); };
    rumble.request = {0.7f, 0.3f, 0.2f};
    rumble.Apply(0, 1.0, host);
    rumble.request = {0.9f, 0.3f, 0.2f};
    rumble.Apply(0, 1.05, host);
    EXPECT_EQ(applied.size(), 1u);
    rumble.Apply(0, 1.08, host);
    EXPECT_EQ(applied, (std::vector<float>{0.7f, 0.9f}));
    // No gamepad: the request is dropped, nothing waits.
    rumble.request = {0.5f, 0.2f, 0.1f};
    rumble.Apply(-1, 2.0, host);
    EXPECT_EQ(rumble.request.duration, 0.0f);
    EXPECT_EQ(applied.size(), 2u);
}

Bytes FullStageContainerMovie() {
    SwfWriter writer(8, SwfRect{0, 11000, 0, 8000});
    writer.DefineShape(1, SwfRect{0, 11000, 0, 8000}, SwfRgba{0, 0, 255, 255});
    SwfTagStream sprite;
    Testing::SwfPlaceObject inner;
    inner.depth = 1;
    inner.characterId = 1;
    sprite.PlaceObject2(inner);
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 1, sprite);
    Testing::SwfPlaceObject place;
    place.depth = 1;
    place.characterId = 2;
    writer.PlaceObject2(place);
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

TEST(SwfRumble, ScreenShakeOfAFullStageContainer) {
    RuntimeHolder holder;
    holder.runtime->Load(FullStageContainerMovie(), Core::SwfQuality::High, false, false);
    holder.runtime->Update(1.0f);
    Display::MovieClip* root = holder.runtime->rootClip;
    ASSERT_EQ(root->children.size(), 1u);
    Display::DisplayObject* layer = root->children.front();

    SwfRumble rumble;
    const float steps[] = {0.0f, 4.0f, 0.0f, 4.0f};
    for (int i = 0; i < 4; ++i) {
        layer->matrix.tx = steps[i] * 20.0f;
        rumble.DetectScreenShake(holder.runtime->stage, root);
        if (i < 3) {
            EXPECT_EQ(rumble.request.duration, 0.0f) << i;
        }
    }
    const float size = 400.0f;  // 550 x 400 pixels
    EXPECT_FLOAT_EQ(rumble.request.low, std::clamp(4.0f / (0.02f * size), 0.3f, 1.0f));
    EXPECT_FLOAT_EQ(rumble.request.duration, 0.12f);
    EXPECT_EQ(rumble.TrackedShakeCount(), 2u);
    rumble.DetectScreenShake(nullptr, nullptr);
    EXPECT_EQ(rumble.TrackedShakeCount(), 0u);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
