// The log facade: formatting, the helpers and the standard-error default.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "tests/support/StderrCapture.h"

namespace Veltrane::LogTests {

using Testing::StderrCapture;

std::string FormatHelper(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatHelper(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Log::Format(format, args);
    va_end(args);
    return text;
}

TEST(LogFormatTest, FormatsPrintfStyle) {
    EXPECT_EQ(FormatHelper("%s=%d %.2f %zu", "n", -7, 1.5, size_t{42}), "n=-7 1.50 42");
    EXPECT_EQ(FormatHelper("%%"), "%");
}

TEST(LogFormatTest, EmptyResultIsEmptyString) {
    const char* empty = "";
    EXPECT_EQ(FormatHelper(empty), "");
    EXPECT_EQ(FormatHelper("%s", ""), "");
}

TEST(LogFormatTest, LongTextIsNeverTruncated) {
    const std::string big(100000, 'q');
    const std::string text = FormatHelper("<%s>", big.c_str());
    ASSERT_EQ(text.size(), big.size() + 2);
    EXPECT_EQ(text, "<" + big + ">");
}

TEST(LogHelpersTest, InfoWritesStartingLine) {
    StderrCapture capture;
    Log::Info("%s %s starting", "Veltrane Player", "1.8.0");
    EXPECT_EQ(capture.Finish(), "[Veltrane] Veltrane Player 1.8.0 starting\n");
}

TEST(LogHelpersTest, WarningWithEmptyFormatWritesPrefixOnly) {
    const char* empty = "";
    StderrCapture capture;
    Log::Warning(empty);
    EXPECT_EQ(capture.Finish(), "[Veltrane] warning: \n");
}

TEST(LogHelpersTest, ErrorUsesErrorPrefix) {
    StderrCapture capture;
    Log::Error("code %d", 404);
    EXPECT_EQ(capture.Finish(), "[Veltrane] error: code 404\n");
}

TEST(LogHelpersTest, SeveralKilobytesWrittenWhole) {
    const std::string big(8000, 'k');
    StderrCapture capture;
    Log::Info("%s|", big.c_str());
    EXPECT_EQ(capture.Finish(), "[Veltrane] " + big + "|\n");
}

TEST(LogHelpersTest, TextEndingInLineFeedGetsSecondLineFeed) {
    StderrCapture capture;
    Log::Info("done\n");
    EXPECT_EQ(capture.Finish(), "[Veltrane] done\n\n");
}

std::vector<std::pair<LogLevel, std::string>> sinkLines;

void RecordingSink(LogLevel level, const std::string& text) { sinkLines.emplace_back(level, text); }

TEST(LogSinkHookTest, InstalledSinkGetsEveryLineAndNullRestoresStandardError) {
    sinkLines.clear();
    Log::SetSink(&RecordingSink);
    StderrCapture capture;
    Log::Info("a %d", 1);
    Log::Warning("b");
    Log::Error("c");
    Log::Write(LogLevel::Info, "d");
    Log::SetSink(nullptr);
    Log::Error("e");
    EXPECT_EQ(capture.Finish(), "[Veltrane] error: e\n");
    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Info, "a 1"}, {LogLevel::Warning, "b"}, {LogLevel::Error, "c"}, {LogLevel::Info, "d"}};
    EXPECT_EQ(sinkLines, expected);
}

TEST(LogSinkHookTest, DefaultPrefixesByLevel) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "[Veltrane] x\n"}, {1, "[Veltrane] warning: x\n"}, {2, "[Veltrane] error: x\n"}, {7, "[Veltrane] x\n"}};
    for (const auto& [level, expected] : cases) {
        StderrCapture capture;
        Log::WriteStandardError(static_cast<LogLevel>(level), "x");
        EXPECT_EQ(capture.Finish(), expected) << level;
    }
}

}  // namespace Veltrane::LogTests
