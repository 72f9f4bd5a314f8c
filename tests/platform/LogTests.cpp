#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "tests/platform/StderrCapture.h"

namespace Veltrane::LogTests {

using Testing::StderrCapture;

std::string CaptureWriteLog(int32_t level, const std::string& text) {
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
      {0, "[Veltrane] x\n"},
      {1, "[Veltrane] warning: x\n"},
      {2, "[Veltrane] error: x\n"},
      {5, "[Veltrane] x\n"},
      {-1, "[Veltrane] x\n"},
      {3, "[Veltrane] x\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureWriteLog(c.level, "x"), c.expected) << "level " << c.level;
  }
}

TEST(LogSinkTest, EmptyTextWritesPrefixAndLineFeed) {
  EXPECT_EQ(CaptureWriteLog(2, ""), "[Veltrane] error: \n");
  EXPECT_EQ(CaptureWriteLog(0, ""), "[Veltrane] \n");
}

TEST(LogSinkTest, TextWithEmbeddedZeroAndUtf8IsWrittenWhole) {
  const std::string text = std::string("a\0b \xC3\xA9", 6);
  EXPECT_EQ(CaptureWriteLog(0, text), "[Veltrane] " + text + "\n");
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
      for (int i = 0; i < kLines; ++i) Platform::WriteLog(1, body);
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

}  // namespace Veltrane::LogTests
