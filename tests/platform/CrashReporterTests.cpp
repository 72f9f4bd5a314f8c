#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "tests/support/StderrCapture.h"

namespace Veltrane::CrashReporterTests {

std::string RingText() {
    std::vector<char> buffer(CrashReporter::LogRingSize + 1024);
    const size_t n = CrashReporter::CopyLogLines(buffer.data(), buffer.size());
    return std::string(buffer.data(), n);
}

// Splits one ring line "[%8.2f] L text" into its letter and text; false when
// the line has another form.
bool ParseRingLine(const std::string& line, char& letter, std::string& text) {
    if (line.size() < 13 || line[0] != '[' || line[9] != ']' || line[10] != ' ' || line[12] != ' ') return false;
    const std::string seconds = line.substr(1, 8);
    const size_t digits = seconds.find_first_not_of(' ');
    if (digits == std::string::npos || digits > 4) return false;
    for (size_t i = digits; i < 8; ++i) {
        const bool isPoint = i == 5;
        if (isPoint ? seconds[i] != '.' : (seconds[i] < '0' || seconds[i] > '9')) return false;
    }
    letter = line[11];
    text = line.substr(13);
    return true;
}

// The ring's lines as (letter, text) pairs; a malformed line fails the test.
std::vector<std::pair<char, std::string>> RingLines() {
    std::vector<std::pair<char, std::string>> lines;
    const std::string ring = RingText();
    size_t start = 0;
    while (start < ring.size()) {
        const size_t end = ring.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "ring does not end in a line feed";
            break;
        }
        char letter = 0;
        std::string text;
        const std::string line = ring.substr(start, end - start);
        if (!ParseRingLine(line, letter, text)) ADD_FAILURE() << "malformed ring line: " << line;
        lines.emplace_back(letter, text);
        start = end + 1;
    }
    return lines;
}

// Logs through the real sink with its stderr output swallowed.
void QuietLog(int32_t level, const std::string& text) {
    Testing::StderrCapture capture;
    Platform::WriteLog(static_cast<LogLevel>(level), text);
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
    const std::vector<std::pair<char, std::string>> expected = {
        {'E', "boom"}, {'W', "careful"}, {'I', "note"}, {'I', "odd level"}};
    EXPECT_EQ(RingLines(), expected);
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

TEST(CrashLogRingTest, LineBreaksBecomeSpaces) { EXPECT_EQ(StoredText("a\r\nb\nc\r"), "a  b c "); }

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

    // Every copied line is whole and they count up to the newest one.
    int previous = -1;
    for (const auto& [letter, text] : RingLines()) {
        ASSERT_EQ(text.rfind("line ", 0), 0u) << text;
        const int number = std::stoi(text.substr(5));
        EXPECT_EQ(letter, "IWE"[number % 3]);
        EXPECT_EQ(text, "line " + std::to_string(number) + std::string(number % 97, '.'));
        if (previous >= 0) {
            EXPECT_EQ(number, previous + 1);
        }
        previous = number;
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
