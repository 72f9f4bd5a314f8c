#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "tests/support/StderrCapture.h"

namespace Veltrane::LogTests {

using Testing::StderrCapture;

std::string CaptureWriteLog(LogLevel level, const std::string& text) {
    StderrCapture capture;
    Platform::WriteLog(level, text);
    return capture.Finish();
}

TEST(LogSinkTest, PrefixesByLevel) {
    struct Case {
        int32_t level;
        const char* expected;
    };
    const Case cases[] = {
        {0, "[Veltrane] x\n"}, {1, "[Veltrane] warning: x\n"}, {2, "[Veltrane] error: x\n"},
        {5, "[Veltrane] x\n"}, {-1, "[Veltrane] x\n"},         {3, "[Veltrane] x\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CaptureWriteLog(static_cast<LogLevel>(c.level), "x"), c.expected) << "level " << c.level;
    }
}

TEST(LogSinkTest, EmptyTextWritesPrefixAndLineFeed) {
    EXPECT_EQ(CaptureWriteLog(LogLevel::Error, ""), "[Veltrane] error: \n");
    EXPECT_EQ(CaptureWriteLog(LogLevel::Info, ""), "[Veltrane] \n");
}

TEST(LogSinkTest, TextWithEmbeddedZeroAndUtf8IsWrittenWhole) {
    const std::string text = std::string("a\0b \xC3\xA9", 6);
    EXPECT_EQ(CaptureWriteLog(LogLevel::Info, text), "[Veltrane] " + text + "\n");
}

TEST(LogSinkTest, ConcurrentLinesNeverInterleave) {
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long lines make a torn write more likely to show.
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) Platform::WriteLog(LogLevel::Warning, body);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string output = capture.Finish();

    std::istringstream lines(output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const std::string prefix = "[Veltrane] warning: ";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        const std::string body = line.substr(prefix.size());
        ASSERT_EQ(body.size(), 300u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << "mixed line";
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(LogSinkTest, FacadeWritesThroughThePlatformSink) {
    // The platform installs its sink at static initialisation and again with
    // the crash ring; either way the facade's lines come out in the same form.
    Log::SetSink(nullptr);
    Platform::InstallLogSink();
    StderrCapture capture;
    Log::Warning("through %s", "the sink");
    EXPECT_EQ(capture.Finish(), "[Veltrane] warning: through the sink\n");
}

}  // namespace Veltrane::LogTests
