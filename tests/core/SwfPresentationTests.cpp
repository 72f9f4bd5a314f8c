#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/SwfPresentation.h"
#include "gfx/Camera.h"

namespace Veltrane::CoreTesting {
namespace {

TEST(SwfPresentation, ResolutionScale) {
    Core::SwfPresentation presentation(nullptr);
    const std::pair<float, float> cases[] = {{0.01f, 0.03125f},
                                             {100.0f, 16.0f},
                                             {1.004f, 1.0f},
                                             {2.5f, 2.5f},
                                             {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                             {std::numeric_limits<float>::infinity(), 1.0f}};
    for (const auto& [given, stored] : cases) {
        presentation.SetResolutionScale(given);
        EXPECT_FLOAT_EQ(presentation.resolutionScale, stored) << given;
    }
    presentation.SetResolutionScale(2.0f);
    presentation.redraw = false;
    presentation.SetResolutionScale(2.0f);
    EXPECT_FALSE(presentation.redraw);
}

TEST(SwfPresentation, ProjectionMapsStagePixelsToClipSpace) {
    Gfx::Camera camera;
    Core::SwfPresentation presentation(&camera);
    presentation.SetViewportSize(0, 600);
    EXPECT_FALSE(presentation.projectionSet);
    presentation.SetViewportSize(800, 600);
    ASSERT_TRUE(presentation.projectionSet);
    auto map = [&](float x, float y) {
        const float* m = presentation.projection.m;
        return std::pair<float, float>{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    EXPECT_EQ(map(0, 0), (std::pair<float, float>{-1.0f, 1.0f}));
    EXPECT_EQ(map(800, 600), (std::pair<float, float>{1.0f, -1.0f}));
    EXPECT_TRUE(camera.useProjectionOverride);
    EXPECT_EQ(presentation.CurrentTarget().type,
              Gfx::RenderTargetIdentifier(Gfx::BuiltinRenderTextureType::CameraTarget).type);
    EXPECT_EQ(presentation.CurrentTarget().texture, nullptr);

    Core::SwfPresentation noCamera(nullptr);
    noCamera.SetViewportSize(800, 600);
    EXPECT_FALSE(noCamera.projectionSet);
}

TEST(SwfPresentation, ScaleChoiceAndCopyTaps) {
    Core::SwfPresentation presentation(nullptr);
    float scale = 0.0f;
    int32_t w = 0, h = 0;
    bool automatic = false;
    // Supersampling 2 at 1920 x 1080 with a 16384 side: twice the size.
    presentation.supersampling = [] { return 2; };
    presentation.ChooseScale(1920, 1080, 16384, scale, w, h, automatic);
    EXPECT_TRUE(automatic);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_EQ(w, 3840);
    EXPECT_EQ(h, 2160);
    // A side limit that allows only 1.2 falls back to 1, still automatic.
    presentation.ChooseScale(1000, 500, 1200, scale, w, h, automatic);
    EXPECT_TRUE(automatic);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    // The area limit keeps a scaled picture within 7680 x 4320.
    presentation.supersampling = [] { return 8; };
    presentation.ChooseScale(3840, 2160, 16384, scale, w, h, automatic);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    presentation.supersampling = nullptr;
    presentation.SetResolutionScale(0.5f);
    presentation.ChooseScale(960, 540, 16384, scale, w, h, automatic);
    EXPECT_FALSE(automatic);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 270);
    presentation.SetResolutionScale(1.5f);
    presentation.ChooseScale(960, 540, 16384, scale, w, h, automatic);
    EXPECT_EQ(w, 1440);

    // Taps: 2x supersampled and sharpened 1 per axis; 4x on 960 gives 2; 1.5x with the two-tap minimum 2.
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(3840, 1920, true, false), 1);
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(3840, 960, true, false), 2);
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(1440, 960, false, true), 2);
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(1440, 960, false, false), 1);
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(100000, 10, true, false), 4);
    EXPECT_EQ(Core::SwfPresentation::CopyTaps(1000, 1000, false, true), 1);
}

TEST(SwfPresentation, NoSnapshotBeforeTheFirstPicture) {
    Core::SwfPresentation presentation(nullptr);
    EXPECT_FALSE(presentation.CaptureSnapshot(nullptr, false, false));
    // Without a camera or draw callback a render does nothing.
    presentation.Render();
    EXPECT_EQ(presentation.rebuildCount, 0u);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
