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

}  // namespace
}  // namespace Veltrane::CoreTesting
