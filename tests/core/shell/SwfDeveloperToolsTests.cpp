// The developer output's console: lines, their kinds, the cap, scrolling and the copied text.
#include <gtest/gtest.h>

#include <string>

#include "core/shell/SwfDeveloperTools.h"

namespace Veltrane::Core {
namespace DeveloperToolsTesting {
namespace {

TEST(SwfDeveloperToolsTest, TracesBecomeLinesOfTheirKind) {
    SwfDeveloperTools tools;
    EXPECT_FALSE(tools.HasLines());
    tools.Append(u"hello");
    tools.Append(u"two\nlines");
    tools.Append(u"Error: something broke");
    tools.Append(u"  TypeError #1009");
    tools.Append(u"Warning - slow");
    tools.Append(u"errors are words too");
    EXPECT_EQ(tools.LineCount(), 7u);
    EXPECT_EQ(tools.Text(),
              "hello\ntwo\nlines\nError: something broke\n  TypeError #1009\nWarning - slow\nerrors are words too\n");
    using Kind = SwfDeveloperTools::LineKind;
    EXPECT_EQ(SwfDeveloperTools::Classify("Error: x"), Kind::Error);
    EXPECT_EQ(SwfDeveloperTools::Classify("  TypeError #1009"), Kind::Error);
    EXPECT_EQ(SwfDeveloperTools::Classify("warning"), Kind::Warning);
    EXPECT_EQ(SwfDeveloperTools::Classify("errors are words too"), Kind::Normal);
    EXPECT_EQ(SwfDeveloperTools::Classify(""), Kind::Normal);
    tools.ClearLog();
    EXPECT_FALSE(tools.HasLines());
    EXPECT_EQ(tools.Text(), "");
}

TEST(SwfDeveloperToolsTest, TheConsoleKeepsTheNewestLinesAndScrollsWithinThem) {
    SwfDeveloperTools tools;
    for (std::size_t i = 0; i < SwfDeveloperTools::kMaxLines + 5; ++i) tools.Append(u"line");
    tools.Append(u"last");
    EXPECT_EQ(tools.LineCount(), SwfDeveloperTools::kMaxLines);
    const std::string text = tools.Text();
    EXPECT_EQ(text.substr(text.size() - 5), "last\n");
    tools.Scroll(-3);
    EXPECT_EQ(tools.ScrollOffset(), 0);
    tools.Scroll(12);
    EXPECT_EQ(tools.ScrollOffset(), 12);
    // A new line keeps a scrolled-back view on the same lines.
    tools.Append(u"more");
    EXPECT_EQ(tools.ScrollOffset(), 13);
    tools.Scroll(1 << 30);
    EXPECT_EQ(tools.ScrollOffset(), static_cast<std::int32_t>(SwfDeveloperTools::kMaxLines) - 1);
    tools.ClearLog();
    tools.Scroll(5);
    EXPECT_EQ(tools.ScrollOffset(), 0);
}

}  // namespace
}  // namespace DeveloperToolsTesting
}  // namespace Veltrane::Core
