#include <gtest/gtest.h>

#include "base/LoadTiming.h"
#include "tests/parsing/ParserTestSupport.h"

using namespace Veltrane;

namespace {

std::string CaptureLoadLog() {
    Testing::SwfWriter writer;
    writer.DefineShape(1, {0, 20, 0, 20}, {1, 1, 1, 255}).ShowFrame().End();
    testing::internal::CaptureStderr();
    ParserTesting::ParseWriter(writer);
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(SwfLoadTimingTest, SilentWithoutTheSwitch) {
    if (Core::LoadTimingEnabled()) GTEST_SKIP() << "VELTRANE_LOAD_TIMING is set";
    EXPECT_EQ(CaptureLoadLog().find("[Veltrane load]"), std::string::npos);
}

// Run with VELTRANE_LOAD_TIMING present (empty) in a process of its own.
TEST(SwfLoadTimingProcess, StagesAndPerTagLines) {
    if (!Core::LoadTimingEnabled()) GTEST_SKIP() << "needs VELTRANE_LOAD_TIMING";
    const std::string log = CaptureLoadLog();
    EXPECT_NE(log.find("[Veltrane load] decompress "), std::string::npos) << log;
    EXPECT_NE(log.find("[Veltrane load] parse tags "), std::string::npos);
    EXPECT_NE(log.find("[Veltrane load] count shape edges "), std::string::npos);
    EXPECT_NE(log.find("[Veltrane load]   DefineShape x1 "), std::string::npos);
    EXPECT_NE(log.find("[Veltrane load]   ShowFrame x1 "), std::string::npos);
    // Counters start again for the next load.
    const std::string again = CaptureLoadLog();
    EXPECT_NE(again.find("DefineShape x1 "), std::string::npos);
}
