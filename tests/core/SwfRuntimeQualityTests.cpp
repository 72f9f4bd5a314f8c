// The render quality a movie loads at and the player's later changes of it:
// the runtime, every movie context and their mesh caches follow; the stage
// quality scripts read is a separate setting.
#include <gtest/gtest.h>

#include "core/SwfMovieContext.h"
#include "core/SwfRuntime.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting::QualityTesting {
namespace {

using Core::SwfQuality;

std::int32_t MainMeshLevel(Core::SwfRuntime& runtime) {
    Core::SwfMovieContext* context = runtime.movieContexts.empty() ? nullptr : runtime.movieContexts.front();
    if (context == nullptr || !context->meshCache) return -1;
    EXPECT_EQ(context->quality, context->meshCache->Quality());
    return context->meshCache->Quality();
}

TEST(SwfRuntimeQuality, TheLoadQualityReachesTheMainContextsMeshes) {
    struct Case {
        SwfQuality requested;
        SwfQuality selected;
    };
    for (const Case& c : {Case{SwfQuality::Low, SwfQuality::Low}, Case{SwfQuality::Medium, SwfQuality::Medium},
                          Case{SwfQuality::Best, SwfQuality::Best}, Case{SwfQuality::Auto, SwfQuality::High}}) {
        RuntimeHolder runtime;
        runtime->Load(SimpleMovie(), c.requested, false, false);
        EXPECT_EQ(runtime->quality, c.selected);
        EXPECT_EQ(MainMeshLevel(*runtime), static_cast<std::int32_t>(c.selected));
        EXPECT_EQ(runtime->stageQualityName, u"HIGH");
    }
}

TEST(SwfRuntimeQuality, ThePlayersChangesReachEveryContextAndLeaveTheStageQuality) {
    RuntimeHolder runtime;
    // Before a movie, automatic stays automatic: there is nothing to measure.
    runtime->SetQuality(4);
    EXPECT_EQ(runtime->quality, SwfQuality::Auto);

    runtime->Load(SimpleMovie(), SwfQuality::Low, false, false);
    ASSERT_EQ(MainMeshLevel(*runtime), 0);
    runtime->SetQuality(4);
    EXPECT_EQ(runtime->quality, SwfQuality::High);
    EXPECT_EQ(MainMeshLevel(*runtime), 2);
    runtime->SetQuality(-3);
    EXPECT_EQ(runtime->quality, SwfQuality::Low);
    EXPECT_EQ(MainMeshLevel(*runtime), 0);
    runtime->SetQuality(99);
    EXPECT_EQ(runtime->quality, SwfQuality::High);
    EXPECT_EQ(runtime->stageQualityName, u"HIGH");

    // A script's stage quality re-meshes too, and keeps the player's setting.
    runtime->SetStageQualityName(u"medium");
    EXPECT_EQ(MainMeshLevel(*runtime), 1);
    EXPECT_EQ(runtime->quality, SwfQuality::High);
}

}  // namespace
}  // namespace Veltrane::CoreTesting::QualityTesting
