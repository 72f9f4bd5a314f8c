#include <gtest/gtest.h>

#include "tests/core/CoreTestSupport.h"
#include "tests/core/FakeSeams.h"

namespace Veltrane::CoreTesting {
namespace {

FakeScriptHost* g_lastHost = nullptr;

TEST(SwfRuntimeHostHooks, NavigationSubscriptionsReachEveryMachine) {
    Core::SwfRuntime::scriptMachineFactory = [](Core::SwfRuntime&) -> std::unique_ptr<Core::IScriptMachineHost> {
        auto host = std::make_unique<FakeScriptHost>();
        g_lastHost = host.get();
        return host;
    };
    {
        RuntimeHolder runtime;
        // Added before any movie: kept by the runtime only.
        const std::int32_t first = runtime->AddAvm1NavigationHandler([](const Avm1::Avm1NavigationRequest&) {});
        EXPECT_EQ(first, 1);
        EXPECT_EQ(runtime->navigationIdMap.Count(), 0);
        EXPECT_EQ(runtime->AddAvm1NavigationHandler(nullptr), 0);

        // The next ActionScript 1/2 machine receives it.
        runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false);
        ASSERT_NE(g_lastHost, nullptr);
        EXPECT_EQ(g_lastHost->navigation.size(), 1u);
        ASSERT_NE(runtime->navigationIdMap.Find(first), nullptr);

        // Added while a machine lives: at once.
        const std::int32_t fs = runtime->AddAvm1FsCommandHandler([](const Avm1::Avm1FsCommandRequest&) {});
        EXPECT_EQ(g_lastHost->fsCommands.size(), 1u);

        // Removing takes it out of the live machine too; twice, or 0, does nothing.
        runtime->RemoveAvm1NavigationHandler(first);
        runtime->RemoveAvm1NavigationHandler(first);
        runtime->RemoveAvm1NavigationHandler(0);
        EXPECT_TRUE(g_lastHost->navigation.empty());
        EXPECT_FALSE(runtime->navigationRequested.HasHandlers());

        // Across Unload and Load the remaining subscription survives.
        runtime->Unload();
        EXPECT_TRUE(runtime->fsCommandRequested.HasHandlers());
        runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false);
        EXPECT_EQ(g_lastHost->fsCommands.size(), 1u);
        runtime->RemoveAvm1FsCommandHandler(fs);
        EXPECT_TRUE(g_lastHost->fsCommands.empty());
    }
    Core::SwfRuntime::scriptMachineFactory = nullptr;
}

}  // namespace
}  // namespace Veltrane::CoreTesting
