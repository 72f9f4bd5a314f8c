// The performance log arms on its first frame and reports each period; the
// memory log reports on its first frame and then each period.
#include <gtest/gtest.h>

#include <string>

#include "app/DiagnosticLogs.h"

namespace {

using Veltrane::DiagnosticLogs;
using Veltrane::PerformanceCounters;

size_t Count(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

TEST(DiagnosticLogsTest, PerformanceArmsThenReportsEachPeriod) {
    DiagnosticLogs logs(5.0, 0.0);
    PerformanceCounters counters;
    testing::internal::CaptureStderr();
    logs.AtFrameEnd(0.0, counters);
    logs.AtFrameEnd(4.9, counters);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // One movie frame and one host frame in the period: both divide by 1.
    counters.movieFrames = 1;
    counters.movieUpdateNs = 3000000;
    counters.phases.hostFrames = 1;
    counters.phases.seconds[1] = 0.004;
    counters.draws = 7;
    counters.updatePhaseNs[1] = 2000000;
    counters.gpuSamples = 2;
    counters.gpuMs = 5.0;
    testing::internal::CaptureStderr();
    logs.AtFrameEnd(5.0, counters);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[Veltrane] VELTRANE_PERF 5.0s: 0.2 movie fps, 0.2 host fps; per movie frame update 3.00 ms, "
                       "render 0.00 ms; per host frame GL wait 0.00, input 4.00, player 0.00"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(", GC+end 0.00; GPU work 7.0 draws, 0.0 passes, 0.0 blits, 0.00 rebuilds, 0.00 new "
                       "temporaries\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[Veltrane] VELTRANE_PERF update phases per movie frame (ms): pre-frame 0.00 advanceFrame 2.00"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("; pacing: 0 updates ran no frame, 0 more than one, getTimer held 0.0 ms, 0 ticks dropped; GPU "
                       "2.50 ms a frame\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[Veltrane] VELTRANE_PERF memory: heap "), std::string::npos) << out;
    EXPECT_EQ(Count(out, "VELTRANE_PERF"), 3u) << out;

    // No new GPU samples: no GPU piece.
    testing::internal::CaptureStderr();
    logs.AtFrameEnd(10.0, counters);
    const std::string next = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(next, "VELTRANE_PERF"), 3u) << next;
    EXPECT_EQ(next.find(" ms a frame"), std::string::npos) << next;
}

TEST(DiagnosticLogsTest, MemoryReportsAtOnceThenEachPeriod) {
    DiagnosticLogs logs(0.0, 10.0);
    PerformanceCounters counters;
    testing::internal::CaptureStderr();
    logs.AtFrameEnd(0.0, counters);
    logs.AtFrameEnd(9.0, counters);
    logs.AtFrameEnd(10.0, counters);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(out, "VELTRANE_MEM"), 2u) << out;
    EXPECT_EQ(out.rfind("[Veltrane] VELTRANE_MEM 0s: heap ", 0), 0u) << out;
    EXPECT_NE(out.find("[Veltrane] VELTRANE_MEM 10s: heap "), std::string::npos) << out;
    EXPECT_NE(out.find(" GC objects; textures 0, 0.0 MB pixels, 0.0 MB CPU copies; BitmapData 0.0 MB CPU"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("VELTRANE_PERF"), std::string::npos);
}

TEST(DiagnosticLogsTest, Avm1TimingAddsAFourthLine) {
    DiagnosticLogs logs(1.0, 0.0, true);
    testing::internal::CaptureStderr();
    logs.AtFrameEnd(0.0, PerformanceCounters{});
    logs.AtFrameEnd(1.0, PerformanceCounters{});
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(out, "VELTRANE_PERF"), 3u) << out;
    EXPECT_NE(out.find("[Veltrane] AVM1_TIMING self ms (calls):\n"), std::string::npos) << out;
}

TEST(DiagnosticLogsTest, OffWhenZeroOrNegative) {
    DiagnosticLogs logs(-1.0, 0.0);
    testing::internal::CaptureStderr();
    for (double t = 0; t < 100; t += 10) logs.AtFrameEnd(t, PerformanceCounters{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
