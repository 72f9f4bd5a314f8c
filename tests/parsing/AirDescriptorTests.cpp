#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "parsing/air/AirDescriptor.h"
#include "parsing/air/AirPackage.h"

using Veltrane::Parsing::AirDescriptor;
using Veltrane::Parsing::AirPackage;

namespace {

std::string WithContent(const std::string& content, const std::string& extra = "") {
    return "<application><id>a.b</id><filename>Game</filename>" + extra + "<initialWindow><content>" + content +
           "</content></initialWindow></application>";
}

}  // namespace

TEST(AirDescriptorParse, ReadsTheFieldsOfATypicalDescriptor) {
    const std::string text = R"(<?xml version="1.0" encoding="utf-8" ?>
<!-- made by hand -->
<application xmlns="http://ns.adobe.com/air/application/32.0">
  <id>com.example.game</id>
  <filename>Game</filename>
  <name>Example &amp; Co</name>
  <versionNumber>1.2.3</versionNumber>
  <initialWindow>
    <content>  ./swf/Main.swf  </content>
    <width> 800</width><height>-600</height>
    <aspectRatio>Landscape</aspectRatio>
    <renderMode>GPU</renderMode>
    <fullScreen> TRUE </fullScreen>
  </initialWindow>
  <icon><image16x16>i/16.png</image16x16><image128x128>i/128.png</image128x128><image32x32>i/32.png</image32x32></icon>
</application>)";
    AirDescriptor d;
    ASSERT_TRUE(AirDescriptor::Parse(text, d));
    EXPECT_EQ(d.Id, "com.example.game");
    EXPECT_EQ(d.FileName, "Game");
    EXPECT_EQ(d.Name, "Example & Co");
    EXPECT_EQ(d.Version, "1.2.3");
    EXPECT_EQ(d.Content, "swf/Main.swf");
    EXPECT_EQ(d.Width, 800);
    EXPECT_EQ(d.Height, -600);
    EXPECT_EQ(d.AspectRatio, "landscape");
    EXPECT_EQ(d.RenderMode, "gpu");
    EXPECT_TRUE(d.FullScreen);
    EXPECT_EQ(d.Icon, "i/128.png");
}

TEST(AirDescriptorParse, MainFilePathRule) {
    struct Case {
        const char* content;
        const char* expected;
    };
    const Case cases[] = {
        {" ./swf/Main.swf ", "swf/Main.swf"},
        {"/Main.swf", "Main.swf"},
        {"Main%20Game.swf", "Main Game.swf"},
        {"././//a.swf", "a.swf"},
        {"dir\\Main.swf", "dir/Main.swf"},
        {"dir/", "dir"},
        {"../x.swf", ""},
        {"a/./x.swf", ""},
        {"a\\..\\..\\x.swf", ""},
        {"a%2F..%2Fx.swf", ""},
        {"C:/x.swf", ""},
        {"a//b.swf", ""},
        {"a%00.swf", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        AirDescriptor d;
        const bool ok = AirDescriptor::Parse(WithContent(c.content), d);
        EXPECT_EQ(d.Content, c.expected) << c.content;
        EXPECT_EQ(ok, *c.expected != 0) << c.content;
        EXPECT_EQ(d.Id, "a.b") << "other fields are filled even when the main file is refused";
    }
}

TEST(AirDescriptorParse, NameAndVersionFallbacks) {
    AirDescriptor d;
    AirDescriptor::Parse(WithContent("m.swf",
                                     "<name><text xml:lang=\"en\">English</text><text xml:lang=\"fr\">Fr</text></name>"
                                     "<version>0.9</version>"),
                         d);
    EXPECT_EQ(d.Name, "English");
    EXPECT_EQ(d.Version, "0.9");
    AirDescriptor::Parse(WithContent("m.swf", "<versionLabel>L</versionLabel><versionNumber>N</versionNumber>"), d);
    EXPECT_EQ(d.Name, "Game") << "falls back to the file name";
    EXPECT_EQ(d.Version, "L");
}

TEST(AirDescriptorParse, PrefixesAttributesAndFirstValueWins) {
    AirDescriptor d;
    ASSERT_TRUE(
        AirDescriptor::Parse("<x:application xmlns:x=\"urn:x\" a='>'><x:id attr=\"a>b\">first</x:id><id>second</id>"
                             "<initialWindow><content>m.swf</content></initialWindow></x:application>",
                             d));
    EXPECT_EQ(d.Id, "first");
    EXPECT_EQ(d.Content, "m.swf");
}

TEST(AirDescriptorParse, TruncatedAndMalformedMarkup) {
    AirDescriptor d;
    // Unclosed elements contribute nothing; an unterminated tag ends reading.
    EXPECT_FALSE(AirDescriptor::Parse("<application><id>x</id><initialWindow><content>m.swf", d));
    EXPECT_EQ(d.Id, "x");
    EXPECT_FALSE(AirDescriptor::Parse("<application><id>x</id><name>n</name><initialWindow", d));
    EXPECT_EQ(d.Id, "x") << "closed inside a never-closed element still counts";
    EXPECT_EQ(d.Name, "n");
    EXPECT_EQ(d.Content, "");
    // End-tag names are not compared.
    EXPECT_TRUE(AirDescriptor::Parse("<application><initialWindow><content>m.swf</x></y></z>", d));
    // A fresh record every time.
    EXPECT_FALSE(AirDescriptor::Parse("", d));
    EXPECT_EQ(d.Content, "");
    EXPECT_EQ(d.Width, 0);
    // Unterminated comment and CDATA.
    EXPECT_FALSE(AirDescriptor::Parse("<application><!-- <id>x</id>", d));
    EXPECT_FALSE(AirDescriptor::Parse("<application><id><![CDATA[abc", d));
}

TEST(AirDescriptorParse, EntitiesAndCdata) {
    struct Case {
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&unknown;", "&unknown;"},
        {"&#233;", "\xC3\xA9"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#x110000;", ""},
        {"&#;&;", "&#;&;"},
        {"&verylongname;", "&verylongname;"},
        {"<![CDATA[&amp;<b>]]>", "&amp;<b>"},
        {"a<!--c-->b", "ab"},
        {"x<sub>inner</sub>y", "xy"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
    };
    for (const Case& c : cases) {
        AirDescriptor d;
        AirDescriptor::Parse(std::string("<application><id>") + c.id + "</id></application>", d);
        EXPECT_EQ(d.Id, c.expected) << c.id;
    }
    AirDescriptor d;
    AirDescriptor::Parse("<application><id>a&#X41;b</id></application>", d);
    EXPECT_EQ(d.Id, std::string("a\0b", 3)) << "an upper-case X reads as decimal and gives 0";
}

TEST(AirDescriptorParse, FullScreenWords) {
    const std::pair<const char*, bool> cases[] = {{"TRUE", true}, {" true\n", true}, {"yes", false}, {"1", false}};
    for (const auto& [word, expected] : cases) {
        AirDescriptor d;
        AirDescriptor::Parse(std::string("<application><initialWindow><content>m.swf</content><fullScreen>") + word +
                                 "</fullScreen></initialWindow></application>",
                             d);
        EXPECT_EQ(d.FullScreen, expected) << word;
    }
}

TEST(AirDescriptorParse, IconChoice) {
    AirDescriptor d;
    AirDescriptor::Parse(WithContent("m.swf",
                                     "<icon><image16x16>a.png</image16x16><image128x128>/abs.png</image128x128>"
                                     "<image32x32>b%20c.png</image32x32><image>zero.png</image></icon>"),
                         d);
    EXPECT_EQ(d.Icon, "b c.png") << "the unsafe larger icon is passed over";
    AirDescriptor::Parse(WithContent("m.swf", "<icon><image48x48></image48x48><image>z.png</image></icon>"), d);
    EXPECT_EQ(d.Icon, "");
}

TEST(AirDescriptorParse, DeepNestingIsBounded) {
    // Far deeper than any real descriptor: the reader must neither hang nor
    // store paths of quadratic size, and the outer fields still count.
    std::string text = "<application><id>deep</id>";
    for (int i = 0; i < 200000; ++i) text += "<a>";
    text += "t";
    for (int i = 0; i < 200000; ++i) text += "</a>";
    text += "<initialWindow><content>m.swf</content></initialWindow></application>";
    AirDescriptor d;
    EXPECT_TRUE(AirDescriptor::Parse(text, d));
    EXPECT_EQ(d.Id, "deep");
    EXPECT_EQ(d.Content, "m.swf");
}

TEST(AirDescriptorParse, LongNamesAndManyPathsAreBounded) {
    const std::string longName(300000, 'n');
    std::string text = "<application><" + longName + ">";
    for (int i = 0; i < 50000; ++i) text += "<b" + std::to_string(i) + "/>";
    text += "</" + longName + "><id>still</id><initialWindow><content>m.swf</content></initialWindow></application>";
    AirDescriptor d;
    EXPECT_TRUE(AirDescriptor::Parse(text, d));
    EXPECT_EQ(d.Id, "still");
}

TEST(AirDescriptorFolder, ReadsWithLimitAndByteOrderMark) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("veltrane-airdesc-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "META-INF/AIR");
    const fs::path file = root / "META-INF/AIR/application.xml";
    const std::string body = WithContent("m.swf");
    auto write = [&](const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; };

    write("\xEF\xBB\xBF" + body);
    AirDescriptor d;
    std::string text = "old";
    ASSERT_TRUE(AirDescriptor::ReadFromFolder(root.string(), d, &text));
    EXPECT_EQ(text, body);
    EXPECT_EQ(d.Content, "m.swf");

    // Exactly 1 MiB is read, one byte more is refused.
    std::string padded = body + std::string(1048576 - body.size(), ' ');
    write(padded);
    EXPECT_TRUE(AirDescriptor::ReadFromFolder(root.string(), d));
    write(padded + " ");
    text = "kept";
    EXPECT_FALSE(AirDescriptor::ReadFromFolder(root.string(), d, &text));
    EXPECT_EQ(text, "kept");

    write(WithContent("index.html/.."));
    EXPECT_FALSE(AirDescriptor::ReadFromFolder(root.string(), d, &text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(AirDescriptor::ReadFromFolder("", d));
    EXPECT_FALSE(AirDescriptor::ReadFromFolder((root / "missing").string(), d));
    fs::remove_all(root);
}

TEST(AirPackagePaths, SafeRelativePaths) {
    const std::pair<const char*, bool> cases[] = {
        {"a.swf", true}, {"a/b/c.swf", true}, {"a b/..c", true}, {"a\\..\\b", true}, {"", false},
        {"/a", false},   {"a/", false},       {"a//b", false},   {".", false},       {"./a", false},
        {"a/..", false}, {"..", false},       {"c:x", false},    {"a/../b", false},
    };
    for (const auto& [path, safe] : cases) EXPECT_EQ(AirPackage::IsSafeRelativePath(path), safe) << path;
    EXPECT_FALSE(AirPackage::IsSafeRelativePath(std::string("a\0b", 3)));
}

TEST(AirPackagePaths, PercentEscapesAndJoin) {
    EXPECT_EQ(AirPackage::DecodePercentEscapes("a%20b%2fc%2Fd%zz%4%"), "a b/c/d%zz%4%");
    EXPECT_EQ(AirPackage::JoinPath("", "x"), "x");
    EXPECT_EQ(AirPackage::JoinPath("d", "x"), "d/x");
    EXPECT_TRUE(AirPackage::EndsWithIgnoreCase("Game.SWF", ".swf"));
    EXPECT_FALSE(AirPackage::EndsWithIgnoreCase("swf", ".swf"));
}
