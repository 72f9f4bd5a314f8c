#include <gtest/gtest.h>

#include <string>

#include "avm1/Avm1Profiler.h"
#include "tests/avm1/Avm1TestSupport.h"

namespace Veltrane::Avm1 {
namespace Avm1ProfilerTestsDetail {

TEST(Avm1ProfilerTest, CounterReportsAtTheTwoThousandthCall) {
    std::optional<std::string> line;
    int reports = 0;
    for (int i = 0; i < 4000; ++i) {
        if (auto report = Avm1Profiler::CountKey(u"f@12")) {
            line = report;
            ++reports;
        }
    }
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(*line, "AVM1PROFILE calls=2000 f@12=2000");
}

TEST(Avm1ProfilerTest, SelfTimesSubtractChildrenAndNamesAreCutWhole) {
    Avm1Profiler profiler;
    profiler.Enter();
    profiler.Enter();
    profiler.Leave(u"inner", 300, 2);
    profiler.Leave(u"outer", 1000, 5);
    EXPECT_EQ(profiler.entries.At(u"outer")->selfTime, 700);
    EXPECT_EQ(profiler.entries.At(u"outer")->selfAllocations, 3);
    EXPECT_EQ(profiler.entries.At(u"inner")->calls, 1);
    const std::string report = profiler.TimingReport();
    EXPECT_EQ(report.rfind("AVM1_TIMING self ms (calls): outer 0.0 (1) inner 0.0 (1)", 0), 0u) << report;
    profiler.Reset();
    // A long name of three-byte characters is cut at a character boundary.
    profiler.Enter();
    profiler.Leave(std::u16string(150, u'\u3042'), 1, 0);
    const std::string cut = profiler.TimingReport();
    EXPECT_LE(cut.size(), std::string("AVM1_TIMING self ms (calls):").size() + 199);
    EXPECT_EQ((cut.size() - std::string("AVM1_TIMING self ms (calls): ").size() - std::string(" 0.0 (1)").size()) % 3,
              0u);
}

}  // namespace Avm1ProfilerTestsDetail
}  // namespace Veltrane::Avm1
