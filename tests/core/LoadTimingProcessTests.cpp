// Runs in a process of its own with VELTRANE_LOAD_TIMING set (read once per process).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/core/CoreTestSupport.h"

namespace Veltrane::CoreTesting {
namespace {

TEST(LoadTimingProcess, StagesAreLoggedInOrder) {
    if (std::getenv("VELTRANE_LOAD_TIMING") == nullptr) GTEST_SKIP() << "runs with VELTRANE_LOAD_TIMING set";
    RuntimeHolder runtime;
    testing::internal::CaptureStderr();
    runtime->Load(SimpleMovie(), Core::SwfQuality::High, false, false);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::size_t parse = log.find("[Veltrane load] parse ");
    const std::size_t imports = log.find("[Veltrane load] file bytes + imports ");
    const std::size_t stage = log.find("[Veltrane load] stage + audio + input ");
    ASSERT_NE(parse, std::string::npos) << log;
    ASSERT_NE(imports, std::string::npos) << log;
    ASSERT_NE(stage, std::string::npos) << log;
    EXPECT_LT(parse, imports);
    EXPECT_LT(imports, stage);
    // No script machine was built: no set-up stage.
    EXPECT_EQ(log.find("setup"), std::string::npos);
}

}  // namespace
}  // namespace Veltrane::CoreTesting
