#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "display/FlashTextFormat.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Display {
namespace {

class TextFieldTextTest : public ::testing::Test {
protected:
    void SetUp() override { TextFieldObject::TakeLiveFields(); }
    void TearDown() override { TextFieldObject::TakeLiveFields(); }
};

TEST_F(TextFieldTextTest, HtmlTextOfPlainAndHtmlFields) {
    TextFieldObject plain;
    EXPECT_TRUE(plain.SetHtmlText(u"<b>x</b>", 10));
    EXPECT_EQ(plain.text, u"<b>x</b>") << "markup is literal text in a non-HTML field";

    TextFieldObject field;
    field.html = true;
    field.multiline = true;
    EXPECT_TRUE(field.SetHtmlText(u"<p>a<b>b</b></p>", 10));
    EXPECT_EQ(field.text.substr(0, 2), u"ab");
    EXPECT_FALSE(field.SetHtmlText(u"<p>a<b>b</b></p>", 10)) << "the same HTML is not parsed again";
    ASSERT_FALSE(field.htmlSpans.empty()) << "bold differs from the first span";
    EXPECT_TRUE(field.htmlSpans.back()->bold || field.htmlSpans[1]->bold);

    TextFieldObject styled;
    styled.html = true;
    styled.styleSheetLookup = [](const std::u16string&) { return std::shared_ptr<FlashTextFormat>(); };
    const std::u16string source = u"<p class='x'>kept <i>as</i> set</p>";
    styled.SetHtmlText(source, 10);
    EXPECT_EQ(styled.GetHtmlText(10), source) << "with a style sheet htmlText reads back what was set";
}

TEST_F(TextFieldTextTest, InitialHtmlTextAndViews) {
    TextFieldObject field;
    field.html = true;
    field.SetInitialText(u"a<font color='#FF0000'>b</font><u>c</u>", true, true);
    EXPECT_EQ(field.text, u"abc");
    ASSERT_TRUE(field.RunsCurrent());
    const auto colors = field.GetRenderRuns();
    ASSERT_TRUE(colors);
    EXPECT_EQ((*colors)[1], (Color32{255, 0, 0, 255}));
    EXPECT_EQ((*colors)[0], field.textColorRgba);
    EXPECT_TRUE(field.HasUnderline());
    const auto mask = field.GetUnderlineMask(field.text);
    ASSERT_TRUE(mask);
    EXPECT_EQ(*mask, (std::vector<bool>{false, false, true}));

    field.underline = true;
    auto run = std::make_shared<TextFieldObject::HtmlSpan>();
    run->start = 0;
    run->end = 1;
    run->isExplicit = true;  // explicitly not underlined
    field.SetRuns(std::vector<std::shared_ptr<TextFieldObject::HtmlSpan>>{run});
    EXPECT_EQ(*field.GetUnderlineMask(field.text), (std::vector<bool>{false, true, true}));
    field.SetText(u"abd");
    EXPECT_FALSE(field.GetRenderRuns()) << "runs of another text are not current";
}

TEST_F(TextFieldTextTest, ScrollSettersClampAndBottomLine) {
    TextFieldObject field;
    field.SetTextBounds({0, 4000, 0, 1000});
    std::u16string lines;
    for (int i = 0; i < 20; ++i) lines += u"line\r";
    field.SetText(lines);
    const std::int32_t maxV = field.GetMaxScrollV();
    ASSERT_GT(maxV, 1);
    field.SetScrollV(0);
    EXPECT_EQ(field.GetScrollV(), 1);
    field.SetScrollV(1000);
    EXPECT_EQ(field.GetScrollV(), maxV);
    EXPECT_GE(field.GetBottomScrollV(), field.GetScrollV());
    field.SetScrollH(-5);
    EXPECT_EQ(field.GetScrollH(), 0);
    EXPECT_GT(field.GetScrollPosition(), 0);
    TextFieldObject empty;
    EXPECT_GE(empty.GetBottomScrollV(), 1);
}

TEST_F(TextFieldTextTest, ReplaceTextAndTextProperty) {
    TextFieldObject field;
    EXPECT_TRUE(field.SetTextProperty(u"hello", 10));
    EXPECT_FALSE(field.SetTextProperty(u"hello", 10));
    field.ReplaceText(1, 4, u"ELL", 10);
    EXPECT_EQ(field.text, u"hELLo");
    EXPECT_TRUE(field.htmlSpans.empty()) << "uniform formats keep the uniform path";
}

}  // namespace
}  // namespace Veltrane::Display
