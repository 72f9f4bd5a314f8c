#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "tests/platform/StderrCapture.h"

namespace Veltrane::CrashReporterTests {

std::string RingText() {
  std::vector<char> buffer(CrashReporter::LogRingSize + 1024);
  const size_t n = CrashReporter::CopyLogLines(buffer.data(), buffer.size());
  return std::string(buffer.data(), n);
}

// Logs through the real sink with its stderr output swallowed.
void QuietLog(int32_t level, const std::string& text) {
  Testing::StderrCapture capture;
  Platform::WriteLog(level, text);
}

TEST(CrashLogRingTest, NothingKeptBeforeInstallation) {
  // Installation cannot be undone, so this runs in a process of its own.
  if (std::getenv("VELTRANE_SEPARATE_PROCESS") == nullptr) GTEST_SKIP() << "needs its own process";
  QuietLog(2, "before install");
  CrashReporter::AppendLogLine(0, "direct");
  EXPECT_EQ(RingText(), "");
}

TEST(CrashLogRingTest, SinkLinesGetTimeAndLevelLetter) {
  CrashReporter::detail::StartLogRing();
  QuietLog(2, "boom");
  QuietLog(1, "careful");
  QuietLog(0, "note");
  QuietLog(7, "odd level");
  const std::regex expected(
      "\\[ {3,}\\d+\\.\\d\\d\\] E boom\n"
      "\\[ {3,}\\d+\\.\\d\\d\\] W careful\n"
      "\\[ {3,}\\d+\\.\\d\\d\\] I note\n"
      "\\[ {3,}\\d+\\.\\d\\d\\] I odd level\n");
  const std::string text = RingText();
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// The text part of the only line in the ring.
std::string StoredText(const std::string& text) {
  CrashReporter::detail::StartLogRing();
  CrashReporter::AppendLogLine(0, text);
  const std::string ring = RingText();
  const std::string marker = "] I ";
  const size_t at = ring.find(marker);
  if (at == std::string::npos || ring.empty() || ring.back() != '\n') return "<malformed: " + ring + ">";
  return ring.substr(at + marker.size(), ring.size() - at - marker.size() - 1);
}

TEST(CrashLogRingTest, LineBreaksBecomeSpaces) {
  EXPECT_EQ(StoredText("a\r\nb\nc\r"), "a  b c ");
}

TEST(CrashLogRingTest, LongTextsAreCut) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += static_cast<char>('a' + i % 26);
  struct Case {
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {std::string(400, 'x'), std::string(400, 'x')},
      {std::string(401, 'x'), std::string(400, 'x') + "..."},
      {thousand, thousand.substr(0, 400) + "..."},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredText(c.text), c.stored) << "length " << c.text.size();
  }
}

TEST(CrashLogRingTest, WrappedRingStartsAtFirstWholeLine) {
  CrashReporter::detail::StartLogRing();
  int lines = 0;
  size_t total = 0;
  while (total < 3 * CrashReporter::LogRingSize + 777) {
    const std::string text = "line " + std::to_string(lines) + std::string(lines % 97, '.');
    CrashReporter::AppendLogLine(lines % 3, text);
    total += text.size() + 13;  // the time prefix is at least 12 bytes, plus the line feed
    ++lines;
  }
  const std::string ring = RingText();
  ASSERT_FALSE(ring.empty());
  EXPECT_LE(ring.size(), CrashReporter::LogRingSize - 1);
  EXPECT_EQ(ring.front(), '[');
  EXPECT_EQ(ring.back(), '\n');

  // Every copied line is whole and they count up to the newest one.
  const std::regex lineForm("\\[ {3,}\\d+\\.\\d\\d\\] [EWI] line (\\d+)\\.*");
  size_t start = 0;
  int previous = -1;
  while (start < ring.size()) {
    const size_t end = ring.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = ring.substr(start, end - start);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, lineForm)) << line;
    const int number = std::stoi(match[1].str());
    if (previous >= 0) {
      EXPECT_EQ(number, previous + 1);
    }
    previous = number;
    start = end + 1;
  }
  EXPECT_EQ(previous, lines - 1);
}

TEST(CrashLogRingTest, CopyStopsAtRoom) {
  CrashReporter::detail::StartLogRing();
  CrashReporter::AppendLogLine(0, "0123456789");
  char small[8] = {};
  EXPECT_EQ(CrashReporter::CopyLogLines(small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small, sizeof small), "[    0.0");
  EXPECT_EQ(CrashReporter::CopyLogLines(small, 0), 0u);
}

}  // namespace Veltrane::CrashReporterTests
