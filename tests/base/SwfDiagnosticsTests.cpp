#include <gtest/gtest.h>

#include <string>

#include "base/SwfDiagnostics.h"

using Veltrane::Core::SwfDiagnostics;
namespace Cat = Veltrane::Core::SwfDiagnosticCategories;

namespace {

int CountDiagOccurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

TEST(SwfDiagnosticsTest, RepeatedWarningIsLoggedOnceAndCounted) {
    SwfDiagnostics sink;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) sink.Warn(Cat::Avm2, "bad thing");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountDiagOccurrences(log, "[Veltrane/Avm2] bad thing"), 1);
    EXPECT_EQ(sink.FormatReport(), "[Veltrane] 1 distinct compatibility issue(s):\n  Avm2: bad thing (x1000)\n");
}

TEST(SwfDiagnosticsTest, LevelZeroCountsWarningsSilentlyButLogsErrors) {
    SwfDiagnostics sink;
    sink.SetLevel(0);
    testing::internal::CaptureStderr();
    sink.Warn(Cat::Parser, "w");
    sink.Error(Cat::Parser, "e");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Parser] w"), std::string::npos);
    EXPECT_NE(log.find("[Veltrane/Parser] e"), std::string::npos);
    EXPECT_EQ(sink.IssueCount(Cat::Parser, "w"), 1);
}

TEST(SwfDiagnosticsTest, InfoNeedsVerboseLevel) {
    SwfDiagnostics sink;
    testing::internal::CaptureStderr();
    sink.Info(Cat::Parser, "note");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sink.DistinctIssueCount(), 0);
    sink.SetLevel(2);
    testing::internal::CaptureStderr();
    sink.Info(Cat::Parser, "note");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Veltrane/Parser] note"), std::string::npos);
    EXPECT_EQ(sink.IssueCount(Cat::Parser, "note"), 1);
}

TEST(SwfDiagnosticsTest, CapNoticeOnceThenErrorsUntilTheLargerCap) {
    SwfDiagnostics sink;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 512; ++i) sink.Warn(Cat::Parser, "w" + std::to_string(i));
    sink.Warn(Cat::Parser, "w512");
    sink.Warn(Cat::Parser, "w513");
    for (int i = 0; i < 70; ++i) sink.Error(Cat::Parser, "e" + std::to_string(i));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        CountDiagOccurrences(log, "Diagnostic message cap (512) reached; further distinct issues are suppressed."), 1);
    EXPECT_EQ(log.find("] w512"), std::string::npos);
    EXPECT_NE(log.find("] e63"), std::string::npos);
    EXPECT_EQ(log.find("] e64"), std::string::npos);
    EXPECT_EQ(sink.DistinctIssueCount(), 576);
}

TEST(SwfDiagnosticsTest, UnknownCategoryName) {
    SwfDiagnostics sink;
    testing::internal::CaptureStderr();
    sink.Warn(static_cast<Veltrane::Core::SwfDiagnosticCategory>(11), "a");
    sink.Warn(static_cast<Veltrane::Core::SwfDiagnosticCategory>(-1), "b");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Veltrane/Unknown] a"), std::string::npos);
    EXPECT_NE(log.find("[Veltrane/Unknown] b"), std::string::npos);
}

TEST(SwfDiagnosticsTest, TraceLimitsPerFrameAndCleaning) {
    SwfDiagnostics sink;
    std::vector<std::u16string> lines;
    sink.SetTraceCallback([&](const std::u16string& line) { lines.push_back(line); });
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) sink.Trace(u"x");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines.size(), 32u);
    EXPECT_EQ(CountDiagOccurrences(log, "More than 32 trace() calls in one frame"), 1);
    sink.BeginFrame();
    for (int i = 0; i < 40; ++i) sink.Trace(u"x");
    EXPECT_EQ(lines.size(), 64u);
    sink.BeginFrame();
    lines.clear();
    sink.Trace(std::u16string(u"a\rb") + char16_t(0xD800));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::u16string(u"a\nb") + char16_t(0xFFFD));
}

TEST(SwfDiagnosticsTest, PlayerWarningLimit) {
    SwfDiagnostics sink;
    sink.SetTraceLimits(1000, 100000);
    std::vector<std::u16string> lines;
    sink.SetTraceCallback([&](const std::u16string& line) { lines.push_back(line); });
    for (int i = 0; i < 102; ++i) sink.PlayerWarning(u"w");
    ASSERT_EQ(lines.size(), 101u);
    EXPECT_EQ(lines[100], u"Warning: Reached warning limit of 100");
}

TEST(SwfDiagnosticsTest, EmptyReport) {
    SwfDiagnostics sink;
    EXPECT_EQ(sink.FormatReport(), "[Veltrane] No compatibility issues recorded.");
    testing::internal::CaptureStderr();
    sink.LogReport();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
